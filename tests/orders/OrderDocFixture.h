// A program folder with GlobalVars and DBModule on a fresh database with suppliers, receiving points,
// price-list rows and a shown panel to dock into; small orders are written directly.
#pragma once
#include "core/FormatSettings.h"
#include "core/ib/IBDataSet.h"
#include "shell/EditorsFixture.h"
#include "support/TestText.h"

#include <QDate>
#include <QVBoxLayout>
#include <QWidget>
#include <ostream>

class OrderDocFixture : public EditorsFixture {
protected:
    void SetUp() override
    {
        EditorsFixture::SetUp();
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        // Rows the tests insert with their own IDs stay below the generated ones.
        for (const char *gen : {"GEN_ORDER_SUMMARY_ID", "GEN_ORDER_HEADER_ID", "GEN_ORDER_BODY_ID"})
            Exec(QStringLiteral("alter sequence %1 restart with 1000").arg(QLatin1String(gen)));
        GlobalVars->OrderDocCommitAvterAllModify = false;
        new QVBoxLayout(&Panel);
        Panel.show();
        AddSupplier(1, "Протек", 1, 0x0000FF);
        AddSupplier(2, "Катрен");
        AddPoint(1, "Аптека 1", 1);
        AddPoint(2, "Аптека 2");
        AddGoods(10, 1, "A1", "Аспирин", "Байер", 10);
        AddGoods(11, 1, "B2", "Бинт", "Навтекс", 2.5);
        AddGoods(20, 2, "C3", "Цитрамон", "Фармстандарт", 7);
        AddGoods(21, 2, "D4", "Валидол", "Татхим", 3);
    }

    void AddGoods(int id, int supplier, const QString &code, const QString &name, const QString &manuf, double price)
    {
        Exec("insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PRICE, INLASTPRICE) "
             "values (:ID, :S, :C, :N, :M, :P, 1)",
             {id, supplier, code, name, manuf, price});
    }

    void AddOrder(int id, int docnom, const QDate &date, int point, const QString &comment = QString(),
                  const QTime &time = QTime(10, 0))
    {
        Exec("insert into ORDER_SUMMARY (ID, DOCNOM, DOCDATE, DOCTIME, POINTID, COMMENT) values (:ID, :N, :D, :T, :P, :C)",
             {id, docnom, date, time, point, comment});
    }

    void AddPart(int id, int order, int supplier, int status, const QString &comment = QString())
    {
        Exec("insert into ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID, COMMENT) values (:ID, :O, :S, :ST, :C)",
             {id, order, supplier, status, comment});
    }

    void AddOrderLine(int id, int order, int supplier, int goods, int quantity, double price)
    {
        Exec("insert into ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) values (:ID, :O, :S, :G, :Q, :P)",
             {id, order, supplier, goods, quantity, price});
    }

    int Count(const QString &sql, const QVariantList &params = {}) { return Value(sql, params).toInt(); }

    // Values of one column of every row of a data set.
    static QVariantList Column(TIBDataSet *ds, const QString &field)
    {
        QVariantList values;
        ds->FetchAll();
        const int f = ds->FieldIndex(field);
        for (int r = 0; r < ds->RecordCount(); ++r)
            values << ds->Value(r, f);
        return values;
    }

    // The main window's panel the windows dock into.
    QWidget Panel;
};

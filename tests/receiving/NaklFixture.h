// A program folder with GlobalVars and DBModule on a fresh database with two suppliers and a default
// receiving point, a shown panel to dock into, and small invoices.
#pragma once
#include "core/FormatSettings.h"
#include "shell/EditorsFixture.h"
#include "support/TestText.h"

#include <QDate>
#include <QVBoxLayout>
#include <QWidget>
#include <ostream>

class NaklFixture : public EditorsFixture {
protected:
    void SetUp() override
    {
        EditorsFixture::SetUp();
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        // Rows the tests insert with their own IDs stay below the generated ones.
        Exec("alter sequence GEN_NAKL_HEADER_ID restart with 1000");
        Exec("alter sequence GEN_NAKL_BODY_ID restart with 1000");
        new QVBoxLayout(&Panel);
        Panel.show();
        AddSupplier(1, "Протек");
        AddSupplier(2, "Катрен");
        AddPoint(1, "Аптека 1", 1);
    }

    void AddGoods(int id, int supplier, const QString &code, const QString &name, const QString &manuf = QString(),
                  double price = 0)
    {
        Exec("insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PRICE) "
             "values (:ID, :S, :C, :N, :M, :P)",
             {id, supplier, code, name, manuf, price});
    }

    void AddRetailPrice(int id, int goods, const QDateTime &set, double price)
    {
        Exec("insert into PRICES (ID, GOODSID, SETDATE, PRICE) values (:ID, :G, :D, :P)", {id, goods, set, price});
    }

    void AddNakl(int id, int docnom, const QDate &date, int point, int supplier, const QString &innom = QString(),
                 const QDate &indate = QDate(), const QString &comment = QString(), const QString &incomment = QString())
    {
        Exec("insert into NAKL_HEADER (ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID, INNOM, INDATE, COMMENT, INCOMMENT) "
             "values (:ID, :N, :D, :P, :S, :I, :ID2, :C, :IC)",
             {id, docnom, date, point, supplier, innom, indate.isValid() ? QVariant(indate) : QVariant(), comment,
              incomment});
    }

    void AddLine(int id, int nakl, int goods, int quantity, double price, double sum, const QString &sery = QString(),
                 const QString &serturl = QString())
    {
        Exec("insert into NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, PRICEPSSNDS, SUMSNDS, SERY, SERTURL, PNDS) "
             "values (:ID, :N, :G, :Q, :P, :S, :SE, :U, 10)",
             {id, nakl, goods, quantity, price, sum, sery, serturl});
    }

    // The main window's panel the windows dock into.
    QWidget Panel;

    int Count(const QString &table) { return Value("select count(*) from " + table).toInt(); }
};

// Price rows of three suppliers (one inactive) for the price-list window and its query.
#pragma once
#include "PriceFixture.h"
#include "orders/PriceListQueryUnit.h"

#include <QDate>

// Fills the price table with rows of chosen price, stock and flags and runs select statements on
// them. SetUp completes the suppliers, AddStandardRows inserts a common set through AddRow, and
// Run reduces the result of Rows to its first column. AddRow does not commit, so a test adding its
// own rows commits before another transaction reads them.
class PriceListFixture : public PriceFixture {
protected:
    void SetUp() override
    {
        PriceFixture::SetUp();
        AddSupplier(11, QStringLiteral("Закрытый"));
        Exec("update SUPPLIER set SACTIVE = 0 where ID = 11");
        // COLOR keeps red in the low byte: the form test expects 255 as QColor(255, 0, 0).
        Exec("update SUPPLIER set SPRIORITY = 10, COLOR = 255 where ID = 7");
        Exec("update SUPPLIER set SPRIORITY = 0 where ID = 9");
        Commit();
    }

    // Callers fill this by position, so a field inserted in the middle shifts their values. An
    // explicit {} for Manuf gives an empty name, not the default.
    struct TRowSpec {
        int ID;
        int Supplier;
        QString Name;
        QString Manuf = QStringLiteral("ЗАВОД");
        double Price = 10;
        int Rest = 10;
        QVariant WLife = QVariant();
        QVariant FirstInPrice = QVariant();
        int InLast = 1;
        int ActionID = 0;
        int MinPack = 1;
        int SaleByAmount = 1;
    };
    void AddRow(const TRowSpec &r)
    {
        // The code follows from the ID, 70 giving C70. OLD_PRICE starts as null; a test that needs
        // one updates the row afterwards.
        Exec("insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PACKING, REST, PRICE, RPRICE, "
             "WLIFE, MINPACK, SALEBYAMOUNT, JVLS, INLASTPRICE, FIRSTINPRICE, OLD_PRICE, ACTIONID) values (:ID, :S, :C, "
             ":N, :M, 'уп', :R, :P, 0, :W, :MP, :SA, 0, :L, :F, null, :A)",
             {{"ID", r.ID}, {"S", r.Supplier}, {"C", QStringLiteral("C%1").arg(r.ID)}, {"N", r.Name}, {"M", r.Manuf},
              {"R", r.Rest}, {"P", r.Price}, {"W", r.WLife}, {"MP", r.MinPack}, {"SA", r.SaleByAmount},
              {"L", r.InLast}, {"F", r.FirstInPrice}, {"A", r.ActionID}});
    }

    // The standard rows used by the query tests.
    void AddStandardRows()
    {
        // Searching "аспирин" finds rows 1, 2 and 3; with the first-word option 1 and 3; as
        // "!АСПИРИН" 1 and 2. Another visible row would change the six that the limit test counts.
        AddRow({1, 7, QStringLiteral("АСПИРИН ТАБ 500МГ"), QStringLiteral("БАЙЕР")});
        AddRow({2, 7, QStringLiteral("ТАБЛЕТКИ АСПИРИН"), QStringLiteral("ФАРМСТАНДАРТ"), 12});
        AddRow({3, 9, QStringLiteral("АСПИРИНКА СИРОП"), QStringLiteral("ОЗОН"), 8});
        AddRow({4, 9, QStringLiteral("МАЗЬ ДОКТОР О'НИЛ")});
        AddRow({5, 11, QStringLiteral("АСПИРИН ЗАКРЫТЫЙ")});
        // Price and stock repeat their defaults only to reach InLast, whose 0 keeps the row out of
        // the current list.
        AddRow({6, 7, QStringLiteral("АСПИРИН СТАРЫЙ"), QStringLiteral("БАЙЕР"), 10, 10, {}, {}, 0});
        AddRow({7, 7, QStringLiteral("НОШПА НЕКОНДИЦИЯ")});
        AddRow({8, 9, QStringLiteral("ГЕЛЬ (ВЕТ) ДЛЯ СОБАК")});
        Commit();
    }

    // Every column of every row the statement returns, in order.
    QList<QVariantList> Rows(const TSqlCondition &select)
    {
        // This overload hides the inherited Rows in this class and its tests, while CurrentRows
        // still calls the inherited one.
        TIBQuery q(&Db, Tr.get());
        q.SetSQL(select.Text);
        for (auto it = select.Params.begin(); it != select.Params.end(); ++it)
            q.ParamByName(it.key()).SetValue(it.value());
        q.Open();
        QList<QVariantList> rows;
        for (; !q.Eof(); q.Next()) {
            QVariantList row;
            for (int f = 0; f < q.FieldCount(); ++f)
                row << q.Fields(f).Value();
            rows << row;
        }
        return rows;
    }
    // Goods IDs the statement returns (its first column), in order.
    QList<int> Run(const TSqlCondition &select)
    {
        QList<int> ids;
        for (const QVariantList &row : Rows(select))
            ids << row.first().toInt();
        return ids;
    }
    // Sorts its own copy, for results whose order does not matter.
    QList<int> Sorted(QList<int> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

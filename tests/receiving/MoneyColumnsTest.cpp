// Money columns of the receiving windows show two decimals: 2252.6 is drawn as "2252,60".
#include "RefusalsFixture.h"

#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "receiving/GoodgDirectoryFormUnit.h"
#include "receiving/NaklDocFormUnit.h"
#include "receiving/NaklJornalFormUnit.h"
#include "receiving/RefJornalFormUnit.h"
#include "receiving/RefusalsFormUnit.h"

#include "support/DrawnTexts.h"

#include <QPushButton>

// Checks what is painted, not what is stored. SetUp puts one price into orders, invoices, retail
// prices and a confirmation; each test then opens a window on that data and passes grid cells to
// ExpectMoney. Text finds the cell, brings it into view and reads back the drawn string.
class MoneyColumnsTest : public RefusalsFixture {
protected:
    void SetUp() override
    {
        RefusalsFixture::SetUp();
        // Аспирин ordered and invoiced at 2252.60; Бинт only invoiced at that price.
        AddOrder(1, 1, Day, 1);
        AddPart(1, 1, 1, 3);
        // Quantity 1 keeps the line's sum equal to its price, so one expected text serves both
        // price and sum columns.
        AddOrderLine(1, 1, 1, 10, 1, 2252.6);
        AddNakl(1, 1, Day, 1, 1);
        AddLine(1, 1, 10, 1, 2252.6, 2252.6);
        AddNakl(2, 2, Day, 1, 1);
        AddLine(2, 2, 11, 1, 2252.6, 2252.6);
        AddRetailPrice(1, 10, QDateTime(Day, QTime(9, 0)), 2252.6);
        // A confirmation: Аспирин ordered and not shipped, Бинт shipped and not ordered.
        AddRefusal(1, 1, Day, 1, 1);
        AddRefLine(1, 1, 10, 1, 2252.6, 0, 0);
        AddRefLine(2, 1, 11, 0, 0, 1, 2252.6);
        // Both journals' periods are cut to the single day the documents carry, so their rows fall
        // inside.
        GlobalVars->NaklJornalBeginningDate = GlobalVars->RefJornalBeginningDate = Day;
        GlobalVars->NaklJornalEndDate = GlobalVars->RefJornalEndDate = Day;
    }

    // The text drawn in a field's cell in the row of a goods item (or the first row when GoodsID is 0).
    static QString Text(TDBGrid &grid, const char *field, int GoodsID = 0)
    {
        const int column = grid.ColumnIndex(QLatin1String(field));
        // A lookup failure comes back as words, so the failed comparison names its cause.
        if (column < 0)
            return QStringLiteral("no column");
        for (int row = 0; row < grid.RowCount(); ++row)
            if (GoodsID == 0 || grid.FieldValue(row, QStringLiteral("GOODSID")).toInt() == GoodsID) {
                // The text is taken from a real painting of the viewport, so the window must be
                // shown, the cell scrolled into view and pending events handled first.
                grid.window()->resize(1400, 700);
                grid.window()->show();
                grid.scrollTo(grid.model()->index(row, column));
                QCoreApplication::processEvents();
                return CellText(DrawnTexts(*grid.viewport()), grid, row, column);
            }
        return QStringLiteral("no row");
    }

    struct TCell {
        const char *Field;
        int GoodsID;
    };
    static void ExpectMoney(TDBGrid &grid, const char *where, std::initializer_list<TCell> cells)
    {
        // EXPECT_EQ lets the remaining cells be checked after a mismatch.
        for (const TCell &c : cells)
            EXPECT_EQ(Text(grid, c.Field, c.GoodsID), QStringLiteral("2252,60")) << where << ' ' << c.Field;
    }

    const QDate Day{2026, 4, 1};
};

TEST_F(MoneyColumnsTest, InvoiceDocumentAndJournal)
{
    // The QPointer turns null if the form is destroyed earlier, which makes the later delete
    // harmless.
    QPointer<TNaklJornalForm> jornal = NaklJornalForm = new TNaklJornalForm(nullptr, &Panel);
    ASSERT_TRUE(jornal->Init());
    ExpectMoney(*jornal->DBGridEh1, "journal", {{"NAKLSUM", 0}});
    delete jornal.data();

    TNaklDocForm doc(nullptr, &Panel);
    ASSERT_TRUE(doc.EditNakl(1));
    ExpectMoney(*doc.DBGridEh1, "document", {{"PRICEPSSNDS", 10}, {"SUMSNDS", 10}});
}

TEST_F(MoneyColumnsTest, DiscrepancyReport)
{
    QPointer<TRefusalsForm> form = RefusalsForm = new TRefusalsForm(nullptr);
    form->show();
    form->ButtonBuild->click();
    // DELTAPRICE is read on goods 11: goods 10 was ordered and invoiced at the same price, so its
    // difference is 0, while goods 11 has no order price to subtract.
    ExpectMoney(*form->DBGridEh1, "report",
                {{"OSUM", 10}, {"OPRICE", 10}, {"NSUM", 10}, {"NPRICE", 10}, {"DELTAPRICE", 11}});
    delete form.data();
}

TEST_F(MoneyColumnsTest, ConfirmationsJournal)
{
    QPointer<TRefJornalForm> jornal = RefJornalForm = new TRefJornalForm(nullptr, &Panel);
    ASSERT_TRUE(jornal->Init());
    jornal->show();
    ExpectMoney(*jornal->DBGridEh1, "journal", {{"ORDSUM", 0}, {"REFSUM", 0}});
    // Goods 10 has nothing shipped, so its differences equal the full order: 2252.6 - 0. Goods 11
    // has only shipped values.
    ExpectMoney(*jornal->DBGridEh2, "lines",
                {{"ORDPRICE", 10}, {"DELTAPRICE", 10}, {"ORDSUM", 10}, {"DELTASUM", 10}, {"REFPRICE", 11},
                 {"REFSUM", 11}});
    delete jornal.data();
}

TEST_F(MoneyColumnsTest, GoodsDirectory)
{
    QPointer<TGoodgDirectoryForm> form = GoodgDirectoryForm = new TGoodgDirectoryForm(nullptr);
    form->show();
    form->ButtonFind->click();
    // SetUp gives a retail price to goods 10 and none to goods 11.
    ExpectMoney(*form->DBGridEh1, "directory", {{"PRICE", 10}});
    delete form.data();
}

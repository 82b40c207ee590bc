/*
 * Drives the discrepancy report through its form, over a handful of documents small enough to work
 * out by hand. SetUp writes them, Open shows the form, a test then changes widgets and clicks
 * ButtonBuild, and Rows turns the open dataset into text to compare with the expected lines. The
 * document lists refill on a filter change alone, while the tests build the report again before
 * reading its rows. One test leaves the window out and runs the statement itself, with the ticked
 * documents written beforehand.
 */
#include "receiving/RefusalsFormUnit.h"

#include "RefusalsFixture.h"
#include "core/grid/DBGridPrinter.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBTransactionScope.h"
#include "support/PdfWords.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class RefusalsTest : public RefusalsFixture {
protected:
    void SetUp() override
    {
        RefusalsFixture::SetUp();
        // Order 1: Протек's part sent, Катрен's part only prepared.
        AddOrder(1, 1, D1, 1);
        // Status 3 puts this part on the ordered side: 5 at 10 and 4 at 2.5, a sum of 60. Part 2
        // below has status 2, so its goods 12 must not appear as ordered.
        AddPart(1, 1, 1, 3);
        AddOrderLine(1, 1, 1, 10, 5, 10);
        AddOrderLine(2, 1, 1, 11, 4, 2.5);
        AddPart(2, 1, 2, 2);
        AddOrderLine(3, 1, 2, 12, 2, 3);
        // Order 2 of the second point: Протек's part and an inactive supplier's part, both sent.
        AddOrder(2, 2, D2, 2);
        AddPart(3, 2, 1, 3);
        AddOrderLine(4, 2, 1, 10, 1, 10);
        AddPart(4, 2, 3, 3);
        AddOrderLine(5, 2, 3, 14, 1, 1);
        // Invoice 1 answers order 1 with 3 of goods 10 instead of 5, at 10.5 instead of 10, leaves
        // goods 11 out and adds goods 13, which was not ordered. Invoice 2 matches order 2
        // exactly, the one pair without a difference. Invoice 3 brings goods 12, whose order part
        // does not count, and invoice 4 is the inactive supplier's.
        AddNakl(1, 1, D2, 1, 1);
        AddLine(1, 1, 10, 3, 10.5, 31.5);
        AddLine(2, 1, 13, 2, 4, 8);
        AddNakl(2, 2, D2, 2, 1);
        AddLine(3, 2, 10, 1, 10, 10);
        AddNakl(3, 3, D2, 1, 2);
        AddLine(4, 3, 12, 3, 1.1, 3.3);
        AddNakl(4, 4, D2, 1, 3);
        AddLine(5, 4, 14, 1, 1, 1);
    }
    void TearDown() override
    {
        // Form is a QPointer, so it is null when no form was opened or the form is already gone,
        // and deleting null does nothing. The form goes before the base class takes down its own
        // setup.
        delete Form.data();
        RefusalsFixture::TearDown();
    }

    // Call it after the test's documents are in the tables, because the form's lists are already
    // filled when it returns, and once per test: TearDown deletes only the form that Form points
    // to last.
    TRefusalsForm *Open()
    {
        Form = RefusalsForm = new TRefusalsForm(nullptr);
        Form->show();
        return Form;
    }

    // Rows as "point/supplier/goods: OQUANTITY OSUM OPRICE | NQUANTITY NSUM NPRICE | DELTAPRICE DELTAQUANTITY".
    QStringList Rows()
    {
        QStringList rows;
        TIBDataSet *q = Form->IBQueryReport;
        // A closed report gives the same empty list as an open one without rows; a test that has
        // to tell them apart checks Active() itself.
        if (!q->Active())
            return rows;
        for (q->First(); !q->Eof(); q->Next()) {
            // QString::number prints at most six significant digits and no trailing zeros, so 50.0
            // reads as 50 and binary noise in 3.3 disappears. A side without documents and a point
            // left out both read as 0.
            const auto n = [q](const char *f) { return QString::number(q->FieldByName(f).AsFloat()); };
            // The first arg call fills %1 to %9; %10 and %11 are then the lowest markers left for
            // the second.
            rows << QStringLiteral("%1/%2/%3: %4 %5 %6 | %7 %8 %9 | %10 %11")
                        .arg(n("POINTID"), n("SUPPLIERID"), n("GOODSID"), n("OQUANTITY"), n("OSUM"), n("OPRICE"),
                             n("NQUANTITY"), n("NSUM"), n("NPRICE"))
                        .arg(n("DELTAPRICE"), n("DELTAQUANTITY"));
        }
        return rows;
    }
    static QStringList Texts(const QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    static void Tick(QListWidget *list, int row) { list->item(row)->setCheckState(Qt::Checked); }
    // Selects by the id stored with the entry, not by its text. The id has to be in the box:
    // findData gives -1 for an unknown one, which would clear the selection.
    void Choose(QComboBox *box, int id) { box->setCurrentIndex(box->findData(id)); }

    // Order 1 is dated D1 and the other documents of SetUp D2, so a period starting at D2 drops
    // one order and keeps every invoice.
    const QDate D1{2026, 4, 1};
    const QDate D2{2026, 4, 3};
    QPointer<TRefusalsForm> Form;
};

// The steps share one form, so a filter set in one step holds until it is reset; the resets
// between builds are needed for the later expectations.
TEST_F(RefusalsTest, OrderedAgainstInvoiced)
{
    Open();
    EXPECT_FALSE(Form->Loading);
    EXPECT_FALSE(Form->IBQueryReport->Active()); // until "Сформировать"
    // A picker standing at its minimum shows blank, and DateOf gives an invalid date for it, which
    // means no bound on that side.
    EXPECT_EQ(Form->DateTimePicker1->text().trimmed(), "");
    EXPECT_FALSE(TRefusalsForm::DateOf(Form->DateTimePicker1).isValid());
    EXPECT_EQ(TRefusalsForm::DateOf(Form->DateTimePicker2), QDate::currentDate());

    Form->ButtonBuild->click();
    // Only sent parts count; inactive suppliers show nowhere; a line ordered and never invoiced
    // has a negative price difference, one invoiced and never ordered no order price.
    EXPECT_EQ(Rows(), QStringList({
                          "1/1/10: 5 50 10 | 3 31.5 10.5 | 0.5 -2",
                          "1/1/11: 4 10 2.5 | 0 0 0 | -2.5 -4",
                          "1/1/13: 0 0 0 | 2 8 4 | 4 2",
                          "1/2/12: 0 0 0 | 3 3.3 1.1 | 1.1 3",
                          "2/1/10: 1 10 10 | 1 10 10 | 0 0",
                      }));
    TDBGrid *grid = Form->DBGridEh1;
    EXPECT_EQ(grid->CellText(0, grid->ColumnIndex("POINTSNAME")), "Аптека 1");
    EXPECT_EQ(grid->CellText(0, grid->ColumnIndex("GOODSNAME")), "Аспирин");
    // Differences colour the row and show their own cells bold red.
    const int dp = grid->ColumnIndex("DELTAPRICE"), dq = grid->ColumnIndex("DELTAQUANTITY");
    // Rows 0 to 3 each differ in price or quantity; row 4, ordered and invoiced as 1 at 10, is the
    // counterexample that must keep its background.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(grid->CellParams(row, 0, false).Background, QColor(255, 204, 0)) << row;
    EXPECT_NE(grid->CellParams(4, 0, false).Background, QColor(255, 204, 0));
    const TCellParams cell = grid->CellParams(0, dp, false);
    EXPECT_EQ(cell.TextColor, QColor(Qt::red));
    EXPECT_TRUE(cell.Font.bold());
    EXPECT_TRUE(grid->CellParams(0, dq, false).Font.bold());
    EXPECT_FALSE(grid->CellParams(4, dq, false).Font.bold());
    EXPECT_FALSE(grid->CellParams(0, grid->ColumnIndex("GOODSNAME"), false).Font.bold());

    // Drops the rows that have only an invoiced side, goods 13 and 12; goods 11, ordered but never
    // invoiced, stays.
    Form->CheckBoxOrderedOnly->setChecked(true);
    Form->ButtonBuild->click();
    EXPECT_EQ(Rows(), QStringList({
                          "1/1/10: 5 50 10 | 3 31.5 10.5 | 0.5 -2",
                          "1/1/11: 4 10 2.5 | 0 0 0 | -2.5 -4",
                          "2/1/10: 1 10 10 | 1 10 10 | 0 0",
                      }));
    Form->CheckBoxOrderedOnly->setChecked(false);

    // Without the point, every point's quantities meet in one row per supplier and goods.
    Form->CheckBoxIgnorePoint->setChecked(true);
    // Goods 10 adds up over both points: ordered 5 + 1 = 6 for 50 + 10 = 60, invoiced 3 + 1 = 4
    // for 31.5 + 10 = 41.5. The price is the sum over the quantity, 41.5 / 4 = 10.375, given as
    // 10.38; averaging the two invoice prices would give 10.25 instead.
    Form->ButtonBuild->click();
    EXPECT_EQ(Rows(), QStringList({
                          "0/1/10: 6 60 10 | 4 41.5 10.38 | 0.38 -2",
                          "0/1/11: 4 10 2.5 | 0 0 0 | -2.5 -4",
                          "0/1/13: 0 0 0 | 2 8 4 | 4 2",
                          "0/2/12: 0 0 0 | 3 3.3 1.1 | 1.1 3",
                      }));
    EXPECT_EQ(grid->CellText(0, grid->ColumnIndex("POINTSNAME")), "");
    // A chosen point still restricts both sides.
    Choose(Form->DBLookupComboBoxPoints, 2);
    Form->ButtonBuild->click();
    EXPECT_EQ(Rows(), QStringList({"0/1/10: 1 10 10 | 1 10 10 | 0 0"}));
    Form->CheckBoxIgnorePoint->setChecked(false);
    Form->SpeedButtonClearPoint->click();
    EXPECT_EQ(Form->Filter().PointID, 0);

    // Supplier and period.
    Choose(Form->DBLookupComboBoxSuppliers, 2);
    Form->ButtonBuild->click();
    EXPECT_EQ(Rows(), QStringList({"1/2/12: 0 0 0 | 3 3.3 1.1 | 1.1 3"}));
    Form->SpeedButtonClearSupplier->click();
    // Order 1, dated D1, now falls before the period while its invoice stays in. Goods 10 of point
    // 1 becomes a row with nothing ordered, and goods 11, which had only an order, vanishes.
    Form->DateTimePicker1->setDate(D2);
    Form->ButtonBuild->click();
    EXPECT_EQ(Rows(), QStringList({
                          "1/1/10: 0 0 0 | 3 31.5 10.5 | 10.5 3",
                          "1/1/13: 0 0 0 | 2 8 4 | 4 2",
                          "1/2/12: 0 0 0 | 3 3.3 1.1 | 1.1 3",
                          "2/1/10: 1 10 10 | 1 10 10 | 0 0",
                      }));
    // The period now ends before it begins, which gives an empty report and no message.
    Form->DateTimePicker2->setDate(D1);
    Form->ButtonBuild->click();
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_TRUE(Script.Shown.isEmpty());
}

// The sum at the head of a list entry is that of the document's lines: 5 * 10 + 4 * 2.5 = 60,00
// for order 1 and 31.5 + 8 = 39,50 for invoice 1.
TEST_F(RefusalsTest, TickedOrdersAndInvoicesAndTheirLists)
{
    Open();
    // Sent parts of active suppliers and invoices of active suppliers, by date and number.
    EXPECT_EQ(Texts(Form->CheckListBoxOrders),
              QStringList({"60,00 руб. №:1 от 01.04.2026 Протек", "10,00 руб. №:2 от 03.04.2026 Протек"}));
    EXPECT_EQ(Texts(Form->CheckListBoxNakl),
              QStringList({"39,50 руб. №:1 от 03.04.2026 Протек", "10,00 руб. №:2 от 03.04.2026 Протек",
                           "3,30 руб. №:3 от 03.04.2026 Катрен"}));

    // Ticked orders restrict only the ordered side, ticked invoices only the invoiced side.
    Tick(Form->CheckListBoxOrders, 1);
    // The ticked row 1 is order 2 of point 2, so order 1's quantities turn to 0 and goods 11 loses
    // its row, while the invoices still count in full.
    Form->ButtonBuild->click();
    EXPECT_EQ(Rows(), QStringList({
                          "1/1/10: 0 0 0 | 3 31.5 10.5 | 10.5 3",
                          "1/1/13: 0 0 0 | 2 8 4 | 4 2",
                          "1/2/12: 0 0 0 | 3 3.3 1.1 | 1.1 3",
                          "2/1/10: 1 10 10 | 1 10 10 | 0 0",
                      }));
    Form->ButtonCheckOrders->click();
    // Row 1 is invoice 2 of point 2. Point 1 keeps its orders only, so goods 10 shows 0 - 5 = -5,
    // and goods 13 and 12, known from invoices alone, drop out.
    Tick(Form->CheckListBoxNakl, 1);
    Form->ButtonBuild->click();
    EXPECT_EQ(Rows(), QStringList({
                          "1/1/10: 5 50 10 | 0 0 0 | -10 -5",
                          "1/1/11: 4 10 2.5 | 0 0 0 | -2.5 -4",
                          "2/1/10: 1 10 10 | 1 10 10 | 0 0",
                      }));
    Form->ButtonUncheckOrders->click();
    Form->ButtonCheckNakl->click();
    EXPECT_EQ(Form->Filter().NaklIDs, QList<int>({1, 2, 3}));
    EXPECT_TRUE(Form->Filter().OrderIDs.isEmpty());
    Form->ButtonUncheckNakl->click();
    // With no ticks the id list is empty, which the report takes as no restriction, not as no
    // documents.
    EXPECT_TRUE(Form->Filter().NaklIDs.isEmpty());

    // A filter change refills both lists and loses the ticks.
    Form->ButtonCheckOrders->click();
    Choose(Form->DBLookupComboBoxPoints, 2);
    EXPECT_EQ(Texts(Form->CheckListBoxOrders), QStringList({"10,00 руб. №:2 от 03.04.2026 Протек"}));
    EXPECT_EQ(Texts(Form->CheckListBoxNakl), QStringList({"10,00 руб. №:2 от 03.04.2026 Протек"}));
    EXPECT_TRUE(Form->Filter().OrderIDs.isEmpty());
    // Order 2 and invoice 2, the only documents listed for point 2, are dated D2, so an end at D1
    // empties both lists.
    Form->DateTimePicker2->setDate(D1);
    EXPECT_EQ(Form->CheckListBoxOrders->count(), 0);
    EXPECT_EQ(Form->CheckListBoxNakl->count(), 0);
    EXPECT_TRUE(Script.Shown.isEmpty());
}

TEST_F(RefusalsTest, SortingFollowsTheColumnOrder)
{
    Open();
    TDBGrid *grid = Form->DBGridEh1;
    // The computed prices do not sort.
    EXPECT_FALSE(grid->FindColumn("OPRICE")->TitleButton);
    EXPECT_FALSE(grid->FindColumn("DELTAPRICE")->TitleButton);
    // Supplier descending marked first, then the point: the order is the columns'.
    grid->TitleClick(grid->ColumnIndex("SUPPLIERNAME"));
    // The second click on the same title turns its marker to descending; the clicks after it pass
    // true, which adds their columns to the sort instead of replacing this one.
    grid->TitleClick(grid->ColumnIndex("SUPPLIERNAME"));
    grid->TitleClick(grid->ColumnIndex("GOODSNAME"), true);
    grid->TitleClick(grid->ColumnIndex("POINTSNAME"), true);
    // ButtonBuild has not been clicked yet: the title clicks alone have opened the report.
    ASSERT_TRUE(Form->IBQueryReport->Active());
    EXPECT_TRUE(RefusalsReportStatement(Form->Filter()).SQL.endsWith("order by POINTSNAME, SUPPLIERNAME desc, GOODSNAME"));
    // Descending supplier names put Протек before Катрен, so goods 12 comes last within point 1.
    EXPECT_EQ(Rows(), QStringList({
                          "1/1/10: 5 50 10 | 3 31.5 10.5 | 0.5 -2",
                          "1/1/11: 4 10 2.5 | 0 0 0 | -2.5 -4",
                          "1/1/13: 0 0 0 | 2 8 4 | 4 2",
                          "1/2/12: 0 0 0 | 3 3.3 1.1 | 1.1 3",
                          "2/1/10: 1 10 10 | 1 10 10 | 0 0",
                      }));
    // A marker a stored layout left on a computed price is passed over.
    grid->SetSortMarker(grid->ColumnIndex("NPRICE"), TSortMarker::Descending, true);
    // Filter leaves the NPRICE marker out, so three of the four marked columns remain. It has to,
    // because the statement refuses such a column with an exception, as the hand-made filter below
    // shows.
    EXPECT_EQ(Form->Filter().Sort.size(), 3);
    Form->ButtonBuild->click();
    EXPECT_EQ(Rows().size(), 5);
    EXPECT_THROW(RefusalsReportStatement([] {
                     TRefusalsFilter f;
                     f.Sort = {{"NPRICE", false}};
                     return f;
                 }()), std::invalid_argument);
    EXPECT_TRUE(Script.Shown.isEmpty());
}

TEST_F(RefusalsTest, ValuesTravelBoundAndTickedDocumentsAsRows)
{
    TRefusalsFilter f;
    f.PointID = 1;
    f.SupplierID = 1;
    f.DateFrom = D1;
    // Far more ids than SetUp wrote; those without a document match nothing and must do no harm.
    for (int i = 0; i < 2500; ++i)
        f.OrderIDs << i + 1;
    f.NaklIDs = {1, 3};
    const TRefusalsStatement st = RefusalsReportStatement(f);
    EXPECT_EQ(st.Params.value("pointid"), 1);
    EXPECT_EQ(st.Params.value("supplierid"), 1);
    // 2500 order parts plus 2 invoices. An entry pairs a kind with an id; invoices are kind 2 and
    // follow the orders, so the last entry is (2, 3).
    EXPECT_EQ(st.Ticked.size(), 2502);
    EXPECT_EQ(st.Ticked.last(), qMakePair(2, 3));
    EXPECT_FALSE(st.SQL.contains(" in ("));
    EXPECT_TRUE(st.SQL.contains("(order_summary.pointid = :pointid)"));
    EXPECT_TRUE(st.SQL.contains("(nakl_header.supplierid = :supplierid)"));
    EXPECT_FALSE(st.SQL.contains("2500"));
    // The engine takes it.
    TIBTransaction t(&DBModule->IBDatabase, TIBTransactionScope::SnapshotReadParams());
    TIBTransactionScope scope(t);
    // The ticked rows go in through the same transaction the query reads in, and before Open, so
    // that the statement finds them.
    WriteTickedDocuments(t, st);
    TIBDataSet q(&DBModule->IBDatabase, &t);
    q.SelectSQL = st.SQL;
    for (auto it = st.Params.begin(); it != st.Params.end(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    q.Open();
    // Reads the rest before the count, since a dataset may open on its first rows only. Goods 10,
    // 11 and 13 are expected; invoice 3 is ticked too, but it belongs to supplier 2 and the
    // supplier filter shuts it out.
    q.FetchAll();
    // Point 1's order of Протек against its first invoice.
    EXPECT_EQ(q.RecordCount(), 3);
}

// Thousands of orders and invoices, every one ticked, give the rows of the report over the same documents with
// none ticked; a few ticked give theirs only.
TEST_F(RefusalsTest, EveryDocumentTickedGivesTheRowsOfNoneTicked)
{
    // Must not exceed 3600, the number of values the generator below yields.
    constexpr int Documents = 3000;
    // Made by the engine: a part and two lines per order, an invoice of two lines per order.
    const QString each = "from (with recursive r (i) as (select 0 from rdb$database union all select i + 1 from r "
                         "where i < 59) select a.i * 60 + b.i i from r a cross join r b) where i < " +
                         QString::number(Documents);
    // The generator multiplies two runs of 0 to 59 into i = a * 60 + b, which keeps the recursion
    // well under Firebird's limit of 1024 levels. Ids start at 100 to stay clear of SetUp's, and
    // the paired line inserts take even and odd ids, 100 + 2i and 101 + 2i. Even i gives point 1
    // and supplier 1, odd i point 2 and supplier 2.
    for (const QString &insert : {
             "insert into ORDER_SUMMARY (ID, DOCNOM, DOCDATE, POINTID) select 100 + i, 100 + i, '2026-02-10', "
             "1 + mod(i, 2) ",
             "insert into ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) select 100 + i, 100 + i, 1 + mod(i, 2), 3 ",
             "insert into ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) select 100 + 2 * i, 100 + i, "
             "1 + mod(i, 2), 10 + mod(i, 2), 1 + mod(i, 7), 2.5 ",
             "insert into ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) select 101 + 2 * i, 100 + i, "
             "1 + mod(i, 2), 12 + mod(i, 2), 2, 3.3 ",
             "insert into NAKL_HEADER (ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID) select 100 + i, 100 + i, '2026-02-11', "
             "1 + mod(i, 2), 1 + mod(i, 2) ",
             "insert into NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, PRICEPSSNDS, SUMSNDS) select 100 + 2 * i, 100 + i, "
             "10 + mod(i, 2), 1, 2.5, 2.5 ",
             "insert into NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, PRICEPSSNDS, SUMSNDS) select 101 + 2 * i, 100 + i, "
             "13, 3, 1.1, 3.3 "})
        Exec(insert + each);
    Open();
    // February holds the generated documents only, as SetUp's are of April, so the lists must
    // count exactly Documents entries.
    Form->DateTimePicker1->setDate(QDate(2026, 2, 1));
    Form->DateTimePicker2->setDate(QDate(2026, 2, 28));
    Form->FillLists();
    ASSERT_EQ(Form->CheckListBoxOrders->count(), Documents);
    ASSERT_EQ(Form->CheckListBoxNakl->count(), Documents);
    Form->ButtonBuild->click();
    const QStringList none = Rows();
    ASSERT_FALSE(none.isEmpty());
    Form->ButtonCheckOrders->click();
    Form->ButtonCheckNakl->click();
    ASSERT_EQ(Form->Filter().OrderIDs.size(), Documents);
    QElapsedTimer clock;
    clock.start();
    Form->ButtonBuild->click();
    EXPECT_EQ(Rows(), none);
    EXPECT_LT(clock.elapsed(), 30000);

    // One order part and one invoice of point 1 and Протек ticked: their lines only.
    Form->ButtonUncheckOrders->click();
    Form->ButtonUncheckNakl->click();
    // Entry 0 is the document with i = 0: 1 of goods 10 at 2.5 and 2 of goods 12 at 3.3 ordered, 1
    // of goods 10 and 3 of goods 13 invoiced. Goods 12 comes out under supplier 1 although its
    // price list is supplier 2's: the row takes the supplier from the document.
    Form->CheckListBoxOrders->item(0)->setCheckState(Qt::Checked);
    Form->CheckListBoxNakl->item(0)->setCheckState(Qt::Checked);
    Form->ButtonBuild->click();
    QStringList few = Rows();
    few.sort();
    EXPECT_EQ(few, QStringList({"1/1/10: 1 2.5 2.5 | 1 2.5 2.5 | 0 0", "1/1/12: 2 6.6 3.3 | 0 0 0 | -3.3 -2",
                                "1/1/13: 0 0 0 | 3 3.3 1.1 | 1.1 3"}));
    EXPECT_TRUE(Script.Shown.isEmpty());
}

TEST_F(RefusalsTest, EqualRowsOfSeveralPointsAndOrdersAllCount)
{
    // Зеленка: points 1 and 2 each order 10 at 50 from Протек, point 2 twice (a sent and an
    // accepted part); point 1 is invoiced 18 at 50.
    AddGoods(15, 1, "A4", "Зеленка", "Ромашка");
    AddOrder(3, 3, D1, 1);
    AddPart(5, 3, 1, 3);
    AddOrderLine(6, 3, 1, 15, 10, 50);
    AddOrder(4, 4, D1, 2);
    AddPart(6, 4, 1, 3);
    AddOrderLine(7, 4, 1, 15, 10, 50);
    AddOrder(5, 5, D1, 2);
    // Status 4 counts as ordered just like 3, so point 2 comes to 10 + 10 = 20.
    AddPart(7, 5, 1, 4);
    AddOrderLine(8, 5, 1, 15, 10, 50);
    AddNakl(5, 5, D2, 1, 1);
    AddLine(6, 5, 15, 18, 50, 900);
    Open();
    // Apart, point 1 is 18 - 10 = 8 over and point 2 is 20 short; together that is 18 - 30 = -12.
    // Dropping equal rows as duplicates would lose some of the three orders of 10 at 50, and the
    // 20 and 30 would come out too low.
    const struct {
        bool IgnorePoint;
        QStringList Rows;
    } cases[] = {
        {false, {"1/1/15: 10 500 50 | 18 900 50 | 0 8", "2/1/15: 20 1000 50 | 0 0 0 | -50 -20"}},
        {true, {"0/1/15: 30 1500 50 | 18 900 50 | 0 -12"}},
    };
    for (const auto &c : cases) {
        Form->CheckBoxIgnorePoint->setChecked(c.IgnorePoint);
        Form->ButtonBuild->click();
        // SetUp's documents are in the report as well, so only the rows of goods 15 are compared.
        EXPECT_EQ(Rows().filter("/1/15:"), c.Rows) << c.IgnorePoint;
    }
}

// The printed report with distributors' long names: every word of every title and cell whole on paper.
TEST_F(RefusalsTest, PrintedReportBreaksNoWord)
{
    // The names change before the report is built, so that it prints the long ones. Some hold
    // hyphens, a slash or plus signs, where a word could otherwise be split.
    Exec("update SUPPLIER set NAME = :N where ID = 1", {QStringLiteral("Алексфарм")});
    Exec("update SUPPLIER set NAME = :N where ID = 2", {QStringLiteral("Фармацевтическая компания Катрен-Поволжье")});
    Exec("update POINTS set NAME = :N where ID = 1", {QStringLiteral("Аптека на Садовой улице")});
    Exec("update PRICELIST set GOODSNAME = :N, MANUFNAME = :M where ID = 10",
         {QStringLiteral("Амоксициллин+клавулановая кислота таблетки покрытые пленочной оболочкой 875мг+125мг №14"),
          QStringLiteral("Сандоз д.д./Лек Фармацевтическая компания")});

    Open();
    Form->ButtonBuild->click();
    ASSERT_GT(Form->DBGridEh1->RowCount(), 0);
    // The expected words are taken from the grid's own print data, titles and cells alike, so they
    // follow the grid's columns without a list kept here.
    const TGridPrint print = TDBGridPrinter(Form->DBGridEh1).GridPrint();
    QStringList texts;
    for (const TGridPrintColumn &c : print.Columns)
        texts << c.Title;
    for (const QStringList &row : print.Rows)
        texts << row;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("refusals.pdf"));
    // The answer to the preview dialog is set up before the click that opens it.
    Script.AnswerDialog(PreviewToPdf(file));
    Form->ButtonPrint->click();
    const TPdfText pdf = PdfWords(file);
    ASSERT_TRUE(pdf.Error.isEmpty()) << pdf.Error.toStdString();
    EXPECT_EQ(WordsNotWhole(pdf, texts), QStringList());
}

// "Период с" starts empty (no lower bound): its calendar opens at today's month, not at the edit's minimum; a
// date set opens the calendar at that date.
TEST_F(RefusalsTest, TheCalendarOfAnEmptyDateOpensAtToday)
{
    Open();
    ASSERT_TRUE(Form->DateTimePicker1->text().trimmed().isEmpty());
    const QDate today = QDate::currentDate();
    const auto openedAt = [](QDateEdit *edit) {
        // Clicks 4 pixels inside the right edge at half height, on the drop-down button and not in
        // the text.
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 4, edit->height() / 2));
        QCalendarWidget *calendar = edit->calendarWidget();
        // The calendar tells only the year and month it shows, so day 1 stands in for the whole
        // page.
        const QDate page(calendar->yearShown(), calendar->monthShown(), 1);
        // Closes the popup, so that the next click opens it afresh.
        calendar->window()->hide();
        return page;
    };
    EXPECT_TRUE(Form->DateTimePicker1->calendarWidget()->window()->isHidden());
    EXPECT_EQ(openedAt(Form->DateTimePicker1), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(openedAt(Form->DateTimePicker2), QDate(today.year(), today.month(), 1));
    // Still empty: opening the calendar chose no date.
    EXPECT_FALSE(Form->Filter().DateFrom.isValid());
    Form->DateTimePicker1->setDate(D1);
    EXPECT_EQ(openedAt(Form->DateTimePicker1), QDate(D1.year(), D1.month(), 1));
}

#include "receiving/RefJornalFormUnit.h"

#include "RefusalsFixture.h"
#include "core/grid/DBGrid.h"
#include "core/grid/JornalFilter.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"
#include "support/PostedInput.h"
#include "support/Workstation.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QCoreApplication>
#include <QKeyEvent>

using Dialogs::Button;

class RefJornalTest : public RefusalsFixture {
protected:
    void SetUp() override
    {
        RefusalsFixture::SetUp();
        // 1: a shortfall of 2 aspirin and bandages 0.50 cheaper; 2: as ordered; 3: no lines.
        AddRefusal(1, 7, D1, 1, 1);
        AddRefLine(1, 1, 10, 5, 10, 3, 10);
        AddRefLine(2, 1, 11, 4, 2.5, 4, 2);
        AddRefLine(3, 1, 12, 1, 1, 1, 1);
        AddRefusal(2, 8, D2, 2, 2);
        AddRefLine(4, 2, 12, 2, 3, 2, 3);
        AddRefusal(3, 9, D2, 1, 1);
        AddRefusal(4, 10, D2.addDays(5), 1, 3); // after the period
        AddRefLine(5, 4, 12, 1, 1, 0, 1);
        GlobalVars->RefJornalBeginningDate = D1;
        GlobalVars->RefJornalEndDate = D2;
        GlobalVars->RefJornalPointID = 0;
        GlobalVars->RefJornalSupplierID = 0;
        GlobalVars->RefJornalDeltaOnly = false;
    }
    void TearDown() override
    {
        delete Jornal.data();
        RefusalsFixture::TearDown();
    }

    TRefJornalForm *Open()
    {
        Jornal = RefJornalForm = new TRefJornalForm(nullptr, &Panel);
        EXPECT_TRUE(Jornal->Init());
        Jornal->show();
        return Jornal;
    }
    static QList<QVariant> Column(TIBDataSet *q, const char *field)
    {
        QList<QVariant> values;
        q->FetchAll();
        for (int r = 0; r < q->RecordCount(); ++r)
            values << q->Value(r, q->FieldIndex(field));
        return values;
    }
    QList<int> Ids()
    {
        QList<int> ids;
        for (const QVariant &v : Column(Jornal->IBQueryJornal, "ID"))
            ids << v.toInt();
        return ids;
    }
    QList<int> Goods()
    {
        QList<int> ids;
        for (const QVariant &v : Column(Jornal->IBQueryBody, "GOODSID"))
            ids << v.toInt();
        return ids;
    }
    int Current() { return Jornal->IBQueryJornal->FieldByName("ID").AsInteger(); }
    int CurrentGoods() { return Jornal->IBQueryBody->FieldByName("GOODSID").AsInteger(); }
    QColor Background(int row) { return Jornal->DBGridEh2->CellParams(row, 0, false).Background; }

    const QDate D1{2026, 4, 1};
    const QDate D2{2026, 4, 3};
    QPointer<TRefJornalForm> Jornal;
};

TEST_F(RefJornalTest, SumsLinesAndDifferences)
{
    Open();
    // The first opening stands on the last confirmation, here one without lines, and the lines of
    // another on their last one.
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3}));
    EXPECT_EQ(Current(), 3);
    EXPECT_TRUE(Goods().isEmpty());
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 2));
    EXPECT_EQ(Goods(), QList<int>({12}));
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 1));
    EXPECT_EQ(Goods(), QList<int>({10, 11, 12}));
    EXPECT_EQ(CurrentGoods(), 12);

    // Ordered 5*10 + 4*2.5 + 1 = 61, shipped 30 + 8 + 1 = 39.
    TIBDataSet *j = Jornal->IBQueryJornal;
    EXPECT_DOUBLE_EQ(j->FieldByName("ORDSUM").AsFloat(), 61);
    EXPECT_DOUBLE_EQ(j->FieldByName("REFSUM").AsFloat(), 39);
    EXPECT_DOUBLE_EQ(j->FieldByName("DELTASUM").AsFloat(), 22);
    EXPECT_EQ(j->FieldByName("POINTSNAME").AsString(), "Аптека 1");
    EXPECT_EQ(j->FieldByName("SUPPLIERNAME").AsString(), "Протек");

    // Differences are ordered minus shipped: a shortfall and a price cut are positive.
    QList<int> deltas;
    for (const QVariant &v : Column(Jornal->IBQueryBody, "DELTAQUANTITY"))
        deltas << v.toInt();
    EXPECT_EQ(deltas, QList<int>({2, 0, 0}));
    const QList<QVariant> prices = Column(Jornal->IBQueryBody, "DELTAPRICE");
    EXPECT_DOUBLE_EQ(prices[1].toDouble(), 0.5);
    const QList<QVariant> sums = Column(Jornal->IBQueryBody, "DELTASUM");
    EXPECT_DOUBLE_EQ(sums[0].toDouble(), 20);
    EXPECT_DOUBLE_EQ(sums[1].toDouble(), 2);
    EXPECT_DOUBLE_EQ(Jornal->DBGridEh2->FooterSum(Jornal->DBGridEh2->ColumnIndex("DELTASUM")), 22);
    EXPECT_DOUBLE_EQ(Jornal->DBGridEh2->FooterSum(Jornal->DBGridEh2->ColumnIndex("ORDSUM")), 61);
    EXPECT_EQ(Jornal->DBGridEh2->CellText(1, Jornal->DBGridEh2->ColumnIndex("DELTAPRICE")), "0,50");
    // Differing lines are yellow.
    EXPECT_EQ(Background(0), QColor(255, 255, 0));
    EXPECT_EQ(Background(1), QColor(255, 255, 0));
    EXPECT_NE(Background(2), QColor(255, 255, 0));

    // "Только расхождения" keeps the differing lines and the current one when it is still listed;
    // the colours go while it is on.
    ASSERT_TRUE(Jornal->IBQueryBody->Locate("GOODSID", 11));
    Jornal->DeltaOnly->trigger();
    EXPECT_TRUE(GlobalVars->RefJornalDeltaOnly);
    EXPECT_EQ(Goods(), QList<int>({10, 11}));
    EXPECT_EQ(CurrentGoods(), 11);
    EXPECT_NE(Background(0), QColor(255, 255, 0));
    Jornal->DeltaOnly->trigger();
    EXPECT_EQ(Goods(), QList<int>({10, 11, 12}));
    EXPECT_EQ(CurrentGoods(), 11);

    // Sorting by a title: descending on the second click; the current line stays.
    const int name = Jornal->DBGridEh2->ColumnIndex("GOODSNAME");
    Jornal->DBGridEh2->TitleClick(name);
    Jornal->DBGridEh2->TitleClick(name);
    EXPECT_EQ(Goods(), QList<int>({12, 11, 10}));
    EXPECT_EQ(CurrentGoods(), 11);
    EXPECT_TRUE(Jornal->LinesSQL().endsWith("order by GOODSNAME desc"));
    // Only the first marked column in column order sorts.
    Jornal->DBGridEh2->SetSortMarker(Jornal->DBGridEh2->ColumnIndex("DELTASUM"), TSortMarker::Ascending, true);
    Jornal->DBGridEh2->MoveColumn(Jornal->DBGridEh2->ColumnIndex("DELTASUM"), 0);
    Jornal->RefreshLines();
    EXPECT_EQ(Goods(), QList<int>({12, 11, 10}));
    EXPECT_TRUE(Jornal->LinesSQL().endsWith("order by DELTASUM"));
    EXPECT_TRUE(Script.Shown.isEmpty());
}

TEST_F(RefJornalTest, FiltersAndReopening)
{
    Open();
    struct Case {
        int Point, Supplier;
        QList<int> Expected;
    };
    const std::vector<Case> cases = {{1, 0, {1, 3}}, {2, 0, {2}}, {0, 2, {2}}, {2, 1, {}}, {0, 0, {1, 2, 3}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.Point) + "/" + std::to_string(c.Supplier));
        Jornal->FilterPanel->SetPointFilter(c.Point);
        Jornal->FilterPanel->SetSupplierFilter(c.Supplier);
        EXPECT_EQ(Ids(), c.Expected);
    }
    // Inactive suppliers are not offered.
    EXPECT_EQ(Jornal->FilterPanel->DBLookupComboBoxSuppliers->findData(3), -1);
    EXPECT_EQ(Jornal->FilterPanel->DBLookupComboBoxSuppliers->count(), 2);

    // A choice in the box filters; the clear button takes it back.
    const int index = Jornal->FilterPanel->DBLookupComboBoxPoints->findData(2);
    Jornal->FilterPanel->DBLookupComboBoxPoints->setCurrentIndex(index);
    emit Jornal->FilterPanel->DBLookupComboBoxPoints->activated(index);
    EXPECT_EQ(GlobalVars->RefJornalPointID, 2);
    EXPECT_EQ(Ids(), QList<int>({2}));
    Jornal->FilterPanel->CLEARSelPoint->trigger();
    EXPECT_EQ(GlobalVars->RefJornalPointID, 0);
    EXPECT_EQ(Jornal->FilterPanel->DBLookupComboBoxPoints->currentIndex(), -1);
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3}));
    Jornal->FilterPanel->DateTimePicker1->setDate(D2);
    EXPECT_EQ(Ids(), QList<int>({2, 3}));
    Jornal->FilterPanel->DateTimePicker2->setDate(D2.addDays(1));
    EXPECT_EQ(GlobalVars->RefJornalEndDate, D2.addDays(1));
    EXPECT_EQ(Ids(), QList<int>({2, 3}));
    Jornal->FilterPanel->DateTimePicker1->setDate(D1);
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3}));

    // Closing keeps the filters and the current confirmation for the next opening.
    Jornal->FilterPanel->SetPointFilter(1);
    Jornal->DeltaOnly->trigger();
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 1));
    ASSERT_EQ(Current(), 1);
    delete Jornal.data();
    EXPECT_EQ(GlobalVars->RefJornalID, 1);
    Open();
    EXPECT_EQ(Jornal->FilterPanel->DBLookupComboBoxPoints->currentText(), "Аптека 1");
    EXPECT_EQ(Jornal->FilterPanel->DateTimePicker2->date(), D2.addDays(1));
    EXPECT_TRUE(Jornal->DeltaOnly->isChecked());
    EXPECT_EQ(Ids(), QList<int>({1, 3}));
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 1));
    EXPECT_EQ(Goods(), QList<int>({10, 11}));
    delete Jornal.data();

    // A stored point that is gone and an inactive supplier give all.
    GlobalVars->RefJornalPointID = 77;
    GlobalVars->RefJornalSupplierID = 3;
    Open();
    EXPECT_EQ(GlobalVars->RefJornalPointID, 0);
    EXPECT_EQ(GlobalVars->RefJornalSupplierID, 0);
    EXPECT_EQ(Jornal->FilterPanel->DBLookupComboBoxPoints->currentIndex(), -1);
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3}));
    EXPECT_TRUE(Script.Shown.isEmpty());
}

TEST_F(RefJornalTest, DeleteKeepsTheNeighbourCurrent)
{
    AddRefusal(5, 11, D2, 2, 1);
    AddRefLine(6, 5, 10, 1, 1, 1, 1);
    Open();
    ASSERT_EQ(Ids(), QList<int>({1, 2, 3, 5}));
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 1));
    Script.AnswerButton(Button::No);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3, 5}));

    Script.AnswerButton(Button::Yes);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Ids(), QList<int>({2, 3, 5}));
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Goods(), QList<int>({12}));
    EXPECT_EQ(Count("REFUSALS_BODY"), 3);

    // The last one: the one above becomes current.
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 5));
    Script.AnswerButton(Button::Yes);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Ids(), QList<int>({2, 3}));
    EXPECT_EQ(Current(), 3);

    // A failing deletion is only logged; the journal still shows the confirmation.
    DBModule->IBTransactionWrite.StartTransaction();
    Script.AnswerButton(Button::Yes);
    Jornal->DELETEDoc->trigger();
    DBModule->IBTransactionWrite.Rollback();
    EXPECT_EQ(Ids(), QList<int>({2, 3}));
    EXPECT_EQ(Count("REFUSALS_HEADER"), 3);
    EXPECT_EQ(Script.AllTexts(), QStringList({"Удалить документ?", "Удалить документ?", "Удалить документ?",
                                              "Удалить документ?"}));
    QFile log(GlobalVars->AppPath + "ErrorLog.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLocal8Bit(log.readAll()).contains("REFUSALS_DEL"));

    // The Del key of the journal grid deletes too, a confirmation without lines as well; nothing
    // happens in an empty journal.
    for (const QList<int> &left : {QList<int>{3}, QList<int>{}}) {
        Script.AnswerButton(Button::Yes);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(Jornal->DBGridEh1, &del);
        EXPECT_EQ(Ids(), left);
    }
    EXPECT_EQ(Count("REFUSALS_HEADER"), 1); // the one after the period
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Script.AllTexts().size(), 6);
}

// Clicks and keys made while the journal reads (a new period typed into its start) wait in the queue; when
// the rows come they are dropped, not delivered to the journal now shown: a click on "Удалить" and the Delete
// key in the grid start nothing. Afterwards the journal takes them again.
TEST_F(RefJornalTest, ClicksMadeWhileItReadsReachNothing)
{
    Open();
    QToolButton *remove = ActionButton(Jornal, Jornal->DELETEDoc);
    ASSERT_NE(remove, nullptr);
    const auto userInput = [&] { PostClickAndKey(remove, Jornal->DBGridEh1, Qt::Key_Delete); };
    Jornal->FilterPanel->DateTimePicker1->setFocus();
    const QMetaObject::Connection reading = QObject::connect(Jornal->IBQueryJornal, &TIBDataSet::dataReset, userInput);
    Jornal->FilterPanel->DateTimePicker1->setDate(D1.addYears(-1));
    QObject::disconnect(reading);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Script.Shown.isEmpty()) << Script.AllTexts().join('\n').toStdString();
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3}));

    Script.AnswerButton(Button::No).AnswerButton(Button::No);
    userInput();
    QCoreApplication::processEvents();
    EXPECT_EQ(Script.Texts(Dialogs::Kind::Question), QStringList(2, QStringLiteral("Удалить документ?")));
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3}));
}

// Another workstation holds the order the confirmation belongs to (an order window with unsaved
// changes, a send): the confirmation stays, and the user is told why in plain words.
TEST_F(RefJornalTest, DeleteRefusedByAnotherWorkstationIsTold)
{
    AddOrder(1, 7, D1, 1);
    AddPart(1, 1, 1, 4);
    AddOrderLine(1, 1, 1, 10, 5, 10);
    TWorkstation other(DBPath);
    TIBQuery hold(&other.Db, other.Write.get());
    hold.SetSQL("update ORDER_HEADER set COMMENT = 'занято' where ID = 1");
    hold.ExecSQL();
    Open();
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 1));
    Script.AnswerButton(Button::Yes);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Script.Texts(Dialogs::Kind::Error),
              QStringList{"Подтверждение не удалено: его заказ сейчас изменяют или отправляют в другом окне или на "
                          "другом рабочем месте. Повторите удаление позже."});
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3}));
    other.Write->Rollback();

    // Once it is let go, the deletion goes through.
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 1));
    Script.AnswerButton(Button::Yes);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Ids(), QList<int>({2, 3}));
    EXPECT_EQ(Script.Texts(Dialogs::Kind::Error).size(), 1);
}

// Rows stored before the readers kept numbers within their columns' rules: the journal opens, a sum
// it cannot compute is empty, and amounts beyond what six decimals hold are still summed.
TEST_F(RefJornalTest, StoredRowsBeyondTheRulesStillOpen)
{
    AddRefusal(5, 11, D2, 1, 1);
    AddRefLine(6, 5, 10, 10, 20, 10, 1e300);
    AddRefLine(7, 5, 11, 2, 3, 2, 3);
    AddRefusal(6, 12, D2, 1, 1);
    AddRefLine(8, 6, 10, 999999, 20000000, 999999, 20000000);
    AddRefLine(9, 6, 11, 1, 99999999999999.0, 1, 1);
    Open();
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3, 5, 6}));
    EXPECT_TRUE(Script.Shown.isEmpty());
    TIBDataSet *j = Jornal->IBQueryJornal;
    ASSERT_TRUE(j->Locate("ID", 5));
    EXPECT_DOUBLE_EQ(j->FieldByName("ORDSUM").AsFloat(), 206);
    EXPECT_TRUE(j->FieldByName("REFSUM").IsNull());
    EXPECT_TRUE(j->FieldByName("DELTASUM").IsNull());
    // The lines: the one that cannot be computed shows its sums empty.
    EXPECT_EQ(Goods(), QList<int>({10, 11}));
    TDBGrid *lines = Jornal->DBGridEh2;
    EXPECT_EQ(lines->CellText(0, lines->ColumnIndex("ORDSUM")), "200,00");
    EXPECT_EQ(lines->CellText(0, lines->ColumnIndex("REFSUM")), "");
    EXPECT_EQ(lines->CellText(0, lines->ColumnIndex("DELTASUM")), "");
    EXPECT_EQ(lines->CellText(1, lines->ColumnIndex("REFSUM")), "6,00");

    ASSERT_TRUE(j->Locate("ID", 6));
    EXPECT_DOUBLE_EQ(j->FieldByName("REFSUM").AsFloat(), 19999980000001.0);
    EXPECT_DOUBLE_EQ(j->FieldByName("ORDSUM").AsFloat(), 119999979999999.0);
    EXPECT_DOUBLE_EQ(j->FieldByName("DELTASUM").AsFloat(), 99999999999998.0);
    EXPECT_TRUE(Script.Shown.isEmpty());
}

// A split shipment: the distributor repeats the order line (10 at 12,50) on each line of the goods and
// ships 6 and 4. The goods is compared with its order line as a whole: ordered once, shipped added up.
TEST_F(RefJornalTest, SplitShipmentIsComparedWithItsOrderLineAsAWhole)
{
    AddRefusal(5, 11, D2, 1, 1);
    AddRefLine(6, 5, 10, 10, 12.5, 6, 12.6);
    AddRefLine(7, 5, 10, 10, 12.5, 4, 12.7);
    AddRefLine(8, 5, 11, 5, 100, 5, 100);
    AddRefusal(6, 12, D2, 1, 1); // the same split at the ordered price
    AddRefLine(9, 6, 10, 10, 12.5, 6, 12.5);
    AddRefLine(10, 6, 10, 10, 12.5, 4, 12.5);
    Open();
    TDBGrid *jornal = Jornal->DBGridEh1;
    TDBGrid *lines = Jornal->DBGridEh2;
    auto jornalRow = [&] {
        const int row = Jornal->IBQueryJornal->CurrentRow();
        QStringList texts;
        for (const char *field : {"ORDSUM", "REFSUM", "DELTASUM"})
            texts << jornal->CellText(row, jornal->ColumnIndex(field));
        return texts;
    };
    auto line = [&](int row) {
        QStringList texts;
        for (const char *field : {"ORDQUANTITY", "ORDPRICE", "REFQUANTITY", "REFPRICE", "DELTAQUANTITY", "DELTAPRICE",
                                  "ORDSUM", "REFSUM", "DELTASUM"})
            texts << lines->CellText(row, lines->ColumnIndex(field));
        return texts;
    };
    auto footer = [&] {
        QStringList texts;
        for (const char *field : {"ORDSUM", "REFSUM", "DELTASUM"})
            texts << lines->FooterText(lines->ColumnIndex(field));
        return texts;
    };
    const QColor yellow(255, 255, 0);

    // Ordered 10 × 12,50 + 5 × 100 = 625,00; shipped 75,60 + 50,80 + 500,00 = 626,40 at 12,64 the pack.
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 5));
    EXPECT_EQ(jornalRow(), QStringList({"625,00", "626,40", "-1,40"}));
    EXPECT_EQ(Goods(), QList<int>({10, 11}));
    EXPECT_EQ(line(0), QStringList({"10", "12,50", "10", "12,64", "0", "-0,14", "125,00", "126,40", "-1,40"}));
    EXPECT_EQ(line(1), QStringList({"5", "100,00", "5", "100,00", "0", "0,00", "500,00", "500,00", "0,00"}));
    EXPECT_EQ(footer(), QStringList({"625,00", "626,40", "-1,40"}));
    // Only the price differs.
    EXPECT_EQ(Background(0), yellow);
    EXPECT_NE(Background(1), yellow);

    // Shipped as ordered: no refusal, nothing yellow, nothing among the differences.
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 6));
    EXPECT_EQ(jornalRow(), QStringList({"125,00", "125,00", "0,00"}));
    EXPECT_EQ(line(0), QStringList({"10", "12,50", "10", "12,50", "0", "0,00", "125,00", "125,00", "0,00"}));
    EXPECT_EQ(lines->RowCount(), 1);
    EXPECT_NE(Background(0), yellow);
    Jornal->DeltaOnly->trigger();
    EXPECT_TRUE(Goods().isEmpty());
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 5));
    EXPECT_EQ(Goods(), QList<int>({10}));
    EXPECT_TRUE(Script.Shown.isEmpty());
}

// Each line's amount is rounded to the kopeck before the amounts are added, half a kopeck up as it is
// written, in the journal as in the lines.
TEST_F(RefJornalTest, AmountsAreAddedInKopecks)
{
    AddRefusal(5, 11, D2, 1, 1);
    AddRefLine(6, 5, 10, 3, 0.335, 1, 0.335);
    AddRefLine(7, 5, 10, 3, 0.335, 2, 0.335);
    AddRefLine(8, 5, 11, 5, 2.675, 5, 2.675);
    AddRefLine(9, 5, 12, 7, 1.015, 6, 1.015);
    Open();
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 5));
    TDBGrid *jornal = Jornal->DBGridEh1;
    TDBGrid *lines = Jornal->DBGridEh2;
    QStringList sums;
    for (const char *field : {"ORDSUM", "REFSUM", "DELTASUM"})
        sums << jornal->CellText(Jornal->IBQueryJornal->CurrentRow(), jornal->ColumnIndex(field));
    // Ordered 1,01 + 13,38 + 7,11; shipped 0,34 + 0,67 + 13,38 + 6,09.
    EXPECT_EQ(sums, QStringList({"21,50", "20,48", "1,02"}));
    QStringList footers;
    for (const char *field : {"ORDSUM", "REFSUM", "DELTASUM"})
        footers << lines->FooterText(lines->ColumnIndex(field));
    EXPECT_EQ(footers, sums);
    EXPECT_EQ(lines->CellText(0, lines->ColumnIndex("REFSUM")), "1,01");
    EXPECT_EQ(lines->CellText(2, lines->ColumnIndex("DELTASUM")), "1,02");
}

// Rows written before today's bounds, with a normal confirmation beside them: the journal opens, every
// confirmation is listed, a sum that cannot be computed is empty for its row only, a price too large for
// its column is drawn as a mark, and such a confirmation can be deleted.
TEST_F(RefJornalTest, StoredExtremesOpenBesideNormalRows)
{
    AddRefusal(5, 11, D2, 1, 1);
    AddRefLine(6, 5, 10, 2, 1.7e308, 2, 1.7e308);
    AddRefLine(7, 5, 11, 1, 5, 1, 5);
    AddRefusal(6, 12, D2, 1, 1);
    AddRefLine(8, 6, 10, 10, 20, 10, 1e300);
    AddRefLine(9, 6, 11, 3, 1.7e308, 3, -1.7e308);
    AddRefusal(7, 13, D2, 1, 1); // amounts within a line's bounds whose sums are not
    AddRefLine(10, 7, 10, 5, 1e16, 5, 1e16);
    AddRefLine(11, 7, 10, 5, 1e16, 5, 1e16);
    AddRefLine(12, 7, 11, 5, 1e16, 5, -1e16);
    Open();
    EXPECT_TRUE(Script.Shown.isEmpty()) << Script.AllTexts().join("\n").toStdString();
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3, 5, 6, 7}));
    TDBGrid *jornal = Jornal->DBGridEh1;
    TDBGrid *lines = Jornal->DBGridEh2;
    auto text = [](TDBGrid *grid, int row, const char *field) { return grid->CellText(row, grid->ColumnIndex(field)); };
    struct Row {
        int ID;
        QStringList Sums;
    } rows[] = {
        {1, {"61,00", "39,00", "22,00"}},
        {3, {"0,00", "0,00", "0,00"}},
        {5, {"", "", ""}},
        {6, {"", "", ""}},
        {7, {"", "###", "###"}},
    };
    for (const Row &r : rows) {
        ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", r.ID));
        const int row = Jornal->IBQueryJornal->CurrentRow();
        QStringList sums;
        for (const char *field : {"ORDSUM", "REFSUM", "DELTASUM"})
            sums << text(jornal, row, field);
        EXPECT_EQ(sums, r.Sums) << r.ID;
    }

    // The lines: marks for the prices, empty sums where they cannot be told, the rest as usual.
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 5));
    EXPECT_EQ(Goods(), QList<int>({10, 11}));
    EXPECT_EQ(text(lines, 0, "ORDPRICE"), "###");
    EXPECT_EQ(text(lines, 0, "REFPRICE"), "###");
    EXPECT_EQ(text(lines, 0, "ORDSUM"), "");
    EXPECT_EQ(text(lines, 0, "REFSUM"), "");
    EXPECT_EQ(text(lines, 1, "REFSUM"), "5,00");
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 6));
    EXPECT_EQ(text(lines, 0, "ORDSUM"), "200,00");
    EXPECT_EQ(text(lines, 0, "REFPRICE"), "###");
    EXPECT_EQ(text(lines, 1, "DELTAPRICE"), "###");
    EXPECT_EQ(text(lines, 1, "DELTASUM"), "");
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 7));
    EXPECT_EQ(text(lines, 0, "ORDSUM"), "###");
    EXPECT_EQ(text(lines, 0, "REFSUM"), "");
    EXPECT_EQ(text(lines, 0, "DELTASUM"), "###");
    EXPECT_EQ(text(lines, 1, "REFSUM"), "###");
    EXPECT_EQ(text(lines, 1, "DELTASUM"), "");
    QCoreApplication::processEvents();
    for (const char *field : {"ORDPRICE", "REFPRICE", "DELTAPRICE"})
        EXPECT_LT(lines->columnWidth(lines->ColumnIndex(field)), lines->CellWidth(0, "99999999999999999,99")) << field;

    // Each of them is deleted like any other.
    for (int id : {5, 6, 7}) {
        ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", id));
        Script.AnswerButton(Button::Yes);
        Jornal->DELETEDoc->trigger();
    }
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3}));
    EXPECT_EQ(Count("REFUSALS_BODY"), 5);
    EXPECT_EQ(Script.Texts(Dialogs::Kind::Error), QStringList());
}

// The journal reads by its period: the records read for a month do not grow when a year of history is
// added, and none is read in table order.
TEST_F(RefJornalTest, AMonthReadsTheSameAfterAYearOfHistory)
{
    GlobalVars->RefJornalEndDate = D1.addMonths(1).addDays(-1);
    Open();
    auto reads = [this](const char *kind) {
        return Value(QStringLiteral("select coalesce(sum(r.MON$RECORD_%1_READS), 0) from MON$TABLE_STATS t "
                                    "join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                                    "join MON$ATTACHMENTS a on a.MON$STAT_ID = t.MON$STAT_ID "
                                    "where a.MON$ATTACHMENT_ID = current_connection "
                                    "and t.MON$TABLE_NAME in ('REFUSALS_HEADER', 'REFUSALS_BODY')")
                         .arg(QLatin1String(kind)))
            .toLongLong();
    };
    auto refresh = [&] {
        const qint64 indexed = reads("IDX"), sequential = reads("SEQ");
        Jornal->RefreshJornal();
        EXPECT_EQ(Ids(), QList<int>({1, 2, 3, 4}));
        return qMakePair(reads("IDX") - indexed, reads("SEQ") - sequential);
    };
    const QPair<qint64, qint64> month = refresh();
    EXPECT_GT(month.first, 0);
    EXPECT_EQ(month.second, 0);

    // 300 confirmations of five lines each over the year before.
    {
        TIBTransaction t(&DBModule->IBDatabase, {"read_committed", "rec_version", "nowait"});
        TIBQuery q(&DBModule->IBDatabase, &t);
        q.SetParamCheck(false); // the block's own variables
        q.SetSQL("execute block as declare i integer = 0; declare j integer; begin "
                 "while (i < 300) do begin "
                 "  insert into REFUSALS_HEADER (ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID) "
                 "  values (1000 + :i, 500 + :i, dateadd(:i day to date '2025-03-01'), 1 + mod(:i, 2), 1 + mod(:i, 2)); "
                 "  j = 0; "
                 "  while (j < 5) do begin "
                 "    insert into REFUSALS_BODY (ID, REFID, GOODSID, ORDQUANTITY, ORDPRICE, REFQUANTITY, REFPRICE) "
                 "    values (10000 + :i * 5 + :j, 1000 + :i, 10 + :j, 3, 2.5, 2, 2.5); "
                 "    j = j + 1; "
                 "  end "
                 "  i = i + 1; "
                 "end end");
        q.ExecSQL();
        t.Commit();
    }
    ASSERT_EQ(Count("REFUSALS_HEADER"), 304);
    EXPECT_EQ(refresh(), month);
}

// A line whose amount cannot be computed (an older build's price, no price) leaves every sum over it
// blank: the lines' footer on screen and in print, and the journal's row; never 0,00.
TEST_F(RefJornalTest, SumsOverBlankLinesAreBlank)
{
    Exec("update REFUSALS_BODY set REFPRICE = 1e300 where ID = 1");
    Exec("update REFUSALS_BODY set ORDPRICE = null, REFPRICE = null where ID = 4");
    Open();
    TIBDataSet *j = Jornal->IBQueryJornal;
    for (const int id : {1, 2}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(j->Locate("ID", id));
        TDBGrid &lines = *Jornal->DBGridEh2;
        EXPECT_TRUE(j->FieldByName("REFSUM").IsNull());
        EXPECT_TRUE(j->FieldByName("DELTASUM").IsNull());
        EXPECT_EQ(j->FieldByName("ORDSUM").IsNull(), id == 2);
        for (const char *column : {"REFSUM", "DELTASUM"})
            EXPECT_EQ(lines.FooterText(lines.ColumnIndex(column)), "###") << column;
        EXPECT_EQ(lines.FooterText(lines.ColumnIndex("ORDSUM")), id == 1 ? "61,00" : "###");
    }
    // The journal's own row of a confirmation without lines stays as it was.
    ASSERT_TRUE(j->Locate("ID", 3));
    EXPECT_FALSE(j->FieldByName("ORDSUM").IsNull());
    EXPECT_EQ(j->FieldByName("ORDSUM").AsFloat(), 0);
}

#include "receiving/RefJornalFormUnit.h"

#include "RefusalsFixture.h"
#include "core/grid/DBGrid.h"
#include "core/grid/JornalFilter.h"
#include "core/ib/IBDataSet.h"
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
    // The confirmation without lines is not listed; the first opening stands on the last one and
    // its last line.
    EXPECT_EQ(Ids(), QList<int>({1, 2}));
    EXPECT_EQ(Current(), 2);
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
    const std::vector<Case> cases = {{1, 0, {1}}, {2, 0, {2}}, {0, 2, {2}}, {2, 1, {}}, {0, 0, {1, 2}}};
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
    EXPECT_EQ(Ids(), QList<int>({1, 2}));
    Jornal->FilterPanel->DateTimePicker1->setDate(D2);
    EXPECT_EQ(Ids(), QList<int>({2}));
    Jornal->FilterPanel->DateTimePicker2->setDate(D2.addDays(1));
    EXPECT_EQ(GlobalVars->RefJornalEndDate, D2.addDays(1));
    EXPECT_EQ(Ids(), QList<int>({2}));
    Jornal->FilterPanel->DateTimePicker1->setDate(D1);
    EXPECT_EQ(Ids(), QList<int>({1, 2}));

    // Closing keeps the filters and the current confirmation for the next opening.
    Jornal->FilterPanel->SetPointFilter(1);
    Jornal->DeltaOnly->trigger();
    ASSERT_EQ(Current(), 1);
    delete Jornal.data();
    EXPECT_EQ(GlobalVars->RefJornalID, 1);
    Open();
    EXPECT_EQ(Jornal->FilterPanel->DBLookupComboBoxPoints->currentText(), "Аптека 1");
    EXPECT_EQ(Jornal->FilterPanel->DateTimePicker2->date(), D2.addDays(1));
    EXPECT_TRUE(Jornal->DeltaOnly->isChecked());
    EXPECT_EQ(Ids(), QList<int>({1}));
    EXPECT_EQ(Goods(), QList<int>({10, 11}));
    delete Jornal.data();

    // A stored point that is gone and an inactive supplier give all.
    GlobalVars->RefJornalPointID = 77;
    GlobalVars->RefJornalSupplierID = 3;
    Open();
    EXPECT_EQ(GlobalVars->RefJornalPointID, 0);
    EXPECT_EQ(GlobalVars->RefJornalSupplierID, 0);
    EXPECT_EQ(Jornal->FilterPanel->DBLookupComboBoxPoints->currentIndex(), -1);
    EXPECT_EQ(Ids(), QList<int>({1, 2}));
    EXPECT_TRUE(Script.Shown.isEmpty());
}

TEST_F(RefJornalTest, DeleteKeepsTheNeighbourCurrent)
{
    AddRefusal(5, 11, D2, 2, 1);
    AddRefLine(6, 5, 10, 1, 1, 1, 1);
    Open();
    ASSERT_EQ(Ids(), QList<int>({1, 2, 5}));
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 1));
    Script.AnswerButton(Button::No);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Ids(), QList<int>({1, 2, 5}));

    Script.AnswerButton(Button::Yes);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Ids(), QList<int>({2, 5}));
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Goods(), QList<int>({12}));
    EXPECT_EQ(Count("REFUSALS_BODY"), 3);

    // The last one: the one above becomes current.
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 5));
    Script.AnswerButton(Button::Yes);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Ids(), QList<int>({2}));
    EXPECT_EQ(Current(), 2);

    // A failing deletion is only logged; the journal still shows the confirmation.
    DBModule->IBTransactionWrite.StartTransaction();
    Script.AnswerButton(Button::Yes);
    Jornal->DELETEDoc->trigger();
    DBModule->IBTransactionWrite.Rollback();
    EXPECT_EQ(Ids(), QList<int>({2}));
    EXPECT_EQ(Count("REFUSALS_HEADER"), 3);
    EXPECT_EQ(Script.AllTexts(), QStringList({"Удалить документ?", "Удалить документ?", "Удалить документ?",
                                              "Удалить документ?"}));
    QFile log(GlobalVars->AppPath + "ErrorLog.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLocal8Bit(log.readAll()).contains("REFUSALS_DEL"));

    // The Del key of the journal grid deletes too; nothing happens in an empty journal.
    Script.AnswerButton(Button::Yes);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(Jornal->DBGridEh1, &del);
    EXPECT_TRUE(Ids().isEmpty());
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Script.AllTexts().size(), 5);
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
    EXPECT_EQ(Ids(), QList<int>({1, 2}));
    other.Write->Rollback();

    // Once it is let go, the deletion goes through.
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 1));
    Script.AnswerButton(Button::Yes);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Ids(), QList<int>({2}));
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
    EXPECT_EQ(Ids(), QList<int>({1, 2, 5, 6}));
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

/*
 * Drives the invoice journal window on a real database: rows go in through SQL, the window is
 * opened into the fixture's panel, and the tests work it through its combos, date pickers and
 * actions. What the list then holds is read back from the journal's own dataset. The filter, the
 * period and the current invoice live in GlobalVars, so they outlast the window, and a test can
 * set them before opening it. Questions are answered by a script, so answers must be queued before
 * the action that asks. The document window opened from the journal is reached through the global
 * NaklDocForm.
 */
#include "receiving/NaklJornalFormUnit.h"

#include "NaklFixture.h"
#include "core/grid/DBGrid.h"
#include "core/grid/JornalFilter.h"
#include "core/ib/IBDataSet.h"
#include "receiving/NaklDocFormUnit.h"
#include "support/DrawnTexts.h"
#include "support/Workstation.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>

using Dialogs::Button;
using Dialogs::Kind;

// Base data for the journal tests: four invoices, three of them inside the period D1 to D2, spread
// over two points and two suppliers so that each filter combination has a distinct result. The
// expected ID lists in the tests depend on these rows, so a change here changes them all.
class NaklJornalTest : public NaklFixture {
protected:
    // Rows and GlobalVars must be ready before Open(), because the journal takes its period and
    // filters from GlobalVars when it starts.
    void SetUp() override
    {
        NaklFixture::SetUp();
        AddPoint(2, "Аптека 2");
        AddGoods(10, 1, "A1", "Аспирин");
        AddNakl(1, 2, D1, 1, 1);
        // Invoice 2 has a lower number than invoice 1 but a later date, so the expected order 1,
        // 2, 3 shows that the date sorts first and the number second.
        AddNakl(2, 1, D2, 2, 1);
        AddNakl(3, 3, D2, 1, 2);
        // Dated 14 April 2026, past the end of the period, so it stays out of the list until a
        // test moves the end date.
        AddNakl(4, 4, D2.addDays(40), 1, 1);
        // Gives invoice 1 its sum of 10, the value expected in NAKLSUM.
        AddLine(1, 1, 10, 2, 5, 10);
        GlobalVars->NaklJornalBeginningDate = D1;
        GlobalVars->NaklJornalEndDate = D2;
        // Zero means no filter, for the point as well as for the supplier.
        GlobalVars->NaklJornalPointID = 0;
        GlobalVars->NaklJornalSupplierID = 0;
        GlobalVars->NaklJornalID = 0;
    }
    // The windows go before the base class cleans up. A test may have deleted them already; the
    // pointers are then null and the delete does nothing.
    void TearDown() override
    {
        delete NaklDocForm.data();
        delete Jornal.data();
        NaklFixture::TearDown();
    }

    // Sets both the program's global pointer and the fixture's own, as the real program's code
    // looks for the global one. Init() is checked with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    TNaklJornalForm *Open()
    {
        Jornal = NaklJornalForm = new TNaklJornalForm(nullptr, &Panel);
        EXPECT_TRUE(Jornal->Init());
        Jornal->show();
        return Jornal;
    }
    // Fetches everything first so that the loop covers the whole result. Rows are read by index,
    // which leaves the current record alone, so a test may call Current() right afterwards.
    QList<int> Ids()
    {
        QList<int> ids;
        TIBDataSet *q = Jornal->IBQueryJornal;
        q->FetchAll();
        for (int r = 0; r < q->RecordCount(); ++r)
            ids << q->Value(r, q->FieldIndex("ID")).toInt();
        return ids;
    }
    int Current() { return Jornal->IBQueryJornal->FieldByName("ID").AsInteger(); }

    const QDate D1{2026, 3, 1};
    const QDate D2{2026, 3, 5};
    QPointer<TNaklJornalForm> Jornal;
};

TEST_F(NaklJornalTest, FiltersAndPeriod)
{
    Open();
    // Ordered by date, then number; the newest is current.
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3}));
    EXPECT_EQ(Current(), 3);
    EXPECT_DOUBLE_EQ(Jornal->IBQueryJornal->Value(0, Jornal->IBQueryJornal->FieldIndex("NAKLSUM")).toDouble(), 10);

    struct Case {
        int Point, Supplier;
        QList<int> Expected;
    };
    // Point 2 with supplier 2 is empty because supplier 2's one invoice goes to point 1. The last
    // case clears both filters, which the combo steps below start from.
    const std::vector<Case> cases = {{1, 0, {1, 3}}, {1, 1, {1}}, {0, 2, {3}}, {2, 2, {}}, {0, 0, {1, 2, 3}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.Point) + "/" + std::to_string(c.Supplier));
        // The filters are set one after the other and the list is read after both, so the
        // intermediate result does not matter.
        Jornal->FilterPanel->SetPointFilter(c.Point);
        Jornal->FilterPanel->SetSupplierFilter(c.Supplier);
        EXPECT_EQ(Ids(), c.Expected);
    }
    // A choice in the combo filters; the clear button takes it back.
    const int index = Jornal->DBLookupComboBoxSuppliers->findData(2);
    Jornal->DBLookupComboBoxSuppliers->setCurrentIndex(index);
    // Qt emits activated() when the user picks an entry, not on setCurrentIndex(), so the test has
    // to emit it for the choice to reach the filter.
    emit Jornal->DBLookupComboBoxSuppliers->activated(index);
    EXPECT_EQ(GlobalVars->NaklJornalSupplierID, 2);
    EXPECT_EQ(Ids(), QList<int>({3}));
    Jornal->CLEARSelSupplier->trigger();
    EXPECT_EQ(GlobalVars->NaklJornalSupplierID, 0);
    EXPECT_EQ(Jornal->DBLookupComboBoxSuppliers->currentIndex(), -1);

    // Invoice 4 is dated exactly on the new end date, so its appearance also shows that the end of
    // the period is inclusive.
    Jornal->DateTimePicker2->setDate(D2.addDays(40));
    EXPECT_EQ(GlobalVars->NaklJornalEndDate, D2.addDays(40));
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3, 4}));
    // A start after the end gives an empty journal without an error.
    Jornal->DateTimePicker1->setDate(D2.addDays(41));
    EXPECT_TRUE(Ids().isEmpty());
    EXPECT_TRUE(Script.Shown.isEmpty());

    // The register header lists only the filters that are set.
    GlobalVars->NaklJornalBeginningDate = D1;
    // The pickers still stand on the April dates here, so the March period expected below can come
    // from GlobalVars alone.
    GlobalVars->NaklJornalEndDate = D2;
    EXPECT_EQ(Jornal->RegisterHeader(), QStringList({"", "За период с  01.03.2026 по 05.03.2026"}));
    // Setting the index does not emit activated(), so the combo's entry and the filter are set
    // separately.
    Jornal->DBLookupComboBoxPoints->setCurrentIndex(Jornal->DBLookupComboBoxPoints->findData(2));
    Jornal->FilterPanel->SetPointFilter(2);
    EXPECT_EQ(Jornal->RegisterHeader(),
              QStringList({"", "Получатель:    Аптека 2", "За период с  01.03.2026 по 05.03.2026"}));
    // The preview gets no scripted answer, so it is recognised by the count of unanswered dialogs
    // going up by one.
    const int modal = Script.Unanswered;
    Jornal->Print->trigger(); // the preview, answered by the script
    EXPECT_EQ(Script.Unanswered, modal + 1);
}

// Closing the journal stores its current invoice in GlobalVars, and the next Open() goes back to
// it together with the point and the period.
TEST_F(NaklJornalTest, ReopeningRestoresFiltersAndCurrentInvoice)
{
    Open();
    Jornal->FilterPanel->SetPointFilter(1);
    // Invoice 1 is chosen because it is not the default: without the stored ID the reopened
    // journal would stand on the newest invoice, 3.
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 1));
    delete Jornal.data();
    EXPECT_EQ(GlobalVars->NaklJornalID, 1);

    Open();
    EXPECT_EQ(Jornal->DBLookupComboBoxPoints->currentText(), "Аптека 1");
    EXPECT_EQ(Jornal->DateTimePicker1->date(), D1);
    EXPECT_EQ(Ids(), QList<int>({1, 3}));
    EXPECT_EQ(Current(), 1);
    delete Jornal.data();

    // A stored point that is gone shows an empty combo and still filters.
    GlobalVars->NaklJornalPointID = 77;
    Open();
    EXPECT_EQ(Jornal->DBLookupComboBoxPoints->currentIndex(), -1);
    // No invoice has point 77. Had the unknown point been dropped, the list would show 1, 2 and 3.
    EXPECT_TRUE(Ids().isEmpty());
}

TEST_F(NaklJornalTest, DeleteKeepsTheNeighbourCurrent)
{
    // Number 5 on D2 sorts after invoice 3, which gives the test both a middle row and a last row
    // to delete.
    AddNakl(5, 5, D2, 2, 2);
    Open();
    ASSERT_EQ(Ids(), QList<int>({1, 2, 3, 5}));
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 2));
    // The question is modal and runs inside trigger(), so its answer has to be waiting beforehand.
    // No leaves the list as it was.
    Script.AnswerButton(Button::No);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Ids(), QList<int>({1, 2, 3, 5}));

    Script.AnswerButton(Button::Yes);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Ids(), QList<int>({1, 3, 5}));
    // Invoice 3 followed the deleted invoice 2, so the row below takes over when there is one.
    EXPECT_EQ(Current(), 3);
    // The last row: the row above becomes current.
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 5));
    Script.AnswerButton(Button::Yes);
    Jornal->DELETEDoc->trigger();
    EXPECT_EQ(Ids(), QList<int>({1, 3}));
    EXPECT_EQ(Current(), 3);
    // Invoices 1 and 3 of the list plus invoice 4, which lies outside the period.
    EXPECT_EQ(Count("NAKL_HEADER"), 3);
    EXPECT_EQ(Script.AllTexts(), QStringList({"Удалить документ?", "Удалить документ?", "Удалить документ?"}));

    // Nothing to delete or edit in an empty journal.
    Jornal->FilterPanel->SetSupplierFilter(2);
    // Invoice 5 was the one match for supplier 2 at point 2, and it has just been deleted.
    Jornal->FilterPanel->SetPointFilter(2);
    Script.Shown.clear();
    Jornal->DELETEDoc->trigger();
    Jornal->EDITDoc->trigger();
    EXPECT_EQ(Script.AllTexts(), QStringList({"Не выбран документ", "Не выбран документ"}));
    EXPECT_FALSE(NaklDocForm);
}

// Follows a document window opened from the journal through closing without saving, saving a new
// invoice, and being freed along with the journal. While it is open the journal's own panel is
// hidden.
TEST_F(NaklJornalTest, DocumentCoversTheJournalAndBringsItsInvoiceBack)
{
    Open();
    ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 1));
    Jornal->EDITDoc->trigger();
    ASSERT_TRUE(NaklDocForm);
    EXPECT_TRUE(NaklDocForm->isVisible());
    EXPECT_FALSE(Jornal->PanelJornal->isVisible());
    EXPECT_EQ(NaklDocForm->NaklID, 1);

    // An unsaved change: the journal's close asks the document's question; No keeps both.
    NaklDocForm->IBQueryHEADER->Edit();
    NaklDocForm->IBQueryHEADER->FieldByName("COMMENT").SetAsString("изменено");
    Script.AnswerButton(Button::No);
    // The journal cannot close while its document refuses to, so the answer No makes its close
    // query return false.
    EXPECT_FALSE(Jornal->FormCloseQuery());
    EXPECT_TRUE(NaklDocForm);
    EXPECT_EQ(Script.AllTexts(), QStringList({"Документ был изменен, закрыть без сохранения?"}));
    Script.AnswerButton(Button::Yes);
    EXPECT_TRUE(Jornal->FormCloseQuery());
    EXPECT_FALSE(NaklDocForm);
    EXPECT_TRUE(Jornal->PanelJornal->isVisible());
    EXPECT_TRUE(Value("select COMMENT from NAKL_HEADER where ID = 1").toString().isEmpty());

    // A new invoice saved and closed: the journal lists it and stands on it.
    Jornal->ADDDoc->trigger();
    ASSERT_TRUE(NaklDocForm);
    TNaklDocForm *doc = NaklDocForm;
    doc->IBQueryHEADER->FieldByName("SUPPLIERID").SetAsInteger(2);
    // D2 keeps the new invoice inside the journal's period; with a later date it would be saved
    // but not listed.
    doc->IBQueryHEADER->FieldByName("DOCDATE").SetAsDate(D2);
    doc->IBQueryBODY->Append();
    doc->IBQueryBODY->FieldByName("GOODSID").SetAsInteger(10);
    doc->IBQueryBODY->FieldByName("QUANTITY").SetAsInteger(1);
    doc->IBQueryBODY->Post();
    // Read now, because the document is destroyed once it has been saved and closed.
    const int id = doc->NaklID;
    Script.AnswerButton(Button::Yes).AnswerButton(Button::Yes);
    doc->SAVEDoc->trigger();
    // The first two texts are the close questions from above, so they are skipped.
    EXPECT_EQ(Script.AllTexts().mid(2), QStringList({"Записать документ?", "Закрыть документ?"}));
    // The closed document is deleted through a deferred delete event. No event loop runs in the
    // test, so those events are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(NaklDocForm);
    EXPECT_TRUE(Jornal->PanelJornal->isVisible());
    EXPECT_TRUE(Ids().contains(id));
    EXPECT_EQ(Current(), id);

    // A journal freed with a document open takes the document with it.
    Jornal->ADDDoc->trigger();
    ASSERT_TRUE(NaklDocForm);
    delete Jornal.data();
    EXPECT_FALSE(NaklDocForm);
    // The four invoices from SetUp and the one saved above; the document dropped with the journal
    // left no header behind.
    EXPECT_EQ(Count("NAKL_HEADER"), 5);
}

// Another workstation deletes or changes the invoice open here (or holds it while it changes it) before
// "Записать": the save refuses in plain words, never asks "Закрыть документ?", writes nothing, and the
// journal under the document shows what is stored.
TEST_F(NaklJornalTest, AnInvoiceDeletedOrChangedElsewhereIsNeverReportedSaved)
{
    const QString deleted = QStringLiteral("Накладная удалена на другом рабочем месте, она не записана.");
    const QString changed = QStringLiteral(
        "Накладная изменена на другом рабочем месте, изменение не записано. Показана накладная, как она записана сейчас.");
    const QString held = QStringLiteral("Накладную сейчас изменяют или удаляют в другом окне или на другом рабочем "
                                        "месте, она не записана. Повторите запись позже.");
    const struct {
        const char *Name;
        bool Comment;   // the comment typed here before "Записать"
        QString Meddle; // what the other workstation does to invoice 1
        bool Commit;    // false: it holds its change while this one saves
        QString Told;
        bool Listed;    // the journal lists invoice 1 afterwards
        QString Stored; // invoice 1's comment afterwards ("-": gone)
    } cases[] = {
        {"deleted, nothing typed here", false, "delete from NAKL_HEADER where ID = 1", true, deleted, false, "-"},
        {"deleted, the comment typed here", true, "delete from NAKL_HEADER where ID = 1", true, deleted, false, "-"},
        {"its comment changed", true, "update NAKL_HEADER set COMMENT = 'там' where ID = 1", true, changed, true, "там"},
        {"being changed there", false, "update NAKL_HEADER set COMMENT = 'там' where ID = 1", false, held, true, ""},
        {"being deleted there", true, "delete from NAKL_HEADER where ID = 1", false, held, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Earlier cases delete invoice 1 or change its comment, so each case starts by putting it
        // and its line back as SetUp made them.
        Exec("delete from NAKL_HEADER where ID = 1");
        AddNakl(1, 2, D1, 1, 1);
        AddLine(1, 1, 10, 2, 5, 10);
        Open();
        ASSERT_TRUE(Jornal->IBQueryJornal->Locate("ID", 1));
        Jornal->EDITDoc->trigger();
        ASSERT_TRUE(NaklDocForm);
        TNaklDocForm *doc = NaklDocForm;
        if (c.Comment) {
            // Selecting the text makes the typing replace the old comment rather than add to it.
            doc->DBEditCOMMENT->selectAll();
            Type(doc->DBEditCOMMENT, QStringLiteral("здесь"));
        }
        // A second connection to the same database with its own write transaction, so its change
        // conflicts with this program's save as one from another computer would.
        TWorkstation other(DBPath);
        TIBQuery q(&other.Db, other.Write.get());
        q.SetSQL(c.Meddle);
        q.ExecSQL();
        // Committed, the change is final before the save starts. Uncommitted, the row stays held
        // while the save runs, which is what the two "being ..." cases need.
        if (c.Commit)
            other.Write->Commit();
        Script.Shown.clear();
        Script.AnswerButton(Button::Yes); // "Закрыть документ?" is not to come
        doc->SAVEDoc->trigger();
        EXPECT_EQ(Script.AllTexts(), (QStringList{QStringLiteral("Записать документ?"), c.Told}));
        // Ends the held change before the stored state is read, so those two cases find the old
        // empty comment. It also frees the row for the next case.
        if (other.Write->InTransaction())
            other.Write->Rollback();
        EXPECT_EQ(Ids().contains(1), c.Listed);
        // An empty comment and a missing invoice must stay apart: coalesce turns a null comment
        // into an empty string, while a deleted row gives an invalid value, shown as "-".
        const QVariant stored = Value("select coalesce(trim(COMMENT), '') from NAKL_HEADER where ID = 1");
        EXPECT_EQ(stored.isValid() ? stored.toString() : QStringLiteral("-"), c.Stored);
        // After a refused change the document shows the other workstation's text in place of the
        // one typed here, and the journal's row agrees with it.
        if (c.Told == changed) {
            EXPECT_EQ(doc->DBEditCOMMENT->text(), c.Stored);
            TIBDataSet *q = Jornal->IBQueryJornal;
            ASSERT_TRUE(q->Locate("ID", 1));
            EXPECT_EQ(q->FieldByName("COMMENT").AsString().trimmed(), c.Stored);
        }
        // A document that still counts as changed asks before closing. The answer is queued just
        // for that case, since a spare one would be left for the next case's dialogs.
        if (doc->IsChanged())
            Script.AnswerButton(Button::Yes);
        doc->CLOSEDoc->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(NaklDocForm);
        delete Jornal.data();
    }
}

// Sums of ten digits and more show every digit at the journal's size on a 1024 x 768 screen: a cell
// far below the first rows, and a footer longer than every cell.
TEST_F(NaklJornalTest, LargeSumsShowEveryDigit)
{
    // 160 invoices dated D2, so that number 200 lies far outside the rows visible at first.
    for (int n = 100; n < 260; ++n)
        AddNakl(n, n, D2, 1, 1);
    // 13 × 99 999 999,99 + 85 669 913,58; then eight of 12 × 99 999 999,99.
    int line = 10;
    // Line IDs start at 11, clear of the line with ID 1 from SetUp.
    for (int i = 0; i < 13; ++i)
        AddLine(++line, 200, 10, 1, 99999999.99, 99999999.99);
    AddLine(++line, 200, 10, 1, 85669913.58, 85669913.58);
    for (int nakl = 201; nakl <= 208; ++nakl)
        for (int i = 0; i < 12; ++i)
            AddLine(++line, nakl, 10, 1, 99999999.99, 99999999.99);
    Open();
    Jornal->window()->resize(1024, 768);
    // Lets the resize and the new layout take effect before anything is measured.
    QCoreApplication::processEvents();
    TDBGrid &grid = *Jornal->DBGridEh1;
    const int column = grid.ColumnIndex(QStringLiteral("NAKLSUM"));
    int row = 0;
    while (row < grid.RowCount() && grid.FieldValue(row, QStringLiteral("ID")).toInt() != 200)
        ++row;
    // Invoices 1, 2 and 3 sort ahead of number 100, so number 200 is expected at row 103, counted
    // from zero.
    ASSERT_GT(row, 100);
    grid.scrollTo(grid.model()->index(row, column), QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    // Takes the texts as painted, after scrolling, so the check concerns what the user sees rather
    // than what the dataset holds.
    const QList<TDrawnText> cells = DrawnTexts(*grid.viewport());
    EXPECT_EQ(CellText(cells, grid, row, column), QStringLiteral("1385669913,45"));
    EXPECT_EQ(CellText(cells, grid, row + 1, column), QStringLiteral("1199999999,88"));
    // The footer's sum is drawn whole within its column.
    const double left = grid.viewport()->x() + grid.columnViewportPosition(column);
    // The footer adds all listed invoices: 1385669913,45 + 8 × 1199999999,88 + 10 for invoice 1 =
    // 10985669922,49.
    int footers = 0;
    for (const TDrawnText &t : DrawnTexts(grid))
        if (t.Text == QStringLiteral("10985669922,49")) {
            ++footers;
            // The texts' positions are relative to the grid while the column position is relative
            // to its viewport, so the left edge includes the viewport's offset.
            EXPECT_GE(t.Rect.left(), left);
            EXPECT_LE(t.Rect.right(), left + grid.columnWidth(column));
        }
    EXPECT_EQ(footers, 1);
}

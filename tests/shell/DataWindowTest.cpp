// The data-window base under the docked windows and the editors: its own transaction, the close
// question, grid layouts by object name, and leaving after the connection is gone.
#include "EditorsFixture.h"

#include "core/BusyGuard.h"
#include "core/DockedForm.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "shell/PointsEditFormUnit.h"
#include "shell/SetUpFormUnit.h"
#include "shell/SupplersEditFormUnit.h"
#include "ui_DataWindowTest.h"

#include <QVBoxLayout>
#include <functional>

using Dialogs::Button;
using Dialogs::Kind;
using TLayout = QList<TFormsStorage::TColumnLayout>;

namespace {

// A journal-like docked window laid out in Designer.
class TTestJournalForm : public TDockedForm {
public:
    explicit TTestJournalForm(QWidget *Host) : TDockedForm(Host, Host)
    {
        // setupUi runs first: it creates the two grids used below and sets the object name
        // TestJournalForm, under which the grid layouts are stored.
        ui.setupUi(this);
        IBQueryPoints = NewDataSet(QStringLiteral("select ID, NAME, COMMENT from POINTS order by ID"));
        // Only NAME is written back, so an edit of COMMENT would not reach the table; :OLD_ID
        // takes the key as it was before the edit.
        IBQueryPoints->ModifySQL = QStringLiteral("update POINTS set NAME = :NAME where ID = :OLD_ID");
        IBQueryPoints->RefreshSQL = QStringLiteral("select ID, NAME, COMMENT from POINTS where ID = :ID");
        ui.DBGridEh1->SetDataSet(IBQueryPoints);
        // Both grids get the same columns, but only DBGridEh1 shows data; DBGridEh2 serves the
        // layout test as the grid that is left unchanged.
        for (TDBGrid *grid : {ui.DBGridEh1, ui.DBGridEh2}) {
            grid->AddColumn(QStringLiteral("ID"), QStringLiteral("№"), 40);
            grid->AddColumn(QStringLiteral("NAME"), QStringLiteral("Наименование"), 200);
            grid->AddColumn(QStringLiteral("COMMENT"), QStringLiteral("Примечание"), 150);
        }
        RestoreLayouts();
    }
    bool Init() override
    {
        StartWork();
        IBQueryPoints->Open();
        return true;
    }
    // The flag only adds to the base's answer: with Busy false the window is still busy whenever
    // TDockedForm says so.
    bool IsBusy() const override { return Busy || TDockedForm::IsBusy(); }

    // Leaves the row in edit state without posting and without raising Modified, so only the
    // dataset itself knows of the change. A missing ID throws, because the edit would otherwise
    // land on whatever row is current.
    void Edit(int ID, const QString &Name)
    {
        if (!IBQueryPoints->Locate(QStringLiteral("ID"), ID))
            throw std::runtime_error("no such point");
        IBQueryPoints->Edit();
        IBQueryPoints->FieldByName(QStringLiteral("NAME")).SetAsString(Name);
    }
    // Posts the edit into the open transaction, where other connections do not see it. Modified is
    // raised by hand, since after Post the dataset is no longer being edited; when Post throws,
    // the flag stays as it was.
    void Rename(int ID, const QString &Name)
    {
        Edit(ID, Name);
        IBQueryPoints->Post();
        Modified = true;
    }

    bool Busy = false;
    Ui::TestJournalForm ui;
    TIBDataSet *IBQueryPoints;
};

} // namespace

class DataWindowTest : public EditorsFixture {
protected:
    void SetUp() override
    {
        EditorsFixture::SetUp();
        // An ASSERT that fails in the called SetUp only returns from that function, so the failure
        // has to be looked up here before AddPoint uses the connection.
        if (HasFatalFailure())
            return;
        AddPoint(10, QStringLiteral("Главная"));
        AddPoint(11, QStringLiteral("Филиал"));
        Host = std::make_unique<QWidget>();
        new QVBoxLayout(Host.get());
    }
    void TearDown() override
    {
        // The host goes before the base deletes DBModule and GlobalVars, which a window still
        // parented to it would use while being destroyed.
        Host.reset();
        EditorsFixture::TearDown();
    }
    // Reads in a separate transaction, so it gives the committed name only; the tests use it to
    // tell stored work from posted work.
    QString PointName(int id)
    {
        return Value(QStringLiteral("select NAME from POINTS where ID = :ID"), {id}).toString();
    }
    std::unique_ptr<QWidget> Host;
};

TEST_F(DataWindowTest, SaveKeepsTheWorkOpenAndLeavingDropsTheRest)
{
    auto form = std::make_unique<TTestJournalForm>(Host.get());
    EXPECT_EQ(form->objectName(), QStringLiteral("TestJournalForm"));
    ASSERT_TRUE(form->Init());
    form->Rename(10, QStringLiteral("Первая"));
    form->Edit(11, QStringLiteral("Вторая")); // still being edited: the save posts it
    form->SaveWork(true);
    form->Modified = false;
    // Saving commits both rows, the posted 10 and the still edited 11, yet leaves the transaction
    // and the dataset open for further work.
    EXPECT_TRUE(form->IBTransactionRW->Active());
    EXPECT_TRUE(form->IBQueryPoints->Active());
    EXPECT_EQ(PointName(10), QStringLiteral("Первая"));
    EXPECT_EQ(PointName(11), QStringLiteral("Вторая"));

    // Another workstation's pending change of the same row: the window does not wait for it.
    TIBTransaction other(&DBModule->IBDatabase, {"read_committed", "rec_version", "nowait"});
    TIBQuery update(&DBModule->IBDatabase, &other);
    update.SetSQL(QStringLiteral("update POINTS set COMMENT = 'x' where ID = 10"));
    update.ExecSQL();
    // Row 10 is locked by the uncommitted update above, so the change fails at once instead of
    // hanging the test.
    EXPECT_THROW(form->Rename(10, QStringLiteral("Занята")), std::exception);
    form->IBQueryPoints->Cancel();
    other.Rollback();

    // Posted but never saved: destroying the form must roll it back, which leaves the names of the
    // save above.
    form->Rename(11, QStringLiteral("Не записана"));
    form.reset();
    EXPECT_EQ(PointName(10), QStringLiteral("Первая"));
    EXPECT_EQ(PointName(11), QStringLiteral("Вторая"));
}

TEST_F(DataWindowTest, CloseQuestion)
{
    const QString DocumentQuestion = QStringLiteral("Документ был изменен, закрыть без сохранения?");
    struct Case {
        const char *what;
        std::function<void(TTestJournalForm &)> change;
        Button answer; // None: no question expected
        QString question;
        bool closes;
    };
    // The expected precedence: busy refuses with or without a change and asks nothing; otherwise a
    // changed or edited window asks, and No keeps it open.
    const Case cases[] = {
        {"nothing changed", [](TTestJournalForm &) {}, Button::None, QString(), true},
        {"row being edited, Yes", [](TTestJournalForm &f) { f.Edit(10, QStringLiteral("x")); }, Button::Yes,
         ChangedQuestion, true},
        {"row being edited, No", [](TTestJournalForm &f) { f.Edit(10, QStringLiteral("x")); }, Button::No,
         ChangedQuestion, false},
        {"posted change, No", [](TTestJournalForm &f) { f.Rename(10, QStringLiteral("x")); }, Button::No,
         ChangedQuestion, false},
        {"document's own question",
         [&](TTestJournalForm &f) {
             f.CloseQuestion = DocumentQuestion;
             f.Modified = true;
         },
         Button::Yes, DocumentQuestion, true},
        {"busy refuses without asking",
         [](TTestJournalForm &f) {
             f.Busy = true;
             f.Modified = true;
         },
         Button::None, QString(), false},
        {"busy and unchanged", [](TTestJournalForm &f) { f.Busy = true; }, Button::None, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a form of its own; the uncommitted change goes with it, so row 10 starts
        // the next case unchanged.
        TTestJournalForm form(Host.get());
        ASSERT_TRUE(form.Init());
        c.change(form);
        Script.Shown.clear();
        // Queued only where a question is expected; an answer left over could be taken by a later
        // case.
        if (c.answer != Button::None)
            Script.AnswerButton(c.answer);
        EXPECT_EQ(form.FormCloseQuery(), c.closes);
        EXPECT_EQ(Script.Texts(Kind::Question), c.question.isEmpty() ? QStringList() : QStringList{c.question});
    }
    EXPECT_EQ(PointName(10), QStringLiteral("Главная"));
}

TEST_F(DataWindowTest, GridLayoutsAreKeptByObjectName)
{
    // The columns were added as ID 40, NAME 200, COMMENT 150. This moves COMMENT to the front,
    // changes two widths to 90 and 250 and hides ID, so order, width and visibility are all
    // covered.
    const TLayout changed = {{QStringLiteral("COMMENT"), 90, true, TFormsStorage::TSortMarker::None, 0},
                             {QStringLiteral("ID"), 40, false, TFormsStorage::TSortMarker::None, 0},
                             {QStringLiteral("NAME"), 250, true, TFormsStorage::TSortMarker::None, 0}};
    TLayout untouched;
    {
        // The layouts are stored when the form is destroyed, so the storage may be read only after
        // this block.
        TTestJournalForm form(Host.get());
        untouched = form.ui.DBGridEh2->Layout();
        form.ui.DBGridEh1->ApplyLayout(changed);
    }
    TFormsStorage &storage = GlobalVars->IniPropStorageManEh;
    EXPECT_EQ(storage.LoadColumns(QStringLiteral("TestJournalForm"), QStringLiteral("DBGridEh1")), changed);
    EXPECT_EQ(storage.LoadColumns(QStringLiteral("TestJournalForm"), QStringLiteral("DBGridEh2")), untouched);
    // Restoring happens in the constructor; Init and an open dataset are not needed.
    TTestJournalForm again(Host.get());
    EXPECT_EQ(again.ui.DBGridEh1->Layout(), changed);
    EXPECT_EQ(again.ui.DBGridEh2->Layout(), untouched);
}

TEST_F(DataWindowTest, SettingsWindowKeepsTheSupplierListLayoutOnly)
{
    TLayout stored;
    {
        TSetUpForm form(Host.get(), Host.get());
        stored = form.DBGridEh3->Layout();
        ASSERT_GT(stored.size(), 3);
        // move(2, 0) turns a, b, c, d into c, a, b, d, so the width goes to the former first
        // column, and the fourth, which the move left in place, is hidden.
        stored.move(2, 0);
        stored[1].Width = 77;
        stored[3].Visible = false;
        form.DBGridEh3->ApplyLayout(stored);
        stored = form.DBGridEh3->Layout();
    }
    TFormsStorage &storage = GlobalVars->IniPropStorageManEh;
    EXPECT_EQ(storage.LoadColumns(QStringLiteral("SetUpForm"), QStringLiteral("DBGridEh3")), stored);
    for (const char *grid : {"DBGridEh1", "DBGridEh2", "DBGridEh4"})
        EXPECT_TRUE(storage.LoadColumns(QStringLiteral("SetUpForm"), QLatin1String(grid)).isEmpty()) << grid;
    TSetUpForm again(Host.get(), Host.get());
    EXPECT_EQ(again.DBGridEh3->Layout(), stored);
}

// Windows holding unsaved work when the connection goes: closing and destroying them throws
// nothing and stores nothing.
TEST_F(DataWindowTest, LeavingAfterTheConnectionIsGone)
{
    AddSupplier(3, QStringLiteral("Катрен"));
    Exec(QStringLiteral("update SUPPLIER set COMMENT = 'старый', RECEIVE_MAIL_MODE = 2, FROMADDRPATH = 'a@b' "
                        "where ID = 3"));
    struct Window {
        const char *what;
        std::function<std::unique_ptr<QWidget>(QWidget *host)> open;
    };
    const Window windows[] = {
        {"point editor",
         [](QWidget *) {
             auto e = std::make_unique<TPointsEditForm>();
             EXPECT_TRUE(e->EditPoint(10));
             Type(e->DBEditName, QStringLiteral(" изм"));
             // Post leaves one change posted but uncommitted, and the typing after it puts the row
             // in edit again, so the loss hits both kinds of unsaved work.
             e->IBQueryPoints->Post();
             Type(e->DBEditComment, QStringLiteral("изм"));
             return std::unique_ptr<QWidget>(std::move(e));
         }},
        {"supplier editor",
         [](QWidget *) {
             auto e = std::make_unique<TSupplersEditForm>();
             EXPECT_TRUE(e->EditSupplier(3));
             Type(e->DBEditComment, QStringLiteral(" изм"));
             e->IBQuerySupplier->Post();
             Type(e->DBEditComment, QStringLiteral("2"));
             return std::unique_ptr<QWidget>(std::move(e));
         }},
        {"settings window",
         [](QWidget *host) {
             auto f = std::make_unique<TSetUpForm>(host, host);
             f->LoadMailPage();
             EXPECT_TRUE(f->IBQuerySuppliers2->Locate(QStringLiteral("ID"), 3));
             f->IBQuerySuppliers2->Edit();
             f->IBQuerySuppliers2->FieldByName(QStringLiteral("FROMADDRPATH")).SetAsString(QStringLiteral("c@d"));
             f->IBQuerySuppliers2->Post();
             return std::unique_ptr<QWidget>(std::move(f));
         }},
        {"docked journal",
         [](QWidget *host) {
             auto f = std::make_unique<TTestJournalForm>(host);
             EXPECT_TRUE(f->Init());
             f->Rename(10, QStringLiteral("изм"));
             f->Edit(11, QStringLiteral("изм"));
             return std::unique_ptr<QWidget>(std::move(f));
         }},
    };
    struct Loss {
        const char *what;
        std::function<void()> cut;
    };
    const Loss losses[] = {
        {"connection closed", [] { DBModule->IBDatabase.Close(); }},
        {"attachment killed by the server",
         [this] {
             TIBDatabase admin;
             TestDatabase::Connect(admin, DBPath);
             TIBTransaction t(&admin, {"read_committed", "rec_version", "nowait"});
             TIBQuery q(&admin, &t);
             // In Firebird, deleting a row of MON$ATTACHMENTS ends that attachment; the condition
             // spares the admin's own. Unlike in the first case, the program's own side closes
             // nothing.
             q.SetSQL(QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
             q.ExecSQL();
             t.Commit();
         }},
    };
    for (const Window &w : windows) {
        for (const Loss &l : losses) {
            SCOPED_TRACE(std::string(w.what) + ", " + l.what);
            std::unique_ptr<QWidget> window = w.open(Host.get());
            // The open functions return a value and so cannot use ASSERT; their EXPECT failures
            // are picked up here.
            ASSERT_FALSE(HasFailure());
            l.cut();
            if (auto *editor = qobject_cast<TEditorForm *>(window.get())) {
                if (editor->IsChanged())
                    Script.AnswerButton(Button::Yes);
                EXPECT_NO_THROW(editor->BitBtnCloseClick());
                EXPECT_EQ(editor->result(), QDialog::Rejected);
            }
            EXPECT_NO_THROW(window.reset());
            // Closed first, as the connection object may still count as open after the attachment
            // was killed; the reads below and the next combination need a live one.
            DBModule->IBDatabase.Close();
            DBModule->IBDatabase.Open();
            EXPECT_EQ(PointName(10), QStringLiteral("Главная"));
            EXPECT_EQ(PointName(11), QStringLiteral("Филиал"));
            EXPECT_EQ(Value(QStringLiteral("select COMMENT from SUPPLIER where ID = 3")).toString(),
                      QStringLiteral("старый"));
            EXPECT_EQ(Value(QStringLiteral("select FROMADDRPATH from SUPPLIER where ID = 3")).toString(),
                      QStringLiteral("a@b"));
        }
    }
}

TEST_F(DataWindowTest, WorkOfAnOwnedModuleRefusesTheClose)
{
    TTestJournalForm form(Host.get());
    ASSERT_TRUE(form.Init());
    form.Modified = true;
    auto *module = new QObject(&form);
    {
        // Modified is already raised, so an empty Shown proves that the owned module's work
        // refuses before the question is reached.
        TBusyGuard busy(module);
        Script.Shown.clear();
        EXPECT_FALSE(form.FormCloseQuery());
        EXPECT_TRUE(Script.Shown.isEmpty());
    }
    form.Modified = false;
    EXPECT_TRUE(form.FormCloseQuery());
}

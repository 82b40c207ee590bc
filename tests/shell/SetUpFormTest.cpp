// The settings window with and without a database: pages, setup.ini, SYSINFO, lists and editors.
#include "EditorsFixture.h"

#include "core/IniFile.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "receiving/ScaleEditFormUnit.h"
#include "shell/PointsEditFormUnit.h"
#include "shell/SetUpFormUnit.h"
#include "shell/SupplersEditFormUnit.h"
#include "support/DrawnTexts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using Dialogs::Button;
using Dialogs::Kind;

namespace {
// Tests compare this text whole with the information box, so it must match the window's message
// letter for letter, spelling included.
const QString RestartInfo = QStringLiteral("Изменения вступят в силу после перезагрузкм программы");
} // namespace

// Tests open the settings window inside a plain host widget, drive its controls and click handlers
// directly, and then check where the result lands: setup.ini, a SYSINFO row, GlobalVars or the
// record of dialogs shown. Answers to questions and file dialogs have to be queued in Script
// before the call that raises them. The window under test is held by the global SetUpForm, which
// Open() fills and which becomes null again when the window is deleted, so a test may delete it
// itself to see what closing does.
class SetUpFormTest : public EditorsFixture {
protected:
    void SetUp() override
    {
        EditorsFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so the failure is asked for
        // here before anything is built on a half-prepared fixture.
        if (HasFatalFailure())
            return;
        Host = std::make_unique<QWidget>();
        // The layout belongs to Host, so the pointer needs no keeping.
        new QVBoxLayout(Host.get());
        Host->resize(1000, 600);
        Host->show();
    }
    void TearDown() override
    {
        // The window goes before its parent Host, and both before the base fixture is taken down.
        // A test that has already deleted the window leaves a null pointer here, and deleting null
        // does nothing.
        delete SetUpForm;
        Host.reset();
        EditorsFixture::TearDown();
    }
    // Puts a new window into the global SetUpForm, overwriting the pointer. A test that opens
    // several in turn must delete the previous one first, as ConversionErrorStopsTheSave does.
    TSetUpForm &Open()
    {
        SetUpForm = new TSetUpForm(Host.get(), Host.get());
        // The callbacks are set before show(), so that the first showing is counted too.
        SetUpForm->OnShown = [this] { ++Shown; };
        SetUpForm->OnClosed = [this] { ++Closed; };
        SetUpForm->show();
        return *SetUpForm;
    }
    QString Ini(const QString &section, const QString &key)
    {
        // The default tells a key that is absent from one stored with an empty value.
        return TIniFile(GlobalVars->SetupFileName()).ReadString(section, key, QStringLiteral("<none>"));
    }
    QString SysInfo(const QString &key)
    {
        // A missing row and an empty value both come back as an empty string, so this cannot tell
        // them apart.
        return Value(QStringLiteral("select AVALUE from SYSINFO where AKEY = :K"), {key}).toString();
    }
    QStringList VisibleTabs(TSetUpForm &f)
    {
        // Hidden pages still count as tabs and keep their index. That is why visibility is asked
        // tab by tab instead of trusting count().
        QStringList tabs;
        for (int i = 0; i < f.PageControl1->count(); ++i)
            if (f.PageControl1->isTabVisible(i))
                tabs << f.PageControl1->tabText(i);
        return tabs;
    }
    std::unique_ptr<QWidget> Host;
    // The test framework builds a new fixture object for each test, so both counters start from
    // zero every time.
    int Shown = 0, Closed = 0;
};

class SetUpFormNoDatabaseTest : public SetUpFormTest {
protected:
    // The flag has to be set in the constructor, because SetUp() runs after construction and is
    // where the base fixture would act on it.
    SetUpFormNoDatabaseTest() { WithDatabase = false; }
};

TEST_F(SetUpFormNoDatabaseTest, OnlyTheGeneralPageAndItsSettingsStillSave)
{
    TSetUpForm &f = Open();
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(VisibleTabs(f), QStringList{QStringLiteral("Общие")});
    // A page hidden for lack of a database is refused through the return value, with no exception.
    EXPECT_FALSE(f.SetActivePage(TSetUpForm::MailPage));
    EXPECT_EQ(f.EditDefComment->text(), QString());
    // With no SYSINFO to read, the text field stays empty while the number field shows 0.
    EXPECT_EQ(f.EditClearDBDays->text(), QStringLiteral("0"));
    EXPECT_FALSE(f.Modified);

    // Repairing the connection string is what the page is for.
    f.EditDBConnectionString->selectAll();
    // Type adds to what the field holds. Selecting the old text first is what makes the new text
    // replace it.
    Type(f.EditDBConnectionString, QStringLiteral("server:/data/tolvaro.fdb"));
    EXPECT_TRUE(f.Modified);
    f.BitBtnSaveGeneralClick();
    EXPECT_EQ(Ini(QStringLiteral("DB"), QStringLiteral("DBConnectionString")), QStringLiteral("server:/data/tolvaro.fdb"));
    EXPECT_EQ(Script.Texts(Kind::Information), QStringList{RestartInfo});
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty());
    EXPECT_FALSE(f.Modified);

    // Deleting the window clears the global pointer and reports the close once. TearDown then
    // finds null and does not delete a second time.
    delete SetUpForm;
    EXPECT_EQ(SetUpForm, nullptr);
    EXPECT_EQ(Closed, 1);
}

TEST_F(SetUpFormTest, GeneralPageLoadsAndSavesEverySetting)
{
    // The page takes its values from two places, GlobalVars and SYSINFO. Both are prepared before
    // Open(), since the fields are filled as the window opens.
    GlobalVars->MaxRecordCount = 5000;
    GlobalVars->PriceFontSize = 10;
    GlobalVars->CheckRest = true;
    GlobalVars->ProceRound = 1;
    Exec(QStringLiteral("update SYSINFO set AVALUE = 'старый' where AKEY = 'DEFCOMMENT'"));
    Exec(QStringLiteral("update SYSINFO set AVALUE = '30' where AKEY = 'CLEARDBDEYSCOUNT'"));
    TSetUpForm &f = Open();
    EXPECT_EQ(VisibleTabs(f).size(), 5);
    EXPECT_EQ(f.PageControl1->currentIndex(), TSetUpForm::GeneralPage);
    EXPECT_EQ(f.EditMaxRecordCount->text(), QStringLiteral("5000"));
    EXPECT_EQ(f.ComboBoxPriceFontSize->currentText(), QStringLiteral("10"));
    EXPECT_TRUE(f.CheckBoxCheckRest->isChecked());
    EXPECT_EQ(f.ComboBoxProceRound->currentText(), QStringLiteral("1"));
    EXPECT_EQ(f.EditDefComment->text(), QStringLiteral("старый"));
    EXPECT_EQ(f.EditClearDBDays->text(), QStringLiteral("30"));
    // Filling the fields while loading must not count as a change by the user.
    EXPECT_FALSE(f.Modified);

    // Without a change "Записать" does nothing.
    f.BitBtnSaveGeneralClick();
    EXPECT_TRUE(Script.Shown.isEmpty());
    // The fixture starts without a setup.ini, so its absence proves that nothing at all was
    // written.
    EXPECT_FALSE(QFile::exists(GlobalVars->SetupFileName()));

    f.EditDefComment->selectAll();
    // The blanks on both sides are there to be trimmed: the value checked in SYSINFO below is the
    // bare word.
    Type(f.EditDefComment, QStringLiteral("  срочно  "));
    f.CheckBoxCheckRest->click();
    f.CheckBoxSortNakl->click();
    // findText gives -1 for a text not in the list, which would clear the choice and make the save
    // fail. The size used must therefore be one the list offers.
    f.ComboBoxPriceFontSize->setCurrentIndex(f.ComboBoxPriceFontSize->findText(QStringLiteral("12")));
    f.EditMAutoNews->selectAll();
    Type(f.EditMAutoNews, QStringLiteral("7"));
    f.EditClearDBDays->selectAll();
    Type(f.EditClearDBDays, QStringLiteral("45"));
    // The rounding box is editable, so its value is set as text and goes through the number rules
    // at saving.
    f.ComboBoxProceRound->setEditText(QStringLiteral("0"));
    EXPECT_TRUE(f.Modified);
    f.BitBtnSaveGeneralClick();

    EXPECT_EQ(Script.Texts(Kind::Information), QStringList{RestartInfo});
    EXPECT_FALSE(f.Modified);
    EXPECT_EQ(SysInfo(QStringLiteral("DEFCOMMENT")), QStringLiteral("срочно"));
    EXPECT_EQ(SysInfo(QStringLiteral("CLEARDBDEYSCOUNT")), QStringLiteral("45"));
    // Flags are stored as 0 and 1. CheckRest started as true, so one click gives 0, while SortNakl
    // goes from off to 1.
    EXPECT_EQ(Ini(QStringLiteral("Price"), QStringLiteral("CheckRest")), QStringLiteral("0"));
    EXPECT_EQ(Ini(QStringLiteral("ExpNakl"), QStringLiteral("SortNakl")), QStringLiteral("1"));
    EXPECT_EQ(Ini(QStringLiteral("Price"), QStringLiteral("PriceFontSize")), QStringLiteral("12"));
    EXPECT_EQ(Ini(QStringLiteral("Price"), QStringLiteral("MAutoNews")), QStringLiteral("7"));
    // This field was not touched. Its presence in the file shows that a save writes the whole page
    // and not just the changed fields.
    EXPECT_EQ(Ini(QStringLiteral("Price"), QStringLiteral("MaxRecordCount")), QStringLiteral("5000"));
    EXPECT_EQ(Ini(QStringLiteral("Scale"), QStringLiteral("ProceRound")), QStringLiteral("0"));
    EXPECT_TRUE(DBModule->IsConnected()); // no reconnect
}

TEST_F(SetUpFormTest, DefaultCommentIsLimitedToWhatNewOrdersTake)
{
    TSetUpForm &f = Open();
    // 150 characters are typed and the field keeps the first 100, so the limit acts on entry and
    // the save has nothing left to cut.
    Type(f.EditDefComment, QString(150, QLatin1Char('x')));
    EXPECT_EQ(f.EditDefComment->text().size(), 100);
    f.BitBtnSaveGeneralClick();
    EXPECT_EQ(SysInfo(QStringLiteral("DEFCOMMENT")).size(), 100);
}

TEST_F(SetUpFormTest, ConversionErrorStopsTheSave)
{
    // Each case spoils one control in its own way. The steps around it are shared, so both
    // failures are held to the same result.
    struct Case {
        const char *what;
        int fontSize;
        std::function<void(TSetUpForm &)> change;
    };
    const Case cases[] = {
        // A font size outside 7..12 selects nothing; saving without choosing one fails.
        {"font size", 14, [](TSetUpForm &) {}},
        {"empty number", 8, [](TSetUpForm &f) { f.EditMAutoSrok->clear(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one dialog record, and the error count below must cover this case alone.
        Script.Shown.clear();
        GlobalVars->PriceFontSize = c.fontSize;
        // Reset for each case, because the previous one leaves the flag true. The click below then
        // turns it from false to true, which also marks the page as changed.
        GlobalVars->CheckRest = false;
        TSetUpForm &f = Open();
        c.change(f);
        f.CheckBoxCheckRest->click();
        f.BitBtnSaveGeneralClick();
        ASSERT_EQ(Script.Texts(Kind::Error).size(), 1);
        // The message quotes the text that could not be converted. Here that is an empty string,
        // hence the two quotes with nothing between them.
        EXPECT_TRUE(Script.Texts(Kind::Error)[0].contains(QStringLiteral("''")));
        EXPECT_TRUE(Script.Texts(Kind::Information).isEmpty());
        // The file is written after all the fields have been read, so a failure on any of them
        // leaves no partly written setup.ini.
        EXPECT_FALSE(QFile::exists(GlobalVars->SetupFileName()));
        EXPECT_TRUE(f.Modified);
        EXPECT_TRUE(GlobalVars->CheckRest); // taken over before the failing control
        // The next case needs a window that loads GlobalVars anew, and Open() would otherwise
        // overwrite the pointer to this one.
        delete SetUpForm;
    }
}

// The number fields of the general page are read by the shared number reader and their rules at
// "Записать": digit groups and blanks around taken; a fraction, a negative, an exponent or a value
// past the field's range refused aloud in Russian, the save stopped at that field, nothing rounded.
TEST_F(SetUpFormTest, GeneralNumberFieldsReadTypedValuesByTheirRules)
{
    TSetUpForm &f = Open();
    // A row is either accepted, with Key and Stored filled in, or refused, with Told filled in.
    // The loop picks its branch by whether Told is empty.
    const struct {
        QLineEdit *Field;
        const char *Typed;
        const char *Section; // where the value is kept: a setup.ini section, or "" for SYSINFO
        const char *Key;
        const char *Stored; // empty: refused
        const char *Told;
    } cases[] = {
        {f.EditMaxRecordCount, "5 000", "Price", "MaxRecordCount", "5000", ""},
        {f.EditMaxRecordCount, "99999999999", "", "", "", "'99999999999' - больше 2 147 483 647"},
        {f.EditMaxRecordCount, "1e3", "", "", "", "'1e3' - неправильное число"},
        {f.EditMAutoNews, " 12 ", "Price", "MAutoNews", "12", ""},
        {f.EditMAutoNews, "100", "", "", "", "'100' - больше 99"},
        {f.EditMAutoNews, "2,5", "", "", "", "'2,5' - не целое число"},
        {f.EditMAutoSrok, "-3", "", "", "", "'-3' - отрицательное значение"},
        {f.EditMAutoSrok, "6", "Price", "MAutoSrok", "6", ""},
        {f.EditClearDBDays, "120", "", "", "", "'120' - больше 99"},
        {f.EditClearDBDays, "12x", "", "", "", "'12x' - неправильное число"},
        {f.EditClearDBDays, "45", "", "CLEARDBDEYSCOUNT", "45", ""},
        {f.ComboBoxProceRound->lineEdit(), "3", "", "", "", "'3' - больше 2"},
        {f.ComboBoxProceRound->lineEdit(), "1.5", "", "", "", "'1.5' - не целое число"},
        {f.ComboBoxProceRound->lineEdit(), "2", "Scale", "ProceRound", "2", ""},
    };
    // Two rows traced: "5 000" is accepted and read back from the Price section as 5000, while
    // "100" in a field that ends at 99 brings the error box and stays in the field as typed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        // Kept so that a refused row can put a good value back. The rows share one window, and a
        // bad text left behind would stop the saves that follow.
        const QString before = c.Field->text();
        c.Field->selectAll();
        Type(c.Field, QString::fromUtf8(c.Typed));
        // Saving does nothing on an unchanged page, so the flag is forced on to be sure the fields
        // are read for this row.
        f.Modified = true;
        Script.Shown.clear();
        f.BitBtnSaveGeneralClick();
        if (*c.Told) {
            EXPECT_EQ(Script.Texts(Kind::Error), QStringList{QString::fromUtf8(c.Told)});
            EXPECT_TRUE(f.Modified);
            EXPECT_EQ(c.Field->text(), QString::fromUtf8(c.Typed)); // kept as typed, to be mended
            c.Field->selectAll();
            Type(c.Field, before);
        } else {
            EXPECT_EQ(Script.Texts(Kind::Error), QStringList());
            // An empty Section means the value lives in SYSINFO, as with CLEARDBDEYSCOUNT.
            // Otherwise Section and Key name a place in setup.ini.
            EXPECT_EQ(*c.Section ? Ini(QString::fromLatin1(c.Section), QString::fromLatin1(c.Key))
                                 : SysInfo(QString::fromLatin1(c.Key)),
                      QString::fromLatin1(c.Stored));
        }
    }
}

TEST_F(SetUpFormTest, ConnectionButtons)
{
    TSetUpForm &f = Open();
    QString file = Dir.filePath(QStringLiteral("main.fdb"));
    // Opening for writing creates an empty file, so the path given to the file dialog exists. The
    // temporary object closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    Script.AnswerFile(file);
    f.SpeedButtonDBFileClick();
    EXPECT_EQ(f.EditDBConnectionString->text(), file); // a plain path: the embedded engine
    EXPECT_TRUE(f.Modified);

    Script.AnswerFile(Dir.path());
    f.SpeedButtonDBFilesPathClick();
    // The window adds the closing slash to the chosen folder, and the value is stored with it.
    EXPECT_EQ(f.EditDBFilesPath->text(), Dir.path() + QStringLiteral("/"));

    f.BitBtnSaveGeneralClick();
    EXPECT_EQ(Ini(QStringLiteral("DB"), QStringLiteral("DBConnectionString")), file);
    EXPECT_EQ(Ini(QStringLiteral("DB"), QStringLiteral("DBFilesPath")), Dir.path() + QStringLiteral("/"));
    EXPECT_EQ(Script.Texts(Kind::Information), QStringList{RestartInfo});
    // Saving a new connection string does not move the open connection. It still points to the
    // fixture's database, in keeping with the restart notice.
    EXPECT_EQ(DBModule->IBDatabase.DatabaseName, DBPath);

    // A cancelled dialog changes nothing.
    f.SpeedButtonDBFileClick();
    // No answer was queued this time, and the scripted file dialog counts that as cancelled. The
    // text stays and the page is not marked as changed.
    EXPECT_EQ(f.EditDBConnectionString->text(), file);
    EXPECT_FALSE(f.Modified);
}

TEST_F(SetUpFormTest, LeavingAChangedPageAsks)
{
    // Set explicitly so that the click makes a real change, and so that the stored value to return
    // to is known to be false.
    GlobalVars->CheckRest = false;
    TSetUpForm &f = Open();
    f.CheckBoxCheckRest->click();

    Script.AnswerButton(Button::No);
    // Answering No keeps the user on the page with the edits intact, and the caller learns of it
    // through the false result.
    EXPECT_FALSE(f.SetActivePage(TSetUpForm::PointsPage));
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{ChangedQuestion});
    EXPECT_EQ(f.PageControl1->currentIndex(), TSetUpForm::GeneralPage);
    EXPECT_TRUE(f.CheckBoxCheckRest->isChecked());

    Script.AnswerButton(Button::Yes);
    // Answering Yes drops the edits and lets the page change. The way back needs no second answer,
    // as nothing is pending any more.
    EXPECT_TRUE(f.SetActivePage(TSetUpForm::PointsPage));
    EXPECT_TRUE(f.SetActivePage(TSetUpForm::GeneralPage));
    EXPECT_FALSE(f.CheckBoxCheckRest->isChecked()); // the stored value again
    EXPECT_FALSE(f.Modified);

    // The close query asks only for the general page.
    f.CheckBoxCheckRest->click();
    Script.AnswerButton(Button::No);
    EXPECT_FALSE(f.FormCloseQuery());
    Script.AnswerButton(Button::Yes);
    EXPECT_TRUE(f.FormCloseQuery());
}

TEST_F(SetUpFormTest, MailPage)
{
    // The names are added in reverse alphabetical order, so a list that came in ID order would
    // fail the check of row 0.
    AddSupplier(1, QStringLiteral("Общий Б"));
    AddSupplier(2, QStringLiteral("Общий А"));
    AddSupplier(3, QStringLiteral("Свой"));
    // Mode 2 marks the common mailbox. The third supplier is left out of this update and so must
    // be missing from the senders list.
    Exec(QStringLiteral("update SUPPLIER set RECEIVE_MAIL_MODE = 2 where ID in (1, 2)"));
    Exec(QStringLiteral("update SYSINFO set AVALUE = 'pop.example.ru' where AKEY = 'MLPOP3HOST'"));
    Exec(QStringLiteral("update SYSINFO set AVALUE = '110' where AKEY = 'MLPOP3PORT'"));
    Exec(QStringLiteral("update SYSINFO set AVALUE = 'old-secret' where AKEY = 'MLPASSWORD'"));
    GlobalVars->POP3DeleteMessageOnServer = true;
    TSetUpForm &f = Open();
    ASSERT_TRUE(f.SetActivePage(TSetUpForm::MailPage));
    EXPECT_EQ(f.EditMailPop3Host->text(), QStringLiteral("pop.example.ru"));
    EXPECT_EQ(f.EditMailPop3Port->text(), QStringLiteral("110"));
    // No SMTP port was stored by this test, and the field shows 0 for it.
    EXPECT_EQ(f.EditMailSmtpPort->text(), QStringLiteral("0"));
    EXPECT_EQ(f.EditMailPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(f.CheckBoxDeleteOnServer->isChecked());
    // Senders: the suppliers of the common mailbox, by name.
    ASSERT_EQ(f.DBGridEh4->RowCount(), 2);
    EXPECT_EQ(f.DBGridEh4->FieldValue(0, QStringLiteral("NAME")).toString(), QStringLiteral("Общий А"));
    QAbstractItemModel *m = f.DBGridEh4->model();
    // Of the two columns checked, the one at index 2 is read-only and the one at index 3, with the
    // sender addresses, accepts edits.
    EXPECT_FALSE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
    ASSERT_TRUE(m->flags(m->index(0, 3)) & Qt::ItemIsEditable);
    // Rows follow the names, not the IDs: row 0 is supplier 2 and row 1 is supplier 1. The checks
    // after saving depend on this crossing.
    EXPECT_TRUE(m->setData(m->index(0, 3), QStringLiteral("a@x.ru,b@x.ru")));
    EXPECT_TRUE(m->setData(m->index(1, 3), QStringLiteral("c@y.ru")));

    // A changed password asks nothing on closing, but asks on leaving the page.
    Type(f.EditMailPassword, QStringLiteral("2"));
    EXPECT_TRUE(f.FormCloseQuery());
    EXPECT_TRUE(Script.Shown.isEmpty());
    Script.AnswerButton(Button::No);
    EXPECT_FALSE(f.SetActivePage(TSetUpForm::GeneralPage));
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{ChangedQuestion});

    // setText does not emit textEdited as typing does. The page is already marked as changed by
    // the typed password, so the save goes ahead.
    f.EditMailFromAddr->setText(QStringLiteral("  apteka@example.ru "));
    f.EditMailSmtpPort->setText(QStringLiteral("2525"));
    f.CheckBoxDeleteOnServer->click();
    // Nothing of the senders is visible before "Записать".
    EXPECT_EQ(Value(QStringLiteral("select FROMADDRPATH from SUPPLIER where ID = 2")).toString(), QString());
    f.BitBtnSaveMailClick();
    EXPECT_EQ(SysInfo(QStringLiteral("MLFROMADDR")), QStringLiteral("apteka@example.ru"));
    EXPECT_EQ(SysInfo(QStringLiteral("MLPASSWORD")), QStringLiteral("old-secret2"));
    EXPECT_EQ(SysInfo(QStringLiteral("MLSMTPPORT")), QStringLiteral("2525"));
    // This port was loaded and left alone, and saving the page must not disturb it.
    EXPECT_EQ(SysInfo(QStringLiteral("MLPOP3PORT")), QStringLiteral("110"));
    EXPECT_FALSE(GlobalVars->POP3DeleteMessageOnServer);
    EXPECT_EQ(Value(QStringLiteral("select FROMADDRPATH from SUPPLIER where ID = 2")).toString(),
              QStringLiteral("a@x.ru,b@x.ru"));
    EXPECT_EQ(Value(QStringLiteral("select FROMADDRPATH from SUPPLIER where ID = 1")).toString(),
              QStringLiteral("c@y.ru"));
    EXPECT_TRUE(f.SetActivePage(TSetUpForm::GeneralPage)); // nothing changed any more
    // The password passes through SQL parameters and saves, yet its text must not reach the log.
    EXPECT_FALSE(ErrorLog().contains(QStringLiteral("old-secret")));

    // Sender edits not saved go with the window.
    ASSERT_TRUE(f.SetActivePage(TSetUpForm::MailPage));
    // Taken from the grid again after the page was reopened, so the test does not lean on a model
    // pointer from the earlier visit.
    m = f.DBGridEh4->model();
    EXPECT_TRUE(m->setData(m->index(0, 3), QStringLiteral("z@z.ru")));
    // Posts the edit still open in the grid. The change is then a finished record of the dataset,
    // and what drops it is the closing of the window without a save.
    f.DBGridEh4->DataSet()->CheckBrowseMode();
    delete SetUpForm;
    EXPECT_EQ(Value(QStringLiteral("select FROMADDRPATH from SUPPLIER where ID = 2")).toString(),
              QStringLiteral("a@x.ru,b@x.ru"));
}

TEST_F(SetUpFormTest, EmptyPortStopsTheMailSave)
{
    AddSupplier(1, QStringLiteral("Общий"));
    Exec(QStringLiteral("update SUPPLIER set RECEIVE_MAIL_MODE = 2 where ID = 1"));
    TSetUpForm &f = Open();
    ASSERT_TRUE(f.SetActivePage(TSetUpForm::MailPage));
    QAbstractItemModel *m = f.DBGridEh4->model();
    EXPECT_TRUE(m->setData(m->index(0, 3), QStringLiteral("a@x.ru")));
    Type(f.EditMailUserName, QStringLiteral("user"));
    // The user name was typed and is valid, so the emptied port is what stops the save midway.
    f.EditMailPop3Port->clear();
    f.BitBtnSaveMailClick();
    EXPECT_EQ(Script.Texts(Kind::Error).size(), 1);
    EXPECT_EQ(SysInfo(QStringLiteral("MLUSERNAME")), QStringLiteral("user")); // stored before the port
    // The senders are stored after the ports, so a refused port leaves their addresses unsaved as
    // well.
    EXPECT_EQ(Value(QStringLiteral("select FROMADDRPATH from SUPPLIER where ID = 1")).toString(), QString());
}

TEST_F(SetUpFormTest, MailFieldsTakeNoMoreThanTheirSettingsHold)
{
    TSetUpForm &f = Open();
    ASSERT_TRUE(f.SetActivePage(TSetUpForm::MailPage));
    // Texts stop at what a SYSINFO value holds and save without an error.
    for (QLineEdit *e : {f.EditMailFromAddr, f.EditMailPop3Host, f.EditMailSmtpHost, f.EditMailUserName,
                         f.EditMailPassword}) {
        // Cleared first, since typing adds to the existing text and the length check must measure
        // the typed text.
        e->clear();
        Type(e, QString(300, QLatin1Char('a')));
        EXPECT_EQ(e->text().size(), 250) << e->objectName().toStdString();
    }
    // Ports: typed as they are and read by the shared number reader at "Записать", whole and within
    // 0 to 65535; anything else is refused aloud in Russian and stops the save at that field.
    struct Case {
        const char *Typed;
        const char *Told;
    } ports[] = {{"-1", "'-1' - отрицательное значение"}, {"70000", "'70000' - больше 65 535"},
                 {"65536", "'65536' - больше 65 535"},    {"110,5", "'110,5' - не целое число"},
                 {"1e2", "'1e2' - неправильное число"},    {"", "'' - пустое значение"}};
    // The POP3 port gets a valid number first, so that each error below can come from the SMTP
    // port alone.
    Type(f.EditMailPop3Port, QStringLiteral("110"));
    // The value before the loop is the yardstick: after each refusal SYSINFO must still hold
    // exactly this.
    const QString stored = SysInfo(QStringLiteral("MLSMTPPORT"));
    for (const Case &c : ports) {
        SCOPED_TRACE(c.Typed);
        f.EditMailSmtpPort->clear();
        Type(f.EditMailSmtpPort, QString::fromLatin1(c.Typed));
        EXPECT_EQ(f.EditMailSmtpPort->text(), QString::fromLatin1(c.Typed));
        Script.Shown.clear();
        f.BitBtnSaveMailClick();
        EXPECT_EQ(Script.Texts(Kind::Error), QStringList{QString::fromUtf8(c.Told)});
        EXPECT_EQ(SysInfo(QStringLiteral("MLSMTPPORT")), stored);
    }
    Script.Shown.clear();
    f.EditMailPop3Port->selectAll();
    // A blank is accepted between groups of three digits, as in "5 000" on the general page. Here
    // it leaves a group of two, so the text is refused and not joined into 110.
    Type(f.EditMailPop3Port, QStringLiteral("1 10"));
    f.BitBtnSaveMailClick();
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList{QStringLiteral("'1 10' - неправильное число")});
    Script.Shown.clear();
    f.EditMailPop3Port->selectAll();
    Type(f.EditMailPop3Port, QStringLiteral("110"));
    f.EditMailSmtpPort->clear();
    // The upper bound itself is accepted, while 65536 was refused above.
    Type(f.EditMailSmtpPort, QStringLiteral("65535"));
    f.BitBtnSaveMailClick();
    // A successful mail save shows no box at all, unlike the general page with its restart notice.
    EXPECT_TRUE(Script.Shown.isEmpty()) << Script.Shown.size();
    EXPECT_EQ(SysInfo(QStringLiteral("MLFROMADDR")), QString(250, QLatin1Char('a')));
    EXPECT_EQ(SysInfo(QStringLiteral("MLSMTPPORT")), QStringLiteral("65535"));
    EXPECT_EQ(SysInfo(QStringLiteral("MLPOP3PORT")), QStringLiteral("110"));
}

TEST_F(SetUpFormTest, ClearingGoodsGroups)
{
    Exec(QStringLiteral("insert into WORDS (ID, WORD) values (gen_id(GEN_WODRS_ID, 1), 'АНАЛЬГИН')"));
    // A step of 0 reads the generator without moving it, so the check itself does not change what
    // it compares.
    int generator = Value(QStringLiteral("select gen_id(GEN_WODRS_ID, 0) from RDB$DATABASE")).toInt();
    TSetUpForm &f = Open();
    Script.AnswerButton(Button::No);
    f.BitBtnClearWordsClick();
    EXPECT_EQ(Script.Texts(Kind::Warning), QStringList{QStringLiteral("Удалить все товарные группы?")});
    EXPECT_EQ(Value(QStringLiteral("select count(*) from WORDS")).toInt(), 1);
    Script.AnswerButton(Button::Yes);
    f.BitBtnClearWordsClick();
    EXPECT_EQ(Value(QStringLiteral("select count(*) from WORDS")).toInt(), 0);
    // Clearing removes the rows and leaves the generator where it was, so later groups do not
    // reuse old IDs.
    EXPECT_EQ(Value(QStringLiteral("select gen_id(GEN_WODRS_ID, 0) from RDB$DATABASE")).toInt(), generator);
    // The full clean button is hidden from the user, which is why the next test calls its handler
    // directly.
    EXPECT_TRUE(f.BitBtnFullClear->isHidden());
}

TEST_F(SetUpFormTest, FullCleanKeepsMasterData)
{
    AddSupplier(1, QStringLiteral("Поставщик"));
    AddPoint(1, QStringLiteral("Аптека"));
    Exec(QStringLiteral("insert into WORDS (ID, WORD) values (gen_id(GEN_WODRS_ID, 1), 'АНАЛЬГИН')"));
    TSetUpForm &f = Open();
    Script.AnswerButton(Button::Yes);
    f.BitBtnFullClearClick();
    EXPECT_EQ(Script.Texts(Kind::Warning), QStringList{QStringLiteral("Выполнить полную отчистку базы?")});
    // The goods groups go, while the supplier and the delivery point added above must survive the
    // same clean.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from WORDS")).toInt(), 0);
    EXPECT_EQ(Value(QStringLiteral("select gen_id(GEN_WODRS_ID, 0) from RDB$DATABASE")).toInt(), 1);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from SUPPLIER")).toInt(), 1);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from POINTSCODE")).toInt(), 1);
}

// The tool buttons of the list pages say what they do beside their pictures.
TEST_F(SetUpFormTest, ListPageButtonsAreLabelled)
{
    TSetUpForm &f = Open();
    // Each button is listed with its page, because the page has to be brought to the front before
    // the button can be drawn in place.
    const QList<std::tuple<QWidget *, QToolButton *, const char *>> buttons = {
        {f.TabSheet2, f.ToolButtonPointNew, "Новая"},         {f.TabSheet2, f.ToolButtonPointEdit, "Изменить"},
        {f.TabSheet2, f.ToolButtonPointDelete, "Удалить"},    {f.TabSheet3, f.ToolButtonSupplierEdit, "Изменить"},
        {f.TabSheet3, f.ToolButtonSupplierColumns, "Настройка столбцов"}, {f.TabSheet4, f.ToolButtonScaleNew, "Новая"},
        {f.TabSheet4, f.ToolButtonScaleEdit, "Изменить"},     {f.TabSheet4, f.ToolButtonScaleDelete, "Удалить"},
    };
    for (const auto &[page, button, caption] : buttons) {
        SCOPED_TRACE(caption);
        f.PageControl1->setCurrentWidget(page);
        // Lets the page change and its layout finish before the button is drawn.
        QCoreApplication::processEvents();
        QString drawn;
        // The pieces are joined before comparing, so a caption drawn in several parts still
        // matches.
        for (const TDrawnText &t : DrawnTexts(*button))
            drawn += t.Text;
        EXPECT_EQ(drawn, QString::fromUtf8(caption));
    }
}

TEST_F(SetUpFormTest, PointsPage)
{
    TSetUpForm &f = Open();
    ASSERT_TRUE(f.SetActivePage(TSetUpForm::PointsPage));
    // With an empty list there is no current point. Both commands report that and open neither the
    // editor nor a question.
    f.PointEditClick();
    f.PointDeleteClick();
    EXPECT_EQ(Script.Texts(Kind::Error),
              QStringList({QStringLiteral("Не выбрана точка доставки"), QStringLiteral("Не выбрана точка доставки")}));

    // The first point has the lower ID but the later name, so the list must put it second. It is
    // also the one given the flag 1, which the bold check below relies on.
    AddPoint(101, QStringLiteral("Центральная"), 1);
    AddPoint(102, QStringLiteral("Аптека у вокзала"));
    ASSERT_TRUE(f.SetActivePage(TSetUpForm::GeneralPage));
    ASSERT_TRUE(f.SetActivePage(TSetUpForm::PointsPage)); // read afresh
    ASSERT_EQ(f.DBGridEh1->RowCount(), 2);
    EXPECT_EQ(f.DBGridEh1->FieldValue(0, QStringLiteral("NAME")).toString(), QStringLiteral("Аптека у вокзала"));
    EXPECT_TRUE(f.DBGridEh1->CellParams(1, 1, false).Font.bold());
    EXPECT_FALSE(f.DBGridEh1->CellParams(0, 1, false).Font.bold());

    // New point saved: the list stands on it.
    Script.AnswerDialog([](QDialog &d) {
        // A cast to a reference throws when the dialog is of another type, so the wrong editor
        // cannot pass unnoticed.
        auto &editor = dynamic_cast<TPointsEditForm &>(d);
        EXPECT_EQ(PointsEditForm, &editor);
        Type(editor.DBEditComment, QStringLiteral("новая"));
        editor.BitBtnSaveClick();
        return editor.result();
    });
    f.PointNewClick();
    EXPECT_EQ(PointsEditForm, nullptr);
    ASSERT_EQ(f.DBGridEh1->RowCount(), 3);
    // Only the comment was typed, so this name is the one the editor gives to a new point.
    EXPECT_EQ(f.IBQueryPoints->FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Новая точка"));
    // The ID is assigned during saving, so it is read from the current record and kept for the
    // deletion below.
    int newID = f.IBQueryPoints->FieldByName(QStringLiteral("ID")).AsInteger();

    // Edit closed without saving: nothing changes.
    f.IBQueryPoints->Locate(QStringLiteral("ID"), 101);
    Script.AnswerDialog([](QDialog &d) {
        auto &editor = dynamic_cast<TPointsEditForm &>(d);
        EXPECT_EQ(editor.PointID, 101);
        Type(editor.DBEditName, QStringLiteral(" 2"));
        // A nested script takes over inside the editor, so the question asked on closing is
        // answered here and does not enter the outer record.
        Dialogs::TScriptedDialogs inner;
        inner.AnswerButton(Button::Yes);
        editor.BitBtnCloseClick();
        return editor.result();
    });
    f.PointEditClick();
    EXPECT_EQ(Value(QStringLiteral("select NAME from POINTS where ID = 101")).toString(), QStringLiteral("Центральная"));

    // Delete asks, deletes and re-reads.
    f.IBQueryPoints->Locate(QStringLiteral("ID"), newID);
    // Refusing leaves all three rows. The second try with Yes removes the point found by its ID.
    Script.AnswerButton(Button::No);
    f.PointDeleteClick();
    EXPECT_EQ(f.DBGridEh1->RowCount(), 3);
    Script.AnswerButton(Button::Yes);
    f.PointDeleteClick();
    EXPECT_EQ(f.DBGridEh1->RowCount(), 2);
    // An invalid value means that the query returned no row, which is stronger than an empty name.
    EXPECT_FALSE(Value(QStringLiteral("select ID from POINTS where ID = :ID"), {newID}).isValid());
    EXPECT_TRUE(Script.Texts(Kind::Question).contains(QStringLiteral("Удалить точку доствки?")));
}

TEST_F(SetUpFormTest, SuppliersPage)
{
    // The low byte of the stored colour is red, so 0x0000FF must appear as QColor(0xFF, 0, 0) and
    // not as blue.
    AddSupplier(5, QStringLiteral("Протек"), 1, 0x0000FF);
    // The 0 here, against 1 for the other supplier, is what gives this row its grey background.
    AddSupplier(6, QStringLiteral("Архив"), 0);
    TSetUpForm &f = Open();
    ASSERT_TRUE(f.SetActivePage(TSetUpForm::SuppliersPage));
    ASSERT_EQ(f.DBGridEh3->RowCount(), 2);
    EXPECT_EQ(f.DBGridEh3->FieldValue(0, QStringLiteral("NAME")).toString(), QStringLiteral("Архив"));
    // Looked up by field name, so the check does not depend on the order of the columns.
    int nameColumn = f.DBGridEh3->ColumnIndex(QStringLiteral("NAME"));
    EXPECT_EQ(f.DBGridEh3->CellParams(0, nameColumn, false).Background, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(f.DBGridEh3->CellParams(1, nameColumn, false).TextColor, QColor(0xFF, 0, 0));
    EXPECT_NE(f.DBGridEh3->CellParams(1, 1, false).TextColor, QColor(0xFF, 0, 0)); // "Код"

    // The list opens sorted by name, with supplier 6 first, so the row to edit has to be chosen
    // explicitly.
    f.IBQuerySuppliers->Locate(QStringLiteral("ID"), 5);
    Script.AnswerDialog([](QDialog &d) {
        auto &editor = dynamic_cast<TSupplersEditForm &>(d);
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Протек"));
        Type(editor.DBEditComment, QStringLiteral("основной"));
        editor.BitBtnSaveClick();
        return editor.result();
    });
    f.SupplierEditClick();
    EXPECT_EQ(SupplersEditForm, nullptr);
    // The list is read again after the editor saves and must return to the same supplier, now
    // showing the new comment.
    EXPECT_EQ(f.IBQuerySuppliers->FieldByName(QStringLiteral("ID")).AsInteger(), 5);
    EXPECT_EQ(f.IBQuerySuppliers->FieldByName(QStringLiteral("COMMENT")).AsString(), QStringLiteral("основной"));
}

TEST_F(SetUpFormTest, ScalesPage)
{
    TSetUpForm &f = Open();
    ASSERT_TRUE(f.SetActivePage(TSetUpForm::ScalesPage));
    EXPECT_TRUE(f.ToolButtonScaleNew->isEnabled());
    EXPECT_TRUE(f.ToolButtonScaleEdit->isEnabled());
    // With no scales in the list, deleting and editing each end in the same error, hence two equal
    // texts.
    f.ScaleDeleteClick();
    f.ScaleEditClick();
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList(2, QStringLiteral("Не выбрана шкала наценки")));

    // Insert on the grid: a new scale saved by the editor is listed and current.
    Script.AnswerDialog([](QDialog &d) {
        auto &editor = dynamic_cast<TScaleEditForm &>(d);
        editor.DBEditName->setText(QStringLiteral("Розница"));
        // Setting the text from code does not send this signal, so it is sent by hand to let the
        // editor see the name as typed by a user.
        emit editor.DBEditName->textEdited(editor.DBEditName->text());
        // button(2) looks the button up by its group ID, not by position, and gives null if no
        // button carries that ID.
        editor.DBRadioGroupBasePrc->button(2)->click();
        editor.DBRadioGroupBasePrice->button(2)->click();
        TIBDataSet &band = *editor.IBQueryScaleBody;
        // One band covers 0 to 100000 at 25 percent. The record is not posted here, so the
        // editor's save has to deal with a row still being entered.
        band.Append();
        band.FieldByName(QStringLiteral("DLIMIT")).SetAsFloat(0);
        band.FieldByName(QStringLiteral("ULIMIT")).SetAsFloat(100000);
        band.FieldByName(QStringLiteral("PERCENT")).SetAsFloat(25);
        editor.BitBtnSaveClick();
        return d.result();
    });
    // The editor opens while the key press is being handled, so its answer has to be queued
    // beforehand.
    QTest::keyClick(f.DBGridEh2, Qt::Key_Insert);
    EXPECT_EQ(ScaleEditForm, nullptr);
    ASSERT_EQ(f.DBGridEh2->RowCount(), 1);
    EXPECT_EQ(f.IBQueryScale->FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Розница"));
    // Edit, closed without saving: nothing changes.
    Script.AnswerDialog([](QDialog &d) {
        auto &editor = dynamic_cast<TScaleEditForm &>(d);
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Розница"));
        editor.DBEditName->setText(QStringLiteral("Опт"));
        emit editor.DBEditName->textEdited(editor.DBEditName->text());
        editor.BitBtnCloseClick();
        return d.result();
    });
    f.ScaleEditClick();
    // The table holds a single scale at this point, so the query needs no condition.
    EXPECT_EQ(Value(QStringLiteral("select NAME from SCALE_HEADER")).toString(), QStringLiteral("Розница"));
    // The table is emptied so that the rows with fixed IDs 1 and 2 cannot clash with the scale the
    // editor saved.
    Exec(QStringLiteral("delete from SCALE_HEADER"));
    // Earlier messages are dropped, because the check of the delete question compares the whole
    // list.
    Script.Shown.clear();

    Exec(QStringLiteral("insert into SCALE_HEADER (ID, NAME) values (1, 'Основная')"));
    Exec(QStringLiteral("insert into SCALE_HEADER (ID, NAME) values (2, 'ЖНВЛС')"));
    // The rows were inserted behind the window's back. Leaving the page and coming back makes the
    // list read them.
    ASSERT_TRUE(f.SetActivePage(TSetUpForm::GeneralPage));
    ASSERT_TRUE(f.SetActivePage(TSetUpForm::ScalesPage));
    ASSERT_EQ(f.DBGridEh2->RowCount(), 2);
    f.IBQueryScale->Locate(QStringLiteral("ID"), 2);
    Script.AnswerButton(Button::Yes);
    f.ScaleDeleteClick();
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{QStringLiteral("Удалить шкалу наценки?")});
    EXPECT_EQ(f.DBGridEh2->RowCount(), 1);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from SCALE_HEADER")).toInt(), 1);
}

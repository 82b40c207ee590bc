// Single instance, connecting, version check, update hand-over, command line and closing.
#include "ShellFixture.h"
#include "support/GTestWait.h"
#include "support/OlderBuilds.h"
#include "TestDockedForm.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/ImpExpLogUnit.h"
#include "shell/LogoFormUnit.h"
#include "shell/SingleInstance.h"
#include "updater/UpdateUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>

using Dialogs::Button;
using Dialogs::Kind;

namespace {
const QString Question = QStringLiteral("Закрыть программу?");

bool WaitForFile(const QString &Path, int Ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(Path) && t.elapsed() < Ms)
        QTest::qWait(50);
    return QFileInfo::exists(Path);
}
} // namespace

TEST(SingleInstanceTest, SecondStartIsRefusedAndChangesNothing)
{
    QTemporaryDir lockDir, progDir;
    Dialogs::TScriptedDialogs scripted;
    TSingleInstance first(lockDir.path());
    ASSERT_TRUE(StartSingleInstance(first));
    EXPECT_TRUE(QFileInfo::exists(lockDir.filePath(QStringLiteral("MutexTolvaro.lock"))));
    EXPECT_TRUE(scripted.Shown.isEmpty());

    SetProgramFolder(progDir.path());
    TSingleInstance second(lockDir.path());
    EXPECT_FALSE(StartSingleInstance(second));
    EXPECT_EQ(scripted.Texts(Kind::Error), QStringList{QStringLiteral("Программа уже запущена")});
    // A command-line run must end by itself: refused without a box.
    EXPECT_FALSE(StartSingleInstance(second, true));
    EXPECT_EQ(scripted.Shown.size(), 1);
    EXPECT_TRUE(QDir(progDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    SetProgramFolder(QString());

    // Once the first copy ends, the next start goes through.
    first.Release();
    EXPECT_TRUE(second.TryLock());
}

TEST_F(ShellFixture, SplashShowsLogoOfDataFolderAtItsSize)
{
    // Without a logo: the designed size and the product name.
    {
        TLogoForm splash;
        EXPECT_EQ(splash.size(), QSize(475, 273));
        EXPECT_TRUE(splash.Timer1->isActive());
        EXPECT_EQ(splash.Timer1->interval(), 3000);
        EXPECT_EQ(splash.Label1->text(), QStringLiteral("Tolvaro"));
    }
    // The data folder written without a trailing slash finds the same logo.
    QDir().mkpath(DataDir + QStringLiteral("logo"));
    QImage logo(300, 120, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(DataDir + QStringLiteral("logo/logo.bmp"), "BMP"));
    QFile f(ProgDir + QStringLiteral("setup.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[DB]\r\nDBFilesPath=") + QFile::encodeName(DataDir.chopped(1)) + "\r\n");
    f.close();
    TLogoForm splash;
    EXPECT_EQ(splash.size(), QSize(300, 120));
    splash.Timer1->setInterval(10);
    splash.Timer1->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.Timer1->isActive(); }, 2000));
}

TEST_F(ShellFixture, UnloadableLogoIsReportedExceptInACommandLineRun)
{
    QDir().mkpath(DataDir + QStringLiteral("logo"));
    QFile bad(DataDir + QStringLiteral("logo/logo.bmp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    WriteSetup(QString());
    {
        TLogoForm splash;
        EXPECT_EQ(splash.size(), QSize(475, 273));
        EXPECT_EQ(Scripted.Shown.size(), 1);
    }
    EXPECT_TRUE(TMainForm::IsCommandLineMode({QStringLiteral(" eo "), DataDir}));
    EXPECT_FALSE(TMainForm::IsCommandLineMode({QStringLiteral("EO")}));
    EXPECT_FALSE(TMainForm::IsCommandLineMode({QStringLiteral("XX"), DataDir}));
    TLogoForm quiet(nullptr, true);
    EXPECT_EQ(quiet.size(), QSize(475, 273));
    EXPECT_EQ(Scripted.Shown.size(), 1);
}

TEST_F(ShellFixture, ConnectFailureDisablesDatabaseButtonsAndGoesOn)
{
    WriteSetup(DataDir + QStringLiteral("missing.fdb"));
    TMainForm &form = Open();
    // With the reason the error log has.
    const QStringList errors = Scripted.Texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Не удалось подключится к БД ("))) << errors[0].toStdString();
    for (QToolButton *b : form.DatabaseButtons())
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(form.ToolButton16->isEnabled());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("tolvaro 1.101 [НОВОСТИ]"));
    // Version 0: no version box, the program keeps running.
    EXPECT_EQ(Scripted.Shown.size(), 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.IsFormClosed());
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: SetConnected")));
}

TEST_F(ShellFixture, ConnectedDatabaseEnablesItsButtons)
{
    WriteSetup(CreateDatabase(), QStringLiteral("[GLOBAL]\r\nNoOnLine=1\r\n"));
    TMainForm &form = Open();
    EXPECT_TRUE(Scripted.Shown.isEmpty());
    EXPECT_TRUE(form.ToolButton9->isEnabled());
    EXPECT_TRUE(form.ToolButton12->isEnabled());
    // The order journal is there; NoOnLine keeps the exchange off even when it exists.
    EXPECT_TRUE(form.ToolButton10->isEnabled());
    form.SetDockedFactory(TDockedKind::OrderJornal, [](QWidget *o, QWidget *p) { return new TTestDockedForm(o, p); });
    form.SetDockedFactory(TDockedKind::ImExp, [](QWidget *o, QWidget *p) { return new TTestDockedForm(o, p); });
    EXPECT_TRUE(form.ToolButton10->isEnabled());
    EXPECT_FALSE(form.ToolButton13->isEnabled());
    EXPECT_EQ(form.N7->text(), QStringLiteral("Новое в версии  1.101"));
}

struct TVersionCase {
    const char *stored;
    bool closes;
    const char *shownVersion;
};

class VersionCheckTest : public ShellFixture, public ::testing::WithParamInterface<TVersionCase> {};

TEST_P(VersionCheckTest, OnlyTheProgramVersionWorks)
{
    const TVersionCase c = GetParam();
    const QString db = CreateDatabase();
    SetDBVersion(db, QString::fromLatin1(c.stored));
    WriteSetup(db, QStringLiteral("[GLOBAL]\r\nShowNews=0\r\n"));
    TMainForm &form = Open();
    EXPECT_EQ(form.IsFormClosed(), c.closes);
    const QString text = QStringLiteral("Версия программы (101) не совпадает с версией базы данных (") +
                         QString::fromLatin1(c.shownVersion) + QStringLiteral(").");
    if (c.closes) {
        EXPECT_EQ(Scripted.AllTexts(), QStringList{text + QStringLiteral("\nДальнейшая работа невозможна")});
        EXPECT_EQ(ErrorLog().count(text), 1);
        EXPECT_FALSE(form.isVisible());
    } else {
        EXPECT_TRUE(Scripted.Shown.isEmpty());
        EXPECT_FALSE(ErrorLog().contains(QStringLiteral("Версия программы")));
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.TimerNews->isActive());
        // Only the upgrade turns the what's-new window on.
        const bool upgraded = QString::fromLatin1(c.stored) == QLatin1String("100");
        EXPECT_EQ(GlobalVars->ShowNews, upgraded);
        if (upgraded) {
            EXPECT_EQ(DBModule->GetDBVersion(), 101);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionCheckTest,
                         ::testing::Values(TVersionCase{"99", true, "99"},
                                           // one version behind: upgraded, then equal
                                           TVersionCase{"100", false, "101"}, TVersionCase{"101", false, "101"},
                                           TVersionCase{"102", true, "102"},
                                           // not a number reads as 0: both checks are skipped
                                           TVersionCase{"abc", false, ""}),
                         [](const ::testing::TestParamInfo<TVersionCase> &i) {
                             return std::string("DBVERSION_") + i.param.stored;
                         });

// A database the first build made (at the program's version, without the price list's search table)
// is brought up to date by the start: the table is there with the current rows, nothing asked.
TEST_F(ShellFixture, AnOlderBuildsDatabaseIsBroughtUpToDateAtTheStart)
{
    const QString db = CreateDatabase();
    OlderBuilds::GiveOlderBodies(db, OlderBuilds::FirstBuildBodies());
    OlderBuilds::RunScript(db, QStringLiteral("first-build"));
    ExecOn(db, QStringLiteral("INSERT INTO SUPPLIER (ID, NAME) VALUES (12, 'S')"));
    ExecOn(db, QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, INLASTPRICE) "
                              "VALUES (5, 12, 'A1', 'Аспирин', 1)"));
    WriteSetup(db, QStringLiteral("[GLOBAL]\r\nShowNews=0\r\n"));
    TMainForm &form = Open();
    EXPECT_FALSE(form.IsFormClosed());
    EXPECT_TRUE(Scripted.Shown.isEmpty()) << Scripted.AllTexts().join('\n').toStdString();
    TIBTransaction tr(&DBModule->IBDatabase, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                               QStringLiteral("rec_version")});
    TIBQuery q(&DBModule->IBDatabase, &tr);
    q.SetSQL(QStringLiteral("SELECT LIST(NAMEUP) FROM PRICELIST_SEARCH"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("АСПИРИН"));
    q.Close();
    tr.Commit();
}

// The words of a list loaded before the start (or by another workstation) are written once the program is
// idle.
TEST_F(ShellFixture, AnIdleProgramWritesTheWordsOfTheLoadedLists)
{
    const QString db = CreateDatabase();
    ExecOn(db, QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE) VALUES (12, 'S', 1)"));
    ExecOn(db, QStringLiteral("EXECUTE BLOCK AS BEGIN EXECUTE PROCEDURE PRICE_CLEAR(12); "
                              "INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, INLASTPRICE) "
                              "VALUES (5, 12, 'A1', 'Аспирин таб.', 1); END"));
    WriteSetup(db, QStringLiteral("[GLOBAL]\r\nShowNews=0\r\nNoOnLine=1\r\n"));
    Open();
    EXPECT_TRUE(Scripted.Shown.isEmpty()) << Scripted.AllTexts().join('\n').toStdString();
    auto scalar = [](const QString &Sql) {
        TIBTransaction tr(&DBModule->IBDatabase, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                                   QStringLiteral("rec_version")});
        TIBQuery q(&DBModule->IBDatabase, &tr);
        q.SetSQL(Sql);
        q.Open();
        const QString value = q.Fields(0).AsString();
        q.Close();
        tr.Commit();
        return value;
    };
    QTRY_COMPARE_WITH_TIMEOUT(scalar(QStringLiteral("SELECT COUNT(*) FROM PRICELIST_SEARCH_PENDING")), QStringLiteral("0"),
                              30000);
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(WORD, ' ') FROM (SELECT WORD FROM PRICELIST_SEARCH_NAMES ORDER BY WORD)")),
              QStringLiteral("АСПИРИН ТАБ."));
}

class HandOverTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        QDir().mkpath(DataDir + QStringLiteral("updates"));
        QFile a(DataDir + QStringLiteral("updates/tolvaro1.102.zip"));
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
        a.write("archive");
    }

    // A stub updater that records its arguments and folder.
    void WriteUpdater()
    {
        const QString path = ProgDir + QStringLiteral("Update");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$PWD/args.tmp\"; mv \"$PWD/args.tmp\" \"$PWD/args.txt\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
};

TEST_F(HandOverTest, StartsUpdaterWithoutArgumentsAndClosesSilently)
{
    WriteUpdater();
    WriteSetup(CreateDatabase());
    TMainForm &form = Open();
    EXPECT_TRUE(form.IsFormClosed());
    EXPECT_TRUE(Scripted.Shown.isEmpty()); // no question, no box
    EXPECT_EQ(ReadFile(ProgDir + QStringLiteral("tolvaro1.102.zip")), QStringLiteral("archive"));
    ASSERT_TRUE(WaitForFile(ProgDir + QStringLiteral("args.txt")));
    EXPECT_EQ(ReadFile(ProgDir + QStringLiteral("args.txt")), QStringLiteral("0|"));
    EXPECT_FALSE(QFileInfo::exists(ProgDir + QStringLiteral("ErrorLog.txt")));
    // The close saved setup.ini with the version the updater reads.
    EXPECT_TRUE(ReadFile(ProgDir + QStringLiteral("setup.ini")).contains(QStringLiteral("Version=101")));
}

TEST_F(HandOverTest, MissingUpdaterIsReportedOnceAndTheProgramStarts)
{
    WriteSetup(CreateDatabase());
    TMainForm &form = Open();
    EXPECT_FALSE(form.IsFormClosed());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Scripted.AllTexts(), QStringList{QStringLiteral("Не удалось найти файл Update")});
    EXPECT_EQ(ErrorLog().count(QStringLiteral("Не удалось найти файл Update")), 1);
}

TEST_F(HandOverTest, ArchiveThatCannotBeCopiedIsLoggedAndTheProgramStarts)
{
    WriteUpdater();
    // A folder in the archive's place beside the program keeps the copy from being written.
    ASSERT_TRUE(QDir().mkpath(ProgDir + QStringLiteral("tolvaro1.102.zip")));
    WriteSetup(CreateDatabase());
    TMainForm &form = Open();
    EXPECT_FALSE(form.IsFormClosed());
    EXPECT_TRUE(Scripted.Shown.isEmpty());
    EXPECT_EQ(ErrorLog().count(QStringLiteral("Не удалось скопировать файл обновлений ") + DataDir +
                               QStringLiteral("updates/tolvaro1.102.zip")),
              1);
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(ProgDir + QStringLiteral("args.txt"))); // the updater was not started
}

TEST_F(HandOverTest, UpdaterThatCannotStartIsReportedAndTheProgramStarts)
{
    WriteUpdater();
    QFile(ProgDir + QStringLiteral("Update")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    WriteSetup(CreateDatabase());
    TMainForm &form = Open();
    EXPECT_FALSE(form.IsFormClosed());
    ASSERT_EQ(Scripted.Shown.size(), 1);
    EXPECT_TRUE(Scripted.Shown[0].text.startsWith(QStringLiteral("Запуск Update - ")));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Запуск Update - ")));
}

// Another workstation upgrades the database while this one starts: this one waits with its box painted and
// saying what it waits for. It tries the lock without waiting and takes its events between the tries,
// instead of waiting inside the engine.
TEST_F(ShellFixture, WaitingForAnotherWorkstationsUpgradeKeepsTheBoxPainted)
{
    const QString db = CreateDatabase();
    WriteSetup(db);
    // The other workstation holds the version row as its upgrade does.
    TIBDatabase other;
    TestDatabase::Connect(other, db);
    TIBTransaction hold(&other, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    hold.StartTransaction();
    ASSERT_TRUE(IBHoldRow(&other, &hold, QStringLiteral("SYSINFO"), {{QStringLiteral("AKEY"), QStringLiteral("DBVERSION")}}));
    QElapsedTimer clock, waiting;
    qint64 last = -1, longest = 0;
    QString label;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!hold.InTransaction())
            return;
        const QProgressDialog *box = Form ? Form->findChild<QProgressDialog *>() : nullptr;
        if (!box || !box->isVisible())
            return;
        label = box->labelText();
        if (!waiting.isValid())
            waiting.start();
        const qint64 now = clock.elapsed();
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
        // Two seconds of it, then the other workstation is done.
        if (waiting.elapsed() > 2000)
            hold.Commit();
    });
    clock.start();
    tick.start();
    TMainForm &form = Open();
    tick.stop();
    EXPECT_FALSE(hold.InTransaction()) << "the start did not wait";
    EXPECT_EQ(label, UpgradeWaitText);
    EXPECT_LT(longest, 800) << "the window took no events for " << longest << " ms while it waited";
    EXPECT_FALSE(form.IsFormClosed());
    EXPECT_TRUE(Scripted.Shown.isEmpty()) << Scripted.AllTexts().join('\n').toStdString();
}

// What the updater could not do reaches the user once, at the next start with a window.
TEST_F(ShellFixture, UpdateFailureIsShownOnceAtTheNextStart)
{
    const QString failure = ProgDir + QStringLiteral("UpdateFailure.txt");
    {
        QFile f(failure);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CodePage::ToCp1251(QStringLiteral("Исполняемый файл не запускается (поврежден или отсутствует)\r\n"
                                                  "Ошибка запуска внешнего приложения\r\n")));
    }
    WriteSetup(CreateDatabase());
    Open();
    EXPECT_EQ(Scripted.Texts(Kind::Error),
              QStringList{QStringLiteral("Исполняемый файл не запускается (поврежден или отсутствует)\n"
                                         "Ошибка запуска внешнего приложения")});
    EXPECT_FALSE(QFileInfo::exists(failure));
    Form.reset();
    Scripted.Shown.clear();
    Open();
    EXPECT_TRUE(Scripted.Shown.isEmpty());
}

// An Update checks this version and keeps a copy of the embedded database: the version's word comes
// once the database is at its version, so the failure of the upgrade is told and the update taken back
// with the database. Without a copy (a server's database) the version tells that it works before the
// database's version changes; what fails after that is its own to report, in its box.
TEST_F(ShellFixture, UpdaterHearsBeforeTheDatabaseVersionChangesWhenNoCopyIsKept)
{
    const QString ready = ProgDir + QLatin1String(TUpdater::ReadyFileName);
    const QString mismatch = QStringLiteral("Версия программы (101) не совпадает с версией базы данных (100).");
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "copy kept" : "no copy");
        const QString db = CreateDatabase();
        SetDBVersion(db, QStringLiteral("100"));
        QFile journal(ProgDir + QLatin1String(TUpdater::JournalFileName));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
        journal.write("started\n=Tolvaro\n" + (kept ? "*" + QFile::encodeName(db) + "\n" : QByteArray()));
        journal.close();
        QFile copy(ProgDir + QLatin1String(TUpdater::DatabaseCopyName));
        if (kept) {
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.close();
        }
        QFile::remove(ready);
        // The version's own step fails: the database refuses the new version number.
        TIBDatabase other;
        TestDatabase::Connect(other, db);
        TIBTransaction ddl(&other, {QStringLiteral("read_committed"), QStringLiteral("rec_version")});
        TIBQuery refuse(&other, &ddl);
        refuse.SetSQL(QStringLiteral("CREATE TRIGGER SYSINFO_REFUSE_VERSION FOR SYSINFO BEFORE UPDATE AS BEGIN "
                                     "IF (NEW.AKEY = 'DBVERSION' AND NEW.AVALUE <> OLD.AVALUE) THEN "
                                     "NEW.AVALUE = 1 / 0; END"));
        refuse.ExecSQL();
        ddl.Commit();

        WriteSetup(db, QStringLiteral("[GLOBAL]\r\nShowNews=0\r\n"));
        Scripted.Shown.clear();
        TMainForm &form = Open();
        EXPECT_TRUE(form.IsFormClosed());
        EXPECT_TRUE(Scripted.Texts(Kind::Error).contains(mismatch + QStringLiteral("\nДальнейшая работа невозможна")))
            << Scripted.AllTexts().join('\n').toStdString();
        QFile word(ready);
        ASSERT_TRUE(word.open(QIODevice::ReadOnly)) << "the version said nothing";
        EXPECT_EQ(QString::fromUtf8(word.readAll()), kept ? mismatch : QString());
        other.Close();
        Form.reset();
        QFile::remove(copy.fileName());
    }
}

// "Закрыть программу?" is open when a termination request comes: the box goes, and the program
// closes as if the answer had been yes, with its settings saved.
TEST_F(ShellFixture, TerminationRequestWithTheClosingQuestionOpenCloses)
{
    WriteSetup(CreateDatabase());
    TMainForm &form = Open();
    bool closed = false;
    QObject::connect(&form, &TMainForm::Closed, &form, [&] { closed = true; });
    Dialogs::TQtDialogs real;
    Dialogs::TDialogProvider *scripted = Dialogs::SetProvider(&real);
    QTimer::singleShot(0, &form, [&] { form.close(); });
    // The request once the question shows.
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, &form, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            box && box->text() == Question) {
            ask.stop();
            form.TerminationRequested();
        }
    });
    ask.start(20);
    QTimer::singleShot(30000, &form, [] { Dialogs::CloseOpen(); ADD_FAILURE() << "the question stayed open"; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 30000));
    Dialogs::SetProvider(scripted);
    EXPECT_TRUE(form.IsFormClosed());
    EXPECT_TRUE(ReadFile(ProgDir + QStringLiteral("setup.ini")).contains(QStringLiteral("Version=101")));
}

// A termination request while work runs is kept: the program closes, without the question, once the
// work has stopped.
TEST_F(ShellFixture, TerminationRequestWhileBusyClosesOnceTheWorkHasStopped)
{
    WriteSetup(CreateDatabase());
    TMainForm &form = Open();
    auto busy = std::make_unique<TBusyGuard>(&form);
    form.TerminationRequested();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.IsFormClosed());
    busy.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.IsFormClosed(); }, 30000));
    EXPECT_TRUE(Scripted.Shown.isEmpty());
}

// The closing box of a finished exchange is open, its work still holds the window: a termination
// request closes the box and then the program.
TEST_F(ShellFixture, TerminationRequestClosesAnOpenBox)
{
    WriteSetup(CreateDatabase());
    TMainForm &form = Open();
    Dialogs::TQtDialogs real;
    Dialogs::TDialogProvider *scripted = Dialogs::SetProvider(&real);
    QTimer::singleShot(300, &form, [&] { form.TerminationRequested(); });
    // Were the box to stay, the test fails instead of waiting for ever.
    QTimer::singleShot(30000, &form, [] { Dialogs::CloseOpen(); ADD_FAILURE() << "the box stayed open"; });
    {
        TBusyGuard busy(&form);
        Dialogs::ShowInfo(QStringLiteral("Процесс получения данных завершен"), &form);
    }
    Dialogs::SetProvider(scripted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.IsFormClosed(); }, 30000));
}

TEST_F(ShellFixture, CommandLineModesRunTheFolderOperationAndEndByThemselves)
{
    const QString db = CreateDatabase();
    const struct {
        QStringList args;
        QString call;
    } cases[] = {
        {{QStringLiteral("eo"), QStringLiteral(" /tmp/out ")}, QStringLiteral("EO /tmp/out/")},
        {{QStringLiteral(" IO"), QStringLiteral("/tmp/in/")}, QStringLiteral("IO /tmp/in/")},
        {{QStringLiteral("Ep"), QStringLiteral("/tmp/p"), QStringLiteral("extra")}, QStringLiteral("EP /tmp/p/")},
    };
    for (const auto &c : cases) {
        WriteSetup(db, QStringLiteral("[GLOBAL]\r\nShowNews=1\r\n"));
        TTestDockedForm::Calls.clear();
        Form = std::make_unique<TMainForm>(c.args);
        Form->SetDockedFactory(TDockedKind::ImExp, [](QWidget *o, QWidget *p) { return new TTestDockedForm(o, p); });
        Form->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(TTestDockedForm::Calls, QStringList{c.call});
        EXPECT_TRUE(Form->IsFormClosed());
        EXPECT_TRUE(Scripted.Shown.isEmpty());
        Form.reset();
    }
}

// Nobody reads a box in a command-line run: what the start-up schema check could not make (a procedure
// another connection is changing meanwhile) goes to the error log, and the run ends by itself.
TEST_F(ShellFixture, ACommandLineRunLogsWhatTheStartLeftUndone)
{
    const QString db = CreateDatabase();
    OlderBuilds::GiveOlderBodies(db, {QStringLiteral("REFUSALS_DEL")});
    WriteSetup(db);
    TIBDatabase other;
    TestDatabase::Connect(other, db);
    TIBTransaction tr(&other, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    TIBQuery q(&other, &tr);
    q.SetParamCheck(false);
    q.SetSQL(QStringLiteral("CREATE OR ALTER PROCEDURE REFUSALS_DEL (IN_ID INTEGER) AS BEGIN END"));
    q.ExecSQL();
    Form = std::make_unique<TMainForm>(QStringList{QStringLiteral("EO"), DataDir});
    Form->SetDockedFactory(TDockedKind::ImExp, [](QWidget *o, QWidget *p) { return new TTestDockedForm(o, p); });
    Form->show();
    QCoreApplication::processEvents();
    tr.Rollback();
    EXPECT_TRUE(Form->IsFormClosed());
    EXPECT_TRUE(Scripted.Shown.isEmpty()) << Scripted.AllTexts().join('\n').toStdString();
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Не удалось обновить структуру базы данных (REFUSALS_DEL).")))
        << ErrorLog().toStdString();
}

TEST_F(ShellFixture, CommandLineWithoutExchangeWindowLogsAndCloses)
{
    // Not even the connect error is shown: the run must end by itself.
    WriteSetup(DataDir + QStringLiteral("missing.fdb"));
    TMainForm &form = Open({QStringLiteral("IO"), DataDir});
    EXPECT_TRUE(form.IsFormClosed());
    EXPECT_TRUE(Scripted.Shown.isEmpty());
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Режим командной строки IO не выполнен: нет подключения к БД")));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Не удалось подключится к БД")));
    EXPECT_EQ(form.ExitCode(), 1);
    ImpExpLog::Flush();
    const QString log = ReadFile(ProgDir + QStringLiteral("ImpExpLog.txt"));
    EXPECT_TRUE(log.contains(QStringLiteral("###Режим командной строки IO не выполнен: нет подключения к БД (Не удалось "
                                            "подключится к БД")))
        << log.toStdString();
}

TEST_F(ShellFixture, UnknownCommandDoesNothing)
{
    WriteSetup(CreateDatabase());
    TMainForm &form = Open({QStringLiteral("XX"), DataDir});
    EXPECT_FALSE(form.IsFormClosed());
    EXPECT_TRUE(Scripted.Shown.isEmpty());
}

// The real executable in a program folder of its own, with its own temp folder.
class ProgramProcessTest : public ShellFixture {
protected:
    void Start(const QStringList &Arguments)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVARO_EXE), ProgDir + QStringLiteral("Tolvaro")));
        WriteSetup(CreateDatabase());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), Temp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Temp.path());
        Process.setProcessEnvironment(env);
        Process.start(ProgDir + QStringLiteral("Tolvaro"), Arguments);
        ASSERT_TRUE(Process.waitForStarted());
    }

    // Starts the program with the preloaded user (tests/shell/preload) told by Variable to create File, and
    // waits until it has.
    void StartWatched(const QString &Variable, const QString &File)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), Temp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Temp.path());
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PRESS_EXIT_LIB));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
        env.insert(Variable, File);
        Process.setProcessEnvironment(env);
        Process.start(ProgDir + QStringLiteral("Tolvaro"), QStringList());
        ASSERT_TRUE(Process.waitForStarted());
        ASSERT_TRUE(WaitForFile(File, 60000)) << "it did not show";
        ASSERT_EQ(Process.state(), QProcess::Running);
    }

    void ExpectEndedCleanly()
    {
        EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Process.exitCode(), 0);
        EXPECT_TRUE(ReadFile(ProgDir + QStringLiteral("setup.ini")).contains(QStringLiteral("Version=101")));
        // The lock went with the process.
        TSingleInstance next(Temp.path());
        EXPECT_TRUE(next.TryLock());
    }

    QTemporaryDir Temp;
    QProcess Process;
};

TEST_F(ProgramProcessTest, CommandLineRunEndsByItself)
{
    Start({QStringLiteral("EO"), DataDir});
    ASSERT_TRUE(Process.waitForFinished(30000)) << "the program did not end";
    ExpectEndedCleanly();
    EXPECT_EQ(Process.exitCode(), 0) << ReadFile(ProgDir + QStringLiteral("ImpExpLog.txt")).toStdString();
    // The mode reached the data exchange window: its outcome is in the exchange log.
    EXPECT_FALSE(ErrorLog().contains(QStringLiteral("Режим командной строки EO недоступен")));
    EXPECT_FALSE(ReadFile(ProgDir + QStringLiteral("ImpExpLog.txt")).isEmpty());
}

TEST_F(ProgramProcessTest, CommandLineRunWhileTheProgramRunsEndsWithoutABox)
{
    TSingleInstance running(Temp.path());
    ASSERT_TRUE(running.TryLock());
    Start({QStringLiteral("EO"), DataDir});
    ASSERT_TRUE(Process.waitForFinished(15000)) << "the second copy did not end";
    EXPECT_EQ(Process.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(Process.readAllStandardError()).contains(QStringLiteral("Программа уже запущена")));
    EXPECT_FALSE(QFileInfo::exists(ProgDir + QStringLiteral("ErrorLog.txt")));
    // A scheduler's run reads its outcome in the exchange log.
    const QString log = ReadFile(ProgDir + QStringLiteral("ImpExpLog.txt"));
    EXPECT_TRUE(log.contains(QStringLiteral("###Режим командной строки EO не выполнен: программа уже запущена"))) << log.toStdString();
}

TEST_F(ProgramProcessTest, UnreadableSetupEndsACommandLineRunWithItsError)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVARO_EXE), ProgDir + QStringLiteral("Tolvaro")));
    ASSERT_TRUE(QDir().mkpath(ProgDir + QStringLiteral("setup.ini"))); // a folder where the file should be
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), Temp.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Temp.path());
    Process.setProcessEnvironment(env);
    Process.start(ProgDir + QStringLiteral("Tolvaro"), {QStringLiteral("EO"), DataDir});
    ASSERT_TRUE(Process.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Process.exitCode(), 1);
    // The reason in Russian, after the file's name.
    const QString error = QString::fromLocal8Bit(Process.readAllStandardError());
    const QString reason = error.section(QStringLiteral("setup.ini: "), 1).trimmed();
    ASSERT_FALSE(reason.isEmpty()) << error.toStdString();
    EXPECT_EQ(reason.at(0).script(), QChar::Script_Cyrillic) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("directory"))) << error.toStdString();
    const QString log = ReadFile(ProgDir + QStringLiteral("ImpExpLog.txt"));
    EXPECT_TRUE(log.contains(QStringLiteral("###Режим командной строки EO не выполнен: ")) && log.contains(reason))
        << log.toStdString();
    TSingleInstance next(Temp.path());
    EXPECT_TRUE(next.TryLock());
}

TEST_F(ProgramProcessTest, TerminationRequestAtAnyMomentOfTheStartEndsCleanly)
{
    // From the moment the program holds its lock, through connecting (a connect error box is up in the
    // rounds without a database) and the splash, to the main window. Whatever the machine's speed: once the
    // main window is being built, it is closed without the question and the settings are saved.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVARO_EXE), ProgDir + QStringLiteral("Tolvaro")));
    const QString database = CreateDatabase();
    const QString lock = Temp.filePath(QStringLiteral("MutexTolvaro.lock"));
    for (const bool withDatabase : {true, false}) {
        for (const int moment : {0, 200, 1000, 4000}) {
            SCOPED_TRACE(QStringLiteral("database %1, %2 ms").arg(withDatabase).arg(moment).toStdString());
            WriteSetup(withDatabase ? database : DataDir + QStringLiteral("missing.fdb"));
            QDir(ProgDir + QStringLiteral("temp")).removeRecursively();
            QFile::remove(lock);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("TMPDIR"), Temp.path());
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Temp.path());
            Process.setProcessEnvironment(env);
            Process.start(ProgDir + QStringLiteral("Tolvaro"), QStringList());
            ASSERT_TRUE(Process.waitForStarted());
            ASSERT_TRUE(WaitForFile(lock, 30000));
            QTest::qWait(moment);
            const bool building = QFileInfo::exists(ProgDir + QStringLiteral("temp"));
            ASSERT_EQ(Process.state(), QProcess::Running);
            Process.terminate();
            ASSERT_TRUE(Process.waitForFinished(30000)) << "the program ignored the termination request";
            EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(Process.exitCode(), 0);
            if (building) {
                EXPECT_TRUE(ReadFile(ProgDir + QStringLiteral("setup.ini")).contains(QStringLiteral("Version=101")));
            }
            TSingleInstance next(Temp.path());
            EXPECT_TRUE(next.TryLock());
        }
    }
}

// The running program's user has pressed "Выход" and "Закрыть программу?" is open when the program is
// asked to end (as at the end of the desktop session): it ends within seconds as a closing without the
// question does, settings saved, the database and the lock let go.
TEST_F(ProgramProcessTest, TerminationRequestWithTheClosingQuestionOpenEndsTheProgram)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVARO_EXE), ProgDir + QStringLiteral("Tolvaro")));
    const QString database = CreateDatabase();
    WriteSetup(database);
    StartWatched(QStringLiteral("TOLVARO_TEST_QUESTION_SHOWN"), Temp.filePath(QStringLiteral("question-shown")));
    if (HasFatalFailure())
        return;

    Process.terminate();
    ASSERT_TRUE(Process.waitForFinished(30000)) << "the program ignored the termination request";
    ExpectEndedCleanly();
    TIBDatabase db;
    TestDatabase::Connect(db, database);
    EXPECT_TRUE(db.Connected());
}

// The program is asked to end (a termination request, the end of the session) while a box of its start
// is open and the next version waits in the data folder: it ends, and nothing hands the update over; the
// archive waits for the next start.
TEST_F(ProgramProcessTest, TerminationRequestAtAStartBoxHandsNothingOver)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVARO_EXE), ProgDir + QStringLiteral("Tolvaro")));
    WriteSetup(CreateDatabase());
    {
        QFile failure(ProgDir + QLatin1String(TUpdater::FailureFileName));
        ASSERT_TRUE(failure.open(QIODevice::WriteOnly));
        failure.write(CodePage::ToCp1251(QStringLiteral("Подпись архива не совпадает\r\n")));
    }
    ASSERT_TRUE(QDir().mkpath(DataDir + QStringLiteral("updates")));
    const QString archive = DataDir + QStringLiteral("updates/tolvaro1.102.zip");
    {
        QFile a(archive);
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
        a.write("archive");
        QFile updater(ProgDir + QStringLiteral("Update"));
        ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
        updater.write("#!/bin/sh\n: > \"$PWD/update-ran\"\n");
        updater.close();
        updater.setPermissions(updater.permissions() | QFile::ExeOwner);
    }
    StartWatched(QStringLiteral("TOLVARO_TEST_BOX_SHOWN"), Temp.filePath(QStringLiteral("box-shown")));
    if (HasFatalFailure())
        return;

    Process.terminate();
    ASSERT_TRUE(Process.waitForFinished(30000)) << "the program ignored the termination request";
    ExpectEndedCleanly();
    EXPECT_FALSE(QFileInfo::exists(ProgDir + QStringLiteral("tolvaro1.102.zip"))) << "the update was handed over";
    EXPECT_FALSE(QFileInfo::exists(ProgDir + QStringLiteral("update-ran")));
    EXPECT_TRUE(QFileInfo::exists(archive));
}

TEST_F(ShellFixture, CloseAsksEmptiesTempFilesAndSavesSettings)
{
    WriteSetup(CreateDatabase(), QStringLiteral("[Scale]\r\nProceRound=1\r\n"));
    TMainForm &form = Open();
    const QString temp = ProgDir + QStringLiteral("temp/");
    QDir().mkpath(temp + QStringLiteral("sub"));
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("order.zip"), QStringLiteral("sub/keep.txt")}) {
        QFile f(temp + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    GlobalVars->ProceRound = 0;

    Scripted.AnswerButton(Button::No);
    EXPECT_FALSE(form.close());
    EXPECT_EQ(Scripted.Texts(Kind::Question), QStringList{Question});
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("a.txt")));

    Scripted.AnswerButton(Button::Yes);
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(form.IsFormClosed());
    EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("sub/keep.txt")));
    EXPECT_EQ(GlobalVars, nullptr);
    EXPECT_TRUE(ReadFile(ProgDir + QStringLiteral("setup.ini")).contains(QStringLiteral("ProceRound=0")));
}

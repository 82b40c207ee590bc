// The receive sequence, the receive actions of one supplier and the additional-information
// actions, headless on a fixture database with the mail and incoming steps recorded.
#include "core/CodePage.h"
#include "dbmodule/DBModuleFixture.h"
#include "exchange/FtpTestServer.h"
#include "exchange/MailServers.h"
#include "exchange/MailTestSupport.h"
#include "core/TerminationRequest.h"
#include "exchange/ExportNaklDataModuleUnit.h"
#include "exchange/ImportUnit.h"
#include "exchange/ReceiveDataUnit.h"
#include "support/TestText.h"
#include "support/ZipTestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The mail step is replaced by a recorder, while the other steps of the runner work on the
// fixture's database and folders. Calls keeps the order of fetches, folder visits and list
// refreshes; Log keeps each line with "!" for a header and "#" for an error, and the tests compare
// against these marks.
class ReceiveDataTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        // 3 and 4: own mailboxes (4 without a password); 6: a distributor's program without a module;
        // 8: the common mailbox; 9: inactive.
        const char *rows[] = {
            "INSERT INTO SUPPLIER (ID, NAME, SACTIVE, RECEIVE_MAIL_MODE, EMAILPOPSRV, EMAILUSER, EMAILPASS) "
            "VALUES (3, 'Three', 1, 0, 'pop3', 'u3', 'p3')",
            "INSERT INTO SUPPLIER (ID, NAME, SACTIVE, RECEIVE_MAIL_MODE, EMAILPOPSRV, EMAILUSER) "
            "VALUES (4, 'Four', 1, 0, 'pop4', 'u4')",
            "INSERT INTO SUPPLIER (ID, NAME, SACTIVE, RECEIVE_MAIL_MODE) VALUES (6, 'Six', 1, 1)",
            "INSERT INTO SUPPLIER (ID, NAME, SACTIVE, RECEIVE_MAIL_MODE) VALUES (8, 'Eight', 1, 2)",
            "INSERT INTO SUPPLIER (ID, NAME, SACTIVE, RECEIVE_MAIL_MODE, EMAILPOPSRV, EMAILUSER, EMAILPASS) "
            "VALUES (9, 'Nine', 0, 0, 'p', 'u', 'p')",
        };
        for (const char *sql : rows)
            Exec(QString::fromLatin1(sql));
        // The common mailbox gets a server, a user and a port but no MLPASSWORD. Runs of the whole
        // sequence therefore count it as not filled in, and a test that wants it fetched adds the
        // password itself.
        PutSysInfo(QStringLiteral("MLPOP3HOST"), QStringLiteral("pop.common"));
        PutSysInfo(QStringLiteral("MLUSERNAME"), QStringLiteral("common"));
        PutSysInfo(QStringLiteral("MLPOP3PORT"), QStringLiteral("1110"));
        CloseCheck();
        Module->SetConnected(true);

        // An FTP port nobody listens on: the FTP step fails quickly.
        Vars->FTPHost = QStringLiteral("127.0.0.1");
        Vars->FTPPort = TPop3Server::FreePort();
        // Stops the set-up if no free port was found, since the tests count on a refused
        // connection there.
        ASSERT_GT(Vars->FTPPort, 0);

        RegisterReceiveOperations();
        // ReceiveSteps() is shared by the whole process, so this replacement stays until TearDown
        // puts the default steps back. A recorded call looks like "mail 3 pop3:110 u3 p3 own"; the
        // values are filled in by one arg() call, so a percent sign in one of them is not taken
        // for a place mark.
        ReceiveSteps().ReceiveMail = [this](TExchangeContext &, int ID, const QString &Host, const QString &Port,
                                            const QString &User, const QString &Password, bool Own) {
            Calls << QStringLiteral("mail %1 %2:%3 %4 %5 %6")
                         .arg(ID)
                         .arg(Host, Port, User, Password, Own ? QStringLiteral("own") : QStringLiteral("common"));
        };
        Runner = std::make_unique<TExchangeRunner>(true);
        // Unlike a single mark, both can stand together: a line that is header and error starts
        // with "!#". The name of a visited supplier is cut out of the line itself: "Импорт
        // документов от (Eight)" gives "Eight)" after the bracket and "Eight" without its last
        // character.
        Runner->Context.OnLog = [this](const QString &M, bool H, bool E) {
            Log << (H ? QStringLiteral("!") : QString()) + (E ? QStringLiteral("#") : QString()) + M;
            // The dispatcher's visit of a supplier's incoming folder.
            if (M.contains(U("Импорт документов от (")))
                Calls << QStringLiteral("incoming ") + M.section(QLatin1Char('('), 1).chopped(1);
        };
        Runner->Context.OnRefreshSuppliers = [this] { Calls << QStringLiteral("refresh"); };
    }
    // The runner goes first because its callbacks write into members of this fixture. The default
    // steps are put back so that a later test does not call a recorder that is gone.
    void TearDown() override
    {
        Runner.reset();
        ReceiveSteps() = TReceiveSteps();
        DBModuleFixture::TearDown();
    }

    // Looks for a whole line with its marks, not for a part of one. A line that is not there gives
    // -1, so "at least 0" means logged and "below 0" means not logged.
    int IndexOf(const QString &Line) const { return int(Log.indexOf(Line)); }
    // Texts of the boxes of every kind in the order they were shown, so a test can also prove that
    // nothing else came up.
    QStringList Boxes() const
    {
        QStringList texts;
        for (const auto &s : Script->Shown)
            texts << s.text;
        return texts;
    }

    std::unique_ptr<TExchangeRunner> Runner;
    QStringList Calls, Log;
};

// Of the suppliers set up, only Three can be fetched: Four has no password, Six gets its data from
// a program, Eight uses the common mailbox and Nine is inactive. The visits to the incoming
// folders still include all active ones, in the order of their names and not of their IDs.
TEST_F(ReceiveDataTest, WholeSequenceRunsEveryStepInOrder)
{
    Script->AnswerButton(Dialogs::Button::Ok);
    ASSERT_TRUE(Runner->Run({TExchangeAction::ReceiveAll}));

    // Port 110 was not given for Three; it is filled in for a server stored without a port.
    EXPECT_EQ(Calls, QStringList({QStringLiteral("mail 3 pop3:110 u3 p3 own"), QStringLiteral("incoming Eight"),
                                  QStringLiteral("incoming Four"), QStringLiteral("incoming Six"),
                                  QStringLiteral("incoming Three"), QStringLiteral("refresh")}));
    const int own = IndexOf(U("!Начат процесс получения почты от Three из \"индивидуального\" почтового ящика"));
    const int missing = IndexOf(U("!#Не указан почтовый пароль \"индивидуального\" почтового ящика"));
    const int common = IndexOf(U("!#Не указан почтовый пароль \"общего\" почтового ящика"));
    const int program = IndexOf(U("!Начат процесс импорта данных из програмы эл.заказов Six"));
    const int noModule = IndexOf(U("#Модуль импорта отсутствует"));
    const int incoming = IndexOf(U("!Начат процесс обработки входящей почты"));
    // The first line is checked for being there at all, and each further one for coming after the
    // one before. A missing line would give -1 and break the chain at its place.
    EXPECT_GE(own, 0);
    EXPECT_GT(missing, own);
    EXPECT_GT(common, missing);
    EXPECT_GT(program, common);
    EXPECT_GT(noModule, program);
    EXPECT_GT(incoming, noModule);
    EXPECT_EQ(Log.first(), U("!Начат процесс получения почты"));
    EXPECT_GE(IndexOf(U("!Начат процесс получения почты от ВСЕХ поставщиков из \"индивидуальных\" почтовых ящиков")), 0);
    EXPECT_GE(IndexOf(U("Закончен процесс получения почты от ВСЕХ поставщиков из \"индивидуальных\" почтовых ящиков")), 0);
    // Eight uses the common mailbox and must not show up among the own ones.
    EXPECT_FALSE(Log.join(QLatin1Char('\n')).contains(U("почты от Eight")));
    EXPECT_FALSE(Log.join(QLatin1Char('\n')).contains(QStringLiteral("Nine")));
    // The unreachable FTP server is logged and the sequence still ends with its box.
    bool ftpError = false;
    // The search begins at the handling of incoming mail because the FTP step comes after it. Only
    // the error mark and the letters FTP are asked for, since the text of a refused connection
    // depends on the system.
    for (int i = incoming; i < Log.size(); ++i)
        ftpError = ftpError || (Log[i].contains(QLatin1Char('#')) && Log[i].contains(QStringLiteral("FTP"), Qt::CaseInsensitive));
    EXPECT_TRUE(ftpError) << Log.join(QLatin1Char('\n')).toStdString();
    // The closing box names what the fixture's settings left undone.
    const QStringList warning = Script->Texts(Dialogs::Kind::Warning).value(0).split(QLatin1Char('\n'));
    // value(0) gives an empty text instead of failing when no warning was shown, so the checks
    // report it. The 2 mailboxes are the one of Four and the common one, both without a password;
    // the 1 price list is that of Six, which has no import module.
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_EQ(warning.value(0), U("Процесс получения данных завершен с ошибками."));
    EXPECT_TRUE(warning.contains(U("Не проверено почтовых ящиков (не заполнены настройки): 2."))) << Boxes().join('\n').toStdString();
    EXPECT_TRUE(warning.contains(U("Не загружено прайс-листов из программ поставщиков: 1."))) << Boxes().join('\n').toStdString();
}

// "Получить" makes the incoming folders of the active suppliers, so files can be dropped there.
TEST_F(ReceiveDataTest, ReceivingMakesTheIncomingFoldersOfActiveSuppliers)
{
    Exec(QStringLiteral("UPDATE SUPPLIER SET INMAILBOX = 'three' WHERE ID = 3"));
    // This name leads out of the imp folder: imp/../four would be "four" beside it. No folder is
    // expected at that place, nor one for Four inside imp.
    Exec(QStringLiteral("UPDATE SUPPLIER SET INMAILBOX = '../four' WHERE ID = 4"));
    Exec(QStringLiteral("UPDATE SUPPLIER SET INMAILBOX = 'nine' WHERE ID = 9"));
    CloseCheck();
    // Set inside the mail step, which proves that the folder is there before the first letter is
    // fetched and not just at the end of the run.
    bool madeBeforeMail = false;
    ReceiveSteps().ReceiveMail = [&](TExchangeContext &, int, const QString &, const QString &, const QString &,
                                     const QString &, bool) {
        madeBeforeMail = QFileInfo(Dir.filePath(QStringLiteral("imp/three/in"))).isDir();
    };
    Script->AnswerButton(Dialogs::Button::Ok);
    Runner->Run({TExchangeAction::ReceiveAll});
    EXPECT_TRUE(madeBeforeMail);
    EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("imp/three/in"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("imp/nine")))); // inactive
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("four"))));
    // The full list of folders is compared, so a folder made under some other name would be
    // noticed too.
    EXPECT_EQ(QDir(Dir.filePath(QStringLiteral("imp"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("three")});
    // The folder just made is also visited in the same run, and its path is logged with the
    // closing slash.
    EXPECT_GE(IndexOf(U("Проверка содержания каталога (") + Dir.filePath(QStringLiteral("imp/three/in/")) + ")"), 0)
        << Log.join(QLatin1Char('\n')).toStdString();
}

// A received file that is not stored turns the closing box into a warning that counts such files.
TEST_F(ReceiveDataTest, FilesNotStoredAreCountedInTheClosingBox)
{
    Exec(QStringLiteral("UPDATE SUPPLIER SET INMAILBOX = 'three' WHERE ID = 3"));
    CloseCheck();
    // The recorder in place of the mail step delivers nothing, so the file is laid into the
    // incoming folder by hand. Three has a complete account, which leaves this file as the one
    // failure of the run.
    QDir().mkpath(Dir.filePath(QStringLiteral("imp/three/in")));
    QFile f(Dir.filePath(QStringLiteral("imp/three/in/nakl.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[header]\r\n[body]\r\n"); // an invoice without lines
    f.close();
    Script->AnswerButton(Dialogs::Button::Ok);
    Runner->Run({TExchangeAction::ReceiveOwnMail, 3, QStringLiteral("Three")});
    EXPECT_TRUE(Script->Texts(Dialogs::Kind::Information).isEmpty());
    // The whole text is compared: with no other kind of failure the box has exactly one counting
    // line between its heading and the pointer to the log.
    EXPECT_EQ(Script->Texts(Dialogs::Kind::Warning),
              QStringList{U("Процесс получения данных Three завершен с ошибками.\nНе загружено файлов: 1.\n"
                            "Причины указаны в журнале обмена.")})
        << Log.join(QLatin1Char('\n')).toStdString();
}

// An FTP download that fails counts in the closing box like a file not stored.
TEST_F(ReceiveDataTest, FailedFtpDownloadsAreCountedInTheClosingBox)
{
    const QString server = Dir.filePath(QStringLiteral("ftp")) + QLatin1Char('/');
    QDir().mkpath(server + QStringLiteral("logo"));
    {
        // The inner block closes the file, so all its bytes are on the disk before the server is
        // started on the folder.
        QFile f(server + QStringLiteral("logo/logo.bmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200000, 'b'));
    }
    Vars->FTPUser = FtpTest::User;
    Vars->FTPPassword = FtpTest::Password;
    FtpTest::TFtpServer ftp(server, 50000);
    ASSERT_GT(ftp.Port, 0) << "the FTP server did not start";
    Vars->FTPPort = ftp.Port;
    ASSERT_TRUE(Runner->Run({TExchangeAction::ReceiveAll}));
    // One line for the one file: the failed download is logged once.
    EXPECT_EQ(Log.filter(U("#Не удалось получить файл logo/logo.bmp (")).size(), 1) << Log.join('\n').toStdString();
    // The other suppliers of the fixture have failures of their own; the download is the one file.
    ASSERT_EQ(Boxes().size(), 1);
    // The box also names mailboxes and price lists of the other suppliers, so only parts of it are
    // compared. The line breaks on both sides make the count a whole line, so that "11." would not
    // pass for "1.".
    EXPECT_TRUE(Boxes()[0].startsWith(U("Процесс получения данных завершен с ошибками.\n")));
    EXPECT_TRUE(Boxes()[0].contains(U("\nНе загружено файлов: 1.\n"))) << Boxes()[0].toStdString();
}

// The last step against a live FTP server: the update archive arrives in the data folder.
TEST_F(ReceiveDataTest, SequenceEndsWithTheFtpExchange)
{
    const QString server = Dir.filePath(QStringLiteral("server/"));
    // Each folder is made on the server first, as a folder that cannot be opened is an error of
    // its own in the log.
    for (const char *f : {"updates", "home", "baners", "logo", "templates", "info", "clients"})
        QDir().mkpath(server + QLatin1String(f));
    Vars->ProgramID = 77;
    Vars->FTPUser = FtpTest::User;
    Vars->FTPPassword = FtpTest::Password;
    FtpTest::TFtpServer ftp(server);
    ASSERT_GT(ftp.Port, 0) << "the FTP server did not start";
    // The port is known only once the server runs, so it replaces the dead one from SetUp here.
    Vars->FTPPort = ftp.Port;
    {
        QFile f(server + QStringLiteral("home/index.htm"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    }
    Script->AnswerButton(Dialogs::Button::Ok);
    Runner->Run({TExchangeAction::ReceiveAll});
    // The server's home folder is mirrored under DBFilesPath with the same name, so the page is
    // looked for at home/index.htm there.
    EXPECT_TRUE(QFile::exists(Vars->DBFilesPath + QStringLiteral("home/index.htm"))) << Log.join(QLatin1Char('\n')).toStdString();
    const int start = IndexOf(U("!Проверка обновлений (FTP)"));
    EXPECT_GT(start, IndexOf(U("!Закончен процесс обработки входящей почты")));
    // The end of the FTP exchange is the last line of the log: nothing is logged by a later step.
    EXPECT_EQ(Log.last(), U("!Проверка обновлений завершена (FTP)"));
    ASSERT_EQ(Boxes().size(), 1);
    // Only the beginning is compared, because the suppliers of the fixture leave mailboxes undone
    // and the box goes on with their counts.
    EXPECT_TRUE(Boxes()[0].startsWith(U("Процесс получения данных завершен"))) << Boxes()[0].toStdString();
}

// The mail client's own step: the common mailbox on loopback, its attachment taken in by the
// dispatcher in the same run.
TEST_F(ReceiveDataTest, CommonMailboxThroughTheMailClientAndTheDispatcher)
{
    // Takes the recorder from SetUp out again, so the letter really is fetched by the mail client.
    ReceiveSteps() = TReceiveSteps();
    // The address is the one the letter below is sent from, which ties it to supplier 8; INMAILBOX
    // names the folder where the attachment lands.
    Exec(QStringLiteral("UPDATE SUPPLIER SET FROMADDRPATH = 'price@eight.ru', INMAILBOX = 'eight' WHERE ID = 8"));
    TPop3Server pop(QStringLiteral("common"), QStringLiteral("pop-secret-9"));
    pop.Add(FixtureMessage("price@eight.ru", "Price", QDateTime::currentDateTime().addSecs(-600), "m1@eight.ru",
                           {{"note.txt", "nothing to recognise"}}));
    // The letter is put into the mailbox before the server starts, and the settings are written
    // after it, because the port is known only then.
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    PutSysInfo(QStringLiteral("MLPOP3HOST"), QStringLiteral("127.0.0.1"));
    PutSysInfo(QStringLiteral("MLPOP3PORT"), QString::number(pop.Port));
    PutSysInfo(QStringLiteral("MLPASSWORD"), QStringLiteral("pop-secret-9"));
    CloseCheck();
    for (const char *sub : {"in", "copy", "arh"})
        QDir().mkpath(Vars->AppPath + QStringLiteral("imp/eight/") + QLatin1String(sub));

    Script->AnswerButton(Dialogs::Button::Ok);
    Runner->Run({TExchangeAction::ReceiveCommonMail, 8, QStringLiteral("Eight")});
    const QString log = Log.join(QLatin1Char('\n'));
    // The password is sent to the server during the run and must not appear in the log.
    EXPECT_FALSE(log.contains(QStringLiteral("pop-secret-9")));
    const int unknown = IndexOf(U("Файл не опознан."));
    EXPECT_GT(unknown, IndexOf(U("!Начат процесс обработки входящей почты"))) << log.toStdString();
    // The ID of the letter is kept in the database once the letter is taken in.
    EXPECT_NE(Module->MailIdExists(QStringLiteral("m1@eight.ru")), 0);
    // The server removes the letter in its own time after the session, so the count is asked for
    // repeatedly, for up to 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(pop.Left(), 0, 30000);
    // Not recognised, the file is set aside and counted.
    EXPECT_TRUE(QFile::exists(Vars->AppPath + QStringLiteral("imp/eight/rejected/note.txt")));
    EXPECT_EQ(Boxes(), QStringList({U("Процесс получения данных Eight завершен с ошибками.\nНе загружено файлов: 1.\n"
                                      "Причины указаны в журнале обмена.")}));
}

// Three runs on one runner, whose records add up in Calls, Log and the boxes. They show that the
// mail step can be left out while the folder is still handled, and that an unknown supplier stops
// the action before either.
TEST_F(ReceiveDataTest, OneSupplierActions)
{
    // Completes the common mailbox, which SetUp leaves without a password, so that the first run
    // does fetch.
    PutSysInfo(QStringLiteral("MLPASSWORD"), QStringLiteral("cpass"));
    CloseCheck();
    // One answer for each of the three runs, each of which ends with a box.
    Script->AnswerButton(Dialogs::Button::Ok).AnswerButton(Dialogs::Button::Ok).AnswerButton(Dialogs::Button::Ok);
    Runner->Run({TExchangeAction::ReceiveCommonMail, 8, QStringLiteral("Eight")});
    Runner->Run({TExchangeAction::ReceiveOwnMail, 8, QStringLiteral("Eight")}); // no own account: no fetch
    Runner->Run({TExchangeAction::ImportFromProgram, 99, QStringLiteral("Gone")});
    // The first run gives the fetch, the visit and the refresh; the second gives no fetch but the
    // other two; the third adds nothing, as supplier 99 does not exist.
    EXPECT_EQ(Calls, QStringList({QStringLiteral("mail 8 pop.common:1110 common cpass common"),
                                  QStringLiteral("incoming Eight"), QStringLiteral("refresh"),
                                  QStringLiteral("incoming Eight"), QStringLiteral("refresh")}));
    EXPECT_GE(IndexOf(U("!Начат процесс получения почты от Eight из \"общего\" почтового ящика")), 0);
    EXPECT_GE(IndexOf(U("!#Не указан почтовый сервер \"индивидуального\" почтового ящика")), 0);
    EXPECT_GE(IndexOf(U("#Поствщик с кодом 99 не найден.")), 0);
    // Eight has no incoming folder name, no own mailbox; Gone is no supplier.
    const QString noFolder = U("\nПрочих ошибок: 1.");
    const QString tail = U("\nПричины указаны в журнале обмена.");
    // The second box has both counts, one for the mailbox without settings and one for the folder,
    // while the first and the third have only the other errors. The texts show that the counts
    // start anew with each run and do not add up.
    EXPECT_EQ(Boxes(),
              QStringList({U("Процесс получения данных Eight завершен с ошибками.") + noFolder + tail,
                           U("Процесс получения данных Eight завершен с ошибками.\n"
                             "Не проверено почтовых ящиков (не заполнены настройки): 1.") + noFolder + tail,
                           U("Процесс получения данных Gone завершен с ошибками.\nПрочих ошибок: 1.") + tail}));
}

// A step that fails midway is logged and the run goes on; what was received is kept (this damaged archive
// set aside in rejected/, as it can never be unpacked).
TEST_F(ReceiveDataTest, InterruptedStepsKeepReceivedFiles)
{
    Exec(QStringLiteral("UPDATE SUPPLIER SET INMAILBOX = 'three' WHERE ID = 3"));
    CloseCheck();
    const QString folder = Dir.filePath(QStringLiteral("imp/three/in/"));
    const QString kept = Dir.filePath(QStringLiteral("imp/three/rejected/price.zip"));
    QDir().mkpath(folder);
    // The step lays down a file and then fails, as a connection lost after the first attachment
    // would. The file is closed while the exception leaves the function, so its bytes are complete
    // on the disk when the incoming folder is handled.
    ReceiveSteps().ReceiveMail = [&](TExchangeContext &, int, const QString &, const QString &, const QString &,
                                     const QString &, bool) {
        QFile f(folder + QStringLiteral("price.zip"));
        if (f.open(QIODevice::WriteOnly))
            f.write("PK broken");
        throw std::runtime_error("connection lost");
    };
    Script->AnswerButton(Dialogs::Button::Ok);
    Runner->Run({TExchangeAction::ReceiveAll});
    // The text of the exception becomes a line marked as header and error, and the next line
    // checked shows that the import from programs still ran after it.
    EXPECT_GE(IndexOf(QStringLiteral("!#connection lost")), 0);
    EXPECT_GE(IndexOf(U("!Начат процесс импорта данных из програмы эл.заказов Six")), 0);
    EXPECT_TRUE(QFile::exists(kept));
    ASSERT_EQ(Script->Texts(Dialogs::Kind::Warning).size(), 1);
    EXPECT_TRUE(Script->Texts(Dialogs::Kind::Warning)[0].contains(U("\nНе распаковано архивов: 1.\n"))) << Boxes()[0].toStdString();

    // An error outside the steps ends the action with its text and without the final box.
    Script->Shown.clear();
    // The refresh of the supplier list is not guarded like a step: its exception ends the whole
    // action. The box then has just the text of the exception, without counts.
    Runner->Context.OnRefreshSuppliers = [] { throw std::runtime_error("list broken"); };
    Script->AnswerButton(Dialogs::Button::Ok);
    Runner->Run({TExchangeAction::ReceiveAll});
    // The file set aside by the first run is still there although the second run broke off.
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_EQ(Boxes(), QStringList({QStringLiteral("list broken")}));
}

// Files named as Windows tools name them (code page 1251, not UTF-8) are taken in by their names read
// in that code page: stored or set aside, each with a line that names it; a link so named too.
TEST_F(ReceiveDataTest, FilesNamedInTheDistributorsCodePageAreTakenIn)
{
    Exec(QStringLiteral("UPDATE SUPPLIER SET INMAILBOX = 'three' WHERE ID = 3"));
    CloseCheck();
    const QString folder = Dir.filePath(QStringLiteral("imp/three/in/"));
    QDir().mkpath(folder);
    // A complete invoice with one line and the given number, encoded in code page 1251 as its
    // content too is expected in it. Different numbers make different documents; the same number
    // and date make a repeated one.
    auto invoice = [](const char *Number) {
        return CodePage::ToCp1251(U("[header]\r\n") + U(Number) +
                                  U(";01.03.2010;;;Склад\r\n[body]\r\nA100;Аспирин;Байер;Германия;2;110;90;100;99;;;"
                                    "ГТД;S^R^O^01.06.2027;П1;;31.12.2027;46;;0;;220;0\r\n"));
    };
    // The archive is made under a plain name outside the incoming folder, and only its bytes are
    // used. The file with the Cyrillic name is written below through the system's own calls.
    const QString archive = Dir.filePath(QStringLiteral("archive.zip"));
    MakeZip(archive, {{"nakl.txt", invoice("Н-6")}});
    QFile packed(archive);
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    const struct {
        QString Name;
        QByteArray Bytes;
        QString Line; // the start of the line that names it
    } files[] = {
        {U("Накладная №5.txt"), invoice("Н-5"), U("Файл является накладной (Накладная №5.txt)")},
        {U("Архив.zip"), packed.readAll(), U("Архив распакован (") + folder + U("Архив.zip): nakl.txt")},
        {U("Прочее.dat"), "text", U("Проверка содержания файла (") + folder + U("Прочее.dat)")},
        // The same invoice once more, in other bytes: it goes to rejected/.
        {U("Повтор.txt"), invoice("Н-5") + "\r\n",
         U("#Файл не может быть загружен (накладная №Н-5 от 01.03.2010 уже записана в БД (документ №")},
    };
    for (const auto &f : files) {
        // The folder part stays in the system's encoding and only the file name is in 1251, so the
        // path as a whole is a mix that a QString could not carry.
        const QByteArray name = QFile::encodeName(folder) + CodePage::ToCp1251(f.Name);
        // Bytes that are not valid UTF-8 become replacement characters when decoded and do not
        // come back the same. A difference therefore proves that the name really is one the test
        // is about.
        ASSERT_NE(QString::fromUtf8(name).toUtf8(), name); // not UTF-8
        // QFile would encode the name as UTF-8, so the file is made with open() and raw bytes.
        // O_EXCL makes the call fail if the name is already there instead of writing over another
        // file.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, f.Bytes.constData(), size_t(f.Bytes.size())), f.Bytes.size());
        ::close(fd);
    }
    // The target lies outside the incoming folder, so the test can tell the removal of the link
    // from the removal of the file behind it.
    const QString linked = Dir.filePath(QStringLiteral("linked.txt"));
    QFile target(linked);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(invoice("Н-7"));
    target.close();
    const QByteArray link = QFile::encodeName(folder) + CodePage::ToCp1251(U("Ссылка.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(linked).constData(), link.constData()), 0);
    Script->AnswerButton(Dialogs::Button::Ok);
    Runner->Run({TExchangeAction::ReceiveOwnMail, 3, QStringLiteral("Three")});

    const QString log = Log.join(QLatin1Char('\n'));
    for (const auto &f : files) {
        // Every file gets a line with its name as read, and beside it the line that tells what
        // became of it.
        EXPECT_GE(IndexOf(U("Имя файла прочитано в кодировке Windows-1251: ") + f.Name), 0) << log.toStdString();
        EXPECT_FALSE(Log.filter(f.Line).isEmpty()) << log.toStdString();
    }
    EXPECT_FALSE(Log.filter(U(") и перемещён в ") + Dir.filePath(U("imp/three/rejected/Повтор.txt"))).isEmpty());
    // Each file is looked into once, with one line.
    for (const QString &name : {U("Накладная №5.txt"), U("Прочее.dat"), U("Повтор.txt")})
        EXPECT_EQ(Log.filter(U("Проверка содержания файла (") + folder + name + QLatin1Char(')')).size(), 1)
            << name.toStdString() << "\n" << log.toStdString();
    EXPECT_GE(IndexOf(U("Имя файла прочитано в кодировке Windows-1251: Ссылка.txt")), 0) << log.toStdString();
    // Н-5 comes from the plain file, Н-6 from the archive and Н-7 through the link. The repeated
    // Н-5 adds no second document.
    EXPECT_EQ(Value(QStringLiteral("SELECT LIST(TRIM(INNOM), ', ') FROM (SELECT INNOM FROM NAKL_HEADER ORDER BY INNOM)"))
                  .toString(),
              U("Н-5, Н-6, Н-7"));
    // Taking in a link removes the link and leaves its target alone.
    EXPECT_TRUE(QFile::exists(linked));
    // Nothing is left, whatever its name (Qt lists no name that is not UTF-8).
    QList<QByteArray> left;
    if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
        // The entries "." and ".." belong to every folder and are not files left behind.
        while (const dirent *entry = ::readdir(dir))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                left << QByteArray(entry->d_name);
        ::closedir(dir);
    }
    EXPECT_TRUE(left.isEmpty()) << QByteArrayList(left).join(' ').toStdString();
    // The set-aside files now have names Qt can list, so they were stored under the decoded name
    // and not under the raw bytes.
    EXPECT_EQ(QDir(Dir.filePath(QStringLiteral("imp/three/rejected"))).entryList(QDir::Files, QDir::Name),
              (QStringList{U("Повтор.txt"), U("Прочее.dat")}));
}

// A termination request during a step: the sequence stops before its next step, without the box.
TEST_F(ReceiveDataTest, TerminationRequestStopsTheSequenceAtItsNextStep)
{
    // The request holds for the whole process. The destructor takes it back however the test is
    // left, also by a failed ASSERT; otherwise the receive runs of later tests would stop as well.
    const struct TForget {
        ~TForget() { TerminationRequest::Reset(); }
    } forget;
    // The request comes while the step is running. The step itself is allowed to finish, and the
    // sequence notices the request before it starts the next one.
    ReceiveSteps().ReceiveMail = [this](TExchangeContext &, int ID, const QString &, const QString &,
                                        const QString &, const QString &, bool) {
        Calls << QStringLiteral("mail %1").arg(ID);
        TerminationRequest::Request();
    };
    // With this password the common mailbox could be fetched, so its absence from Calls is due to
    // the request and not to a missing setting.
    PutSysInfo(QStringLiteral("MLPASSWORD"), QStringLiteral("cpass"));
    CloseCheck();
    // An answer is ready although no box is expected. Should one come up, it is answered and the
    // check of Boxes() reports it.
    Script->AnswerButton(Dialogs::Button::Ok);
    Runner->Run({TExchangeAction::ReceiveAll});
    EXPECT_EQ(Calls, QStringList{QStringLiteral("mail 3")}) << Log.join(QLatin1Char('\n')).toStdString();
    // Neither the import from programs nor the FTP exchange may have begun; -1 is the index of a
    // line not logged.
    EXPECT_LT(IndexOf(U("!Начат процесс импорта данных из програм эл.заказов поставщиков")), 0);
    EXPECT_LT(IndexOf(U("!Проверка обновлений (FTP)")), 0);
    EXPECT_EQ(Log.filter(U("Работа прервана: программа закрывается")).size(), 1) << Log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Boxes().isEmpty());
    // The runner has to be free again after an interrupted run, or it would count as busy for
    // good.
    EXPECT_FALSE(Runner->IsBusy());
}

TEST_F(ReceiveDataTest, AdditionalInformation)
{
    const QString file = Dir.filePath(QStringLiteral("info.txt"));
    {
        // The block closes the file before the import reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CodePage::ToCp1251(U("G1;действие;;;\r\n")));
    }
    // The code G1 in the file's line leads to this price list row, and the information is stored
    // for its ID 70.
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE) VALUES (70, 3, 'G1')"));
    Exec(QStringLiteral("UPDATE SUPPLIER SET DOPINFOFORMAT = 2, DOPINFOFILENAME = :F WHERE ID = 3"),
         {{QStringLiteral("F"), file}});
    // Four is given a file that does not exist, so one run shows a successful import and a failed
    // one.
    Exec(QStringLiteral("UPDATE SUPPLIER SET DOPINFOFORMAT = 1, DOPINFOFILENAME = :F WHERE ID = 4"),
         {{QStringLiteral("F"), Dir.filePath(QStringLiteral("none.txt"))}});
    CloseCheck();

    // With No the action ends before its first log line, and the question is the only box.
    Script->AnswerButton(Dialogs::Button::No);
    Runner->Run({TExchangeAction::DopInfoAll});
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_EQ(Boxes(), QStringList({U("Загрузить дополнительную информацию о товарах?\r\nОперация может продолжаться "
                                     "длительное время.")}));

    Script->Shown.clear();
    // Yes is for the question before the import, Ok for the box after it.
    Script->AnswerButton(Dialogs::Button::Yes).AnswerButton(Dialogs::Button::Ok);
    Runner->Run({TExchangeAction::DopInfoAll});
    // The text is written to the file in 1251 and compared as Unicode, so a wrong decoding would
    // show here.
    EXPECT_EQ(Value(QStringLiteral("SELECT ACTION FROM DOPINFO WHERE GOODSID = 70")).toString(), U("действие"));
    EXPECT_GE(IndexOf(U("!Начат процесс загрузки дополнительной информации о товрах Three")), 0);
    EXPECT_GE(IndexOf(U("#Файл не найден (") + Dir.filePath(QStringLiteral("none.txt")) + QLatin1Char(')')), 0);
    EXPECT_EQ(Log.last(), U("!Закончен процесс загрузки дополнительной информации о товрах от всех поствщиков"));
    // The file not found is a red line: the box says so.
    EXPECT_EQ(Boxes().last(), U("Закончен процесс загрузки дополнительной информации о товрах с ошибками.\n"
                                "Ошибок в журнале обмена: 1.\nПричины указаны в журнале обмена."));

    // The action for one supplier looks the supplier up first; for an unknown ID it logs this
    // single line and no start or end of an import.
    Log.clear();
    Runner->Run({TExchangeAction::DopInfoSupplier, 99, QStringLiteral("Gone")});
    EXPECT_EQ(Log, QStringList({U("#Поставщик с кодом 99 не найден.")}));
}

// A new installation: the suppliers of a new database (none active), no common mailbox, setup.ini
// without an FTP server. "Получить" goes through without a red line and ends in the plain box.
class ReceiveDefaultSetupTest : public DBModuleFixture {};

// Has a fixture class of its own because SetUp of ReceiveDataTest adds mailboxes and an FTP
// server, just what a new installation lacks. Nothing configured must count as nothing to do and
// not as a failure.
TEST_F(ReceiveDefaultSetupTest, EndsWithoutAnErrorLine)
{
    EXPECT_TRUE(Vars->FTPHost.isEmpty()); // the default
    Module->SetConnected(true);
    // The distributors a new database knows, none of them active yet.
    Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, RECEIVE_MAIL_MODE) VALUES (1, 'One', 0, 0)"));
    // Between them the three suppliers have the receive modes 0, 1 and 2, so each way of receiving
    // is met with an inactive supplier only.
    Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, RECEIVE_MAIL_MODE) VALUES (2, 'Two', 0, 1)"));
    Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, RECEIVE_MAIL_MODE) VALUES (3, 'Three', 0, 2)"));
    CloseCheck();
    // The default steps are used, so a needless attempt to fetch mail would be a real one and
    // leave its line in the log.
    ReceiveSteps() = TReceiveSteps();
    RegisterReceiveOperations();
    TExchangeRunner runner(true);
    QStringList log;
    runner.Context.OnLog = [&log](const QString &M, bool H, bool E) {
        log << (H ? QStringLiteral("!") : QString()) + (E ? QStringLiteral("#") : QString()) + M;
    };
    Script->AnswerButton(Dialogs::Button::Ok);
    ASSERT_TRUE(runner.Run({TExchangeAction::ReceiveAll}));
    EXPECT_TRUE(log.filter(QStringLiteral("#")).isEmpty()) << log.join('\n').toStdString();
    // Each part left out says so in a plain line without an error mark, which is how a user learns
    // why nothing was fetched.
    EXPECT_TRUE(log.contains(U("Общий почтовый ящик не настроен и ни одним поставщиком не используется: не проверяется")));
    EXPECT_TRUE(log.contains(U("Обмен с сервером FTP отключён: в setup.ini не указан [FTP] FTPHost")));
    EXPECT_TRUE(Script->Texts(Dialogs::Kind::Warning).isEmpty());
    EXPECT_TRUE(Script->Texts(Dialogs::Kind::Error).isEmpty());
    // Together with the two checks before it, this leaves one information box with no counts in
    // it.
    EXPECT_EQ(Script->Texts(Dialogs::Kind::Information), QStringList{U("Процесс получения данных завершен")});
}

} // namespace

// The closing box of a receive counts every failure of the run, by kind: one supplier with its own
// mailbox on a loopback POP3 server, each case breaking one thing (or two).
class ReceiveOutcomeTest : public DBModuleFixture {
protected:
    // Supplier 5 starts without a mail account and with the automatic export off; the cases fill
    // in what they need. The default steps are put in, so mail really goes over the loopback
    // connection.
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, RECEIVE_MAIL_MODE, INMAILBOX, EXPORTNAKLAUTO) "
                            "VALUES (5, 'Five', 1, 0, 'five', 0)"));
        CloseCheck();
        Module->SetConnected(true);
        ReceiveSteps() = TReceiveSteps();
        RegisterExchangeOperations();
        RegisterReceiveOperations();
        // Connects the import with the automatic export of invoices, which the case of the export
        // without a folder depends on.
        TImportDataModule::SetNaklExporter(ExportNaklAfterImport);
        Runner = std::make_unique<TExchangeRunner>(true);
        Runner->Context.OnLog = [this](const QString &M, bool H, bool E) {
            Log << (H ? QStringLiteral("!") : QString()) + (E ? QStringLiteral("#") : QString()) + M;
        };
    }
    void TearDown() override
    {
        Runner.reset();
        DBModuleFixture::TearDown();
    }
    QString In(const QString &Name) const { return Vars->AppPath + QStringLiteral("imp/five/in/") + Name; }
    // Makes the folder each time, because the whole imp folder is removed after every case.
    void Put(const QString &Name, const QByteArray &Bytes)
    {
        QDir().mkpath(QFileInfo(In(Name)).path());
        QFile f(In(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    }
    void Account(const QString &Host, const QString &Password)
    {
        Exec(QStringLiteral("UPDATE SUPPLIER SET EMAILPOPSRV = :H, EMAILUSER = 'five', EMAILPASS = :P WHERE ID = 5"),
             {{QStringLiteral("H"), Host}, {QStringLiteral("P"), Password}});
        CloseCheck();
    }

    std::unique_ptr<TExchangeRunner> Runner;
    QStringList Log;
};

TEST_F(ReceiveOutcomeTest, ClosingBoxNamesEveryFailureOfTheRun)
{
    // One mail server serves all the cases, so letters left in it have to be removed between them.
    TPop3Server pop(QStringLiteral("five"), QStringLiteral("secret-5"));
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    const QString server = QStringLiteral("127.0.0.1:%1").arg(pop.Port);
    // A free port with no server behind it: the connection is refused at once, without waiting for
    // a timeout.
    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(TPop3Server::FreePort());
    const QByteArray emptyInvoice = "[header]\r\n[body]\r\n";
    const QByteArray invoice = CodePage::ToCp1251(
        U("[header]\r\nН-5;01.03.2026;;;Склад\r\n[body]\r\nA1;Аспирин;Байер;Германия;2;110;90;100;99;;;ГТД;S^R^O^01.06.2027;"
          "П1;;31.12.2027;46;;0;;220;0\r\n"));
    const QString done = U("Процесс получения данных Five завершен");
    const QString all = U("Процесс получения данных завершен");
    const QString tail = U("\nПричины указаны в журнале обмена.");
    // A line with a shelf life that is no date; one whose prices give a VAT rate of 15 %.
    const QByteArray badValues = CodePage::ToCp1251(
        U("[header]\r\nН-6;01.03.2026;;;Склад\r\n[body]\r\nA1;Аспирин;Байер;Германия;2;110;90;100;99;;;ГТД;S^R^O^01.06.2027;"
          "П1;;00.00.0000;46;;0;;220;0\r\nA2;Анальгин;Фармстандарт;Россия;1;115;90;100;99;;;ГТД;S^R^O^01.06.2027;П2;;"
          "31.12.2027;46;;0;;115;0\r\n"));
    // This folder stays empty, so every folder the FTP exchange wants to open is missing on the
    // server.
    const QString ftpRoot = Dir.filePath(QStringLiteral("ftp-empty")) + QLatin1Char('/');
    QDir().mkpath(ftpRoot);
    // A maker's server with every folder the run mirrors and the one the report goes to.
    const QString ftpFull = Dir.filePath(QStringLiteral("ftp-full")) + QLatin1Char('/');
    for (const char *folder : {"home", "baners", "logo", "templates", "info", "clients"})
        QDir().mkpath(ftpFull + QLatin1String(folder));
    std::unique_ptr<FtpTest::TFtpServer> ftp;
    // Setting FTPHost is what switches the FTP step on, as an empty host means no exchange. The
    // server is held outside the function because it has to run until the case is over.
    const auto useFtp = [&](const QString &Root, const QStringList &Extra, const QString &Password) {
        ftp = std::make_unique<FtpTest::TFtpServer>(Root, 0, Extra);
        ASSERT_GT(ftp->Port, 0) << "the FTP server did not start";
        Vars->FTPHost = QStringLiteral("127.0.0.1");
        Vars->FTPPort = ftp->Port;
        Vars->FTPUser = FtpTest::User;
        Vars->FTPPassword = Password;
    };
    // Letters the proxy's server refuses to give or to delete.
    std::unique_ptr<TScriptServer> proxy;
    // The proxy stands between the program and the real server and answers one command with the
    // given refusal. It must run before the account is set, since the supplier is pointed at its
    // port and no longer at that of the server.
    const auto refusing = [&](const QString &Command, const QString &Reply) {
        proxy = std::make_unique<TScriptServer>(QStringLiteral(MAIL_SCRIPTS_DIR "/pop3_cut_proxy.py"),
                                                QStringList{"--target", QString::number(pop.Port), "--refuse", Command,
                                                            "--reply", Reply});
        ASSERT_GT(proxy->Port, 0);
        Account(QStringLiteral("127.0.0.1:%1").arg(proxy->Port), QStringLiteral("secret-5"));
    };
    // The ID goes into the subject and the message ID, so two letters of one case are different
    // letters even though both carry the same invoice.
    const auto letter = [&](const QByteArray &ID, const QByteArray &File) {
        const QByteArray invoice7 = CodePage::ToCp1251(
            U("[header]\r\nН-7;02.03.2026;;;Склад\r\n[body]\r\nA1;Аспирин;Байер;Германия;2;110;90;100;99;;;ГТД;"
              "S^R^O^01.06.2027;П1;;31.12.2027;46;;0;;220;0\r\n"));
        pop.Add(FixtureMessage("price@five.ru", "Invoice " + ID, QDateTime::currentDateTime().addSecs(-600), ID + "@five.ru",
                               {{File, invoice7}}));
    };
    struct Case {
        const char *Name;
        std::function<void()> Break;
        TExchangeAction Action;
        Dialogs::Kind Kind;
        QString Text;
        // Empty by default: a case without lines of its own checks the box and the general rules
        // only.
        QStringList Lines = {}; // lines the log holds ("!" header, "#" error)
    };
    // The cases run in this order on one database, and some build on the one before. The second
    // has nothing to set up because it uses the account of the first, and the invoice without
    // lines uses the one from the damaged archive. Before moving a case, check which account it
    // would find.
    const QList<Case> cases = {
        {"nothing goes wrong", [&] { Account(server, QStringLiteral("secret-5")); }, TExchangeAction::ReceiveOwnMail,
         Dialogs::Kind::Information, done},
        {"the whole receive, nothing goes wrong", [] {}, TExchangeAction::ReceiveAll, Dialogs::Kind::Information, all},
        {"mailbox unreachable", [&] { Account(nobody, QStringLiteral("secret-5")); }, TExchangeAction::ReceiveOwnMail,
         Dialogs::Kind::Warning, done + U(" с ошибками.\nСбоев связи с сервером: 1.") + tail},
        // The server's refusal told in Russian, its own text beside it.
        {"login refused", [&] { Account(server, QStringLiteral("wrong")); }, TExchangeAction::ReceiveAll,
         Dialogs::Kind::Warning, all + U(" с ошибками.\nОтказов сервера во входе (имя пользователя или пароль): 1.") + tail,
         {U("#Сервер отклонил имя пользователя или пароль (-ERR [AUTH] Authentication failed.)")}},
        // Each folder the maker's server refuses to open: a red line of its own, counted.
        {"FTP folders refused", [&] {
             // The account is set right again after the refused login, so that the folders are the
             // only failure. Of the six folders a complete server has, five are mirrored and one
             // takes the report; the count of 5 is that of the mirrored ones.
             Account(server, QStringLiteral("secret-5"));
             ftp = std::make_unique<FtpTest::TFtpServer>(ftpRoot);
             ASSERT_GT(ftp->Port, 0) << "the FTP server did not start";
             Vars->FTPHost = QStringLiteral("127.0.0.1");
             Vars->FTPPort = ftp->Port;
             Vars->FTPUser = FtpTest::User;
             Vars->FTPPassword = FtpTest::Password;
         },
         TExchangeAction::ReceiveAll, Dialogs::Kind::Warning, all + U(" с ошибками.\nНе обновлено каталогов с сервера FTP: 5.") + tail,
         {U("#Удаленный каталог не открыт home (Каталог на сервере не найден или недоступен (550 No such file or directory.))"),
          U("get updates home")}},
        // The report the maker's server refuses to take: a red line of its own, counted.
        {"FTP report upload refused", [&] {
             Account(server, QStringLiteral("secret-5"));
             // Only the command that stores a file is refused. Reading the folders still works, so
             // the report is the single failure.
             useFtp(ftpFull, {"--refuse", "STOR", "--reply", "553 Could not create file."}, FtpTest::Password);
         },
         TExchangeAction::ReceiveAll, Dialogs::Kind::Warning, all + U(" с ошибками.\nНе отправлено отчётов на сервер FTP: 1.") + tail,
         {U("#Ошибка при отправке report.zip (rep) Недопустимое имя файла (553 Could not create file.)"), U("send roport")}},
        {"FTP report upload not supported", [&] {
             Account(server, QStringLiteral("secret-5"));
             // Another reply to the same command: the line in the log explains it differently, the
             // count in the box is the same.
             useFtp(ftpFull, {"--refuse", "STOR", "--reply", "502 Command not implemented."}, FtpTest::Password);
         },
         TExchangeAction::ReceiveAll, Dialogs::Kind::Warning, all + U(" с ошибками.\nНе отправлено отчётов на сервер FTP: 1.") + tail,
         {U("#Ошибка при отправке report.zip (rep) Команда не поддерживается сервером (502 Command not implemented.)")}},
        // The maker's server refusing the account is a refused login, not a failed connection.
        {"FTP login refused", [&] {
             Account(server, QStringLiteral("secret-5"));
             // The server keeps its own password and only the setting is wrong, so the connection
             // is made and the login refused.
             useFtp(ftpFull, {}, QStringLiteral("wrong"));
         },
         TExchangeAction::ReceiveAll, Dialogs::Kind::Warning,
         all + U(" с ошибками.\nОтказов сервера во входе (имя пользователя или пароль): 1.") + tail,
         {U("#Подключится к серверу FTP не удалось (Сервер отклонил имя пользователя или пароль (530 Authentication failed.))")}},
        {"values not read", [&] {
             Account(server, QStringLiteral("secret-5"));
             // The 2 values are the shelf life 00.00.0000 of the first line and the rate of the
             // second, where 115 against 100 gives 15 %. The first line's 110 against 100 gives 10
             // % and is not counted. The file itself counts as loaded.
             Put(QStringLiteral("nakl.txt"), badValues);
         },
         TExchangeAction::ReceiveAll,
         Dialogs::Kind::Warning,
         all + U(" с ошибками.\nНе распознано значений в принятых документах (даты, ставки НДС, цены): 2.") + tail,
         {U("#'00.00.0000' - неправильная дата")}},
        // A price list's lines it does not take count as an invoice's do.
        {"price list lines refused", [&] {
             Account(server, QStringLiteral("secret-5"));
             // P-1 is complete and is stored, which the logged count of 1 confirms. P-2 has only
             // two values and P-3 a word in place of its price, which makes the 2 lines not taken.
             Put(QStringLiteral("price.txt"),
                 CodePage::ToCp1251(U("SprPrice.Comment=01.03.2026 12:00:00\r\n"
                                      "P-1;Анальгин таблетки;Фармстандарт;уп;15;12,5;;0;01.06.2027;77;1;5;10;0\r\n"
                                      "P-2;Аспирин\r\n"
                                      "P-3;Но-шпа таблетки;Хиноин;уп;15;дорого;;0;01.06.2027;77;1;5;10;0\r\n")));
         },
         TExchangeAction::ReceiveAll, Dialogs::Kind::Warning, all + U(" с ошибками.\nНе принято строк документов: 2.") + tail,
         {U("#Количество значений в строке меньше 10"), U("Прайс-листа записан в БД (1)")}},
        {"mailbox without its password", [&] { Account(server, QString()); }, TExchangeAction::ReceiveAll,
         Dialogs::Kind::Warning, all + U(" с ошибками.\nНе проверено почтовых ящиков (не заполнены настройки): 1.") + tail},
        {"damaged archive", [&] {
             Account(server, QStringLiteral("secret-5"));
             Put(QStringLiteral("price.zip"), "PK damaged");
         },
         TExchangeAction::ReceiveOwnMail, Dialogs::Kind::Warning, done + U(" с ошибками.\nНе распаковано архивов: 1.") + tail},
        {"invoice without lines", [&] { Put(QStringLiteral("nakl.txt"), emptyInvoice); }, TExchangeAction::ReceiveAll,
         Dialogs::Kind::Warning, all + U(" с ошибками.\nНе загружено файлов: 1.") + tail},
        {"automatic export without its folder", [&] {
             // The export is on but has no folder to write to. The invoice is loaded all the same,
             // so the box counts a missing export and no file; the flag is switched off again
             // after the case.
             Exec(QStringLiteral("UPDATE SUPPLIER SET EXPORTNAKLAUTO = 1, EXPORTNAKLMODE = 1, EXPORTNAKLPATH = '' WHERE ID = 5"));
             CloseCheck();
             Put(QStringLiteral("nakl.txt"), invoice);
         },
         TExchangeAction::ReceiveOwnMail, Dialogs::Kind::Warning,
         done + U(" с ошибками.\nНе выгружено накладных (автоматический экспорт): 1.") + tail},
        {"two at once", [&] {
             // Three failures in one run, each in a line of its own: the mailbox that cannot be
             // reached does not keep the files already in the folder from being handled.
             Account(nobody, QStringLiteral("secret-5"));
             Put(QStringLiteral("nakl.txt"), emptyInvoice);
             Put(QStringLiteral("price.zip"), "PK damaged");
         },
         TExchangeAction::ReceiveOwnMail, Dialogs::Kind::Warning,
         done + U(" с ошибками.\nСбоев связи с сервером: 1.\nНе распаковано архивов: 1.\nНе загружено файлов: 1.") + tail},
        // A letter the server refuses to give is told from its command; the server ends the session after
        // the refusal, so the next letter waits on the server for the next receive. Neither is a lost
        // connection, and nothing is deleted.
        {"letter the server refuses to give", [&] {
             // The second letter is not asked for by name in the refusal, yet it is not received
             // either, so the count is 2. Each has its own line in the log, with a different
             // reason.
             letter("r1", "r1.txt");
             letter("r2", "r2.txt");
             refusing(QStringLiteral("RETR 1"), QStringLiteral("-ERR [IN-USE] message locked by another session"));
         },
         TExchangeAction::ReceiveOwnMail, Dialogs::Kind::Warning, done + U(" с ошибками.\nНе сохранено писем: 2.") + tail,
         {U("#Ошибка обработки сообщения (1): Сервер не выдал сообщение (-ERR [IN-USE] message locked by another session)"),
          U("#Сообщение (2) не получено: сервер закончил сеанс после отказа; письмо осталось на сервере до следующего "
            "получения")}},
        // A letter stored that the server refuses to delete: stored, counted as not deleted.
        {"letter the server refuses to delete", [&] {
             // The attachment is stored before the server is asked to delete the letter, so the
             // refusal costs no data and counts under its own kind.
             letter("r1", "r1.txt");
             refusing(QStringLiteral("DELE 1"), QStringLiteral("-ERR Deleting message failed"));
         },
         TExchangeAction::ReceiveOwnMail, Dialogs::Kind::Warning, done + U(" с ошибками.\nНе удалено писем с сервера: 1.") + tail,
         {U("#Сообщение (1) сохранено, но не удалено с сервера: Сервер не удалил сообщение (-ERR Deleting message failed)"),
          U("Вложения найдено и сохранено как r1.txt")}},
        // Last: the letter stays on the server.
        {"letter that cannot be stored", [&] {
             Account(server, QStringLiteral("secret-5"));
             pop.Add(FixtureMessage("price@five.ru", "Price", QDateTime::currentDateTime().addSecs(-600), "m5@five.ru",
                                    {{"price.txt", "nothing"}}));
             // The parent folder has to exist for the file that takes the place of the copy
             // folder.
             QDir().mkpath(Vars->AppPath + QStringLiteral("imp/five"));
             QFile blocker(Vars->AppPath + QStringLiteral("imp/five/copy"));
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // copy/ cannot be made
         },
         TExchangeAction::ReceiveOwnMail, Dialogs::Kind::Warning, done + U(" с ошибками.\nНе сохранено писем: 1.") + tail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Log.clear();
        Script->Shown.clear();
        // Runs after the log and the boxes are cleared and before the receive, so what follows
        // belongs to this case alone.
        c.Break();
        ASSERT_TRUE(Runner->Run({c.Action, 5, QStringLiteral("Five")}));
        const QString log = Log.join(QLatin1Char('\n'));
        // Exactly one box, whatever went wrong: failures on the way are gathered in the closing
        // one and do not interrupt the run.
        ASSERT_EQ(Script->Shown.size(), 1) << Script->AllTexts().join('\n').toStdString();
        EXPECT_EQ(Script->Shown[0].kind, c.Kind) << log.toStdString();
        EXPECT_EQ(Script->Shown[0].text.toStdString(), c.Text.toStdString()) << log.toStdString();
        // Every failure counted has its red line in the log.
        EXPECT_EQ(c.Kind == Dialogs::Kind::Warning, !Log.filter(QRegularExpression(QStringLiteral("^!?#"))).isEmpty())
            << log.toStdString();
        for (const QString &line : c.Lines)
            EXPECT_TRUE(Log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
        // A refusal is no lost connection.
        EXPECT_TRUE(Log.filter(U("потеряно")).isEmpty() && Log.filter(U("Соединение с сервером прервано")).isEmpty())
            << log.toStdString();
        // What a case left behind goes before the next one.
        ftp.reset();
        proxy.reset();
        // Letters the server did not give or delete are still in its mail folder, in "new" or
        // already in "cur". The next case would receive them and count them as its own.
        for (const char *sub : {"new", "cur"})
            for (const QString &file : QDir(pop.MailDir() + QLatin1String(sub)).entryList(QDir::Files))
                QFile::remove(pop.MailDir() + QLatin1String(sub) + QLatin1Char('/') + file);
        // An empty host switches the FTP step off for the cases that do not set it.
        Vars->FTPHost.clear();
        // Takes away the incoming files together with what was copied or set aside. The documents
        // in the database stay, so an invoice that a new case wants stored needs a number not used
        // before.
        QDir(Vars->AppPath + QStringLiteral("imp")).removeRecursively();
        Exec(QStringLiteral("UPDATE SUPPLIER SET EXPORTNAKLAUTO = 0 WHERE ID = 5"));
        CloseCheck();
    }
}

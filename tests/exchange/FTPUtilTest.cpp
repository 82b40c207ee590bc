// The FTP exchange against a real FTP server on loopback over fixture folders.
#include "core/CodePage.h"
#include "core/FileNames.h"
#include "core/TextLines.h"
#include "core/Unpack.h"
#include "dbmodule/DBModuleFixture.h"
#include "core/TerminationRequest.h"
#include "exchange/FTPUnit.h"
#include "exchange/FailureTally.h"
#include "exchange/FtpTestServer.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace {

using namespace FtpTest;

// Gives a test a folder for the server and one for the local data, with the settings pointing at
// loopback. A test fills the folders, calls StartServer, which puts the port into Vars, and only
// then makes the util and runs it; what the util logs gathers in Lines.
class FTPUtilTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        // Goes first, since the lines below already use Dir and Vars.
        DBModuleFixture::SetUp();
        Server = Dir.filePath(QStringLiteral("server")) + QLatin1Char('/');
        DataDir = Vars->DBFilesPath;
        // On the local side only updates is made here; the other folders appear when a test or the
        // run itself writes to them.
        ASSERT_TRUE(QDir().mkpath(Server) && QDir().mkpath(DataDir + QStringLiteral("updates")));
        for (const char *f : {"updates", "home", "baners", "logo", "templates", "info", "clients"})
            QDir().mkpath(Server + QLatin1String(f));
        Vars->FTPHost = QStringLiteral("127.0.0.1");
        Vars->FTPUser = User;
        Vars->FTPPassword = Password;
        Vars->ProgramID = 77;
        // A static flag outlives the test, and one test here turns it off. It is set both here and
        // in TearDown, so no test depends on what ran before it.
        TFTPUtil::UpdatesAccepted = true;
    }
    void TearDown() override
    {
        TFTPUtil::UpdatesAccepted = true;
        DBModuleFixture::TearDown();
    }

    // With cut at 0 files are sent whole; the tests pass 100000 to break off a 300000-byte
    // download while small files still get through. A second call replaces the running server, and
    // as the port may change it is stored again. A failed assertion here leaves only this method,
    // not the test that called it.
    void StartServer(int cut = 0, const QStringList &Extra = {})
    {
        Ftp = std::make_unique<TFtpServer>(Server, cut, Extra);
        ASSERT_GT(Ftp->Port, 0) << "the FTP server did not start";
        Vars->FTPPort = Ftp->Port;
    }

    // The callbacks capture the fixture, so the util must not outlive the test.
    std::unique_ptr<TFTPUtil> MakeUtil()
    {
        auto util = std::make_unique<TFTPUtil>();
        util->OnLog = [this](const QString &m, bool h, bool e) {
            // The marks let a test tell the kinds of line apart: "!" for the first flag, "#" for
            // the second, none for a plain line. If both flags are set the first wins.
            Lines << (h ? QStringLiteral("!") : e ? QStringLiteral("#") : QString()) + m;
        };
        util->OnProgress = [this](int max, int pos) {
            // The position may reach the maximum but not pass it, for every file of every run made
            // through this util.
            EXPECT_LE(pos, max);
            ++ProgressCalls;
        };
        return util;
    }

    // Makes the missing folders of the path too. Without a time the file keeps the moment of
    // writing, which matters where the mirror compares dates.
    static void Write(const QString &path, const QByteArray &data, const QDateTime &time = {})
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        // The bytes must reach the file before its date is set: a buffer written out later, on
        // closing, would replace that date with the current time.
        f.flush();
        if (time.isValid())
            f.setFileTime(time, QFileDevice::FileModificationTime);
    }
    // A file that can't be opened reads as a marker, so that it is not taken for an empty one.
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Paths are made by plain joining, so both must end with a slash.
    QString Server, DataDir;
    std::unique_ptr<TFtpServer> Ftp;
    // Gathers the lines of every util the test makes, in order; a test with several runs clears it
    // between them.
    QStringList Lines;
    int ProgressCalls = 0;
};

// The date decides, not the content: same.htm differs in bytes and in size (24 on the server, 19
// here), yet the local copy is newer and stays. A file that the server doesn't have is not
// deleted.
TEST_F(FTPUtilTest, MirrorFetchesNewAndChangedFilesAndKeepsTheRest)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime yesterday = now.addDays(-1);
    Write(Server + "home/new.htm", "new on server", now);
    Write(Server + "home/changed.htm", "changed on server", now);
    Write(DataDir + "home/changed.htm", "old copy", yesterday);
    Write(Server + "home/same.htm", "server copy of yesterday", yesterday);
    Write(DataDir + "home/same.htm", "local copy of today", now);
    // In a subfolder that doesn't exist locally, so the mirror has to descend and create it. Being
    // dated yesterday doesn't matter when there is no local copy.
    Write(Server + "home/img/pic.png", QByteArray(70000, 'p'), yesterday);
    Write(DataDir + "home/gone.htm", "only here");
    StartServer();

    auto util = MakeUtil();
    ASSERT_TRUE(util->FTP.Login()) << util->FTP.ResultString().toStdString();
    util->MirrorFolder(DataDir + "home/", QStringLiteral("home"));
    // The server has no such folder; this must end in one error line and not in an abort.
    util->MirrorFolder(DataDir + "nothere/", QStringLiteral("nothere"));

    EXPECT_EQ(Read(DataDir + "home/new.htm"), "new on server");
    EXPECT_EQ(Read(DataDir + "home/changed.htm"), "changed on server");
    // The stored file takes the server's date. Whole seconds are compared, as now also holds
    // milliseconds that the listing need not carry.
    EXPECT_EQ(GetFileDate(DataDir + "home/changed.htm").toSecsSinceEpoch(), now.toSecsSinceEpoch());
    EXPECT_EQ(Read(DataDir + "home/same.htm"), "local copy of today");
    EXPECT_EQ(Read(DataDir + "home/img/pic.png"), QByteArray(70000, 'p'));
    EXPECT_EQ(Read(DataDir + "home/gone.htm"), "only here");
    // The number in brackets is the size: "new on server" is 13 bytes.
    EXPECT_TRUE(Lines.contains(QStringLiteral("Получение файла new.htm (13)")));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Получен файл pic.png")));
    // A file left alone is not mentioned at all.
    EXPECT_FALSE(Lines.join('\n').contains(QStringLiteral("same.htm")));
    // The server's refusal told in Russian beside the line.
    EXPECT_EQ(Lines.filter(QRegularExpression(QStringLiteral("^#Удаленный каталог не открыт nothere \\(Каталог на "
                                                             "сервере не найден или недоступен \\(550 .+\\)\\)$")))
                  .size(),
              1)
        << Lines.join('\n').toStdString();
    EXPECT_GT(ProgressCalls, 0);
}

// Every download is bounded: a file past the bound is refused whether the listing tells its size or
// lies about it, nothing of it left on the disk and the previous copy kept; folders nested deeper
// than the bound are not mirrored.
TEST_F(FTPUtilTest, DownloadsAreBoundedWhateverTheServerSays)
{
    const QDateTime now = QDateTime::currentDateTime();
    Write(Server + "info/big.htm", QByteArray(300000, 'b'), now);
    Write(DataDir + "info/big.htm", "previous", now.addDays(-1));
    Write(Server + "info/small.htm", "small", now);
    QString deep = Server + "info";
    // Nests two folders more than the bound allows, with a file at the bottom. The paths checked
    // below spell out d8 as the last folder made and d9 as the first refused, so they have to
    // change together with MaxMirrorDepth.
    for (int i = 1; i <= TFTPUtil::MaxMirrorDepth + 2; ++i)
        deep += "/d" + QString::number(i);
    Write(deep + "/bottom.htm", "bottom", now);
    // Hidden and system files are listed too, so a partial download under a temporary name would
    // show up.
    const auto entries = [&] {
        return QDir(DataDir + "info").entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    struct Case {
        const char *What;
        QStringList Extra;
    } cases[] = {{"the listing tells the size", {}}, {"the listing lies", {"--list-size", "10"}}};
    // The first case can be refused from the listing alone. In the second the listing tells 10
    // bytes, well within the bound of 100000, so only the count of bytes that really arrive can
    // stop the 300000-byte file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Lines.clear();
        StartServer(0, c.Extra);
        auto util = MakeUtil();
        // Set on the util's own connection, so each case sets it anew.
        util->FTP.MaxFileBytes = 100000;
        ASSERT_TRUE(util->FTP.Login()) << util->FTP.ResultString().toStdString();
        util->MirrorFolder(DataDir + "info/", QStringLiteral("info"));
        const QString log = Lines.join('\n');
        EXPECT_EQ(Read(DataDir + "info/big.htm"), "previous") << log.toStdString();
        // The previous big.htm and the fetched small.htm, and nothing else.
        EXPECT_EQ(entries(), (QStringList{"big.htm", "small.htm"})) << log.toStdString();
        EXPECT_EQ(Lines.filter(QStringLiteral("#Не удалось получить файл info/big.htm (") + TFTPSend::TooLargeText(100000) + ")")
                      .size(),
                  1)
            << log.toStdString();
        EXPECT_EQ(Read(DataDir + "info/small.htm"), "small");
        EXPECT_TRUE(Lines.contains(QStringLiteral("#Каталог info/d1/d2/d3/d4/d5/d6/d7/d8/d9 не получен: каталоги "
                                                  "вложены друг в друга глубже %1 уровней").arg(TFTPUtil::MaxMirrorDepth)))
            << log.toStdString();
        EXPECT_TRUE(QFileInfo::exists(DataDir + "info/d1/d2/d3/d4/d5/d6/d7/d8"));
        EXPECT_FALSE(QFileInfo::exists(DataDir + "info/d1/d2/d3/d4/d5/d6/d7/d8/d9"));
        // One for big.htm and one for the folder past the bound; what lies inside that folder is
        // not counted.
        EXPECT_EQ(util->FailedFiles, 2);
        // The util goes before the server it talks to. Then d1 is removed, so that the next case
        // must create the nested folders again and can't pass on those left by this one.
        util.reset();
        Ftp.reset();
        QDir(DataDir + "info/d1").removeRecursively();
    }
}

// The mirror writes only regular files of its own: a link where it would write (to a file, to nothing,
// to a folder; the mirrored folder itself) is refused, counted and logged, and what it points to keeps
// its bytes, mode and date; an existing file keeps its own mode.
TEST_F(FTPUtilTest, MirrorNeverWritesThroughALink)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Much older than the server's files, so the mirror has a reason to write to each name, and
    // any change of the date shows.
    const QDateTime old = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
    const QString outside = Dir.filePath(QStringLiteral("outside")) + QLatin1Char('/');
    QDir().mkpath(outside + "folder");
    struct TCase {
        const char *Name;
        std::function<void(const QString &Local)> Plant; // what stands at the local name
        bool Written;                                    // the server's file is stored there
    };
    // The regular file must stay first: its Write creates the local logo folder, which QFile::link
    // would not do for the cases after it.
    const QList<TCase> cases = {
        {"older regular file of mode 600",
         [&](const QString &l) {
             Write(l, "old copy", old);
             QFile::setPermissions(l, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         },
         true},
        {"link to a file outside", [&](const QString &l) { QFile::link(outside + "secret.txt", l); }, false},
        {"dangling link", [&](const QString &l) { QFile::link(outside + "none.txt", l); }, false},
        {"link to a folder", [&](const QString &l) { QFile::link(outside + "folder", l); }, false},
    };
    const auto secretMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // As read back by the owner.
    const auto secretRead = secretMode | QFileDevice::ReadUser | QFileDevice::WriteUser;
    QStringList names;
    for (int i = 0; i < cases.size(); ++i) {
        const QString name = QStringLiteral("f%1.bmp").arg(i);
        names << name;
        Write(Server + "logo/" + name, "server bytes", now);
        cases[i].Plant(DataDir + "logo/" + name);
    }
    // Written only after the links are planted; a link may be made before its target exists. The
    // mode is set last, as it belongs to the finished file.
    Write(outside + "secret.txt", "secret", old);
    QFile::setPermissions(outside + "secret.txt", secretMode);
    // A mirrored folder that is itself a link.
    Write(Server + "home/news.html", "server news", now);
    QDir().mkpath(outside + "home");
    Write(outside + "home/news.html", "own page", old);
    QFile::setPermissions(outside + "home/news.html", secretMode);
    // The link takes the place of the whole folder, so no local home may exist at this point.
    QFile::link(outside + "home", DataDir + "home");
    StartServer();

    // The tally and its scope stand before the run so that its failures are counted there as well;
    // below the tally must agree with the util's own count.
    TFailureTally tally;
    TFailureTallyScope scope(tally);
    auto util = MakeUtil();
    ASSERT_TRUE(util->FTP.Login()) << util->FTP.ResultString().toStdString();
    util->MirrorFolder(DataDir + "logo/", QStringLiteral("logo"));
    util->MirrorFolder(DataDir + "home/", QStringLiteral("home"));

    const QString log = Lines.join('\n');
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const QString local = DataDir + "logo/" + names[i];
        if (cases[i].Written) {
            EXPECT_EQ(Read(local), "server bytes");
            EXPECT_EQ(QFile::permissions(local), secretRead) << "a mode is never widened";
            EXPECT_EQ(GetFileDate(local).toSecsSinceEpoch(), now.toSecsSinceEpoch());
        } else {
            // Asks about the link itself, so it holds for the dangling one too.
            EXPECT_TRUE(QFileInfo(local).isSymLink()) << "the link stays as it was";
            EXPECT_TRUE(Lines.contains(QStringLiteral("#Файл ") + local +
                                       QStringLiteral(" не записан: на его месте символическая ссылка")))
                << log.toStdString();
        }
    }
    EXPECT_EQ(Read(outside + "secret.txt"), "secret");
    EXPECT_EQ(QFile::permissions(outside + "secret.txt"), secretRead);
    EXPECT_EQ(GetFileDate(outside + "secret.txt").toSecsSinceEpoch(), old.toSecsSinceEpoch());
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(QFile::exists(outside + "none.txt"));
    EXPECT_TRUE(QDir(outside + "folder").isEmpty());
    EXPECT_EQ(Read(outside + "home/news.html"), "own page");
    EXPECT_EQ(QFile::permissions(outside + "home/news.html"), secretRead);
    EXPECT_EQ(GetFileDate(outside + "home/news.html").toSecsSinceEpoch(), old.toSecsSinceEpoch());
    EXPECT_TRUE(Lines.contains(QStringLiteral("#Каталог ") + DataDir + "home" +
                               QStringLiteral(" не записан: на его месте символическая ссылка")))
        << log.toStdString();
    // Three links in logo and the linked home folder, which counts once: its news.html adds
    // nothing.
    EXPECT_EQ(util->FailedFiles, 4);
    EXPECT_EQ(tally.Count(TFailure::FileLeft), 4);
}

// Runs all steps through CheckUpdates. The report gives the program as v1.101, so 1.102 is fetched
// and 1.103 is left on the server. The archive's name is matched in either case and stored in
// lower case.
TEST_F(FTPUtilTest, WholeRunFetchesTheArchiveAndSendsAReportWithoutSecrets)
{
    Write(Server + "updates/TOLVARO1.102.ZIP", "archive bytes");
    Write(Server + "updates/tolvaro1.102.zip.sig", QByteArray(64, 's'));
    Write(Server + "updates/tolvaro1.103.zip", "later");
    Write(Server + "logo/logo.bmp", "BM");
    Write(Server + "info/msg.htm", "info");
    // Holds two passwords that must be gone from the copy inside the report, and a product name
    // that must survive there.
    Write(Dir.filePath("setup.ini"),
          "[GLOBAL]\r\nProductName=tolvaro\r\n[DB]\r\nDBPassword=db-secret-1\r\n[FTP]\r\nFTPPassword=" +
              Password.toUtf8() + "\r\n");
    // Goes into the report; no UpdateLog.txt is written, and its absence must not spoil the
    // report.
    Write(Dir.filePath("ErrorLog.txt"), "error log");
    // The rows below and the report both need the open database.
    Module->SetConnected(true);
    ASSERT_TRUE(Module->IsConnected());
    Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, EMAILPASS, EMAILUSER, LASTPRICEDATE, LASTPRICETIME, "
                        "LASTPRICECOUNT, SACTIVE) VALUES (501, 'Аптечный склад', 'mail-secret-9', 'sklad', "
                        "'2026-12-01', '09:05:00', 321, 1)"));
    Exec(QStringLiteral("INSERT INTO POINTS (ID, NAME) VALUES (601, 'Аптека O''Neil')"));
    // Turns off the info folder: msg.htm stays on the server, and the expected log has no step for
    // it.
    Vars->DownLoadInfoMessage = false;
    StartServer();

    auto util = MakeUtil();
    util->CheckUpdates();
    EXPECT_FALSE(util->Busy);

    EXPECT_EQ(Read(DataDir + "updates/tolvaro1.102.zip"), "archive bytes");
    EXPECT_EQ(Read(DataDir + "updates/tolvaro1.102.zip.sig"), QByteArray(64, 's'));
    EXPECT_FALSE(QFile::exists(DataDir + "updates/tolvaro1.103.zip"));
    EXPECT_EQ(Read(DataDir + "logo/logo.bmp"), "BM");
    EXPECT_FALSE(QFile::exists(DataDir + "info/msg.htm"));
    // The loopback server offers no TLS: said once.
    const QStringList expected = {QStringLiteral("!Проверка обновлений (FTP)"),
                                  QStringLiteral("Сервер 127.0.0.1:") + QString::number(Ftp->Port) +
                                      QStringLiteral(" не предлагает защищённое соединение (TLS): файлы передаются "
                                                     "без шифрования"),
                                  QStringLiteral("Получение файла tolvaro1.102.zip (13)"),
                                  QStringLiteral("Получен файл tolvaro1.102.zip"),
                                  QStringLiteral("Получение файла tolvaro1.102.zip.sig (64)"),
                                  QStringLiteral("Получен файл tolvaro1.102.zip.sig"),
                                  QStringLiteral("get updates exe"),
                                  QStringLiteral("get updates home"),
                                  QStringLiteral("get updates baners"),
                                  QStringLiteral("Получение файла logo.bmp (2)"),
                                  QStringLiteral("Получен файл logo.bmp"),
                                  QStringLiteral("get updates logo"),
                                  QStringLiteral("get updates templates"),
                                  QStringLiteral("send roport"),
                                  QStringLiteral("!Проверка обновлений завершена (FTP)")};
    // The whole log is compared, so an added, missing or moved line fails the test. A folder's
    // "get updates" line follows the files fetched from it.
    EXPECT_EQ(Lines, expected);

    // The uploaded report, unpacked.
    const QStringList folder = util->ClientFolder();
    // The client's folder comes as a list of names, which joined with slashes give the path below
    // clients.
    const QString uploaded = Server + "clients/" + folder.join('/') + "/report.zip";
    ASSERT_TRUE(QFile::exists(uploaded));
    // UnZip is given only the archive's path and the files are then read beside it, so the archive
    // is first copied to a folder of its own.
    const QString unpack = Dir.filePath(QStringLiteral("unpacked")) + QLatin1Char('/');
    QDir().mkpath(unpack);
    ASSERT_TRUE(QFile::copy(uploaded, unpack + "report.zip"));
    ASSERT_TRUE(UnZip(unpack + "report.zip"));
    EXPECT_EQ(Read(unpack + "ErrorLog.txt"), "error log");
    EXPECT_FALSE(QFile::exists(unpack + "UpdateLog.txt"));
    // The report's texts are in code page 1251 and must be decoded before Russian text is
    // compared.
    const QString setup = CodePage::FromCp1251(Read(unpack + "setup.ini"));
    EXPECT_TRUE(setup.contains(QStringLiteral("ProductName=tolvaro")));
    EXPECT_FALSE(setup.contains(QStringLiteral("db-secret-1")));
    EXPECT_FALSE(setup.contains(Password));

    const QStringList report = SplitTextLines(CodePage::FromCp1251(Read(unpack + "report.txt")));
    // Stops here if the report is too short, before lines are read by index.
    ASSERT_GT(report.size(), 8);
    EXPECT_EQ(report[0], QStringLiteral("[Product]"));
    EXPECT_EQ(report[1], QStringLiteral("ProductName: tolvaro"));
    EXPECT_EQ(report[2], QStringLiteral("Version    : v1.101"));
    EXPECT_EQ(report[5], QStringLiteral("[Price]"));
    // Headers are cut to the column width like the values: LASTPRICEDATE becomes the ten letters
    // lastpriced, LASTPRICETIME lastpricet. The name column is 25 wide.
    EXPECT_EQ(report[6], QStringLiteral("id         | name                      | lastpriced | lastpricet | "
                                        "lastpricec | sactive   "));
    EXPECT_TRUE(report.contains(QStringLiteral("501        | Аптечный склад            | 01.12.2026 | 09:05:00   | "
                                               "321        | 1         ")));
    const QString text = report.join('\n');
    EXPECT_TRUE(text.contains(QStringLiteral("INSERT INTO \"POINTS\"")));
    // The name has one apostrophe, which the report must double again for its INSERT to be valid
    // SQL.
    EXPECT_TRUE(text.contains(QStringLiteral("'Аптека O''Neil'")));
    EXPECT_TRUE(text.contains(QStringLiteral("INSERT INTO \"SUPPLIER\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("'sklad'")));
    EXPECT_TRUE(text.contains(QStringLiteral("CREATE TABLE \"SUPPLIER\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("CREATE PROCEDURE \"NAKL_ADD_HEADER\"")));
    // The supplier's row is in the report, as 'sklad' above shows, but its mail password must not
    // be.
    EXPECT_FALSE(text.contains(QStringLiteral("mail-secret-9")));
    EXPECT_FALSE(text.contains(QStringLiteral("\"EMAILPASS\", ")) && text.contains(QStringLiteral("INSERT INTO \"SUPPLIER\" (\"ID\", \"NAME\", \"NODELETE\", \"COMMENT\", \"EMAILPOPSRV\", \"EMAILUSER\", \"EMAILPASS\"")));
    EXPECT_FALSE(Lines.join('\n').contains(Password));
}

TEST_F(FTPUtilTest, EmptyHostSkipsTheStepAndAnUpdaterWithoutKeyGetsNoArchive)
{
    Write(Server + "updates/tolvaro1.102.zip", "archive bytes");
    Write(Server + "updates/tolvaro1.102.zip.sig", QByteArray(64, 's'));
    Write(Server + "logo/logo.bmp", "BM");
    StartServer();

    // A pharmacy without the maker's server: one plain line, no connection.
    Write(Dir.filePath("setup.ini"), "[FTP]\r\nFTPHost=\r\nFTPPort=" + QByteArray::number(Ftp->Port) + "\r\n");
    // Loading replaces the settings made in SetUp, so the folder, user and password are put back
    // after it. The empty host is then what keeps the run from connecting.
    Vars->LoadSettings();
    EXPECT_TRUE(Vars->FTPHost.isEmpty());
    Vars->DBFilesPath = DataDir;
    Vars->FTPUser = User;
    Vars->FTPPassword = Password;
    {
        auto util = MakeUtil();
        util->CheckUpdates();
        // The single line is the entire log: not even the lines that open and close a run are
        // written.
        EXPECT_EQ(Lines, QStringList{QStringLiteral("Обмен с сервером FTP отключён: в setup.ini не указан [FTP] FTPHost")});
        EXPECT_FALSE(util->Busy);
    }
    EXPECT_FALSE(QFile::exists(DataDir + "logo/logo.bmp"));

    // Update built without a key would refuse any archive: none is fetched, the rest goes on.
    Lines.clear();
    // The server started above is still running; with the host filled in, the same settings now
    // reach it.
    Vars->FTPHost = QStringLiteral("127.0.0.1");
    TFTPUtil::UpdatesAccepted = false;
    auto util = MakeUtil();
    util->CheckUpdates();
    EXPECT_FALSE(QFile::exists(DataDir + "updates/tolvaro1.102.zip"));
    EXPECT_FALSE(QFile::exists(DataDir + "updates/tolvaro1.102.zip.sig"));
    EXPECT_FALSE(Lines.join('\n').contains(QStringLiteral("tolvaro1.102.zip"))) << Lines.join('\n').toStdString();
    // The archive step still reports itself as done, though it fetched nothing and the log doesn't
    // name the archive.
    EXPECT_TRUE(Lines.contains(QStringLiteral("get updates exe")));
    EXPECT_EQ(Read(DataDir + "logo/logo.bmp"), "BM");
}

// The run consists of its opening line, one error and its closing line; no folder is tried after
// the refusal.
TEST_F(FTPUtilTest, FailedLoginEndsTheRun)
{
    Write(Server + "logo/logo.bmp", "BM");
    StartServer();
    Vars->FTPPassword = QStringLiteral("wrong-password-5");
    auto util = MakeUtil();
    util->CheckUpdates();
    ASSERT_EQ(Lines.size(), 3) << Lines.join('\n').toStdString();
    EXPECT_EQ(Lines[0], QStringLiteral("!Проверка обновлений (FTP)"));
    // Only the beginning is compared, up to the reply code 530, as the rest is the server's own
    // wording.
    EXPECT_TRUE(Lines[1].startsWith(
        QStringLiteral("#Подключится к серверу FTP не удалось (Сервер отклонил имя пользователя или пароль (530")))
        << Lines[1].toStdString();
    EXPECT_EQ(Lines[2], QStringLiteral("!Проверка обновлений завершена (FTP)"));
    // The refused password must not get into the log with the error.
    EXPECT_FALSE(Lines.join('\n').contains(QStringLiteral("wrong-password-5")));
    EXPECT_FALSE(QFile::exists(DataDir + "logo/logo.bmp"));
}

TEST_F(FTPUtilTest, MissingUpdatesFolderIsAnErrorLineAndTheRestGoesOn)
{
    Write(Server + "updates/tolvaro1.102.zip", "archive bytes");
    Write(Server + "logo/logo.bmp", "BM");
    // Takes away the local folder that SetUp made, so the archive has nowhere to go although the
    // server offers it.
    QDir(DataDir + "updates").removeRecursively();
    StartServer();
    auto util = MakeUtil();
    // The steps are called one by one here, without CheckUpdates, so the test has to log in
    // itself.
    ASSERT_TRUE(util->FTP.Login());
    util->GetUpdateArchive();
    util->MirrorFolder(DataDir + "logo/", QStringLiteral("logo"));
    EXPECT_TRUE(Lines.contains(QStringLiteral("#Ошибка при получении обновлений (u)")));
    EXPECT_EQ(Read(DataDir + "logo/logo.bmp"), "BM");
}

TEST_F(FTPUtilTest, DroppedConnectionKeepsThePreviousFile)
{
    Write(Server + "updates/tolvaro1.102.zip", QByteArray(300000, 'n'));
    Write(DataDir + "updates/tolvaro1.102.zip", "previous download");
    // The server breaks off after 100000 of the archive's 300000 bytes.
    StartServer(100000);
    auto util = MakeUtil();
    ASSERT_TRUE(util->FTP.Login());
    util->GetUpdateArchive();
    EXPECT_EQ(Read(DataDir + "updates/tolvaro1.102.zip"), "previous download");
    EXPECT_FALSE(Lines.contains(QStringLiteral("Получен файл tolvaro1.102.zip")));
    // Hidden files count as well: a partial file left beside the previous archive would make two.
    EXPECT_EQ(QDir(DataDir + "updates").entryList(QDir::Files | QDir::Hidden).size(), 1)
        << QDir(DataDir + "updates").entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

// Every listing and download that fails is an error line naming its folder or file, and counts; a
// server that takes the login and then stalls every data connection (as firewalls and NAT that drop
// passive connections do) ends the run once the failures have taken a few time-outs, with a line.
TEST_F(FTPUtilTest, FailedListingsAndDownloadsAreToldAndBoundTheRun)
{
    Write(Server + "home/big.htm", QByteArray(300000, 'h'));
    Write(Server + "home/small.htm", "small");
    Write(Server + "logo/logo.bmp", "BM");
    // Kept short because the stalled run below has to wait out several time-outs.
    Vars->POP3TimeOut = 1000;
    // Both texts stop before the part that varies, so filtering by them counts the lines whatever
    // folder or duration follows.
    const QString listing = QStringLiteral("#Не удалось получить список файлов каталога ");
    const QString stop = QStringLiteral("#Обмен с сервером FTP прекращён: неудачные запросы к серверу заняли ");

    // A download cut short: its line, and the run goes on.
    StartServer(100000);
    auto cut = MakeUtil();
    cut->CheckUpdates();
    EXPECT_TRUE(Lines.filter(QStringLiteral("#Не удалось получить файл home/big.htm (")).size() == 1)
        << Lines.join('\n').toStdString();
    EXPECT_EQ(Read(DataDir + "home/small.htm"), "small");
    EXPECT_EQ(Read(DataDir + "logo/logo.bmp"), "BM");
    // Only big.htm: small.htm and logo.bmp are below the cut and arrive whole.
    EXPECT_EQ(cut->FailedFiles, 1);
    EXPECT_TRUE(Lines.contains(QStringLiteral("send roport")));

    // Every data connection stalls: the listings' lines until the bound, then the run stops.
    Lines.clear();
    // Clears what the first run fetched; otherwise its logo.bmp would still be there for the last
    // check.
    QDir(DataDir + "home").removeRecursively();
    QDir(DataDir + "logo").removeRecursively();
    StartServer(0, {QStringLiteral("--stall")});
    auto stalled = MakeUtil();
    stalled->CheckUpdates();
    const QStringList failed = Lines.filter(listing);
    // The bound is on the time the failures have taken, not on their number, so one listing more
    // than RunBoundTimeouts is allowed. Stopping here on too few also protects the reading of
    // failed[0] and failed[1].
    ASSERT_GE(failed.size(), TFTPUtil::RunBoundTimeouts) << Lines.join('\n').toStdString();
    EXPECT_LE(failed.size(), TFTPUtil::RunBoundTimeouts + 1) << Lines.join('\n').toStdString();
    EXPECT_TRUE(failed[0].startsWith(listing + QStringLiteral("updates (Сервер не ответил вовремя")))
        << failed[0].toStdString();
    // The folders are tried in the order of the run: updates first, then home.
    EXPECT_TRUE(failed[1].startsWith(listing + QStringLiteral("home (Сервер не ответил вовремя"))) << failed[1].toStdString();
    EXPECT_EQ(Lines.filter(stop).size(), 1) << Lines.join('\n').toStdString();
    // The run has stopped before it gets to info, and the report is not sent either.
    EXPECT_FALSE(Lines.join('\n').contains(QStringLiteral("каталога info"))) << Lines.join('\n').toStdString();
    EXPECT_FALSE(Lines.contains(QStringLiteral("send roport")));
    // The closing line is written and Busy is cleared even when the run is cut off.
    EXPECT_EQ(Lines.last(), QStringLiteral("!Проверка обновлений завершена (FTP)"));
    // With every data connection stalled no file gets as far as a download, so the failures are
    // exactly the listings told in the log.
    EXPECT_EQ(stalled->FailedFiles, failed.size());
    EXPECT_FALSE(QFile::exists(DataDir + "logo/logo.bmp"));
    EXPECT_FALSE(stalled->Busy);
}

// A termination request stops the run at its next file: nothing more is fetched or sent.
TEST_F(FTPUtilTest, TerminationRequestStopsTheRunAtTheNextFile)
{
    // The request is global state. The destructor takes it back on every way out of the test, so
    // that the next test's run isn't stopped by it.
    const struct TForget {
        ~TForget() { TerminationRequest::Reset(); }
    } forget;
    Write(Server + "home/a.htm", "a");
    Write(Server + "home/b.htm", "b");
    Write(Server + "logo/logo.bmp", "BM");
    StartServer();
    auto util = MakeUtil();
    // Replaces the callback set by MakeUtil: it collects lines the same way, and asks for
    // termination as soon as a.htm is reported as received. The test relies on a.htm coming before
    // b.htm.
    util->OnLog = [this](const QString &m, bool h, bool e) {
        Lines << (h ? QStringLiteral("!") : e ? QStringLiteral("#") : QString()) + m;
        if (m == QStringLiteral("Получен файл a.htm"))
            TerminationRequest::Request();
    };
    util->CheckUpdates();
    // The file finished before the request stays.
    EXPECT_EQ(Read(DataDir + "home/a.htm"), "a");
    EXPECT_FALSE(QFile::exists(DataDir + "home/b.htm"));
    EXPECT_FALSE(QFile::exists(DataDir + "logo/logo.bmp"));
    EXPECT_FALSE(Lines.contains(QStringLiteral("send roport"))) << Lines.join('\n').toStdString();
    // Not even an empty client folder may be left on the server. The dot entries are excluded, as
    // they would make every folder look filled.
    EXPECT_TRUE(QDir(Server + "clients").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    // Told once, however many files and steps were still to come.
    EXPECT_EQ(Lines.filter(QStringLiteral("Работа прервана: программа закрывается")).size(), 1);
    EXPECT_EQ(Lines.last(), QStringLiteral("!Проверка обновлений завершена (FTP)"));
    EXPECT_FALSE(util->Busy);
}

} // namespace

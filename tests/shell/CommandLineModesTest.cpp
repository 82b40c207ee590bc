// The command-line modes IO, EP and EO through the real executable on a fixture database: the run
// ends by itself (no window waits for anyone), files and statuses as asked, and its exit code tells a
// scheduler what happened: 0 done, 1 not run (no database, another version), 2 run with failures.
#include "ShellFixture.h"

#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Gives each test its own program folder, database and exchange folder. Tests put rows in with
// Exec, start the program with RunMode and then look at files, logs and rows from outside the
// process.
class CommandLineModesTest : public ShellFixture {
protected:
    void SetUp() override
    {
        // Has to come first: ProgDir and Dir are used right after it.
        ShellFixture::SetUp();
        // The program runs from a copy in ProgDir, where the setup is found and where the logs are
        // read afterwards.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVARO_EXE), ProgDir + QStringLiteral("Tolvaro")));
        DbPath = CreateDatabase();
        WriteSetup(DbPath);
        Folder = Dir.path() + QStringLiteral("/files");
        ASSERT_TRUE(QDir().mkpath(Folder));
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE) VALUES (9, 'Agro', 1)"));
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE) VALUES (12, 'Iskra', 1)"));
        // Works whether or not the new database already has a point with ID 1.
        Exec(QStringLiteral("UPDATE OR INSERT INTO POINTS (ID, NAME) VALUES (1, 'P1') MATCHING (ID)"));
        // The two price rows belong to different suppliers; orders refer to them by ID 1 and 2,
        // the import by the goods code G1.
        Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PRICE, INLASTPRICE) "
                            "VALUES (1, 9, 'G1', 'Aspirin', 'Bayer', 12.5, 1)"));
        Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PRICE, INLASTPRICE) "
                            "VALUES (2, 12, 'K2', 'Bandage', 'Hartmann', 30, 1)"));
    }

    void Exec(const QString &Sql) { ExecOn(DbPath, Sql); }
    // Opens a connection of its own for each query, so it sees only what the program has
    // committed. No row gives -1, which cannot be confused with a count of 0.
    int Scalar(const QString &Sql)
    {
        TIBDatabase db;
        TestDatabase::Connect(db, DbPath);
        TIBTransaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version")});
        TIBQuery q(&db, &tr);
        q.SetSQL(Sql);
        q.Open();
        const int v = q.Eof() ? -1 : q.Fields(0).AsInteger();
        q.Close();
        tr.Commit();
        db.Close();
        return v;
    }

    // Runs the program with the mode and folder; returns its exit code (-1 when it did not end).
    int RunMode(const QString &Mode, const QString &Arg)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the program run on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Temporary and runtime files go to a directory of this test, apart from those of other
        // programs of the same user.
        env.insert(QStringLiteral("TMPDIR"), Temp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Temp.path());
        process.setProcessEnvironment(env);
        process.start(ProgDir + QStringLiteral("Tolvaro"), {Mode, Arg});
        // A run that waits for somebody, for example in a message box, ends here after 60 seconds;
        // it is killed and waited for so that no process outlives the test.
        if (!process.waitForStarted() || !process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        // After a crash the exit code means nothing, so a crash also gives -1 and matches none of
        // the expected codes.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    QString ExchangeLog() { return ReadFile(ProgDir + QStringLiteral("ImpExpLog.txt")); }

    QTemporaryDir Temp;
    QString DbPath;
    QString Folder; // without a trailing slash: the program adds it
};

// One order with parts for two suppliers must give two files, named after the order number and the
// supplier: 125_9.txt and 125_12.txt.
TEST_F(CommandLineModesTest, ExportOrdersWritesFilesAndKeepsStatuses)
{
    Exec(QStringLiteral("INSERT INTO ORDER_SUMMARY (ID, DOCNOM) VALUES (1, 125)"));
    Exec(QStringLiteral("INSERT INTO ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) VALUES (1, 1, 9, 2)"));
    Exec(QStringLiteral("INSERT INTO ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) VALUES (2, 1, 12, 2)"));
    Exec(QStringLiteral("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) VALUES (1, 1, 9, 1, 3, 12.5)"));
    Exec(QStringLiteral("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) VALUES (2, 1, 12, 2, 1, 30)"));

    // The mode in small letters and the spaces around the folder are deliberate: both must be
    // accepted.
    ASSERT_EQ(RunMode(QStringLiteral("eo"), QStringLiteral(" ") + Folder + QStringLiteral(" ")), 0) << ErrorLog().toStdString();
    const QString part = ReadFile(Folder + QStringLiteral("/125_9.txt"));
    // The price 12.5 is checked in two pieces, up to 12 here and from 5 on below, so that the
    // decimal separator may be either a point or a comma.
    EXPECT_TRUE(part.startsWith(QStringLiteral("Aspirin;Bayer;3;12"))) << part.toStdString();
    EXPECT_TRUE(part.endsWith(QStringLiteral("5;\r\n")));
    EXPECT_TRUE(QFileInfo::exists(Folder + QStringLiteral("/125_12.txt")));
    // Exporting must leave both parts in status 2.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ORDER_HEADER WHERE STATUSID = 2")), 2);
    EXPECT_TRUE(ExchangeLog().contains(QStringLiteral("!!!Начат процесс экспорт заказов в ") + Folder + QLatin1Char('/')));
}

TEST_F(CommandLineModesTest, ExportPriceWritesTheDatedCsvFile)
{
    ASSERT_EQ(RunMode(QStringLiteral("EP"), Folder), 0) << ErrorLog().toStdString();
    const QString file =
        Folder + QStringLiteral("/price_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv");
    const QString text = ReadFile(file);
    // The heading is compared letter for letter, including the spelling of SEPPLIERNAME.
    EXPECT_TRUE(text.startsWith(QStringLiteral("\"SUPPLIERID\",\"SEPPLIERNAME\","))) << text.toStdString();
    // Three line ends: the heading and the two price rows from SetUp.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 3);
    EXPECT_TRUE(ExchangeLog().contains(QStringLiteral("Закончен процесс экспорт прайс-листа")));
}

TEST_F(CommandLineModesTest, ImportOrdersTakesEveryTextFileOfTheFolder)
{
    QFile f(Folder + QStringLiteral("/o.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first line carries the supplier 9, the second a goods code and a quantity: 4 pieces of
    // G1.
    f.write("1;9\r\nG1;4\r\n");
    f.close();
    ASSERT_EQ(RunMode(QStringLiteral("IO"), Folder), 0) << ErrorLog().toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ORDER_HEADER WHERE STATUSID = 2 AND SUPPLIERID = 9")), 1);
    // The database had no orders before the run, so the first row found is the imported one.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT QUANTITY FROM ORDER_BODY")), 4);
    // An imported file is removed, so the next run does not take it again.
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/o.txt")));
    EXPECT_TRUE(ExchangeLog().contains(QStringLiteral("!!!Процесс импорта завершон")));
}

// A run that could not open its database or whose mode could not run (a folder that does not exist) exits
// with 1, one that ran and failed (a file not imported, a part not exported, a price list not written) with
// 2; the exchange log says why in every case.
TEST_F(CommandLineModesTest, ExitCodesTellWhatHappened)
{
    Exec(QStringLiteral("INSERT INTO ORDER_SUMMARY (ID, DOCNOM) VALUES (1, 125)"));
    Exec(QStringLiteral("INSERT INTO ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) VALUES (1, 1, 9, 2)"));
    Exec(QStringLiteral("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) VALUES (1, 1, 9, 1, 3, 12.5)"));
    QFile f(Folder + QStringLiteral("/short.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A first line with no goods after it: the import has to refuse this file, which gives the
    // case with exit code 2.
    f.write("1;9\r\n");
    f.close();
    const QString missing = Dir.path() + QStringLiteral("/no-such-folder");
    // A folder whose files cannot be written: the names taken by folders.
    const QString blocked = Dir.path() + QStringLiteral("/blocked");
    // A directory under the name of the output file makes writing fail for any user, which file
    // permissions would not do for root.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/125_9.txt")));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/price_") +
                              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv")));
    // A folder that holds a file of the part's name already: the file stays, the part is not written.
    const QString taken = Dir.path() + QStringLiteral("/taken");
    ASSERT_TRUE(QDir().mkpath(taken));
    QFile other(taken + QStringLiteral("/125_9.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("kept\r\n");
    other.close();
    // One row for each run. A row without Error leaves the error log unchecked, because every text
    // contains an empty one.
    const struct {
        const char *Name;
        QString Mode, Arg;
        bool Database;
        int Code;
        QString Log;   // in the exchange log
        QString Error = {}; // in the error log
    } cases[] = {
        {"no database", "IO", Folder, false, 1,
         // With its reason, as the error log has it.
         QStringLiteral("###Режим командной строки IO не выполнен: нет подключения к БД (Не удалось подключится к БД ("),
         QStringLiteral("Не удалось подключится к БД")},
        {"a folder that does not exist", "IO", missing, true, 1,
         QStringLiteral("###Импорт заказов из каталога не выполнен: каталог не найден (") + missing + QStringLiteral("/)")},
        {"no folder to export the orders to", "EO", missing, true, 1,
         QStringLiteral("###Экспорт заказов в каталог не выполнен: каталог не найден (") + missing + QStringLiteral("/)")},
        {"no folder to export the price list to", "EP", missing, true, 1,
         QStringLiteral("###Экспорт прайс-листа в каталог не выполнен: каталог не найден (") + missing + QStringLiteral("/)")},
        {"a file not imported", "IO", Folder, true, 2,
         QStringLiteral("###Импорт заказов из каталога завершён с ошибками: Не загружено файлов: 1.")},
        {"a part not exported", "EO", blocked, true, 2,
         QStringLiteral("###Экспорт заказов в каталог завершён с ошибками: Не экспортировано частей заказов: 1 из 1.")},
        {"a part's file name taken", "EO", taken, true, 2,
         QStringLiteral("###Экспорт заказов в каталог завершён с ошибками: Не экспортировано частей заказов: 1 из 1.")},
        {"a price list not written", "EP", blocked, true, 2,
         QStringLiteral("###Экспорт прайс-листа в каталог завершён с ошибками: Прочих ошибок: 1.")},
    };
    // The order of the rows is part of the test: the part that could not be exported to one folder
    // is still there for the next, so both EO failures report 1 of 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Both logs are deleted before each run, so a message found afterwards was written by that
        // run.
        QFile::remove(ProgDir + QStringLiteral("ErrorLog.txt"));
        QFile::remove(ProgDir + QStringLiteral("ImpExpLog.txt"));
        // No database exists under the name missing.fdb, so the connection fails.
        WriteSetup(c.Database ? DbPath : Dir.path() + QStringLiteral("/missing.fdb"));
        EXPECT_EQ(RunMode(c.Mode, c.Arg), c.Code) << ErrorLog().toStdString() << ExchangeLog().toStdString();
        EXPECT_TRUE(ExchangeLog().contains(c.Log)) << ExchangeLog().toStdString();
        EXPECT_TRUE(ErrorLog().contains(c.Error)) << ErrorLog().toStdString();
    }
    // A missing folder is reported and must not be created on the way.
    EXPECT_FALSE(QFileInfo::exists(missing));
    // The file that was there first must keep its contents.
    EXPECT_EQ(ReadFile(taken + QStringLiteral("/125_9.txt")), QStringLiteral("kept\r\n"));
    // The database of another version: the mode does not run.
    QFile::remove(ProgDir + QStringLiteral("ImpExpLog.txt"));
    WriteSetup(DbPath);
    // Comes after all the other runs, since the program refuses this database from here on: it
    // expects version 101 and finds 99.
    Exec(QStringLiteral("UPDATE SYSINFO SET AVALUE = '99' WHERE AKEY = 'DBVERSION'"));
    EXPECT_EQ(RunMode(QStringLiteral("EO"), Folder), 1);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("не совпадает с версией базы данных"))) << ErrorLog().toStdString();
    EXPECT_TRUE(ExchangeLog().contains(QStringLiteral("###Режим командной строки EO не выполнен: Версия программы (101) не "
                                                      "совпадает с версией базы данных (99).")))
        << ExchangeLog().toStdString();
    // The order is still waiting for export and the folder is writable, so a missing file shows
    // that the mode did not start.
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/125_9.txt")));
}

} // namespace

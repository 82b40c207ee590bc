// The menu "Экспорт / Импорт" and the command-line modes on a fixture database, run through a
// runner as the window runs them: files written, statuses, log lines and boxes.
#include "core/Desktop.h"
#include "core/FormatSettings.h"
#include "core/ImpExpLogUnit.h"
#include "core/grid/SupplierSelectFormUnit.h"
#include "dbmodule/DBModuleFixture.h"
#include "exchange/ExchangeTestSupport.h"
#include "exchange/ExpImpOperations.h"
#include "orders/PriceDataModuleUnit.h"
#include "support/TestText.h"
#include "support/Workstation.h"

#include <QDialog>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QUrl>
#include <zip.h>
#include <random>

using Dialogs::Button;
using Dialogs::Kind;

namespace {

// Runs the order and price exchange against a fixture database and checks what is left behind:
// file bytes, part statuses, log lines and boxes. A test prepares rows by SQL, queues the user's
// answers in Script where dialogs are expected, calls Run with a request and reads files and
// tables back. The price import and export are also driven directly through TPriceDataModule where
// exact bytes, single log lines or a second database matter. PriceExchangeTest extends the fixture
// with a fully filled price row. Spreadsheets are read back through the ZIP archive and through a
// Python script.
class ExpImpOperationsTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        // Ends in a slash because the tests append file names to it directly.
        OutDir = Dir.filePath(QStringLiteral("out")) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(OutDir));
        // The quotation marks in the name test the CSV writer, and the price date and time are
        // given to supplier 9 alone, so supplier 12 covers the empty date fields.
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE, LASTPRICEDATE, LASTPRICETIME) "
                            "VALUES (9, :N, 1, '2026-12-01', '10:20:30')"),
             {{QStringLiteral("N"), U("Агро \"плюс\"")}});
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE) VALUES (12, :N, 1)"), {{QStringLiteral("N"), U("Искра")}});
        // The inactive supplier is the control: its price row must stay out of the price exports.
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SACTIVE) VALUES (13, 'Off', 0)"));
        Exec(QStringLiteral("UPDATE OR INSERT INTO POINTS (ID, NAME) VALUES (1, 'P1') MATCHING (ID)"));
        // Goods 1 and 2 are the ids that AddOrder refers to. The prices 12.5 and 30 come back in
        // later checks, for instance as the sum 42.5.
        const struct {
            int id, supplier;
            const char *code, *name;
            double price;
        } goods[] = {{1, 9, "G1", "Анальгин", 12.5}, {2, 12, "K2", "Бинт", 30}, {3, 13, "X", "Old", 1}};
        for (const auto &g : goods)
            Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, REST, PRICE, "
                                "INLASTPRICE, MANUFCODE) VALUES (:I, :S, :C, :N, 'M', 5, :P, 1, 0)"),
                 {{QStringLiteral("I"), g.id}, {QStringLiteral("S"), g.supplier},
                  {QStringLiteral("C"), QString::fromUtf8(g.code)}, {QStringLiteral("N"), QString::fromUtf8(g.name)},
                  {QStringLiteral("P"), g.price}});
        CloseCheck();
        Module->SetConnected(true);
        ASSERT_TRUE(Module->IsConnected());
        RegisterExpImpOperations();
    }

    // Document DocNom with prepared parts of suppliers 9 and 12, one line each.
    void AddOrder(int OrderID, int DocNom, int Status = 2)
    {
        // The ids of headers and lines are OrderID * 10 + n: order 2 gets 20 for supplier 9 and 21
        // for supplier 12. OrderID must therefore be new within a test, while DocNom may repeat.
        Exec(QStringLiteral("INSERT INTO ORDER_SUMMARY (ID, DOCNOM) VALUES (:I, :D)"),
             {{QStringLiteral("I"), OrderID}, {QStringLiteral("D"), DocNom}});
        int n = 0;
        for (int s : {9, 12}) {
            Exec(QStringLiteral("INSERT INTO ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) VALUES (:H, :O, :S, :T)"),
                 {{QStringLiteral("H"), OrderID * 10 + n}, {QStringLiteral("O"), OrderID}, {QStringLiteral("S"), s},
                  {QStringLiteral("T"), Status}});
            // The order line has its own price, 12.5 for both suppliers, whatever the price list
            // says. That is why goods 2, listed at 30, appear in the order files at 12,5.
            Exec(QStringLiteral("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) "
                                "VALUES (:B, :O, :S, :G, 3, 12.5)"),
                 {{QStringLiteral("B"), OrderID * 10 + n}, {QStringLiteral("O"), OrderID}, {QStringLiteral("S"), s},
                  {QStringLiteral("G"), s == 9 ? 1 : 2}});
            ++n;
        }
        CloseCheck();
    }
    // The statuses met in these tests are 1 for a part being edited, 2 for a prepared one and 3
    // for a sent one. A part that does not exist reads as 0.
    int Status(int OrderID, int SupplierID)
    {
        const int v = Value(QStringLiteral("SELECT STATUSID FROM ORDER_HEADER WHERE ORDERID = :O AND SUPPLIERID = :S"),
                            {{QStringLiteral("O"), OrderID}, {QStringLiteral("S"), SupplierID}})
                          .toInt();
        CloseCheck();
        return v;
    }

    // Runs an action as the window does (boxes allowed unless a folder mode) and returns the log;
    // the run's closing lines in *Failures when given.
    QStringList Run(TExchangeRequest Request, QStringList *Failures = nullptr)
    {
        // A new runner for each call, so no failures or callbacks carry over from the run before.
        // It is interactive like the window's, yet a request with Interactive set to false still
        // shows no boxes.
        TExchangeRunner runner(true);
        QStringList log;
        runner.Context.OnLog = [&log](const QString &m, bool h, bool e) {
            // The flags become the same marks as in the log file: !!! for a heading, ### for an
            // error, !!!### for both.
            log << QString(h ? QStringLiteral("!!!") : QString()) + (e ? QStringLiteral("###") : QString()) + m;
        };
        int refreshed = 0;
        // Counts in a local and overwrites the member after the run, so Refreshed holds the number
        // for the latest run, not a total.
        runner.Context.OnRefreshSuppliers = [&refreshed] { ++refreshed; };
        // True says only that the operation was registered and ran; its errors have to be looked
        // for in the log.
        EXPECT_TRUE(runner.Run(Request));
        Refreshed = refreshed;
        // Has to be read before the runner goes out of scope at the end of this method.
        if (Failures)
            *Failures = runner.Context.Failures.Lines();
        return log;
    }
    static TExchangeRequest Folder(TExchangeAction Action, const QString &Dir)
    {
        TExchangeRequest r{Action};
        r.Dir = Dir;
        r.Interactive = false;
        return r;
    }

    // As a member it sets the comma and the dd.MM.yyyy dates before the test body and puts the
    // former formats back when the fixture is destroyed.
    TTestFormats Formats;
    QString OutDir;
    int Refreshed = 0;
};

TEST_F(ExpImpOperationsTest, ExportOrdersToDirWritesEveryPreparedPartAndKeepsItsStatus)
{
    AddOrder(1, 125);
    const QStringList log = Run(Folder(TExchangeAction::ExportOrdersToDir, OutDir));
    // It ends with its count line.
    EXPECT_EQ(log, (QStringList{U("!!!Начат процесс экспорт заказов в ") + OutDir,
                                U("Закончен процесс экспорт заказов: выгружено 2 из 2")}));
    QStringList files = QDir(OutDir).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("125_12.txt"), QStringLiteral("125_9.txt")}));
    EXPECT_EQ(ReadFileBytes(OutDir + QStringLiteral("125_9.txt")), Cp1251Lines({U("Анальгин;M;3;12,5;")}));
    EXPECT_EQ(Status(1, 9), 2);
    EXPECT_EQ(Status(1, 12), 2);
    EXPECT_EQ(Refreshed, 1);
    EXPECT_TRUE(Script->Shown.isEmpty());

    // A folder that cannot take the files: one error line, the run ends.
    const QStringList failed = Run(Folder(TExchangeAction::ExportOrdersToDir, Dir.filePath(QStringLiteral("no/"))));
    // Heading, one error, count line: the run stops at the first part it cannot write instead of
    // repeating the error for the second.
    ASSERT_EQ(failed.size(), 3);
    EXPECT_TRUE(failed[1].startsWith(U("###Экспорт заказов не выполнен. ("))) << failed[1].toStdString();
    EXPECT_EQ(failed[2], U("Закончен процесс экспорт заказов: выгружено 0 из 2"));
}

// "EO" never replaces a file: a part whose file name is taken, by another part of the same number and
// supplier or by a file or folder already in the folder, is not written, stays prepared and gets an
// error line; the closing line counts every part not written, also every part left when the run stops.
TEST_F(ExpImpOperationsTest, ExportOrdersToDirNeverReplacesAFile)
{
    // Orders 1 and 2 share a number, so their parts compete for 77_9.txt and 77_12.txt.
    AddOrder(1, 77);
    AddOrder(2, 77); // the same number typed twice
    // A different quantity tells the lines of order 2 from those of order 1 in the files.
    Exec(QStringLiteral("UPDATE ORDER_BODY SET QUANTITY = 5 WHERE ORDERID = 2"));
    AddOrder(3, 78);
    CloseCheck();
    const QByteArray foreign = "another program's file\r\n";
    {
        QFile f(OutDir + QStringLiteral("78_12.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(foreign);
    }
    ASSERT_TRUE(QDir().mkdir(OutDir + QStringLiteral("78_9.txt")));
    QStringList failures;
    const QStringList log = Run(Folder(TExchangeAction::ExportOrdersToDir, OutDir), &failures);
    const QString text = log.join('\n');
    // Of six parts two are written, one for each file name of number 77. The two that lose there
    // and both parts of 78 make 4 of 6.
    EXPECT_EQ(failures, QStringList{U("Не экспортировано частей заказов: 4 из 6.")}) << text.toStdString();
    EXPECT_EQ(log.filter(U("Экспорт заказов не выполнен")), QStringList()) << text.toStdString();
    for (const char *name : {"77_9.txt", "77_12.txt", "78_9.txt", "78_12.txt"}) {
        SCOPED_TRACE(name);
        const QString file = OutDir + QString::fromLatin1(name);
        EXPECT_EQ(log.filter(U("не выгружен: файл ") + file + U(" уже есть, он не заменён")).size(), 1)
            << text.toStdString();
    }
    // Each file of number 77 holds one whole part, never the lines of two.
    for (int supplier : {9, 12}) {
        const QByteArray part = ReadFileBytes(OutDir + QStringLiteral("77_%1.txt").arg(supplier));
        const QString goods = supplier == 9 ? U("Анальгин") : U("Бинт");
        // Which of the two orders comes first is left open, so quantity 3 or 5 is accepted, but
        // the file must equal one part as a whole.
        EXPECT_TRUE(part == Cp1251Lines({goods + ";M;3;12,5;"}) || part == Cp1251Lines({goods + ";M;5;12,5;"}))
            << part.toStdString();
    }
    EXPECT_EQ(ReadFileBytes(OutDir + QStringLiteral("78_12.txt")), foreign);
    EXPECT_TRUE(QFileInfo(OutDir + QStringLiteral("78_9.txt")).isDir());
    for (int order : {1, 2, 3})
        for (int supplier : {9, 12})
            EXPECT_EQ(Status(order, supplier), 2);

    // A run that stops at a folder it cannot write into counts every part it did not write.
    const QStringList stopped =
        Run(Folder(TExchangeAction::ExportOrdersToDir, Dir.filePath(QStringLiteral("no/"))), &failures);
    // One error line although six parts are waiting; the closing count still covers all six.
    EXPECT_EQ(stopped.filter(U("###Экспорт заказов не выполнен. (")).size(), 1) << stopped.join('\n').toStdString();
    EXPECT_EQ(failures, QStringList{U("Не экспортировано частей заказов: 6 из 6.")});
}

// A prepared part without lines is passed by with a line of its own; the other parts are written,
// by "EO" and by the menu, which asks about marking only what it wrote.
TEST_F(ExpImpOperationsTest, OrderExportPassesByAPartWithoutLines)
{
    AddOrder(1, 125);
    AddOrder(2, 126);
    // Leaves the header in place, so the part is still prepared but has no lines.
    Exec(QStringLiteral("DELETE FROM ORDER_BODY WHERE ORDERID = 1 AND SUPPLIERID = 9"));
    CloseCheck();
    const QString empty = OutDir + QStringLiteral("125_9.txt");
    QStringList failures;
    const QStringList log = Run(Folder(TExchangeAction::ExportOrdersToDir, OutDir), &failures);
    // Passed by, not counted as a part not written; its red line still keeps the box from saying all went well.
    EXPECT_EQ(failures, QStringList{U("Ошибок в журнале обмена: 1.")});
    EXPECT_EQ(log.filter(U("Экспорт заказов не выполнен")), QStringList()) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(U("###Заказ без строк не выгружен")), QStringList{U("###Заказ без строк не выгружен (") + empty + ")"});
    QStringList files = QDir(OutDir).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("125_12.txt"), QStringLiteral("126_12.txt"), QStringLiteral("126_9.txt")}));
    EXPECT_EQ(Refreshed, 1);
    EXPECT_EQ(Status(1, 9), 2);

    // The menu item of supplier 9: order 1 is passed by without a question, order 2 is written.
    Script->AnswerFile(OutDir + QStringLiteral("a.txt")).AnswerFile(OutDir + QStringLiteral("b.txt")).AnswerButton(Button::Yes);
    // Two file answers are queued but one Yes, because one question is expected. Order 1 must not
    // use up that Yes, or order 2 would not reach status 3.
    const QStringList menu = Run({TExchangeAction::OrderTxtExport, 9});
    EXPECT_EQ(Script->Texts(Kind::Question), QStringList{U("Пометить заказ как  ОТПРАВЛЕНЫЙ ?")});
    EXPECT_EQ(menu.filter(U("Заказ без строк не выгружен")).size(), 1) << menu.join('\n').toStdString();
    EXPECT_EQ(Status(1, 9), 2);
    EXPECT_EQ(Status(2, 9), 3);
    // Unequal booleans mean exactly one of the two files exists. The check does not depend on
    // which queued name reached order 2.
    EXPECT_TRUE(QFileInfo::exists(OutDir + QStringLiteral("b.txt")) != QFileInfo::exists(OutDir + QStringLiteral("a.txt")));
}

// Both parts already have status 3, so nothing qualifies. The heading and the count line are
// written all the same, and the count reads 0 of 0.
TEST_F(ExpImpOperationsTest, ExportOrdersToDirWithoutPreparedParts)
{
    AddOrder(1, 125, 3);
    EXPECT_EQ(Run(Folder(TExchangeAction::ExportOrdersToDir, OutDir)),
              (QStringList{U("!!!Начат процесс экспорт заказов в ") + OutDir, U("###Нет заказов для экспорта."),
                           U("Закончен процесс экспорт заказов: выгружено 0 из 0")}));
    EXPECT_TRUE(QDir(OutDir).entryList(QDir::Files).isEmpty());
}

// Supplier 0 stands for all suppliers and puts both parts of an order into one file; another
// number picks that supplier's parts. A cancelled file dialog skips one order and the run goes on
// with the next.
TEST_F(ExpImpOperationsTest, OrderTextExportAsksPerOrderAndMarksSentOnYes)
{
    AddOrder(1, 125);
    AddOrder(2, 126);
    // "Все в один": one file per order; the first dialog cancelled, the second answered with Yes.
    Script->AnswerFiles({}).AnswerFile(OutDir + QStringLiteral("all.txt")).AnswerButton(Button::Yes);
    Run({TExchangeAction::OrderTxtExport, 0});
    EXPECT_EQ(Script->Texts(Kind::Question), QStringList{U("Пометить заказ как  ОТПРАВЛЕНЫЙ ?")});
    EXPECT_EQ(QDir(OutDir).entryList(QDir::Files), QStringList{QStringLiteral("all.txt")});
    EXPECT_EQ(ReadFileBytes(OutDir + QStringLiteral("all.txt")).count('\n'), 2); // both parts of the order
    // Which order the action visits first is not assumed: the one whose part became 3 is the sent
    // one, and 3 - sentOrder gives the other (1 and 2 swap).
    const int sentOrder = Status(1, 9) == 3 ? 1 : 2;
    EXPECT_EQ(Status(sentOrder, 9), 3);
    EXPECT_EQ(Status(sentOrder, 12), 3);
    EXPECT_EQ(Status(3 - sentOrder, 9), 2);

    // One supplier's item: only that supplier's part is marked.
    Script->Shown.clear();
    Script->AnswerFile(OutDir + QStringLiteral("s12.txt")).AnswerButton(Button::Yes);
    // Only the order skipped above still has a prepared part for supplier 12, so one file answer
    // and one Yes are enough. After it no such part is left and the next call logs the error.
    Run({TExchangeAction::OrderTxtExport, 12});
    EXPECT_EQ(Status(3 - sentOrder, 12), 3);
    EXPECT_EQ(Status(3 - sentOrder, 9), 2);
    EXPECT_EQ(ReadFileBytes(OutDir + QStringLiteral("s12.txt")), Cp1251Lines({U("Бинт;M;3;12,5;")}));

    // Nothing left for supplier 12.
    EXPECT_EQ(Run({TExchangeAction::OrderTxtExport, 12}), QStringList{U("###Нет заказов для экспорта.")});
}

// Only the prepared parts this workstation holds are marked sent: a part being edited stays so, and a
// part another workstation holds or changed meanwhile is passed by with a line, without a question.
TEST_F(ExpImpOperationsTest, OrderTextExportMarksOnlyThePreparedPartsItHolds)
{
    AddOrder(1, 125);
    // Status 1 makes this the part being edited, next to a prepared part of the same order.
    Exec(QStringLiteral("UPDATE ORDER_HEADER SET STATUSID = 1 WHERE ORDERID = 1 AND SUPPLIERID = 12"));
    CloseCheck();
    Script->AnswerFile(OutDir + QStringLiteral("all.txt")).AnswerButton(Button::Yes);
    Run({TExchangeAction::OrderTxtExport, 0});
    EXPECT_EQ(Status(1, 9), 3);
    EXPECT_EQ(Status(1, 12), 1);
    // Marking from the menu changes the status but leaves SENTDATE empty.
    EXPECT_TRUE(Value(QStringLiteral("SELECT SENTDATE FROM ORDER_HEADER WHERE ORDERID = 1 AND SUPPLIERID = 9")).isNull());
    CloseCheck();

    // "No": the part stays prepared and free for the next send.
    AddOrder(2, 126);
    Script->Shown.clear();
    Script->AnswerFile(OutDir + QStringLiteral("no.txt")).AnswerButton(Button::No);
    Run({TExchangeAction::OrderTxtExport, 9});
    EXPECT_EQ(Status(2, 9), 2);

    // Another workstation holds the part of supplier 9: its own item passes it by without a question,
    // "all in one" writes the order and marks only the part of supplier 12.
    TWorkstation other(DbPath);
    // The update is left uncommitted, so the row stays locked by the other connection until the
    // rollback below.
    TIBQuery meddle(&other.Db, other.Write.get());
    meddle.SetSQL(QStringLiteral("UPDATE ORDER_HEADER SET COMMENT = 'x' WHERE ORDERID = 2 AND SUPPLIERID = 9"));
    meddle.ExecSQL();
    const QString held =
        U("Заказ №126 пропущен: его сейчас изменяют или отправляют в другом окне или на другом рабочем месте");
    Script->Shown.clear();
    EXPECT_EQ(Run({TExchangeAction::OrderTxtExport, 9}), QStringList{held});
    EXPECT_TRUE(Script->Shown.isEmpty());
    Script->AnswerFile(OutDir + QStringLiteral("rest.txt")).AnswerButton(Button::Yes);
    EXPECT_EQ(Run({TExchangeAction::OrderTxtExport, 0}), QStringList{held});
    other.Write->Rollback();
    EXPECT_EQ(Status(2, 9), 2);
    EXPECT_EQ(Status(2, 12), 3);
}

// Exports to a dated file, compares it field by field and imports it again. The import reads the
// same format the export writes, so a change on one side has to be made on the other.
TEST_F(ExpImpOperationsTest, ExportPriceToDirWritesTheOwnCsvFileThatImportsBack)
{
    const QStringList log = Run(Folder(TExchangeAction::ExportPriceToDir, OutDir));
    EXPECT_EQ(log, (QStringList{U("!!!Начат процесс экспорт прайс-листа в файл (CSV) ") + OutDir,
                                U("Закончен процесс экспорт прайс-листа")}));
    const QString file = PriceCsvFileName(OutDir, QDate::currentDate());
    EXPECT_TRUE(file.endsWith(QStringLiteral("/price_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                              QStringLiteral(".csv")));
    QByteArray bytes = ReadFileBytes(file);
    QStringList lines = CodePage::FromCp1251(bytes).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.takeLast(), QString()); // CR LF after the last line
    ASSERT_EQ(lines.size(), 3);             // the inactive supplier's row is left out
    EXPECT_EQ(lines[0], QStringLiteral("\"SUPPLIERID\",\"SEPPLIERNAME\",\"LASTPRICEDATE\",\"LASTPRICETIME\","
                                       "\"GOODSCODE\",\"GOODSNAME\",\"MANUFNAME\",\"PACKING\",\"REST\",\"PRICE\","
                                       "\"RPRICE\",\"WLIFE\",\"MANUFCODE\",\"MINPACK\",\"SALEBYAMOUNT\",\"JVLS\","
                                       "\"ACTIONID\",\"FIRSTINPRICE\""));
    // The order of rows is not fixed here. Sorted as text, the row starting with "12" comes before
    // the one starting with "9".
    lines.removeFirst();
    lines.sort();
    // NULL columns are written as empty quoted fields, while MANUFCODE, stored as 0, is written as
    // "0".
    EXPECT_EQ(lines[0], U("\"12\",\"Искра\",\"\",\"\",\"K2\",\"Бинт\",\"M\",\"\",\"5\",\"30\",\"\",\"\",\"0\",\"\",\"\","
                          "\"\",\"\",\"\""));
    // A quotation mark inside a value becomes a blank and the ends are trimmed: Агро "плюс" turns
    // into Агро, two blanks, плюс.
    EXPECT_EQ(lines[1], U("\"9\",\"Агро  плюс\",\"01.12.2026\",\"10:20:30\",\"G1\",\"Анальгин\",\"M\",\"\",\"5\","
                          "\"12,5\",\"\",\"\",\"0\",\"\",\"\",\"\",\"\",\"\""));

    // The file read back replaces the lists of its suppliers.
    Exec(QStringLiteral("UPDATE PRICELIST SET PRICE = 99 WHERE SUPPLIERID = 9"));
    CloseCheck();
    TPriceDataModule price;
    QStringList importLog;
    price.OnLog = [&importLog](const QString &m, bool, bool e) { importLog << (e ? QStringLiteral("###") : QString()) + m; };
    price.ImpotPriceCSV(file);
    EXPECT_TRUE(importLog.filter(QStringLiteral("###")).isEmpty()) << importLog.join('\n').toStdString();
    EXPECT_TRUE(importLog.contains(U("Загружено 2 строк")));
    // Set to 99 above, the price can return to 12.5 only from the file.
    EXPECT_EQ(Value(QStringLiteral("SELECT PRICE FROM PRICELIST WHERE SUPPLIERID = 9 AND INLASTPRICE = 1")).toDouble(),
              12.5);
    CloseCheck();
}

// Prices stored with a float tail, as older programs left them, leave in both command-line exports
// rounded to the kopeck.
TEST_F(ExpImpOperationsTest, CommandLineExportsCarryKopecksNeverAFloatTail)
{
    AddOrder(1, 125);
    // The tails are small enough to vanish at two decimals: 80510.5599999999 must leave as
    // 80510,56 and 0.300000000001 as 0,3.
    Exec(QStringLiteral("UPDATE PRICELIST SET PRICE = :P, RPRICE = :R WHERE ID = 1"),
         {{QStringLiteral("P"), 80510.5599999999}, {QStringLiteral("R"), 0.1 + 0.2 + 1e-12}});
    Exec(QStringLiteral("UPDATE ORDER_BODY SET PRICE = :P WHERE SUPPLIERID = 9"), {{QStringLiteral("P"), 80510.5599999999}});
    CloseCheck();
    // Proves the premise: the general number format keeps the tail, so the short values below come
    // from rounding in the exports.
    ASSERT_EQ(FormatSettings().FloatToStrGeneral(80510.5599999999), QStringLiteral("80510,5599999999"));

    Run(Folder(TExchangeAction::ExportOrdersToDir, OutDir));
    EXPECT_EQ(ReadFileBytes(OutDir + QStringLiteral("125_9.txt")), Cp1251Lines({U("Анальгин;M;3;80510,56;")}));

    Run(Folder(TExchangeAction::ExportPriceToDir, OutDir));
    const QStringList lines =
        CodePage::FromCp1251(ReadFileBytes(PriceCsvFileName(OutDir, QDate::currentDate()))).split(QStringLiteral("\r\n"));
    const QStringList analgin = lines.filter(U("Анальгин"));
    ASSERT_EQ(analgin.size(), 1);
    EXPECT_TRUE(analgin[0].contains(QStringLiteral("\"5\",\"80510,56\",\"0,3\","))) << analgin[0].toStdString();
}

// Feeds a heading and three faulty rows: two values instead of 17, a price of 1.2.3 and the date
// 31.02.2026, which the calendar lacks. The last two have 17 values, which passes the length check
// although the export writes 18.
TEST_F(ExpImpOperationsTest, PriceCsvImportRejectsShortAndUnreadableLines)
{
    const QString file = OutDir + QStringLiteral("in.csv");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1251Lines({QStringLiteral("header"), QStringLiteral("\"9\",\"x\""),
                             QStringLiteral("\"9\",\"A\",\"01.12.2026\",\"10:00\",\"G1\",\"N\",\"M\",\"P\",\"1\",\"1.2.3\","
                                            "\"\",\"\",\"\",\"\",\"\",\"\",\"\""),
                             QStringLiteral("\"9\",\"A\",\"31.02.2026\",\"10:00\",\"G1\",\"N\",\"M\",\"P\",\"1\",\"2\","
                                            "\"\",\"\",\"\",\"\",\"\",\"\",\"\"")}));
    }
    TPriceDataModule price;
    QStringList log;
    price.OnLog = [&log](const QString &m, bool, bool e) { log << (e ? QStringLiteral("###") : QString()) + m; };
    price.ImpotPriceCSV(file);
    ASSERT_GE(log.size(), 8) << log.join(QLatin1Char(0x0a)).toStdString();
    EXPECT_EQ(log[2], U("###Количество значений в строке меньше 17"));
    EXPECT_TRUE(log[4].startsWith(U("###Цена (Price): "))) << log[4].toStdString();
    EXPECT_TRUE(log[6].startsWith(U("###Дата прайс-листа (PrDate): "))) << log[6].toStdString();
    EXPECT_EQ(log[7], U("Загружено 0 строк"));
    EXPECT_EQ(price.Refused, 3); // counted for the closing box

    log.clear();
    price.ImpotPriceCSV(OutDir + QStringLiteral("missing.csv"));
    EXPECT_TRUE(log.last().startsWith(U("###Прайс-лист не импортирован ")));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("ImpotPriceCSV")));
}

// Stock and price of the own CSV price file are read by their columns' rules (stock whole, 0 to
// 999 999; price 0 to 99 999 999,99): a row outside them is logged with its line and left out.
TEST_F(ExpImpOperationsTest, PriceCsvReadsStockAndPriceByTheirRules)
{
    // StoredRest of -1 stands for a NULL stock; where Error is set, the stored values are not
    // looked at. Blanks between thousands are accepted, so 999 999 is read as 999999.
    struct Case {
        const char *Rest, *Price;
        int StoredRest;
        double StoredPrice;
        const char *Error; // "": stored
    } cases[] = {
        {"5", "12,5", 5, 12.5, ""},
        {"999 999", "99 999 999,99", 999999, 99999999.99, ""},
        {"", "0", -1, 0, ""}, // an unknown stock stays unknown
        {"-5", "1", 0, 0, "Остаток (Rest): '-5' - отрицательное значение"},
        {"99999999999", "1", 0, 0, "Остаток (Rest): '99999999999' - больше 999 999"},
        {"2,5", "1", 0, 0, "Остаток (Rest): '2,5' - не целое число"},
        {"5шт", "1", 0, 0, "Остаток (Rest): '5шт' - неправильное число"},
        {"5", "1e15", 0, 0, "Цена (Price): '1e15' - неправильное число"},
        {"5", "-1", 0, 0, "Цена (Price): '-1' - отрицательное значение"},
    };
    QStringList lines{QStringLiteral("header")};
    // Row i gets the goods code C followed by i, which ties a database row to its case. %1 is
    // filled first; Rest and Price go in together afterwards.
    for (size_t i = 0; i < std::size(cases); ++i)
        lines << QStringLiteral("\"9\",\"A\",\"01.12.2026\",\"10:00\",\"C%1\",\"N\",\"M\",\"P\",\"%2\",\"%3\","
                                "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"")
                     .arg(i)
                     .arg(QString::fromUtf8(cases[i].Rest), QString::fromUtf8(cases[i].Price));
    ExecDDL(QStringLiteral("ALTER SEQUENCE GEN_PRICELIST_ID RESTART WITH 100")); // past the fixture's rows
    CloseCheck();
    const QString file = OutDir + QStringLiteral("rules.csv");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1251Lines(lines));
    }
    TPriceDataModule price;
    QStringList log;
    price.OnLog = [&log](const QString &m, bool, bool e) { log << (e ? QStringLiteral("###") : QString()) + m; };
    price.ImpotPriceCSV(file);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(i);
        // The column name is put into the SQL text because a parameter can stand only for a value.
        // The result is invalid when there is no row, and valid but null when the row holds NULL.
        const auto column = [&](const char *Name) {
            return Value(QStringLiteral("SELECT %1 FROM PRICELIST WHERE SUPPLIERID = 9 AND INLASTPRICE = 1 AND "
                                        "GOODSCODE = :C").arg(QLatin1String(Name)),
                         {{QStringLiteral("C"), QStringLiteral("C%1").arg(i)}});
        };
        if (*c.Error == 0) {
            ASSERT_TRUE(column("PRICE").isValid()) << log.join(QLatin1Char(0x0a)).toStdString();
            if (c.StoredRest < 0)
                EXPECT_TRUE(column("REST").isNull());
            else
                EXPECT_EQ(column("REST").toInt(), c.StoredRest);
            EXPECT_DOUBLE_EQ(column("PRICE").toDouble(), c.StoredPrice);
            continue;
        }
        EXPECT_FALSE(column("REST").isValid());
        // lines[0] is the heading, so case i sits at i + 1. The log repeats a refused row as an
        // error and gives the reason on the next line.
        const qsizetype at = log.indexOf(QStringLiteral("###") + lines[qsizetype(i) + 1]);
        ASSERT_GE(at, 0) << log.join(QLatin1Char(0x0a)).toStdString();
        EXPECT_EQ(log.value(at + 1), QStringLiteral("###") + U(c.Error));
    }
    EXPECT_TRUE(log.contains(U("Загружено 3 строк"))) << log.join(QLatin1Char(0x0a)).toStdString();
    CloseCheck();
}

// A line break in a goods or manufacturer name keeps every record of the own CSV price file and of the
// order text file on its line; the CSV file reads back whole.
TEST_F(ExpImpOperationsTest, LineBreaksInNamesKeepEveryRecordOnItsLine)
{
    // One name has a CR LF, the other a semicolon followed by LF, so the separators of both file
    // formats are hit.
    Exec(QStringLiteral("UPDATE PRICELIST SET GOODSNAME = :N, MANUFNAME = :M WHERE ID = 1"),
         {{QStringLiteral("N"), U("Анальгин\r\nтабл.")}, {QStringLiteral("M"), U("Завод;\nДва")}});
    CloseCheck();
    AddOrder(1, 125);
    Run(Folder(TExchangeAction::ExportPriceToDir, OutDir));
    const QString csv = PriceCsvFileName(OutDir, QDate::currentDate());
    const QStringList lines = CodePage::FromCp1251(ReadFileBytes(csv)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4); // the header, two rows, nothing after the last CR LF
    // A CR LF pair becomes one blank. The semicolon survives since CSV fields are quoted.
    EXPECT_EQ(lines.filter(U("\"Анальгин табл.\",\"Завод; Два\"")).size(), 1) << lines.join('|').toStdString();

    Run(Folder(TExchangeAction::ExportOrdersToDir, OutDir));
    // Here the semicolon separates fields, so it becomes a blank as well: with the one for LF
    // there are two blanks between Завод and Два.
    EXPECT_EQ(ReadFileBytes(OutDir + QStringLiteral("125_9.txt")), Cp1251Lines({U("Анальгин табл.;Завод  Два;3;12,5;")}));

    Exec(QStringLiteral("DELETE FROM ORDER_SUMMARY"));
    // Makes sure the name found after the import was read from the file.
    Exec(QStringLiteral("UPDATE PRICELIST SET GOODSNAME = 'x' WHERE ID = 1"));
    CloseCheck();
    TPriceDataModule price;
    QStringList log;
    price.OnLog = [&log](const QString &m, bool, bool e) { log << (e ? QStringLiteral("###") : QString()) + m; };
    price.ImpotPriceCSV(csv);
    EXPECT_TRUE(log.filter(QStringLiteral("###")).isEmpty()) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(U("Загружено 2 строк")));
    EXPECT_EQ(Value(QStringLiteral("SELECT GOODSNAME FROM PRICELIST WHERE SUPPLIERID = 9 AND INLASTPRICE = 1")).toString(),
              U("Анальгин табл."));
    CloseCheck();
}

// Walks through the endings of the price menu items in turn. Script->Shown is cleared between
// them, because Texts collects from everything shown since.
TEST_F(ExpImpOperationsTest, PriceMenuItemsEndWithTheirBoxAlsoWhenCancelled)
{
    // The picker accepted with both active suppliers ticked, then a file.
    Script->AnswerDialog([](QDialog &d) {
        // A reference cast throws if another dialog turns up in place of the picker.
        auto &picker = dynamic_cast<TSupplierSelectForm &>(d);
        picker.show();
        picker.SpeedButton1Click();
        return picker.result();
    });
    Script->AnswerFile(OutDir + QStringLiteral("p.csv"));
    const QStringList log = Run({TExchangeAction::PriceCsvExport});
    EXPECT_EQ(log.first(), U("!!!Начат процесс экспорт прайс-листа в файл (CSV) ") + OutDir + QStringLiteral("p.csv"));
    EXPECT_EQ(CodePage::FromCp1251(ReadFileBytes(OutDir + QStringLiteral("p.csv"))).count(QStringLiteral("\r\n")), 3);
    EXPECT_EQ(Script->Texts(Kind::Information), QStringList{U("Процесс экспорта данных завершен")});

    // The picker cancelled: no file dialog; the box says that nothing was exported.
    Script->Shown.clear();
    // With no answer queued the picker counts as cancelled. The log stays empty, since the heading
    // line is written only once a file is chosen.
    EXPECT_TRUE(Run({TExchangeAction::PriceCsvExport}).isEmpty());
    EXPECT_EQ(Script->Texts(Kind::Information), QStringList{U("Экспорт отменён: данные не выгружены")});

    // Without a window the menu's items only say so.
    Script->Shown.clear();
    TExchangeRequest headless{TExchangeAction::PriceCsvExport};
    headless.Interactive = false;
    EXPECT_EQ(Run(headless), QStringList{U("###Экспорт прайс-листа (CSV): операция выполняется только из окна")});
    EXPECT_TRUE(Script->Shown.isEmpty());

    // The import cancelled: its box, nothing else.
    Script->Shown.clear();
    EXPECT_TRUE(Run({TExchangeAction::PriceCsvImport}).isEmpty());
    EXPECT_EQ(Script->Texts(Kind::Information), QStringList{U("Процесс импорта данных завершен")});
    // A cancelled import does not ask for the supplier list to be refreshed.
    EXPECT_EQ(Refreshed, 0);

    // A file with a line that cannot be read: the box counts it as a line not taken.
    const QString bad = OutDir + QStringLiteral("bad.csv");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1251Lines({QStringLiteral("header"), QStringLiteral("\"9\",\"x\"")}));
    }
    Script->Shown.clear();
    Script->AnswerFile(bad);
    const QStringList badLog = Run({TExchangeAction::PriceCsvImport});
    ASSERT_FALSE(badLog.filter(QStringLiteral("###")).isEmpty()) << badLog.join('\n').toStdString();
    EXPECT_TRUE(Script->Texts(Kind::Information).isEmpty());
    EXPECT_EQ(Script->Texts(Kind::Warning), QStringList{U("Процесс импорта данных завершен с ошибками.\n"
                                                           "Не принято строк документов: 1.\n"
                                                           "Причины указаны в журнале обмена.")});
}

// In the first line of an order file the second value is the supplier id; the lines after it start
// with a goods code. An imported file becomes one prepared part and is removed from the folder.
TEST_F(ExpImpOperationsTest, ImportOrdersFromDirAndFromOneFile)
{
    auto write = [](const QString &Path, const QStringList &Lines) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1251Lines(Lines));
    };
    write(OutDir + QStringLiteral("a.txt"), {QStringLiteral("1;9"), QStringLiteral("G1;4")});
    // The upper-case extension checks that the folder search ignores case.
    write(OutDir + QStringLiteral("b.TXT"), {QStringLiteral("1;12"), QStringLiteral("K2;2")});
    const QStringList log = Run(Folder(TExchangeAction::ImportOrdersFromDir, OutDir));
    EXPECT_EQ(log.first(), U("!!!Импорт заказов из каталога ") + OutDir);
    EXPECT_EQ(log.last(), U("!!!Процесс импорта завершон"));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORDER_HEADER WHERE STATUSID = 2")).toInt(), 2);
    CloseCheck();
    EXPECT_TRUE(QDir(OutDir).entryList(QDir::Files).isEmpty());

    // One file from the menu; a file it refuses gives the header error line.
    write(OutDir + QStringLiteral("c.txt"), {QStringLiteral("1;9"), QStringLiteral("G1;1")});
    Script->AnswerFile(OutDir + QStringLiteral("c.txt"));
    EXPECT_EQ(Run({TExchangeAction::OrderTxtImport}).mid(0, 1), QStringList{U("!!!Импорта заказа (txt) ") + OutDir +
                                                                             QStringLiteral("c.txt")});
    write(OutDir + QStringLiteral("d.txt"), {QStringLiteral("1;9")});
    Script->AnswerFile(OutDir + QStringLiteral("d.txt"));
    const QStringList bad = Run({TExchangeAction::OrderTxtImport});
    EXPECT_EQ(bad.last(), U("!!!###Ошибка импорта заказа"));
    // Two parts from the folder and one from c.txt; d.txt added nothing.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORDER_HEADER WHERE STATUSID = 2")).toInt(), 3);
    CloseCheck();
    EXPECT_TRUE(Script->Texts(Kind::Information).isEmpty());

    // A file another workstation took meanwhile: the menu's import says so and leaves it alone.
    const QString held = OutDir + QStringLiteral("e.txt~abcdefghijklmnop-1");
    // The content equals that of c.txt, which was accepted, so the refusal can come only from the
    // name with its ~ suffix.
    write(held, {QStringLiteral("1;9"), QStringLiteral("G1;1")});
    Script->AnswerFile(held);
    const QStringList other = Run({TExchangeAction::OrderTxtImport});
    EXPECT_EQ(other.mid(1), (QStringList{U("!!!###Файл загружает другое рабочее место или другой запуск программы (") +
                                             held + QLatin1Char(')'),
                                         U("!!!###Ошибка импорта заказа")}));
    EXPECT_TRUE(QFileInfo::exists(held));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORDER_HEADER WHERE STATUSID = 2")).toInt(), 3);
    CloseCheck();
}

// A database refusal in the middle of the folder import: no box, a red line in plain words (the engine's
// text in the error log), nothing of that file stored and the file left for a later run, counted; the
// next file is stored.
TEST_F(ExpImpOperationsTest, ImportOrdersFromDirGoesOnPastADatabaseRefusal)
{
    // Fails the test at the moment a box appears, but lets the run go on, as ADD_FAILURE does not
    // stop it. The hook is taken off once the run is over.
    Script->OnShow = [](const Dialogs::TScriptedDialogs::TShown &Shown) {
        ADD_FAILURE() << "a box in the middle of the run: " << Shown.text.toStdString();
    };
    const auto write = [](const QString &Path, const QStringList &Lines) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1251Lines(Lines));
    };
    write(OutDir + QStringLiteral("a.txt"), {QStringLiteral("1;9"), QStringLiteral("G1;4")});
    write(OutDir + QStringLiteral("b.txt"), {QStringLiteral("1;12"), QStringLiteral("K2;2")});
    // Another workstation is deleting a's goods item: its line cannot refer to it.
    TWorkstation other(DbPath);
    TIBQuery hold(&other.Db, other.Write.get());
    // Uncommitted, the deletion blocks references to goods 1 until the rollback, while goods 2 for
    // b.txt is untouched.
    hold.SetSQL(QStringLiteral("DELETE FROM PRICELIST WHERE ID = 1"));
    hold.ExecSQL();

    QStringList failures;
    const QStringList log = Run(Folder(TExchangeAction::ImportOrdersFromDir, OutDir), &failures);
    // Gives goods 1 back, so the second run below can store a.txt.
    other.Write->Rollback();
    Script->OnShow = nullptr;

    EXPECT_TRUE(log.contains(U("!!!###") + EIBError::RefusalText(EIBError::TRefusal::Gone))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(U("!!!###Ошибка при записи заказа в БД (") + OutDir + QStringLiteral("a.txt)")));
    // Names of program modules and the engine's wording must not reach the user's log; the details
    // are expected in the error log instead.
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(QStringLiteral("Module")) || line.contains(QStringLiteral("FOREIGN KEY")) ||
                     line.contains(QStringLiteral("lock conflict")))
            << line.toStdString();
    EXPECT_EQ(log.last(), U("!!!Процесс импорта завершон"));
    EXPECT_EQ(failures.size(), 1) << failures.join('\n').toStdString();
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("SP_ORDER_ADD_STRING")));
    EXPECT_TRUE(QFileInfo::exists(OutDir + QStringLiteral("a.txt")));
    EXPECT_FALSE(QFileInfo::exists(OutDir + QStringLiteral("b.txt")));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORDER_HEADER WHERE SUPPLIERID = 9")).toInt(), 0);
    // The single summary belongs to b.txt, so nothing of a.txt, not even its summary, outlived the
    // refusal.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORDER_SUMMARY")).toInt(), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORDER_BODY WHERE GOODSID = 2")).toInt(), 1);
    CloseCheck();

    // Once the other workstation gave up, the file left goes in on the next run.
    Run(Folder(TExchangeAction::ImportOrdersFromDir, OutDir));
    EXPECT_FALSE(QFileInfo::exists(OutDir + QStringLiteral("a.txt")));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORDER_BODY WHERE GOODSID = 1")).toInt(), 1);
    CloseCheck();
}

} // namespace

namespace {

// Damages an exported file in 60 ways and imports every result. It checks just that the import
// returns and logs its opening line; how many rows are taken or refused is left open.
TEST_F(ExpImpOperationsTest, MutatedCsvPriceFilesNeverCrash)
{
    const QString seedFile = OutDir + QStringLiteral("seed.csv");
    Run(Folder(TExchangeAction::ExportPriceToDir, OutDir));
    const QByteArray seed = ReadFileBytes(PriceCsvFileName(OutDir, QDate::currentDate()));
    ASSERT_FALSE(seed.isEmpty());
    // The fixed seed gives the same values each time, so a failing case can be repeated.
    std::mt19937 rng(1503);
    for (int i = 0; i < 60; ++i) {
        QByteArray data = seed;
        for (int e = 1 + int(rng() % 6); e > 0; --e) {
            // The remainder needs a size above 0. Six edits remove at most 6 * 29 = 174 bytes,
            // fewer than the heading line alone has.
            const int pos = int(rng() % data.size());
            // Overwrites a byte, cuts up to 29 bytes, inserts a field boundary that shifts the
            // columns after it, or copies up to 60 bytes to another place.
            switch (rng() % 4) {
            case 0: data[pos] = char(rng() % 256); break;
            case 1: data.remove(pos, int(rng() % 30)); break;
            case 2: data.insert(pos, "\",\""); break;
            default: data.insert(pos, data.mid(int(rng() % data.size()), 60)); break;
            }
        }
        QFile f(seedFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        // Flushes the data to disk before the import opens the file itself.
        f.close();
        TPriceDataModule price;
        QStringList log;
        price.OnLog = [&log](const QString &m, bool, bool) { log << m; };
        price.ImpotPriceCSV(seedFile);
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.first().startsWith(U("Загрузка прас-листа из файла (CSV): ")));
    }
}

} // namespace

namespace {

// One entry of a ZIP archive as UTF-8 text; empty when missing.
QString ZipEntry(const QString &Archive, const char *Name)
{
    // A missing archive and a missing entry both give an empty text, which would also satisfy a
    // check that something is absent. Callers therefore also check for text that must be there.
    int error = 0;
    zip_t *zip = zip_open(Archive.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!zip)
        return QString();
    QByteArray data;
    if (zip_file_t *f = zip_fopen(zip, Name, 0)) {
        char buf[4096];
        zip_int64_t n;
        // The count is signed because zip_fread returns -1 on an error; the loop ends on that as
        // on 0.
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            data.append(buf, qsizetype(n));
        zip_fclose(f);
    }
    zip_close(zip);
    return QString::fromUtf8(data);
}

// A price export given up in any of its dialogs says that nothing was exported, and writes nothing: the
// picker cancelled, the picker accepted without a change, the file dialog left ("Нет" to replacing a file,
// then Escape, gives no file either).
TEST_F(ExpImpOperationsTest, PriceExportGivenUpInItsDialogsSaysNothingWasExported)
{
    QList<QUrl> opened;
    // Takes the place of the desktop opener, so nothing is launched and an attempt is recorded.
    SetUrlOpener([&opened](const QUrl &Url) {
        opened << Url;
        return true;
    });
    // Unchanged accepts the picker with no supplier ticked; Accepted goes on to the file dialog,
    // where no answer is waiting.
    enum class TPicker { Cancelled, Unchanged, Accepted };
    const struct {
        const char *Name;
        TExchangeAction Action;
        TPicker Picker;
    } cases[] = {
        {"CSV, picker cancelled", TExchangeAction::PriceCsvExport, TPicker::Cancelled},
        {"CSV, nothing ticked anew", TExchangeAction::PriceCsvExport, TPicker::Unchanged},
        {"CSV, file dialog left", TExchangeAction::PriceCsvExport, TPicker::Accepted},
        {"spreadsheet, picker cancelled", TExchangeAction::PriceExcelExport, TPicker::Cancelled},
        {"spreadsheet, nothing ticked anew", TExchangeAction::PriceExcelExport, TPicker::Unchanged},
    };
    const QString existing = OutDir + QStringLiteral("p.csv");
    // An existing file shows both kinds of damage: changed content and an additional file beside
    // it.
    SaveFile(existing, "kept");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Script->Shown.clear();
        const TPicker picker = c.Picker;
        Script->AnswerDialog([picker](QDialog &d) {
            auto &form = dynamic_cast<TSupplierSelectForm &>(d);
            form.show();
            if (picker == TPicker::Cancelled)
                form.SpeedButton2Click();
            else if (picker == TPicker::Unchanged) {
                form.SpeedButton4Click(); // none ticked: nothing to export
                form.SpeedButton1Click();
            } else
                form.SpeedButton1Click();
            return form.result();
        });
        // The file dialog, when it comes, gives no file (the queue is empty).
        EXPECT_TRUE(Run({c.Action}).isEmpty());
        EXPECT_EQ(Script->Texts(Kind::Information), QStringList{U("Экспорт отменён: данные не выгружены")});
        EXPECT_FALSE(Script->AllTexts().join('\n').contains(U("Процесс экспорта данных завершен")));
        EXPECT_EQ(QDir(OutDir).entryList(QDir::Files), QStringList{QStringLiteral("p.csv")});
        EXPECT_EQ(ReadFileBytes(existing), "kept");
    }
    EXPECT_TRUE(opened.isEmpty());

    // The spreadsheet's rows not read: a failure, not a success.
    Script->Shown.clear();
    Script->AnswerDialog([](QDialog &d) {
        auto &form = dynamic_cast<TSupplierSelectForm &>(d);
        form.show();
        form.SpeedButton1Click();
        // Closed only after the picker was accepted: the choice succeeds and the reading of the
        // rows that follows fails.
        DBModule->IBDatabase.Close();
        return form.result();
    });
    QStringList failures;
    const QStringList log = Run({TExchangeAction::PriceExcelExport}, &failures);
    DBModule->IBDatabase.Open();
    // The opener captures opened by reference and must be removed before that list goes out of
    // scope.
    SetUrlOpener({});
    EXPECT_TRUE(log.contains(U("###Прайс-лист не экспотирован: ошибка чтения базы данных"))) << log.join('\n').toStdString();
    EXPECT_TRUE(Script->Texts(Kind::Information).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

// The menu's spreadsheet export asks for suppliers but for no file: it writes into the temporary
// folder and hands the file to the URL opener, which tells the test where to look.
TEST_F(ExpImpOperationsTest, PriceSpreadsheetHoldsTheRowsAndOpensOnTheDesktop)
{
    QList<QUrl> opened;
    SetUrlOpener([&opened](const QUrl &Url) {
        opened << Url;
        return true;
    });
    Script->AnswerDialog([](QDialog &d) {
        auto &picker = dynamic_cast<TSupplierSelectForm &>(d);
        picker.show();
        picker.SpeedButton1Click();
        return picker.result();
    });
    const QStringList log = Run({TExchangeAction::PriceExcelExport});
    SetUrlOpener({});
    EXPECT_EQ(log, (QStringList{U("!!!Начат процесс экспорт прайс-листа в файл (EXCEL) "),
                                U("Закончен процесс экспорт прайс-листа")}));
    EXPECT_EQ(Script->Texts(Kind::Information), QStringList{U("Процесс экспорта данных завершен")});
    ASSERT_EQ(opened.size(), 1);
    const QString file = opened[0].toLocalFile();
    EXPECT_TRUE(file.startsWith(Vars->TempPath)) << file.toStdString();
    EXPECT_TRUE(file.endsWith(QStringLiteral(".xlsx")));

    // The sheet's parts read back from the archive.
    const QString strings = ZipEntry(file, "xl/sharedStrings.xml");
    const QString sheet = ZipEntry(file, "xl/worksheets/sheet1.xml");
    // A quotation mark may stand in XML text escaped or as it is, so both spellings are accepted.
    for (const char *s : {"Прайс-лист", "Наименование товара", "Дата появления", "Анальгин", "Бинт", "Агро \"плюс\""})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(s).toHtmlEscaped()) || strings.contains(QString::fromUtf8(s)))
            << s;
    EXPECT_FALSE(strings.contains(QStringLiteral("Old"))); // inactive supplier
    // Column 7 is G, the goods name. The point after 50 is part of the check because the stored
    // width has a fraction.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<col min=\"7\" max=\"7\" width=\"50.")));
    // Eighteen columns, A to R; two title rows, the column titles, the column numbers and two data
    // rows make six.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<dimension ref=\"A1:R6\"/>"))) << sheet.left(400).toStdString();
    EXPECT_FALSE(sheet.contains(QStringLiteral("<f>"))); // no formulas
}

} // namespace

namespace {

// COALESCE makes NULL and 0 equal, which the way through a CSV file does not keep apart. Supplier
// names are not selected, since the databases compared name them differently, and the ORDER BY
// makes the lists comparable line by line.
const char *const CurrentRowsSQL =
    "SELECT p.SUPPLIERID, p.GOODSCODE, p.GOODSNAME, p.MANUFNAME, p.PACKING, p.REST, p.PRICE, COALESCE(p.RPRICE, 0), "
    "p.WLIFE, p.MANUFCODE, COALESCE(p.MINPACK, 0), COALESCE(p.SALEBYAMOUNT, 0), COALESCE(p.JVLS, 0), "
    "COALESCE(p.ACTIONID, 0), s.LASTPRICEDATE, s.LASTPRICETIME "
    "FROM PRICELIST p JOIN SUPPLIER s ON s.ID = p.SUPPLIERID WHERE p.INLASTPRICE = 1 AND s.SACTIVE = 1 ORDER BY p.SUPPLIERID, p.GOODSCODE";

// The current price rows of a database, one text line each.
QStringList CurrentRows(const QString &DbPath)
{
    // Uses a connection of its own, so it can read a database the module is not connected to;
    // read_committed shows it just what other connections have committed.
    TIBDatabase db;
    TestDatabase::Connect(db, DbPath);
    TIBTransaction tr(&db, QStringList{"read_committed", "rec_version"});
    TIBQuery q(&db, &tr);
    q.SetSQL(QString::fromLatin1(CurrentRowsSQL));
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
        QStringList values;
        for (int i = 0; i < q.FieldCount(); ++i)
            values << q.Fields(i).Value().toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// Adds values to supplier 12's price row and leaves supplier 9's mostly NULL, so an export covers
// filled and empty columns side by side.
class PriceExchangeTest : public ExpImpOperationsTest {
protected:
    void SetUp() override
    {
        ExpImpOperationsTest::SetUp();
        // Supplier 12's row with every column filled.
        Exec(QStringLiteral("UPDATE SUPPLIER SET LASTPRICEDATE = '2026-12-05', LASTPRICETIME = '08:09:10' WHERE ID = 12"));
        // The name has blanks at both ends and quotation marks inside: the CSV export trims it and
        // turns the marks into blanks, the spreadsheet trims it and keeps the marks.
        Exec(QStringLiteral("UPDATE PRICELIST SET GOODSNAME = :N, PACKING = '10 шт', RPRICE = 15.75, WLIFE = '2028-02-01', "
                            "MANUFCODE = 77, MINPACK = 2, SALEBYAMOUNT = 4, JVLS = 1, ACTIONID = 3, "
                            "FIRSTINPRICE = '2026-11-03' WHERE ID = 2"),
             {{QStringLiteral("N"), U(" Бинт \"стерильный\" ")}});
        CloseCheck();
    }
};

TEST_F(PriceExchangeTest, CsvFileIsByteExact)
{
    const QString file = OutDir + QStringLiteral("p.csv");
    TPriceDataModule price;
    QList<QPair<int, int>> progress;
    price.ProgressInterval = 0;
    price.OnProgress = [&progress](int Max, int Position) { progress << qMakePair(Max, Position); };
    // Supplier ids are passed as text; an empty list, as in the tests below, selects all active
    // suppliers.
    price.ExportPriceCSV(file, {QStringLiteral("12")});
    const QByteArray expected = CodePage::ToCp1251(
        QStringLiteral("\"SUPPLIERID\",\"SEPPLIERNAME\",\"LASTPRICEDATE\",\"LASTPRICETIME\",\"GOODSCODE\","
                       "\"GOODSNAME\",\"MANUFNAME\",\"PACKING\",\"REST\",\"PRICE\",\"RPRICE\",\"WLIFE\",\"MANUFCODE\","
                       "\"MINPACK\",\"SALEBYAMOUNT\",\"JVLS\",\"ACTIONID\",\"FIRSTINPRICE\"\r\n") +
        U("\"12\",\"Искра\",\"05.12.2026\",\"08:09:10\",\"K2\",\"Бинт  стерильный\",\"M\",\"10 шт\",\"5\",\"30\","
          "\"15,75\",\"01.02.2028\",\"77\",\"2\",\"4\",\"1\",\"3\",\"03.11.2026\"\r\n"));
    EXPECT_EQ(ReadFileBytes(file), expected);
    ASSERT_FALSE(progress.isEmpty());
    // The maximum is 1, the number of rows exported for supplier 12.
    EXPECT_EQ(progress.first().first, 1);

    // A folder in place of the file: the error line.
    QStringList log;
    price.OnLog = [&log](const QString &m, bool, bool) { log << m; };
    price.ExportPriceCSV(OutDir, {QStringLiteral("12")});
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(U("Прайс-лист не экспотирован "))) << log[0].toStdString();
}

TEST_F(PriceExchangeTest, CsvRoundTripIntoAnEmptyDatabase)
{
    // Quotes become blanks and empty numbers 0 in the file: a list without them comes back as it was.
    Exec(QStringLiteral("UPDATE PRICELIST SET GOODSNAME = :N WHERE ID = 2"), {{QStringLiteral("N"), U("Бинт стерильный")}});
    CloseCheck();
    const QString file = OutDir + QStringLiteral("all.csv");
    TPriceDataModule().ExportPriceCSV(file, {});
    const QStringList source = CurrentRows(DbPath);
    ASSERT_EQ(source.size(), 2); // the inactive supplier's row stays home

    // Another database with the same suppliers and no price rows.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString otherDb = TestDatabase::Create(other.path());
    {
        TIBDatabase db;
        TestDatabase::Connect(db, otherDb);
        TIBTransaction tr(&db, QStringList{"read_committed", "rec_version"});
        TIBQuery q(&db, &tr);
        // The ids must match those in the file; the names A and B differ from it and play no part
        // in the comparison.
        for (const char *sql : {"INSERT INTO SUPPLIER (ID, NAME, SACTIVE) VALUES (9, 'A', 1)",
                                "INSERT INTO SUPPLIER (ID, NAME, SACTIVE) VALUES (12, 'B', 1)"}) {
            q.SetSQL(QString::fromLatin1(sql));
            q.ExecSQL();
        }
        // Without the commit the module's connection would not see the suppliers.
        tr.Commit();
    }
    ASSERT_TRUE(CurrentRows(otherDb).isEmpty());
    // The old module goes first, then the settings change, and the new module is built on them.
    // DBModule has to be set again, since it would still point to the destroyed object.
    Module.reset();
    TestDatabase::UseDatabase(*Vars, otherDb);
    Module = std::make_unique<TDBModule>();
    DBModule = Module.get();
    Module->SetConnected(true);
    ASSERT_TRUE(Module->IsConnected());

    TPriceDataModule price;
    QStringList errors;
    price.OnLog = [&errors](const QString &m, bool, bool e) {
        if (e)
            errors << m;
    };
    price.ImpotPriceCSV(file);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(CurrentRows(otherDb).join('\n').toStdString(), source.join('\n').toStdString());
}

// The question comes before anything is replaced: after No the sum is still 2 * 99 = 198, after
// Yes the prices of the file give 12.5 + 30 = 42.5.
TEST_F(PriceExchangeTest, CsvImportFromTheMenuAsksBeforeReplacingTheListedSuppliers)
{
    const QString file = OutDir + QStringLiteral("all.csv");
    TPriceDataModule().ExportPriceCSV(file, {});
    Exec(QStringLiteral("UPDATE PRICELIST SET PRICE = 99"));
    CloseCheck();
    // Supplier 13 is excluded because the update above set its price to 99 too, and the file does
    // not replace it.
    auto prices = [this] {
        const QVariant v = Value(QStringLiteral("SELECT SUM(PRICE) FROM PRICELIST WHERE INLASTPRICE = 1 AND SUPPLIERID <> 13"));
        CloseCheck();
        return v.toDouble();
    };

    Script->AnswerFile(file).AnswerButton(Button::No);
    const QStringList refused = Run({TExchangeAction::PriceCsvImport});
    const QStringList questions = Script->Texts(Kind::Question);
    ASSERT_EQ(questions.size(), 1);
    QStringList lines = questions[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.takeFirst(), U("Будут заменены прайс-листы поставщиков:"));
    EXPECT_EQ(lines.takeLast(), U("Продолжить?"));
    lines.sort();
    // The quotation marks show that the names come from the database; in the file they are blanks.
    EXPECT_EQ(lines, (QStringList{U("Агро \"плюс\" (ID 9)"), U("Искра (ID 12)")}));
    EXPECT_EQ(refused.last(), U("Загрузка прайс-листа отменена"));
    EXPECT_DOUBLE_EQ(prices(), 198);
    // Unlike a cancelled file dialog, a refused question still asks for a refresh.
    EXPECT_EQ(Refreshed, 1);

    Script->Shown.clear();
    Script->AnswerFile(file).AnswerButton(Button::Yes);
    Run({TExchangeAction::PriceCsvImport});
    EXPECT_EQ(Script->Texts(Kind::Question).size(), 1);
    EXPECT_DOUBLE_EQ(prices(), 42.5);
}

// The sheet as python3-openpyxl reads it: cells by reference, column widths and the used range.
struct TSheetDump {
    QString Dimension;
    QMap<QString, int> Widths;
    QMap<QString, QStringList> Cells; // type, value, number format, bold, size, fill, border, wrap
};

// Starts a Python script that prints lines of tab-separated fields, tagged dim, width or cell, and
// collects them. A failed script is reported, and the dump is then whatever was printed.
TSheetDump DumpSheet(const QString &File)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(XLSX_DUMP_SCRIPT), File});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    TSheetDump d;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // split returns at least one element even for an empty line, so f[0] exists.
        QStringList f = line.split(QLatin1Char('\t'));
        // A cell line counts only with all ten fields, the tag, the reference and eight
        // properties, so an entry in Cells has exactly eight.
        if (f[0] == QLatin1String("dim"))
            d.Dimension = f.value(1);
        else if (f[0] == QLatin1String("width"))
            d.Widths[f.value(1)] = f.value(2).toInt();
        else if (f[0] == QLatin1String("cell") && f.size() == 10)
            d.Cells[f[1]] = f.mid(2);
    }
    return d;
}

// Writes the workbook to a given path and compares it cell by cell with the dump. The title rows
// are addressed directly; the data rows are found by goods code.
TEST_F(PriceExchangeTest, SpreadsheetCellsFormatsAndWidthsReadBackIndependently)
{
    Exec(QStringLiteral("UPDATE PRICELIST SET GOODSCODE = '=A1', MANUFNAME = '=1+2' WHERE ID = 1"));
    CloseCheck();
    QList<QUrl> opened;
    SetUrlOpener([&opened](const QUrl &Url) {
        opened << Url;
        return true;
    });
    const QString file = OutDir + QStringLiteral("p.xlsx");
    const QString written = TPriceDataModule().ExportPriceExcel({}, file);
    SetUrlOpener({});
    ASSERT_EQ(written, file);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(file)});

    const TSheetDump d = DumpSheet(file);
    EXPECT_EQ(d.Dimension, QStringLiteral("A1:R6"));
    // Index c is the column letter 'A' + c, so 50 belongs to G, the goods name.
    const int widths[] = {5, 10, 15, 10, 10, 10, 50, 25, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    for (int c = 0; c < 18; ++c)
        EXPECT_EQ(d.Widths.value(QString(QChar('A' + c))), widths[c]) << c;

    // An unknown reference gives an empty list. mid and value cope with that, but cell(...)[1]
    // needs the cell to exist.
    auto cell = [&d](const QString &Ref) { return d.Cells.value(Ref); };
    // Title rows: bold 14 over A1:R2.
    EXPECT_EQ(cell("A1").mid(0, 2), (QStringList{"s", U("Прайс-лист")}));
    EXPECT_EQ(cell("A2")[1], U("Дата: ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Both ends of both rows are checked; positions 3 and 4 of the properties are bold and size.
    for (const char *ref : {"A1", "R1", "A2", "R2"})
        EXPECT_EQ(cell(ref).mid(3, 2), (QStringList{"1", "14"})) << ref;
    // Column titles and numbers: bold, grey, bordered, wrapped text.
    const QStringList titles{U("№"), U("Код поставщика"), U("Поставщик"), U("Дата прайса"), U("Время прайса"),
                             U("Код товара"), U("Наименование товара"), U("Производитель"), U("Упаковка"),
                             U("Остаток"), U("Цена"), U("Цена реестра"), U("Срок годности"), U("Код производителя"),
                             U("Мин. упаковка"), U("Мин. партия"), U("ЖВЛС"), U("Дата появления")};
    // Row 3 holds the titles and row 4 the numbers 1 to 18, which are stored as text, hence type
    // s.
    for (int c = 0; c < 18; ++c) {
        const QString col(QChar('A' + c));
        EXPECT_EQ(cell(col + "3"), (QStringList{"s", titles[c], "General", "1", "11", "FFC0C0C0", "thin", "1"}));
        EXPECT_EQ(cell(col + "4"), (QStringList{"s", QString::number(c + 1), "General", "1", "11", "FFC0C0C0", "thin", "1"}));
    }
    // Data rows in query order: find each by its goods code.
    auto row = [&](const QString &Code) {
        // The titles take rows 1 to 4, so the two goods are in rows 5 and 6. An empty result stops
        // the test at the assertions below.
        for (int r = 5; r <= 6; ++r)
            if (cell("F" + QString::number(r)).value(1) == Code)
                return QString::number(r);
        return QString();
    };
    const QString full = row("K2");
    const QString formulas = row("=A1");
    ASSERT_FALSE(full.isEmpty());
    ASSERT_FALSE(formulas.isEmpty());
    const struct {
        char Col;
        const char *Type, *Value, *Format;
    } expected[] = {{'B', "n", "12", "General"},
                    {'C', "s", "Искра", "General"},
                    {'D', "d", "2026-12-05 00:00:00", "DD.MM.YYYY"},
                    {'E', "d", "08:09:10", "hh.mm.ss"},
                    {'F', "s", "K2", "General"},
                    {'G', "s", "Бинт \"стерильный\"", "General"},
                    {'H', "s", "M", "General"},
                    {'I', "s", "10 шт", "@"},
                    {'J', "n", "5", "General"},
                    {'K', "n", "30", "General"},
                    {'L', "n", "15.75", "General"},
                    {'M', "d", "2028-02-01 00:00:00", "DD.MM.YYYY"},
                    {'N', "n", "77", "General"},
                    {'O', "n", "2", "General"},
                    {'P', "n", "4", "General"},
                    {'Q', "n", "1", "General"},
                    {'R', "d", "2026-11-03 00:00:00", "DD.MM.YYYY"}};
    for (const auto &e : expected) {
        const QStringList c = cell(QChar(e.Col) + full);
        SCOPED_TRACE(e.Col);
        EXPECT_EQ(c.mid(0, 3), (QStringList{e.Type, U(e.Value), e.Format}));
        EXPECT_EQ(c.mid(3), (QStringList{"0", "11", "-", "thin", "1"}));
    }
    EXPECT_EQ(cell("A" + full).mid(0, 2), (QStringList{"n", full == "5" ? "1" : "2"}));
    // Texts that look like formulas stay texts; missing dates are empty cells.
    EXPECT_EQ(cell("F" + formulas).mid(0, 2), (QStringList{"s", "=A1"}));
    EXPECT_EQ(cell("H" + formulas).mid(0, 2), (QStringList{"s", "=1+2"}));
    EXPECT_EQ(cell("M" + formulas)[1], QString());
    EXPECT_EQ(cell("R" + formulas)[1], QString());
}

} // namespace

// The frame: modules by supplier ID, incoming folders of active suppliers, order status after an
// export, one part per run for a fixed order file, suppliers without a module.
#include "DistributorFixture.h"
#include "exchange/ExchangeOperation.h"
#include "exchange/distributors/ExpModuleUnit.h"
#include "exchange/distributors/ExpPRAGMAUnit.h"
#include "exchange/distributors/FixedWidthModule.h"
#include "orders/OrderFixture.h"
#include "exchange/ExchangeTestSupport.h"
#include "core/ImpExpLogUnit.h"
#include "support/Workstation.h"

#include <QRegularExpression>

namespace {

// Drives the frame that ties suppliers to distributor modules, using a test database, a
// convert.ini and a shell script in place of the distributor's program. Export registers an
// operation that loads each order part and hands it to the frame, then runs it through the
// exchange runner; the tests look at the part's status, the log lines and the files the script
// leaves. The import side is checked by converting a price and loading the result into the price
// list. Suppliers and settings must be in place before a runner is created, as the modules take
// their folders and settings from them.
class ExpModuleTest : public OrderFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first: the statements below need its database, and the paths need
        // its folder.
        OrderFixture::SetUp();
        Exec("update SUPPLIER set INMAILBOX = 'agro' where ID = 9");
        // Supplier 10 has a folder name but is inactive, to show that the name alone does not give
        // its module an incoming folder.
        Exec("insert into SUPPLIER (ID, NAME, SACTIVE, INMAILBOX) values (10, 'Роста', 0, 'rosta')");
        Commit();
        Prog = Dir.filePath("prog/");
        WriteBytes(Dir.filePath("convert.ini"), Cp1251Lines({"[AGRO]", "ProgramPath=" + Prog}));
    }
    void TearDown() override
    {
        // The registry is static and outlives the test, and the registered functions may capture
        // the test's locals, so an empty operation replaces them before the fixture goes away.
        TExchangeRegistry::RegisterOperation(TExchangeAction::ExportToProgram, {});
        OrderFixture::TearDown();
    }

    // Status belongs to one supplier's part of an order, hence both keys. In these tests 1 is a
    // part being edited, 2 a prepared one and 3 one that was sent.
    int Status(int order, int supplier)
    {
        return Scalar("select STATUSID from ORDER_HEADER where ORDERID = :O and SUPPLIERID = :S",
                      {{"O", order}, {"S", supplier}})
            .toInt();
    }
    // A runner whose export operation loads each order's part and hands it to the frame.
    void Export(TExchangeRunner &runner, const QList<QPair<int, int>> &parts)
    {
        // The list is captured by value because the operation stays registered after Export
        // returns.
        RegisterFn(TExchangeAction::ExportToProgram, [parts](TExchangeContext &ctx, const TExchangeRequest &) {
            for (const auto &[order, supplier] : parts) {
                TOrder o;
                o.LoadOrder(order, supplier);
                ctx.Service<TExpModule>()->ExportOrder(o);
            }
        });
        runner.Run(TExchangeRequest(TExchangeAction::ExportToProgram));
    }
    QStringList Lines() const
    {
        QStringList out;
        for (const TOrderLog &l : RunLog)
            out << l.Message;
        return out;
    }

    QString Prog;
    QList<TOrderLog> RunLog;
};

} // namespace

// Module returns null for an unknown ID, and the frame then answers with an invalid price date or
// one error line instead of failing. A module whose supplier is inactive or has no folder name
// still exists, with an empty ImportDir.
TEST_F(ExpModuleTest, ModulesAreBoundToSuppliersAndActiveIncomingFolders)
{
    TExchangeRunner runner;
    auto *exp = runner.Context.Service<TExpModule>();
    ASSERT_NE(exp, nullptr);
    const struct {
        int ID;
        QString Name;
    } modules[] = {{7, "Протек"}, {9, "Агроресурсы"}, {10, "Роста"}, {14, "АСК-Антошка"},
                   {1, "Алексфарм"}, {8, "СИА"}, {16, "Ориола"}, {2, "Аптекахолдинг"}, {3, "Катрен"}};
    for (const auto &m : modules) {
        ASSERT_NE(exp->Module(m.ID), nullptr) << m.ID;
        EXPECT_EQ(exp->Module(m.ID)->ModuleName, m.Name);
    }
    // The list covers gaps between known IDs as well as values below and above them.
    for (int id : {0, 6, 13, 15, -1, 17})
        EXPECT_EQ(exp->Module(id), nullptr) << id;
    EXPECT_EQ(exp->Module(9)->ImportDir, Vars->AppPath + "imp/agro/in/");
    EXPECT_TRUE(exp->Module(10)->ImportDir.isEmpty()); // inactive
    EXPECT_TRUE(exp->Module(7)->ImportDir.isEmpty());  // no folder name
    EXPECT_FALSE(exp->GetPriceDate(6).isValid());
    EXPECT_FALSE(runner.IsBusy());

    runner.Context.OnLog = [this](const QString &m, bool h, bool e) { RunLog << TOrderLog{m, h, e}; };
    exp->ImportPrice(6);
    EXPECT_EQ(Lines(), QStringList({"Модуль импорта отсутствует"}));
    EXPECT_TRUE(RunLog[0].Error);
}

// Supplier 9 gets two parts in one run, but its program reads one fixed order file, so only the
// first part goes out. Supplier 114 has no module. Parts that were not sent keep status 2 and can
// be exported again.
TEST_F(ExpModuleTest, HandedOverPartsAreSentOthersKeepTheirStatus)
{
    const int a = AddOrder(9, 1);
    AddLine(a, 9, "4711", "Анальгин", "Завод", 0, QVariant(), 10, 2);
    const int b = AddOrder(9, 2);
    AddLine(b, 9, "0815", "Йод", "Завод", 0, QVariant(), 5, 1);
    const int c = AddOrder(114, 3);
    Commit();
    MakeProgram(Prog, "RClient.exe");

    TExchangeRunner runner;
    bool busyWhileRunning = false;
    // Run returns only after the export is over, so the busy state has to be sampled from the log
    // callback, at the line that reports the program's launch parameters.
    runner.Context.OnLog = [&](const QString &m, bool h, bool e) {
        RunLog << TOrderLog{m, h, e};
        if (m.startsWith("Параметры запуска:"))
            busyWhileRunning = runner.Context.Service<TExpModule>()->IsBusy();
    };
    Export(runner, {{a, 9}, {b, 9}, {c, 114}});
    EXPECT_TRUE(busyWhileRunning);
    EXPECT_FALSE(runner.IsBusy());
    EXPECT_EQ(Status(a, 9), 3);
    EXPECT_EQ(Status(b, 9), 2); // waits for the next run
    EXPECT_EQ(Status(c, 114), 2);
    EXPECT_TRUE(Lines().contains("Модуль экспорта отсутствует"));
    EXPECT_EQ(Lines().filter("при следующем обмене").size(), 1);
    // The third line is compared with itself, so its text is left open, but the list must still
    // have exactly three lines. The script appends on each call, so a second call would make it
    // longer.
    EXPECT_EQ(FileLines(Prog + "calls.txt"), QStringList({"", "4711\t2", FileLines(Prog + "calls.txt").value(2)}));

    // The next run takes the waiting part; a failing program leaves it prepared.
    SetExitCode(Prog, 5);
    Export(runner, {{b, 9}});
    EXPECT_EQ(Status(b, 9), 2);
    SetExitCode(Prog, 0);
    Export(runner, {{b, 9}});
    EXPECT_EQ(Status(b, 9), 3);
    // The order file holds the latest part, not a collection: the first run's 4711 is no longer at
    // this place.
    EXPECT_EQ(FileLines(Prog + "tolvaro_order.txt").value(1), "0815\t1");
}

// Nothing of a part goes to the distributor's program unless this workstation claims it: a part that
// another workstation holds, or that is no longer prepared, stays as it is and its program is not run.
TEST_F(ExpModuleTest, APartHeldOrChangedElsewhereIsNotHandedOver)
{
    const int a = AddOrder(9, 1);
    AddLine(a, 9, "4711", "Анальгин", "Завод", 0, QVariant(), 10, 2);
    Commit();
    MakeProgram(Prog, "RClient.exe");
    // A second connection with its own transaction plays the other workstation.
    TWorkstation other(Path);
    TExchangeRunner runner;
    runner.Context.OnLog = [this](const QString &m, bool h, bool e) { RunLog << TOrderLog{m, h, e}; };
    // With Commit false the update stays open during the export and holds the row, though the
    // status remains 2. With Commit true the row is free but its status has changed.
    struct Case {
        const char *Name;
        QString Meddle;
        bool Commit;
        int Status;
    };
    const QList<Case> cases = {
        {"held by the other", "update ORDER_HEADER set COMMENT = 'занято' where ORDERID = %1", false, 2},
        {"being edited again", "update ORDER_HEADER set STATUSID = 1 where ORDERID = %1", true, 1},
        {"sent by the other", "update ORDER_HEADER set STATUSID = 3 where ORDERID = %1", true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("update ORDER_HEADER set STATUSID = 2 where ORDERID = :O", {{"O", a}});
        // Without this commit the other connection's update would run into this transaction's own
        // pending change.
        Commit();
        TIBQuery q(&other.Db, other.Write.get());
        q.SetSQL(c.Meddle.arg(a));
        q.ExecSQL();
        if (c.Commit)
            other.Write->Commit();
        RunLog.clear();
        Export(runner, {{a, 9}});
        // The rollback waits until the export is over so that the row is held throughout it, and
        // comes before the next round has to update the same row.
        if (!c.Commit)
            other.Write->Rollback();
        EXPECT_EQ(Status(a, 9), c.Status);
        // The script creates calls.txt whenever it runs, so a missing file shows that the program
        // was not started.
        EXPECT_FALSE(QFileInfo::exists(Prog + "calls.txt"));
        EXPECT_EQ(Lines().filter("не передан").size(), 1) << Lines().join('\n').toStdString();
    }
    // The same part goes out once it is prepared and free, which shows that the refusals above
    // came from the other workstation and not from the setup.
    Exec("update ORDER_HEADER set STATUSID = 2 where ORDERID = :O", {{"O", a}});
    Commit();
    Export(runner, {{a, 9}});
    EXPECT_EQ(Status(a, 9), 3);
    EXPECT_TRUE(QFileInfo::exists(Prog + "calls.txt"));
}

// The distributors' programs without convert.ini: one Russian line per module says so, with the file
// it looks for; no developer's line, no path left empty; the run counts each as a failure.
TEST_F(ExpModuleTest, WithoutConvertIniEachProgramSaysSoOnce)
{
    QFile::remove(Dir.filePath("convert.ini"));
    const int order = AddOrder(9, 1);
    AddLine(order, 9, "4711", "Анальгин", "Завод", 0, QVariant(), 10, 2);
    Commit();
    TExchangeRunner runner;
    auto *exp = runner.Context.Service<TExpModule>();
    ASSERT_NE(exp, nullptr);
    runner.Context.OnLog = [this](const QString &m, bool h, bool e) { RunLog << TOrderLog{m, h, e}; };
    const QString missing = ": программа поставщика не настроена: нет файла настроек " + Dir.filePath("convert.ini");
    // A message meant for developers would start with a Latin letter, while the module names here
    // start with Cyrillic ones.
    const QRegularExpression latin(QStringLiteral("^[A-Za-z]"));
    for (int id : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14, 16}) {
        SCOPED_TRACE(id);
        RunLog.clear();
        RegisterFn(TExchangeAction::ExportToProgram, [&](TExchangeContext &, const TExchangeRequest &) {
            exp->ImportPrice(id);
            TOrder o;
            o.LoadOrder(order, 9);
            // Only supplier 9 has a part in the database, so it is loaded once per module and then
            // readdressed.
            o.SupplierID = id;
            EXPECT_FALSE(exp->ExportOrder(o));
        });
        runner.Run(TExchangeRequest(TExchangeAction::ExportToProgram));
        const QString name = exp->Module(id)->ModuleName;
        // One line comes from the import and one from the export, both with the same text.
        EXPECT_EQ(Lines(), QStringList({name + missing, name + missing}));
        for (const TOrderLog &l : RunLog)
            EXPECT_TRUE(l.Error);
        EXPECT_TRUE(Lines().filter(latin).isEmpty());
        // The runner is reused for all the IDs, so a count of 1 in each pass also shows that Run
        // starts the failure count anew.
        EXPECT_EQ(runner.Context.Failures.Count(TFailure::ProgramImport), 1);
    }
}

// Follows a price from the distributor's text through conversion to the database. The comma in the
// margin is a decimal mark, so 10,50 * 1.5 gives 15.75 and 7.2 * 1.5 gives 10.8; the date in the
// second line of the text ends up as the supplier's last price date.
TEST_F(ExpModuleTest, ConvertedFileLoadsIntoThePriceList)
{
    WriteBytes(Dir.filePath("convert.ini"),
               Cp1251Lines({"[AGRO]", "Margin=1,5", "ProgramPath=" + Prog, "InPriceFile=" + Dir.filePath("p.txt"),
                            "inIdSize=5", "inNameSize=12", "inQuantitySize=4", "inPrice1Size=8"}));
    WriteBytes(Dir.filePath("p.txt"),
               Cp1251Lines({"", "Прайс:  15.03.2024 09:30:45", "", "", "", "A1   Анальгин    12  10,50", "B2   Forte x     3   7.2"}));
    TExchangeRunner runner; // the missing incoming folder is made
    runner.Context.Service<TExpModule>()->ImportPrice(9, "Агроресурсы");
    const QString file = Vars->AppPath + "imp/agro/in/tolvaro_convert.txt";
    ASSERT_TRUE(Module->CheckPriceFile(file));
    Module->ImportSprPrice(file, 9);
    const auto rows = CurrentRows(9);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toString(), "A1");
    EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 15.75);
    EXPECT_EQ(rows[1][0].toString(), "B2");
    EXPECT_DOUBLE_EQ(rows[1][1].toDouble(), 10.8);
    EXPECT_EQ(Scalar("select LASTPRICEDATE from SUPPLIER where ID = 9").toDate(), QDate(2024, 3, 15));
}

TEST_F(ExpModuleTest, BadSettingsAndFolderNamesAreReportedAndTheOtherModulesWork)
{
    Exec("update SUPPLIER set INMAILBOX = '../up' where ID = 7");
    Commit();
    WriteBytes(Dir.filePath("convert.ini"),
               Cp1251Lines({"[AGRO]", "Margin=1.2.3", "ProgramPath=" + Prog, "[ACK]", "Margin=2", "ProgramPath=" + Prog,
                            "[PRAGMA]", "ProgramPath=" + Prog, "ProgMargin=5,5,5"}));
    TExchangeRunner runner;
    auto *exp = runner.Context.Service<TExpModule>();
    EXPECT_TRUE(exp->Module(9)->ProgramPath.isEmpty()); // keys after the bad Margin stay unread
    EXPECT_EQ(exp->Module(14)->ProgramPath, Prog);
    EXPECT_DOUBLE_EQ(exp->Module(14)->Margin, 2);
    EXPECT_TRUE(exp->Module(7)->ImportDir.isEmpty());
    // A ProgMargin that is no number is no silent 0 %: the price file stays unset, as after a bad Margin.
    const auto *pragma = dynamic_cast<TExpPRAGMA *>(exp->Module(5));
    ASSERT_NE(pragma, nullptr);
    EXPECT_EQ(pragma->ProgramPath, Prog);
    EXPECT_NE(pragma->ProgMargin, 1);
    EXPECT_TRUE(pragma->InPriceFile.isEmpty());
    // Logged outside an operation: in the file within a second.
    const auto logged = [] {
        const QStringList lines = ExchangeLogLines(ImpExpLog::FileName());
        return lines.filter("convert.ini [AGRO]").size() + lines.filter("(../up)").size() +
               lines.filter(QString::fromUtf8("Прагмафарм: convert.ini [PRAGMA]")).size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(logged(), 3, 10000);
}

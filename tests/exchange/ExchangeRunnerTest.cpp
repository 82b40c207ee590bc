// The operation seam without any window: registry, runner, context, services.
#include "core/BusyGuard.h"
#include "core/CodePage.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/ImpExpLogUnit.h"
#include "exchange/ExchangeOperation.h"
#include "exchange/ExchangeTestSupport.h"
#include "exchange/ExpImpOperations.h"
#include "support/TestText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Exercises the registry, the runner and the context on lambdas instead of real exports. A test
// registers functions as operations or services, starts a TExchangeRunner and compares what the
// context's callbacks, the log file or the scripted dialogs received. The registry is shared by
// the whole process, so the fixture empties the three actions the tests replace and then registers
// the program's own operations again; the test with services removes them itself. The program
// folder points to a temporary directory for the length of a test, and the log file is read from
// there.
class ExchangeRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
        // unusable folder.
        ASSERT_TRUE(Dir.isValid());
        SetProgramFolder(Dir.path());
    }
    void TearDown() override
    {
        // The lambdas registered by a test capture its locals by reference, and those are gone by
        // now. Clearing has to come before the program's operations are registered, or it would
        // drop ExportOrdersToDir again.
        for (TExchangeAction a : {TExchangeAction::ReceiveAll, TExchangeAction::SendAll, TExchangeAction::ExportOrdersToDir})
            TExchangeRegistry::RegisterOperation(a, {});
        RegisterExpImpOperations(); // the program's own ones back
        SetProgramFolder(QString());
    }
    QStringList FileLines() const { return ExchangeLogLines(Dir.filePath(QStringLiteral("ImpExpLog.txt"))); }
    QTemporaryDir Dir;
    Dialogs::TScriptedDialogs Script;
};

// Service that records its life.
class TRecordingService : public TExchangeService {
public:
    // Keeps a reference to Events and writes to it from the destructor too, so the list must
    // outlive the service.
    TRecordingService(TExchangeContext &Ctx, QStringList &Events, const QString &Name, const QDate &Date = {})
        : TExchangeService(Ctx), FEvents(Events), FName(Name), FDate(Date)
    {
        FEvents << QStringLiteral("create ") + FName;
    }
    ~TRecordingService() override { FEvents << QStringLiteral("free ") + FName; }
    bool IsBusy() const override { return Busy; }
    // A service built without Date answers a null date for supplier 9 as well, which lets a lookup
    // pass on to the next service.
    QDate GetPriceDate(int SupplierID) const override { return SupplierID == 9 ? FDate : QDate(); }
    bool Busy = false;

private:
    QStringList &FEvents;
    QString FName;
    QDate FDate;
};

} // namespace

TEST_F(ExchangeRunnerTest, HeadlessOperationLogsToTheFileAndDrivesTheBars)
{
    QList<QPair<int, int>> steps, details;
    TExchangeRequest seen;
    bool busyInside = false, interactiveInside = true;
    TExchangeRunner runner;
    runner.Context.OnStepProgress = [&](int m, int p) { steps << qMakePair(m, p); };
    runner.Context.OnProgress = [&](int m, int p) { details << qMakePair(m, p); };
    RegisterFn(TExchangeAction::ExportOrdersToDir, [&](TExchangeContext &ctx, const TExchangeRequest &r) {
        seen = r;
        busyInside = runner.IsBusy();
        interactiveInside = ctx.Interactive;
        ctx.Log(U("Начат процесс экспорт заказов в ") + r.Dir, true);
        // Reports (2, 0); the three steps then report (2, 1), (2, 2) and (2, 2) again: the extra
        // step still reaches the callback, with the position held at the maximum.
        ctx.StepStart(2);
        ctx.StepIt();
        ctx.StepIt();
        ctx.StepIt(); // never past the maximum
        // Both events feed the context's own sinks: progress arrives in OnProgress as maximum and
        // position, and the flags of the log event mean heading, then error.
        TProgressEvent progress = ctx.ProgressEvent();
        progress(10, 5);
        TLogEvent log = ctx.LogEvent();
        log(U("Нет заказов для экспорта."), false, true);
    });

    TExchangeRequest request{TExchangeAction::ExportOrdersToDir};
    request.Dir = QStringLiteral("/tmp/out/");
    EXPECT_TRUE(runner.Run(request));
    EXPECT_EQ(seen.Dir, QStringLiteral("/tmp/out/"));
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(interactiveInside) << "a headless runner never shows boxes";
    EXPECT_FALSE(runner.IsBusy());
    EXPECT_EQ(steps, (QList<QPair<int, int>>{{2, 0}, {2, 1}, {2, 2}, {2, 2}}));
    EXPECT_EQ(details, (QList<QPair<int, int>>{{10, 5}}));

    const QStringList lines = FileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(U(": !!!Начат процесс экспорт заказов в /tmp/out/")));
    EXPECT_TRUE(lines[1].endsWith(U(": ###Нет заказов для экспорта.")));
    EXPECT_TRUE(Script.Shown.isEmpty());
}

TEST_F(ExchangeRunnerTest, ErrorsAndRefusals)
{
    QStringList log;
    QList<bool> busy;
    TExchangeRunner headless;
    headless.Context.OnLog = [&](const QString &m, bool h, bool e) {
        log << (h ? QStringLiteral("H ") : QString()) + (e ? QStringLiteral("E ") : QString()) + m;
    };
    headless.OnBusyChanged = [&](bool b) { busy << b; };

    // Nothing registered: refused with an error line.
    TExchangeRegistry::RegisterOperation(TExchangeAction::SendAll, {});
    EXPECT_FALSE(headless.Run({TExchangeAction::SendAll}));
    EXPECT_EQ(log, QStringList{U("E Операция недоступна: Отправить")});
    // A refused request does not even switch the runner to busy.
    EXPECT_TRUE(busy.isEmpty());

    // An escaping error ends the operation: an error line headless, the runner idle again.
    log.clear();
    RegisterFn(TExchangeAction::ReceiveAll, [](TExchangeContext &ctx, const TExchangeRequest &) {
        ctx.Log(QStringLiteral("before"));
        throw std::runtime_error("disk full");
    });
    // Run tells whether the operation was started, not whether it succeeded, so a failed one still
    // gives true.
    EXPECT_TRUE(headless.Run({TExchangeAction::ReceiveAll}));
    EXPECT_EQ(log, (QStringList{QStringLiteral("before"), QStringLiteral("E disk full")}));
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_FALSE(headless.IsBusy());

    // A second request while one runs is refused without running.
    int inner = 0;
    // Starts as true so that the check below proves the inner Run returned false.
    bool nested = true;
    RegisterFn(TExchangeAction::SendAll, [&](TExchangeContext &, const TExchangeRequest &) { ++inner; });
    RegisterFn(TExchangeAction::ReceiveAll, [&](TExchangeContext &, const TExchangeRequest &) {
        nested = headless.Run({TExchangeAction::SendAll});
    });
    EXPECT_TRUE(headless.Run({TExchangeAction::ReceiveAll}));
    EXPECT_FALSE(nested);
    EXPECT_EQ(inner, 0);

    // Interactive: the error goes to an error box instead of the log; a command-line request never boxes.
    TExchangeRunner interactive(true);
    // Both runners write to one list, so an empty list after the run shows the error went to the
    // box alone.
    interactive.Context.OnLog = headless.Context.OnLog;
    RegisterFn(TExchangeAction::ReceiveAll, [](TExchangeContext &, const TExchangeRequest &) {
        throw std::runtime_error("connection lost");
    });
    log.clear();
    EXPECT_TRUE(interactive.Run({TExchangeAction::ReceiveAll}));
    EXPECT_EQ(Script.Texts(Dialogs::Kind::Error), QStringList{QStringLiteral("connection lost")});
    EXPECT_TRUE(log.isEmpty());
    TExchangeRequest cmd{TExchangeAction::ReceiveAll};
    cmd.Interactive = false;
    EXPECT_TRUE(interactive.Run(cmd));
    EXPECT_EQ(Script.Texts(Dialogs::Kind::Error).size(), 1);
    EXPECT_EQ(log, QStringList{QStringLiteral("E connection lost")});
}

TEST_F(ExchangeRunnerTest, ServicesLiveWithTheRunnerAndHoldItBusy)
{
    QStringList events;
    TRecordingService *first = nullptr;
    const int a = TExchangeRegistry::RegisterService([&](TExchangeContext &ctx) {
        auto s = std::make_unique<TRecordingService>(ctx, events, QStringLiteral("mail"));
        // Valid only while the runner lives, hence used only inside the block below.
        first = s.get();
        return s;
    });
    const int b = TExchangeRegistry::RegisterService([&](TExchangeContext &ctx) {
        return std::make_unique<TRecordingService>(ctx, events, QStringLiteral("modules"), QDate(2024, 5, 6));
    });
    {
        TExchangeRunner runner;
        EXPECT_EQ(events, (QStringList{QStringLiteral("create mail"), QStringLiteral("create modules")}));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(runner.Context.Service<TRecordingService>(), first);
        EXPECT_EQ(runner.Context.PriceDate(9), QDate(2024, 5, 6)) << "the first service that knows the date";
        EXPECT_FALSE(runner.Context.PriceDate(3).isValid());
        EXPECT_FALSE(runner.IsBusy());
        first->Busy = true;
        EXPECT_TRUE(runner.IsBusy());
        first->Busy = false;
        {
            // Busy is false here, so the guard alone makes the runner busy.
            TBusyGuard guard(first);
            EXPECT_TRUE(runner.IsBusy()) << "a guard on a service holds the runner";
        }
        EXPECT_FALSE(runner.IsBusy());
    }
    TExchangeRegistry::RemoveService(a);
    TExchangeRegistry::RemoveService(b);
    // Skips the two create events; the services are freed in the reverse order of their creation.
    EXPECT_EQ(events.mid(2), (QStringList{QStringLiteral("free modules"), QStringLiteral("free mail")}));
    events.clear();
    TExchangeRunner later;
    EXPECT_TRUE(events.isEmpty());
}

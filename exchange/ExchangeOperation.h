// The operations of the data exchange and what they run on.
//
// The data exchange window (exchange/ImExpFormUnit) is a thin face over a TExchangeRunner: each of
// its buttons, menu items and command-line modes makes a TExchangeRequest and hands it to
// TExchangeRunner::Run. The runner creates the operation registered for the request's action, runs
// it to its end on the calling thread and is busy meanwhile: the window disables its tool bar and
// refuses to close. Tests and the command-line modes drive the same runner without a window.
//
// Plugging in a step of the exchange (an operation knows nothing of the window):
//
//   class TReceiveAll : public TExchangeOperation {
//   public:
//       void Run(TExchangeContext &Ctx, const TExchangeRequest &Req) override {
//           Ctx.Log(QStringLiteral("Начат процесс получения почты"), true);
//           Ctx.StepStart(n);  ...  Ctx.StepIt();          // upper bar: suppliers or orders
//           module.OnLog = Ctx.LogEvent();                  // modules log and show progress
//           module.OnProgress = Ctx.ProgressEvent();        //   (lower bar) through the context
//           if (auto *mail = Ctx.Service<TMailUtil>()) ...  // an object owned for the window's life
//           Ctx.RefreshSuppliers();                         // re-reads the supplier list
//           Ctx.Fail(TFailure::FileLeft, QStringLiteral("...")); // an error line counted for the box
//           Ctx.ShowOutcome(QStringLiteral("Процесс ... завершен")); // its closing box, with the failures
//       }
//   };
//   // in RegisterExchangeOperations() (exchange/ExchangeOperation.cpp):
//   TExchangeRegistry::RegisterOperation(TExchangeAction::ReceiveAll,
//                                        [] { return std::make_unique<TReceiveAll>(); });
//
// Errors: an operation reports what it survives in the log itself, and counts each failure into the
// run's tally (Ctx.Fail, or LogFailure/CountFailure in a module that only has a log event), which its
// closing box names kind by kind. An exception that leaves Run
// ends the operation; the runner shows its text in an error box (interactive) or writes it as an
// error line (headless), and is idle again.
//
// Objects that live as long as the window (mail client, incoming-file dispatcher, distributor
// modules) derive from TExchangeService and are registered with RegisterService: every runner
// creates them in registration order with its context, as its QObject children, and frees them in
// the reverse order. A service that is busy (its IsBusy, or a TBusyGuard on it) keeps the window
// open like a running operation does.
#pragma once
#include "core/LogProgress.h"
#include "exchange/FailureTally.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// What the window, its menus and the command line can ask for.
enum class TExchangeAction {
    // Receiving (button "Получить" and its menu), additional information ("Доп. Инфо").
    ReceiveAll,
    ReceiveOwnMail,    // supplier
    ReceiveCommonMail, // supplier
    ImportFromProgram, // supplier
    DopInfoAll,
    DopInfoSupplier, // supplier
    // Sending (button "Отправить" and its menu).
    SendAll,
    SendOwnMail,     // supplier
    SendCommonMail,  // supplier
    ExportToProgram, // supplier
    // Menu "Экспорт / Импорт".
    PriceCsvExport,
    PriceExcelExport,
    PriceCsvImport,
    OrderTxtExport, // supplier, 0 = every order in one file each
    OrderTxtImport,
    // Command-line modes: a folder.
    ImportOrdersFromDir, // "IO"
    ExportPriceToDir,    // "EP"
    ExportOrdersToDir,   // "EO"
};

// The caption of an action as the user knows it (for log lines about the action itself).
QString ExchangeActionCaption(TExchangeAction Action);

struct TExchangeRequest {
    TExchangeRequest() = default;
    TExchangeRequest(TExchangeAction Action, int SupplierID = 0, const QString &SupplierName = QString())
        : Action(Action), SupplierID(SupplierID), SupplierName(SupplierName)
    {
    }

    TExchangeAction Action = TExchangeAction::ReceiveAll;
    int SupplierID = 0;   // the menu item's supplier (its tag)
    QString SupplierName; // the caption of the supplier's menu item
    QString Dir;          // command-line modes: the folder, ending with "/"
    // False for the command-line modes: no box or dialog even when the runner could show one.
    bool Interactive = true;
};

class TExchangeService;

// What an operation runs with: the log, both progress bars, the supplier list, the window's
// objects and whether boxes may be shown. One per runner; operations get it by reference.
class TExchangeContext {
public:
    // Sinks, set by the runner's owner. Log defaults to the exchange log file (ImpExpLog).
    TLogEvent OnLog;
    TProgressEvent OnProgress;     // lower bar: detail of one step
    TProgressEvent OnStepProgress; // upper bar: suppliers or orders of a step
    std::function<void()> OnRefreshSuppliers;

    // Boxes and file dialogs may be shown, with Window as their parent (null headless).
    bool Interactive = false;
    QWidget *Window = nullptr;

    void Log(const QString &Message, bool Header = false, bool Error = false) const;
    // An error line that tells of nothing failed (nothing to do): not counted in the run's failures.
    void Remark(const QString &Message) const;
    // An error line (a header error line when Header) that counts as a failure of the run.
    void Fail(TFailure Kind, const QString &Message, bool Header = false) const;
    // What failed in the run in progress (or the last one); cleared when a run starts.
    TFailureTally Failures;
    // The closing box, interactive runs only and not while the program closes: Done as information
    // when nothing failed, else a warning naming the failures; Note (a line of its own after Done)
    // makes the box a warning too.
    void ShowOutcome(const QString &Done, const QString &Note = QString()) const;
    void Progress(int Max, int Position) const;
    // Upper bar: maximum with position 0; one step on; to its maximum.
    void StepStart(int Max);
    void StepIt();
    void StepEnd();
    int StepPosition() const { return FStepPosition; }
    // Number of the operation run now (or last): one more for every run of the runner.
    int RunNumber() const { return FRunNumber; }
    int StepMax() const { return FStepMax; }
    // Re-reads the counts and price dates of the supplier list; raises what the list raises.
    void RefreshSuppliers() const;

    // Events for the modules an operation drives; valid as long as the context.
    TLogEvent LogEvent() const;
    TProgressEvent ProgressEvent() const;

    // The first service of that type, or null.
    template <class T>
    T *Service() const
    {
        for (const auto &s : FServices)
            if (auto *t = dynamic_cast<T *>(s.get()))
                return t;
        return nullptr;
    }
    // The date of the price file the supplier's distributor program holds: the first valid date a
    // service gives; null when none knows it.
    QDate PriceDate(int SupplierID) const;
    bool ServiceBusy() const;

private:
    friend class TExchangeRunner;
    std::vector<std::unique_ptr<TExchangeService>> FServices;
    int FStepMax = 100;
    int FStepPosition = 0;
    int FRunNumber = 0;
};

// An object that lives as long as the window (or headless runner) that created it.
class TExchangeService : public QObject {
    Q_OBJECT
public:
    explicit TExchangeService(TExchangeContext &Context) : Ctx(Context) {}
    // The service's work runs: the window must not close.
    virtual bool IsBusy() const { return false; }
    // The date of the price file the distributor's program holds for the supplier; null: unknown.
    virtual QDate GetPriceDate(int SupplierID) const { return {}; }

protected:
    TExchangeContext &Ctx;
};

class TExchangeOperation {
public:
    virtual ~TExchangeOperation() = default;
    virtual void Run(TExchangeContext &Ctx, const TExchangeRequest &Request) = 0;
};

using TExchangeOperationFactory = std::function<std::unique_ptr<TExchangeOperation>()>;
using TExchangeServiceFactory = std::function<std::unique_ptr<TExchangeService>(TExchangeContext &)>;

// The process-wide table of operations and services. The program's own ones are registered by
// RegisterExchangeOperations() on the first use; tests may add or replace entries.
class TExchangeRegistry {
public:
    // Replaces what was registered for the action; an empty factory removes it.
    static void RegisterOperation(TExchangeAction Action, TExchangeOperationFactory Factory);
    static bool HasOperation(TExchangeAction Action);
    static std::unique_ptr<TExchangeOperation> CreateOperation(TExchangeAction Action);
    // Services are created by every runner made afterwards. Returns a handle for RemoveService.
    static int RegisterService(TExchangeServiceFactory Factory);
    static void RemoveService(int Handle);
    static std::vector<TExchangeServiceFactory> ServiceFactories();
};

// Registers the program's operations and services once (the runner calls it).
void RegisterExchangeOperations();

// Runs requests one at a time. Owned by the window, or made on its own for headless runs.
class TExchangeRunner : public QObject {
    Q_OBJECT
public:
    // Interactive: boxes may be shown (the window's runner). Creates the registered services.
    explicit TExchangeRunner(bool Interactive = false, QObject *Parent = nullptr);
    // Frees the services in reverse order of creation.
    ~TExchangeRunner() override;

    TExchangeContext Context;
    // Called with true when an operation starts and false when it has ended (also by an error).
    std::function<void(bool Busy)> OnBusyChanged;

    // Runs the operation of the request, holding a TBusyGuard on the runner (and so on the window
    // that owns it) meanwhile. False, without running anything, while another one runs; false with
    // an error line when no operation is registered for the action. True once it ran, also when it
    // ended by an error (counted in Context.Failures).
    bool Run(const TExchangeRequest &Request);
    bool IsRunning() const { return FRunning; }
    // An operation runs, or a service is busy (by its IsBusy or a TBusyGuard it holds).
    bool IsBusy() const;

private:
    bool FInteractive;
    bool FRunning = false;
};

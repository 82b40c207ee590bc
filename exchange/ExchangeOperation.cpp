/*
 * Runs the exchange's operations one at a time. A process-wide registry maps each action to a
 * factory and keeps a list of service factories, filled on the first lookup. The runner builds the
 * services once, then for each request creates the operation, marks itself busy, runs it under a
 * failure tally and turns exceptions into an error text. Operations and services share the
 * runner's context, which carries log lines, progress, failures and the interactive flag.
 */
#include "exchange/ExchangeOperation.h"
#include "exchange/ExpImpOperations.h"
#include "exchange/ExportNaklDataModuleUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/ImpExpLogUnit.h"
#include "core/TerminationRequest.h"
#include "exchange/ReceiveDataUnit.h"
#include "exchange/distributors/ExpModuleUnit.h"
#include "exchange/ImportUnit.h"
#include "exchange/SendOrdersUnit.h"

#include <QScopeGuard>
#include <map>
#include <mutex>

namespace {

// One factory per action, so a later registration replaces an earlier one. Services keep the order
// of registration, and handles count up from 1 without reuse, so a removed service's handle cannot
// hit another.
struct TRegistry {
    std::map<TExchangeAction, TExchangeOperationFactory> Operations;
    std::vector<std::pair<int, TExchangeServiceFactory>> Services;
    int NextHandle = 1;
};

TRegistry &Registry()
{
    static TRegistry registry;
    return registry;
}

// Called by the lookups but not by the registering methods: those run inside call_once, and
// entering it again there on the same flag would deadlock.
void EnsureRegistered()
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterExchangeOperations(); });
}

} // namespace

// A value without a case gives an empty string.
QString ExchangeActionCaption(TExchangeAction Action)
{
    switch (Action) {
    case TExchangeAction::ReceiveAll: return QStringLiteral("Получить");
    case TExchangeAction::ReceiveOwnMail: return QStringLiteral("Получить по эл.почте");
    case TExchangeAction::ReceiveCommonMail: return QStringLiteral("Получить по эл.почте (Общий ящик)");
    case TExchangeAction::ImportFromProgram: return QStringLiteral("Импорт из программы");
    case TExchangeAction::DopInfoAll: return QStringLiteral("Доп. Инфо");
    case TExchangeAction::DopInfoSupplier: return QStringLiteral("Доп. Инфо поставщика");
    case TExchangeAction::SendAll: return QStringLiteral("Отправить");
    case TExchangeAction::SendOwnMail: return QStringLiteral("Отправить по эл.почте");
    case TExchangeAction::SendCommonMail: return QStringLiteral("Отправить по эл.почте (Общий ящик)");
    case TExchangeAction::ExportToProgram: return QStringLiteral("Экспортировать в программу");
    case TExchangeAction::PriceCsvExport: return QStringLiteral("Экспорт прайс-листа (CSV)");
    case TExchangeAction::PriceExcelExport: return QStringLiteral("Экспорт прайс-листа (EXCEL)");
    case TExchangeAction::PriceCsvImport: return QStringLiteral("Импорт прайс-листа (CSV)");
    case TExchangeAction::OrderTxtExport: return QStringLiteral("Экспорт заявок (txt)");
    case TExchangeAction::OrderTxtImport: return QStringLiteral("Иморт заявки (txt)");
    case TExchangeAction::ImportOrdersFromDir: return QStringLiteral("Импорт заказов из каталога");
    case TExchangeAction::ExportPriceToDir: return QStringLiteral("Экспорт прайс-листа в каталог");
    case TExchangeAction::ExportOrdersToDir: return QStringLiteral("Экспорт заказов в каталог");
    }
    return QString();
}

// ---------------------------------------------------------------- context

void TExchangeContext::Log(const QString &Message, bool Header, bool Error) const
{
    // Counted before OnLog is checked, so an error enters the current tally even when nobody
    // listens to the log.
    if (Error)
        if (TFailureTally *tally = TFailureTally::Current())
            tally->ErrorLine();
    if (OnLog)
        OnLog(Message, Header, Error);
}

// Goes to the log marked as an error but past the tally, so it does not turn the run's outcome
// into a failure.
void TExchangeContext::Remark(const QString &Message) const
{
    if (OnLog)
        OnLog(Message, false, true);
}

void TExchangeContext::Fail(TFailure Kind, const QString &Message, bool Header) const
{
    LogFailure(LogEvent(), Kind, Message, Header);
}

// A plain information box needs both an empty tally and an empty Note. A note alone makes it a
// warning, and failures put their own summary of Done before the note.
void TExchangeContext::ShowOutcome(const QString &Done, const QString &Note) const
{
    if (!Interactive || TerminationRequest::WorkStopped())
        return;
    if (Failures.IsEmpty() && Note.isEmpty())
        Dialogs::ShowInfo(Done, Window);
    else if (Failures.IsEmpty())
        Dialogs::ShowWarning(Done + QStringLiteral(".\n") + Note, Window);
    else
        Dialogs::ShowWarning(Failures.Outcome(Done) + (Note.isEmpty() ? QString() : QStringLiteral("\n") + Note), Window);
}

void TExchangeContext::Progress(int Max, int Position) const
{
    if (OnProgress)
        OnProgress(Max, Position);
}

void TExchangeContext::StepStart(int Max)
{
    FStepMax = Max;
    FStepPosition = 0;
    if (OnStepProgress)
        OnStepProgress(FStepMax, FStepPosition);
}

// Stops at the maximum but still reports: after StepStart(2) three calls give 1, 2 and 2 of 2.
void TExchangeContext::StepIt()
{
    if (FStepPosition < FStepMax)
        ++FStepPosition;
    if (OnStepProgress)
        OnStepProgress(FStepMax, FStepPosition);
}

// Fills the bar even if fewer steps were made than StepStart() announced.
void TExchangeContext::StepEnd()
{
    FStepPosition = FStepMax;
    if (OnStepProgress)
        OnStepProgress(FStepMax, FStepPosition);
}

void TExchangeContext::RefreshSuppliers() const
{
    if (OnRefreshSuppliers)
        OnRefreshSuppliers();
}

// The returned event holds a pointer to this context, so it must not be called after the context
// is gone.
TLogEvent TExchangeContext::LogEvent() const
{
    return [this](const QString &Message, bool Header, bool Error) { Log(Message, Header, Error); };
}

TProgressEvent TExchangeContext::ProgressEvent() const
{
    return [this](int Max, int Position) { Progress(Max, Position); };
}

// The first service with a valid date wins, in the order of registration; an invalid date means
// that none has one.
QDate TExchangeContext::PriceDate(int SupplierID) const
{
    for (const auto &s : FServices) {
        const QDate d = s->GetPriceDate(SupplierID);
        if (d.isValid())
            return d;
    }
    return {};
}

bool TExchangeContext::ServiceBusy() const
{
    for (const auto &s : FServices)
        if (s->IsBusy())
            return true;
    return false;
}

// ---------------------------------------------------------------- registry

void TExchangeRegistry::RegisterOperation(TExchangeAction Action, TExchangeOperationFactory Factory)
{
    if (Factory)
        Registry().Operations[Action] = std::move(Factory);
    else
        Registry().Operations.erase(Action);
}

bool TExchangeRegistry::HasOperation(TExchangeAction Action)
{
    EnsureRegistered();
    return Registry().Operations.count(Action) != 0;
}

std::unique_ptr<TExchangeOperation> TExchangeRegistry::CreateOperation(TExchangeAction Action)
{
    EnsureRegistered();
    const auto it = Registry().Operations.find(Action);
    return it == Registry().Operations.end() ? nullptr : it->second();
}

int TExchangeRegistry::RegisterService(TExchangeServiceFactory Factory)
{
    const int handle = Registry().NextHandle++;
    Registry().Services.emplace_back(handle, std::move(Factory));
    return handle;
}

void TExchangeRegistry::RemoveService(int Handle)
{
    auto &services = Registry().Services;
    std::erase_if(services, [Handle](const auto &s) { return s.first == Handle; });
}

// Returns a copy, so the caller can go through it while services are registered or removed. Such
// changes do not reach runners that already exist.
std::vector<TExchangeServiceFactory> TExchangeRegistry::ServiceFactories()
{
    EnsureRegistered();
    std::vector<TExchangeServiceFactory> result;
    for (const auto &s : Registry().Services)
        result.push_back(s.second);
    return result;
}

void RegisterExchangeOperations()
{
    // The operations and window-owned services of the exchange are registered here.
    RegisterSendOperations(); // the mail client first
    RegisterExpImpOperations();
    TExchangeRegistry::RegisterService([](TExchangeContext &Context) { return std::make_unique<TExpModule>(Context); });
    TExchangeRegistry::RegisterService(
        [](TExchangeContext &Context) { return std::make_unique<TImportDataModule>(Context); });
    TImportDataModule::SetNaklExporter(ExportNaklAfterImport);
    RegisterReceiveOperations();
}

// ---------------------------------------------------------------- runner

TExchangeRunner::TExchangeRunner(bool Interactive, QObject *Parent) : QObject(Parent), FInteractive(Interactive)
{
    // Set before the factories run, so a service can already log while it is being built.
    Context.OnLog = [](const QString &Message, bool Header, bool Error) { ImpExpLog::AddLog(Message, Header, Error); };
    for (const TExchangeServiceFactory &factory : TExchangeRegistry::ServiceFactories()) {
        // A factory may return null; that service is then left out.
        if (auto service = factory(Context)) {
            service->setParent(this);
            Context.FServices.push_back(std::move(service));
        }
    }
}

// Covers a run in progress, a busy guard held on this runner and work a service does on its own
// between runs.
bool TExchangeRunner::IsBusy() const
{
    return FRunning || TBusyGuard::IsBusy(this) || Context.ServiceBusy();
}

TExchangeRunner::~TExchangeRunner()
{
    // Services go in reverse order of creation, while Context, which their factories received by
    // reference, is still whole.
    while (!Context.FServices.empty())
        Context.FServices.pop_back();
}

// True means that the operation was run, even if it ended in an error; false means that another
// run is active or that the action has no operation.
bool TExchangeRunner::Run(const TExchangeRequest &Request)
{
    if (FRunning)
        return false;
    // Every request ends with its lines in the exchange log file.
    const auto flushLog = qScopeGuard([] { ImpExpLog::Flush(); });
    std::unique_ptr<TExchangeOperation> operation = TExchangeRegistry::CreateOperation(Request.Action);
    if (!operation) {
        Context.Log(QStringLiteral("Операция недоступна: ") + ExchangeActionCaption(Request.Action), false, true);
        return false;
    }

    FRunning = true;
    ++Context.FRunNumber;
    // A stop the user asked for belongs to the operation that ran then.
    TerminationRequest::ResumeWork();
    // Both must agree: a runner created as not interactive shows no boxes, whatever the request
    // says.
    Context.Interactive = FInteractive && Request.Interactive;
    if (OnBusyChanged)
        OnBusyChanged(true);
    QString error;
    Context.Failures.Clear();
    {
        // Guard and tally last until the end of this block. The operation is destroyed inside it,
        // so its cleanup still counts as part of the run.
        TBusyGuard guard(this);
        TFailureTallyScope tally(Context.Failures);
        // No exception of the operation leaves Run(); otherwise FRunning would stay set and later
        // requests would be refused.
        try {
            operation->Run(Context, Request);
        } catch (const std::exception &e) {
            error = DBErrorText(e);
        } catch (...) {
            error = QStringLiteral("Неизвестная ошибка");
        }
        operation.reset();
    }
    // An operation ended by an error failed.
    if (!error.isEmpty())
        Context.Failures.Add(TFailure::Other);
    // Kept for the error box below, since the context's flag is reset before the box is shown.
    const bool interactive = Context.Interactive;
    Context.Interactive = false;
    FRunning = false;
    // Read before ResumeWork() ends the stop; afterwards the choice between box and log line could
    // no longer be made.
    const bool stopped = TerminationRequest::WorkStopped();
    TerminationRequest::ResumeWork();
    // FRunning is already false here, so a handler that asks IsBusy() does not see this run any
    // more.
    if (OnBusyChanged)
        OnBusyChanged(false);
    if (!error.isEmpty()) {
        // No box waits for the user once the program is closing or the user stopped the work.
        if (interactive && !stopped)
            Dialogs::ShowError(error, Context.Window);
        else
            Context.Log(error, false, true);
    }
    return true;
}

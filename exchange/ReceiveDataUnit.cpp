/*
 * Runs the receive side of the exchange: fetching mail, importing from suppliers' order programs,
 * loading the incoming files, checking for updates and loading additional goods information.
 * RegisterReceiveOperations ties the actions to TReceiveOperation, whose Run stores the context
 * and picks the sequence for the request. The methods log and report failures through that
 * context, and a failure reported this way does not end the run. Stop requests are checked between
 * steps and between suppliers, not within a step. The actual work is handed to services of the
 * context, to modules created on the spot or to the replaceable step in ReceiveSteps.
 */
#include "exchange/ReceiveDataUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalClassesUnit.h"
#include "core/TerminationRequest.h"
#include "exchange/DopInfoDataImportModuleUnit.h"
#include "exchange/FTPUnit.h"
#include "exchange/ImportUnit.h"
#include "exchange/SendOrdersUnit.h"
#include "exchange/SupplierFolders.h"
#include "exchange/distributors/ExpModuleUnit.h"

#include <vector>

namespace {

// Own and Common are quoted adjectives in the genitive, made to stand before " почтового ящика" in
// the log texts.
const QString Own = QStringLiteral("\"индивидуального\"");
const QString Common = QStringLiteral("\"общего\"");
const QString LongOperation = QStringLiteral("\r\nОперация может продолжаться длительное время.");
const QString DopInfoDone = QStringLiteral("Закончен процесс загрузки дополнительной информации о товрах");

// One object serves one run. Run must come first, because the other methods reach the log, the
// services and the progress bar through C.
class TReceiveOperation : public TExchangeOperation {
public:
    void Run(TExchangeContext &Ctx, const TExchangeRequest &Req) override;

private:
    void Line(const QString &Text, bool Header = false, bool Error = false) { C->Log(Text, Header, Error); }

    // The in/ folder of every active supplier with a folder name, so files can be dropped there.
    void MakeIncomingFolders();
    void ReceiveAll();
    void ReceiveAllMail();
    void ReceiveAllOwnMail();
    void ReceiveSupplierOwnMail(const TSupplier &S);
    void ReceiveCommonMail(const TSupplier *S);
    // The common mailbox was never set up (no server, user or password) and no active supplier sends
    // through it: the whole receive passes it by.
    bool CommonMailUnused() const;
    void ImportFromAllPrograms();
    void ImportFromProgram(const TSupplier &S);
    void ProcessIncoming(int SupplierID);
    void CheckUpdatesFTP();
    void ReceiveSupplier(const TExchangeRequest &Req);
    void DopInfoAll();
    void DopInfoSupplier(const TExchangeRequest &Req);
    void LoadDopInfoAll();
    void LoadDopInfo(const TSupplier &S);

    // Handles every supplier of a selection that loads, on the step bar. An error that escapes
    // ends the loop and is logged as an error line (a header one when HeaderError).
    void ForSuppliers(const QString &SQL, bool HeaderError, const std::function<void(const TSupplier &)> &Handle,
                      bool ReportMissing = false);
    // Header error lines for the empty parts of a mail account; true when none is empty.
    bool MailAccountComplete(const QString &Host, const QString &User, const QString &Password,
                             const QString &Mailbox);
    void ReceiveMail(int SupplierID, const QString &Host, const QString &Port, const QString &User,
                     const QString &Password, bool OwnMailbox);
    // The closing box: a warning naming the failures of the run, when there were such.
    void Info(const QString &Text) const { C->ShowOutcome(Text); }
    // A termination request or the user's stop came: the next step does not run. Its line is written once.
    bool Stopped()
    {
        if (!TerminationRequest::WorkStopped())
            return false;
        if (TerminationRequest::TakeStopNotice())
            Line(TerminationRequest::StopText(), false, true);
        // Later calls keep returning true without repeating the line, so callers on several levels
        // can each test it and unwind.
        return true;
    }
    // A run that is not interactive counts as a yes and shows no dialog, so unattended loading
    // does not wait for an answer.
    bool Ask(const QString &Text) const { return !C->Interactive || Dialogs::AskYesNo(Text, C->Window); }

    // Points to the context passed to Run; it is not owned and must outlive the run.
    TExchangeContext *C = nullptr;
};

void TReceiveOperation::Run(TExchangeContext &Ctx, const TExchangeRequest &Req)
{
    C = &Ctx;
    switch (Req.Action) {
    case TExchangeAction::ReceiveAll: ReceiveAll(); break;
    // These three share one path; ReceiveSupplier looks at Req.Action again to choose the first
    // step.
    case TExchangeAction::ReceiveOwnMail:
    case TExchangeAction::ReceiveCommonMail:
    case TExchangeAction::ImportFromProgram: ReceiveSupplier(Req); break;
    case TExchangeAction::DopInfoAll: DopInfoAll(); break;
    case TExchangeAction::DopInfoSupplier: DopInfoSupplier(Req); break;
    default: break;
    }
}

void TReceiveOperation::ForSuppliers(const QString &SQL, bool HeaderError,
                                     const std::function<void(const TSupplier &)> &Handle, bool ReportMissing)
{
    try {
        // The identifiers are collected first, so the query is finished before Handle and
        // LoadFromDB use the database, and the number of steps is known for the bar.
        std::vector<int> ids;
        {
            auto q = DBModule ? DBModule->ReadQuery(SQL) : nullptr;
            // A missing DBModule and a failed query end alike: the exception is caught below and
            // becomes one logged failure.
            if (!q)
                throw std::runtime_error("Не удалось прочитать список поставщиков");
            for (; !q->Eof(); q->Next())
                ids.push_back(q->FieldByName(QStringLiteral("ID")).AsInteger());
        }
        C->StepStart(int(ids.size()));
        for (int id : ids) {
            // Tested before each supplier, so one already begun is completed and the rest are
            // skipped.
            if (Stopped())
                break;
            TSupplier s;
            // A supplier that cannot be loaded is passed over, silently unless ReportMissing is
            // set. The bar still advances, so it can reach its end.
            if (s.LoadFromDB(id))
                Handle(s);
            else if (ReportMissing)
                C->Fail(TFailure::Other, QStringLiteral("Поствщик с кодом ") + QString::number(id) + QStringLiteral(" не найден."));
            C->StepIt();
        }
    } catch (const std::exception &e) {
        // The remaining suppliers are skipped, but the exception goes no further: the caller still
        // writes its closing line and the sequence continues.
        C->Fail(TFailure::Other, DBErrorText(e), HeaderError);
    }
}

bool TReceiveOperation::MailAccountComplete(const QString &Host, const QString &User, const QString &Password,
                                            const QString &Mailbox)
{
    bool complete = true;
    // Blanks count as missing. All three parts are checked even after one fails, so the log names
    // everything to be filled in at once.
    const auto check = [&](const QString &Value, const char *Part) {
        if (!Value.trimmed().isEmpty())
            return;
        complete = false;
        Line(QStringLiteral("Не указан почтовый ") + QString::fromUtf8(Part) + QLatin1Char(' ') + Mailbox +
                 QStringLiteral(" почтового ящика"),
             true, true);
    };
    check(Host, "сервер");
    check(User, "пользователь");
    check(Password, "пароль");
    // The mailbox is not read: one failure however much of it is missing.
    if (!complete)
        CountFailure(TFailure::MailboxSetUp);
    return complete;
}

void TReceiveOperation::MakeIncomingFolders()
{
    auto q = DBModule ? DBModule->ReadQuery(QStringLiteral("select INMAILBOX from SUPPLIER where SACTIVE = 1")) : nullptr;
    // Without a database or a query result the loop does not run at all.
    for (; q && !q->Eof(); q->Next()) {
        // A refused name is reported where the folder is used.
        const TSupplierFolders folders = SupplierFolders(q->FieldByName(QStringLiteral("INMAILBOX")).AsString());
        QString error;
        // A folder that cannot be made is reported and the loop goes on to the next supplier.
        if (folders.IsValid() && !MakeFolders({folders.In}, error))
            C->Fail(TFailure::Other, error);
    }
}

void TReceiveOperation::ReceiveAll()
{
    // Done before the steps and without a stop check, so the folders are made even when the run is
    // stopped at once.
    MakeIncomingFolders();
    // The order matters: mail is fetched before ProcessIncoming, so that what it brings is loaded
    // in the same run, and the suppliers are refreshed after that loading. The 0 stands for no
    // particular supplier.
    const std::function<void()> steps[] = {[this] { ReceiveAllMail(); }, [this] { ImportFromAllPrograms(); },
                                            [this] { ProcessIncoming(0); }, [this] { C->RefreshSuppliers(); },
                                            [this] { CheckUpdatesFTP(); }};
    // Stopped is asked before each step, so a stop during the mail skips the import and what
    // follows it. The closing box is still shown.
    for (const auto &step : steps)
        if (!Stopped())
            step();
    Info(QStringLiteral("Процесс получения данных завершен"));
}

void TReceiveOperation::ReceiveAllMail()
{
    Line(QStringLiteral("Начат процесс получения почты"), true);
    ReceiveAllOwnMail();
    if (!Stopped()) {
        // Only the whole receive passes the common mailbox by. A request for one supplier goes
        // straight to ReceiveCommonMail, where an empty account is reported as a failure.
        if (CommonMailUnused())
            Line(QStringLiteral("Общий почтовый ящик не настроен и ни одним поставщиком не используется: не проверяется"));
        else
            ReceiveCommonMail(nullptr);
    }
    Line(QStringLiteral("Закончен процесс получения почты"));
}

bool TReceiveOperation::CommonMailUnused() const
{
    // One filled part is enough to count as set up: with just the server given this returns false,
    // and ReceiveCommonMail then reports the missing user and password.
    if (!DBModule->GetMailPop3Host().trimmed().isEmpty() || !DBModule->GetMailUserName().trimmed().isEmpty() ||
        !DBModule->GetMailPassword().isEmpty())
        return false;
    auto q = DBModule->ReadQuery(
        QStringLiteral("select count(*) from SUPPLIER where SACTIVE = 1 and RECEIVE_MAIL_MODE = 2"));
    // If the count cannot be read the mailbox is treated as used, so the whole receive still tries
    // it.
    return q && q->Fields(0).AsInteger() == 0;
}

void TReceiveOperation::ReceiveMail(int SupplierID, const QString &Host, const QString &Port, const QString &User,
                                    const QString &Password, bool OwnMailbox)
{
    // A step installed in ReceiveSteps takes precedence over the mail service of the context; with
    // neither, the failure is logged and the caller continues.
    if (ReceiveSteps().ReceiveMail)
        ReceiveSteps().ReceiveMail(*C, SupplierID, Host, Port, User, Password, OwnMailbox);
    else if (auto *mail = C->Service<TMailService>())
        mail->MailUtil.ReceiveMail(SupplierID, Host, Port, User, Password, OwnMailbox);
    else
        C->Fail(TFailure::Other, QStringLiteral("Получение почты недоступно"));
}

void TReceiveOperation::ReceiveAllOwnMail()
{
    const QString what =
        QStringLiteral("процесс получения почты от ВСЕХ поставщиков из \"индивидуальных\" почтовых ящиков");
    Line(QStringLiteral("Начат ") + what, true);
    // Mode 0 selects the suppliers with a mailbox of their own; mode 1 is used for program import
    // and mode 2 for the common mailbox.
    ForSuppliers(
        QStringLiteral("select ID from supplier where  (supplier.sactive = 1) and (supplier.receive_mail_mode = 0)"),
        true, [this](const TSupplier &S) { ReceiveSupplierOwnMail(S); });
    Line(QStringLiteral("Закончен ") + what);
}

void TReceiveOperation::ReceiveSupplierOwnMail(const TSupplier &S)
{
    const QString what = QStringLiteral("процесс получения почты от ") + S.NAME + QStringLiteral(" из ") + Own +
                         QStringLiteral(" почтового ящика");
    Line(QStringLiteral("Начат ") + what, true);
    // With an incomplete account only the fetch is left out; the closing line is written all the
    // same, so the log keeps its pairs. The port is fixed at 110, the standard one for POP3, while
    // the common mailbox takes its port from DBModule.
    if (MailAccountComplete(S.EMAILPOPSRV, S.EMAILUSER, S.EMAILPASS, Own))
        ReceiveMail(S.ID, S.EMAILPOPSRV, QStringLiteral("110"), S.EMAILUSER, S.EMAILPASS, true);
    Line(QStringLiteral("Закончен ") + what);
}

void TReceiveOperation::ReceiveCommonMail(const TSupplier *S)
{
    const QString what = QStringLiteral("процесс получения почты ") +
                         (S ? QStringLiteral("от ") + S->NAME + QLatin1Char(' ') : QString()) + QStringLiteral("из ") +
                         Common + QStringLiteral(" почтового ящика");
    Line(QStringLiteral("Начат ") + what, true);
    const QString host = DBModule->GetMailPop3Host(), user = DBModule->GetMailUserName(),
                  password = DBModule->GetMailPassword();
    // Without a supplier the identifier is 0, which takes the mail of all suppliers. The final
    // false says that messages are sorted by sender and not all given to one supplier.
    if (MailAccountComplete(host, user, password, Common))
        ReceiveMail(S ? S->ID : 0, host, QString::number(DBModule->GetMailPop3Port()), user, password, false);
    Line(QStringLiteral("Закончен ") + what);
}

void TReceiveOperation::ImportFromAllPrograms()
{
    const QString what = QStringLiteral("процесс импорта данных из програм эл.заказов поставщиков");
    Line(QStringLiteral("Начат ") + what, true);
    // The last argument turns on ReportMissing: here a supplier that was selected but cannot be
    // loaded is logged as a failure, unlike in the own-mail and additional-information loops.
    ForSuppliers(QStringLiteral(
                     "select ID,NAME from supplier where  (supplier.sactive = 1) and (supplier.receive_mail_mode = 1)"),
                 true, [this](const TSupplier &S) { ImportFromProgram(S); }, true);
    Line(QStringLiteral("Закончен ") + what, true);
}

void TReceiveOperation::ImportFromProgram(const TSupplier &S)
{
    const QString what = QStringLiteral("процесс импорта данных из програмы эл.заказов ") + S.NAME;
    Line(QStringLiteral("Начат ") + what, true);
    // A missing module is counted as a program import failure for each supplier that reaches this
    // point, and the loop continues.
    if (auto *exp = C->Service<TExpModule>())
        exp->ImportPrice(S.ID, S.NAME);
    else
        C->Fail(TFailure::ProgramImport, QStringLiteral("Модуль импорта отсутствует"));
    Line(QStringLiteral("Закончен ") + what);
}

void TReceiveOperation::ProcessIncoming(int SupplierID)
{
    Line(QStringLiteral("Начат процесс обработки входящей почты"), true);
    // SupplierID is handed on unchanged: 0 from the whole receive, the supplier's own identifier
    // from ReceiveSupplier.
    if (auto *import = C->Service<TImportDataModule>())
        import->LoadData(SupplierID);
    else
        C->Fail(TFailure::Other, QStringLiteral("Обработка входящих файлов недоступна"));
    Line(QStringLiteral("Закончен процесс обработки входящей почты"), true);
}

void TReceiveOperation::CheckUpdatesFTP()
{
    TFTPUtil ftp;
    ftp.OnLog = C->LogEvent();
    ftp.OnProgress = C->ProgressEvent();
    // The update check is the last step of ReceiveAll. Catching its errors here lets the closing
    // box appear, with this failure counted among those of the run.
    try {
        ftp.CheckUpdates();
    } catch (const std::exception &e) {
        C->Fail(TFailure::Other, QStringLiteral("Ошибка при получении обновлений (ftp) ") + DBErrorText(e));
    }
}

void TReceiveOperation::ReceiveSupplier(const TExchangeRequest &Req)
{
    TSupplier s;
    if (s.LoadFromDB(Req.SupplierID)) {
        // The final else needs no test of its own, since Run sends only three actions here and the
        // two mail ones are handled first.
        if (Req.Action == TExchangeAction::ReceiveOwnMail)
            ReceiveSupplierOwnMail(s);
        else if (Req.Action == TExchangeAction::ReceiveCommonMail)
            ReceiveCommonMail(&s);
        else
            ImportFromProgram(s);
        // Stopped is asked again after loading, so a stop that comes during ProcessIncoming also
        // skips the refresh.
        if (!Stopped())
            ProcessIncoming(s.ID);
        if (!Stopped())
            C->RefreshSuppliers();
    } else {
        C->Fail(TFailure::Other,
                QStringLiteral("Поствщик с кодом ") + QString::number(Req.SupplierID) + QStringLiteral(" не найден."));
    }
    // Shown also when the supplier was not found, which is why the name comes from the request and
    // not from s.
    Info(QStringLiteral("Процесс получения данных ") + Req.SupplierName + QStringLiteral(" завершен"));
}

void TReceiveOperation::DopInfoAll()
{
    // A refusal ends the operation with no log line and no closing box.
    if (!Ask(QStringLiteral("Загрузить дополнительную информацию о товарах?") + LongOperation))
        return;
    LoadDopInfoAll();
    Info(DopInfoDone);
}

void TReceiveOperation::DopInfoSupplier(const TExchangeRequest &Req)
{
    TSupplier s;
    // The supplier is loaded before the question because the question contains its name. If it is
    // not found, the failure is logged and neither the question nor the closing box appears.
    if (!s.LoadFromDB(Req.SupplierID)) {
        C->Fail(TFailure::Other,
                QStringLiteral("Поставщик с кодом ") + QString::number(Req.SupplierID) + QStringLiteral(" не найден."));
        return;
    }
    if (!Ask(QStringLiteral("Загрузить дополнительную информацию о товарах ") + s.NAME + QLatin1Char('?') +
             LongOperation))
        return;
    LoadDopInfo(s);
    Info(DopInfoDone);
}

void TReceiveOperation::LoadDopInfoAll()
{
    const QString what = QStringLiteral("процесс загрузки дополнительной информации о товрах от всех поствщиков");
    Line(QStringLiteral("Начат ") + what, true);
    // Only active suppliers with both a format and a file name are selected. An error that escapes
    // is logged as an ordinary error line, since HeaderError is false.
    ForSuppliers(QStringLiteral(
                     "select id from supplier where ((sactive =1) and (DOPINFOFORMAT <> 0) and  (DOPINFOFILENAME <> '' ))"),
                 false, [this](const TSupplier &S) { LoadDopInfo(S); });
    // ForSuppliers starts the step bar but does not end it, so it is ended here.
    C->StepEnd();
    Line(QStringLiteral("Закончен ") + what, true);
}

void TReceiveOperation::LoadDopInfo(const TSupplier &S)
{
    const QString what = QStringLiteral("процесс загрузки дополнительной информации о товрах ") + S.NAME;
    Line(QStringLiteral("Начат ") + what, true);
    {
        // The inner block destroys the module before the closing line is written, so whatever it
        // still logs at its end falls between the two lines.
        TDopInfoDataImportModule module(C->LogEvent(), C->ProgressEvent());
        module.LoadDopInfo(S.ID);
    }
    Line(QStringLiteral("Закончен ") + what);
}

} // namespace

TReceiveSteps &ReceiveSteps()
{
    // Created on the first call and kept until the program ends. Callers receive a reference to
    // this one object, so a step set through it applies to all later runs until it is set again.
    static TReceiveSteps steps;
    return steps;
}

void RegisterReceiveOperations()
{
    // The list must agree with the switch in Run: an action registered here without a case there
    // would do nothing. The factory makes a new object for each operation, so no two runs share C.
    for (TExchangeAction a : {TExchangeAction::ReceiveAll, TExchangeAction::ReceiveOwnMail,
                              TExchangeAction::ReceiveCommonMail, TExchangeAction::ImportFromProgram,
                              TExchangeAction::DopInfoAll, TExchangeAction::DopInfoSupplier})
        TExchangeRegistry::RegisterOperation(a, [] { return std::make_unique<TReceiveOperation>(); });
}

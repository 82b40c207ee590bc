/*
 * Takes order parts with STATUSID 2 out to their suppliers, as letters through TMailUtil or
 * through the TExpModule exporter. The two operation classes run one TSendOrders in a fixed order:
 * the question about unanswered earlier sends, then the sending, then the supplier refresh and the
 * closing box. That order matters, because the question fills FSendAgain, which Claim reads for
 * each part, while Claim in turn fills the lists of passed-by parts that ShowOutcome prints. Each
 * part is claimed through its own TOrder before it is loaded and handed over. Failures are counted
 * in the runner context, so one bad part does not end the run.
 */
#include "exchange/SendOrdersUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalClassesUnit.h"
#include "core/TerminationRequest.h"
#include "exchange/distributors/ExpModuleUnit.h"
#include "orders/OrderDataModuleUnit.h"

#include <stdexcept>

namespace {

// The first column of every row; raises when the selection cannot be read (already logged).
std::vector<int> ReadIDs(const QString &SQL, const QVariantMap &Params)
{
    // A null query means a failed read and throws, while a selection without rows gives an empty
    // vector. Callers can therefore take "empty" as "nothing to send".
    auto q = DBModule->ReadQuery(SQL, Params);
    if (!q)
        throw std::runtime_error("Ошибка чтения базы данных");
    std::vector<int> ids;
    for (; !q->Eof(); q->Next())
        ids.push_back(q->Fields(0).AsInteger());
    q->Close();
    return ids;
}

QString ErrorText(const std::exception &e) { return DBErrorText(e); }

// The moment an earlier send of a part went, as the user reads it.
QString MomentText(const QDateTime &Moment)
{
    return FormatSettings().DateToStr(Moment.date()) + QLatin1Char(' ') + FormatSettings().TimeToStr(Moment.time());
}

// Mail goes first, then the programs. The two steps share no supplier: the mail step acts on
// SEND_MAIL_MODE 0 and 2, the program step selects mode 1. Both use the same TSendOrders, so a
// single question and a single closing box cover them.
class TSendAllOperation : public TExchangeOperation {
public:
    void Run(TExchangeContext &Ctx, const TExchangeRequest &) override
    {
        TSendOrders send(Ctx);
        send.AskAboutPossiblySent();
        send.SendAllMail();
        send.ExportAllToPrograms();
        Ctx.RefreshSuppliers();
        send.ShowOutcome(QStringLiteral("Процесс отправки данных завершен"));
    }
};

// One class serves the three per-supplier actions, told apart by FAction. Whatever is neither
// ExportToProgram nor SendOwnMail goes through the common mailbox, so a newly registered action
// would land there too.
class TSendSupplierOperation : public TExchangeOperation {
public:
    explicit TSendSupplierOperation(TExchangeAction Action) : FAction(Action) {}
    void Run(TExchangeContext &Ctx, const TExchangeRequest &Req) override
    {
        TSendOrders send(Ctx);
        const QString name = Req.SupplierName;
        // Must come before the sending: Claim turns down a part with an unanswered earlier send
        // unless this call has put it into FSendAgain.
        send.AskAboutPossiblySent(Req.SupplierID);
        if (FAction == TExchangeAction::ExportToProgram) {
            send.ExportSupplierOrders(Req.SupplierID, name);
        } else {
            Ctx.Log(QStringLiteral("Отправка заказов в ") + name, true);
            if (FAction == TExchangeAction::SendOwnMail)
                send.SendSupplierOrdersByMail(Req.SupplierID);
            else
                send.SendSupplierOrdersByCommonMail(Req.SupplierID);
            Ctx.Log(QStringLiteral("Закончен процесс отправки заказов в ") + name, true);
        }
        Ctx.RefreshSuppliers();
        const bool exporting = FAction == TExchangeAction::ExportToProgram;
        send.ShowOutcome((exporting ? QStringLiteral("Процесс экспорта данных ") : QStringLiteral("Процесс отправки данных ")) +
                             name + QStringLiteral(" завершен"),
                         Req.SupplierID);
    }

private:
    TExchangeAction FAction;
};

} // namespace

// Routes the client's log and progress into the runner context. TSendOrders::Mail prefers this
// client over one of its own.
TMailService::TMailService(TExchangeContext &Context) : TExchangeService(Context)
{
    MailUtil.OnLog = Ctx.LogEvent();
    MailUtil.OnProgress = Ctx.ProgressEvent();
}

TSendOrders::TSendOrders(TExchangeContext &Context) : Ctx(Context)
{
    // Checked once here, because the methods below use DBModule without testing it.
    if (!DBModule)
        throw std::runtime_error("Нет соединения с базой данных");
}

// With Editing 3 the note gets a line ending in "3."; with 0 that line is left out, which also
// covers a count that could not be read.
QString TSendOrders::NothingPreparedNote(int Editing)
{
    QString note = QStringLiteral("Не найдено ни одного заказа, подготовленного к отправке: ничего не отправлено.");
    if (Editing > 0)
        note += QStringLiteral("\nЧастей заказов в статусе «Редактируется»: ") + QString::number(Editing) + QLatin1Char('.');
    return note + QStringLiteral("\nЧтобы отправить часть заказа, откройте заказ («Заказы», «Редактировать»), на вкладке "
                                 "поставщика нажмите «Подготовлен» (или на вкладке общего заказа «Позготовить к отправке "
                                 "все») и снова нажмите «Отправить».");
}

void TSendOrders::AskAboutPossiblySent(int SupplierID)
{
    // Answers of an earlier call must not carry over. In a run without a user the set then stays
    // empty, so Claim holds back each part whose earlier send had no reply.
    FSendAgain.clear();
    if (!Ctx.Interactive)
        return;
    // Parts are keyed by order and supplier together, since one order can have parts at several
    // suppliers.
    struct TPart {
        int OrderID, SupplierID;
        QString Name; // "Заказ №N"
        QDateTime Moment;
        QString Supplier;
    };
    std::vector<TPart> parts;
    // The parts this run takes: a supplier's own, or those of the mail step and the program step.
    auto q = DBModule->ReadQuery(
        QStringLiteral("select H.ORDERID, H.SUPPLIERID, S.DOCNOM, P.NAME, coalesce(H.SENTDATE, M.SENTDATE), "
                       "iif(H.SENTDATE is null, M.SENTTIME, H.SENTTIME), H.ID from ORDER_HEADER H "
                       "join SUPPLIER P on P.ID = H.SUPPLIERID left join ORDER_SUMMARY S on S.ID = H.ORDERID "
                       "left join ORDER_SENDING M on M.HEADERID = H.ID "
                       "where H.STATUSID = 2 and (H.SENTDATE is not null or M.HEADERID is not null) and "
                       "(H.SUPPLIERID = :SID or :SID = 0 and (P.SEND_MAIL_MODE in (0, 2) or "
                       "P.SACTIVE = 1 and P.SEND_MAIL_MODE = 1)) order by P.NAME, S.DOCNOM, H.ORDERID"),
        {{QStringLiteral("SID"), SupplierID}});
    if (!q)
        return; // logged; such a part is then not sent, each with its line
    std::vector<int> headers;
    for (; !q->Eof(); q->Next()) {
        parts.push_back({q->Fields(0).AsInteger(), q->Fields(1).AsInteger(),
                         OrderPartName(q->Fields(0).AsInteger(), q->Fields(2).AsInteger()),
                         QDateTime(q->Fields(4).AsDate(), q->Fields(5).AsTime()), q->Fields(3).AsString().trimmed()});
        // Runs parallel to parts: headers[i] is the ORDER_HEADER.ID of parts[i], needed only for
        // the check below. It is not shortened along with parts, which is why that loop goes
        // backwards: erasing entry i moves only entries already checked.
        headers.push_back(q->Fields(6).AsInteger());
    }
    q->Close();
    // A part another workstation holds now (its letter on the way, say) is not asked about: the run passes it
    // by and names it.
    for (std::size_t i = parts.size(); i-- > 0;)
        if (TOrder::HeldElsewhere(headers[i]))
            parts.erase(parts.begin() + qsizetype(i));
    if (parts.empty())
        return;
    QString text;
    if (parts.size() == 1) {
        text = parts.front().Name + QStringLiteral(" уже отправлялся ") + MomentText(parts.front().Moment) +
               QStringLiteral(", но сервер не ответил; возможно, заказ получен.\nОтправить его ещё раз?");
    } else {
        // A long list is cut: the box fits the screen.
        constexpr std::size_t Shown = 15;
        QStringList lines;
        // With 18 parts, 15 are named and the last line says "и ещё 3". The cut concerns the text
        // only; a yes covers the unnamed parts as well.
        for (std::size_t i = 0; i < parts.size() && i < Shown; ++i)
            lines << parts[i].Name + QStringLiteral(" (") + parts[i].Supplier + QStringLiteral("), отправлен ") +
                         MomentText(parts[i].Moment);
        if (parts.size() > Shown)
            lines << QStringLiteral("и ещё ") + QString::number(parts.size() - Shown);
        text = QStringLiteral("Эти заказы уже отправлялись, но сервер не ответил; возможно, они получены:\n") +
               lines.join(QLatin1Char('\n')) + QStringLiteral("\nОтправить их ещё раз?");
    }
    // One answer holds for the whole list. After a no FSendAgain stays empty, and Claim later
    // reports each of these parts as not sent.
    if (!Dialogs::AskYesNo(text, Ctx.Window, QString(), Dialogs::Button::No))
        return;
    for (const TPart &p : parts)
        FSendAgain.insert({p.OrderID, p.SupplierID});
}

// Builds the warning text from the three lists filled by Claim and hands it to the context's own
// ShowOutcome. It belongs after the last sending step, since both the lists and the counters are
// read here.
void TSendOrders::ShowOutcome(const QString &Done, int SupplierID) const
{
    if (!Ctx.Interactive)
        return;
    QStringList notes;
    if (!FPassedBy.isEmpty())
        notes << QStringLiteral("Не отправлены, потому что их сейчас изменяют или отправляют в другом окне или на "
                                "другом рабочем месте: ") +
                     FPassedBy.join(QStringLiteral(", ")) + QStringLiteral(". Они уйдут при следующей отправке.");
    // Whether these reach the distributor is for the send under way to tell: no next send is promised.
    if (!FSentElsewhere.isEmpty())
        notes << QStringLiteral("Не отправлены, потому что их сейчас отправляют в другом окне или на другом рабочем "
                                "месте: ") +
                     FSentElsewhere.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!FHeldSentBefore.isEmpty())
        notes << QStringLiteral("Не отправлены, потому что их сейчас изменяют или отправляют в другом окне или на "
                                "другом рабочем месте; они уже отправлялись без ответа сервера и снова уйдут только по "
                                "решению пользователя: ") +
                     FHeldSentBefore.join(QStringLiteral(", ")) + QLatin1Char('.');
    QString note = notes.join(QLatin1Char('\n'));
    // Mail and export tries are added up, because a full run uses both. Claim reports a try before
    // it puts a part into one of the lists, so a total of 0 goes with empty lists and replacing
    // the note below loses nothing.
    const int found = Ctx.Failures.Tries(TFailure::OrderNotSent) + Ctx.Failures.Tries(TFailure::OrderNotExported);
    if (found == 0) {
        int editing = 0;
        try {
            // ReadIDs serves for the count as well: the query returns one row whose first column
            // is the number. Status 1 marks the parts still being edited, and SupplierID 0 counts
            // them for all suppliers.
            const std::vector<int> parts =
                ReadIDs(QStringLiteral("select count(*) from ORDER_HEADER where STATUSID = 1 and (:SID = 0 or SUPPLIERID = :SID)"),
                        {{QStringLiteral("SID"), SupplierID}});
            editing = parts.empty() ? 0 : parts.front();
        } catch (const std::exception &) {
            // Without the count the note still says how a part is prepared.
        }
        note = NothingPreparedNote(editing);
    }
    Ctx.ShowOutcome(Done, note);
}

// Asked before each supplier and each part, so a stop takes effect between parts. Callers merely
// leave their loops; the closing log lines and the outcome box still follow.
bool TSendOrders::Stopped()
{
    if (!TerminationRequest::WorkStopped())
        return false;
    if (TerminationRequest::TakeStopNotice())
        Ctx.Log(TerminationRequest::StopText(), false, true);
    return true;
}

// The client is looked up for each letter, and the own one is made at the first need and then kept
// for the rest of the run. The reference therefore outlives a single SendOrder call, so anything
// hung on the client for one part has to be taken off again.
TMailUtil &TSendOrders::Mail()
{
    if (auto *service = Ctx.Service<TMailService>())
        return service->MailUtil;
    if (!FOwnMail) {
        FOwnMail = std::make_unique<TMailUtil>();
        FOwnMail->OnLog = Ctx.LogEvent();
        FOwnMail->OnProgress = Ctx.ProgressEvent();
    }
    return *FOwnMail;
}

// Works through the suppliers by name and picks the mailbox by their mode. Errors are caught at
// two levels: one at a supplier is reported and the next supplier follows, while one in reading
// the supplier list ends only this step, so the export step of a full run still starts.
void TSendOrders::SendAllMail()
{
    Ctx.Log(QStringLiteral("Начат процесс отправки почты всем поставщикам"), true);
    try {
        struct TRow {
            int ID;
            QString Name;
            int Mode;
        };
        // The list is read in full and the query closed before the first letter, so no supplier
        // query stays open during the slow mail work.
        std::vector<TRow> suppliers;
        {
            auto q = DBModule->ReadQuery(QStringLiteral("select ID, NAME, SEND_MAIL_MODE from SUPPLIER order by NAME"));
            if (!q)
                throw std::runtime_error("Ошибка чтения базы данных");
            for (; !q->Eof(); q->Next())
                suppliers.push_back({q->Fields(0).AsInteger(), q->Fields(1).AsString().trimmed(), q->Fields(2).AsInteger()});
            q->Close();
        }
        Ctx.StepStart(int(suppliers.size()));
        for (const TRow &s : suppliers) {
            if (Stopped())
                break;
            Ctx.Log(QStringLiteral("Отправка заказов в ") + s.Name, true);
            try {
                const std::vector<int> parts =
                    ReadIDs(QStringLiteral("select ORDERID from ORDER_HEADER where SUPPLIERID = :SID and STATUSID = 2"),
                            {{QStringLiteral("SID"), s.ID}});
                // The list may be out of date by the time a part's turn comes. Claim decides again
                // for each part, and one that is no longer prepared is only logged.
                for (int order : parts) {
                    if (Stopped())
                        break;
                    // Mode 1 matches neither branch: those suppliers are served by
                    // ExportAllToPrograms. They still take a progress step, because StepStart
                    // counted every supplier.
                    if (s.Mode == 0)
                        SendOrderByMail(order, s.ID);
                    else if (s.Mode == 2)
                        SendOrderByCommonMail(order, s.ID);
                }
            } catch (const std::exception &e) {
                Ctx.Fail(TFailure::Other, ErrorText(e), true);
            }
            Ctx.StepIt();
        }
    } catch (const std::exception &e) {
        Ctx.Fail(TFailure::Other, ErrorText(e), true);
    }
    Ctx.Log(QStringLiteral("Закончен процесс отправки почты всем поставщикам"), true);
}

// Sorts the answer of ClaimForSending into go or not go. The checks depend on their order: an
// unprepared part leaves before it counts as tried, a held or failed one leaves before the check
// for an unanswered send, and only a part that is really claimed gets that far. True means the
// caller now holds the claim and may hand the part over.
bool TSendOrders::Claim(TOrder &Order, int OrderID, int SupplierID, TFailure Kind)
{
    const TSendClaim claim = Order.ClaimForSending(OrderID, SupplierID);
    const QString part = OrderPartName(OrderID, Order.DocNom);
    const QString notDone =
        Kind == TFailure::OrderNotExported ? QStringLiteral(" не экспортирован") : QStringLiteral(" не отправлен");
    // Not a failure: the part may have changed since its ID was read. It is left out of the tries,
    // so a run that meets only such parts still tells the user that nothing was prepared.
    if (claim == TSendClaim::NotPrepared) {
        Ctx.Log(SkippedPartText(claim, OrderID, Order.DocNom));
        return false;
    }
    // Found prepared: tried, also when it does not go now (the closing box does not say that nothing was).
    Ctx.Failures.Tried(Kind);
    if (claim == TSendClaim::Held || claim == TSendClaim::BeingSent) {
        Ctx.Log(SkippedPartText(claim, OrderID, Order.DocNom));
        // A part that may have gone already goes again only by the user's choice, not on its own next time.
        if (claim == TSendClaim::BeingSent)
            FSentElsewhere << part;
        else if (Order.NoReplySent.isValid())
            FHeldSentBefore << part;
        else
            FPassedBy << part;
        return false;
    }
    if (claim == TSendClaim::Failed) {
        Ctx.Fail(Kind, part + notDone + QStringLiteral(": ") + Order.LastError);
        return false;
    }
    // An earlier send had no reply from the server: the distributor may have the order already. It goes
    // again only when the user said so before the run.
    if (!Order.NoReplySent.isValid() || FSendAgain.contains({OrderID, SupplierID}))
        return true;
    // The part was claimed successfully but will not go, so the claim is given back at once and
    // other workstations can take the part. It keeps its prepared status.
    Order.ReleaseClaim();
    Ctx.Fail(Kind, part + notDone + QStringLiteral(": при отправке ") + MomentText(Order.NoReplySent) +
                       QStringLiteral(" сервер не ответил; возможно, заказ получен. Снова он уходит только по решению "
                                      "пользователя"));
    return false;
}

// Sends one part as a letter with an optional order file. Everything that can fail locally
// (supplier, order, settings, text, file) is checked before the mail client is touched, so such a
// failure needs no sending mark undone. After SendMail there are three outcomes, each with its own
// mark: accepted, unanswered, or known not to have gone.
void TSendOrders::SendOrder(int OrderID, int SupplierID, bool Common)
{
    // The part is claimed before anything of it leaves: no other workstation sends it meanwhile.
    TOrder order;
    order.OnLog = Ctx.LogEvent();
    if (!Claim(order, OrderID, SupplierID, TFailure::OrderNotSent))
        return;
    // A part goes whole or not at all: it stays prepared when anything of it cannot be made.
    auto notSent = [this, OrderID](int DocNom, const QString &Reason) {
        Ctx.Fail(TFailure::OrderNotSent, OrderPartName(OrderID, DocNom) + QStringLiteral(" не отправлен: ") + Reason);
    };
    TSupplier supplier;
    if (!supplier.LoadFromDB(SupplierID)) {
        notSent(0, QStringLiteral("поставщик ") + QString::number(SupplierID) + QStringLiteral(" не прочитан из базы данных"));
        return;
    }
    // These are the supplier's own account settings, with port 25 fixed. For the common mailbox
    // all five values are replaced together, so host, login and sender always belong to the same
    // account; the recipient and copy addresses stay the supplier's.
    QString host = supplier.EMAILSMTPSRV, port = QStringLiteral("25"), user = supplier.EMAILUSER;
    QString password = supplier.EMAILPASS, from = supplier.EMAILADDR;
    if (Common) {
        host = DBModule->GetMailSmtpHost();
        port = QString::number(DBModule->GetMailSmtpPort());
        user = DBModule->GetMailUserName();
        password = DBModule->GetMailPassword();
        from = DBModule->GetMailFromAddr();
    }
    const QString to = supplier.ZAKAZEMAIL;
    const QString copy = supplier.COPYMAIL;

    if (!order.LoadOrder(OrderID, SupplierID)) {
        notSent(0, order.LastError);
        return;
    }
    Ctx.Log(QStringLiteral("Отправка заказа №") + QString::number(order.DocNom) + QStringLiteral(" от ") +
            FormatSettings().DateToStr(order.DocDate) + QStringLiteral(" на адрес: ") + to);
    if (host.trimmed().isEmpty()) {
        notSent(order.DocNom, Common ? QStringLiteral("общий почтовый ящик не настроен (Настройки, \"Почта (общие "
                                                      "параметры)\": сервер SMTP не указан)")
                                     : QStringLiteral("не указан SMTP сервер поставщика (Настройки, \"Поставщики\")"));
        return;
    }
    if (to.trimmed().isEmpty()) {
        notSent(order.DocNom, QStringLiteral("не указан адрес для заявок поставщика (Настройки, \"Поставщики\")"));
        return;
    }
    const QString letter = order.GetOrderText();
    if (letter.isEmpty()) {
        notSent(order.DocNom, QStringLiteral("письмо заказа не составлено"));
        return;
    }
    const QString subject = order.GetOrderSubject();
    // An empty separator setting keeps the workstation's decimal mark.
    order.DecimalSep = supplier.ORDERFSEP.isEmpty() ? QLatin1Char('*') : supplier.ORDERFSEP.at(0);
    order.FileExt = supplier.ORDEREXT;
    QString file;
    // The setting chooses one of four file writers. A value outside 0 to 3, such as 5, means no
    // file: the name stays empty, the check below does not apply, and the letter goes without an
    // order file. Within 0 to 3 an empty name is a failed write and stops the part.
    switch (supplier.ADDMANUFCODE) {
    case 0: file = order.WriteOrderFile0(); break;
    case 1: file = order.WriteOrderFile1(); break;
    case 2: file = order.WriteOrderFile2(); break;
    case 3: file = order.WriteOrderFile3(); break;
    default: break;
    }
    if (supplier.ADDMANUFCODE >= 0 && supplier.ADDMANUFCODE <= 3 && file.isEmpty()) {
        notSent(order.DocNom, QStringLiteral("файл заказа не записан (") + order.LastError + QLatin1Char(')'));
        return;
    }
    TMailUtil &mail = Mail();
    // From the moment the letter's end goes, the part may reach the distributor: marked first, durably.
    mail.BeforeLetterEnd = [&order] {
        return order.MarkOnItsWay() ? QString()
                                    : QStringLiteral("отметка об отправке не записана в базу данных, письмо не "
                                                     "завершено (") +
                                          order.LastError + QLatin1Char(')');
    };
    const bool went = mail.SendMail(host, port, user, password, subject, to, from, letter, file);
    // The hook also refers to the local order, while the client lives on for the next part.
    mail.BeforeLetterEnd = nullptr; // the copy is no part's letter
    if (went) {
        if (!copy.isEmpty()) {
            Ctx.Log((Common ? QStringLiteral("Отправляем копию заказа на адрес: ")
                            : QStringLiteral("Отправка копии заказа на адрес ")) +
                    copy);
            // The order itself is already accepted here, so a lost copy is counted under its own
            // kind and the part is still marked as sent below.
            if (!mail.SendMail(host, port, user, password, subject, copy, from, letter, file))
                CountFailure(TFailure::CopyNotSent);
        }
        if (order.SetSentStatus())
            Ctx.Log(QStringLiteral("Заказ отправлен"));
        else
            Ctx.Fail(TFailure::NotMarkedSent, QStringLiteral("Заказ отправлен, но как ОТПРАВЛЕН не помечен"));
    } else if (mail.LastSendNoReply) {
        // Not known whether it went: it stays prepared, and is sent again only when the user chooses to.
        order.MarkNoReply(mail.LastLetterWent);
        Ctx.Fail(TFailure::OrderNotSent,
                 OrderPartName(OrderID, order.DocNom) + QStringLiteral(": сервер не ответил; возможно, заказ получен. "
                                                                       "Заказ остался подготовленным; снова он уйдёт "
                                                                       "только по решению пользователя"));
    } else {
        // The server refused the letter or never had its end.
        order.MarkNotSent();
        // The stop that cut it is told once, by itself.
        const bool cut = mail.LastSendError == TerminationRequest::StopText();
        // The reason is picked in this order: a stop by the user, a failure without text, then the
        // client's own error text.
        notSent(order.DocNom, cut                           ? QStringLiteral("отправка прервана")
                              : mail.LastSendError.isEmpty() ? QStringLiteral("сообщение не отправлено")
                                                             : mail.LastSendError);
    }
}

// Sends the prepared parts of one supplier, with one progress step per part. Database errors end
// up in the failure counters instead of the caller, so the operation still refreshes the suppliers
// and shows its box.
void TSendOrders::SendSupplierOrders(int SupplierID, bool Common)
{
    try {
        const std::vector<int> parts = ReadIDs(
            QStringLiteral("select ORDER_HEADER.ORDERID from ORDER_HEADER join SUPPLIER on SUPPLIER.ID = ORDER_HEADER.SUPPLIERID "
                           "where ORDER_HEADER.SUPPLIERID = :SID and ORDER_HEADER.STATUSID = 2"),
            {{QStringLiteral("SID"), SupplierID}});
        Ctx.StepStart(int(parts.size()));
        for (int order : parts) {
            if (Stopped())
                break;
            SendOrder(order, SupplierID, Common);
            Ctx.StepIt();
        }
    } catch (const std::exception &e) {
        Ctx.Fail(TFailure::Other, ErrorText(e), true);
    }
}

// Takes active suppliers with mode 1 only. An export started for a single supplier skips this
// filter, since the user named the supplier.
void TSendOrders::ExportAllToPrograms()
{
    Ctx.Log(QStringLiteral("Начат процесс экспорта заказов в программы поставщиков"), true);
    try {
        std::vector<std::pair<int, QString>> suppliers;
        {
            auto q = DBModule->ReadQuery(
                QStringLiteral("select ID, NAME from SUPPLIER where SACTIVE = 1 and SEND_MAIL_MODE = 1"));
            if (!q)
                throw std::runtime_error("Ошибка чтения базы данных");
            for (; !q->Eof(); q->Next())
                suppliers.emplace_back(q->Fields(0).AsInteger(), q->Fields(1).AsString().trimmed());
            q->Close();
        }
        Ctx.StepStart(int(suppliers.size()));
        for (const auto &s : suppliers) {
            if (Stopped())
                break;
            // Counts as one step whatever the number of parts; ExportSupplierOrders reports no
            // steps of its own, which would upset this count.
            ExportSupplierOrders(s.first, s.second);
            Ctx.StepIt();
        }
    } catch (const std::exception &e) {
        Ctx.Fail(TFailure::Other, ErrorText(e), true);
    }
    Ctx.Log(QStringLiteral("Закончен процесс экспорта заказов в программы поставщиков"), true);
}

// The counterpart of SendSupplierOrders for programs: it claims and loads each part in the same
// way, then gives the loaded order to the exporter. A part that fails is skipped and the loop goes
// on.
void TSendOrders::ExportSupplierOrders(int SupplierID, const QString &Name)
{
    Ctx.Log(QStringLiteral("Экспорт данных: ") + Name, true);
    try {
        const std::vector<int> parts =
            ReadIDs(QStringLiteral("select ORDER_HEADER.ORDERID from ORDER_HEADER "
                                   "where ORDER_HEADER.SUPPLIERID = :SID and ORDER_HEADER.STATUSID = 2"),
                    {{QStringLiteral("SID"), SupplierID}});
        auto *exporter = Ctx.Service<TExpModule>();
        for (int id : parts) {
            if (Stopped())
                break;
            // A fresh object for each part, so that claim, number and error text of one part never
            // mix with the next.
            TOrder order;
            if (!Claim(order, id, SupplierID, TFailure::OrderNotExported))
                continue;
            // Only a whole part goes to the distributor's program.
            if (!order.LoadOrder(id, SupplierID)) {
                Ctx.Fail(TFailure::OrderNotExported,
                         OrderPartName(id, 0) + QStringLiteral(" не экспортирован: ") + order.LastError);
                continue;
            }
            // The distributor module itself keeps parts for later runs where its program takes one at a time;
            // it logs its own failures.
            if (!exporter)
                Ctx.Fail(TFailure::OrderNotExported, QStringLiteral("Модуль экспорта отсутствует"));
            else if (!exporter->ExportOrder(order))
                CountFailure(TFailure::OrderNotExported);
        }
    } catch (const std::exception &e) {
        Ctx.Fail(TFailure::Other, ErrorText(e), true);
    }
}

void RegisterSendOperations()
{
    TExchangeRegistry::RegisterOperation(TExchangeAction::SendAll, [] { return std::make_unique<TSendAllOperation>(); });
    // The action is captured by value, as each factory runs long after this loop has ended.
    for (TExchangeAction action :
         {TExchangeAction::SendOwnMail, TExchangeAction::SendCommonMail, TExchangeAction::ExportToProgram})
        TExchangeRegistry::RegisterOperation(action, [action] { return std::make_unique<TSendSupplierOperation>(action); });
    // Holds the handle of the registered service, 0 before the first call. A repeated call removes
    // the old service first, so that two mail services never stand side by side.
    static int mailService = 0; // registered once, also when called again
    if (mailService)
        TExchangeRegistry::RemoveService(mailService);
    mailService =
        TExchangeRegistry::RegisterService([](TExchangeContext &Ctx) { return std::make_unique<TMailService>(Ctx); });
}

/*
 * Decides for each fetched message which supplier it belongs to, where its files go, and whether
 * it is received, deleted or left on the server. Messages must be filled first; then Sort handles
 * a shared mailbox and SortForSupplier a supplier's own one. Both read supplier rows and run
 * Assign, KnownAndOld, KeepNewestPrice and, at the end, PassWithoutFolders. These stages share the
 * Action field of the items and a later one may overwrite an earlier one, so their order is part
 * of the result. LogTable prints the outcome and changes no decision.
 */
#include "exchange/MessSorterUnit.h"

#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/Strings.h"
#include "exchange/FailureTally.h"
#include "exchange/MailUnit.h"
#include "exchange/SupplierFolders.h"

#include <cmath>

QString TMessItem::Sender() const
{
    // A From made of blanks counts as empty, so Reply-To is used then too.
    const QString from = From.trimmed();
    return from.isEmpty() ? ReplyTo.trimmed() : from;
}

void TMMessSorter::Log(const QString &Message, bool Header, bool Error)
{
    // Without a handler the text is dropped, so sorting also runs with no log attached.
    if (OnLog)
        OnLog(Message, Header, Error);
}

bool TMMessSorter::MatchesSender(const QString &Sender, const QString &List)
{
    // Sender may yield several addresses; one of them matching one item of List is enough.
    const QStringList addresses = MailAddresses(Sender);
    for (const QString &item : SplitString(List, QStringLiteral(","))) {
        QString wanted = item.trimmed().toUpper();
        // "@alfa.ru" or "alfa.ru": a whole domain, every sender of exactly that domain.
        const bool domain = !wanted.contains(QLatin1Char('@')) || wanted.startsWith(QLatin1Char('@'));
        // With the leading "@" removed, "@x.ru" and "x.ru" both become "X.RU" and are compared
        // with what follows the last "@" of an address.
        if (domain && wanted.startsWith(QLatin1Char('@')))
            wanted.remove(0, 1);
        // An empty item or a lone "@" has nothing left to compare and matches no one.
        if (wanted.isEmpty())
            continue;
        for (const QString &address : addresses) {
            const QString upper = address.toUpper();
            const qsizetype at = upper.lastIndexOf(QLatin1Char('@'));
            if (domain ? (at > 0 && upper.mid(at + 1) == wanted) : upper == wanted)
                return true;
        }
    }
    return false;
}

bool TMMessSorter::MatchesDomain(const QString &Sender, const QString &List)
{
    const QStringList addresses = MailAddresses(Sender);
    for (const QString &item : SplitString(List, QStringLiteral(","))) {
        const QString wanted = item.trimmed().toUpper().section(QLatin1Char('@'), -1);
        if (wanted.isEmpty())
            continue;
        for (const QString &address : addresses) {
            const QString upper = address.toUpper();
            const qsizetype at = upper.lastIndexOf(QLatin1Char('@'));
            if (at > 0 && upper.mid(at + 1) == wanted)
                return true;
        }
    }
    return false;
}

bool TMMessSorter::IsPriceSubject(const QString &Subject)
{
    // A plain substring test on the upper-cased subject: "Прайс-лист" matches, and so does any
    // longer word that contains "price".
    const QString s = Subject.toUpper();
    return s.contains(QStringLiteral("PRICE")) || s.contains(QStringLiteral("ПРАЙС"));
}

bool TMMessSorter::IsOld(const QDateTime &Date, const QDateTime &Now)
{
    if (!Date.isValid())
        return true;
    // The division drops the part of a day: 10 days 23 hours gives 10 and is not old, 11 days
    // gives 11 and is. The absolute value makes a date 11 days ahead old as well.
    const qint64 days = std::llabs(Date.msecsTo(Now)) / (24LL * 3600 * 1000);
    return days > 10;
}

QString TMMessSorter::ActionText(int Action)
{
    switch (Action) {
    case TMessItem::RecDel: return QStringLiteral("Rec&Del");
    case TMessItem::Recieve: return QStringLiteral("Recieve");
    case TMessItem::Delete: return QStringLiteral("Delete");
    default: return QStringLiteral("Pass");
    }
}

bool TMMessSorter::SetFolders(TMessItem &Item, const QString &MailBox)
{
    // The paths are copied even when the name is refused. Assign and Sort ignore the result,
    // because PassWithoutFolders repeats the check for suppliers at the end.
    const TSupplierFolders folders = SupplierFolders(MailBox);
    Item.InPath = folders.In;
    Item.CopyPath = folders.Copy;
    Item.ArhPath = folders.Arh;
    return folders.IsValid();
}

void TMMessSorter::Assign(TMessItem &Item, const TSupplierRow &Supplier)
{
    // Overwrites all supplier data of the item, so a second call for another supplier replaces the
    // first completely.
    Item.SID = Supplier.ID;
    Item.SName = Supplier.Name;
    SetFolders(Item, Supplier.InMailBox);
    Item.IsPrice = IsPriceSubject(Item.Subject);
    // Only a starting value: the later stages lower it to Delete or Pass, or raise Recieve to
    // RecDel for an old letter.
    Item.Action = GlobalVars->POP3DeleteMessageOnServer ? TMessItem::RecDel : TMessItem::Recieve;
}

void TMMessSorter::PassWithoutFolders(const std::vector<TSupplierRow> &Suppliers)
{
    for (const TSupplierRow &s : Suppliers) {
        QString error;
        if (SupplierFolders(s.InMailBox, &error).IsValid())
            continue;
        bool any = false;
        // Items already at Pass do not set the flag, so a supplier with nothing to take causes no
        // error line, and one with several letters causes just one.
        for (const auto &item : Messages)
            if (item->SID == s.ID && item->Action != TMessItem::Pass) {
                item->Action = TMessItem::Pass;
                any = true;
            }
        if (any)
            Log(error + QStringLiteral(" поставщика ") + s.Name, false, true);
    }
}

void TMMessSorter::KnownAndOld()
{
    // Taken once, so that all messages are measured against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList ids;
    for (const auto &item : Messages)
        if (!item->MessageID.isEmpty())
            ids << item->MessageID;
    bool read = true;
    const QList<int> known = DBModule->MailIdsExist(ids, &read);
    if (!read) {
        // What was received before is not known: nothing is taken or deleted this time.
        LogFailure(OnLog, TFailure::Other,
                   QStringLiteral("Не удалось проверить, какие письма уже получены (ошибка базы данных, подробности в "
                                  "ErrorLog.txt); письма оставлены на сервере"));
        for (const auto &item : Messages)
            item->Action = TMessItem::Pass;
        return;
    }
    // Index into known, which follows ids and not Messages. The && below advances it only for
    // items with an identifier: for identifiers "a", none, "b" the entries 0 and 1 go to the first
    // and third item. Advancing it for the second would shift the answers.
    qsizetype next = 0;
    for (const auto &item : Messages) {
        item->Known = !item->MessageID.isEmpty() && known.value(next++) != 0;
        // A letter stored before that was to leave the server then (a run stopped before its QUIT) leaves it now.
        if (item->Known)
            item->Action = item->Action == TMessItem::RecDel ? TMessItem::Delete : TMessItem::Pass;
        // Runs after the Known step and builds on its result. An old letter still to be received
        // becomes RecDel, even if it was Recieve; one at Delete or Pass becomes Delete. So an old
        // letter that was received before is removed without being fetched again.
        if (IsOld(item->Date, now))
            item->Action = (item->Action == TMessItem::RecDel || item->Action == TMessItem::Recieve)
                               ? TMessItem::RecDel
                               : TMessItem::Delete;
    }
}

void TMMessSorter::KeepNewestPrice(const std::vector<TMessItem *> &Items)
{
    // Holds the best item so far; whichever loses a comparison is set to Delete, even if it was
    // only Recieve. For days 3, 5, 5, 4 the first loses to the second, the second to the third,
    // and the fourth to the third, so the third alone keeps its Action.
    TMessItem *newest = nullptr;
    for (TMessItem *item : Items) {
        if (!newest) {
            newest = item;
        } else if (newest->Date.date() > item->Date.date()) {
            item->Action = TMessItem::Delete;
        } else {
            newest->Action = TMessItem::Delete;
            newest = item;
        }
    }
}

namespace {

// Ends with a space because the callers append their WHERE clause directly.
const QString SupplierColumns = QStringLiteral("SELECT ID, NAME, FROMADDRPATH, INMAILBOX, SACTIVE, RECEIVE_MAIL_MODE FROM SUPPLIER ");

} // namespace

void TMMessSorter::Sort(int SupplierID)
{
    std::vector<TSupplierRow> suppliers;
    {
        auto q = DBModule->ReadQuery(SupplierColumns + QStringLiteral("WHERE RECEIVE_MAIL_MODE = :MODE ORDER BY NAME"),
                                     {{QStringLiteral("MODE"), 2}});
        // Without the supplier list nothing is decided; freshly created items stay at their
        // default, Pass.
        if (!q)
            return;
        for (; !q->Eof(); q->Next())
            suppliers.push_back({q->FieldByName(QStringLiteral("ID")).AsInteger(),
                                 q->FieldByName(QStringLiteral("NAME")).AsString().trimmed(),
                                 q->FieldByName(QStringLiteral("FROMADDRPATH")).AsString().trimmed(),
                                 q->FieldByName(QStringLiteral("INMAILBOX")).AsString().trimmed()});
        q->Close();
    }

    // 1. Assignment by sender.
    for (const TSupplierRow &s : suppliers) {
        if (s.FromAddrPath.isEmpty()) {
            Log(QStringLiteral("Для поставщика ") + s.Name +
                    QStringLiteral(" не определена \"адрес отправителя\""),
                false, true);
            continue;
        }
        // Suppliers come in NAME order and each match reassigns the item, so when two of them list
        // the same sender, the last by name gets the letter.
        for (const auto &item : Messages)
            if (MatchesSender(item->Sender(), s.FromAddrPath))
                Assign(*item, s);
    }
    // 2. Known and old messages.
    KnownAndOld();
    // 3. The newest price list of each supplier.
    for (const TSupplierRow &s : suppliers) {
        // Letters already set to Delete do not compete, so they cannot displace a price list that
        // is still to be received.
        std::vector<TMessItem *> prices;
        for (const auto &item : Messages)
            if (item->SID == s.ID && item->IsPrice && item->Action != TMessItem::Delete)
                prices.push_back(item.get());
        KeepNewestPrice(prices);
    }
    // 4. Mail of no supplier, and the filter. Mail of a domain that any supplier lists is no spam: it
    // stays on the server. Spam leaves the server only once it is kept in the SPAM folders (or was
    // kept by an earlier fetch).
    QStringList listed;
    // Reads the addresses of all suppliers, whatever their receive mode, so the domain of a
    // supplier with a mailbox of its own is protected too.
    if (auto q = DBModule->ReadQuery(QStringLiteral("SELECT FROMADDRPATH FROM SUPPLIER")))
        for (; !q->Eof(); q->Next())
            listed << q->FieldByName(QStringLiteral("FROMADDRPATH")).AsString();
    const QString listedDomains = listed.join(QLatin1Char(','));
    // The Action chosen here replaces the one from KnownAndOld: an old letter from a listed domain
    // was at Delete and ends at Pass.
    for (const auto &item : Messages) {
        if (item->SID != 0)
            continue;
        item->SName = QStringLiteral("Неопределен");
        SetFolders(*item, QStringLiteral("SPAM"));
        if (MatchesDomain(item->Sender(), listedDomains))
            item->Action = TMessItem::Pass;
        else if (GlobalVars->POP3RemoveSpam)
            item->Action = item->Known ? TMessItem::Delete : TMessItem::RecDel;
        else
            item->Action = GlobalVars->POP3DeleteMessageOnServer ? TMessItem::RecDel : TMessItem::Recieve;
    }
    // Comes before PassWithoutFolders, so that a receive for one supplier logs no folder errors of
    // the others. Mail of no supplier (SID 0) is passed here as well.
    if (SupplierID != 0)
        for (const auto &item : Messages)
            if (item->SID != SupplierID)
                item->Action = TMessItem::Pass;
    PassWithoutFolders(suppliers);
}

void TMMessSorter::SortForSupplier(int SupplierID)
{
    TSupplierRow s;
    {
        auto q = DBModule->ReadQuery(SupplierColumns + QStringLiteral("WHERE ID = :ID"), {{QStringLiteral("ID"), SupplierID}});
        if (!q)
            return;
        if (q->Eof()) // no such supplier: nothing is taken
            return;
        s = {q->FieldByName(QStringLiteral("ID")).AsInteger(), q->FieldByName(QStringLiteral("NAME")).AsString().trimmed(),
             q->FieldByName(QStringLiteral("FROMADDRPATH")).AsString().trimmed(),
             q->FieldByName(QStringLiteral("INMAILBOX")).AsString().trimmed()};
        q->Close();
    }
    // No sender test: the mailbox itself tells whose mail it is.
    for (const auto &item : Messages)
        Assign(*item, s);
    KnownAndOld();
    std::vector<TMessItem *> prices;
    // Known letters are at Delete or Pass by now and are left out, so they neither displace a new
    // price list nor get deleted for being older.
    for (const auto &item : Messages)
        if (item->IsPrice && item->Action != TMessItem::Delete && item->Action != TMessItem::Pass)
            prices.push_back(item.get());
    KeepNewestPrice(prices);
    PassWithoutFolders({s});
}

void TMMessSorter::LogTable()
{
    const QString sep = QStringLiteral(" | ");
    Log(PadRight(QStringLiteral("№"), 3) + sep + PadRight(QStringLiteral("SUBJECT"), 25) + sep +
        PadRight(QStringLiteral("FROM"), 45) + sep + PadRight(QStringLiteral("DATE"), 19) + sep +
        PadRight(QStringLiteral("SID"), 3) + sep + PadRight(QStringLiteral("SName"), 15) + sep +
        PadRight(QStringLiteral("MMode"), 5) + sep + PadRight(QStringLiteral("Action"), 7) + sep +
        PadRight(QStringLiteral("inPath"), 50) + sep);
    const TFormatSettings &fs = FormatSettings();
    for (const auto &item : Messages) {
        // A letter without a date shows none.
        const QDateTime &date = item->Date;
        const QString when = date.isValid() ? fs.DateToStr(date.date()) + QLatin1Char(' ') + fs.TimeToStr(date.time()) : QString();
        const QString line = PadRight(QString::number(item->Number), 3) + sep + PadRight(item->Subject, 25) + sep +
                             PadRight(item->Sender(), 45) + sep + PadRight(when, 19) +
                             sep + PadRight(QString::number(item->SID), 3) + sep + PadRight(item->SName, 15) + sep +
                             PadRight(item->IsPrice ? QStringLiteral("Price") : QString(), 5) + sep +
                             PadRight(ActionText(item->Action), 7) + sep + PadRight(item->MessageID, 50);
        // Rows of messages without a supplier are logged as errors, which makes them stand out
        // from the rest.
        Log(line, false, item->SID == 0);
    }
}

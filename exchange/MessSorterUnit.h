// Decisions on the messages of one fetched mailbox: whose they are, where their files go and what
// is done with them on the server.
#pragma once
#include "core/LogProgress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One message of the mailbox being fetched.
class TMessItem {
public:
    enum TAction { RecDel = 0, Recieve = 1, Delete = 2, Pass = 3 };

    int Number = 0;     // number on the POP3 connection, 1 = first
    QString MessageID;  // without angle brackets when the header could be parsed
    QString Subject;    // decoded
    QString From;       // decoded, name and address as written
    QString ReplyTo;    // decoded
    QDateTime Date;     // local time; invalid: no Date header
    int SID = 0;        // supplier; 0 = none
    QString SName;
    QString InPath;
    QString CopyPath;
    QString ArhPath;
    bool IsPrice = false;
    int Action = Pass;
    bool Known = false; // received before (its identifier is registered)

    // The trimmed From, or the trimmed Reply-To when From is empty.
    QString Sender() const;
};

class TMMessSorter {
public:
    TLogEvent OnLog;
    std::vector<std::unique_ptr<TMessItem>> Messages; // in message-number order

    void Clear() { Messages.clear(); }
    // Common mailbox: messages go to the suppliers of receive mode 2 by their sender's address.
    // SupplierID 0: for all of them; otherwise every other message is passed.
    void Sort(int SupplierID);
    // The supplier's own mailbox: every message is the supplier's.
    void SortForSupplier(int SupplierID);
    // The decision table into the log.
    void LogTable();
    // Whether an address of Sender equals one of the comma-separated addresses of List (letter case
    // aside). Only whole addresses match: "shop@x.ru" never matches "eshop@x.ru". An item without a
    // local part ("@x.ru" or "x.ru") matches every address of exactly that domain.
    static bool MatchesSender(const QString &Sender, const QString &List);
    // Whether an address of Sender is of a domain that an item of List names (an address or a domain).
    static bool MatchesDomain(const QString &Sender, const QString &List);
    static bool IsPriceSubject(const QString &Subject);
    // More than ten whole days from now, either way; no date is always old.
    static bool IsOld(const QDateTime &Date, const QDateTime &Now);
    static QString ActionText(int Action);
    // The three folders of a mailbox folder name below AppPath + "imp/"; false (and none) when the
    // name is not a plain folder name.
    static bool SetFolders(TMessItem &Item, const QString &MailBox);
    void Log(const QString &Message, bool Header = false, bool Error = false);

private:
    struct TSupplierRow {
        int ID = 0;
        QString Name;
        QString FromAddrPath;
        QString InMailBox;
    };
    void Assign(TMessItem &Item, const TSupplierRow &Supplier);
    void KnownAndOld();
    // Last of all: the mail of a supplier whose folder name is refused stays on the server untouched
    // (also when old or a superseded price list), with one error line per supplier.
    void PassWithoutFolders(const std::vector<TSupplierRow> &Suppliers);
    // Keeps the newest price list by day among Items (later in the list wins on the same day).
    static void KeepNewestPrice(const std::vector<TMessItem *> &Items);
};

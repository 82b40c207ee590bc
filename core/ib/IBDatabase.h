// The connection to a Firebird database and its transactions.
#pragma once
#include <QString>
#include <QStringList>
#include <future>
#include <set>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
}

class TIBDatabase;
class TIBTransaction;

// Anything bound to a database or transaction that must let go of engine handles.
class TIBClient {
public:
    virtual ~TIBClient() = default;
    // The transaction ends (commit/rollback): cursors and buffered data sets close.
    virtual void TransactionEnding(TIBTransaction *) {}
    // The connection closes: statements are released.
    virtual void DatabaseClosing(TIBDatabase *) {}
    // The object is destroyed: forget the pointer.
    virtual void ObjectDestroyed(void *) {}

protected:
    // Moves this client's registration from what slot holds to value.
    void Rebind(TIBDatabase *&slot, TIBDatabase *value);
    void Rebind(TIBTransaction *&slot, TIBTransaction *value);
    // The own transaction, else the database's default one.
    static TIBTransaction *EffectiveTransaction(TIBTransaction *own, const TIBDatabase *database);
};

// One attachment. A plain file path opens the embedded engine, "host:path" goes through a server.
class TIBDatabase {
public:
    TIBDatabase();
    ~TIBDatabase(); // rolls back active transactions, detaches
    TIBDatabase(const TIBDatabase &) = delete;
    TIBDatabase &operator=(const TIBDatabase &) = delete;

    QString DatabaseName;
    // "user_name=...", "password=...", "lc_ctype=WIN1251", "sql_role_name=...", "set_page_buffers=N" (the
    // page cache the database keeps in its header; the owner's right) (names case-insensitive).
    QStringList Params;
    int SQLDialect = 3;
    TIBTransaction *DefaultTransaction = nullptr;

    void Open();  // raises EIBError
    void Close(); // rolls back active transactions, releases statements; no-op when closed
    bool Connected() const { return FAttachment != nullptr; }
    void SetConnected(bool value) { value ? Open() : Close(); }
    // Whether the connection goes through a server (asked of it once); false when closed.
    bool ThroughServer();

    // A new empty database (dialect 3, default character set WIN1251), left disconnected.
    static void CreateDatabase(const QString &path, const QString &user, const QString &password,
                               int pageSize = 8192);
    // The engine answers SIGINT and SIGTERM itself by shutting down from a thread of its own, under the
    // connections the program still uses. After this call it leaves them to the program, which closes
    // its connections and ends in order.
    static void LeaveTerminationSignalsToProgram();

    // Engine handles for this layer.
    Firebird::IAttachment *Attachment() const { return FAttachment; }
    void AddClient(TIBClient *client);
    void RemoveClient(TIBClient *client);
    void AddTransaction(TIBTransaction *t);
    void RemoveTransaction(TIBTransaction *t);
    // Waits until the transactions ended in the background (TIBTransaction::RollbackInBackground) are over.
    void WaitForEndings();

private:
    friend class TIBTransaction;
    Firebird::IAttachment *FAttachment = nullptr;
    int FThroughServer = -1; // -1: not asked yet
    std::vector<std::future<void>> FEndings;
    std::set<TIBClient *> FClients;
    std::set<TIBTransaction *> FTransactions;
};

// A transaction with its own parameter list:
// "read", "write", "read_committed", "rec_version", "no_rec_version", "nowait", "wait",
// "concurrency", "consistency", "lock_timeout=N".
class TIBTransaction {
public:
    explicit TIBTransaction(TIBDatabase *database = nullptr, const QStringList &params = {});
    ~TIBTransaction(); // rolls back when active
    TIBTransaction(const TIBTransaction &) = delete;
    TIBTransaction &operator=(const TIBTransaction &) = delete;

    TIBDatabase *DefaultDatabase() const { return FDatabase; }
    void SetDefaultDatabase(TIBDatabase *database);
    QStringList Params;

    void StartTransaction(); // raises when already active
    void Commit();           // closes cursors and data sets bound to it
    void CommitRetaining();  // keeps cursors open
    void Rollback();         // closes cursors and data sets bound to it
    // Rollback for its clients at once, the engine's part on a thread of its own: for a transaction whose
    // changes matter to no one (a read-only snapshot, its temporary rows) and whose end would wait behind
    // other connections' writes. A statement of the connection meanwhile waits for it, and so does Close.
    void RollbackInBackground();
    void RollbackRetaining();
    bool InTransaction() const { return FTransaction != nullptr; }
    bool Active() const { return InTransaction(); }
    // Starts the transaction when it is not active (statements call this on use).
    void EnsureStarted();

    Firebird::ITransaction *Handle() const { return FTransaction; }
    void AddClient(TIBClient *client);
    void RemoveClient(TIBClient *client);

private:
    void EndTransaction(bool commit);
    TIBDatabase *FDatabase = nullptr;
    Firebird::ITransaction *FTransaction = nullptr;
    std::set<TIBClient *> FClients;
    friend class TIBDatabase;
};

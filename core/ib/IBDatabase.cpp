/*
 * Connects to a Firebird database and runs transactions on it through the client library's object
 * interface. Opening a database or starting a transaction turns text parameters into a parameter
 * buffer, and the handle is stored only once the call has succeeded. Databases and transactions
 * keep sets of the objects that depend on them and notify those before a handle goes. Closing
 * therefore runs in a fixed order: background rollbacks finish, active transactions roll back,
 * clients are told, and the attachment is detached last.
 */
#include "core/ib/IBDatabase.h"
#include "core/ib/IBInternal.h"
#include "core/ib/IBQuery.h"

#include <ibase.h>
#include <algorithm>
#include <chrono>
#include <vector>

using namespace Firebird;
using IBInternal::TStatus;

namespace {

// The builder's buffer copied out, the builder disposed.
std::vector<unsigned char> TakeBuffer(IXpbBuilder *builder, TStatus &st)
{
    const unsigned char *buf = builder->getBuffer(&st);
    unsigned len = builder->getBufferLength(&st);
    st.Check();
    // Copied before dispose, because the buffer belongs to the builder.
    std::vector<unsigned char> out(buf, buf + len);
    builder->dispose();
    return out;
}

// Owns a parameter builder until Take hands its bytes over, so an error raised halfway through
// filling it still disposes it.
struct TBuilder {
    IXpbBuilder *B;
    explicit TBuilder(unsigned kind)
    {
        TStatus st;
        B = IBInternal::Util()->getXpbBuilder(&st, kind, nullptr, 0);
        st.Check();
    }
    ~TBuilder()
    {
        if (B)
            B->dispose();
    }
    std::vector<unsigned char> Take(TStatus &st)
    {
        auto out = TakeBuffer(B, st);
        // TakeBuffer has already disposed the builder, so clearing B keeps the destructor from
        // doing it again. If TakeBuffer raises, B stays set and the destructor disposes it.
        B = nullptr;
        return out;
    }
};

} // namespace

// ---------------------------------------------------------------- TIBClient

void TIBClient::Rebind(TIBDatabase *&slot, TIBDatabase *value)
{
    // Leaves the old owner before joining the new one, so the client is registered only with the
    // object its slot points to. Either may be null: a null value just unregisters.
    if (slot)
        slot->RemoveClient(this);
    slot = value;
    if (slot)
        slot->AddClient(this);
}

void TIBClient::Rebind(TIBTransaction *&slot, TIBTransaction *value)
{
    if (slot)
        slot->RemoveClient(this);
    slot = value;
    if (slot)
        slot->AddClient(this);
}

// A transaction set explicitly wins over the database's default one; with neither a transaction
// nor a database the result is null.
TIBTransaction *TIBClient::EffectiveTransaction(TIBTransaction *own, const TIBDatabase *database)
{
    if (own)
        return own;
    return database ? database->DefaultTransaction : nullptr;
}

// ---------------------------------------------------------------- TIBDatabase

TIBDatabase::TIBDatabase() = default;

TIBDatabase::~TIBDatabase()
{
    // An exception must not leave a destructor, so errors while closing are dropped.
    try {
        Close();
    } catch (...) {
    }
    // Iterates over a copy, since a client may unregister itself during the call and change
    // FClients.
    auto clients = FClients;
    for (TIBClient *c : clients)
        c->ObjectDestroyed(this);
    auto transactions = FTransactions;
    // A transaction may outlive the database; with its pointer cleared, its destructor does not
    // call RemoveTransaction on a destroyed object.
    for (TIBTransaction *t : transactions)
        t->FDatabase = nullptr;
}

// Does nothing when already connected. An unknown parameter name raises before any attach is
// tried.
void TIBDatabase::Open()
{
    if (Connected())
        return;
    TStatus st;
    TBuilder dpb(IXpbBuilder::DPB);
    bool haveCharset = false;
    for (const QString &line : Params) {
        QString name = line.section('=', 0, 0).trimmed().toLower();
        // Takes everything after the first '=', so "password=a=b" gives "a=b". User name, password
        // and role keep their surrounding spaces, while the character set and page buffers are
        // trimmed.
        QByteArray value = IBInternal::Encode(line.section('=', 1));
        if (name.isEmpty())
            continue;
        if (name == "user_name")
            dpb.B->insertString(&st, isc_dpb_user_name, value.constData());
        else if (name == "password")
            dpb.B->insertString(&st, isc_dpb_password, value.constData());
        else if (name == "lc_ctype") {
            dpb.B->insertString(&st, isc_dpb_lc_ctype, value.trimmed().constData());
            haveCharset = true;
        } else if (name == "sql_role_name")
            dpb.B->insertString(&st, isc_dpb_sql_role_name, value.constData());
        else if (name == "set_page_buffers")
            dpb.B->insertInt(&st, isc_dpb_set_page_buffers, value.trimmed().toInt());
        else
            IBInternal::Raise(QStringLiteral("Unknown database parameter \"%1\"").arg(name));
        st.Check();
    }
    if (!haveCharset)
        dpb.B->insertString(&st, isc_dpb_lc_ctype, "WIN1251");
    dpb.B->insertInt(&st, isc_dpb_sql_dialect, SQLDialect);
    st.Check();
    std::vector<unsigned char> buf = dpb.Take(st);
    IProvider *provider = IBInternal::Master()->getDispatcher();
    QByteArray name = IBInternal::Encode(DatabaseName.trimmed());
    IAttachment *att = provider->attachDatabase(&st, name.constData(), static_cast<unsigned>(buf.size()), buf.data());
    // Released before the status check, so a failed attach does not leak the provider. FAttachment
    // is assigned only after that check.
    provider->release();
    st.Check();
    FAttachment = att;
}

// Asks the server once per connection and keeps the answer in FThroughServer: -1 not asked yet, 0
// embedded, 1 through a server. If the query raises, the value stays -1 and the next call asks
// again.
bool TIBDatabase::ThroughServer()
{
    if (!Connected())
        return false;
    if (FThroughServer < 0) {
        // The engine names the network protocol of a connection through a server only.
        TIBTransaction t(this, {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                QStringLiteral("nowait")});
        TIBQuery q(this, &t);
        q.SetSQL(QStringLiteral("select rdb$get_context('SYSTEM', 'NETWORK_PROTOCOL') from rdb$database"));
        q.Open();
        FThroughServer = q.Fields(0).IsNull() ? 0 : 1;
        q.Close();
        t.Commit();
    }
    return FThroughServer == 1;
}

// Waits for the rollbacks started by RollbackInBackground. They still use the connection, so it
// must not be detached before they are done.
void TIBDatabase::WaitForEndings()
{
    for (std::future<void> &f : FEndings)
        f.wait();
    FEndings.clear();
}

void TIBDatabase::Close()
{
    WaitForEndings();
    if (!Connected())
        return;
    // A copy again, as ending a transaction calls out to clients that may change the sets.
    auto transactions = FTransactions;
    for (TIBTransaction *t : transactions) {
        if (t->InTransaction()) {
            try {
                t->Rollback();
            } catch (...) {
                // A rollback that failed in the library has already cleared the handle in
                // EndTransaction. It is still set here when the error came earlier, for instance
                // from a client's TransactionEnding.
                if (t->FTransaction) {
                    t->FTransaction->release();
                    t->FTransaction = nullptr;
                }
            }
        }
    }
    auto clients = FClients;
    for (TIBClient *c : clients)
        c->DatabaseClosing(this);
    TStatus st;
    FAttachment->detach(&st);
    // A successful detach gives up the handle itself; only after a failed one must it be released
    // here. The failure is not raised, and the object counts as closed either way.
    if (st.Failed())
        FAttachment->release();
    FAttachment = nullptr;
    // The next Open may reach another database in another way, so the question is asked afresh.
    FThroughServer = -1;
}

namespace {
int RefuseSignalShutdown(const int reason, const int, void *)
{
    // A nonzero result refuses the shutdown. Only one caused by a signal is refused; other reasons
    // go ahead.
    return reason == fb_shutrsn_signal ? 1 : 0;
}
} // namespace

void TIBDatabase::LeaveTerminationSignalsToProgram()
{
    // A static initialiser runs once per process, so repeated calls do not register the callback
    // again.
    static const bool registered = [] {
        ISC_STATUS_ARRAY status = {};
        return fb_shutdown_callback(status, RefuseSignalShutdown, fb_shut_confirmation, nullptr) == 0;
    }();
    (void)registered;
}

// Creates the file and detaches at once, leaving this object's own connection untouched; using the
// new database takes a separate Open. The path is passed untrimmed, unlike DatabaseName in Open.
void TIBDatabase::CreateDatabase(const QString &path, const QString &user, const QString &password, int pageSize)
{
    TStatus st;
    TBuilder dpb(IXpbBuilder::DPB);
    dpb.B->insertString(&st, isc_dpb_user_name, IBInternal::Encode(user).constData());
    dpb.B->insertString(&st, isc_dpb_password, IBInternal::Encode(password).constData());
    dpb.B->insertString(&st, isc_dpb_set_db_charset, "WIN1251");
    dpb.B->insertString(&st, isc_dpb_lc_ctype, "WIN1251");
    dpb.B->insertInt(&st, isc_dpb_sql_dialect, 3);
    dpb.B->insertInt(&st, isc_dpb_page_size, pageSize);
    st.Check();
    std::vector<unsigned char> buf = dpb.Take(st);
    IProvider *provider = IBInternal::Master()->getDispatcher();
    QByteArray name = IBInternal::Encode(path);
    IAttachment *att = provider->createDatabase(&st, name.constData(), static_cast<unsigned>(buf.size()), buf.data());
    provider->release();
    st.Check();
    att->detach(&st);
    if (st.Failed()) {
        att->release();
        st.Check();
    }
}

void TIBDatabase::AddClient(TIBClient *client) { FClients.insert(client); }
void TIBDatabase::RemoveClient(TIBClient *client) { FClients.erase(client); }
void TIBDatabase::AddTransaction(TIBTransaction *t) { FTransactions.insert(t); }
void TIBDatabase::RemoveTransaction(TIBTransaction *t) { FTransactions.erase(t); }

// ---------------------------------------------------------------- TIBTransaction

TIBTransaction::TIBTransaction(TIBDatabase *database, const QStringList &params) : Params(params)
{
    SetDefaultDatabase(database);
}

TIBTransaction::~TIBTransaction()
{
    // Work not committed by now is rolled back. Clients hear TransactionEnding from that rollback
    // first, then ObjectDestroyed below.
    if (InTransaction()) {
        try {
            Rollback();
        } catch (...) {
            if (FTransaction)
                FTransaction->release();
            FTransaction = nullptr;
        }
    }
    if (FDatabase)
        FDatabase->RemoveTransaction(this);
    auto clients = FClients;
    for (TIBClient *c : clients)
        c->ObjectDestroyed(this);
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase *database)
{
    if (database == FDatabase)
        return;
    // An active transaction's handle belongs to the old database's attachment, so the switch is
    // refused until it ends.
    if (InTransaction())
        IBInternal::Raise(QStringLiteral("Cannot change the database of an active transaction"));
    if (FDatabase)
        FDatabase->RemoveTransaction(this);
    FDatabase = database;
    if (FDatabase)
        FDatabase->AddTransaction(this);
}

// Builds the parameter buffer from Params in their given order, ignoring case, surrounding spaces
// and blank entries. " Read_Committed " matches the table, and "lock_timeout=5" inserts the number
// 5. Any other text raises before the server is asked.
void TIBTransaction::StartTransaction()
{
    if (InTransaction())
        IBInternal::Raise(QStringLiteral("Transaction is already active"));
    if (!FDatabase || !FDatabase->Connected())
        IBInternal::Raise(QStringLiteral("Database not connected"));
    TStatus st;
    TBuilder tpb(IXpbBuilder::TPB);
    for (const QString &raw : Params) {
        QString p = raw.trimmed().toLower();
        if (p.isEmpty())
            continue;
        static const struct {
            const char *Name;
            unsigned char Tag;
        } tags[] = {{"read", isc_tpb_read},
                    {"write", isc_tpb_write},
                    {"read_committed", isc_tpb_read_committed},
                    {"rec_version", isc_tpb_rec_version},
                    {"no_rec_version", isc_tpb_no_rec_version},
                    {"nowait", isc_tpb_nowait},
                    {"wait", isc_tpb_wait},
                    {"concurrency", isc_tpb_concurrency},
                    {"consistency", isc_tpb_consistency}};
        bool known = false;
        for (const auto &t : tags) {
            if (p == QLatin1String(t.Name)) {
                tpb.B->insertTag(&st, t.Tag);
                known = true;
                break;
            }
        }
        if (!known && p.startsWith(QLatin1String("lock_timeout="))) {
            tpb.B->insertInt(&st, isc_tpb_lock_timeout, p.section('=', 1).toInt());
            known = true;
        }
        if (!known)
            IBInternal::Raise(QStringLiteral("Unknown transaction parameter \"%1\"").arg(raw));
        st.Check();
    }
    std::vector<unsigned char> buf = tpb.Take(st);
    ITransaction *tra = FDatabase->Attachment()->startTransaction(&st, static_cast<unsigned>(buf.size()), buf.data());
    st.Check();
    FTransaction = tra;
}

void TIBTransaction::EnsureStarted()
{
    if (!InTransaction())
        StartTransaction();
}

void TIBTransaction::EndTransaction(bool commit)
{
    if (!InTransaction())
        IBInternal::Raise(QStringLiteral("Transaction is not active"));
    // Clients are told while the transaction is still active, so they can close what they hold in
    // it.
    auto clients = FClients;
    for (TIBClient *c : clients)
        c->TransactionEnding(this);
    TStatus st;
    if (commit)
        FTransaction->commit(&st);
    else
        FTransaction->rollback(&st);
    if (!commit && st.Failed()) {
        // A failed rollback (lost connection) still ends the transaction here.
        FTransaction->release();
        FTransaction = nullptr;
    }
    // A failed commit raises here with FTransaction still set, so the transaction stays active and
    // the caller can roll it back. A failed rollback also raises, but its handle is already gone.
    st.Check();
    FTransaction = nullptr;
}

// Detaches the handle from this object and rolls it back on another thread, so the caller does not
// wait and may start a new transaction at once. Errors of the rollback are not reported.
void TIBTransaction::RollbackInBackground()
{
    if (!InTransaction())
        IBInternal::Raise(QStringLiteral("Transaction is not active"));
    auto clients = FClients;
    for (TIBClient *c : clients)
        c->TransactionEnding(this);
    ITransaction *transaction = FTransaction;
    FTransaction = nullptr;
    auto &endings = FDatabase->FEndings;
    // Drops only endings already finished, which keeps the list short. Destroying the future of an
    // unfinished std::async task would block until it ends.
    endings.erase(std::remove_if(endings.begin(), endings.end(),
                                 [](const std::future<void> &f) {
                                     return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                                 }),
                  endings.end());
    // The task captures the bare handle and not this object, which may be destroyed before the
    // rollback is over.
    endings.push_back(std::async(std::launch::async, [transaction] {
        TStatus st;
        transaction->rollback(&st);
        if (st.Failed())
            transaction->release(); // ended with the connection
    }));
}

void TIBTransaction::Commit() { EndTransaction(true); }
void TIBTransaction::Rollback() { EndTransaction(false); }

// Commits the work so far but keeps the same handle active, so clients get no TransactionEnding.
void TIBTransaction::CommitRetaining()
{
    if (!InTransaction())
        IBInternal::Raise(QStringLiteral("Transaction is not active"));
    TStatus st;
    FTransaction->commitRetaining(&st);
    st.Check();
}

// Undoes the work and, like CommitRetaining, leaves the transaction active without notifying
// clients.
void TIBTransaction::RollbackRetaining()
{
    if (!InTransaction())
        IBInternal::Raise(QStringLiteral("Transaction is not active"));
    TStatus st;
    FTransaction->rollbackRetaining(&st);
    st.Check();
}

void TIBTransaction::AddClient(TIBClient *client) { FClients.insert(client); }
void TIBTransaction::RemoveClient(TIBClient *client) { FClients.erase(client); }

/*
 * Keeps one process-wide database connection behind free functions. CreateAndConnect replaces the
 * held connection, the queries use its shared read transaction, and Release takes both down.
 * Database errors are written to the error log, so GlobalVars must exist before a connect and
 * until after Release.
 */
#include "shell/MainDatabase.h"

#include "core/GlobalVarsUnit.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBError.h"
#include "core/ib/IBQuery.h"

#include <memory>

namespace {
// Interim connection until the database module of core/ is in place.
struct TConnection {
    TIBDatabase Database;
    // Declared after Database so that it is destroyed before the database it points to.
    std::unique_ptr<TIBTransaction> Read;
};
std::unique_ptr<TConnection> &Connection()
{
    static std::unique_ptr<TConnection> c;
    return c;
}
} // namespace

namespace MainDatabase {

void CreateAndConnect(QObject *Owner)
{
    Q_UNUSED(Owner);
    // A second call drops the earlier connection first.
    Release();
    auto c = std::make_unique<TConnection>();
    c->Read = std::make_unique<TIBTransaction>(&c->Database, QStringList{"read", "read_committed", "rec_version"});
    c->Database.DefaultTransaction = c->Read.get();
    c->Database.DatabaseName = GlobalVars->DBConnectionString.trimmed();
    c->Database.Params = {QStringLiteral("password=") + GlobalVars->DBPassword, QStringLiteral("user_name=sysdba"),
                          QStringLiteral("lc_ctype=WIN1251")};
    try {
        c->Database.Open();
    } catch (const EIBError &e) {
        GlobalVars->WriteErrorLog(QStringLiteral("DBUnit"), QStringLiteral("SetConnected"), e.Message());
    }
    // Stored even when opening failed; IsConnected then answers false by asking the database
    // itself.
    Connection() = std::move(c);
}

bool IsConnected() { return Connection() && Connection()->Database.Connected(); }

int GetDBVersion()
{
    if (!IsConnected())
        return 0;
    try {
        TIBQuery q(&Connection()->Database, Connection()->Read.get());
        q.SetSQL(QStringLiteral("SELECT FIRST 1 AVALUE FROM sysinfo WHERE (AKEY = :AKEY)"));
        q.ParamByName(QStringLiteral("AKEY")).SetAsString(QStringLiteral("DBVERSION"));
        q.Open();
        if (q.Eof())
            return 0;
        bool ok = false;
        // "12" gives 12, while "12a" or an empty value gives 0.
        const int v = q.FieldByName(QStringLiteral("AVALUE")).AsString().trimmed().toInt(&ok);
        return ok ? v : 0;
    } catch (const EIBError &e) {
        GlobalVars->WriteErrorLog(QStringLiteral("DBUnit"), QStringLiteral("ReadQuery"), e.Message());
        return 0;
    }
}

bool RunUpgrade() { return false; }

void Release()
{
    if (!Connection())
        return;
    try {
        // The transaction goes before the connection it runs on is closed.
        Connection()->Read.reset();
        Connection()->Database.Close();
    } catch (const EIBError &e) {
        GlobalVars->WriteErrorLog(QStringLiteral("DBUnit"), QStringLiteral("SetConnected"), e.Message());
    }
    // Reached after a logged error too, so the holder ends up empty.
    Connection().reset();
}

} // namespace MainDatabase

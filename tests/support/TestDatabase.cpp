/*
 * Gives each test a Firebird database of its own without running the creation scripts each time.
 * Pristine builds one database per content of the scripts in the temp folder, always by plain
 * path, and Create copies it into the test's folder. ServerHost is read from the environment at
 * every call and decides between the embedded engine and a server: it changes the location string,
 * the file's group and mode, and whether a password is sent. Location opens the folder to the
 * server's group, which Create relies on afterwards when it gives the copied file the folder's
 * group. Lock files in the temp folder keep test programs that run side by side from building the
 * same thing twice.
 */
#include "TestDatabase.h"

#include "core/GlobalVarsUnit.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QProcess>
#include <firebird/Interface.h>
#include <grp.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace TestDatabase {

QString ServerHost()
{
    // Trimmed, so a variable holding only spaces still means the embedded engine.
    return qEnvironmentVariable("TOLVARO_TEST_FB_HOST").trimmed();
}

QString Password()
{
    // ISC_PASSWORD is ignored without a server host, even when the environment has it set.
    return ServerHost().isEmpty() ? QString() : qEnvironmentVariable("ISC_PASSWORD");
}

namespace {

// Lets the server's user into folder: the folder goes to the server's group, every folder
// above it that is ours can be passed through.
void OpenToServer(const QString &folder)
{
    // The default applies only when the variable is unset; set but empty, it names no group and
    // the lookup below throws.
    const QByteArray groupName = qEnvironmentVariable("TOLVARO_TEST_FB_GROUP", QStringLiteral("firebird")).toLocal8Bit();
    const group *g = getgrnam(groupName.constData());
    if (!g)
        throw std::runtime_error("no group " + groupName.toStdString() + " for the database server");
    const QByteArray own = QFile::encodeName(QDir(folder).absolutePath());
    // uid_t(-1) leaves the owner as it is. An ordinary user can hand a folder only to a group they
    // belong to, so the tests' user has to be a member of the server's group.
    if (chown(own.constData(), uid_t(-1), g->gr_gid) != 0 || chmod(own.constData(), 0770) != 0)
        throw std::runtime_error("cannot open " + own.toStdString() + " to group " + groupName.toStdString());
    // Walks up to the root, where cdUp returns false.
    for (QDir up(QString::fromLocal8Bit(own)); up.cdUp();) {
        const QByteArray p = QFile::encodeName(up.absolutePath());
        struct stat st {};
        if (stat(p.constData(), &st) != 0 || st.st_uid != getuid() || (st.st_mode & S_IXOTH))
            continue;
        // Adds only the right to pass through, not to list: a folder of mode 0700 becomes 0701.
        chmod(p.constData(), (st.st_mode & 07777) | S_IXOTH);
    }
}

} // namespace

QString Location(const QString &file)
{
    const QString host = ServerHost();
    if (host.isEmpty())
        return file;
    const QString absolute = QFileInfo(file).absoluteFilePath();
    // The folder must exist by now, the file need not: Create calls this before it copies the
    // file.
    OpenToServer(QFileInfo(absolute).path());
    return host + QLatin1Char(':') + absolute;
}

int RunCreateScript(const QString &path, QString *output)
{
    return RunCreateScript(path, QStringLiteral(TOLVARO_SOURCE_DIR "/database"), output);
}

// Returns -1 when the script could not be started, ran over two minutes or crashed; otherwise its
// own exit code. output may be null.
int RunCreateScript(const QString &path, const QString &scripts, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The credentials go to the script through its environment, so they do not appear on its
    // command line.
    if (!ServerHost().isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
        env.insert(QStringLiteral("ISC_PASSWORD"), Password());
        p.setProcessEnvironment(env);
    }
    p.start(scripts + QStringLiteral("/create-db.sh"), {path});
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Waits for the killed process to end, so that p is not destroyed while it still runs.
        p.waitForFinished();
        if (output)
            *output = QStringLiteral("create-db.sh did not finish: ") + p.errorString();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

namespace {

// Tests add the suppliers they need; the seeded rows are checked on a database of their own.
void RemoveSeededSuppliers(const QString &path)
{
    TIBDatabase db;
    Connect(db, path); // a plain path: the embedded engine
    TIBTransaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    tr.StartTransaction();
    TIBQuery q(&db, &tr);
    q.SetSQL(QStringLiteral("delete from SUPPLIER"));
    q.ExecSQL();
    tr.Commit();
    // The connection ends here because the caller renames the file next.
    db.Close();
}

// A database built from the scripts through the embedded engine, kept in the temp folder under a
// hash of the scripts, so that every test program after the first one only copies it.
QString Pristine(const QString &scripts)
{
    // Remembered for the life of the process: scripts changed while a test program runs are not
    // noticed by it.
    static QHash<QString, QString> paths;
    if (paths.contains(scripts))
        return paths.value(scripts);
    const QDir source(scripts);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Sorted by name, so the same files give the same hash whatever order the disk lists them in.
    // The names are hashed too, so renaming a script also leads to a new database.
    for (const QString &name : source.entryList(QDir::Files, QDir::Name)) {
        QFile f(source.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read " + f.fileName()).toStdString());
        hash.addData(name.toUtf8());
        hash.addData(f.readAll());
    }
    const QDir cache(QDir::tempPath() + QStringLiteral("/tolvaro-test-db"));
    if (!cache.mkpath(QStringLiteral(".")))
        throw std::runtime_error("cannot create " + cache.path().toStdString());
    const QString target = cache.filePath(QString::fromLatin1(hash.result().toHex()) + ".fdb");

    // Held until the function returns. A second program waits in lock() and then finds the
    // finished file. The stale time of five minutes is longer than the two minutes the script may
    // take.
    QLockFile lock(target + QStringLiteral(".lock"));
    lock.setStaleLockTime(300000);
    if (!lock.lock())
        throw std::runtime_error("cannot lock " + target.toStdString());
    if (!QFile::exists(target)) {
        // Built under another name and renamed as the last step, so a file named target is always
        // complete. A ".new" file left by an interrupted build is removed first.
        const QString building = target + QStringLiteral(".new");
        QFile::remove(building);
        QString output;
        if (RunCreateScript(building, scripts, &output) != 0)
            throw std::runtime_error(("create-db.sh failed: " + output).toStdString());
        RemoveSeededSuppliers(building);
        if (!QFile::rename(building, target))
            throw std::runtime_error("cannot rename " + building.toStdString());
    }
    paths.insert(scripts, target);
    return target;
}

} // namespace

void CopyToDisk(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite, so an existing file at the destination raises the error.
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString() + " to " + to.toStdString());
    QFile copy(to);
    // ReadWrite opens the copy without truncating it; fsync then waits for the file's data,
    // whichever descriptor wrote it.
    if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
        throw std::runtime_error("cannot write " + to.toStdString() + " to disk");
}

QString Create(const QString &folder)
{
    const QString pristine = Pristine(QStringLiteral(TOLVARO_SOURCE_DIR "/database"));
    QDir dir(folder);
    QString target = dir.filePath(QStringLiteral("tolvaro.fdb"));
    // A second call on the same folder gives tolvaro1.fdb, a third tolvaro2.fdb, so one test can
    // hold several databases.
    for (int n = 1; QFile::exists(target); ++n)
        target = dir.filePath(QStringLiteral("tolvaro%1.fdb").arg(n));
    const QString location = Location(target);
    if (!QFile::copy(pristine, target))
        throw std::runtime_error(("cannot copy the test database to " + target).toStdString());
    // Owner only (0600) for the embedded engine, owner and group (0660) for the server, whose user
    // reaches the file through the group.
    QFile::setPermissions(target, ServerHost().isEmpty()
                                      ? QFile::ReadOwner | QFile::WriteOwner
                                      : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    if (!ServerHost().isEmpty()) {
        const QByteArray file = QFile::encodeName(target);
        struct stat st {};
        // The folder already carries the server's group from Location above, so its group id is
        // copied instead of being looked up again.
        if (stat(QFile::encodeName(QFileInfo(target).path()).constData(), &st) != 0 ||
            chown(file.constData(), uid_t(-1), st.st_gid) != 0)
            throw std::runtime_error("cannot give " + target.toStdString() + " to the server's group");
    }
    return location;
}

QProcessEnvironment SharedEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!ServerHost().isEmpty()) {
        env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
        env.insert(QStringLiteral("ISC_PASSWORD"), Password());
        return env;
    }
    // The installed engine's files, with a configuration of its own.
    const QDir installed(QString::fromLocal8Bit(Firebird::fb_get_master_interface()->getConfigManager()->getRootDirectory()));
    const QDir root(QDir::tempPath() + QStringLiteral("/tolvaro-test-db/shared-engine"));
    // Lies beside the engine root, in the folder that Pristine creates, and is held until the
    // return so that two programs do not fill the root at once.
    QLockFile lock(root.path() + QStringLiteral(".lock"));
    lock.setStaleLockTime(60000);
    if (!lock.lock() || !root.mkpath(QStringLiteral(".")))
        throw std::runtime_error("cannot make " + root.path().toStdString());
    for (const QString &name : installed.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // The two names skipped are made separately below; entries present from an earlier run are
        // kept.
        if (name == QLatin1String("firebird.conf") || name == QLatin1String("intl") || QFileInfo::exists(root.filePath(name)))
            continue;
        if (!QFile::link(installed.filePath(name), root.filePath(name)))
            throw std::runtime_error("cannot link " + name.toStdString() + " into " + root.path().toStdString());
    }
    // The engine loads the character sets' module only from a file of its own, not through a link.
    const QDir intl(installed.filePath(QStringLiteral("intl")));
    root.mkpath(QStringLiteral("intl"));
    for (const QString &name : intl.entryList(QDir::Files)) {
        const QString copy = root.filePath(QStringLiteral("intl/") + name);
        if (!QFileInfo::exists(copy) && !QFile::copy(intl.filePath(name), copy))
            throw std::runtime_error("cannot copy " + name.toStdString() + " into " + root.path().toStdString());
    }
    QFile conf(root.filePath(QStringLiteral("firebird.conf")));
    // Written once and then reused by later runs.
    if (!conf.exists()) {
        if (!conf.open(QIODevice::WriteOnly) || conf.write("ServerMode = SuperClassic\n") <= 0 || !conf.flush())
            throw std::runtime_error("cannot write " + conf.fileName().toStdString());
    }
    // Firebird takes its root directory from this variable. Only processes started with the
    // returned environment use it; this process keeps its own engine.
    env.insert(QStringLiteral("FIREBIRD"), root.path());
    return env;
}

void Connect(TIBDatabase &db, const QString &path)
{
    db.DatabaseName = path;
    db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=WIN1251")};
    if (!Password().isEmpty())
        db.Params << QStringLiteral("password=") + Password();
    db.Open();
}

void UseDatabase(TSetupSettings &settings, const QString &location)
{
    settings.DBConnectionString = location;
    // For the embedded engine the password already in settings stays untouched.
    if (!ServerHost().isEmpty())
        settings.DBPassword = Password();
}

} // namespace TestDatabase

#include "TestDatabase.h"

#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <stdexcept>

namespace TestDatabase {

int RunCreateScript(const QString &path, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(TOLVARO_SOURCE_DIR "/database/create-db.sh"), {path});
    if (!p.waitForFinished(120000)) {
        p.kill();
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
    Connect(db, path);
    TIBTransaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    tr.StartTransaction();
    TIBQuery q(&db, &tr);
    q.SetSQL(QStringLiteral("delete from SUPPLIER"));
    q.ExecSQL();
    tr.Commit();
    db.Close();
}

// A database built from the current scripts, kept in the temp folder under a hash of the
// scripts, so that every test program after the first one only copies it.
QString Pristine()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    const QDir source(QStringLiteral(TOLVARO_SOURCE_DIR "/database"));
    QCryptographicHash hash(QCryptographicHash::Sha1);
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

    QLockFile lock(target + QStringLiteral(".lock"));
    lock.setStaleLockTime(300000);
    if (!lock.lock())
        throw std::runtime_error("cannot lock " + target.toStdString());
    if (!QFile::exists(target)) {
        const QString building = target + QStringLiteral(".new");
        QFile::remove(building);
        QString output;
        if (RunCreateScript(building, &output) != 0)
            throw std::runtime_error(("create-db.sh failed: " + output).toStdString());
        RemoveSeededSuppliers(building);
        if (!QFile::rename(building, target))
            throw std::runtime_error("cannot rename " + building.toStdString());
    }
    path = target;
    return path;
}

} // namespace

QString Create(const QString &folder)
{
    const QString pristine = Pristine();
    QDir dir(folder);
    QString target = dir.filePath(QStringLiteral("tolvaro.fdb"));
    for (int n = 1; QFile::exists(target); ++n)
        target = dir.filePath(QStringLiteral("tolvaro%1.fdb").arg(n));
    if (!QFile::copy(pristine, target))
        throw std::runtime_error(("cannot copy the test database to " + target).toStdString());
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

void Connect(TIBDatabase &db, const QString &path)
{
    db.DatabaseName = path;
    db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=WIN1251")};
    db.Open();
}

} // namespace TestDatabase

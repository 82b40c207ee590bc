/*
 * Runs a shell script in a child process to create a benchmark database, and opens one through
 * TIBDatabase with fixed connection parameters.
 */
#include "BenchDatabase.h"

#include "core/ib/IBDatabase.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace BenchDatabase {

bool OnServer(const QString &Location)
{
    // "srv/3050:/data/a.fdb" matches, "/data/a.fdb" does not: a host cannot begin with a slash.
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9._-]+(/[A-Za-z0-9_-]+)?:"));
    return Location.contains(QStringLiteral("://")) || host.match(Location).hasMatch();
}

QString Password()
{
    return qEnvironmentVariable("ISC_PASSWORD");
}

bool Create(const QString &Location, QString *Output)
{
    QProcess create;
    // Puts the script's error text into the same stream that readAll drains below.
    create.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("ISC_USER")))
        env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    create.setProcessEnvironment(env);
    create.start(QStringLiteral(TOLVARO_SOURCE_DIR "/database/create-db.sh"), {Location});
    // Blocks for up to ten minutes; a script that cannot start or runs longer gives false, and the
    // exit code counts only after a normal exit.
    const bool done = create.waitForFinished(600000) && create.exitStatus() == QProcess::NormalExit && create.exitCode() == 0;
    if (Output)
        *Output = QString::fromUtf8(create.readAll());
    return done;
}

void Connect(TIBDatabase &Db, const QString &Location)
{
    Db.DatabaseName = Location;
    Db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=WIN1251")};
    if (!Password().isEmpty())
        Db.Params << QStringLiteral("password=") + Password();
    Db.Open();
}

} // namespace BenchDatabase

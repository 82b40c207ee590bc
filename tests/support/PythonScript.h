// Helper scripts of the tests, run with Debian's python3 (a "python3" on the path may lack Debian's
// modules).
#pragma once
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

inline QString Python3()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

// Runs Script with Args to its end; the empty text when it succeeded, else what went wrong.
inline QString RunPythonScript(const QString &Script, const QStringList &Args)
{
    QProcess p;
    p.start(Python3(), QStringList{Script} + Args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(10000);
        return QStringLiteral("%1 did not finish: %2").arg(Script, p.errorString());
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(Script, QString::fromUtf8(p.readAllStandardError()));
    return QString();
}

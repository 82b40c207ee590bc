// A workstation of the real program: a program folder of its own with the program and a setup.ini on a
// test database, started with a command-line mode (which ends by itself) in the environment of
// processes that open one database at once.
#pragma once
#include "core/CodePage.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void StartWorkstation(QProcess &Process, QTemporaryDir &Folder, const QString &Database,
                             const QStringList &Arguments)
{
    ASSERT_TRUE(Folder.isValid());
    const QString prog = Folder.path() + QStringLiteral("/");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVARO_EXE), prog + QStringLiteral("Tolvaro")));
    QFile setup(prog + QStringLiteral("setup.ini"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    QString settings = QStringLiteral("[DB]\r\nDBConnectionString=") + Database + QStringLiteral("\r\nDBFilesPath=") +
                       prog + QStringLiteral("data/\r\n");
    if (!TestDatabase::Password().isEmpty())
        settings += QStringLiteral("DBPassword=") + TestDatabase::Password() + QStringLiteral("\r\n");
    setup.write(CodePage::ToCp1251(settings));
    setup.close();
    ASSERT_TRUE(QDir().mkpath(prog + QStringLiteral("tmp")));
    QProcessEnvironment env = TestDatabase::SharedEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), prog + QStringLiteral("tmp")); // each its own single-instance lock
    Process.setProcessEnvironment(env);
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start(prog + QStringLiteral("Tolvaro"), Arguments);
    ASSERT_TRUE(Process.waitForStarted());
}

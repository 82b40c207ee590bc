// What a killed run of the program leaves behind. The current test runs again in a child copy of the
// test program; there InChild() holds, the test makes its leftovers (unfinished writes, staging
// folders) in Folder(), listed in the registry of runs Registry(), and calls End(), which ends the
// child at once as a killed run ends: no destructor runs, nothing is cleaned up.
//
//     TEST(Suite, Name)
//     {
//         if (EndedRun::InChild()) {
//             SetRunRegistry(EndedRun::Registry());
//             TFileWriter unfinished(EndedRun::Folder() + "price.txt");
//             unfinished.Write("half");
//             EndedRun::End();
//         }
//         EndedRun::Run(registry, folder);
//         ...
//     }
#pragma once
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace EndedRun {

inline const char *FolderVariable() { return "TOLVARO_ENDED_RUN_FOLDER"; }
inline const char *RegistryVariable() { return "TOLVARO_ENDED_RUN_REGISTRY"; }

inline bool InChild() { return qEnvironmentVariableIsSet(FolderVariable()); }
inline QString Folder() { return qEnvironmentVariable(FolderVariable()); }
inline QString Registry() { return qEnvironmentVariable(RegistryVariable()); }

[[noreturn]] inline void End()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

// Runs the current test in a child that leaves its things in Folder, listed in Registry, and ends.
inline void Run(const QString &Registry, const QString &Folder)
{
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(FolderVariable()), Folder);
    env.insert(QString::fromLatin1(RegistryVariable()), Registry);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    EndWithTestProgram(child);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                             QString::fromUtf8(test->name()))});
    ASSERT_TRUE(child.waitForStarted(60000)) << child.errorString().toStdString();
    ASSERT_TRUE(child.waitForFinished(10 * 60 * 1000));
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << child.readAll().toStdString();
}

} // namespace EndedRun

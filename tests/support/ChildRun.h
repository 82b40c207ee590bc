// A test that needs its process set up otherwise (a file-size limit, another screen) runs itself
// again in a child copy of the test program, with variables of its own in the child's environment.
#pragma once
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>

// Runs the current test in a child process of this test program with Variables added to the
// environment; its failures fail this test.
inline void RunCurrentTestInChild(const QList<QPair<QString, QString>> &Variables)
{
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &v : Variables)
        env.insert(v.first, v.second);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    EndWithTestProgram(child);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
    ASSERT_TRUE(child.waitForStarted(60000)) << child.errorString().toStdString();
    child.waitForFinished(10 * 60 * 1000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                output.contains("[  PASSED  ] 1 test"))
        << output.toStdString();
}

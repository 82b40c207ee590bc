// Termination requests reach the main loop also once the database engine is loaded.
#include "core/TerminationRequest.h"
#include "core/ib/IBDatabase.h"
#include "support/TestDatabase.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

TEST(TerminationRequest, ReachesTheLoopOverTheEngineHandlers)
{
    TerminationRequest::Catch();
    // The engine is loaded and attached only now (each test runs in a process of its own); it puts
    // handlers of its own in place.
    QTemporaryDir dir;
    TIBDatabase db;
    TestDatabase::Connect(db, TestDatabase::Create(dir.path()));
    ASSERT_TRUE(db.Connected());

    EXPECT_FALSE(TerminationRequest::Requested());
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_TRUE(TerminationRequest::Requested());
    EXPECT_TRUE(db.Connected());
    // A request before the receiver exists is delivered once it does, once.
    int calls = 0;
    QObject context;
    TerminationRequest::OnRequest(&context, [&] { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    for (int sig : {SIGINT, SIGHUP}) {
        const int before = calls;
        ASSERT_EQ(raise(sig), 0);
        QTRY_COMPARE_WITH_TIMEOUT(calls, before + 1, 10000);
    }
    db.Close();
}

// Termination requests reach the main loop also once the database engine is loaded.
#include "core/TerminationRequest.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"
#include "support/TestDatabase.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <ibase.h>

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
    // The engine's own answer to the signals, a shutdown from its thread under the open connection while
    // the program closes, is refused: the connection stays the program's to close.
    EXPECT_NE(fb_shutdown(0, fb_shutrsn_signal), 0);
    TIBTransaction tr(&db);
    TIBQuery q(&db, &tr);
    q.SetSQL("select count(*) from RDB$DATABASE");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    q.Close();
    tr.Commit();
    db.Close();
}

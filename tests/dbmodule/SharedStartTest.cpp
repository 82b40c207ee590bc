// Two workstations started at once on one database that an earlier build made: the real program in two
// program folders of their own, both opening the database together (through the server in server
// mode, else the engine's shared mode).
#include "ProgramWorkstation.h"
#include "core/CodePage.h"
#include "support/OlderBuilds.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SharedStartTest : public ::testing::Test {
protected:
    QString ReadFile(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? CodePage::FromCp1251(f.readAll()) : QString();
    }

    // isql on the database in the shared environment, reading Input; its output.
    QString Isql(const QString &Location, const QString &Input)
    {
        QProcess isql;
        isql.setProcessEnvironment(TestDatabase::SharedEnvironment());
        isql.setProcessChannelMode(QProcess::MergedChannels);
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), Location});
        isql.write(Input.toUtf8());
        isql.closeWriteChannel();
        if (!isql.waitForFinished(60000))
            isql.kill();
        isql.waitForFinished();
        return QString::fromUtf8(isql.readAll());
    }
};

} // namespace

// Both reach the start-up check while a third holds it (so that they start on the old database
// together); then one brings it up to date while the other waits, and the other works after it. Neither
// shows or logs a failure, and the database is what database/ makes, its search table holding the current rows.
TEST_F(SharedStartTest, TwoWorkstationsStartingOnAnOldDatabaseAtOnce)
{
    QTemporaryDir dataDir;
    const QString database = TestDatabase::Create(dataDir.path());
    {
        const OlderBuilds::TKeepOpen open(database);
        OlderBuilds::AddPriceRows(database);
        OlderBuilds::GiveOlderBodies(database, OlderBuilds::FirstBuildBodies());
    }
    OlderBuilds::RunScript(database, QStringLiteral("first-build"));

    // The holder keeps the version row the check locks until it is told to commit.
    QProcess holder;
    holder.setProcessEnvironment(TestDatabase::SharedEnvironment());
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), database});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("SET TRANSACTION WAIT;\nselect akey from sysinfo where akey = 'DBVERSION' with lock;\n");

    // What the database must become, made while the holder starts (a file of its own).
    QTemporaryDir freshDir;
    const QString fresh = TestDatabase::Create(freshDir.path());
    QStringList catalogue, rows;
    {
        const OlderBuilds::TKeepOpen open(fresh);
        OlderBuilds::AddPriceRows(fresh);
        catalogue = OlderBuilds::Catalogue(fresh);
        rows = OlderBuilds::SearchRows(fresh);
    }
    // isql's output waits in its buffer: another attempt tells that the row is held.
    const QString attempt = QStringLiteral("SET TRANSACTION NO WAIT;\nSELECT AKEY FROM SYSINFO WHERE AKEY = 'DBVERSION' "
                                           "WITH LOCK;\nROLLBACK;\n");
    QTRY_VERIFY_WITH_TIMEOUT(Isql(database, attempt).contains(QStringLiteral("conflict")), 60000);

    QTemporaryDir folderA, folderB;
    QProcess a, b;
    // The folders the mode exports into.
    ASSERT_TRUE(QDir().mkpath(folderA.path() + QStringLiteral("/orders")));
    ASSERT_TRUE(QDir().mkpath(folderB.path() + QStringLiteral("/orders")));
    StartWorkstation(a, folderA, database, {QStringLiteral("EO"), folderA.path() + QStringLiteral("/orders")});
    StartWorkstation(b, folderB, database, {QStringLiteral("EO"), folderB.path() + QStringLiteral("/orders")});
    // Both have reached the lock: each program's connection has been seen with the lock's statement (it
    // tries again every second while the holder keeps the row).
    const QString waiting = QStringLiteral("SET HEADING OFF;\nSELECT DISTINCT 'waiting:' || MON$ATTACHMENT_ID FROM "
                                           "MON$STATEMENTS WHERE MON$SQL_TEXT CONTAINING 'SELECT AVALUE FROM SYSINFO' "
                                           "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION;\n");
    QSet<QString> seen;
    const QRegularExpression connection(QStringLiteral("waiting:(\\d+)"));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (auto m = connection.globalMatch(Isql(database, waiting)); m.hasNext();)
                seen.insert(m.next().captured(1));
            return seen.size() == 2;
        }(),
        120000);
    holder.write("COMMIT;\nQUIT;\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(60000));

    for (QProcess *workstation : {&a, &b}) {
        ASSERT_TRUE(workstation->waitForFinished(300000)) << "a workstation did not end";
        EXPECT_EQ(workstation->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(workstation->exitCode(), 0);
    }
    for (const QTemporaryDir *folder : {&folderA, &folderB})
        EXPECT_EQ(ReadFile(folder->filePath(QStringLiteral("ErrorLog.txt"))), QString());
    EXPECT_EQ(OlderBuilds::Catalogue(database), catalogue);
    EXPECT_EQ(OlderBuilds::SearchRows(database), rows);
}

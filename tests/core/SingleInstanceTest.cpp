// The single-instance lock: one copy per user, in a folder of the user's own.
#include "core/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Sets an environment variable for the scope, and puts the old value back.
class TEnvironment {
public:
    TEnvironment(const char *Name, const QByteArray &Value) : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FOld(qgetenv(Name))
    {
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    ~TEnvironment()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char *FName;
    bool FHad;
    QByteArray FOld;
};
} // namespace

TEST(SingleInstance, EachUserHasALockOfTheirOwn)
{
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    // One user's copy holds the lock in that user's runtime folder.
    std::unique_ptr<TSingleInstance> running;
    {
        TEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(first.path()));
        EXPECT_EQ(TSingleInstance::UserFolder(), QDir::cleanPath(first.path()));
        running = std::make_unique<TSingleInstance>();
        ASSERT_TRUE(running->TryLock());
        EXPECT_TRUE(QFileInfo::exists(QDir(first.path()).filePath(QStringLiteral("MutexTolvaro.lock"))));
        // A second copy of the same user is refused.
        TSingleInstance again;
        EXPECT_FALSE(again.TryLock());
    }
    // Another user (another runtime folder) starts.
    {
        TEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(second.path()));
        TSingleInstance other;
        EXPECT_TRUE(other.TryLock());
    }
}

TEST(SingleInstance, AFolderNotTheUsersOwnIsNeverUsed)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    TEnvironment tmp("TMPDIR", QFile::encodeName(temp.path()));
    // A runtime folder open to others is not the user's own: a folder of the temp folder is taken.
    QTemporaryDir open;
    ASSERT_TRUE(QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777)));
    TEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
    const QString own = QDir(temp.path()).filePath(QStringLiteral("tolvaro-%1").arg(geteuid()));
    EXPECT_EQ(TSingleInstance::UserFolder(), own);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder of that name that another user made (with the other user's lock in it) is passed by.
    if (geteuid() == 0) {
        const QString theirs = QDir(temp.path()).filePath(QStringLiteral("tolvaro-%1").arg(geteuid()));
        ASSERT_TRUE(QDir(own).removeRecursively());
        ASSERT_TRUE(QDir().mkdir(theirs));
        QFile lock(QDir(theirs).filePath(QStringLiteral("MutexTolvaro.lock")));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("1\nTolvaro\nhost\n");
        lock.close();
        ASSERT_EQ(chown(QFile::encodeName(theirs).constData(), 4242, 4242), 0);
        EXPECT_EQ(TSingleInstance::UserFolder(), theirs + QStringLiteral("-1"));
        TSingleInstance start;
        EXPECT_TRUE(start.TryLock());
    }
}

/*
 * Keeps a lock file, through QLockFile, as a token that one process at a time can hold. The
 * constructor settles the folder and file name but takes nothing; TryLock does that, and Release
 * gives the token back. Processes exclude each other only when they arrive at the same folder.
 */
#include "core/SingleInstance.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Path is a real folder (not a link) owned by this user and closed to the others.
bool OwnFolder(const QString &Path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(Path);
    // lstat does not follow a link, so a link to a folder fails S_ISDIR. Mask 022 covers the write
    // bits of group and others: 0755 passes, 0775 does not.
    return lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 022) == 0;
}

} // namespace

QString TSingleInstance::UserFolder()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && OwnFolder(runtime))
        return QDir::cleanPath(runtime);
    const QString base = QDir(QDir::tempPath()).filePath(QStringLiteral("tolvaro-%1").arg(geteuid()));
    for (int n = 0; n < 100; ++n) {
        const QString folder = n == 0 ? base : base + QStringLiteral("-%1").arg(n);
        const QByteArray name = QFile::encodeName(folder);
        // The result is ignored because the folder may exist from an earlier run; OwnFolder
        // decides, and a refusal moves on to the next suffix.
        mkdir(name.constData(), 0700);
        if (OwnFolder(folder))
            return folder;
    }
    return QDir::tempPath();
}

TSingleInstance::TSingleInstance(const QString &Folder)
{
    const QString folder = Folder.isEmpty() ? UserFolder() : Folder;
    FFileName = QDir(folder).filePath(QLatin1String(MutexName) + QStringLiteral(".lock"));
    FLock = std::make_unique<QLockFile>(FFileName);
    // Never stale by age: only a lock whose process has gone is taken over.
    FLock->setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::TryLock() { return TryLock(0); }

// QLockFile must not be locked twice through one object, so a lock already held answers true at
// once.
bool TSingleInstance::TryLock(int TimeoutMs) { return FLock->isLocked() || FLock->tryLock(TimeoutMs); }

bool TSingleInstance::IsLocked() const { return FLock->isLocked(); }

void TSingleInstance::Release()
{
    if (FLock->isLocked())
        FLock->unlock();
}

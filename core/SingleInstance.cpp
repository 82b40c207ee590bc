#include "core/SingleInstance.h"

#include <QDir>

TSingleInstance::TSingleInstance(const QString &Folder)
{
    const QString folder = Folder.isEmpty() ? QDir::tempPath() : Folder;
    FFileName = QDir(folder).filePath(QLatin1String(MutexName) + QStringLiteral(".lock"));
    FLock = std::make_unique<QLockFile>(FFileName);
    // Never stale by age: only a lock whose process has gone is taken over.
    FLock->setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::TryLock() { return TryLock(0); }

bool TSingleInstance::TryLock(int TimeoutMs) { return FLock->isLocked() || FLock->tryLock(TimeoutMs); }

bool TSingleInstance::IsLocked() const { return FLock->isLocked(); }

void TSingleInstance::Release()
{
    if (FLock->isLocked())
        FLock->unlock();
}

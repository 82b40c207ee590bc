#include "shell/SingleInstance.h"

#include "core/Dialogs.h"

#include <QDir>
#include <cstdio>

TSingleInstance::TSingleInstance(const QString &Folder)
{
    const QString folder = Folder.isEmpty() ? QDir::tempPath() : Folder;
    FFileName = QDir(folder).filePath(QLatin1String(MutexName) + QStringLiteral(".lock"));
    FLock = std::make_unique<QLockFile>(FFileName);
    // Never stale by age: only a lock whose process has gone is taken over.
    FLock->setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::TryLock() { return FLock->isLocked() || FLock->tryLock(0); }

bool TSingleInstance::IsLocked() const { return FLock->isLocked(); }

void TSingleInstance::Release()
{
    if (FLock->isLocked())
        FLock->unlock();
}

bool StartSingleInstance(TSingleInstance &Lock, bool Quiet)
{
    if (Lock.TryLock())
        return true;
    const QString text = QStringLiteral("Программа уже запущена");
    if (Quiet)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    else
        Dialogs::ShowError(text);
    return false;
}

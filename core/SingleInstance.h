// The single-instance token of the main program: a lock file named after the mutex "MutexTolvaro"
// in a folder of the user's own (UserFolder), so that each user of a computer runs a copy. The lock lives until Release() or the end of the process; a lock left by a
// process that died is taken over. The updater waits on the same lock for the program to end.
#pragma once
#include <QLockFile>
#include <QString>
#include <memory>

class TSingleInstance {
public:
    static constexpr const char *MutexName = "MutexTolvaro";

    // Folder empty: UserFolder().
    explicit TSingleInstance(const QString &Folder = QString());
    ~TSingleInstance();

    // True when this process holds the lock now.
    bool TryLock();
    // Waits up to TimeoutMs milliseconds for the lock (-1: without limit).
    bool TryLock(int TimeoutMs);
    bool IsLocked() const;
    void Release();
    QString FileName() const { return FFileName; }

    // The user's runtime folder (XDG_RUNTIME_DIR) when it is a folder of this user's, otherwise
    // "tolvaro-<uid>" in the temp folder, made for this user alone; a folder of that name another
    // user made is never used (one with a further suffix is).
    static QString UserFolder();

private:
    QString FFileName;
    std::unique_ptr<QLockFile> FLock;
};

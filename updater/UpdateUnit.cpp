#include "updater/UpdateUnit.h"

#include "core/FileWriter.h"
#include "core/HelperRoutines.h"
#include "core/IniFile.h"
#include "core/SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int MaxLogLines = 2000;
const QString PhaseReplace = QStringLiteral("replace"); // files are being replaced: roll back
const QString PhaseStarted = QStringLiteral("started"); // the new version runs and is being checked

bool RemoveFolder(const QString &Path) { return !QFileInfo::exists(Path) || QDir(Path).removeRecursively(); }

// Data and name of a file or folder reach the disk.
void Sync(const QString &Path)
{
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames over an existing file in one step.
bool ReplaceFile(const QString &From, const QString &To)
{
    return ::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0;
}

// A copy of Source, with its permissions, that is on the disk before it is put in place.
bool CopySynced(const QString &Source, const QString &Dest)
{
    QFile::remove(Dest);
    if (!QFile::copy(Source, Dest))
        return false;
    Sync(Dest);
    return true;
}

} // namespace

QByteArray UpdatePublicKey(const char *Hex)
{
    const QByteArray key = QByteArray::fromHex(QByteArray(Hex));
    // All zeros: no key configured for this build.
    if (key.size() != crypto_sign_PUBLICKEYBYTES || key.count('\0') == key.size())
        return QByteArray();
    return key;
}

TUpdater::TUpdater(TUpdateSettings Settings) : FSettings(std::move(Settings)) { ReadSetup(); }

void TUpdater::ReadSetup()
{
    int next = 1;
    QString data;
    try {
        const TIniFile ini(FSettings.Dir + QStringLiteral("setup.ini"));
        next = ini.ReadInteger(QStringLiteral("GLOBAL"), QStringLiteral("Version"), 0) + 1;
        // The same data folder as the main program sees, which adds a missing trailing slash.
        data = IncludeTrailingSlash(ini.ReadString(QStringLiteral("DB"), QStringLiteral("DBFilesPath"), {}));
    } catch (const std::exception &) {
        // Unreadable: as without the file.
    }
    FArchiveName = QStringLiteral("tolvaro1.") + QString::number(next) + QStringLiteral(".zip");
    FSource = data + QStringLiteral("updates/") + FArchiveName;
}

void TUpdater::Log(const QString &Text)
{
    try {
        AppendTextLines(FSettings.Dir + QLatin1String(LogFileName),
                        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss ")) + Text,
                        MaxLogLines);
    } catch (const std::exception &) {
        // The log is a convenience; the message still reaches the user.
    }
}

void TUpdater::Message(const QString &Text)
{
    Log(Text);
    std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
    // The main program shows the messages of this run at its next start.
    const QString failure = FSettings.Dir + QLatin1String(FailureFileName);
    try {
        if (!FFailureWritten)
            QFile::remove(failure);
        FFailureWritten = true;
        AppendTextLines(failure, Text, MaxLogLines);
    } catch (const std::exception &) {
    }
    if (FSettings.ShowMessage)
        FSettings.ShowMessage(Text);
}

QString TUpdater::TakeFailure(const QString &Dir)
{
    const QString path = Dir + QLatin1String(FailureFileName);
    QStringList lines;
    try {
        lines = LoadTextLines(path);
    } catch (const std::exception &) {
    }
    QFile::remove(path);
    return lines.join(QLatin1Char('\n')).trimmed();
}

bool TUpdater::VerifySignature(const QString &FileName, const QByteArray &Signature, const QByteArray &PublicKey,
                               QString &Reason)
{
    if (sodium_init() < 0) {
        Reason = QStringLiteral("Библиотека проверки подписи не инициализирована");
        return false;
    }
    if (PublicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        Reason = QStringLiteral("Ключ проверки подписи не задан");
        return false;
    }
    if (Signature.size() != crypto_sign_BYTES) {
        Reason = QStringLiteral("Файл подписи повреждён");
        return false;
    }
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Reason = QStringLiteral("Не удалось прочитать ") + FileName + QStringLiteral(": ") + FileErrorText(file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(Signature.constData()),
                                    reinterpret_cast<const unsigned char *>(data.constData()),
                                    static_cast<unsigned long long>(data.size()),
                                    reinterpret_cast<const unsigned char *>(PublicKey.constData())) != 0) {
        Reason = QStringLiteral("Подпись архива не совпадает");
        return false;
    }
    return true;
}

void TUpdater::RemoveArchives()
{
    // Gone after a failure, so that the main program does not hand the same archive over again.
    QFile::remove(FSettings.Dir + FArchiveName);
    QFile::remove(FSource);
    QFile::remove(FSource + QStringLiteral(".sig"));
}

// ---- journal ----

// Line 1 the phase, then one line per file: "=" name (replaced, the old one in the backup) or "+" name.
bool TUpdater::WriteJournal(const QString &Phase)
{
    const QString journal = FSettings.Dir + QLatin1String(JournalFileName);
    const QString temporary = journal + QStringLiteral(".new");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = Phase.toUtf8() + '\n';
    for (const TJournalEntry &e : std::as_const(FEntries))
        text += (e.Existed ? '=' : '+') + e.Name.toUtf8() + '\n';
    const bool written = file.write(text) == text.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    // The journal is whole on the disk before it takes the place of the previous one.
    if (!written || !ReplaceFile(temporary, journal)) {
        QFile::remove(temporary);
        return false;
    }
    Sync(FSettings.Dir);
    return true;
}

bool TUpdater::ReadJournal(QString &Phase)
{
    QFile file(FSettings.Dir + QLatin1String(JournalFileName));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    Phase = QString::fromUtf8(lines.value(0));
    FEntries.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.size() < 2 || (line[0] != '=' && line[0] != '+'))
            continue;
        const QString name = QString::fromUtf8(line.mid(1));
        // Only plain names of the program folder.
        if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        FEntries.append({name, line[0] == '='});
    }
    return Phase == PhaseReplace || Phase == PhaseStarted;
}

void TUpdater::RemoveUpdateFolders()
{
    RemoveFolder(FSettings.Dir + QLatin1String(StageFolder));
    RemoveFolder(FSettings.Dir + QLatin1String(BackupFolder));
}

bool TUpdater::RollBack()
{
    const QString dir = FSettings.Dir;
    const QString stage = dir + QLatin1String(StageFolder) + QLatin1Char('/');
    const QString backup = dir + QLatin1String(BackupFolder) + QLatin1Char('/');
    bool ok = true;
    for (const TJournalEntry &e : std::as_const(FEntries)) {
        if (QFileInfo::exists(stage + e.Name))
            continue; // not moved yet: the old file is in its place
        const QString target = dir + e.Name;
        bool restored;
        if (e.Existed) {
            const QString temporary = dir + QStringLiteral(".") + e.Name + QStringLiteral(".restore");
            restored = CopySynced(backup + e.Name, temporary) && ReplaceFile(temporary, target);
            if (!restored)
                QFile::remove(temporary);
        } else {
            restored = !QFileInfo::exists(target) || QFile::remove(target);
        }
        if (!restored) {
            Log(QStringLiteral("Не удалось восстановить файл ") + target);
            ok = false;
        }
    }
    Sync(dir);
    if (!ok)
        return false; // the backup and the journal stay for the next attempt
    QFile::remove(dir + QLatin1String(JournalFileName));
    Sync(dir);
    RemoveUpdateFolders();
    FEntries.clear();
    return true;
}

TUpdater::TRecovery TUpdater::Recover(bool ByMainProgram, bool *MainProgramRestored)
{
    if (MainProgramRestored)
        *MainProgramRestored = false;
    if (!QFileInfo::exists(FSettings.Dir + QLatin1String(JournalFileName)))
        return rcNone;
    QString phase;
    if (!ReadJournal(phase)) {
        Message(QStringLiteral("Журнал обновления программы не прочитан: ") + FSettings.Dir +
                QLatin1String(JournalFileName));
        return rcFailed;
    }
    if (phase == PhaseStarted) {
        // The new version was started; only the check of its start was cut short.
        if (ByMainProgram)
            return rcLeft;
        QFile::remove(FSettings.Dir + QLatin1String(JournalFileName));
        RemoveUpdateFolders();
        return rcFinished;
    }
    const QString stage = FSettings.Dir + QLatin1String(StageFolder) + QLatin1Char('/');
    const bool mainMoved = !QFileInfo::exists(stage + QLatin1String(MainProgram)) &&
                           std::any_of(FEntries.cbegin(), FEntries.cend(),
                                       [](const TJournalEntry &e) { return e.Name == QLatin1String(MainProgram); });
    if (!RollBack()) {
        Message(QStringLiteral("Обновление программы было прервано, прежняя версия восстановлена не полностью; "
                               "копия прежних файлов осталась в ") +
                FSettings.Dir + QLatin1String(BackupFolder));
        return rcFailed;
    }
    if (MainProgramRestored)
        *MainProgramRestored = mainMoved;
    Message(QStringLiteral("Обновление программы было прервано, восстановлена прежняя версия"));
    return rcRolledBack;
}

// ---- installing ----

bool TUpdater::Install(QString &Error)
{
    const QString dir = FSettings.Dir;
    const QString stage = dir + QLatin1String(StageFolder) + QLatin1Char('/');
    const QString backup = dir + QLatin1String(BackupFolder) + QLatin1Char('/');
    FEntries.clear();
    // No journal is pending here: what these folders still hold is of no use.
    if (!RemoveFolder(stage) || !QDir().mkpath(stage)) {
        Error = QStringLiteral("Не удалось создать папку ") + stage;
        return false;
    }
    if (!UnZipTo(dir + FArchiveName, stage, Error)) {
        RemoveFolder(stage);
        return false;
    }
    if (!QFileInfo::exists(stage + QLatin1String(MainProgram))) {
        RemoveFolder(stage);
        FNoMainProgram = true;
        return false;
    }
    if (!RemoveFolder(backup) || !QDir().mkpath(backup)) {
        RemoveFolder(stage);
        Error = QStringLiteral("Не удалось создать папку ") + backup;
        return false;
    }
    // The main program is replaced last.
    QStringList names = QDir(stage).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeAll(QLatin1String(MainProgram));
    names.append(QLatin1String(MainProgram));
    for (const QString &name : std::as_const(names)) {
        const QString target = dir + name;
        const bool existed = QFileInfo::exists(target);
        if (existed) {
            if (!CopySynced(target, backup + name)) {
                RemoveUpdateFolders();
                FEntries.clear();
                Error = QStringLiteral("Не удалось сохранить файл ") + target;
                return false;
            }
            // A program stays runnable even when the archive did not carry the bit.
            const QFileDevice::Permissions old = QFile::permissions(target);
            if (old & QFileDevice::ExeOwner)
                QFile::setPermissions(stage + name, QFile::permissions(stage + name) |
                                                        (old & (QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                                QFileDevice::ExeOther)));
        }
        Sync(stage + name);
        FEntries.append({name, existed});
    }
    Sync(backup);
    Sync(stage);
    if (!WriteJournal(PhaseReplace)) {
        RemoveUpdateFolders();
        FEntries.clear();
        Error = QStringLiteral("Не удалось записать журнал обновления ") + dir + QLatin1String(JournalFileName);
        return false;
    }
    // Each file is the old one or the new one at every moment.
    for (const TJournalEntry &e : std::as_const(FEntries)) {
        if (!ReplaceFile(stage + e.Name, dir + e.Name)) {
            Error = QStringLiteral("Не удалось записать файл ") + dir + e.Name;
            return false;
        }
    }
    Sync(dir);
    RemoveFolder(stage);
    return true;
}

bool TUpdater::StartMainProgram(bool Check)
{
    const QString program = FSettings.Dir + QLatin1String(MainProgram);
    if (!QFileInfo::exists(program)) {
        Message(QStringLiteral("Не найдена программа ") + program);
        return false;
    }
    const QByteArray path = QFile::encodeName(program);
    const QByteArray folder = QFile::encodeName(FSettings.Dir);
    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID); // lives on after Update
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    pid_t pid = 0;
    const int error = posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        Message(QStringLiteral("Ошибка запуска внешнего приложения"));
        return false;
    }
    if (!Check)
        return true;
    // A program that ends within the first seconds did not start.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(FSettings.StartCheckSeconds) * 1000) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            Message(QStringLiteral("Ошибка запуска внешнего приложения"));
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

int TUpdater::Run()
{
    const QString dir = FSettings.Dir;
    const bool interrupted = QFileInfo::exists(dir + QLatin1String(JournalFileName));
    if (!interrupted && !QFileInfo::exists(FSource)) {
        Message(QStringLiteral("Файл обновления не найден ( ") + FSource + QStringLiteral(" )"));
        return 0;
    }

    // The main program holds its lock until it has ended; the lock stays ours while files are replaced,
    // so that no new copy starts half-way.
    TSingleInstance lock(FSettings.LockFolder);
    if (!lock.TryLock(FSettings.WaitSeconds * 1000)) {
        Message(QStringLiteral("Не удалось удалить программу"));
        return 0;
    }
    // An interrupted update first, before anything is deleted.
    if (interrupted && Recover(false) == rcFailed)
        return 0;
    if (!QFileInfo::exists(FSource)) {
        Message(QStringLiteral("Файл обновления не найден ( ") + FSource + QStringLiteral(" )"));
        return 0;
    }

    const QString working = dir + FArchiveName;
    QString error;
    bool ok = true;
    try {
        CopyFileWithDate(FSource, working);
    } catch (const std::exception &e) {
        error = QString::fromStdString(e.what());
        ok = false;
    }

    if (ok) {
        QFile sig(FSource + QStringLiteral(".sig"));
        QString reason;
        if (!sig.open(QIODevice::ReadOnly))
            reason = QStringLiteral("Нет файла подписи ") + sig.fileName();
        else if (VerifySignature(working, sig.readAll(), FSettings.PublicKey, reason))
            reason.clear();
        if (!reason.isEmpty()) {
            Message(QStringLiteral("Архив обновления отвергнут, программа не заменена: ") + reason);
            RemoveArchives();
            lock.Release();
            StartMainProgram(false);
            return 0;
        }
    }

    bool restored = true;
    if (ok && !Install(error)) {
        restored = FEntries.isEmpty() || RollBack();
        ok = false;
    }
    if (!ok) {
        if (FNoMainProgram) {
            Message(QStringLiteral("В процессе распаковки архива с обновлениями произошла ошибка (файл не найден)"));
        } else {
            if (!error.isEmpty())
                Message(error);
            Message(QStringLiteral("В процессе распаковки архива с обновлениями произошла ошибка"));
        }
        RemoveArchives();
        lock.Release();
        if (restored)
            StartMainProgram(false);
        else
            Message(QStringLiteral("Прежняя версия программы восстановлена не полностью; копия прежних файлов осталась в ") +
                    dir + QLatin1String(BackupFolder));
        return 0;
    }

    // The new version runs and is being checked: the main program's start leaves the journal alone.
    WriteJournal(PhaseStarted);
    lock.Release();
    if (!StartMainProgram(true)) {
        // Back to the replacing phase, so that a cut here still ends with the previous version.
        lock.TryLock(FSettings.WaitSeconds * 1000);
        WriteJournal(PhaseReplace);
        const bool back = RollBack();
        RemoveArchives();
        Message(QStringLiteral("Исполняемый файл не запускается (поврежден или отсутствует)"));
        if (!back)
            Message(QStringLiteral("Прежняя версия программы восстановлена не полностью; копия прежних файлов осталась в ") +
                    dir + QLatin1String(BackupFolder));
        return 0;
    }
    QFile::remove(dir + QLatin1String(JournalFileName));
    Sync(dir);
    RemoveFolder(dir + QLatin1String(BackupFolder));
    Log(QStringLiteral("Установлено обновление ") + FArchiveName);
    return 0;
}

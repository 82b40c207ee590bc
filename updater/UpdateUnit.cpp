#include "updater/UpdateUnit.h"

#include "core/FileNames.h"
#include "core/FileWriter.h"
#include "core/IniFile.h"
#include "core/Processes.h"
#include "core/SingleInstance.h"
#include "core/Strings.h"
#include "core/TextLines.h"
#include "core/Unpack.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sodium.h>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int MaxLogLines = 2000;
const QString PhaseReplace = QStringLiteral("replace"); // files are being replaced: roll back
const QString PhaseStarted = QStringLiteral("started"); // the new version runs and is being checked
const QString Restored = QStringLiteral("Восстановлена прежняя версия программы");
const QString CheckCut = QStringLiteral("Обновление программы было прервано во время проверки новой версии");

bool RemoveFolder(const QString &Path) { return !QFileInfo::exists(Path) || QDir(Path).removeRecursively(); }

QString DatabaseRestoredText(const QDateTime &Copied)
{
    return QStringLiteral("База данных возвращена к копии, сделанной перед запуском новой версии (") +
           Copied.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
           QStringLiteral("): изменения, внесённые новой версией, отменены");
}

// What the end of a started program says: its exit code or the signal that ended it.
QString EndText(int Status)
{
    if (WIFSIGNALED(Status))
        return QStringLiteral("сигнал %1").arg(WTERMSIG(Status));
    return QStringLiteral("код завершения %1").arg(WIFEXITED(Status) ? WEXITSTATUS(Status) : Status);
}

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
    QString data, connection;
    try {
        const TIniFile ini(FSettings.Dir + QStringLiteral("setup.ini"));
        FRunning = ini.ReadInteger(QStringLiteral("GLOBAL"), QStringLiteral("Version"), 0);
        next = FRunning + 1;
        // The same data folder as the main program sees, which adds a missing trailing slash.
        data = IncludeTrailingSlash(ini.ReadString(QStringLiteral("DB"), QStringLiteral("DBFilesPath"), {}));
        connection = ini.ReadString(QStringLiteral("DB"), QStringLiteral("DBConnectionString"), {});
    } catch (const std::exception &) {
        // Unreadable: as without the file.
    }
    FArchiveName = QStringLiteral("tolvaro1.") + QString::number(next) + QStringLiteral(".zip");
    FUpdates = data + QStringLiteral("updates/");
    FSource = FUpdates + FArchiveName;
    FDatabase = DatabaseFile(connection, FSettings.Dir);
}

QString TUpdater::DatabaseFile(const QString &ConnectionString, const QString &Dir)
{
    const QString name = ConnectionString.trimmed();
    // "host:path", "host/port:path" and "inet://host/path" are opened by a server.
    if (name.isEmpty() || name.contains(QLatin1Char(':')))
        return QString();
    const QFileInfo file(QDir::isAbsolutePath(name) ? name : Dir + name);
    // The file itself, not a link to it, is put back.
    return file.isFile() ? file.canonicalFilePath() : QString();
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
    // The main program shows the messages at its next start with a window; what it has not shown yet stays.
    const QString failure = FSettings.Dir + QLatin1String(FailureFileName);
    try {
        AppendTextLines(failure, Text, MaxLogLines);
    } catch (const std::exception &) {
    }
    if (FSettings.ShowMessage)
        FSettings.ShowMessage(Text);
}

void TUpdater::SignalStarted(const QString &Dir, const QString &Failure)
{
    if (!QFileInfo::exists(Dir + QLatin1String(JournalFileName)))
        return; // no update waits for a word
    // Whole or not at all: the text is written beside and renamed into place.
    const QString ready = Dir + QLatin1String(ReadyFileName);
    QFile file(ready + QStringLiteral(".new"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QByteArray text = Failure.toUtf8();
    const bool written = file.write(text) == text.size() && file.flush();
    file.close();
    if (!written || !ReplaceFile(file.fileName(), ready))
        QFile::remove(file.fileName());
}

bool TUpdater::DatabaseKept(const QString &Dir)
{
    QFile journal(Dir + QLatin1String(JournalFileName));
    if (!QFileInfo::exists(Dir + QLatin1String(DatabaseCopyName)) || !journal.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = journal.readAll().split('\n');
    return std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray &l) { return l.startsWith('*'); });
}

bool TUpdater::ReadReady(QString &Failure) const
{
    QFile word(FSettings.Dir + QLatin1String(ReadyFileName));
    if (!word.open(QIODevice::ReadOnly))
        return false;
    Failure = QString::fromUtf8(word.read(4096)).simplified();
    return true;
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
    // Ed25519 checked as the archive is read a piece at a time: the signature (R, S) holds when
    // [S]B = R + [h]A, h = SHA-512(R || A || archive) reduced; S, R and the key as strictly as the
    // library's own check takes them.
    const auto *r = reinterpret_cast<const unsigned char *>(Signature.constData());
    const unsigned char *s = r + 32;
    const auto *a = reinterpret_cast<const unsigned char *>(PublicKey.constData());
    unsigned char wide[64] = {};
    unsigned char reduced[32];
    std::memcpy(wide, s, 32);
    crypto_core_ed25519_scalar_reduce(reduced, wide);
    const bool wellFormed = sodium_memcmp(reduced, s, 32) == 0 && crypto_core_ed25519_is_valid_point(r) == 1 &&
                            crypto_core_ed25519_is_valid_point(a) == 1;
    crypto_hash_sha512_state hash;
    crypto_hash_sha512_init(&hash);
    crypto_hash_sha512_update(&hash, r, 32);
    crypto_hash_sha512_update(&hash, a, 32);
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            Reason = QStringLiteral("Не удалось прочитать ") + FileName + QStringLiteral(": ") +
                     FileErrorText(file.errorString());
            return false;
        }
        if (n == 0)
            break;
        crypto_hash_sha512_update(&hash, reinterpret_cast<const unsigned char *>(buffer.constData()),
                                  static_cast<unsigned long long>(n));
    }
    crypto_hash_sha512_final(&hash, wide);
    crypto_core_ed25519_scalar_reduce(reduced, wide);
    unsigned char left[32], right[32], ha[32];
    if (!wellFormed || crypto_scalarmult_ed25519_base_noclamp(left, s) != 0 ||
        crypto_scalarmult_ed25519_noclamp(ha, reduced, a) != 0 || crypto_core_ed25519_add(right, r, ha) != 0 ||
        sodium_memcmp(left, right, 32) != 0) {
        Reason = QStringLiteral("Подпись архива не совпадает");
        return false;
    }
    return true;
}

bool TUpdater::CheckManifest(const QString &Stage, QString &Reason) const
{
    const QString listName = QLatin1String(ManifestName);
    QFile list(Stage + listName);
    if (!list.open(QIODevice::ReadOnly)) {
        Reason = QStringLiteral("в архиве нет описи файлов ") + listName;
        return false;
    }
    constexpr qint64 MaxListBytes = 1 << 20;
    const QByteArray text = list.read(MaxListBytes + 1);
    QList<QByteArray> lines = text.split('\n');
    static const QRegularExpression versionLine(QStringLiteral("^Version=(\\d{1,9})$"));
    const QRegularExpressionMatch version =
        versionLine.match(QString::fromUtf8(lines.value(0)).remove(QLatin1Char('\r')));
    if (text.size() > MaxListBytes || !version.hasMatch()) {
        Reason = QStringLiteral("опись файлов ") + listName + QStringLiteral(" не прочитана");
        return false;
    }
    const int signedVersion = version.captured(1).toInt();
    const int named = FArchiveName.section(QLatin1Char('.'), 1, 1).toInt();
    if (signedVersion != named) {
        Reason = QStringLiteral("версия в описи (%1) не совпадает с именем архива %2").arg(signedVersion).arg(FArchiveName);
        return false;
    }
    if (signedVersion <= FRunning) {
        Reason = QStringLiteral("версия в описи (%1) не новее установленной (%2)").arg(signedVersion).arg(FRunning);
        return false;
    }
    static const QRegularExpression fileLine(QStringLiteral("^([0-9a-fA-F]{64}) [ *](.+)$"));
    QHash<QString, QByteArray> digests;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).remove(QLatin1Char('\r'));
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch m = fileLine.match(line);
        if (!m.hasMatch()) {
            Reason = QStringLiteral("опись файлов ") + listName + QStringLiteral(" не прочитана (строка %1)").arg(i + 1);
            return false;
        }
        digests.insert(m.captured(2), m.captured(1).toLower().toLatin1());
    }
    const QStringList staged = QDir(Stage).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : staged) {
        if (name == listName)
            continue;
        const auto it = digests.constFind(name);
        if (it == digests.cend()) {
            Reason = QStringLiteral("файл ") + name + QStringLiteral(" не указан в описи");
            return false;
        }
        QFile file(Stage + name);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) || hash.result().toHex() != *it) {
            Reason = QStringLiteral("файл ") + name + QStringLiteral(" не совпадает с описью");
            return false;
        }
    }
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        if (!staged.contains(it.key())) {
            Reason = QStringLiteral("в архиве нет файла ") + it.key() + QStringLiteral(", указанного в описи");
            return false;
        }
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

// Line 1 the phase, then one line per file: "=" name (replaced, the old one in the backup) or "+" name;
// "*" path: the database whose copy is DatabaseCopyName; "@" the name of the archive being installed.
bool TUpdater::WriteJournal(const QString &Phase)
{
    const QString journal = FSettings.Dir + QLatin1String(JournalFileName);
    const QString temporary = journal + QStringLiteral(".new");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = Phase.toUtf8() + '\n' + '@' + FArchiveName.toUtf8() + '\n';
    for (const TJournalEntry &e : std::as_const(FEntries))
        text += (e.Existed ? '=' : '+') + e.Name.toUtf8() + '\n';
    if (!FDatabaseKept.isEmpty())
        text += '*' + QFile::encodeName(FDatabaseKept) + '\n';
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
    FDatabaseKept.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.size() >= 2 && line[0] == '*') {
            FDatabaseKept = QFile::decodeName(line.mid(1));
            continue;
        }
        // The archive of the update, which setup.ini no longer names once the new version has written its own.
        static const QRegularExpression archive(QStringLiteral("^tolvaro1\\.\\d{1,9}\\.zip$"));
        if (line.startsWith('@') && archive.match(QString::fromUtf8(line.mid(1))).hasMatch()) {
            FArchiveName = QString::fromUtf8(line.mid(1));
            FSource = FUpdates + FArchiveName;
            continue;
        }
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
    QFile::remove(FSettings.Dir + QLatin1String(DatabaseCopyName));
}

bool TUpdater::KeepDatabase()
{
    FDatabaseKept.clear();
    if (FDatabase.isEmpty())
        return false; // a server's database: the new version tells that it works before it changes it
    const QString copy = FSettings.Dir + QLatin1String(DatabaseCopyName);
    if (!CopySynced(FDatabase, copy)) {
        QFile::remove(copy);
        Log(QStringLiteral("Не удалось сохранить копию базы данных ") + FDatabase);
        return false;
    }
    // The copy holds the mailbox passwords as the database does.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Sync(FSettings.Dir);
    FDatabaseKept = FDatabase;
    return true;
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
    // The database the new version may have changed, as it was before it first opened it.
    const QString copy = dir + QLatin1String(DatabaseCopyName);
    FDatabaseCopied = QDateTime();
    if (!FDatabaseKept.isEmpty() && QFileInfo::exists(copy)) {
        const QFileInfo database(FDatabaseKept);
        const QString temporary = database.absolutePath() + QStringLiteral("/.") + database.fileName() +
                                  QStringLiteral(".restore");
        if (CopySynced(copy, temporary) && ReplaceFile(temporary, FDatabaseKept)) {
            Sync(database.absolutePath());
            FDatabaseCopied = QFileInfo(copy).lastModified();
        } else {
            QFile::remove(temporary);
            Log(QStringLiteral("Не удалось восстановить базу данных ") + FDatabaseKept);
            ok = false;
        }
    }
    Sync(dir);
    if (!ok)
        return false; // the backup and the journal stay for the next attempt
    QFile::remove(dir + QLatin1String(JournalFileName));
    Sync(dir);
    RemoveUpdateFolders();
    QFile::remove(dir + QLatin1String(ReadyFileName));
    FEntries.clear();
    FDatabaseKept.clear();
    return true;
}

void TUpdater::Finish()
{
    // Once the journal has gone the update is installed; the word and the backup follow.
    QFile::remove(FSettings.Dir + QLatin1String(JournalFileName));
    Sync(FSettings.Dir);
    QFile::remove(FSettings.Dir + QLatin1String(ReadyFileName));
    RemoveUpdateFolders();
    FEntries.clear();
    FDatabaseKept.clear();
}

TUpdater::TRecovery TUpdater::Recover(bool ByMainProgram, bool *MainProgramRestored)
{
    if (MainProgramRestored)
        *MainProgramRestored = false;
    // The main program leaves alone what a running Update is doing.
    if (ByMainProgram && UpdateRunning())
        return QFileInfo::exists(FSettings.Dir + QLatin1String(JournalFileName)) ? rcLeft : rcNone;
    if (!QFileInfo::exists(FSettings.Dir + QLatin1String(JournalFileName))) {
        // Cut before its journal was written: nothing was replaced yet.
        RemoveUpdateFolders();
        QFile::remove(FSettings.Dir + QLatin1String(ReadyFileName));
        return rcNone;
    }
    QString phase;
    if (!ReadJournal(phase)) {
        Message(QStringLiteral("Журнал обновления программы не прочитан: ") + FSettings.Dir +
                QLatin1String(JournalFileName));
        return rcFailed;
    }
    if (phase == PhaseStarted) {
        // The check of the new version was cut short: its word decides, and without one it is made again.
        QString failure;
        if (!ReadReady(failure))
            return rcCheck;
        if (failure.isEmpty()) {
            Finish();
            Log(QStringLiteral("Установлено обновление ") + FArchiveName);
            return rcFinished;
        }
        RemoveArchives();
        return RollBackInterrupted({CheckCut, QStringLiteral("Новая версия программы не работает: ") + failure},
                                   MainProgramRestored);
    }
    return RollBackInterrupted({}, MainProgramRestored);
}

TUpdater::TRecovery TUpdater::GiveUpCheck(bool *MainProgramRestored)
{
    if (MainProgramRestored)
        *MainProgramRestored = false;
    QString phase;
    if (!ReadJournal(phase))
        return rcNone;
    RemoveArchives();
    return RollBackInterrupted({CheckCut, QStringLiteral("Новая версия программы не проверена: не найдена программа ") +
                                              FSettings.Dir + QStringLiteral("Update")},
                               MainProgramRestored);
}

TUpdater::TRecovery TUpdater::RollBackInterrupted(const QStringList &Reasons, bool *MainProgramRestored)
{
    const QString stage = FSettings.Dir + QLatin1String(StageFolder) + QLatin1Char('/');
    const bool mainMoved = !QFileInfo::exists(stage + QLatin1String(MainProgram)) &&
                           std::any_of(FEntries.cbegin(), FEntries.cend(),
                                       [](const TJournalEntry &e) { return e.Name == QLatin1String(MainProgram); });
    for (const QString &reason : Reasons)
        Message(reason);
    if (!RollBack()) {
        Message(QStringLiteral("Обновление программы было прервано, прежняя версия восстановлена не полностью; "
                               "копия прежних файлов осталась в ") +
                FSettings.Dir + QLatin1String(BackupFolder));
        return rcFailed;
    }
    if (MainProgramRestored)
        *MainProgramRestored = mainMoved;
    Message(Reasons.isEmpty() ? QStringLiteral("Обновление программы было прервано, восстановлена прежняя версия")
                              : Restored);
    if (FDatabaseCopied.isValid())
        Message(DatabaseRestoredText(FDatabaseCopied));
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
    // The version and files are believed only as the signed list gives them.
    if (!CheckManifest(stage, FRefused)) {
        RemoveFolder(stage);
        return false;
    }
    QFile::remove(stage + QLatin1String(ManifestName));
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

bool TUpdater::UpdateRunning() const
{
    QLockFile lock(FSettings.Dir + QLatin1String(RunLockName));
    lock.setStaleLockTime(0); // only a lock whose process has gone is taken over
    if (!lock.tryLock(0))
        return lock.error() == QLockFile::LockFailedError;
    lock.unlock();
    return false;
}

bool TUpdater::StartMainProgram(bool Check, QString *Reason)
{
    const QString program = FSettings.Dir + QLatin1String(MainProgram);
    QFile::remove(FSettings.Dir + QLatin1String(ReadyFileName));
    if (!QFileInfo::exists(program)) {
        Message(QStringLiteral("Не найдена программа ") + program);
        return false;
    }
    // The program inherits none of Update's descriptors (nor, through Update, the previous program's).
    const qint64 started = StartProgramDetached(program, {}, FSettings.Dir);
    if (started < 0) {
        Message(QStringLiteral("Ошибка запуска внешнего приложения"));
        if (Reason)
            *Reason = QStringLiteral("Исполняемый файл не запускается (поврежден или отсутствует)");
        return false;
    }
    if (!Check)
        return true;
    const pid_t pid = pid_t(started);
    // Until the program tells that its database and main window are open, ends, or keeps silent too long.
    QElapsedTimer clock;
    clock.start();
    QString failure;
    int status = 0;
    while (!ReadReady(failure)) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (ReadReady(failure))
                break; // it told, then ended
            if (Reason)
                *Reason = QStringLiteral("Новая версия программы завершилась (") + EndText(status) +
                          QStringLiteral("), не открыв базу данных и главное окно");
            return false;
        }
        if (clock.elapsed() > qint64(FSettings.ReadySeconds) * 1000) {
            if (Reason)
                *Reason = QStringLiteral("Новая версия программы не открыла базу данных и главное окно за %1 с")
                              .arg(FSettings.ReadySeconds);
            EndProgram(pid);
            return false;
        }
        QThread::msleep(50);
    }
    if (failure.isEmpty())
        return true;
    if (Reason)
        *Reason = QStringLiteral("Новая версия программы не работает: ") + failure;
    EndProgram(pid);
    return false;
}

void TUpdater::EndProgram(qint64 Pid)
{
    // As a session's end would: the program closes itself; one that does not is killed.
    const pid_t pid = pid_t(Pid);
    ::kill(pid, SIGTERM);
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (clock.elapsed() > 30000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        QThread::msleep(50);
    }
}

int TUpdater::Run()
{
    const QString dir = FSettings.Dir;
    const bool interrupted = QFileInfo::exists(dir + QLatin1String(JournalFileName));
    if (!interrupted && !QFileInfo::exists(FSource)) {
        Message(QStringLiteral("Файл обновления не найден ( ") + FSource + QStringLiteral(" )"));
        return 0;
    }

    // Tells the main program's start that an Update is at work (the journal is ours, not a cut one's).
    QLockFile runLock(dir + QLatin1String(RunLockName));
    runLock.setStaleLockTime(0);
    runLock.tryLock(FSettings.WaitSeconds * 1000);
    // The main program holds its lock until it has ended; the lock stays ours while files are replaced,
    // so that no new copy starts half-way.
    TSingleInstance lock(FSettings.LockFolder);
    if (!lock.TryLock(FSettings.WaitSeconds * 1000)) {
        Message(QStringLiteral("Не удалось удалить программу"));
        return 0;
    }
    // An interrupted update first, before anything is deleted.
    if (interrupted) {
        QString phase;
        const bool checking = ReadJournal(phase) && phase == PhaseStarted;
        switch (Recover(false)) {
        case rcFailed: return 0;
        case rcCheck: return CheckNewVersion(lock, CheckCut);
        default: break;
        }
        if (checking) {
            // The version that works now, new or previous, is started again.
            lock.Release();
            StartMainProgram(false);
            return 0;
        }
    }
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
        else if (VerifySignature(working, sig.read(crypto_sign_BYTES + 1), FSettings.PublicKey, reason))
            reason.clear(); // a signature file longer than a signature reads as a damaged one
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
        if (!FRefused.isEmpty()) {
            Message(QStringLiteral("Архив обновления отвергнут, программа не заменена: ") + FRefused);
        } else if (FNoMainProgram) {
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

    // The embedded database as it is before the new version first opens it; then the journal says that
    // the new version runs and is being checked (the main program's start leaves it to this Update).
    KeepDatabase();
    WriteJournal(PhaseStarted);
    return CheckNewVersion(lock, QString());
}

int TUpdater::CheckNewVersion(TSingleInstance &Lock, const QString &Preface)
{
    Lock.Release();
    QString reason;
    if (StartMainProgram(true, &reason)) {
        Finish();
        Log(QStringLiteral("Установлено обновление ") + FArchiveName);
        return 0;
    }
    QStringList reasons;
    if (!Preface.isEmpty())
        reasons << Preface;
    if (!reason.isEmpty())
        reasons << reason;
    return TakeBack(Lock, reasons);
}

int TUpdater::TakeBack(TSingleInstance &Lock, const QStringList &Reasons)
{
    // Back to the replacing phase, so that a cut here still ends with the previous version.
    Lock.TryLock(FSettings.WaitSeconds * 1000);
    WriteJournal(PhaseReplace);
    const bool back = RollBack();
    RemoveArchives();
    for (const QString &reason : Reasons)
        Message(reason);
    if (back) {
        Message(Restored);
        if (FDatabaseCopied.isValid())
            Message(DatabaseRestoredText(FDatabaseCopied));
    } else {
        Message(QStringLiteral("Прежняя версия программы восстановлена не полностью; копия прежних файлов осталась в ") +
                FSettings.Dir + QLatin1String(BackupFolder));
    }
    // A roll-back ends with a running program: the previous one, or the one whose start finishes
    // the roll-back.
    Lock.Release();
    StartMainProgram(false);
    return 0;
}

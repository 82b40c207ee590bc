#include "updater/UpdateUnit.h"

#include "core/HelperRoutines.h"
#include "core/IniFile.h"
#include "core/SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <sodium.h>

namespace {

constexpr int MaxLogLines = 2000;

bool RemoveFolder(const QString &Path) { return !QFileInfo::exists(Path) || QDir(Path).removeRecursively(); }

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
    const TIniFile ini(FSettings.Dir + QStringLiteral("setup.ini"));
    const int next = ini.ReadInteger(QStringLiteral("GLOBAL"), QStringLiteral("Version"), 0) + 1;
    // The same data folder as the main program sees, which adds a missing trailing slash.
    const QString data = IncludeTrailingSlash(ini.ReadString(QStringLiteral("DB"), QStringLiteral("DBFilesPath"), {}));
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
    if (FSettings.ShowMessage)
        FSettings.ShowMessage(Text);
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
        Reason = QStringLiteral("Не удалось прочитать ") + FileName + QStringLiteral(": ") + file.errorString();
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

bool TUpdater::Install(QString &Error)
{
    const QString dir = FSettings.Dir;
    const QString stage = dir + QLatin1String(StageFolder) + QLatin1Char('/');
    const QString backup = dir + QLatin1String(BackupFolder) + QLatin1Char('/');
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
    // Every file of the old version that the archive replaces goes to the backup folder first.
    for (const QString &name : QDir(stage).entryList(QDir::Files | QDir::Hidden)) {
        const QString target = dir + name;
        const bool existed = QFileInfo::exists(target);
        const QFileDevice::Permissions old = existed ? QFile::permissions(target) : QFileDevice::Permissions();
        if (existed) {
            if (!QFile::rename(target, backup + name)) {
                Error = QStringLiteral("Не удалось заменить файл ") + target;
                return false;
            }
            FBackedUp << name;
        }
        if (!QFile::rename(stage + name, target)) {
            Error = QStringLiteral("Не удалось записать файл ") + target;
            return false;
        }
        FInstalled << name;
        // A program stays runnable even when the archive did not carry the bit.
        if (old & QFileDevice::ExeOwner)
            QFile::setPermissions(target, QFile::permissions(target) | (old & (QFileDevice::ExeOwner |
                                                                               QFileDevice::ExeGroup |
                                                                               QFileDevice::ExeOther)));
    }
    RemoveFolder(stage);
    return true;
}

void TUpdater::RollBack()
{
    const QString dir = FSettings.Dir;
    const QString backup = dir + QLatin1String(BackupFolder) + QLatin1Char('/');
    for (const QString &name : std::as_const(FInstalled))
        QFile::remove(dir + name);
    for (const QString &name : std::as_const(FBackedUp))
        if (!QFile::rename(backup + name, dir + name))
            Log(QStringLiteral("Не удалось восстановить файл ") + dir + name);
    FInstalled.clear();
    FBackedUp.clear();
    RemoveFolder(dir + QLatin1String(StageFolder));
    RemoveFolder(backup);
}

bool TUpdater::StartMainProgram()
{
    const QString program = FSettings.Dir + QLatin1String(MainProgram);
    if (!QFileInfo::exists(program)) {
        Message(QStringLiteral("Не найдена программа ") + program);
        return false;
    }
    if (!QProcess::startDetached(program, {}, FSettings.Dir)) {
        Message(QStringLiteral("Ошибка запуска внешнего приложения"));
        return false;
    }
    return true;
}

int TUpdater::Run()
{
    const QString dir = FSettings.Dir;
    if (!QFileInfo::exists(FSource)) {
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
            StartMainProgram();
            return 0;
        }
    }

    if (ok && !Install(error)) {
        RollBack();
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
        StartMainProgram();
        return 0;
    }

    lock.Release();
    if (!StartMainProgram()) {
        RollBack();
        RemoveArchives();
        Message(QStringLiteral("Исполняемый файл не запускается (поврежден или отсутствует)"));
        return 0;
    }
    RemoveFolder(dir + QLatin1String(BackupFolder));
    Log(QStringLiteral("Установлено обновление ") + FArchiveName);
    return 0;
}

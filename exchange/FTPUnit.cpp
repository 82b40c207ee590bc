/*
 * Runs one exchange with an FTP server over libcurl: fetches an update archive, mirrors several
 * folders to the disk and uploads a zipped report. TFTPSend makes the requests, each beginning
 * with Reset and ending in Perform, while static callbacks move the data; TFTPUtil decides what to
 * fetch, logs and counts failures. CheckUpdates logs in, runs the steps in order and asks Stopped
 * before each. Perform adds up the time lost in failed requests, and Stopped ends the run once
 * that reaches a bound. The steps catch their own standard exceptions, so a failed one leaves the
 * later ones to run.
 */
#include "exchange/FTPUnit.h"

#include "core/CodePage.h"
#include "core/DBUnit.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/ImpExpLogUnit.h"
#include "core/IniFile.h"
#include "core/Strings.h"
#include "core/TextLines.h"
#include "core/Unpack.h"
#include "core/ib/IBExtract.h"
#include "core/TerminationRequest.h"
#include "exchange/FailureTally.h"
#include "updater/UpdateUnit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>
#include <cmath>

// ---- the client ----

struct TFTPSendCallbacks {
    // State of one download, kept on RetrieveFile's stack and handed to Write through curl's user
    // pointer. Error holds a local cause (the size bound or the disk) and stays empty when the
    // network failed.
    struct TDownload {
        TFTPSend *Client;
        TFileWriter *File;
        qint64 Bytes = 0;
        qint64 Max = 0; // 0: no bound
        QString Error; // why the file could not be written
    };
    struct TUpload {
        TFTPSend *Client;
        QFile *File;
    };

    static size_t Collect(char *data, size_t size, size_t count, void *user)
    {
        static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
        return size * count;
    }
    static size_t Write(char *data, size_t size, size_t count, void *user)
    {
        auto *d = static_cast<TDownload *>(user);
        const qint64 n = qint64(size * count);
        // Checked before the write, so the file does not grow past Max: with Max 10 and 8 bytes
        // stored, a chunk of 3 is refused whole. This also bounds a file whose listing gave no
        // size or a wrong one.
        if (d->Max > 0 && d->Bytes + n > d->Max) {
            d->Error = TFTPSend::TooLargeText(d->Max);
            return 0; // stops the transfer
        }
        // An exception must not unwind through curl's C frames, so the write error is kept as text
        // and the transfer is ended by a short count.
        try {
            d->File->Write(data, n);
        } catch (const EFileWriteError &e) {
            d->Error = QString::fromUtf8(e.what());
            return 0; // stops the transfer
        }
        d->Bytes += n;
        if (d->Client->OnStatus)
            d->Client->OnStatus(n);
        return size * count;
    }
    static size_t Read(char *data, size_t size, size_t count, void *user)
    {
        auto *u = static_cast<TUpload *>(user);
        const qint64 n = u->File->read(data, qint64(size * count));
        // QFile::read gives -1 on an error, which as a size_t would look like a huge count; 0 is
        // the end of the file and ends the upload normally.
        if (n < 0)
            return CURL_READFUNC_ABORT;
        if (n > 0 && u->Client->OnStatus)
            u->Client->OnStatus(n);
        return size_t(n);
    }
    // Without a write function curl prints received data to standard output. This one ignores its
    // user pointer, so a buffer left over from an earlier request is not touched.
    static size_t Discard(char *, size_t size, size_t count, void *) { return size * count; }
};

TFTPSend::TFTPSend() = default;

TFTPSend::~TFTPSend() = default; // QUIT on the open connection

void TFTPSend::Logout() { FConnection.Close(); }

// Prepares the connection for one request. Callers set their own options after it, since the
// settings made here would replace theirs, Discard taking the place of Collect for instance.
// Timeout is in milliseconds and is passed on in whole seconds, at least 1: 2500 gives 2 and 400
// gives 1.
void TFTPSend::Reset()
{
    // "ftps://host:port" marks TLS from the first byte; a port in the host wins over the port given.
    const TServerAddress address = ParseServerAddress(TCurlProtocol::FTP, TargetHost);
    FConnection.Peer = {TCurlProtocol::FTP, address.Host,
                        ServerPort(TCurlProtocol::FTP, address, QString::number(TargetPort)), UserName, Password,
                        std::max(1, Timeout / 1000), RequireTLS, address.TlsFromStart};
    FConnection.Reset();
    curl_easy_setopt(FConnection.Handle(), CURLOPT_FTP_USE_EPSV, 1L);
    // Binary transfer: text mode may convert line ends, which would damage archives and upset the
    // size comparison in RetrieveFile.
    curl_easy_setopt(FConnection.Handle(), CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(FConnection.Handle(), CURLOPT_WRITEFUNCTION, &TFTPSendCallbacks::Discard);
}

// Sends the prepared request and leaves the server's reply or the error text in FResultString. "a
// b//c/" becomes "/a%20b/c/", and an empty path becomes "/". Only failed requests add to
// FFailedMs, so a long but successful download does not bring the run closer to its bound.
bool TFTPSend::Perform(const QString &Path)
{
    // Each part of the path encoded; a trailing "/" names a folder.
    QStringList parts;
    for (const QString &part : Path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
    QByteArray path = '/' + parts.join(QLatin1Char('/')).toLatin1();
    if (!parts.isEmpty() && Path.endsWith(QLatin1Char('/')))
        path += '/';
    QElapsedTimer clock;
    clock.start();
    const CURLcode code = FConnection.Perform(path);
    FResultString = code == CURLE_OK ? FConnection.LastReply() : FConnection.ErrorText();
    if (code != CURLE_OK)
        FFailedMs += clock.elapsed();
    return code == CURLE_OK;
}

// Connects without transferring data: NOBODY asks for no body, and the empty path names the start
// folder. Failed time is counted afresh from here.
bool TFTPSend::Login()
{
    FFailedMs = 0;
    Reset();
    curl_easy_setopt(FConnection.Handle(), CURLOPT_NOBODY, 1L);
    return Perform(QString());
}

// Tries MLSD and then, if the server refused that command, LIST. Items is emptied first and filled
// only on success. lrNoFolder is kept apart from lrFailed so that a caller can treat a folder that
// cannot be entered differently, as GetUpdateArchive does by listing the root.
TFTPSend::TListResult TFTPSend::List(const QString &Folder, QList<TFTPListItem> &Items)
{
    Items.clear();
    const QString path = Folder.isEmpty() ? QString() : Folder + QLatin1Char('/');
    for (const char *command : {"MLSD", "LIST"}) {
        Reset();
        QByteArray text;
        curl_easy_setopt(FConnection.Handle(), CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(FConnection.Handle(), CURLOPT_WRITEFUNCTION, &TFTPSendCallbacks::Collect);
        curl_easy_setopt(FConnection.Handle(), CURLOPT_WRITEDATA, &text);
        if (Perform(path)) {
            Items = FTPListing::Parse(text);
            return lrOk;
        }
        if (FConnection.LastCode() == CURLE_REMOTE_ACCESS_DENIED)
            return lrNoFolder; // the folder could not be entered
        // LIST only for a server that refused MLSD; a listing that got no answer is not asked again.
        if (FConnection.LastRefusal().isEmpty() || FConnection.LastReply() != FConnection.LastRefusal())
            break;
    }
    return lrFailed;
}

// The trailing "/" makes curl change into the folder, and NOBODY leaves out the listing. False
// means any failure, a lost connection as well as a missing folder.
bool TFTPSend::FolderExists(const QString &Folder)
{
    Reset();
    curl_easy_setopt(FConnection.Handle(), CURLOPT_NOBODY, 1L);
    return Perform(Folder + QLatin1Char('/'));
}

bool TFTPSend::RetrieveFile(const QString &RemoteFile, const QString &LocalFile, qint64 ExpectedSize,
                            const QDateTime &Time)
{
    // Refuses by the listed size before any request is made; an unknown size is -1, passes here
    // and is bounded in Write.
    if (MaxFileBytes > 0 && ExpectedSize > MaxFileBytes) {
        FResultString = TooLargeText(MaxFileBytes);
        return false;
    }
    // The previous file stays until the new one is whole on the disk.
    try {
        TFileWriter file(LocalFile, TFileWriter::TLinks::Refuse);
        Reset();
        TFTPSendCallbacks::TDownload download{this, &file, 0, MaxFileBytes, {}};
        curl_easy_setopt(FConnection.Handle(), CURLOPT_WRITEFUNCTION, &TFTPSendCallbacks::Write);
        curl_easy_setopt(FConnection.Handle(), CURLOPT_WRITEDATA, &download);
        // With ExpectedSize 100 and 90 bytes received the file is not committed, even when curl
        // reports success; -1 skips the comparison.
        const bool ok = Perform(RemoteFile) && (ExpectedSize < 0 || download.Bytes == ExpectedSize);
        if (!download.Error.isEmpty())
            FResultString = download.Error;
        if (!ok)
            return false;
        // The file gets the server's time because MirrorFolder compares the local date with the
        // listing on a later run.
        file.SetModified(Time);
        file.Commit();
        return true;
    } catch (const EFileWriteError &e) {
        FResultString = QString::fromUtf8(e.what());
        return false;
    }
}

QString TFTPSend::TooLargeText(qint64 MaxBytes)
{
    constexpr qint64 mb = 1024 * 1024;
    return QStringLiteral("файл больше допустимого размера: ") +
           (MaxBytes % mb == 0 ? QString::number(MaxBytes / mb) + QStringLiteral(" МБ")
                               : QString::number(MaxBytes) + QStringLiteral(" байт"));
}

bool TFTPSend::StoreFile(const QString &LocalFile, const QString &RemoteFile)
{
    QFile file(LocalFile);
    if (!file.open(QIODevice::ReadOnly)) {
        FResultString = FileErrorText(file.errorString());
        return false;
    }
    Reset();
    TFTPSendCallbacks::TUpload upload{this, &file};
    CURL *curl = FConnection.Handle();
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &TFTPSendCallbacks::Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    // Creates the missing folders of the remote path and tries again, so a workstation's first
    // report needs no folder prepared below "clients".
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    return Perform(RemoteFile);
}

// ---- the exchange ----

bool TFTPUtil::UpdatesAccepted = !UpdatePublicKey(TOLVARO_UPDATE_PUBLIC_KEY).isEmpty();

namespace {

// Size / 3.7, halves to the even neighbour.
int ProgressMaximum(qint64 Size)
{
    const double v = std::nearbyint(double(Size) / 3.7);
    // Beyond about 7.9 GB the quotient no longer fits an int, and converting it would be
    // undefined. 3700 bytes give 1000; 1 byte rounds to 0, which SockStatus takes as nothing to
    // measure against.
    return v > double(INT_MAX) ? INT_MAX : int(v);
}

QString DataFolder() { return GlobalVars ? GlobalVars->DBFilesPath : QString(); }

} // namespace

TFTPUtil::TFTPUtil()
{
    if (GlobalVars) {
        FTP.TargetHost = GlobalVars->FTPHost;
        FTP.TargetPort = GlobalVars->FTPPort;
        FTP.UserName = GlobalVars->FTPUser;
        FTP.Password = GlobalVars->FTPPassword;
        FTP.RequireTLS = GlobalVars->FTPRequireTLS;
    }
    // A missing or non-positive setting falls back to the default of TSetupSettings; it does not
    // lift the bound.
    const int mb = GlobalVars && GlobalVars->MaxDownloadMB > 0 ? GlobalVars->MaxDownloadMB
                                                               : TSetupSettings().MaxDownloadMB;
    // The widening comes first because 2048 * 1024 * 1024 already overflows an int.
    FTP.MaxFileBytes = qint64(mb) * 1024 * 1024;
    FTP.Timeout = NetworkTimeoutMs();
    // The callback holds this object's address, so the object has to stay in place while FTP is in
    // use.
    FTP.OnStatus = [this](qint64 Bytes) { SockStatus(Bytes); };
}

TFTPUtil::~TFTPUtil() = default;

void TFTPUtil::Log(const QString &Message, bool Header, bool Error)
{
    if (OnLog)
        OnLog(Message, Header, Error);
}

void TFTPUtil::SockStatus(qint64 Bytes)
{
    // Without a maximum there is no position to show, but the windows still get their events.
    if (FProgressMax == 0) {
        PumpEvents();
        return;
    }
    FProgressPos = int(std::min<qint64>(FProgressMax, FProgressPos + Bytes));
    // Fires a few times a second and keeps the windows painted.
    FProgress.Step(FProgressPos);
}

void TFTPUtil::StartProgress(qint64 Size)
{
    FProgressMax = ProgressMaximum(std::max<qint64>(Size, 0));
    FProgressPos = 0;
    FProgress.Start(FProgressMax);
}

// Names exactly the next version: with version 12 running, "tolvaro1.13.zip". The name is all
// lower case, which the comparison in GetUpdateArchive relies on.
QString TFTPUtil::UpdateArchiveName() const
{
    const int version = GlobalVars ? GlobalVars->Version : 0;
    return QStringLiteral("tolvaro1.") + QString::number(version + 1) + QStringLiteral(".zip");
}

// The two folder levels of this workstation under "clients", for example "7" and "front_desk" for
// a host called "front desk". The fallback keeps an empty host name from dropping the second
// level.
QStringList TFTPUtil::ClientFolder() const
{
    const int id = GlobalVars ? GlobalVars->ProgramID : 0;
    QString host = MakeFileName(QSysInfo::machineHostName()).replace(QLatin1Char(' '), QLatin1Char('_'));
    if (host.isEmpty())
        host = QStringLiteral("host");
    return {QString::number(id), host};
}

void TFTPUtil::CheckUpdates()
{
    if (FTP.TargetHost.trimmed().isEmpty()) {
        // A pharmacy without the maker's server switches the step off.
        Log(QStringLiteral("Обмен с сервером FTP отключён: в setup.ini не указан [FTP] FTPHost"));
        return;
    }
    Busy = true;
    FProgressMax = 0;
    Log(QStringLiteral("Проверка обновлений (FTP)"), true);
    if (!FTP.Login()) {
        // A login that failed during a stop is told as the stop and is not counted as a connection
        // failure.
        if (TerminationRequest::WorkStopped()) {
            Stopped(); // tells the stop
        } else {
            CountFailure(FTP.LoginRefused() ? TFailure::Login : TFailure::Connection);
            // A refused TLS names the server it came from.
            const QString server = FTP.TlsRefused() ? FTP.Peer().Host + QLatin1Char(':') +
                                                          QString::number(FTP.Peer().Port) + QStringLiteral(": ")
                                                    : QString();
            Log(QStringLiteral("Подключится к серверу FTP не удалось (") + server + FTP.ResultString() +
                    QStringLiteral(")"),
                false, true);
        }
    } else {
        if (FTP.Plain())
            TellPlain(OnLog, FTP.Peer());
        const QString data = DataFolder();
        // Each step with its line; a termination request stops the run before the next one.
        std::vector<std::pair<QString, std::function<void()>>> steps = {
            {QStringLiteral("get updates exe"), [this] { GetUpdateArchive(); }}};
        const QList<std::pair<const char *, bool>> folders = {
            {"home", true}, {"baners", true}, {"logo", true}, {"templates", true},
            {"info", GlobalVars && GlobalVars->DownLoadInfoMessage}};
        for (const auto &[folder, wanted] : folders) {
            const QString name = QString::fromLatin1(folder);
            // data and name are captured by value: name ends with this pass, while the step runs
            // in the later loop.
            if (wanted)
                steps.push_back({QStringLiteral("get updates ") + name,
                                 [this, data, name] { MirrorFolder(data + name + QLatin1Char('/'), name); }});
        }
        steps.push_back({QStringLiteral("send roport"), [this] { SendReport(); }});
        // The line is logged after its step whether or not the step succeeded; failures have lines
        // of their own. The report goes last, so the logs it packs can cover the steps before it.
        for (const auto &[line, step] : steps) {
            if (Stopped())
                break;
            step();
            Log(line);
        }
        FTP.Logout();
    }
    Log(QStringLiteral("Проверка обновлений завершена (FTP)"), true);
    Busy = false;
}

// True when the run should end, either for a termination request or for too much time lost in
// failed requests. The bound is RunBoundTimeouts times the timeout in milliseconds: 3 and 30000
// would give 90 s. FGaveUp remembers the second reason, so it is logged and counted once although
// callers keep asking.
bool TFTPUtil::Stopped()
{
    if (TerminationRequest::WorkStopped()) {
        if (TerminationRequest::TakeStopNotice())
            Log(TerminationRequest::StopText(), false, true);
        return true;
    }
    if (FGaveUp)
        return true;
    const qint64 bound = qint64(RunBoundTimeouts) * FTP.Timeout;
    if (FTP.FailedTime() < bound)
        return false;
    FGaveUp = true;
    CountFailure(TFailure::Connection);
    Log(QStringLiteral("Обмен с сервером FTP прекращён: неудачные запросы к серверу заняли %1 с (предел %2 с)")
            .arg(FTP.FailedTime() / 1000)
            .arg(bound / 1000),
        false, true);
    return true;
}

// Downloads one file with its progress and log lines; an unknown size of -1 is shown as 0. After a
// false result the caller has nothing to report: the failure is already counted and logged, unless
// a stop caused it.
bool TFTPUtil::FetchFile(const TFTPListItem &Item, const QString &Remote, const QString &Local)
{
    StartProgress(Item.FileSize);
    Log(QStringLiteral("Получение файла ") + Item.FileName + QStringLiteral(" (") +
        QString::number(std::max<qint64>(Item.FileSize, 0)) + QStringLiteral(")"));
    const bool ok = FTP.RetrieveFile(Remote, Local, Item.FileSize, Item.FileTime);
    FProgress.Finish();
    // A transfer the stop cut short is no failure of its own.
    if (!ok && !TerminationRequest::WorkStopped()) {
        ++FailedFiles;
        CountFailure(TFailure::FileLeft);
        Log(QStringLiteral("Не удалось получить файл ") + Remote + QStringLiteral(" (") + FTP.ResultString() +
                QLatin1Char(')'),
            false, true);
    }
    return ok;
}

// Counts and logs lrFailed only. lrNoFolder goes back unreported for the caller to judge:
// GetUpdateArchive falls back to the root, MirrorFolder counts it as a folder left out.
TFTPSend::TListResult TFTPUtil::ListFolder(const QString &Folder, QList<TFTPListItem> &Items)
{
    const TFTPSend::TListResult listed = FTP.List(Folder, Items);
    if (listed == TFTPSend::lrFailed && !TerminationRequest::WorkStopped()) {
        ++FailedFiles;
        CountFailure(TFailure::FileLeft);
        Log(QStringLiteral("Не удалось получить список файлов каталога ") +
                (Folder.isEmpty() ? QStringLiteral("/") : Folder) + QStringLiteral(" (") + FTP.ResultString() +
                QLatin1Char(')'),
            false, true);
    }
    return listed;
}

void TFTPUtil::GetUpdateArchive()
{
    // Update would refuse every archive and delete it: none is fetched.
    if (!UpdatesAccepted)
        return;
    try {
        const QString name = UpdateArchiveName();
        const QString folder = DataFolder() + QStringLiteral("updates/");
        QList<TFTPListItem> items;
        QString remoteFolder = QStringLiteral("updates/");
        TFTPSend::TListResult listed = ListFolder(QStringLiteral("updates"), items);
        if (listed == TFTPSend::lrNoFolder) {
            remoteFolder.clear(); // the refusal is ignored: the root is listed
            listed = ListFolder(QString(), items);
        }
        if (listed != TFTPSend::lrOk)
            return;
        bool got = false;
        for (const TFTPListItem &item : std::as_const(items)) {
            // Names are compared without regard to case. The request uses the server's spelling,
            // the local file the lower-case one. When a fetch fails, the loop goes on and may find
            // another spelling of the same name.
            if (item.Directory || item.FileName.toLower() != name)
                continue;
            if (!QFileInfo(folder).isDir())
                throw std::runtime_error("no updates folder");
            if (FetchFile({name, false, item.FileSize, item.FileTime}, remoteFolder + item.FileName,
                          folder + name)) {
                Log(QStringLiteral("Получен файл ") + name);
                got = true;
                break;
            }
        }
        if (!got)
            return;
        // The signature that the updater checks, beside the archive.
        const QString sigName = name + QStringLiteral(".sig");
        for (const TFTPListItem &item : std::as_const(items)) {
            if (!item.Directory && item.FileName.toLower() == sigName &&
                FetchFile({sigName, false, item.FileSize, item.FileTime}, remoteFolder + item.FileName,
                          folder + sigName)) {
                Log(QStringLiteral("Получен файл ") + sigName);
                break;
            }
        }
    } catch (const std::exception &) {
        CountFailure(TFailure::FileLeft);
        Log(QStringLiteral("Ошибка при получении обновлений (u)"), false, true);
    }
}

bool TFTPUtil::LinkInPlace(const QString &Local, const QString &What)
{
    const QFileInfo info(Local);
    if (!info.isSymLink())
        return false;
    ++FailedFiles;
    CountFailure(TFailure::FileLeft);
    Log(What + Local + QStringLiteral(" не записан: на его месте символическая ссылка"), false, true);
    return true;
}

// Brings LocalDir up to date with RemoteDir: the files of one level first, then each subfolder by
// recursion with Depth + 1. Nothing is deleted, so a file gone from the server stays on the disk.
// Each level has its own try, so an error in one subfolder leaves its siblings to be fetched.
// LocalDir must end with "/", because names are appended to it directly.
void TFTPUtil::MirrorFolder(const QString &LocalDir, const QString &RemoteDir, int Depth)
{
    // A folder that leads back to itself on the server (a link) ends here.
    if (Depth > MaxMirrorDepth) {
        ++FailedFiles;
        CountFailure(TFailure::FolderLeft);
        Log(QStringLiteral("Каталог ") + RemoteDir.trimmed() +
                QStringLiteral(" не получен: каталоги вложены друг в друга глубже %1 уровней").arg(MaxMirrorDepth),
            false, true);
        return;
    }
    try {
        // Nothing is written through a link to somewhere else.
        if (LinkInPlace(LocalDir.chopped(LocalDir.endsWith(QLatin1Char('/')) ? 1 : 0), QStringLiteral("Каталог ")))
            return;
        if (!QDir().mkpath(LocalDir))
            throw std::runtime_error("mkpath");
        QList<TFTPListItem> items;
        switch (ListFolder(RemoteDir, items)) {
        case TFTPSend::lrNoFolder:
            if (TerminationRequest::WorkStopped())
                return;
            CountFailure(TFailure::FolderLeft);
            Log(QStringLiteral("Удаленный каталог не открыт ") + RemoteDir.trimmed() + QStringLiteral(" (") +
                    FTP.ResultString() + QLatin1Char(')'),
                false, true);
            return;
        case TFTPSend::lrFailed:
            return;
        case TFTPSend::lrOk:
            break;
        }
        QStringList folders;
        for (const TFTPListItem &item : std::as_const(items)) {
            if (Stopped())
                return;
            const QString name = item.FileName.trimmed();
            // A name from the server stays a plain name inside LocalDir.
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
                item.FileName.contains(QLatin1Char('/')) || item.FileName.contains(QLatin1Char('\\'))) {
                CountFailure(TFailure::FileLeft);
                Log(QStringLiteral("Недопустимое имя файла на сервере: ") + item.FileName, false, true);
                continue;
            }
            if (item.Directory) {
                folders << name;
                continue;
            }
            const QString local = LocalDir + name;
            if (LinkInPlace(LocalDir + item.FileName, QStringLiteral("Файл ")))
                continue;
            // Days in local time are compared, not hours: a server file of 14 December 18:00 does
            // not replace a local one of 14 December 09:00, but one of 15 December does. An
            // invalid local time leads to a download.
            const QDateTime localTime = GetFileDate(local);
            // A listing without a time stamp gives nothing to compare: the local copy is kept.
            if (localTime.isValid() && (!item.FileTime.isValid() ||
                                        item.FileTime.toLocalTime().date() <= localTime.toLocalTime().date()))
                continue;
            const QString target = LocalDir + item.FileName;
            if (!FetchFile(item, RemoteDir + QLatin1Char('/') + item.FileName, target))
                continue;
            Log(QStringLiteral("Получен файл ") + item.FileName);
        }
        for (const QString &name : std::as_const(folders))
            if (!Stopped())
                MirrorFolder(LocalDir + name + QLatin1Char('/'), RemoteDir + QLatin1Char('/') + name, Depth + 1);
    } catch (const std::exception &) {
        CountFailure(TFailure::FolderLeft);
        Log(QStringLiteral("Ошибка при обработке каталога ") + RemoteDir.trimmed(), false, true);
    }
}

// Builds the report: product header, supplier price table, then table dumps and the metadata.
// Throws without a database connection or when the suppliers cannot be read; the lines gathered so
// far are then lost, and SendReport carries on.
QStringList TFTPUtil::ReportLines()
{
    const TFormatSettings &fs = FormatSettings();
    const QDateTime now = QDateTime::currentDateTime();
    QStringList lines;
    lines << QStringLiteral("[Product]")
          << QStringLiteral("ProductName: ") + (GlobalVars ? GlobalVars->ProductName : QString())
          << QStringLiteral("Version    : v1.") + QString::number(GlobalVars ? GlobalVars->Version : 0)
          << QStringLiteral("Send Date  : ") + fs.DateToStr(now.date())
          << QStringLiteral("Send Time  : ") + fs.TimeToStr(now.time()) << QStringLiteral("[Price]");
    const auto row = [](const QStringList &cells) {
        // One width per column: a row of more than six cells would read past the array.
        static const int widths[] = {10, 25, 10, 10, 10, 10};
        QStringList padded;
        for (int i = 0; i < cells.size(); ++i)
            padded << PadRight(cells[i], widths[i]);
        return padded.join(QStringLiteral(" | "));
    };
    lines << row({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("lastpricedate").left(10),
                  QStringLiteral("lastpricetime").left(10), QStringLiteral("lastpricecount").left(10),
                  QStringLiteral("sactive")});
    if (!DBModule || !DBModule->IsConnected())
        throw std::runtime_error("нет соединения с базой данных");
    std::unique_ptr<TIBQuery> q = DBModule->ReadQuery(QStringLiteral(
        "SELECT ID, NAME, LASTPRICEDATE, LASTPRICETIME, LASTPRICECOUNT, SACTIVE FROM SUPPLIER ORDER BY NAME"));
    if (!q)
        throw std::runtime_error("список поставщиков не прочитан");
    for (; !q->Eof(); q->Next())
        lines << row({q->FieldByName(QStringLiteral("ID")).AsString(), q->FieldByName(QStringLiteral("NAME")).AsString(),
                      fs.DateToStr(q->FieldByName(QStringLiteral("LASTPRICEDATE")).AsDate()),
                      fs.TimeToStr(q->FieldByName(QStringLiteral("LASTPRICETIME")).AsTime()),
                      q->FieldByName(QStringLiteral("LASTPRICECOUNT")).AsString(),
                      q->FieldByName(QStringLiteral("SACTIVE")).AsString()});
    q->Close();
    TIBExtract extract(&DBModule->IBDatabase, &DBModule->IBTransactionRead);
    lines << extract.TableData(QStringLiteral("POINTS"));
    lines << extract.TableData(QStringLiteral("POINTSCODE"));
    // Mailbox passwords stay at the workstation.
    lines << extract.TableData(QStringLiteral("SUPPLIER"), {QStringLiteral("EMAILPASS")});
    lines << extract.Metadata();
    return lines;
}

namespace {

// setup.ini without the keys that hold passwords, for the report.
void WriteSetupWithoutPasswords(const QString &Source, const QString &Dest)
{
    QStringList lines;
    for (const QString &line : LoadTextLines(Source)) {
        // The key ends at the first "=", so "Pass=a=b" gives "Pass". Lines without "=", such as
        // section headings, are kept.
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (line.contains(QLatin1Char('=')) && TIniFile::IsPasswordKey(key))
            continue;
        lines << line;
    }
    SaveTextLines(Dest, lines);
}

} // namespace

// Writes the report, packs it with the logs and settings, and uploads the archive. Each stage has
// its own try, so without a database the packing and the upload are still attempted.
void TFTPUtil::SendReport()
{
    const QString temp = GlobalVars ? GlobalVars->TempPath : QString();
    const QString app = GlobalVars ? GlobalVars->AppPath : QString();
    const QString report = temp + QStringLiteral("report.txt");
    const QString archive = temp + QStringLiteral("report.zip");
    try {
        QDir().mkpath(temp);
        SaveTextLines(report, ReportLines());
    } catch (const std::exception &e) {
        CountFailure(TFailure::Other);
        Log(QStringLiteral("Ошибка при созданиии report.txt (rep) ") + DBErrorText(e), false, true);
    }
    try {
        QStringList files;
        if (QFileInfo::exists(report))
            files << report;
        ImpExpLog::Flush(); // the report carries the exchange log up to this line
        for (const char *name : {"ErrorLog.txt", "ImpExpLog.txt", "UpdateLog.txt"})
            files << app + QLatin1String(name);
        // The archive gets this filtered copy, not the file in AppPath. A copy from an earlier run
        // is removed first, so that it is not packed when setup.ini is gone, and the new one is
        // removed after packing.
        const QString setup = temp + QStringLiteral("setup.ini");
        QFile::remove(setup);
        if (QFileInfo::exists(app + QStringLiteral("setup.ini")))
            WriteSetupWithoutPasswords(app + QStringLiteral("setup.ini"), setup);
        files << setup << app + QStringLiteral("convert.ini");
        ZipFiles(archive, files);
        QFile::remove(setup);
    } catch (const std::exception &e) {
        CountFailure(TFailure::Other);
        Log(QStringLiteral("Ошибка при архивации report.zip (rep) ") + QString::fromStdString(e.what()), false, true);
    }
    try {
        // When "clients" cannot be entered the report is left out quietly: no log line and no
        // failure counted here.
        if (!FTP.FolderExists(QStringLiteral("clients")))
            return;
        const QStringList folder = ClientFolder();
        // The target is for example "clients/7/front_desk/report.zip". An upload that failed
        // during a stop is not counted as a failure.
        if (!FTP.StoreFile(archive, QStringLiteral("clients/") + folder.join(QLatin1Char('/')) +
                                        QStringLiteral("/report.zip")) &&
            !TerminationRequest::WorkStopped()) {
            CountFailure(TFailure::ReportNotSent);
            Log(QStringLiteral("Ошибка при отправке report.zip (rep) ") + FTP.ResultString(), false, true);
        }
    } catch (const std::exception &e) {
        CountFailure(TFailure::ReportNotSent);
        Log(QStringLiteral("Ошибка при отправке report.zip (rep) ") + QString::fromStdString(e.what()), false, true);
    }
}

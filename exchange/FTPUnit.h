// Exchange with the maker's FTP server: the update archive of the next version, the mirrored content
// folders of the data folder and the uploaded report archive.
#pragma once
#include "exchange/CurlSetUp.h"
#include "exchange/FTPListing.h"
#include "core/LogProgress.h"

#include <QString>
#include <QStringList>

// The FTP client: one connection, kept between the calls, over libcurl. The password is handed to
// the library only, never put into an address, a text or a log.
class TFTPSend {
public:
    enum TListResult { lrOk, lrNoFolder, lrFailed };

    TFTPSend();
    ~TFTPSend(); // logs out
    TFTPSend(const TFTPSend &) = delete;
    TFTPSend &operator=(const TFTPSend &) = delete;

    QString TargetHost;
    int TargetPort = 21;
    QString UserName;
    QString Password;
    int Timeout = 10000; // milliseconds without progress before a transfer is given up
    bool RequireTLS = false;
    // The largest file RetrieveFile takes, whatever the listing says; 0: no bound.
    qint64 MaxFileBytes = 0;

    // Called with the byte count of every piece read or written.
    std::function<void(qint64 Bytes)> OnStatus;

    bool Login();
    void Logout();
    // The entries of a folder (a path below the server root, "" for the root).
    TListResult List(const QString &Folder, QList<TFTPListItem> &Items);
    // Whether the folder exists and can be entered.
    bool FolderExists(const QString &Folder);
    // Downloads into a temporary file beside LocalFile that replaces it only when complete (and of
    // ExpectedSize bytes when that is not negative), with Time as its modification time when valid.
    // Only a regular file is replaced: a link or a folder in LocalFile's place is refused. A file past
    // MaxFileBytes is refused as soon as that is known, nothing of it left on the disk.
    bool RetrieveFile(const QString &RemoteFile, const QString &LocalFile, qint64 ExpectedSize = -1,
                      const QDateTime &Time = {});
    // Why a file past MaxBytes is refused.
    static QString TooLargeText(qint64 MaxBytes);
    // Uploads LocalFile; missing folders of the remote path are made.
    bool StoreFile(const QString &LocalFile, const QString &RemoteFile);

    // The last reply of the server, or the failure of the last call told in Russian.
    QString ResultString() const { return FResultString; }
    // The server refused the user name or the password.
    bool LoginRefused() const { return FConnection.LastCode() == CURLE_LOGIN_DENIED; }
    // The session goes in the clear, for the server offers no TLS.
    bool Plain() const { return FConnection.Plain(); }
    // The login failed because the server announced TLS and then refused it: no user name went.
    bool TlsRefused() const { return FConnection.TlsRefused(); }
    const TCurlPeer &Peer() const { return FConnection.Peer; }
    // Milliseconds the requests that failed took since the login.
    qint64 FailedTime() const { return FFailedMs; }

private:
    bool Perform(const QString &Path);
    void Reset();

    TCurlConnection FConnection;
    QString FResultString;
    qint64 FFailedMs = 0;

    friend struct TFTPSendCallbacks;
};

class TFTPUtil {
public:
    TFTPUtil();
    ~TFTPUtil();

    TLogEvent OnLog;
    TProgressEvent OnProgress; // downloads drive it
    TFTPSend FTP;
    bool Busy = false;
    // Listings and downloads that failed in the run (each with its error line).
    int FailedFiles = 0;
    // Once the failed requests of a run have taken this many time-outs, the run stops.
    static constexpr int RunBoundTimeouts = 3;
    // Update archives are fetched only for an Update that can check them (one built with a key).
    static bool UpdatesAccepted;

    // The whole run: log in, archive, folders, report, log out.
    void CheckUpdates();
    // "tolvaro1." + (Version + 1) + ".zip" with its signature, into DBFilesPath + "updates/".
    void GetUpdateArchive();
    // One-way copy of a server folder tree (RemoteDir below the root) into LocalDir, at most
    // MaxMirrorDepth folders deep; no file past FTP.MaxFileBytes (setup.ini [FTP] MaxDownloadMB).
    void MirrorFolder(const QString &LocalDir, const QString &RemoteDir, int Depth = 0);
    static constexpr int MaxMirrorDepth = 8;
    // Writes report.txt, packs report.zip and uploads it below "clients".
    void SendReport();
    void Log(const QString &Message, bool Header = false, bool Error = false);

    QString UpdateArchiveName() const;
    // The installation's two-level folder below "clients".
    QStringList ClientFolder() const;
    // The text of report.txt (lines without line ends).
    QStringList ReportLines();

private:
    void SockStatus(qint64 Bytes);
    void StartProgress(qint64 Size);
    // A failed download is an error line naming the file.
    bool FetchFile(const TFTPListItem &Item, const QString &Remote, const QString &Local);
    // A symbolic link in Local's place: refused, counted and logged ("Файл "/"Каталог " + Local ...).
    bool LinkInPlace(const QString &Local, const QString &What);
    // The listing of a server folder; a failure is an error line naming the folder.
    TFTPSend::TListResult ListFolder(const QString &Folder, QList<TFTPListItem> &Items);
    // A termination request, the user's stop, or failed requests past the run's bound (told once by a
    // line): nothing more is asked of the server.
    bool Stopped();

    TThrottledProgress FProgress{OnProgress};
    int FProgressMax = 0;
    int FProgressPos = 0;
    bool FGaveUp = false;
};

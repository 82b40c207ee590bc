// The one libcurl set-up of the mail and FTP clients: time-outs, TLS (taken when the server offers it,
// always verified), the server's last reply, a transfer stopped by a termination request, and the
// failures told in Russian with the server's reply or the detail in parentheses.
#pragma once
#include "core/LogProgress.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <curl/curl.h>

enum class TCurlProtocol { POP3, SMTP, FTP };

// The TLS settings every connection shares.
struct TCurlTls {
    // PEM file the servers' certificates are checked against; empty: the system's certificate store.
    QString CaFile;
    // Ports on which a connection is TLS from its first byte (pop3s, smtps, ftps).
    int ImplicitPop3 = 995;
    int ImplicitSmtp = 465;
    int ImplicitFtp = 990;

    int ImplicitPort(TCurlProtocol Protocol) const;
};
TCurlTls &CurlTls();
// The PEM file the servers' certificates are checked against: CurlTls().CaFile, else setup.ini [Mail]
// TLSCAFile; empty: the system's certificate store.
QString CaFile();

// Where and how one client connects.
struct TCurlPeer {
    TCurlProtocol Protocol = TCurlProtocol::POP3;
    QString Host;
    int Port = 0;
    QString UserName; // empty: no login
    QString Password;
    int TimeoutSeconds = 60; // to connect, for a reply, and without progress (at most MaxTimeoutSeconds)
    bool RequireTLS = false; // a server without TLS is refused
    bool TlsFromStart = false; // TLS from the first byte whatever the port (pop3s://, smtps://, ftps://)
};

// A server as the settings give it: "host", "host:port", or with its protocol's scheme in front,
// "pop3s://host:port", "smtps://", "ftps://" for a server that speaks TLS from its first byte on any
// port ("pop3://", "smtp://", "ftp://": the plain protocol). Port 0: the field names none.
struct TServerAddress {
    QString Host;
    int Port = 0;
    bool TlsFromStart = false;
};
TServerAddress ParseServerAddress(TCurlProtocol Protocol, const QString &Field);
// The port of a server field, else PortField when it names one (the plain protocol's usual port does
// not count for a server marked TLS from the start), else the protocol's usual port.
int ServerPort(TCurlProtocol Protocol, const TServerAddress &Address, const QString &PortField);

// The one time-out of POP3, SMTP and FTP (setup.ini [Mail] POP3TimeOut), in milliseconds; whatever
// the setting, a peer waits at most MaxTimeoutSeconds.
int NetworkTimeoutMs();
constexpr int MaxTimeoutSeconds = 120;

// "Сервер не найден (nohost.example)" and the like: the Russian text of a libcurl failure followed by the
// technical text in parentheses: a server's reply or a Russian text as it is, the library's English words
// by their Russian reading (CurlLibraryText; dropped when none fits, a general failure then gets its
// number). ServerRefused: the server refused a command, which names a failure that has no text of its own.
QString CurlErrorText(CURLcode Code, const QString &Technical, bool ServerRefused = false);
// The Russian reading of what libcurl or the TLS library says of a failure ("Could not resolve host: x":
// "x"); a server's reply or a Russian text comes back as it is; "" for words no reading covers.
QString CurlLibraryText(const QString &Technical);

// How long a mail server may take to answer the end of a message (RFC 5321, 4.5.3.2.6): setup.ini
// [Mail] SMTPDataEndSeconds (default SmtpDataEndSeconds), 1 to 3600 seconds.
constexpr int SmtpDataEndSeconds = 600;
int SmtpDataEndWait();

// A server's refusal told in Russian, from its code (SMTP, FTP; the command it answered, RCPT or CWD, may
// refine it) or from the command it answered (POP3), with the server's own text beside it, or only its code
// when it says nothing more: "Адрес получателя отклонён сервером (550 5.1.1 Recipient rejected)",
// "Сервер не выдал список сообщений (-ERR locked)", "Сервер отказал (код 599)".
QString RefusalText(TCurlProtocol Protocol, const QString &Command, const QString &Reply);

// One easy handle with the set-up above. The handle keeps its connection between transfers until
// Close or Drop. On the main thread of an application a transfer is driven from the event loop: the
// windows repaint and take their events (a termination request among them) while it runs.
class TCurlConnection {
public:
    TCurlConnection();
    ~TCurlConnection(); // QUIT on the open connection
    TCurlConnection(const TCurlConnection &) = delete;
    TCurlConnection &operator=(const TCurlConnection &) = delete;

    TCurlPeer Peer;
    // Seconds the reply to the end of an upload is awaited at most (SMTP: SmtpDataEndWait()), counted
    // from the moment the whole upload went; 0: as any reply. Set before Reset. Every other wait stays
    // within Peer.TimeoutSeconds of silence.
    int FinalReplySeconds = 0;

    CURL *Handle() const { return FCurl; }
    // Every option back to the set-up for Peer; the open connection stays.
    void Reset();
    // The address of a path below the server ("/" or "/INBOX/3"): scheme, host and port.
    QByteArray Url(const QByteArray &Path) const;
    // One transfer on the path; nothing is sent after a termination request.
    CURLcode Perform(const QByteArray &Path);
    // Logs out (QUIT) and forgets the connection.
    void Close();
    // Forgets the connection without a word to the server, so that nothing it was asked takes effect.
    void Drop();
    // Cuts the open connection at once, also inside a transfer: nothing more goes to the server or is
    // awaited from it (no QUIT), and what it was sending is not taken.
    void Cut();

    CURLcode LastCode() const { return FLastCode; }
    // Number of connections the last transfer opened.
    long Connects() const;
    // The last reply line of the server in the last transfer, and the last one refusing something
    // (4xx, 5xx, -ERR).
    QString LastReply() const { return FLastReply; }
    QString LastRefusal() const { return FLastRefusal; }
    // The last refusal told in Russian with the server's words (RefusalText); empty when nothing was refused.
    QString Refusal() const;
    // The failure of the last transfer told in Russian; the server's refusal, the library's detail or
    // its general text in parentheses.
    QString ErrorText() const;
    // Whether the connection runs over TLS from its start (marked so, or the implicit TLS port).
    bool Implicit() const;
    // The last transfer connected and timed out before the server said a word: the hint that it may
    // expect TLS from the first byte, and how to say so in the server field; empty otherwise.
    QString TlsFromStartHint() const;
    // The open connection goes without TLS, for the server offers none (mail: announces no STLS or
    // STARTTLS; FTP: refuses AUTH TLS and AUTH SSL and lists no AUTH in its reply to FEAT).
    bool Plain() const { return FPlain; }
    // What the server announced in its reply to CAPA (POP3), first words upper-cased ("TOP", "UIDL");
    // empty when it announced nothing.
    QStringList Capabilities() const { return FCapabilities; }
    // The last transfer failed because the server announced TLS and then refused it: nothing more went.
    bool TlsRefused() const;
    // The size of the next transfer's upload: once that much went to the server, the reply to it is
    // awaited (FinalReplySeconds).
    void ExpectUpload(qint64 Bytes) { FUploadSize = Bytes; }
    // The last transfer handed its whole upload over and ended without the server's reply to it:
    // whether the server took it is not known.
    bool ReplyMissing() const { return FUploadEnded && !FFinalReply; }
    // The server accepted the whole upload (its reply to it was a positive one), whatever came after.
    bool UploadAccepted() const { return FUploadEnded && FFinalReply && FFinalReplyText.startsWith(QLatin1Char('2')); }
    // The user's stop while the reply to a whole upload is awaited does not cut the transfer: the reply is
    // awaited within its bound and the transfer ends as it would. Called once when that happens, with the
    // seconds the reply may still take.
    std::function<void(int SecondsLeft)> OnStopDeferred;
    // The session's last word (QUIT) goes also after the user's stop, not after a termination request.
    bool Ending = false;

private:
    CURLcode Transfer();
    // CURLOPT_USE_SSL for the next connection.
    long TlsUse() const;
    // A server that announced no TLS (FTP: asked by FEAT): the transfer is made again in the clear, once;
    // an FTP server that announced it is marked as refusing it.
    bool RetryPlain();
    // A termination request, or the user's stop unless a whole upload awaits its reply: the transfer ends now.
    bool StopNow();
    void Forget(bool Quietly);
    // No byte moved for Peer.TimeoutSeconds outside the wait for the final reply.
    bool Silent() const;
    // The final reply has been awaited for FinalReplySeconds.
    bool Overdue() const;
    // Stops waiting for a server that keeps silent: the connection is cut.
    void GiveUpReply();
    // Inside the library's own wait for the final reply: the events of the windows meanwhile.
    void AwaitFinalReply();
    static int Debug(CURL *, curl_infotype Type, char *Data, size_t Size, void *User);
    static int Progress(void *User, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int SocketOpened(void *User, curl_socket_t Socket, curlsocktype);
    static int SocketClosing(void *User, curl_socket_t Socket);

    CURL *FCurl = nullptr;
    CURLM *FMulti = nullptr; // holds the connection between the transfers of the event-driven form
    curl_socket_t FSocket = CURL_SOCKET_BAD; // the open connection's socket
    QByteArray FUser, FPass, FCaFile; // kept for the library while the handle uses them
    QString FLastReply, FLastRefusal;
    QStringList FCapabilities;
    QString FFinalReplyText; // the server's reply to the whole upload
    QString FLastCommand, FRefusedCommand; // names of commands only, never their arguments
    CURLcode FLastCode = CURLE_OK;
    bool FReceived = false; // the server sent something in the last transfer
    char FErrorBuffer[CURL_ERROR_SIZE] = {};
    qint64 FLastTraffic = 0;  // monotonic milliseconds
    qint64 FUploadSize = 0;
    qint64 FUploadSent = 0;
    qint64 FUploadEndedAt = 0; // monotonic milliseconds
    qint64 FPerformStart = 0; // of the running curl_multi_perform call; 0 outside it
    bool FUploadEnded = false;
    bool FFinalReply = false;
    bool FSilent = false;
    bool FStopDeferred = false;
    bool FPlain = false;    // the open connection is known to go in the clear
    bool FTlsAsked = false; // TLS asked of a server that announced it (STLS, STARTTLS; FTP: AUTH in FEAT)
    int FAuthRefusals = 0;  // FTP: AUTH TLS and AUTH SSL refused in the last transfer
};

// Whether an FTP server lists AUTH TLS or AUTH SSL in its reply to FEAT, asked before any login on a
// connection of its own; false when it could not be asked within TimeoutSeconds.
bool FtpAnnouncesTls(const QString &Host, int Port, int TimeoutSeconds);

// The line, once per run and server, that a session goes in the clear because the server offers no TLS.
void TellPlain(const TLogEvent &Log, const TCurlPeer &Peer);

// libcurl's global set-up, once per process.
void CurlGlobalInit();

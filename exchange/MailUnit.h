// The mail client of the data exchange: one message with at most one file sent by SMTP, and one
// POP3 mailbox fetched, sorted and stored into the suppliers' incoming folders. SMTP and POP3 run
// over libcurl, MIME over GMime. Passwords go to the library only, never into a log or a text.
#pragma once
#include "core/LogProgress.h"
#include "exchange/CurlSetUp.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class TMessItem;
class TFileWriter;
struct _GMimeMessage;
struct _GMimePart;

// The addresses of a header text ("Name <a@b>, c@d"), without names; a text that parses to none
// gives itself trimmed (when not empty).
QStringList MailAddresses(const QString &Text);
// The items of a recipient text split at commas outside double quotes, each reduced to its
// address; empty items kept.
QStringList MailRecipients(const QString &Text);

// A parsed MIME message.
class TMimeMess {
public:
    TMimeMess();
    ~TMimeMess();
    TMimeMess(const TMimeMess &) = delete;
    TMimeMess &operator=(const TMimeMess &) = delete;

    // False when the text is no message at all.
    bool Parse(const QByteArray &Text);
    // The same for a message in a file, which is read as needed and never held whole; false too when
    // the file cannot be opened.
    bool ParseFile(const QString &FileName);
    QString Subject() const;
    QString From() const;
    QString ReplyTo() const;
    QString MessageID() const; // without angle brackets
    QDateTime Date() const;    // local; invalid when missing or unreadable
    // A part that carries a file name, valid while its message is.
    struct TFile {
        QString Name; // as sent
        _GMimePart *Part = nullptr;
        // The content decoded (transfer encoding undone) a piece at a time; a content that cannot be
        // read raises.
        void Decode(const std::function<void(const char *Data, qint64 Size)> &Piece) const;
    };
    // Every part that carries a file name, in nested multiparts and attached messages too.
    QList<TFile> Attachments() const;
    // The same with each part's decoded bytes, for a message held in memory.
    QList<QPair<QString, QByteArray>> Files() const;

    // The header fields of a message read line by line, for a header the parser refused.
    static void ScanHeader(const QByteArray &Text, TMessItem &Item);

private:
    _GMimeMessage *FMessage = nullptr;
};

// The POP3 dialogue on one connection. Commands after a lost connection fail without reconnecting.
class TPOP3Send {
public:
    TPOP3Send();
    ~TPOP3Send(); // QUIT when still connected
    TPOP3Send(const TPOP3Send &) = delete;
    TPOP3Send &operator=(const TPOP3Send &) = delete;

    QString TargetHost;
    QString TargetPort = QStringLiteral("110");
    QString UserName;
    QString Password;
    int Timeout = 10000; // milliseconds
    bool RequireTLS = false;
    std::function<void(qint64 Bytes)> OnStatus;

    bool Login();
    bool List();
    bool Stat();
    int StatCount() const { return FStatCount; }
    // Size of message N from the last List, else from "LIST N"; -1 when unknown.
    qint64 ListSize(int N);
    bool Top(int N, int Lines);
    // The server has no TOP: it said so in its capabilities, or refused the command (which ended the
    // session; Logout and Login start another).
    bool NoTop() const { return FNoTop; }
    // The message written into Into as it arrives (FullResult stays empty). Should Into fail, the rest
    // of the message is read and dropped, so that the session goes on, and the failure is the result.
    bool Retr(int N, TFileWriter &Into);
    bool Dele(int N);
    // QUIT, also after the user's stop: the deletions take effect when the server says so (true); the
    // connection ends either way. Its reply or failure in ResultString().
    bool Logout();
    // Drops the connection without QUIT: none of its deletions takes effect.
    void Abort();
    bool Connected() const { return FConnected; }
    // The session ended because the server refused the last command: the library closes it (QUIT)
    // after a refusal, so nothing more is asked on it.
    bool Refused() const { return FRefused; }
    // The session goes without TLS, for the server offers none.
    bool Plain() const { return FConnection.Plain(); }
    const TCurlPeer &Peer() const { return FConnection.Peer; }
    // The server refused the user name or the password.
    bool LoginRefused() const { return FConnection.LastCode() == CURLE_LOGIN_DENIED; }

    // The server's reply to the last command, or its failure told in Russian.
    QString ResultString() const { return FResultString; }
    QByteArray FullResult; // the body of the last multi-line reply

private:
    bool Command(const QByteArray &Request, bool Body, const QByteArray &Path = "/");
    TCurlConnection FConnection;
    bool FConnected = false;
    bool FDropped = false; // after Abort: no command reaches the server again
    bool FRefused = false;
    bool FNoTop = false;
    int FStatCount = 0;
    QHash<int, qint64> FSizes; // from the last List
    TFileWriter *FInto = nullptr; // where the body of the running RETR goes
    qint64 FBodySize = 0;         // bytes of the running reply's body
    QString FWriteError;          // why FInto failed
    QString FResultString;
    friend struct TPOP3Callbacks;
};

class TMailUtil {
public:
    TLogEvent OnLog;
    TProgressEvent OnProgress; // transfers drive it
    bool Busy = false;
    QString LastSendError;   // why the last SendMail failed (empty after a success)
    // The last SendMail handed the whole message over and had no reply to it: it may have arrived.
    bool LastSendNoReply = false;
    // When the last SendMail handed the letter's end over (invalid when it never did).
    QDateTime LastLetterWent;
    // Asked once, just before the end of a letter goes to the server: "" lets it end; otherwise the
    // letter is given up there (the server stores nothing) and the text is why (LastSendError).
    std::function<QString()> BeforeLetterEnd;

    bool SendMail(const QString &SmtpHost, const QString &Port, const QString &UserName, const QString &Password,
                  const QString &Subject, const QString &ToAddress, const QString &FromAddress, const QString &Body,
                  const QString &FileName);
    void ReceiveMail(int SupplierID, const QString &PopHost, const QString &PopPort, const QString &UserName,
                     const QString &Password, bool OwnMailbox);
    bool SendToRaw(const QString &FromAddress, const QString &ToAddress, const QString &SmtpHost, const QString &Port,
                   const QByteArray &Message, const QString &UserName, const QString &Password);
    void ReceiveMessage(TPOP3Send &Pop3, TMessItem &Item, bool DeleteAfter);
    // The header of message N into Item: by TOP, or from the letter itself (RETR) on a server without
    // TOP. False when the session ended (its failure in Pop3.ResultString()).
    bool ReadHeader(TPOP3Send &Pop3, TMessItem &Item);
    // Folder + Name when free, otherwise folder + "<n>_" + Name with the smallest free n; a name too
    // long for the file system is shortened, keeping its extension.
    static QString MakeUniqueFileName(const QString &Folder, const QString &Name);
    // The encoded message SendMail sends: multipart/mixed with a CP1251 text part and the file.
    static QByteArray ComposeMessage(const QString &Subject, const QString &ToAddress, const QString &FromAddress,
                                     const QString &Body, const QString &FileName);
    void Log(const QString &Message, bool Header = false, bool Error = false);

private:
    void SockStatus(qint64 Bytes);
    void StartProgress(qint64 Max);
    // Registers the identifiers of the messages received on this connection; false when that failed.
    bool RegisterReceived();
    TThrottledProgress FProgress{OnProgress}; // pumps events a few times a second
    int FProgressMax = 0;
    qint64 FProgressPos = 0;
    // Ends a session still open with QUIT (not once the program is closing); then tells which letters
    // left the server, or that they stay there until the next receive deletes them.
    void EndSession(TPOP3Send &Pop3);
    QStringList FReceived; // identifiers to register before the deletions take effect
    QList<int> FDeleted;   // letters the server was asked to delete in this session
    QStringList FSwept;    // folders cleared of what killed runs left unfinished, in this receive
};

// Mail servers on loopback for the mail tests: aiosmtpd storing what it receives, dovecot's POP3
// server over a maildir of fixture messages, and a proxy that cuts a retrieval short.
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include "exchange/ScriptServer.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// Messages received by the SMTP server: <n>.eml with <n>.env (MAIL FROM, then the recipients).
class TSmtpServer : public TScriptServer {
public:
    explicit TSmtpServer(const QString &Folder, const QStringList &Extra = {})
        : TScriptServer(QStringLiteral(MAIL_SCRIPTS_DIR "/smtp_server.py"), QStringList{"--dir", Folder} + Extra),
          FFolder(Folder)
    {
    }
    // Counts only the .eml files, so the .env file beside each message does not double the result.
    int Count() const { return int(QDir(FFolder).entryList({"*.eml"}, QDir::Files).size()); }
    QByteArray Data(int N) const { return ReadAll(FFolder + QStringLiteral("/%1.eml").arg(N)); }
    QStringList Envelope(int N) const
    {
        // Dropping empty parts removes the one after a final line break; entry 0 is the sender,
        // the recipients follow.
        return QString::fromUtf8(ReadAll(FFolder + QStringLiteral("/%1.env").arg(N))).split('\n', Qt::SkipEmptyParts);
    }
    // A file that cannot be opened reads as empty, so callers cannot tell it from an empty one.
    // TPop3Server::Log uses this too.
    static QByteArray ReadAll(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QString FFolder;
};

// dovecot's POP3 server with its own configuration, password file and maildir in a temporary folder.
class TPop3Server {
public:
    TPop3Server(const QString &User, const QString &Password) : FUser(User)
    {
        // QTemporaryDir creates its folder for the owner alone; 0755 lets the other accounts that
        // dovecot uses under root pass through it.
        Root = FDir.path();
        ::chmod(Root.toLocal8Bit().constData(), 0755);
        // A maildir consists of these three folders; Add delivers into new.
        for (const char *sub : {"new", "cur", "tmp"})
            QDir().mkpath(MailDir() + QLatin1String(sub));
        QFile pw(Root + QStringLiteral("/passwd"));
        if (pw.open(QIODevice::WriteOnly))
            pw.write((User + QStringLiteral(":{PLAIN}") + Password + QStringLiteral("\n")).toUtf8());
    }
    // The server is stopped before the members go, so it no longer runs when FDir deletes its
    // folder.
    ~TPop3Server() { Stop(); }

    // Must agree with mail_location in WriteConfig, where dovecot puts the user name for %u.
    // Callers append to the result, hence the final slash.
    QString MailDir() const { return Root + QStringLiteral("/mail/") + FUser + QLatin1Char('/'); }
    // TLS with this certificate: STLS on Port, and TLS from the first byte on TlsPort. Before Start.
    void EnableTls(const QString &Cert, const QString &Key)
    {
        FCert = Cert;
        FKey = Key;
    }
    // Message files in the order the server numbers them.
    void Add(const QByteArray &Message)
    {
        // The leading number grows by one per message and keeps its width: the first file starts
        // with 1000000001, the third with 1000000003, so sorting by name gives the order of the
        // Add calls.
        QFile f(MailDir() + QStringLiteral("new/%1.M%2P1.tolvaro").arg(1000000000 + FCount + 1).arg(FCount + 1));
        ++FCount;
        if (f.open(QIODevice::WriteOnly))
            f.write(Message);
    }
    // Messages still in the mailbox.
    int Left() const
    {
        // Both folders count, because a maildir server moves a message from new to cur once it has
        // seen it.
        return int(QDir(MailDir() + "new").entryList(QDir::Files).size() +
                   QDir(MailDir() + "cur").entryList(QDir::Files).size());
    }

    // Picks a port, writes the configuration, launches dovecot and waits for its greeting, with up
    // to three attempts. False means that no account was found or no attempt led to a greeting.
    bool Start()
    {
        // As root the mailbox belongs to "nobody" and dovecot uses its own users; otherwise all of it
        // runs as the current user.
        const bool root = ::getuid() == 0;
        const passwd *owner = root ? ::getpwnam("nobody") : ::getpwuid(::getuid());
        if (!owner)
            return false;
        // The account record lies in static storage that a later lookup may overwrite, so the
        // needed values are copied out at once.
        const uid_t uid = owner->pw_uid;
        const gid_t gid = owner->pw_gid;
        const QString self = root ? QString() : QString::fromLocal8Bit(owner->pw_name);
        // Done here and not in the constructor, so that messages added before Start change owner
        // as well.
        if (root)
            Chown(Root + QStringLiteral("/mail"), uid, gid);
        for (int attempt = 0; attempt < 3 && !Port; ++attempt) {
            // Another program may take the port between this call and dovecot's own bind, so each
            // attempt picks new ports and rewrites the configuration.
            const int port = FreePort();
            TlsPort = FCert.isEmpty() ? 0 : FreePort();
            WriteConfig(port, uid, gid, self);
            EndWithTestProgram(Process);
            // With -F dovecot stays in the foreground, so Process follows the server itself and
            // not a launcher that exits at once.
            Process.start(QStringLiteral("/usr/sbin/dovecot"), {"-F", "-c", Root + QStringLiteral("/dovecot.conf")});
            if (!Process.waitForStarted(30000))
                continue;
            QElapsedTimer clock;
            clock.start();
            // Gives up after 60 seconds, or earlier when dovecot exits, for example because its
            // port was taken.
            while (clock.elapsed() < 60000 && Process.state() == QProcess::Running) {
                if (Greets(port)) {
                    // Set only after a greeting, so a nonzero Port means that the server has
                    // answered.
                    Port = port;
                    break;
                }
                // Serves as the pause between tries and returns early if the process ends.
                Process.waitForFinished(200);
            }
            // A QProcess that is still running cannot be started again, so a silent server is
            // ended before the next attempt.
            if (!Port)
                Stop();
        }
        return Port != 0;
    }
    void Stop()
    {
        if (Process.state() == QProcess::NotRunning)
            return;
        // A polite request first, which lets dovecot close its child processes; the kill follows
        // only after 20 seconds without an exit.
        Process.terminate();
        if (!Process.waitForFinished(20000)) {
            Process.kill();
            Process.waitForFinished(10000);
        }
    }
    QString Log() const { return QString::fromUtf8(TSmtpServer::ReadAll(Root + QStringLiteral("/dovecot.log"))); }

    QProcess Process;
    int Port = 0;
    int TlsPort = 0;
    QString Root;

    // A loopback port that was free a moment ago.
    static int FreePort()
    {
        // Binding to port 0 makes the system choose a free port, and getsockname tells which. The
        // result is 0 if either call fails.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(0);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

private:
    // Port and address are stored in network byte order, as the socket calls require.
    static sockaddr_in Loopback(int Port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(Port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    // The server answers a connection with "+OK" within five seconds.
    static bool Greets(int Port)
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(Port);
        bool ok = false;
        if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            pollfd p{s, POLLIN, 0};
            char buf[4] = {};
            // Waiting with poll keeps a server that accepts but stays silent from blocking recv
            // forever. Fewer than three bytes count as no greeting.
            ok = ::poll(&p, 1, 5000) == 1 && ::recv(s, buf, 3, 0) == 3 && QByteArray(buf, 3) == "+OK";
        }
        ::close(s);
        return ok;
    }
    static void Chown(const QString &Path, uid_t Uid, gid_t Gid)
    {
        ::chown(Path.toLocal8Bit().constData(), Uid, Gid);
        // Hidden entries are included, since dovecot keeps dot files in a maildir.
        if (QFileInfo(Path).isDir())
            for (const QString &e : QDir(Path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                Chown(Path + QLatin1Char('/') + e, Uid, Gid);
    }
    void WriteConfig(int Port, uid_t Uid, gid_t Gid, const QString &Self)
    {
        QFile f(Root + QStringLiteral("/dovecot.conf"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        // The "<" before each path tells dovecot to read the value from that file.
        const QString ssl = FCert.isEmpty() ? QStringLiteral("ssl = no\n")
                                            : QStringLiteral("ssl = yes\nssl_cert = <%1\nssl_key = <%2\n").arg(FCert, FKey);
        const QString pop3s = TlsPort ? QStringLiteral("  inet_listener pop3s {\n    port = %1\n    ssl = yes\n  }\n").arg(TlsPort)
                                      : QString();
        // Only numbered places such as %1 are filled in by arg; %u stays in the text for dovecot
        // to replace with the user name. IMAP gets port 0, which turns its listener off. Under
        // root the login and internal users are dovenull and dovecot, otherwise the current user
        // for both.
        f.write(QStringLiteral("protocols = pop3\nlisten = 127.0.0.1\nbase_dir = %1/run\nstate_dir = %1/state\n"
                               "log_path = %1/dovecot.log\ndisable_plaintext_auth = no\n"
                               "auth_mechanisms = plain login\nfirst_valid_uid = 0\n"
                               "mail_location = maildir:%1/mail/%u\n"
                               "default_login_user = %5\ndefault_internal_user = %6\n"
                               "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %1/passwd\n}\n"
                               "userdb {\n  driver = static\n  args = uid=%2 gid=%3 home=%1/home/%u\n}\n"
                               "service pop3-login {\n  inet_listener pop3 {\n    port = %4\n  }\n%7}\n"
                               "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n}\n")
                    .arg(Root)
                    .arg(Uid)
                    .arg(Gid)
                    .arg(Port)
                    .arg(Self.isEmpty() ? QStringLiteral("dovenull") : Self)
                    .arg(Self.isEmpty() ? QStringLiteral("dovecot") : Self)
                    .arg(pop3s)
                    .toUtf8() +
                ssl.toUtf8());
    }

    QTemporaryDir FDir;
    QString FUser;
    QString FCert, FKey;
    // Number of messages added so far; it makes the file names in Add unique and ordered.
    int FCount = 0;
};

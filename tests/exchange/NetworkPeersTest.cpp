// POP3, SMTP and FTP against the loopback servers speaking TLS with a certificate made for the test,
// and the failures a user meets told in Russian.
#include "dbmodule/DBModuleFixture.h"
#include "exchange/CurlSetUp.h"
#include "exchange/FTPUnit.h"
#include "exchange/FailureTally.h"
#include "exchange/FtpTestServer.h"
#include "exchange/MailServers.h"
#include "exchange/MailUnit.h"
#include "exchange/TestCertificate.h"

#include "core/TerminationRequest.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

const QString User = QStringLiteral("shop");
// The tests search the log for this text and fail when they find it, so it must stay a string that
// no ordinary log line contains.
const QString Password = QStringLiteral("net-secret-16180");

// Plain offers no TLS at all, Explicit starts in the clear and switches on a command of the
// client, Implicit expects the TLS handshake as the first bytes.
enum class TServerTls { Plain, Explicit, Implicit };

// One row: how the server speaks, whether its certificate is trusted, whether the setting requires
// TLS, and the failure expected (none: the exchange goes through).
struct TTlsCase {
    const char *Name;
    TServerTls Server;
    bool Trusted;
    bool Require;
    // UTF-8 text that the log must contain. An open bracket at the end means that technical
    // details follow, which are not compared. With nullptr the exchange has to succeed.
    const char *Failure;
};

// The POP3, SMTP and FTP tests all walk through these rows, so a new row has to make sense for the
// three of them. The last two rows differ in the setting alone: the same server without TLS is
// refused when TLS is required and used in the clear when it is not.
const TTlsCase TlsCases[] = {
    {"offered on the ordinary port", TServerTls::Explicit, true, false, nullptr},
    {"from the start on the implicit port", TServerTls::Implicit, true, false, nullptr},
    {"certificate not in the store", TServerTls::Explicit, false, false, "Сертификат сервера не прошёл проверку ("},
    {"required, server without", TServerTls::Plain, true, true,
     "Сервер не поддерживает защищённое соединение (TLS), а настройка требует его"},
    {"not required, server without", TServerTls::Plain, true, false, nullptr},
};

class NetworkPeersTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        // The certificate is made when the fixture is constructed, so its failure can be reported
        // only here. The assertion skips the test body, and the log gives the reason instead of a
        // row of odd TLS errors.
        ASSERT_TRUE(Cert.Ok) << Cert.Error.toStdString();
        Mail.OnLog = [this](const QString &m, bool h, bool e) {
            Lines << (h ? QStringLiteral("!") : e ? QStringLiteral("#") : QString()) + m;
        };
    }
    void TearDown() override
    {
        // CurlTls() hands out settings shared by the whole process. Without this reset the next
        // test would inherit the trusted certificate and the changed implicit ports.
        CurlTls() = TCurlTls();
        DBModuleFixture::TearDown();
    }

    // The case's trust and setting; the implicit port of Protocol made Port when the server speaks TLS
    // from the start.
    void Prepare(const TTlsCase &c, TCurlProtocol Protocol, int Port)
    {
        Lines.clear();
        // Starts from the defaults for each row; otherwise an implicit port set by an earlier row
        // would stay in force, and a later server on that port would be spoken to in TLS from the
        // start.
        CurlTls() = TCurlTls();
        CurlTls().CaFile = c.Trusted ? Cert.Cert : QString();
        // The nested conditional yields the field itself and not its value, so the assignment
        // after it changes exactly one of the three ports. The test servers listen on ports picked
        // at run time, and this is how the client learns that such a port stands for the
        // well-known implicit one.
        if (c.Server == TServerTls::Implicit) {
            (Protocol == TCurlProtocol::POP3   ? CurlTls().ImplicitPop3
             : Protocol == TCurlProtocol::SMTP ? CurlTls().ImplicitSmtp
                                               : CurlTls().ImplicitFtp) = Port;
        }
        // Mail and FTP have a setting each. Both are set, so the caller does not need to know
        // which of them its protocol reads.
        Vars->MailRequireTLS = c.Require;
        Vars->FTPRequireTLS = c.Require;
    }
    // Command line options for the FTP test server. Plain gives an empty list, which leaves the
    // server without TLS; the other two kinds differ in the first option and share certificate and
    // key.
    QStringList ServerTlsArgs(TServerTls Tls) const
    {
        if (Tls == TServerTls::Plain)
            return {};
        return {Tls == TServerTls::Implicit ? QStringLiteral("--implicit") : QStringLiteral("--tls"),
                QStringLiteral("--cert"), Cert.Cert, QStringLiteral("--key"), Cert.Key};
    }
    // Checks in every row that the password is not in the log, and the failure text only where one
    // is expected. That a row without a failure succeeded must be checked by the caller, since
    // each protocol shows success in its own way.
    void ExpectFailure(const TTlsCase &c)
    {
        const QString log = Lines.join('\n');
        EXPECT_FALSE(log.contains(Password));
        if (c.Failure) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.Failure))) << log.toStdString();
        }
    }

    TTestCertificate Cert;
    TMailUtil Mail;
    QStringList Lines;
};

TEST_F(NetworkPeersTest, Pop3TakesTlsWhenOfferedAndChecksTheCertificate)
{
    TPop3Server secure(User, Password);
    secure.EnableTls(Cert.Cert, Cert.Key);
    ASSERT_TRUE(secure.Start()) << secure.Log().toStdString();
    TPop3Server plain(User, Password);
    ASSERT_TRUE(plain.Start()) << plain.Log().toStdString();
    int logins = 0;
    for (const TTlsCase &c : TlsCases) {
        SCOPED_TRACE(c.Name);
        TPop3Server &server = c.Server == TServerTls::Plain ? plain : secure;
        // One server with TLS serves both kinds of row: it has an ordinary port, where TLS is
        // offered, and a second port with TLS from the start.
        const int port = c.Server == TServerTls::Implicit ? secure.TlsPort : server.Port;
        Prepare(c, TCurlProtocol::POP3, port);
        Mail.ReceiveMail(0, QStringLiteral("127.0.0.1"), QString::number(port), User, Password, false);
        // The mailbox is empty, so a complete exchange ends in the line about no new messages. The
        // comparison works both ways: the line must be there on success and must be missing on
        // failure.
        EXPECT_EQ(Lines.contains(QStringLiteral("Нет новых сообщений")), c.Failure == nullptr) << Lines.join('\n').toStdString();
        ExpectFailure(c);
        if (c.Server != TServerTls::Plain && !c.Failure) {
            // dovecot marks a login that came over TLS.
            ++logins;
            // The server writes its log in its own time, so the line may come after ReceiveMail
            // has returned. The count has to reach the running total, because lines of earlier
            // rows stay in the log.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return secure.Log().count(QRegularExpression(QStringLiteral("Login: user=<shop>.*, TLS"))) == logins; },
                30000))
                << secure.Log().toStdString();
        }
    }
    // Counts logins with or without TLS. Two rows of the table succeed against this server, so the
    // total is 2; a third login would mean that the name and password were sent in the clear or to
    // the server with the untrusted certificate.
    EXPECT_EQ(secure.Log().count(QStringLiteral("Login: user=<shop>")), logins) << secure.Log().toStdString();
}

TEST_F(NetworkPeersTest, SmtpTakesTlsWhenOfferedAndChecksTheCertificate)
{
    for (const TTlsCase &c : TlsCases) {
        SCOPED_TRACE(c.Name);
        // Folder and server are new in each row, so the message count starts at 0 and the expected
        // 1 cannot come from an earlier row.
        QTemporaryDir store;
        // The server requires STARTTLS before the login; the implicit one speaks nothing else.
        QStringList args = {QStringLiteral("--user"), User, QStringLiteral("--password"), Password};
        if (c.Server == TServerTls::Explicit)
            args << QStringLiteral("--starttls");
        if (c.Server == TServerTls::Implicit)
            args << QStringLiteral("--implicit");
        if (c.Server != TServerTls::Plain)
            args << QStringLiteral("--cert") << Cert.Cert << QStringLiteral("--key") << Cert.Key;
        TSmtpServer smtp(store.path(), args);
        ASSERT_GT(smtp.Port, 0);
        Prepare(c, TCurlProtocol::SMTP, smtp.Port);
        const bool sent = Mail.SendMail(QStringLiteral("127.0.0.1"), QString::number(smtp.Port), User, Password,
                                        QStringLiteral("s"), QStringLiteral("a@x.ru"), QStringLiteral("me@z.ru"),
                                        QStringLiteral("b"), {});
        EXPECT_EQ(sent, c.Failure == nullptr) << Lines.join('\n').toStdString();
        ExpectFailure(c);
        if (sent) {
            // SendMail may return before the server has stored the message, hence the wait. The
            // failed rows are checked at once.
            EXPECT_TRUE(QTest::qWaitFor([&] { return smtp.Count() == 1; }, 30000));
        } else {
            EXPECT_EQ(smtp.Count(), 0);
        }
    }
}

TEST_F(NetworkPeersTest, FtpTakesTlsWhenOfferedAndChecksTheCertificate)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("logo")));
    {
        // The block closes the file before a server reads it; until then the text could still sit
        // in the buffer of QFile.
        QFile f(root.filePath(QStringLiteral("logo/logo.bmp")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BM over the wire");
    }
    for (const TTlsCase &c : TlsCases) {
        SCOPED_TRACE(c.Name);
        // The TLS servers refuse the login and every transfer in clear.
        FtpTest::TFtpServer ftp(root.path(), 0, ServerTlsArgs(c.Server));
        ASSERT_GT(ftp.Port, 0);
        Prepare(c, TCurlProtocol::FTP, ftp.Port);
        Vars->FTPHost = QStringLiteral("127.0.0.1");
        Vars->FTPPort = ftp.Port;
        Vars->FTPUser = FtpTest::User;
        Vars->FTPPassword = FtpTest::Password;
        const QString local = Vars->DBFilesPath + QStringLiteral("logo/");
        // Removes what the row before has downloaded. Otherwise a failing row would find the old
        // file, and a successful one would prove nothing.
        QDir(local).removeRecursively();
        TFTPUtil util;
        util.OnLog = Mail.OnLog;
        util.CheckUpdates();
        QFile got(local + QStringLiteral("logo.bmp"));
        // A file that cannot be opened counts as empty, so one comparison covers both results: the
        // full text on success, and no content after a failure.
        EXPECT_EQ(got.open(QIODevice::ReadOnly) ? got.readAll() : QByteArray(),
                  c.Failure ? QByteArray() : QByteArray("BM over the wire"))
            << Lines.join('\n').toStdString();
        if (c.Failure) {
            // The reason stands in brackets inside the general line about the connection. The
            // expected text ends in an open bracket of its own, so the server's or library's
            // details may follow.
            EXPECT_TRUE(Lines.join('\n').contains(QStringLiteral("#Подключится к серверу FTP не удалось (") +
                                                  QString::fromUtf8(c.Failure)))
                << Lines.join('\n').toStdString();
        }
        EXPECT_FALSE(Lines.join('\n').contains(FtpTest::Password));
    }
}

// A server that lists AUTH TLS in its features and refuses it gets no user name; one that offers no TLS
// is met in the clear with a line once per run; the setting that requires TLS refuses both.
TEST_F(NetworkPeersTest, FtpRefusedTlsFailsBeforeTheLoginAndTheClearIsTold)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("logo")));
    const struct {
        const char *Name;
        // Announces makes the server list AUTH TLS among its features and then answer the command
        // with the 431 reply.
        bool Announces;
        bool Require;
        const char *Failure; // after the server's address; none: the run goes through in the clear
    } cases[] = {
        {"announced and refused", true, false, "Сервер отказал в защищённом соединении (TLS) (431 No TLS now.)"},
        {"announced and refused, required", true, true, "Сервер отказал в защищённом соединении (TLS) (431 No TLS now.)"},
        {"offered none", false, false, nullptr},
        {"offered none, required", false, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString commands = root.filePath(QStringLiteral("commands.txt"));
        // The server records the commands it receives in this file. A leftover of the row before
        // could show a USER that this run did not send.
        QFile::remove(commands);
        QStringList args = {QStringLiteral("--commands"), commands};
        if (c.Announces)
            args << ServerTlsArgs(TServerTls::Explicit) << QStringLiteral("--refuse") << QStringLiteral("AUTH")
                 << QStringLiteral("--reply") << QStringLiteral("431 No TLS now.");
        FtpTest::TFtpServer ftp(root.path(), 0, args);
        ASSERT_GT(ftp.Port, 0);
        Lines.clear();
        CurlTls() = TCurlTls();
        CurlTls().CaFile = Cert.Cert;
        Vars->FTPRequireTLS = c.Require;
        Vars->FTPHost = QStringLiteral("127.0.0.1");
        Vars->FTPPort = ftp.Port;
        Vars->FTPUser = FtpTest::User;
        Vars->FTPPassword = FtpTest::Password;
        const QString server = QStringLiteral("127.0.0.1:") + QString::number(ftp.Port);
        TFailureTally tally;
        {
            TFailureTallyScope run(tally);
            // Two updates inside one tally scope form one run. They show what is said once per
            // run, the warning about the clear connection, and what is said each time, the
            // failure.
            for (int i = 0; i < 2; ++i) {
                TFTPUtil util;
                util.OnLog = Mail.OnLog;
                util.CheckUpdates();
            }
        }
        const QString log = Lines.join('\n');
        QFile f(commands);
        const QStringList sent = f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split('\n') : QStringList();
        // True in one row of the four: no TLS announced and none required. In that row alone the
        // name and password may be sent.
        const bool plain = !c.Announces && !c.Require;
        // The recorded file has a command per line, so the search is for a whole line. If the file
        // cannot be read the list is empty, which fails the row where a login is expected.
        EXPECT_EQ(sent.contains(QStringLiteral("USER")) || sent.contains(QStringLiteral("PASS")), plain)
            << sent.join(' ').toStdString();
        EXPECT_EQ(Lines.filter(QStringLiteral("без шифрования")),
                  plain ? QStringList{QStringLiteral("Сервер ") + server +
                                     QStringLiteral(" не предлагает защищённое соединение (TLS): файлы передаются без "
                                                    "шифрования")}
                        : QStringList())
            << log.toStdString();
        // Each of the two updates adds one connection failure, hence 2. This is also the check for
        // the row where TLS is required and not offered, as that row gives no text to compare.
        EXPECT_EQ(tally.Count(TFailure::Connection), plain ? 0 : 2) << log.toStdString();
        if (c.Failure) {
            // The whole line is compared, with the server's address and its reply, and it must
            // come twice, once for each update.
            EXPECT_EQ(Lines.filter(QStringLiteral("#Подключится")),
                      QStringList(2, QStringLiteral("#Подключится к серверу FTP не удалось (") + server +
                                         QStringLiteral(": ") + QString::fromUtf8(c.Failure) + QLatin1Char(')')))
                << log.toStdString();
        }
        EXPECT_FALSE(log.contains(FtpTest::Password));
    }
}

// A loopback port that accepts connections (the kernel completes them) and never says a word.
class TSilentPort {
public:
    // Port 0 in the zeroed address lets the system choose a free port on the loopback address, and
    // getsockname then tells which one it was. If any of the calls fails Port stays 0, so a test
    // has to check that it is above 0 before using it.
    TSilentPort()
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(FSocket, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(FSocket, 8) == 0 &&
            ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            Port = ntohs(a.sin_port);
    }
    ~TSilentPort() { ::close(FSocket); }
    // Lends the listening socket to a caller that wants to accept on it. It stays owned by this
    // object, which closes it in the destructor.
    int Socket() const { return FSocket; }
    int Port = 0;

private:
    int FSocket = -1;
};

TEST_F(NetworkPeersTest, FailuresAreToldInRussianWithTheTechnicalText)
{
    TPop3Server pop(User, Password);
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    QTemporaryDir store, root;
    TSmtpServer smtp(store.path(), {QStringLiteral("--user"), User, QStringLiteral("--password"), Password});
    ASSERT_GT(smtp.Port, 0);
    FtpTest::TFtpServer ftp(root.path());
    ASSERT_GT(ftp.Port, 0);
    TSilentPort silent;
    ASSERT_GT(silent.Port, 0);
    // No server is started on this port, so a connection to it is refused at once. That is a
    // different failure from the silent port, where the connection succeeds and the answer never
    // comes.
    const int closed = TPop3Server::FreePort();

    // Servers answer a wrong password only after a pause: the short time-out is for the silent port.
    struct TFailure {
        const char *Name;
        QString Host;
        // A function, because the port depends on the protocol where a real server is used. The
        // rows for the closed and the silent port give the same number for all three.
        std::function<int(TCurlProtocol)> Port;
        bool WrongPassword;
        const char *Text;
        int TimeoutMs = 20000;
    };
    const auto serverPort = [&](TCurlProtocol p) {
        return p == TCurlProtocol::POP3 ? pop.Port : p == TCurlProtocol::SMTP ? smtp.Port : ftp.Port;
    };
    const QList<TFailure> failures = {
        {"host not found", QStringLiteral("nohost.invalid"), serverPort, false, "Сервер не найден ("},
        {"connection refused", QStringLiteral("127.0.0.1"), [&](TCurlProtocol) { return closed; }, false,
         "Сервер не принимает соединение ("},
        {"time-out", QStringLiteral("127.0.0.1"), [&](TCurlProtocol) { return silent.Port; }, false,
         "Сервер не ответил вовремя (", 1000},
        {"login refused", QStringLiteral("127.0.0.1"), serverPort, true,
         "Сервер отклонил имя пользователя или пароль ("},
    };
    for (const TFailure &f : failures) {
        // Read by the POP3 and SMTP exchanges; the FTP client below gets the same figure through
        // its own field.
        Vars->POP3TimeOut = f.TimeoutMs;
        // The wrong password contains the right one, "wrong-net-secret-16180". The checks look for
        // the password that was sent in this row.
        const QString password = f.WrongPassword ? QStringLiteral("wrong-") + Password : Password;
        {
            SCOPED_TRACE(std::string("POP3, ") + f.Name);
            Lines.clear();
            Mail.ReceiveMail(0, f.Host, QString::number(f.Port(TCurlProtocol::POP3)), User, password, false);
            // value() gives an empty string when the log is shorter than expected, so the check
            // fails with a message where an index would stop the whole program. The first line, at
            // index 0, is not compared.
            EXPECT_EQ(Lines.value(1), QStringLiteral("#Ошибка подключения к серверу (") + f.Host + QLatin1Char(')'));
            EXPECT_TRUE(Lines.value(2).startsWith(QStringLiteral("#") + QString::fromUtf8(f.Text)))
                << Lines.join('\n').toStdString();
            EXPECT_TRUE(Lines.value(2).endsWith(QLatin1Char(')')));
            EXPECT_FALSE(Lines.join('\n').contains(password));
        }
        {
            SCOPED_TRACE(std::string("SMTP, ") + f.Name);
            Lines.clear();
            EXPECT_FALSE(Mail.SendMail(f.Host, QString::number(f.Port(TCurlProtocol::SMTP)), User, password,
                                       QStringLiteral("s"), QStringLiteral("a@x.ru"), QStringLiteral("me@z.ru"),
                                       QStringLiteral("b"), {}));
            // A server reached in the clear says so first.
            Lines.removeIf([](const QString &l) { return l.contains(QStringLiteral("без шифрования")); });
            ASSERT_EQ(Lines.size(), 3) << Lines.join('\n').toStdString();
            EXPECT_TRUE(Lines[1].startsWith(QStringLiteral("#") + QString::fromUtf8(f.Text))) << Lines[1].toStdString();
            EXPECT_EQ(Lines[2], QStringLiteral("#Сообщение не отправлено"));
            EXPECT_FALSE(Lines.join('\n').contains(password));
        }
        {
            SCOPED_TRACE(std::string("FTP, ") + f.Name);
            Lines.clear();
            Vars->FTPHost = f.Host;
            Vars->FTPPort = f.Port(TCurlProtocol::FTP);
            Vars->FTPUser = FtpTest::User;
            Vars->FTPPassword = f.WrongPassword ? QStringLiteral("wrong-") + FtpTest::Password : FtpTest::Password;
            TFTPUtil util;
            // Set on the object before CheckUpdates, which makes the connection. Without it the
            // row with the silent port would not be bound to its one second.
            util.FTP.Timeout = f.TimeoutMs;
            util.OnLog = Mail.OnLog;
            util.CheckUpdates();
            ASSERT_EQ(Lines.size(), 3) << Lines.join('\n').toStdString();
            EXPECT_TRUE(Lines[1].startsWith(QStringLiteral("#Подключится к серверу FTP не удалось (") +
                                            QString::fromUtf8(f.Text)))
                << Lines[1].toStdString();
            EXPECT_FALSE(Lines.join('\n').contains(Vars->FTPPassword));
        }
    }
}

// A mailbox given as "host:port": the port of the host wins; the implicit port means TLS from the start.
TEST_F(NetworkPeersTest, MailboxAddressMayCarryItsPort)
{
    TPop3Server pop(User, Password);
    pop.EnableTls(Cert.Cert, Cert.Key);
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    CurlTls().CaFile = Cert.Cert;
    CurlTls().ImplicitPop3 = pop.TlsPort;
    // The port field says 110 both times, while the server listens on other ports, so either login
    // succeeds only if the port inside the host text is used. The second one also needs
    // ImplicitPop3, set above, to begin with TLS.
    for (const int port : {pop.Port, pop.TlsPort}) {
        SCOPED_TRACE(port);
        Lines.clear();
        Mail.ReceiveMail(0, QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("110"), User, Password, true);
        EXPECT_TRUE(Lines.contains(QStringLiteral("Нет новых сообщений"))) << Lines.join('\n').toStdString();
    }
    // Both addresses lead to the same server, so its log has to show two logins, one for each.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pop.Log().count(QStringLiteral("Login: user=<shop>")) == 2; }, 30000))
        << pop.Log().toStdString();
}

// A server that answers the first commands and then hangs up, in this process: it is served by the
// event loop that a transfer keeps running.
class TClosingServer {
public:
    // Greeting, then one answer per command line; the command after the last answer ends the connection.
    // Later connections take the lists of Later in turn (the last one again), when given.
    TClosingServer(const QByteArray &Greeting, const QList<QByteArray> &Answers,
                   const QList<QList<QByteArray>> &Later = {})
    {
        Port = FListen.Port;
        FAccept = std::make_unique<QSocketNotifier>(FListen.Socket(), QSocketNotifier::Read);
        // The script is captured by value, because the arguments may be temporaries that are gone
        // when the first client connects.
        QObject::connect(FAccept.get(), &QSocketNotifier::activated, [this, Greeting, Answers, Later] {
            const int fd = ::accept(FListen.Socket(), nullptr, nullptr);
            if (fd < 0)
                return;
            FClients.push_back(fd);
            (void)!::write(fd, Greeting.constData(), size_t(Greeting.size()));
            auto notifier = std::make_shared<QSocketNotifier>(fd, QSocketNotifier::Read);
            // The client is already in the list, so the first connection gives 1 - 2 = -1 and
            // takes Answers. The second gives 0 and takes Later[0], the third 1 and takes
            // Later[1]. Past the end, the index is held at the last list.
            const qsizetype n = qsizetype(FClients.size()) - 2;
            // Each connection consumes a copy of its own. The shared pointer lets the handler take
            // answers out of the list although a lambda's captures are constant.
            auto left = std::make_shared<QList<QByteArray>>(
                n < 0 || Later.isEmpty() ? Answers : Later.value(std::min(n, Later.size() - 1)));
            FNotifiers.push_back(notifier);
            // The notifier is captured as a plain pointer. A shared one would be held by its own
            // handler, and neither would ever be released.
            QObject::connect(notifier.get(), &QSocketNotifier::activated, [fd, left, n = notifier.get()] {
                char buffer[512];
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got <= 0) {
                    // At the end of the stream the socket stays readable, so an active notifier
                    // would fire again and again and keep the event loop busy.
                    n->setEnabled(false);
                    return;
                }
                // One read may bring several commands or part of one. Counting line ends gives
                // each command its answer in both cases, and a half command waits for the rest.
                for (ssize_t i = 0; i < got; ++i) {
                    if (buffer[i] != '\n')
                        continue;
                    if (left->isEmpty()) {
                        // The script is used up, so the connection is ended in both directions.
                        // The descriptor itself stays open until the destructor; closing it here
                        // would let the system give its number to a new connection while it is
                        // still in the list.
                        n->setEnabled(false);
                        ::shutdown(fd, SHUT_RDWR);
                        return;
                    }
                    const QByteArray answer = left->takeFirst();
                    (void)!::write(fd, answer.constData(), size_t(answer.size()));
                }
            });
        });
    }
    ~TClosingServer()
    {
        // The notifiers go first, so none of them watches a descriptor that is already closed.
        FNotifiers.clear();
        for (int fd : FClients)
            ::close(fd);
    }
    int Port = 0;

private:
    // Declared before FAccept and therefore destroyed after it: the listening socket outlives the
    // notifier that watches it.
    TSilentPort FListen;
    std::unique_ptr<QSocketNotifier> FAccept;
    std::vector<std::shared_ptr<QSocketNotifier>> FNotifiers;
    std::vector<int> FClients;
};

TEST_F(NetworkPeersTest, SilentServersFreezeNoWindowAndStopOnRequest)
{
    TSilentPort silent;
    ASSERT_GT(silent.Port, 0);
    // The window's clock: it must keep ticking while a transfer waits.
    int ticks = 0;
    // The timer runs on the event loop of this thread, so its ticks show whether the loop was
    // served during a transfer.
    QTimer clockTimer;
    QObject::connect(&clockTimer, &QTimer::timeout, [&] { ++ticks; });
    clockTimer.start(20);
    // Withdraws the termination request on every way out of the test. The request is not bound to
    // this fixture, and one left standing would reach the tests that follow.
    struct TForget {
        ~TForget() { TerminationRequest::Reset(); }
    } forget;
    const auto run = [&](TCurlProtocol protocol) {
        Lines.clear();
        if (protocol == TCurlProtocol::POP3) {
            Mail.ReceiveMail(0, QStringLiteral("127.0.0.1"), QString::number(silent.Port), User, Password, false);
        } else if (protocol == TCurlProtocol::SMTP) {
            Mail.SendMail(QStringLiteral("127.0.0.1"), QString::number(silent.Port), User, Password, QStringLiteral("s"),
                          QStringLiteral("a@x.ru"), QStringLiteral("me@z.ru"), QStringLiteral("b"), {});
        } else {
            Vars->FTPHost = QStringLiteral("127.0.0.1");
            Vars->FTPPort = silent.Port;
            TFTPUtil util;
            util.OnLog = Mail.OnLog;
            util.CheckUpdates();
        }
    };
    for (const TCurlProtocol protocol : {TCurlProtocol::FTP, TCurlProtocol::POP3, TCurlProtocol::SMTP}) {
        SCOPED_TRACE(int(protocol));
        // The one time-out of all three.
        Vars->POP3TimeOut = 2000;
        QElapsedTimer clock;
        clock.start();
        ticks = 0;
        run(protocol);
        const qint64 waited = clock.elapsed();
        // The limits around the 2000 ms are wide: the lower one proves that the transfer did wait,
        // the upper one that it ended by the time-out and not much later on a slow machine.
        EXPECT_GE(waited, 1500);
        EXPECT_LT(waited, 15000);
        // A wait of 2000 ms has room for 100 ticks of 20 ms. A quarter of them, 25, is enough,
        // which leaves room for a loaded machine but not for a loop that stands still.
        EXPECT_GE(ticks, waited / 20 / 4) << "the event loop stood still for " << waited << " ms";
        EXPECT_TRUE(Lines.join('\n').contains(QStringLiteral("Сервер не ответил вовремя ("))) << Lines.join('\n').toStdString();

        // A termination request ends the wait at once, long before the time-out.
        Vars->POP3TimeOut = 60000;
        // The request comes from the event loop while the transfer is waiting, so it can take
        // effect only if the transfer keeps the loop running. The limit of 10 seconds below is far
        // from the 60 of the time-out.
        QTimer::singleShot(300, [] { TerminationRequest::Request(); });
        clock.restart();
        run(protocol);
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_TRUE(Lines.join('\n').contains(TerminationRequest::StopText())) << Lines.join('\n').toStdString();
        // Cleared before the next protocol, whose first run has to last until its time-out.
        TerminationRequest::Reset();
    }
}

// The reply before a failure names the failure only when it refuses something.
TEST_F(NetworkPeersTest, FailureTextNeverEndsInAReplyThatRefusesNothing)
{
    // One answer only, the one to the greeting command; the next command ends the connection. The
    // last reply received is then "250 HELP", a success that would mislead as the reason of the
    // failure. The user name is empty, so no login is tried.
    TClosingServer smtp("220 mail ESMTP\r\n", {"250-mail\r\n250 HELP\r\n"});
    Lines.clear();
    EXPECT_FALSE(Mail.SendMail(QStringLiteral("127.0.0.1"), QString::number(smtp.Port), QString(), QString(),
                               QStringLiteral("s"), QStringLiteral("a@x.ru"), QStringLiteral("me@z.ru"),
                               QStringLiteral("b"), {}));
    // The same for POP3: the list of capabilities ends in a line with a single dot, which is the
    // last thing heard before the connection breaks.
    TClosingServer pop("+OK ready\r\n", {"+OK\r\nUSER\r\n.\r\n"});
    Mail.ReceiveMail(0, QStringLiteral("127.0.0.1"), QString::number(pop.Port), User, Password, false);
    const QStringList failures = Lines.filter(QStringLiteral("Соединение с сервером прервано"));
    // The log was cleared before the SMTP part and not since, so it holds one broken connection
    // from each protocol.
    ASSERT_EQ(failures.size(), 2) << Lines.join('\n').toStdString();
    for (const QString &line : failures) {
        EXPECT_FALSE(line.endsWith(QStringLiteral("(250 HELP)")) || line.endsWith(QStringLiteral("(.)")) ||
                     line.endsWith(QStringLiteral("()")))
            << line.toStdString();
        // The library's own words are not shown.
        EXPECT_FALSE(line.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << line.toStdString();
    }
}

// A refusal is told in Russian, from its code (SMTP, FTP) or from the command it answered (POP3), with the
// server's own text beside it, or its code when it says nothing more; the library's own words about it
// ("Access denied. -") stay out. An SMTP refusal keeps the server's reply as its header line.
TEST_F(NetworkPeersTest, RefusalsAreToldInRussianWithTheServersText)
{
    enum TPeer { Pop3, Smtp, Ftp };
    const struct {
        const char *Name;
        TPeer Peer;
        QByteArray Greeting;
        // Each answer serves one command. With "250 mail", "250" and "550" these are the SMTP
        // greeting, the sender and the recipient, so the last answer in the list is the refusal
        // that the row is about. To move the refusal to another step, add or remove the successful
        // answers before it.
        QList<QByteArray> Answers;
        QStringList Lines;     // lines expected in the log, in this order and one after the other
        const char *SendError; // SMTP: why the message did not go
        // Used by the FTP rows, which need three connections: the first has TLS refused twice, the
        // second asks for the features, the third logs in and gets the 530.
        QList<QList<QByteArray>> Later = {}; // the answers of the later connections
    } cases[] = {
        {"POP3 password", Pop3, "+OK ready\r\n", {"-ERR\r\n", "+OK\r\n", "-ERR\r\n"},
         {"#Сервер отклонил имя пользователя или пароль"}, nullptr},
        {"POP3 password, with a text", Pop3, "+OK ready\r\n", {"-ERR\r\n", "+OK\r\n", "-ERR [AUTH] Authentication failed.\r\n"},
         {"#Сервер отклонил имя пользователя или пароль (-ERR [AUTH] Authentication failed.)"}, nullptr},
        {"POP3 list", Pop3, "+OK ready\r\n", {"-ERR\r\n", "+OK\r\n", "+OK\r\n", "+OK\r\n", "-ERR\r\n"},
         {"#Ошибка получения сообщений (Сервер не выдал список сообщений)"}, nullptr},
        {"POP3 list, with a text", Pop3, "+OK ready\r\n",
         {"-ERR\r\n", "+OK\r\n", "+OK\r\n", "+OK\r\n", "-ERR [IN-USE] Mailbox locked\r\n"},
         {"#Ошибка получения сообщений (Сервер не выдал список сообщений (-ERR [IN-USE] Mailbox locked))"}, nullptr},
        {"SMTP recipient", Smtp, "220 mail\r\n", {"250 mail\r\n", "250\r\n", "550\r\n"},
         {"!550", "#Адрес получателя отклонён сервером (550)"}, "Адрес получателя отклонён сервером (550)"},
        {"SMTP recipient, with a text", Smtp, "220 mail\r\n", {"250 mail\r\n", "250\r\n", "550 5.1.1 Recipient rejected\r\n"},
         {"!550 5.1.1 Recipient rejected", "#Адрес получателя отклонён сервером (550 5.1.1 Recipient rejected)"},
         "Адрес получателя отклонён сервером (550 5.1.1 Recipient rejected)"},
        {"SMTP mailbox full, with a text", Smtp, "220 mail\r\n", {"250 mail\r\n", "250\r\n", "552 5.2.2 Mailbox full\r\n"},
         {"!552 5.2.2 Mailbox full", "#Превышен допустимый размер письма или почтового ящика (552 5.2.2 Mailbox full)"},
         "Превышен допустимый размер письма или почтового ящика (552 5.2.2 Mailbox full)"},
        {"SMTP sender", Smtp, "220 mail\r\n", {"250 mail\r\n", "553\r\n"},
         {"!553", "#Адрес отправителя отклонён сервером (553)"}, "Адрес отправителя отклонён сервером (553)"},
        {"SMTP data", Smtp, "220 mail\r\n", {"250 mail\r\n", "250\r\n", "250\r\n", "554\r\n"},
         {"!554", "#Сервер не принял сообщение (554)"}, "Сервер не принял сообщение (554)"},
        {"SMTP temporary refusal, with a text", Smtp, "220 mail\r\n", {"250 mail\r\n", "451 4.3.0 Try again later\r\n"},
         {"!451 4.3.0 Try again later", "#Сервер прервал обработку из-за своей ошибки (451 4.3.0 Try again later)"},
         "Сервер прервал обработку из-за своей ошибки (451 4.3.0 Try again later)"},
        {"SMTP code without a reading", Smtp, "220 mail\r\n", {"250 mail\r\n", "557\r\n"},
         {"!557", "#Сервер отказал (код 557)"}, "Сервер отказал (код 557)"},
        {"SMTP code without a reading, with a text", Smtp, "220 mail\r\n", {"250 mail\r\n", "557 5.7.0 Odd policy\r\n"},
         {"!557 5.7.0 Odd policy", "#Сервер отказал (557 5.7.0 Odd policy)"}, "Сервер отказал (557 5.7.0 Odd policy)"},
        {"SMTP login", Smtp, "220 mail\r\n", {"250-mail\r\n250 AUTH PLAIN\r\n", "535\r\n"},
         {"#Сервер отклонил имя пользователя или пароль (535)"}, "Сервер отклонил имя пользователя или пароль (535)"},
        {"SMTP login, with a text", Smtp, "220 mail\r\n",
         {"250-mail\r\n250 AUTH PLAIN\r\n", "535 5.7.8 Authentication credentials invalid\r\n"},
         {"#Сервер отклонил имя пользователя или пароль (535 5.7.8 Authentication credentials invalid)"},
         "Сервер отклонил имя пользователя или пароль (535 5.7.8 Authentication credentials invalid)"},
        // An FTP reply is the code and a blank at least. AUTH TLS and AUTH SSL refused; the features asked on a
        // connection of their own list no TLS; then the login in the clear.
        {"FTP password", Ftp, "220 ftp\r\n", {"500 \r\n", "500 \r\n"},
         {"#Подключится к серверу FTP не удалось (Сервер отклонил имя пользователя или пароль (530))"}, nullptr,
         {{"211-Features:\r\n UTF8\r\n211 End\r\n", "221 \r\n"}, {"331 \r\n", "530 \r\n"}}},
        {"FTP password, with a text", Ftp, "220 ftp\r\n", {"500 \r\n", "500 \r\n"},
         {"#Подключится к серверу FTP не удалось (Сервер отклонил имя пользователя или пароль (530 Login incorrect.))"},
         nullptr, {{"211-Features:\r\n UTF8\r\n211 End\r\n", "221 \r\n"}, {"331 \r\n", "530 Login incorrect.\r\n"}}},
    };
    // The server is served by the event loop, which does not run while a connection is let go: a short
    // time-out for the last word that no one answers.
    Vars->POP3TimeOut = 2000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Lines.clear();
        TClosingServer server(c.Greeting, c.Answers, c.Later);
        ASSERT_GT(server.Port, 0);

        if (c.Peer == Pop3) {
            Mail.ReceiveMail(0, QStringLiteral("127.0.0.1"), QString::number(server.Port), User, Password, false);
        } else if (c.Peer == Smtp) {
            // The case name decides whether a user is given: the rows with "login" in their name
            // log in, the other SMTP rows pass an empty user so that the script meets no login
            // command. A new row that has to log in needs this word in its name, in small letters.
            const bool login = QString::fromUtf8(c.Name).contains(QStringLiteral("login"));
            EXPECT_FALSE(Mail.SendMail(QStringLiteral("127.0.0.1"), QString::number(server.Port), login ? User : QString(),
                                       Password, QStringLiteral("s"), QStringLiteral("a@x.ru"), QStringLiteral("me@z.ru"),
                                       QStringLiteral("b"), {}));
            // The reason is also kept outside the log, without the "#" mark, for callers that want
            // to show it.
            EXPECT_EQ(Mail.LastSendError, QString::fromUtf8(c.SendError));
        } else {
            Vars->FTPHost = QStringLiteral("127.0.0.1");
            Vars->FTPPort = server.Port;
            Vars->FTPUser = FtpTest::User;
            Vars->FTPPassword = FtpTest::Password;
            TFTPUtil util;
            util.OnLog = Mail.OnLog;
            util.CheckUpdates();
        }
        const qsizetype first = Lines.indexOf(c.Lines.first());
        // Stops here when the first expected line is missing, as the index -1 would make the
        // comparison after it start at a wrong place.
        ASSERT_GE(first, 0) << Lines.join('\n').toStdString();
        // Compares a run of neighbouring lines, so a line that slips in between the header and the
        // reason makes the row fail.
        EXPECT_EQ(Lines.mid(first, c.Lines.size()), c.Lines) << Lines.join('\n').toStdString();
        EXPECT_FALSE(Lines.join('\n').contains(QStringLiteral("Access denied"))) << Lines.join('\n').toStdString();
        EXPECT_FALSE(Lines.join('\n').contains(Password));
    }
}

// The readings themselves: by code for SMTP and FTP (the command refining a few), by command for POP3.
TEST(RefusalTextTest, RussianReadingThenTheServersWords)
{
    const struct {
        TCurlProtocol Protocol;
        const char *Command;
        // A reply with nothing but a code is trimmed: "550 " is shown as (550). If the code has no
        // reading either, the words name it, as in (код 599). A bare "-ERR" says nothing more, so
        // the brackets are left out altogether.
        const char *Reply;
        const char *Text;
    } cases[] = {
        {TCurlProtocol::SMTP, "RCPT", "550 5.1.1 <a@x.ru>: Recipient address rejected",
         "Адрес получателя отклонён сервером (550 5.1.1 <a@x.ru>: Recipient address rejected)"},
        {TCurlProtocol::SMTP, "MAIL", "553", "Адрес отправителя отклонён сервером (553)"},
        {TCurlProtocol::SMTP, "DATA", "550 Spam detected", "Сервер не принял сообщение (550 Spam detected)"},
        {TCurlProtocol::SMTP, "VRFY", "550 No such user", "Почтовый ящик недоступен (550 No such user)"},
        {TCurlProtocol::SMTP, "DATA", "554 5.7.1 Message rejected", "Сервер не принял сообщение (554 5.7.1 Message rejected)"},
        {TCurlProtocol::SMTP, "RCPT", "452 4.5.3 Too many recipients",
         "На сервере недостаточно места (452 4.5.3 Too many recipients)"},
        {TCurlProtocol::SMTP, "EHLO", "421", "Сервер временно недоступен и закрыл соединение (421)"},
        {TCurlProtocol::SMTP, "STARTTLS", "454 TLS not available", "Сервер отказал в защищённом соединении (TLS) (454 TLS not available)"},
        {TCurlProtocol::SMTP, "RCPT", "599", "Сервер отказал (код 599)"},
        {TCurlProtocol::FTP, "CWD", "550 ", "Каталог на сервере не найден или недоступен (550)"},
        {TCurlProtocol::FTP, "CWD", "550 home: No such file or directory",
         "Каталог на сервере не найден или недоступен (550 home: No such file or directory)"},
        {TCurlProtocol::FTP, "RETR", "550 No such file", "Файл или каталог на сервере не найден или недоступен (550 No such file)"},
        {TCurlProtocol::FTP, "STOR", "552 Quota exceeded", "Превышен объём, отведённый на сервере (552 Quota exceeded)"},
        {TCurlProtocol::FTP, "EPSV", "425 Can't open data connection",
         "Сервер не открыл соединение для передачи данных (425 Can't open data connection)"},
        {TCurlProtocol::FTP, "SITE", "559 ", "Сервер отказал (код 559)"},
        {TCurlProtocol::POP3, "RETR", "-ERR no such message", "Сервер не выдал сообщение (-ERR no such message)"},
        {TCurlProtocol::POP3, "DELE", "-ERR", "Сервер не удалил сообщение"},
        {TCurlProtocol::POP3, "XTND", "-ERR unknown command", "Сервер отказал (-ERR unknown command)"},
        {TCurlProtocol::POP3, "XTND", "-ERR", "Сервер отказал"},
    };
    // Both sides are compared as std::string, so that a failed row prints readable UTF-8 text.
    for (const auto &c : cases)
        EXPECT_EQ(RefusalText(c.Protocol, QString::fromLatin1(c.Command), QString::fromUtf8(c.Reply)).toStdString(),
                  std::string(c.Text))
            << c.Command << " " << c.Reply;
}

// The failures of the library read in Russian: a server's reply quoted as it came, the library's English words
// by their Russian reading or not at all.
TEST(CurlErrorTextTest, RussianOnlyOutsideTheServersReply)
{
    const struct {
        CURLcode Code;
        const char *Technical;
        // Tells whose words Technical holds. When true they are the server's reply and are quoted
        // unchanged. When false they are the library's: host, port and waiting time are picked
        // out, known phrases are put into Russian, and the rest is dropped together with its
        // brackets.
        bool Refused;
        const char *Text;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: nohost.invalid", false, "Сервер не найден (nohost.invalid)"},
        {CURLE_COULDNT_CONNECT, "Failed to connect to 127.0.0.1 port 4444 after 0 ms: Couldn't connect to server",
         false, "Сервер не принимает соединение (127.0.0.1, порт 4444)"},
        {CURLE_COULDNT_CONNECT, "Failed to connect to mail.example port 25 after 3 ms: Connection refused", false,
         "Сервер не принимает соединение (mail.example, порт 25: соединение отклонено)"},
        {CURLE_OPERATION_TIMEDOUT, "Connection timed out after 1001 milliseconds", false,
         "Сервер не ответил вовремя (ответа нет 1001 мс)"},
        {CURLE_OPERATION_TIMEDOUT, "Timeout was reached", false, "Сервер не ответил вовремя (время ожидания истекло)"},
        {CURLE_OPERATION_TIMEDOUT, "ответа нет дольше времени ожидания", false,
         "Сервер не ответил вовремя (ответа нет дольше времени ожидания)"},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: self-signed certificate in certificate chain", false,
         "Сертификат сервера не прошёл проверку (сертификат подписан самим сервером)"},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: unable to get local issuer certificate", false,
         "Сертификат сервера не прошёл проверку (издатель сертификата неизвестен)"},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: certificate has expired", false,
         "Сертификат сервера не прошёл проверку (срок действия сертификата истёк)"},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL: no alternative certificate subject name matches target host name 'x'",
         false, "Сертификат сервера не прошёл проверку (сертификат выдан на другое имя сервера)"},
        {CURLE_PEER_FAILED_VERIFICATION, "", false, "Сертификат сервера не прошёл проверку"},
        {CURLE_RECV_ERROR, "Recv failure: Connection reset by peer", false,
         "Соединение с сервером прервано (соединение сброшено сервером)"},
        {CURLE_SEND_ERROR, "Send failure: Broken pipe", false, "Соединение с сервером прервано (соединение закрыто сервером)"},
        {CURLE_GOT_NOTHING, "Server returned nothing (no headers, no data)", false, "Соединение с сервером прервано"},
        {CURLE_SSL_CONNECT_ERROR, "OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to x:995", false,
         "Не удалось установить защищённое соединение"},
        // A general failure without a reading of its own gets its number.
        {CURLE_WEIRD_SERVER_REPLY, "Weird server reply", false, "Ошибка обмена с сервером (код ошибки 8)"},
        // A refusal of the server names a failure that has no text of its own, and is quoted as it came.
        {CURLE_WEIRD_SERVER_REPLY, "-ERR no such message", true, "Сервер отказал (-ERR no such message)"},
        {CURLE_LOGIN_DENIED, "530 Login incorrect.", true, "Сервер отклонил имя пользователя или пароль (530 Login incorrect.)"},
        {CURLE_USE_SSL_FAILED, "500 Command \"AUTH\" not understood.", true,
         "Сервер не поддерживает защищённое соединение (TLS), а настройка требует его (500 Command \"AUTH\" not "
         "understood.)"},
        {CURLE_OK, "x", false, ""},
    };
    // CURLE_OK gives an empty text even with technical words beside it, so a caller can pass any
    // result through without asking first whether it was a failure.
    for (const auto &c : cases)
        EXPECT_EQ(CurlErrorText(c.Code, QString::fromUtf8(c.Technical), c.Refused).toStdString(), std::string(c.Text))
            << c.Technical;
}

} // namespace

// A server field: a scheme marks TLS from the first byte whatever the port; the port of the field wins.
TEST(ServerAddress, SchemeMarksTlsFromTheStart)
{
    struct Case {
        TCurlProtocol Protocol;
        // Field is the text of the server setting, which may carry a scheme, a port, blanks around
        // it and a closing slash. PortField is the separate port setting, used when Field has no
        // port.
        const char *Field, *PortField, *Host;
        int Port;
        bool Tls;
    } cases[] = {
        {TCurlProtocol::POP3, "mail.example.ru", "110", "mail.example.ru", 110, false},
        {TCurlProtocol::POP3, " mail.example.ru:2110 ", "110", "mail.example.ru", 2110, false},
        {TCurlProtocol::POP3, "pop3s://mail.example.ru:2995", "110", "mail.example.ru", 2995, true},
        {TCurlProtocol::POP3, "POP3S://mail.example.ru", "110", "mail.example.ru", 995, true},
        {TCurlProtocol::POP3, "pop3s://mail.example.ru", "2995", "mail.example.ru", 2995, true},
        {TCurlProtocol::POP3, "pop3://mail.example.ru", "", "mail.example.ru", 110, false},
        {TCurlProtocol::SMTP, "smtps://smtp.example.ru:2465/", "25", "smtp.example.ru", 2465, true},
        {TCurlProtocol::SMTP, "smtp.example.ru", "", "smtp.example.ru", 25, false},
        {TCurlProtocol::FTP, "ftps://ftp.example.ru", "21", "ftp.example.ru", 990, true},
        {TCurlProtocol::FTP, "ftp.example.ru", "2121", "ftp.example.ru", 2121, false},
        // Another protocol's scheme is no address of this one.
        {TCurlProtocol::POP3, "smtps://mail.example.ru", "110", "smtps", 110, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Field);
        // The work is in two steps: the address is parsed first, then the port is settled from the
        // parsed address and the port field. In the last row "smtps" is taken as a host name,
        // because for POP3 that scheme has no meaning and the text after the colon is no port.
        const TServerAddress a = ParseServerAddress(c.Protocol, QString::fromUtf8(c.Field));
        EXPECT_EQ(a.Host, QString::fromUtf8(c.Host));
        EXPECT_EQ(a.TlsFromStart, c.Tls);
        EXPECT_EQ(ServerPort(c.Protocol, a, QString::fromUtf8(c.PortField)), c.Port);
    }
}

// Servers that speak TLS from their first byte on ports other than 995, 465 and 990: marked so in the
// server field they are used; unmarked, the time-out says that the server may expect TLS from the start
// and how to say so.
TEST_F(NetworkPeersTest, TlsFromTheStartOnAnyPortByTheSchemeOfTheServerField)
{
    CurlTls().CaFile = Cert.Cert;
    // Each unmarked connection below waits for this time-out in full: the client waits for a
    // greeting while the server waits for a TLS handshake.
    Vars->POP3TimeOut = 2000;
    TPop3Server pop(User, Password);
    pop.EnableTls(Cert.Cert, Cert.Key);
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    // On 995 the client would use TLS from the start without being told, and the test would not
    // show that the scheme does it.
    ASSERT_NE(pop.TlsPort, 995);
    Lines.clear();
    Mail.ReceiveMail(0, QStringLiteral("pop3s://127.0.0.1:%1").arg(pop.TlsPort), QStringLiteral("110"), User, Password,
                     false);
    EXPECT_TRUE(Lines.contains(QStringLiteral("Нет новых сообщений"))) << Lines.join('\n').toStdString();
    Lines.clear();
    Mail.ReceiveMail(0, QStringLiteral("127.0.0.1:%1").arg(pop.TlsPort), QStringLiteral("110"), User, Password, false);
    // The placeholders take the scheme of the protocol and the port that was tried, so the user
    // can copy the address into the settings as it stands.
    const QString hint = QStringLiteral("возможно, он ждёт TLS с первого байта; тогда укажите в поле сервера в "
                                        "настройках его адрес со схемой (%1://127.0.0.1:%2)");
    EXPECT_TRUE(Lines.join('\n').contains(hint.arg(QStringLiteral("pop3s")).arg(pop.TlsPort)))
        << Lines.join('\n').toStdString();
    EXPECT_FALSE(Lines.join('\n').contains(Password));

    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        QTemporaryDir store;
        // A new server for each pass, so the message count of the marked pass starts at 0.
        TSmtpServer smtp(store.path(), {QStringLiteral("--user"), User, QStringLiteral("--password"), Password,
                                        QStringLiteral("--implicit"), QStringLiteral("--cert"), Cert.Cert,
                                        QStringLiteral("--key"), Cert.Key});
        ASSERT_GT(smtp.Port, 0);
        ASSERT_NE(smtp.Port, 465);
        Lines.clear();
        const QString host = (marked ? QStringLiteral("smtps://") : QString()) + QStringLiteral("127.0.0.1");
        // Here the port is in its own field and the host carries only the scheme, while the POP3
        // part above has both in one text. Both ways of writing have to work.
        const bool sent = Mail.SendMail(host, QString::number(smtp.Port), User, Password, QStringLiteral("s"),
                                        QStringLiteral("a@x.ru"), QStringLiteral("me@z.ru"), QStringLiteral("b"), {});
        EXPECT_EQ(sent, marked) << Lines.join('\n').toStdString();
        if (marked) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return smtp.Count() == 1; }, 30000));
        } else {
            EXPECT_TRUE(Lines.join('\n').contains(hint.arg(QStringLiteral("smtps")).arg(smtp.Port)))
                << Lines.join('\n').toStdString();
        }
    }

    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("logo")));
    {
        QFile f(root.filePath(QStringLiteral("logo/logo.bmp")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BM over the wire");
    }
    FtpTest::TFtpServer ftp(root.path(), 0, ServerTlsArgs(TServerTls::Implicit));
    ASSERT_GT(ftp.Port, 0);
    // The port stays in FTPPort. The test server's port is not the ordinary 21, so the scheme does
    // not turn it into 990.
    Vars->FTPHost = QStringLiteral("ftps://127.0.0.1");
    Vars->FTPPort = ftp.Port;
    Vars->FTPUser = FtpTest::User;
    Vars->FTPPassword = FtpTest::Password;
    // Clears away a file from an earlier download, so that the content checked at the end can only
    // come from this exchange.
    QDir(Vars->DBFilesPath + QStringLiteral("logo/")).removeRecursively();
    TFTPUtil util;
    util.OnLog = Mail.OnLog;
    Lines.clear();
    util.CheckUpdates();
    QFile got(Vars->DBFilesPath + QStringLiteral("logo/logo.bmp"));
    EXPECT_EQ(got.open(QIODevice::ReadOnly) ? got.readAll() : QByteArray(), QByteArray("BM over the wire"))
        << Lines.join('\n').toStdString();
}

// A mail server whose certificate the pharmacy's own authority issued: trusted through setup.ini [Mail]
// TLSCAFile naming the authority's file, refused without it.
TEST_F(NetworkPeersTest, APrivateAuthorityIsTrustedThroughItsFileSetting)
{
    TTestAuthority authority;
    ASSERT_TRUE(authority.Ok) << authority.Error.toStdString();
    TPop3Server pop(User, Password);
    // The server shows a certificate issued by the authority, not the authority's own. The client
    // therefore has to build the chain from the one to the other, which takes the authority's
    // file.
    pop.EnableTls(authority.Cert, authority.Key);
    ASSERT_TRUE(pop.Start()) << pop.Log().toStdString();
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted);
        // Trust comes from this setting alone, as CurlTls().CaFile is left at its default in this
        // test. The pass without trust runs first and the second one succeeds against the same
        // server, so a changed setting takes effect with the next exchange.
        Vars->TLSCAFile = trusted ? authority.Authority : QString();
        Lines.clear();
        Mail.ReceiveMail(0, QStringLiteral("pop3s://127.0.0.1:%1").arg(pop.TlsPort), QStringLiteral("110"), User,
                         Password, false);
        EXPECT_EQ(Lines.contains(QStringLiteral("Нет новых сообщений")), trusted) << Lines.join('\n').toStdString();
        if (!trusted) {
            EXPECT_TRUE(Lines.join('\n').contains(QStringLiteral("Сертификат сервера не прошёл проверку (")))
                << Lines.join('\n').toStdString();
        }
    }
    // Two exchanges and one login: in the refused pass the connection ended before the name and
    // password were sent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pop.Log().count(QStringLiteral("Login: user=<shop>")) == 1; }, 30000))
        << pop.Log().toStdString();
}

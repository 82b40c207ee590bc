#include "exchange/CurlSetUp.h"

#include "core/GlobalVarsUnit.h"
#include "core/TerminationRequest.h"
#include "exchange/FailureTally.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <cerrno>
#include <unistd.h>

namespace {

// The reply line of a debug call that carries one from the server; "" for anything else. What the
// client sends (the password among it) is never looked at.
QString ServerReply(curl_infotype Type, const char *Data, size_t Size)
{
    return Type == CURLINFO_HEADER_IN ? QString::fromUtf8(Data, qsizetype(Size)).trimmed() : QString();
}

bool IsRefusal(const QString &Reply)
{
    return Reply.startsWith(QLatin1Char('4')) || Reply.startsWith(QLatin1Char('5')) ||
           Reply.startsWith(QLatin1String("-ERR"));
}

// Whether a reply says more than its status ("-ERR", "550", "+OK"): some word or number after it.
bool ReplyHasText(const QString &Reply)
{
    static const QRegularExpression status(QStringLiteral("^([+-][A-Za-z]+|\\d{3})[ -]?"));
    QString text = Reply.trimmed();
    text.remove(status);
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

qint64 Now()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

bool OnMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The numeric code a reply begins with ("550"), or "".
QString ReplyCode(const QString &Reply)
{
    const QString code = Reply.trimmed().left(3);
    return code.size() == 3 && std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c.isDigit(); }) ? code
                                                                                                           : QString();
}

// The name of the command a line the client sends begins with, when it is one of the protocols' commands
// ("AUTH TLS" kept whole); "" for anything else, a login's continuation line among them.
QString CommandName(const char *Data, size_t Size)
{
    static const QStringList known = {
        QStringLiteral("USER"), QStringLiteral("PASS"), QStringLiteral("AUTH"), QStringLiteral("APOP"),
        QStringLiteral("STLS"), QStringLiteral("STARTTLS"), QStringLiteral("CAPA"), QStringLiteral("EHLO"),
        QStringLiteral("HELO"), QStringLiteral("MAIL"), QStringLiteral("RCPT"), QStringLiteral("DATA"),
        QStringLiteral("LIST"), QStringLiteral("STAT"), QStringLiteral("UIDL"), QStringLiteral("RETR"),
        QStringLiteral("TOP"), QStringLiteral("DELE"), QStringLiteral("NOOP"), QStringLiteral("QUIT"),
        QStringLiteral("CWD"), QStringLiteral("MLSD"), QStringLiteral("NLST"), QStringLiteral("STOR"),
        QStringLiteral("MKD"), QStringLiteral("EPSV"), QStringLiteral("PASV"), QStringLiteral("TYPE"),
        QStringLiteral("SIZE"), QStringLiteral("PWD"), QStringLiteral("PBSZ"), QStringLiteral("PROT")};
    // Only the first two words are looked at: what follows a command may be a password.
    const QStringList words =
        QString::fromLatin1(Data, qsizetype(std::min<size_t>(Size, 32))).simplified().split(QLatin1Char(' '));
    const QString name = words.value(0).toUpper();
    if (!known.contains(name))
        return QString();
    if (name == QLatin1String("AUTH")) {
        const QString method = words.value(1).toUpper();
        if (method == QLatin1String("TLS") || method == QLatin1String("SSL"))
            return name + QLatin1Char(' ') + method;
    }
    return name;
}

const char *Scheme(TCurlProtocol Protocol, bool Implicit)
{
    switch (Protocol) {
    case TCurlProtocol::POP3: return Implicit ? "pop3s" : "pop3";
    case TCurlProtocol::SMTP: return Implicit ? "smtps" : "smtp";
    case TCurlProtocol::FTP: return Implicit ? "ftps" : "ftp";
    }
    return "";
}

} // namespace

void CurlGlobalInit()
{
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(done);
}

int TCurlTls::ImplicitPort(TCurlProtocol Protocol) const
{
    switch (Protocol) {
    case TCurlProtocol::POP3: return ImplicitPop3;
    case TCurlProtocol::SMTP: return ImplicitSmtp;
    case TCurlProtocol::FTP: return ImplicitFtp;
    }
    return 0;
}

TCurlTls &CurlTls()
{
    static TCurlTls tls;
    return tls;
}

int NetworkTimeoutMs() { return GlobalVars ? GlobalVars->POP3TimeOut : 10000; }

int SmtpDataEndWait() { return std::clamp(GlobalVars ? GlobalVars->SMTPDataEndSeconds : SmtpDataEndSeconds, 1, 3600); }

namespace {

// What libcurl (or the TLS library under it) says of a failure, read in Russian: "\1" stands for what the
// pattern caught (a host name, a port, milliseconds).
struct TLibraryReading {
    const char *Pattern;
    const char *Text;
};

const TLibraryReading LibraryReadings[] = {
    {"Could not resolve (?:host|proxy): (\\S+)", "\\1"},
    {"Failed to connect to (\\S+) port (\\d+).*Connection refused", "\\1, порт \\2: соединение отклонено"},
    {"Failed to connect to (\\S+) port (\\d+)", "\\1, порт \\2"},
    {"(?:Connection|Operation|Resolving) timed out after (\\d+) milli", "ответа нет \\1 мс"},
    {"timed? ?out|Timeout was reached", "время ожидания истекло"},
    {"self[- ]signed certificate", "сертификат подписан самим сервером"},
    {"unable to get local issuer certificate", "издатель сертификата неизвестен"},
    {"certificate has expired", "срок действия сертификата истёк"},
    {"certificate is not yet valid", "срок действия сертификата ещё не начался"},
    {"(?:subject name|alternative certificate subject name).*(?:does not match|matches) target host",
     "сертификат выдан на другое имя сервера"},
    {"Connection reset", "соединение сброшено сервером"},
    {"Connection refused", "соединение отклонено"},
    {"Broken pipe", "соединение закрыто сервером"},
    {"Network is unreachable", "сеть недоступна"},
    {"No route to host", "нет пути к серверу"},
    {"Maximum file size exceeded", "превышен допустимый размер файла"},
};

// A server's reply ("550 ...", "-ERR ...") or a text already in Russian: quoted as it is.
bool KeptAsItIs(const QString &Text)
{
    static const QRegularExpression reply(QStringLiteral("^(\\d{3}|[+-][A-Z]+)(\\s|-|$)"));
    return reply.match(Text).hasMatch() ||
           std::any_of(Text.cbegin(), Text.cend(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

} // namespace

QString CurlLibraryText(const QString &Technical)
{
    const QString text = Technical.trimmed();
    if (text.isEmpty() || KeptAsItIs(text))
        return text;
    for (const TLibraryReading &r : LibraryReadings) {
        const QRegularExpression pattern(QString::fromUtf8(r.Pattern), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch())
            continue;
        QString reading = QString::fromUtf8(r.Text);
        for (int i = m.lastCapturedIndex(); i >= 1; --i)
            reading.replace(QStringLiteral("\\") + QString::number(i), m.captured(i));
        return reading;
    }
    return QString();
}

QString CurlErrorText(CURLcode Code, const QString &Technical, bool ServerRefused)
{
    QString text;
    switch (Code) {
    case CURLE_OK: return QString();
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: text = QStringLiteral("Сервер не найден"); break;
    case CURLE_COULDNT_CONNECT: text = QStringLiteral("Сервер не принимает соединение"); break;
    case CURLE_OPERATION_TIMEDOUT: text = QStringLiteral("Сервер не ответил вовремя"); break;
    case CURLE_LOGIN_DENIED: text = QStringLiteral("Сервер отклонил имя пользователя или пароль"); break;
    case CURLE_USE_SSL_FAILED:
        text = QStringLiteral("Сервер не поддерживает защищённое соединение (TLS), а настройка требует его");
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: text = QStringLiteral("Сертификат сервера не прошёл проверку"); break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED: text = QStringLiteral("Не удалось установить защищённое соединение"); break;
    case CURLE_ABORTED_BY_CALLBACK: return TerminationRequest::StopText();
    default:
        if (ServerRefused)
            text = QStringLiteral("Сервер отказал");
        else if (Code == CURLE_SEND_ERROR || Code == CURLE_RECV_ERROR || Code == CURLE_GOT_NOTHING ||
                 Code == CURLE_PARTIAL_FILE)
            text = QStringLiteral("Соединение с сервером прервано");
        else
            text = QStringLiteral("Ошибка обмена с сервером");
        break;
    }
    // The library's own words are English: their Russian reading, or the failure's number when the text
    // says nothing of its own.
    QString detail = CurlLibraryText(Technical);
    if (detail.isEmpty() && text == QStringLiteral("Ошибка обмена с сервером"))
        detail = QStringLiteral("код ошибки ") + QString::number(int(Code));
    return detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QLatin1Char(')');
}

namespace {

// What a refusal's code means (SMTP, FTP); a command named refines the code for the command it answered.
struct TCodeReading {
    TCurlProtocol Protocol;
    const char *Code;
    const char *Command; // "" for any
    const char *Text;
};

const TCodeReading CodeReadings[] = {
    {TCurlProtocol::SMTP, "421", "", "Сервер временно недоступен и закрыл соединение"},
    {TCurlProtocol::SMTP, "432", "", "Сервер требует сменить пароль"},
    {TCurlProtocol::SMTP, "450", "", "Почтовый ящик временно недоступен"},
    {TCurlProtocol::SMTP, "451", "", "Сервер прервал обработку из-за своей ошибки"},
    {TCurlProtocol::SMTP, "452", "", "На сервере недостаточно места"},
    {TCurlProtocol::SMTP, "454", "", "Сервер временно не может выполнить вход или защищённое соединение"},
    {TCurlProtocol::SMTP, "455", "", "Сервер не может принять параметры команды"},
    {TCurlProtocol::SMTP, "500", "", "Сервер не распознал команду"},
    {TCurlProtocol::SMTP, "501", "", "Сервер не принял параметры команды"},
    {TCurlProtocol::SMTP, "502", "", "Команда не поддерживается сервером"},
    {TCurlProtocol::SMTP, "503", "", "Сервер отказал: неверная последовательность команд"},
    {TCurlProtocol::SMTP, "504", "", "Параметр команды не поддерживается сервером"},
    {TCurlProtocol::SMTP, "521", "", "Сервер не принимает почту"},
    {TCurlProtocol::SMTP, "530", "", "Сервер требует входа (имени пользователя и пароля) или защищённого соединения"},
    {TCurlProtocol::SMTP, "534", "", "Сервер требует более надёжного способа входа"},
    {TCurlProtocol::SMTP, "535", "", "Сервер отклонил имя пользователя или пароль"},
    {TCurlProtocol::SMTP, "538", "", "Сервер требует защищённого соединения для входа"},
    {TCurlProtocol::SMTP, "550", "RCPT", "Адрес получателя отклонён сервером"},
    {TCurlProtocol::SMTP, "550", "MAIL", "Адрес отправителя отклонён сервером"},
    {TCurlProtocol::SMTP, "550", "DATA", "Сервер не принял сообщение"},
    {TCurlProtocol::SMTP, "550", "", "Почтовый ящик недоступен"},
    {TCurlProtocol::SMTP, "551", "RCPT", "Адрес получателя отклонён сервером"},
    {TCurlProtocol::SMTP, "551", "", "Получатель не обслуживается этим сервером"},
    {TCurlProtocol::SMTP, "552", "", "Превышен допустимый размер письма или почтового ящика"},
    {TCurlProtocol::SMTP, "553", "RCPT", "Адрес получателя отклонён сервером"},
    {TCurlProtocol::SMTP, "553", "MAIL", "Адрес отправителя отклонён сервером"},
    {TCurlProtocol::SMTP, "553", "", "Недопустимый адрес почтового ящика"},
    {TCurlProtocol::SMTP, "554", "RCPT", "Адрес получателя отклонён сервером"},
    {TCurlProtocol::SMTP, "554", "MAIL", "Адрес отправителя отклонён сервером"},
    {TCurlProtocol::SMTP, "554", "", "Сервер не принял сообщение"},
    {TCurlProtocol::SMTP, "555", "", "Сервер не принял параметры адреса"},
    {TCurlProtocol::SMTP, "556", "", "Домен получателя не принимает почту"},
    {TCurlProtocol::FTP, "421", "", "Сервер временно недоступен и закрыл соединение"},
    {TCurlProtocol::FTP, "425", "", "Сервер не открыл соединение для передачи данных"},
    {TCurlProtocol::FTP, "426", "", "Передача прервана: соединение для данных закрыто"},
    {TCurlProtocol::FTP, "430", "", "Сервер отклонил имя пользователя или пароль"},
    {TCurlProtocol::FTP, "434", "", "Сервер недоступен"},
    {TCurlProtocol::FTP, "450", "", "Файл временно недоступен"},
    {TCurlProtocol::FTP, "451", "", "Сервер прервал действие из-за своей ошибки"},
    {TCurlProtocol::FTP, "452", "", "На сервере недостаточно места"},
    {TCurlProtocol::FTP, "500", "", "Сервер не распознал команду"},
    {TCurlProtocol::FTP, "501", "", "Сервер не принял параметры команды"},
    {TCurlProtocol::FTP, "502", "", "Команда не поддерживается сервером"},
    {TCurlProtocol::FTP, "503", "", "Сервер отказал: неверная последовательность команд"},
    {TCurlProtocol::FTP, "504", "", "Параметр команды не поддерживается сервером"},
    {TCurlProtocol::FTP, "530", "", "Сервер отклонил имя пользователя или пароль"},
    {TCurlProtocol::FTP, "532", "", "Сервер требует учётной записи для сохранения файлов"},
    {TCurlProtocol::FTP, "534", "", "Сервер отказал по своим правилам доступа"},
    {TCurlProtocol::FTP, "550", "CWD", "Каталог на сервере не найден или недоступен"},
    {TCurlProtocol::FTP, "550", "", "Файл или каталог на сервере не найден или недоступен"},
    {TCurlProtocol::FTP, "552", "", "Превышен объём, отведённый на сервере"},
    {TCurlProtocol::FTP, "553", "", "Недопустимое имя файла"},
};

// What a POP3 refusal ("-ERR") means by the command it answered.
struct TCommandReading {
    QStringList Commands;
    QString Text;
};

const QList<TCommandReading> &CommandReadings()
{
    static const QList<TCommandReading> readings = {
        {{QStringLiteral("USER"), QStringLiteral("PASS"), QStringLiteral("AUTH"), QStringLiteral("APOP")},
         QStringLiteral("Сервер отклонил имя пользователя или пароль")},
        {{QStringLiteral("STLS")}, QStringLiteral("Сервер отказал в защищённом соединении (TLS)")},
        {{QStringLiteral("DELE")}, QStringLiteral("Сервер не удалил сообщение")},
        {{QStringLiteral("RETR")}, QStringLiteral("Сервер не выдал сообщение")},
        {{QStringLiteral("TOP")}, QStringLiteral("Сервер не выдал заголовок сообщения")},
        {{QStringLiteral("LIST"), QStringLiteral("STAT"), QStringLiteral("UIDL")},
         QStringLiteral("Сервер не выдал список сообщений")},
        {{QStringLiteral("CAPA")}, QStringLiteral("Сервер не сообщил своих возможностей")},
        {{QStringLiteral("NOOP")}, QStringLiteral("Сервер не ответил на проверку связи")},
    };
    return readings;
}

} // namespace

QString RefusalText(TCurlProtocol Protocol, const QString &Command, const QString &Reply)
{
    const QString reply = Reply.trimmed();
    const QString code = ReplyCode(reply);
    QString reading;
    if (Protocol == TCurlProtocol::POP3) {
        for (const TCommandReading &r : CommandReadings())
            if (r.Commands.contains(Command)) {
                reading = r.Text;
                break;
            }
    } else if (!code.isEmpty()) {
        // A refusal of TLS reads as such whatever its code.
        static const QStringList tls = {QStringLiteral("AUTH TLS"), QStringLiteral("AUTH SSL"),
                                        QStringLiteral("STARTTLS"), QStringLiteral("PBSZ"), QStringLiteral("PROT")};
        if (tls.contains(Command))
            reading = QStringLiteral("Сервер отказал в защищённом соединении (TLS)");
        for (const TCodeReading &r : CodeReadings) {
            if (!reading.isEmpty())
                break;
            if (r.Protocol == Protocol && code == QLatin1String(r.Code) &&
                (*r.Command == 0 || Command == QLatin1String(r.Command)))
                reading = QString::fromUtf8(r.Text);
        }
    }
    if (ReplyHasText(reply))
        return (reading.isEmpty() ? QStringLiteral("Сервер отказал") : reading) + QStringLiteral(" (") + reply +
               QLatin1Char(')');
    if (reading.isEmpty())
        return code.isEmpty() ? QStringLiteral("Сервер отказал")
                              : QStringLiteral("Сервер отказал (код ") + code + QLatin1Char(')');
    return code.isEmpty() ? reading : reading + QStringLiteral(" (") + code + QLatin1Char(')');
}

TCurlConnection::TCurlConnection()
{
    CurlGlobalInit();
    FCurl = curl_easy_init();
}

TCurlConnection::~TCurlConnection() { Forget(false); }

void TCurlConnection::Forget(bool Quietly)
{
    FPlain = false;
    FAuthRefusals = 0;
    if (Quietly && FSocket != CURL_SOCKET_BAD)
        ::shutdown(FSocket, SHUT_RDWR); // QUIT can no longer reach the server
    // The connection lives in the multi handle when a transfer was event-driven, else in the easy one.
    if (FCurl)
        curl_easy_cleanup(FCurl);
    if (FMulti)
        curl_multi_cleanup(FMulti);
    FCurl = nullptr;
    FMulti = nullptr;
    FSocket = CURL_SOCKET_BAD;
}

int TCurlConnection::SocketOpened(void *User, curl_socket_t Socket, curlsocktype)
{
    // The first socket is the control connection; an FTP data connection opens beside it.
    auto *self = static_cast<TCurlConnection *>(User);
    if (self->FSocket == CURL_SOCKET_BAD)
        self->FSocket = Socket;
    return CURL_SOCKOPT_OK;
}

int TCurlConnection::SocketClosing(void *User, curl_socket_t Socket)
{
    auto *self = static_cast<TCurlConnection *>(User);
    if (self->FSocket == Socket)
        self->FSocket = CURL_SOCKET_BAD;
    return ::close(Socket);
}

QString CaFile()
{
    if (!CurlTls().CaFile.isEmpty())
        return CurlTls().CaFile;
    return GlobalVars ? GlobalVars->TLSCAFile.trimmed() : QString();
}

bool TCurlConnection::Implicit() const
{
    return Peer.TlsFromStart || (Peer.Port > 0 && Peer.Port == CurlTls().ImplicitPort(Peer.Protocol));
}

QString TCurlConnection::TlsFromStartHint() const
{
    if (!FCurl || FLastCode != CURLE_OPERATION_TIMEDOUT || FReceived || Implicit())
        return QString();
    curl_off_t connected = 0;
    if (curl_easy_getinfo(FCurl, CURLINFO_CONNECT_TIME_T, &connected) != CURLE_OK || connected <= 0)
        return QString();
    return QStringLiteral("Сервер не прислал приветствия: возможно, он ждёт TLS с первого байта; тогда укажите в "
                          "поле сервера в настройках его адрес со схемой (%1://%2:%3)")
        .arg(QString::fromLatin1(Scheme(Peer.Protocol, true)), Peer.Host.trimmed())
        .arg(Peer.Port);
}

bool FtpAnnouncesTls(const QString &Host, int Port, int TimeoutSeconds)
{
    const QDeadlineTimer deadline(qint64(TimeoutSeconds) * 1000);
    // Waits for the socket a little at a time: on the main thread the windows take their events meanwhile,
    // and a stop ends the wait.
    const auto ready = [&deadline](int Socket, short Events) {
        for (;;) {
            pollfd p{Socket, Events, 0};
            const int n = ::poll(&p, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, 50)));
            if (n != 0)
                return n == 1;
            if (deadline.hasExpired() || TerminationRequest::Requested() || TerminationRequest::WorkStopped())
                return false;
            if (OnMainThread())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray host = QUrl::toAce(Host.trimmed());
    if (::getaddrinfo(host.constData(), QByteArray::number(Port).constData(), &hints, &found) != 0)
        return false;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0 && !deadline.hasExpired(); a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int error = 0;
        socklen_t size = sizeof error;
        const bool connected =
            (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ||
             (errno == EINPROGRESS && ready(fd, POLLOUT) &&
              ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0));
        if (!connected) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return false;
    QByteArray received;
    // The lines of one reply, the last one "NNN text"; false when none came whole in time.
    const auto reply = [&](QList<QByteArray> &Lines) {
        Lines.clear();
        for (;;) {
            for (qsizetype end; (end = received.indexOf('\n')) >= 0;) {
                const QByteArray line = received.left(end).trimmed();
                received.remove(0, end + 1);
                Lines << line;
                if (line.size() >= 3 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1])) &&
                    std::isdigit(uchar(line[2])) && (line.size() == 3 || line[3] == ' '))
                    return true;
            }
            char chunk[4096];
            if (received.size() > 65536 || !ready(fd, POLLIN))
                return false;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            received.append(chunk, qsizetype(n));
        }
    };
    const auto say = [fd](const char *Line) {
        return ::send(fd, Line, qstrlen(Line), MSG_NOSIGNAL) == ssize_t(qstrlen(Line));
    };
    bool announced = false;
    QList<QByteArray> lines;
    if (reply(lines) && lines.last().startsWith('2') && say("FEAT\r\n") && reply(lines) && lines.last().startsWith('2'))
        for (const QByteArray &line : lines) {
            const QByteArray feature = line.trimmed().toUpper();
            if (feature.startsWith("AUTH ") && (feature.contains("TLS") || feature.contains("SSL")))
                announced = true;
        }
    say("QUIT\r\n");
    ::close(fd);
    return announced;
}

void TellPlain(const TLogEvent &Log, const TCurlPeer &Peer)
{
    const QString server = Peer.Host + QLatin1Char(':') + QString::number(Peer.Port);
    if (!Log || !FirstTimeInRun(QStringLiteral("plain ") + server))
        return;
    const QString what = Peer.Protocol == TCurlProtocol::FTP ? QStringLiteral("файлы передаются")
                                                             : QStringLiteral("почта передаётся");
    Log(QStringLiteral("Сервер %1 не предлагает защищённое соединение (TLS): %2 без шифрования").arg(server, what),
        false, false);
}

TServerAddress ParseServerAddress(TCurlProtocol Protocol, const QString &Field)
{
    TServerAddress address;
    QString rest = Field.trimmed();
    const qsizetype mark = rest.indexOf(QStringLiteral("://"));
    if (mark >= 0) {
        // Another protocol's scheme stays in the host: no server is found by that name.
        const QString scheme = rest.left(mark).trimmed().toLower();
        address.TlsFromStart = scheme == QLatin1String(Scheme(Protocol, true));
        if (address.TlsFromStart || scheme == QLatin1String(Scheme(Protocol, false)))
            rest = rest.mid(mark + 3).section(QLatin1Char('/'), 0, 0); // a path means nothing here
    }
    address.Host = rest.section(QLatin1Char(':'), 0, 0).trimmed();
    address.Port = rest.section(QLatin1Char(':'), 1).trimmed().toInt();
    if (address.Port < 0 || address.Port > 65535)
        address.Port = 0;
    return address;
}

int ServerPort(TCurlProtocol Protocol, const TServerAddress &Address, const QString &PortField)
{
    if (Address.Port > 0)
        return Address.Port;
    const int plain = Protocol == TCurlProtocol::POP3 ? 110 : Protocol == TCurlProtocol::SMTP ? 25 : 21;
    const int given = PortField.trimmed().toInt();
    if (given > 0 && given <= 65535 && !(Address.TlsFromStart && given == plain))
        return given;
    return Address.TlsFromStart ? CurlTls().ImplicitPort(Protocol) : plain;
}

QByteArray TCurlConnection::Url(const QByteArray &Path) const
{
    return QByteArray(Scheme(Peer.Protocol, Implicit())) + "://" + QUrl::toAce(Peer.Host.trimmed()) + ':' +
           QByteArray::number(Peer.Port) + (Path.startsWith('/') ? Path : '/' + Path);
}

void TCurlConnection::Reset()
{
    if (!FCurl)
        FCurl = curl_easy_init();
    if (!FCurl)
        return;
    curl_easy_reset(FCurl);
    FUser = Peer.UserName.toUtf8();
    FPass = Peer.Password.toUtf8();
    if (!Peer.UserName.isEmpty()) {
        curl_easy_setopt(FCurl, CURLOPT_USERNAME, FUser.constData());
        curl_easy_setopt(FCurl, CURLOPT_PASSWORD, FPass.constData());
    }
    curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
    const long seconds = std::clamp(long(Peer.TimeoutSeconds), 1L, long(MaxTimeoutSeconds));
    curl_easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT, seconds);
    // With a longer wait for the final reply the library waits a little longer for any reply; Silent()
    // keeps the other waits to the time-out and Overdue() the final one to its bound.
    const long replySeconds = FinalReplySeconds > seconds ? long(FinalReplySeconds) + 30 : seconds;
    curl_easy_setopt(FCurl, CURLOPT_SERVER_RESPONSE_TIMEOUT, replySeconds);
    curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_TIME, replySeconds);
    // Such a connection ends with its transfer, so that its QUIT is waited for under Silent() too.
    curl_easy_setopt(FCurl, CURLOPT_FORBID_REUSE, FinalReplySeconds > seconds ? 1L : 0L);
    // TLS whenever the server offers it (STARTTLS, STLS, AUTH TLS), from the start on the implicit ports,
    // and always with the certificate checked.
    curl_easy_setopt(FCurl, CURLOPT_USE_SSL, TlsUse());
    curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    FCaFile = QFile::encodeName(CaFile());
    if (!FCaFile.isEmpty())
        curl_easy_setopt(FCurl, CURLOPT_CAINFO, FCaFile.constData());
    curl_easy_setopt(FCurl, CURLOPT_ERRORBUFFER, FErrorBuffer);
    curl_easy_setopt(FCurl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(FCurl, CURLOPT_DEBUGFUNCTION, &TCurlConnection::Debug);
    curl_easy_setopt(FCurl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(FCurl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(FCurl, CURLOPT_XFERINFOFUNCTION, &TCurlConnection::Progress);
    curl_easy_setopt(FCurl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(FCurl, CURLOPT_SOCKOPTFUNCTION, &TCurlConnection::SocketOpened);
    curl_easy_setopt(FCurl, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(FCurl, CURLOPT_CLOSESOCKETFUNCTION, &TCurlConnection::SocketClosing);
    curl_easy_setopt(FCurl, CURLOPT_CLOSESOCKETDATA, this);
}

long TCurlConnection::TlsUse() const
{
    if (Peer.RequireTLS || Implicit())
        return CURLUSESSL_ALL;
    // A server that announces TLS and refuses it fails the connection before the login: the library's
    // "try" would log in in the clear then. One that announces none is met in the clear (RetryPlain).
    return FPlain ? CURLUSESSL_NONE : CURLUSESSL_ALL;
}

bool TCurlConnection::TlsRefused() const
{
    return FLastCode == CURLE_USE_SSL_FAILED && FTlsAsked;
}

bool TCurlConnection::RetryPlain()
{
    if (FLastCode != CURLE_USE_SSL_FAILED || FTlsAsked || FPlain || Implicit())
        return false;
    if (Peer.Protocol == TCurlProtocol::FTP) {
        // The library asks every FTP server for AUTH TLS, announced or not: its refusal means a server
        // without TLS only when the server's features do not list it.
        if (FAuthRefusals == 0)
            return false;
        if (FtpAnnouncesTls(Peer.Host, Peer.Port, std::clamp(Peer.TimeoutSeconds, 1, MaxTimeoutSeconds))) {
            FTlsAsked = true;
            return false;
        }
    }
    if (Peer.RequireTLS)
        return false;
    FPlain = true;
    curl_easy_setopt(FCurl, CURLOPT_USE_SSL, TlsUse());
    return true;
}

bool TCurlConnection::Overdue() const
{
    return FinalReplySeconds > 0 && FUploadEnded && !FFinalReply &&
           Now() - FUploadEndedAt > qint64(FinalReplySeconds) * 1000;
}

void TCurlConnection::GiveUpReply()
{
    FSilent = true;
    // The server that kept silent is not waited for once more (QUIT).
    Cut();
}

void TCurlConnection::Cut()
{
    if (FSocket != CURL_SOCKET_BAD)
        ::shutdown(FSocket, SHUT_RDWR);
}

bool TCurlConnection::Silent() const
{
    const bool awaitingFinal = FUploadEnded && !FFinalReply;
    return FinalReplySeconds > 0 && !awaitingFinal &&
           Now() - FLastTraffic > qint64(std::clamp(Peer.TimeoutSeconds, 1, MaxTimeoutSeconds)) * 1000;
}

bool TCurlConnection::StopNow()
{
    if (TerminationRequest::Requested())
        return true;
    if (!TerminationRequest::WorkStopped() || Ending)
        return false;
    // The server has the whole upload (a letter with its end): its reply says whether it took it.
    if (FUploadSize > 0 && FUploadEnded) {
        if (!FStopDeferred) {
            FStopDeferred = true;
            if (OnStopDeferred && !FFinalReply)
                OnStopDeferred(int(std::max<qint64>(0, qint64(FinalReplySeconds) - (Now() - FUploadEndedAt) / 1000)));
        }
        return false;
    }
    return true;
}

void TCurlConnection::AwaitFinalReply()
{
    // The library waits for the reply a second at a time without returning to the event loop: until the
    // reply comes, the windows take their events here.
    QDeadlineTimer lap(900);
    while (!lap.hasExpired() && !StopNow() && !Overdue()) {
        pollfd socket{FSocket, POLLIN, 0};
        if (FSocket == CURL_SOCKET_BAD || ::poll(&socket, 1, 20) != 0)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    }
}

int TCurlConnection::Progress(void *User, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *self = static_cast<TCurlConnection *>(User);
    // A termination request or the user's stop ends the transfer as a lost connection would.
    if (self->StopNow())
        return 1;
    if (self->Silent()) {
        self->FSilent = true;
        return 1;
    }
    if (self->Overdue()) {
        self->GiveUpReply();
        return 1;
    }
    // Called from inside the library's wait for the final reply (a perform call that has not come back).
    if (self->FUploadEnded && !self->FFinalReply && self->FPerformStart != 0 && Now() - self->FPerformStart > 200 &&
        OnMainThread())
        self->AwaitFinalReply();
    return self->StopNow() ? 1 : 0;
}

CURLcode TCurlConnection::Perform(const QByteArray &Path)
{
    const auto start = [this] {
        FLastReply.clear();
        FLastRefusal.clear();
        FRefusedCommand.clear();
        FErrorBuffer[0] = '\0';
        FUploadEnded = FFinalReply = FSilent = FStopDeferred = FReceived = FTlsAsked = false;
        FAuthRefusals = 0;
        FFinalReplyText.clear();
        FUploadSent = 0;
        FLastTraffic = Now();
    };
    start();
    if (!FCurl)
        return FLastCode = CURLE_FAILED_INIT;
    if (StopNow())
        return FLastCode = CURLE_ABORTED_BY_CALLBACK;
    const QByteArray url = Url(Path);
    curl_easy_setopt(FCurl, CURLOPT_URL, url.constData());
    FLastCode = Transfer();
    // Nothing but the greeting and the capabilities went before the library gave up: asked again in the clear.
    if (RetryPlain()) {
        start();
        FLastCode = Transfer();
    }
    // Stopped for silence: a server that did not answer in time.
    if (FSilent && FLastCode != CURLE_OK) {
        FLastCode = CURLE_OPERATION_TIMEDOUT;
        // Russian like the rest of the text (UTF-8, as the buffer is read).
        qstrncpy(FErrorBuffer, QStringLiteral("ответа нет дольше времени ожидания").toUtf8().constData(), CURL_ERROR_SIZE);
    }
    return FLastCode;
}

CURLcode TCurlConnection::Transfer()
{
    if (!OnMainThread())
        return curl_easy_perform(FCurl);
    if (!FMulti)
        FMulti = curl_multi_init();
    if (!FMulti || curl_multi_add_handle(FMulti, FCurl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (int running = 1; running;) {
        // A termination request or the user's stop ends the transfer at once, as a lost connection would: removed
        // half-way, its connection is closed without a word to the server.
        if (StopNow()) {
            curl_multi_remove_handle(FMulti, FCurl);
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (Silent() || Overdue()) {
            if (Overdue())
                GiveUpReply();
            FSilent = true;
            curl_multi_remove_handle(FMulti, FCurl);
            return CURLE_OPERATION_TIMEDOUT;
        }
        FPerformStart = Now();
        const CURLMcode performed = curl_multi_perform(FMulti, &running);
        FPerformStart = 0;
        if (performed != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running) {
            // A short wait on the sockets, then the events of the windows.
            curl_multi_poll(FMulti, nullptr, 0, 50, nullptr);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(FMulti, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == FCurl)
            result = message->data.result;
    curl_multi_remove_handle(FMulti, FCurl);
    return result;
}

long TCurlConnection::Connects() const
{
    long connects = 0;
    if (FCurl)
        curl_easy_getinfo(FCurl, CURLINFO_NUM_CONNECTS, &connects);
    return connects;
}

void TCurlConnection::Close()
{
    Forget(false);
    FCurl = curl_easy_init();
}

void TCurlConnection::Drop()
{
    Forget(true);
    FCurl = curl_easy_init();
}

QString TCurlConnection::ErrorText() const
{
    // The server's words explain a refused login or TLS, and a failure without a text of its own; the
    // library's detail explains the rest (an earlier refusal, of AUTH TLS say, does not).
    // A reply that refuses nothing ("250 HELP", ".") explains no failure.
    const bool ownText = CurlErrorText(FLastCode, {}, false) == CurlErrorText(FLastCode, {}, true);
    // Announced, then refused: the refusal itself, not a want of TLS.
    if (TlsRefused() && !FLastRefusal.isEmpty())
        return Refusal();
    QString technical;
    if ((FLastCode == CURLE_LOGIN_DENIED || FLastCode == CURLE_USE_SSL_FAILED || !ownText) &&
        !FLastRefusal.isEmpty()) {
        // A failure without words of its own is told by the refusal: in Russian, the server's text beside.
        if (!ownText)
            return Refusal();
        if (!ReplyHasText(FLastRefusal)) // a bare refusal adds its code at most, not the library's words about it
            return CurlErrorText(FLastCode, ReplyCode(FLastRefusal));
        technical = FLastRefusal;
    }
    if (technical.isEmpty())
        technical = QString::fromUtf8(FErrorBuffer).trimmed();
    if (technical.isEmpty())
        technical = QString::fromUtf8(curl_easy_strerror(FLastCode));
    const QString text = CurlErrorText(FLastCode, technical, !FLastRefusal.isEmpty());
    const QString hint = TlsFromStartHint();
    return hint.isEmpty() ? text : text + QStringLiteral(". ") + hint;
}

QString TCurlConnection::Refusal() const
{
    return FLastRefusal.isEmpty() ? QString() : RefusalText(Peer.Protocol, FRefusedCommand, FLastRefusal);
}

int TCurlConnection::Debug(CURL *, curl_infotype Type, char *Data, size_t Size, void *User)
{
    auto *self = static_cast<TCurlConnection *>(User);
    if (Type != CURLINFO_TEXT)
        self->FLastTraffic = Now();
    if (Type == CURLINFO_HEADER_IN || Type == CURLINFO_DATA_IN || Type == CURLINFO_SSL_DATA_IN)
        self->FReceived = true;
    if (Type == CURLINFO_DATA_OUT && self->FUploadSize > 0) {
        self->FUploadSent += qint64(Size);
        if (!self->FUploadEnded && self->FUploadSent >= self->FUploadSize)
            self->FUploadEndedAt = Now();
        self->FUploadEnded = self->FUploadSent >= self->FUploadSize;
    }
    if (Type == CURLINFO_HEADER_OUT) {
        // Which command a refusal answers; a line that names none (a login's continuation) keeps the last.
        const QString command = CommandName(Data, Size);
        if (!command.isEmpty())
            self->FLastCommand = command;
        if (command == QLatin1String("STLS") || command == QLatin1String("STARTTLS"))
            self->FTlsAsked = true;
        if (command == QLatin1String("CAPA"))
            self->FCapabilities.clear();
        return 0;
    }
    const QString line = ServerReply(Type, Data, Size);
    if (!line.isEmpty()) {
        if (self->Peer.Protocol == TCurlProtocol::POP3 && self->FLastCommand == QLatin1String("CAPA") &&
            !line.startsWith(QLatin1Char('+')) && !line.startsWith(QLatin1Char('-')) && line != QLatin1String("."))
            self->FCapabilities << line.section(QLatin1Char(' '), 0, 0).toUpper();
        self->FLastReply = line;
        if (IsRefusal(line)) {
            self->FLastRefusal = line;
            self->FRefusedCommand = self->FLastCommand;
            if (self->Peer.Protocol == TCurlProtocol::FTP && self->FLastCommand.startsWith(QLatin1String("AUTH ")))
                ++self->FAuthRefusals;
        }
        if (self->FUploadEnded && !self->FFinalReply) {
            self->FFinalReply = true;
            self->FFinalReplyText = line;
        }
    }
    return 0;
}

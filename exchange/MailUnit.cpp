#include "exchange/MailUnit.h"

#include "core/CodePage.h"
#include "core/DBUnit.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/LogProgress.h"
#include "core/TerminationRequest.h"
#include "core/TextLines.h"
#include "exchange/FailureTally.h"
#include "exchange/MessSorterUnit.h"
#include "exchange/SupplierFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")
#include <algorithm>
#include <fcntl.h>
#include <stdexcept>

namespace {

void InitLibraries()
{
    static const bool done = [] {
        CurlGlobalInit();
        g_mime_init();
        return true;
    }();
    Q_UNUSED(done);
}

QString FromUtf8(const char *s) { return s ? QString::fromUtf8(s) : QString(); }

// Parser options: 8-bit header text is read as UTF-8, else as CP1251.
GMimeParserOptions *ParserOptions()
{
    static GMimeParserOptions *options = [] {
        InitLibraries();
        GMimeParserOptions *o = g_mime_parser_options_new();
        const char *charsets[] = {"UTF-8", "windows-1251", nullptr};
        g_mime_parser_options_set_fallback_charsets(o, charsets);
        return o;
    }();
    return options;
}

QString AddressListText(InternetAddressList *List)
{
    if (!List || internet_address_list_length(List) == 0)
        return QString();
    char *text = internet_address_list_to_string(List, nullptr, FALSE);
    const QString result = FromUtf8(text);
    g_free(text);
    return result;
}

bool HasMailbox(InternetAddressList *List)
{
    for (int i = 0; List && i < internet_address_list_length(List); ++i) {
        InternetAddress *a = internet_address_list_get_address(List, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            const char *addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
            if (addr && strchr(addr, '@'))
                return true;
        } else if (INTERNET_ADDRESS_IS_GROUP(a) && HasMailbox(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)))) {
            return true;
        }
    }
    return false;
}

// An address header as the sender wrote it: the parsed list, or, when that holds no address (one
// encoded word around the whole header, address included), the header's decoded text.
QString AddressHeaderText(GMimeMessage *Message, GMimeAddressType Type, const char *Name)
{
    InternetAddressList *list = g_mime_message_get_addresses(Message, Type);
    if (HasMailbox(list))
        return AddressListText(list);
    const char *value = g_mime_object_get_header(GMIME_OBJECT(Message), Name); // decoded, UTF-8
    const QString text = FromUtf8(value).simplified();
    return text.isEmpty() ? AddressListText(list) : text;
}

void CollectAddresses(InternetAddressList *List, QStringList &Result)
{
    for (int i = 0; List && i < internet_address_list_length(List); ++i) {
        InternetAddress *a = internet_address_list_get_address(List, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            Result << FromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a))).trimmed();
        else if (INTERNET_ADDRESS_IS_GROUP(a))
            CollectAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), Result);
    }
}

QDateTime FromGDateTime(GDateTime *Date)
{
    return Date ? QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(Date)) : QDateTime();
}

GMimeStream *MemStream(const QByteArray &Data)
{
    return g_mime_stream_mem_new_with_buffer(Data.constData(), size_t(Data.size()));
}

QByteArray StreamBytes(GMimeStream *Stream)
{
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(Stream));
    return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

// A part of CP1251 bytes, unconverted, sent in base64: lines of 7-bit text that any relay passes as
// they are, decoded byte for byte.
GMimePart *Cp1251Part(const char *Type, const char *SubType, const QByteArray &Data)
{
    GMimePart *part = g_mime_part_new_with_type(Type, SubType);
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset", "windows-1251");
    GMimeStream *stream = MemStream(Data);
    GMimeDataWrapper *content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(part, content);
    g_object_unref(content);
    g_object_unref(stream);
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return part;
}

// Line ends made CR LF: a lone CR or LF becomes CR LF. Fed a piece at a time, a CR LF split between
// two pieces stays one line end.
class TCrLf {
public:
    QByteArray Convert(const char *Data, qsizetype Size)
    {
        QByteArray out;
        out.reserve(Size + Size / 40 + 2);
        qsizetype from = 0;
        if (FAfterCr && Size > 0 && Data[0] == '\n')
            from = 1; // the end of a line end given whole already
        FAfterCr = false;
        for (qsizetype i = from; i < Size; ++i) {
            const char c = Data[i];
            if (c != '\r' && c != '\n')
                continue;
            out.append(Data + from, i - from);
            out += "\r\n";
            if (c == '\r') {
                if (i + 1 == Size)
                    FAfterCr = true;
                else if (Data[i + 1] == '\n')
                    ++i;
            }
            from = i + 1;
        }
        out.append(Data + from, Size - from);
        return out;
    }

private:
    bool FAfterCr = false; // the last piece ended in CR
};

QByteArray WithCrLf(const QByteArray &Text) { return TCrLf().Convert(Text.constData(), Text.size()); }

constexpr qint64 FilePiece = 1 << 20; // bytes read from a file at a time

// Reads a file a piece at a time while Piece says so; raises when it cannot be read.
void ReadPieces(const QString &FileName, const std::function<bool(const QByteArray &Piece)> &Piece)
{
    QFile in(FileName);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error((QStringLiteral("Не удалось открыть файл ") + FileName + QStringLiteral(": ") +
                                  FileErrorText(in.errorString()))
                                     .toStdString());
    for (;;) {
        const QByteArray piece = in.read(FilePiece);
        if (piece.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                throw std::runtime_error((QStringLiteral("Не удалось прочитать файл ") + FileName + QStringLiteral(": ") +
                                          FileErrorText(in.errorString()))
                                             .toStdString());
            return;
        }
        if (!Piece(piece))
            return;
    }
}

// A letter of nothing but blanks and line ends.
bool BlankFile(const QString &FileName)
{
    bool blank = true;
    try {
        ReadPieces(FileName, [&blank](const QByteArray &piece) {
            blank = piece.trimmed().isEmpty();
            return blank;
        });
    } catch (const std::exception &) {
        return false; // unreadable: told by the parser
    }
    return blank;
}

} // namespace

// ---------------------------------------------------------------- addresses

QStringList MailAddresses(const QString &Text)
{
    const QString text = Text.trimmed();
    if (text.isEmpty())
        return {};
    InitLibraries();
    QStringList result;
    const QByteArray utf8 = text.toUtf8();
    if (InternetAddressList *list = internet_address_list_parse(ParserOptions(), utf8.constData())) {
        CollectAddresses(list, result);
        g_object_unref(list);
    }
    result.removeAll(QString());
    // An address inside a quoted or encoded name that the parser took for a name only (or for an
    // address of that whole text).
    static const QRegularExpression address(QStringLiteral("[^\\s<>\"(),;:]+@[^\\s<>\"(),;:]+"));
    const auto plain = [](const QString &a) {
        const QRegularExpressionMatch m = address.match(a);
        return m.hasMatch() && m.capturedLength() == a.size();
    };
    if (!std::any_of(result.cbegin(), result.cend(), plain)) {
        QStringList inside;
        for (auto it = address.globalMatch(text); it.hasNext();)
            inside << it.next().captured();
        if (!inside.isEmpty())
            result = inside;
    }
    if (result.isEmpty())
        result << text;
    return result;
}

QStringList MailRecipients(const QString &Text)
{
    QStringList items;
    QString item;
    bool quoted = false;
    auto flush = [&] {
        const QStringList addresses = MailAddresses(item);
        items << (addresses.isEmpty() ? QString() : addresses.first());
        item.clear();
    };
    for (QChar c : Text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted)
            flush();
        else
            item += c;
    }
    if (!item.trimmed().isEmpty())
        flush(); // a trailing comma adds nothing
    return items;
}

// ---------------------------------------------------------------- MIME

TMimeMess::TMimeMess() { InitLibraries(); }

TMimeMess::~TMimeMess()
{
    if (FMessage)
        g_object_unref(FMessage);
}

namespace {

// The message of a stream; a seekable stream stays where the parts' contents are read from.
GMimeMessage *ParseStream(GMimeStream *Stream)
{
    GMimeParser *parser = g_mime_parser_new_with_stream(Stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, ParserOptions());
    g_object_unref(parser);
    g_object_unref(Stream);
    return message;
}

} // namespace

bool TMimeMess::Parse(const QByteArray &Text)
{
    if (FMessage) {
        g_object_unref(FMessage);
        FMessage = nullptr;
    }
    if (Text.trimmed().isEmpty())
        return false;
    FMessage = ParseStream(MemStream(Text));
    return FMessage != nullptr;
}

bool TMimeMess::ParseFile(const QString &FileName)
{
    if (FMessage) {
        g_object_unref(FMessage);
        FMessage = nullptr;
    }
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    FMessage = ParseStream(g_mime_stream_fs_new(fd)); // the stream closes the file
    return FMessage != nullptr;
}

QString TMimeMess::Subject() const { return FMessage ? FromUtf8(g_mime_message_get_subject(FMessage)) : QString(); }

QString TMimeMess::From() const
{
    return FMessage ? AddressHeaderText(FMessage, GMIME_ADDRESS_TYPE_FROM, "From") : QString();
}

QString TMimeMess::ReplyTo() const
{
    return FMessage ? AddressHeaderText(FMessage, GMIME_ADDRESS_TYPE_REPLY_TO, "Reply-To") : QString();
}

QString TMimeMess::MessageID() const
{
    return FMessage ? FromUtf8(g_mime_message_get_message_id(FMessage)) : QString();
}

QDateTime TMimeMess::Date() const { return FMessage ? FromGDateTime(g_mime_message_get_date(FMessage)) : QDateTime(); }

namespace {

constexpr int MaxPartDepth = 64; // nesting of multipart and message parts

// A part without a name that may still be a file: one given as an attachment, or any part that is
// not text.
bool MayBeFile(GMimeObject *Part)
{
    if (GMimeContentDisposition *disposition = g_mime_object_get_content_disposition(Part))
        if (g_mime_content_disposition_is_attachment(disposition))
            return true;
    GMimeContentType *type = g_mime_object_get_content_type(Part);
    return type && !g_mime_content_type_is_type(type, "text", "*");
}

// The parts of Object that carry a file name, or may be files without one, however deep they sit: inside nested multiparts and
// inside attached messages.
void CollectFiles(GMimeObject *Object, int Depth, QList<TMimeMess::TFile> &Files)
{
    if (!Object)
        return;
    if (Depth > MaxPartDepth)
        throw std::runtime_error("Слишком глубокая вложенность частей сообщения");
    if (GMIME_IS_MESSAGE_PART(Object)) {
        if (GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(Object)))
            CollectFiles(g_mime_message_get_mime_part(inner), Depth + 1, Files);
        return;
    }
    if (GMIME_IS_MULTIPART(Object)) {
        GMimeMultipart *multi = GMIME_MULTIPART(Object);
        for (int i = 0; i < g_mime_multipart_get_count(multi); ++i)
            CollectFiles(g_mime_multipart_get_part(multi, i), Depth + 1, Files);
        return;
    }
    if (!GMIME_IS_PART(Object))
        return;
    GMimePart *part = GMIME_PART(Object);
    const QString name = FromUtf8(g_mime_part_get_filename(part));
    if (!name.isEmpty() || MayBeFile(Object))
        Files.append({name, part});
}

} // namespace

void TMimeMess::TFile::Decode(const std::function<void(const char *Data, qint64 Size)> &Piece) const
{
    GMimeDataWrapper *content = Part ? g_mime_part_get_content(Part) : nullptr;
    GMimeStream *source = content ? g_mime_data_wrapper_get_stream(content) : nullptr; // the wrapper's own
    if (!source)
        return;
    g_mime_stream_reset(source);
    // The transfer encoding undone as the content is read.
    GMimeStream *decoded = source;
    switch (g_mime_data_wrapper_get_encoding(content)) {
    case GMIME_CONTENT_ENCODING_BASE64:
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
    case GMIME_CONTENT_ENCODING_UUENCODE: {
        decoded = g_mime_stream_filter_new(source);
        GMimeFilter *filter = g_mime_filter_basic_new(g_mime_data_wrapper_get_encoding(content), FALSE);
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded), filter);
        g_object_unref(filter);
        break;
    }
    default: g_object_ref(decoded); break;
    }
    struct TRelease {
        GMimeStream *Source, *Decoded;
        ~TRelease()
        {
            g_object_unref(Decoded);
            g_mime_stream_reset(Source);
        }
    } release{source, decoded};
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (!g_mime_stream_eos(decoded)) {
        const ssize_t n = g_mime_stream_read(decoded, buffer.data(), size_t(buffer.size()));
        if (n < 0)
            throw std::runtime_error(QStringLiteral("Вложение %1 не декодировано").arg(Name).toStdString());
        if (n > 0)
            Piece(buffer.constData(), qint64(n));
    }
}

QList<TMimeMess::TFile> TMimeMess::Attachments() const
{
    QList<TFile> files;
    if (FMessage)
        CollectFiles(g_mime_message_get_mime_part(FMessage), 0, files);
    return files;
}

QList<QPair<QString, QByteArray>> TMimeMess::Files() const
{
    QList<QPair<QString, QByteArray>> files;
    for (const TFile &file : Attachments()) {
        QByteArray data;
        file.Decode([&data](const char *Data, qint64 Size) { data.append(Data, qsizetype(Size)); });
        files.append({file.Name, data});
    }
    return files;
}

void TMimeMess::ScanHeader(const QByteArray &Text, TMessItem &Item)
{
    InitLibraries();
    auto decode = [](const QString &value) {
        const QByteArray raw = CodePage::ToCp1251(value);
        char *text = g_mime_utils_header_decode_text(ParserOptions(), raw.constData());
        const QString result = FromUtf8(text);
        g_free(text);
        return result;
    };
    for (const QString &line : SplitTextLines(CodePage::FromCp1251(Text))) {
        const QString upper = line.toUpper();
        const int colon = line.indexOf(QLatin1Char(':'));
        const QString value = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        if (upper.contains(QStringLiteral("DATE: "))) {
            const QByteArray raw = value.toLatin1();
            GDateTime *date = g_mime_utils_header_decode_date(raw.constData());
            Item.Date = FromGDateTime(date);
            if (date)
                g_date_time_unref(date);
        }
        if (upper.contains(QStringLiteral("SUBJECT: ")))
            Item.Subject = decode(value);
        if (upper.contains(QStringLiteral("FROM: ")))
            Item.From = decode(value);
        if (upper.contains(QStringLiteral("REPLY-TO: ")))
            Item.ReplyTo = decode(value);
        if (upper.contains(QStringLiteral("MESSAGE-ID: ")))
            Item.MessageID = decode(value);
    }
}

// ---------------------------------------------------------------- POP3

struct TPOP3Callbacks {
    static size_t Collect(char *data, size_t size, size_t count, void *user)
    {
        auto *pop = static_cast<TPOP3Send *>(user);
        const qint64 n = qint64(size * count);
        pop->FBodySize += n;
        if (!pop->FInto) {
            if (pop->FWriteError.isEmpty())
                pop->FullResult.append(data, qsizetype(n));
        } else {
            try {
                pop->FInto->Write(data, n);
            } catch (const std::exception &e) {
                // Nothing is thrown through the library; the rest of the message is dropped.
                pop->FWriteError = QString::fromUtf8(e.what());
                pop->FInto = nullptr;
            }
        }
        if (pop->OnStatus)
            pop->OnStatus(n);
        return size * count;
    }
};

TPOP3Send::TPOP3Send() { InitLibraries(); }

TPOP3Send::~TPOP3Send() = default; // QUIT when still connected

bool TPOP3Send::Command(const QByteArray &Request, bool Body, const QByteArray &Path)
{
    FullResult.clear();
    FBodySize = 0;
    if (FDropped)
        return false;
    const bool first = !FConnected;
    if (first) {
        // "host:port" in the host wins over the port given; "pop3s://" marks TLS from the first byte.
        const TServerAddress address = ParseServerAddress(TCurlProtocol::POP3, TargetHost);
        FConnection.Peer = {TCurlProtocol::POP3, address.Host, ServerPort(TCurlProtocol::POP3, address, TargetPort),
                            UserName, Password, std::max(1, Timeout / 1000), RequireTLS, address.TlsFromStart};
        FConnection.Reset();
        curl_easy_setopt(FConnection.Handle(), CURLOPT_WRITEFUNCTION, &TPOP3Callbacks::Collect);
        curl_easy_setopt(FConnection.Handle(), CURLOPT_WRITEDATA, this);
    }
    CURL *curl = FConnection.Handle();
    if (!curl)
        return false;
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, Request.isEmpty() ? nullptr : Request.constData());
    curl_easy_setopt(curl, CURLOPT_NOBODY, Body ? 0L : 1L);
    const CURLcode code = FConnection.Perform(Path);
    FResultString = code == CURLE_OK ? FConnection.LastReply() : FConnection.ErrorText();
    if (!first && FConnection.Connects() > 0) {
        // The connection was lost and the library opened a new one: this session is over.
        Abort();
        FResultString = CurlErrorText(CURLE_RECV_ERROR, QString::fromUtf8(curl_easy_strerror(CURLE_RECV_ERROR)));
        return false;
    }
    if (code == CURLE_OK) {
        FConnected = true;
        return true;
    }
    // Any failure ends the session: the library closes the connection after a refusal too (its QUIT's
    // reply then comes last).
    const bool refused = code == CURLE_WEIRD_SERVER_REPLY && FConnection.LastRefusal().startsWith(QStringLiteral("-ERR"));
    Abort();
    FRefused = refused && !first;
    return false;
}

bool TPOP3Send::Login() { return Command("NOOP", false); }

bool TPOP3Send::List()
{
    FSizes.clear();
    if (!Command(QByteArray(), true))
        return false;
    for (const QByteArray &line : FullResult.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2)
            FSizes.insert(parts[0].toInt(), parts[1].toLongLong());
    }
    return true;
}

bool TPOP3Send::Stat()
{
    FStatCount = 0;
    if (!Command("STAT", false))
        return false;
    const QStringList parts = FResultString.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    FStatCount = parts.size() > 1 ? parts[1].toInt() : 0;
    return true;
}

qint64 TPOP3Send::ListSize(int N)
{
    if (FSizes.contains(N))
        return FSizes.value(N);
    if (!Command("LIST " + QByteArray::number(N), false))
        return -1;
    const QStringList parts = FResultString.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return parts.size() > 2 ? parts[2].toLongLong() : -1;
}

bool TPOP3Send::Top(int N, int Lines)
{
    const QStringList capabilities = FConnection.Capabilities();
    if (!capabilities.isEmpty() && !capabilities.contains(QStringLiteral("TOP")))
        FNoTop = true;
    if (FNoTop) {
        FullResult.clear();
        FResultString = QStringLiteral("Сервер не поддерживает команду TOP");
        return false;
    }
    if (Command("TOP " + QByteArray::number(N) + ' ' + QByteArray::number(Lines), true))
        return true;
    // TOP is optional: its refusal says the server has none.
    if (FRefused && FConnection.LastRefusal().startsWith(QStringLiteral("-ERR")))
        FNoTop = true;
    return false;
}

bool TPOP3Send::Retr(int N, TFileWriter &Into)
{
    FInto = &Into;
    FWriteError.clear();
    const bool got = Command(QByteArray(), true, '/' + QByteArray::number(N));
    FInto = nullptr;
    const QString writeError = FWriteError;
    FWriteError.clear();
    if (!got)
        return false;
    // The library takes a connection closed midway for the end of the message: a text shorter than
    // the size the server announced ("+OK <octets> octets") was cut off.
    const QStringList parts = FResultString.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool sized = false;
    const qint64 octets = parts.size() > 1 ? parts[1].toLongLong(&sized) : 0;
    if (sized && FBodySize < octets) {
        Abort();
        FResultString = QStringLiteral("Сообщение получено не полностью (%1 из %2 байт)").arg(FBodySize).arg(octets);
        return false;
    }
    if (!writeError.isEmpty()) {
        FResultString = writeError;
        return false;
    }
    return true;
}

bool TPOP3Send::Dele(int N) { return Command("DELE " + QByteArray::number(N), false); }

bool TPOP3Send::Logout()
{
    bool quit = false;
    if (FConnected) {
        // QUIT is sent here, so that its reply says whether the deletions took effect.
        FConnection.Ending = true;
        quit = Command("QUIT", false) && FResultString.startsWith(QStringLiteral("+OK"));
        FConnection.Ending = false;
    }
    FConnection.Drop(); // the server has ended the session (or it is lost): nothing more is said
    FConnected = false;
    FDropped = false;
    FRefused = false;
    return quit;
}

void TPOP3Send::Abort()
{
    FConnection.Drop();
    FConnected = false;
    FDropped = true;
}

// ---------------------------------------------------------------- mail client

void TMailUtil::Log(const QString &Message, bool Header, bool Error)
{
    if (OnLog)
        OnLog(Message, Header, Error);
}

void TMailUtil::StartProgress(qint64 Max)
{
    FProgressMax = int(qBound<qint64>(0, Max, qint64(INT_MAX)));
    FProgressPos = 0;
    FProgress.Report(FProgressMax, 0, true);
}

void TMailUtil::SockStatus(qint64 Bytes)
{
    FProgressPos += Bytes;
    FProgress.Report(FProgressMax, FProgressMax ? int(qMin<qint64>(FProgressPos, FProgressMax)) : 0);
}

QString TMailUtil::MakeUniqueFileName(const QString &Folder, const QString &Name)
{
    return UniqueFileName(Folder, Name);
}

QByteArray TMailUtil::ComposeMessage(const QString &Subject, const QString &ToAddress, const QString &FromAddress,
                                     const QString &Body, const QString &FileName)
{
    InitLibraries();
    GMimeMessage *message = g_mime_message_new(TRUE);
    g_mime_message_set_subject(message, Subject.toUtf8().constData(), "windows-1251");
    auto addAddresses = [&](GMimeAddressType type, const QString &text) {
        if (text.trimmed().isEmpty())
            return;
        if (InternetAddressList *list = internet_address_list_parse(ParserOptions(), text.toUtf8().constData())) {
            for (int i = 0; i < internet_address_list_length(list); ++i)
                internet_address_set_charset(internet_address_list_get_address(list, i), "windows-1251");
            internet_address_list_append(g_mime_message_get_addresses(message, type), list);
            g_object_unref(list);
        }
    };
    addAddresses(GMIME_ADDRESS_TYPE_FROM, FromAddress);
    addAddresses(GMIME_ADDRESS_TYPE_TO, ToAddress);
    GDateTime *now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    const QStringList from = MailAddresses(FromAddress);
    const QString domain = from.isEmpty() ? QString() : from.first().section(QLatin1Char('@'), 1);
    char *id = g_mime_utils_generate_message_id(domain.isEmpty() ? "tolvaro.local" : domain.toUtf8().constData());
    g_mime_message_set_message_id(message, id);
    g_free(id);
    g_mime_object_set_header(GMIME_OBJECT(message), "X-Mailer", "Tolvaro", nullptr);

    GMimeMultipart *root = g_mime_multipart_new_with_subtype("mixed");
    if (!Body.isEmpty()) {
        GMimePart *text = Cp1251Part("text", "plain", WithCrLf(CodePage::ToCp1251(Body)));
        g_mime_multipart_add(root, GMIME_OBJECT(text));
        g_object_unref(text);
    }
    const QString file = FileName.trimmed();
    QFile f(file);
    if (!file.isEmpty() && QFileInfo(file).isFile() && f.open(QIODevice::ReadOnly)) {
        const QString type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
        const QByteArray major = type.section(QLatin1Char('/'), 0, 0).toLatin1();
        const QByteArray minor = type.section(QLatin1Char('/'), 1).toLatin1();
        GMimePart *attachment = Cp1251Part(major.constData(), minor.constData(), f.readAll());
        g_mime_part_set_filename(attachment, QFileInfo(file).fileName().toUtf8().constData());
        g_mime_multipart_add(root, GMIME_OBJECT(attachment));
        g_object_unref(attachment);
    }
    g_mime_message_set_mime_part(message, GMIME_OBJECT(root));
    g_object_unref(root);

    GMimeFormatOptions *format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    GMimeStream *out = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(message), format, out);
    const QByteArray result = StreamBytes(out);
    g_object_unref(out);
    g_mime_format_options_free(format);
    g_object_unref(message);
    return result;
}

bool TMailUtil::SendMail(const QString &SmtpHost, const QString &Port, const QString &UserName, const QString &Password,
                         const QString &Subject, const QString &ToAddress, const QString &FromAddress,
                         const QString &Body, const QString &FileName)
{
    bool result = false;
    Busy = true;
    LastSendError.clear();
    LastSendNoReply = false;
    LastLetterWent = QDateTime();
    try {
        const QByteArray message = ComposeMessage(Subject, ToAddress, FromAddress, Body, FileName);
        Log(QStringLiteral("Сообщение подготовлено к отправке"));
        StartProgress(qint64(Body.size()) * 2);
        if (SendToRaw(FromAddress, ToAddress, SmtpHost, Port, message, UserName, Password)) {
            result = true;
            Log(QStringLiteral("Сообщение отправлено"));
        } else if (LastSendNoReply) {
            Log(QStringLiteral("Сервер не ответил; возможно, сообщение получено"), false, true);
        } else {
            Log(QStringLiteral("Сообщение не отправлено"), false, true);
        }
    } catch (const std::exception &e) {
        LastSendError = QString::fromUtf8(e.what());
        Log(QStringLiteral("Ошибка отправки сообщения: ") + LastSendError, false, true);
    }
    Busy = false;
    StartProgress(0);
    return result;
}

namespace {

struct TSmtpUpload {
    const QByteArray *Data = nullptr;
    qsizetype Pos = 0;
    std::function<void(qint64)> OnStatus;
    std::function<QString()> BeforeEnd;
    QString Refused; // why the letter was given up before its end
    QDateTime Went;  // when its last bytes went
    TCurlConnection *Connection = nullptr;

    static size_t Read(char *buffer, size_t size, size_t count, void *user)
    {
        auto *u = static_cast<TSmtpUpload *>(user);
        const qsizetype n = qMin<qsizetype>(qsizetype(size * count), u->Data->size() - u->Pos);
        // The last bytes lead to the letter's end, which the library sends after them.
        if (n > 0 && u->Pos + n == u->Data->size() && u->BeforeEnd) {
            u->Refused = u->BeforeEnd();
            u->BeforeEnd = nullptr;
            if (!u->Refused.isEmpty()) {
                // Cut before the end: the server drops what it has of the letter.
                u->Connection->Cut();
                return CURL_READFUNC_ABORT;
            }
        }
        memcpy(buffer, u->Data->constData() + u->Pos, size_t(n));
        u->Pos += n;
        if (n > 0 && u->Pos == u->Data->size())
            u->Went = QDateTime::currentDateTime();
        if (n > 0 && u->OnStatus)
            u->OnStatus(n);
        return size_t(n);
    }
};

} // namespace

bool TMailUtil::SendToRaw(const QString &FromAddress, const QString &ToAddress, const QString &SmtpHost,
                          const QString &Port, const QByteArray &Message, const QString &UserName,
                          const QString &Password)
{
    InitLibraries();
    // "host:port" in the host wins over the port given; "smtps://" marks TLS from the first byte.
    const TServerAddress address = ParseServerAddress(TCurlProtocol::SMTP, SmtpHost);
    const QString host = address.Host;

    // Recipients until the first empty one that follows no recipient.
    QList<QByteArray> recipients;
    for (const QString &item : MailRecipients(ToAddress)) {
        if (item.isEmpty()) {
            if (recipients.isEmpty())
                break;
            continue;
        }
        recipients << item.toUtf8();
    }
    if (recipients.isEmpty() || host.isEmpty()) {
        LastSendError = host.isEmpty() ? QStringLiteral("не указан сервер SMTP") : QStringLiteral("не указан адрес получателя");
        return false;
    }

    TCurlConnection connection;
    connection.Peer = {TCurlProtocol::SMTP, host, ServerPort(TCurlProtocol::SMTP, address, Port), UserName, Password,
                       std::max(1, NetworkTimeoutMs() / 1000), GlobalVars && GlobalVars->MailRequireTLS,
                       address.TlsFromStart};
    // A server may store the message and answer its end minutes later.
    connection.FinalReplySeconds = SmtpDataEndWait();
    connection.Reset();
    connection.ExpectUpload(Message.size());
    CURL *curl = connection.Handle();
    if (!curl)
        return false;
    TSmtpUpload upload;
    upload.Data = &Message;
    upload.OnStatus = [this](qint64 n) { SockStatus(n); };
    upload.BeforeEnd = BeforeLetterEnd;
    upload.Connection = &connection;
    // "Закрыть" once the letter's end went: its reply still says whether the server took it.
    connection.OnStopDeferred = [this](int SecondsLeft) {
        Log(QStringLiteral("Ожидается ответ сервера на переданное письмо (не более %1 с); затем работа будет прервана")
                .arg(SecondsLeft));
    };
    curl_slist *rcpt = nullptr;
    for (const QByteArray &r : recipients)
        rcpt = curl_slist_append(rcpt, ("<" + r + ">").constData());
    const QStringList fromAddresses = MailAddresses(FromAddress);
    const QByteArray from = "<" + (fromAddresses.isEmpty() ? QByteArray() : fromAddresses.first().toUtf8()) + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(Message.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &TSmtpUpload::Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    const CURLcode code = connection.Perform("/");
    curl_slist_free_all(rcpt);
    LastLetterWent = upload.Went;
    if (connection.Plain())
        TellPlain(OnLog, connection.Peer);
    if (connection.TlsRefused()) {
        LastSendError = QStringLiteral("Ошибка подключения к серверу (") + host + QStringLiteral("): ") + connection.ErrorText();
        Log(LastSendError, false, true);
        return false;
    }
    // Accepted is sent, also when what followed the acceptance (QUIT) was cut.
    if (code == CURLE_OK || connection.UploadAccepted())
        return true;
    if (!upload.Refused.isEmpty()) {
        LastSendError = upload.Refused;
        Log(LastSendError, false, true);
        return false;
    }
    // The whole message went and no reply came: the server may have taken it.
    LastSendNoReply = connection.ReplyMissing();
    if (code == CURLE_ABORTED_BY_CALLBACK && TerminationRequest::WorkStopped()) {
        // Cut by the stop, which is told once.
        LastSendError = TerminationRequest::StopText();
        if (TerminationRequest::TakeStopNotice())
            Log(LastSendError, false, true);
        return false;
    }
    // A refusal of the sender, a recipient or the data: the server's reply as its header line, and why the
    // message did not go in Russian with the reply beside it; a failure to reach the server or to log in is
    // told in Russian.
    const bool refused = code != CURLE_LOGIN_DENIED && !connection.LastRefusal().isEmpty();
    LastSendError = refused ? connection.Refusal() : connection.ErrorText();
    if (refused)
        Log(connection.LastRefusal(), true, false);
    Log(LastSendError, false, true);
    return false;
}

bool TMailUtil::RegisterReceived()
{
    const bool ok = DBModule->AddMailIds(FReceived);
    FReceived.clear();
    return ok;
}

void TMailUtil::ReceiveMail(int SupplierID, const QString &PopHost, const QString &PopPort, const QString &UserName,
                            const QString &Password, bool OwnMailbox)
{
    Busy = true;
    FReceived.clear();
    FSwept.clear();
    TPOP3Send pop;
    pop.OnStatus = [this](qint64 n) { SockStatus(n); };
    pop.TargetHost = PopHost;
    pop.TargetPort = PopPort;
    pop.UserName = UserName;
    pop.Password = Password;
    pop.Timeout = NetworkTimeoutMs();
    pop.RequireTLS = GlobalVars && GlobalVars->MailRequireTLS;
    Log(QStringLiteral("Соединение с почтовым сервером"));
    bool registration = false; // the identifiers of the stored letters were not registered
    try {
        if (!pop.Login()) {
            if (TerminationRequest::WorkStopped())
                throw std::runtime_error(TerminationRequest::StopText().toStdString());
            LogFailure(OnLog, pop.LoginRefused() ? TFailure::Login : TFailure::Connection,
                       QStringLiteral("Ошибка подключения к серверу (") + PopHost + QLatin1Char(')'));
            Log(pop.ResultString(), false, true);
        } else {
            if (pop.Plain())
                TellPlain(OnLog, pop.Peer());
            TMMessSorter sorter;
            sorter.OnLog = OnLog;
            Log(QStringLiteral("Получение списка сообщений"));
            if (!pop.List())
                throw std::runtime_error(pop.ResultString().toStdString());
            Log(pop.ResultString());
            Log(QStringLiteral("Получение количества сообщений"));
            if (!pop.Stat())
                throw std::runtime_error(pop.ResultString().toStdString());
            Log(pop.ResultString());
            const int count = pop.StatCount();
            if (count <= 0) {
                Log(QStringLiteral("Нет новых сообщений"));
            } else {
                Log(QStringLiteral("Просмотр заголовков писем (на сервере)"));
                for (int n = 1; n <= count; ++n) {
                    auto item = std::make_unique<TMessItem>();
                    item->Number = n;
                    if (!ReadHeader(pop, *item))
                        throw std::runtime_error(pop.ResultString().toStdString());
                    sorter.Messages.push_back(std::move(item));
                }
                if (OwnMailbox)
                    sorter.SortForSupplier(SupplierID);
                else
                    sorter.Sort(SupplierID);
                sorter.LogTable();
                for (std::size_t i = 0; i < sorter.Messages.size(); ++i) {
                    const TMessItem &item = *sorter.Messages[i];
                    // Stopped as by a lost connection: no QUIT, so no deletion takes effect.
                    if (TerminationRequest::WorkStopped())
                        throw std::runtime_error(TerminationRequest::StopText().toStdString());
                    switch (item.Action) {
                    case TMessItem::RecDel: ReceiveMessage(pop, *sorter.Messages[i], true); break;
                    case TMessItem::Recieve: ReceiveMessage(pop, *sorter.Messages[i], false); break;
                    case TMessItem::Delete:
                        if (pop.Dele(item.Number))
                            FDeleted << item.Number;
                        else if (!TerminationRequest::WorkStopped())
                            LogFailure(OnLog, TFailure::MessageNotDeleted,
                                       QStringLiteral("Сообщение не удалено с сервера (%1): ").arg(item.Number) +
                                           pop.ResultString());
                        break;
                    default: Log(QStringLiteral("Сообщение пропущено(%1)").arg(item.Number)); break;
                    }
                    if (pop.Connected() || TerminationRequest::WorkStopped())
                        continue;
                    if (!pop.Refused())
                        throw std::runtime_error(QStringLiteral("соединение с сервером потеряно").toStdString());
                    // The server ended the session after refusing a command: the letters left wait on the
                    // server for the next receive.
                    for (std::size_t j = i + 1; j < sorter.Messages.size(); ++j) {
                        const TMessItem &left = *sorter.Messages[j];
                        if (left.Action == TMessItem::Pass)
                            continue;
                        const bool deleting = left.Action == TMessItem::Delete;
                        LogFailure(OnLog, deleting ? TFailure::MessageNotDeleted : TFailure::MessageNotStored,
                                   QStringLiteral("Сообщение (%1) не ").arg(left.Number) +
                                       (deleting ? QStringLiteral("удалено с сервера") : QStringLiteral("получено")) +
                                       QStringLiteral(": сервер закончил сеанс после отказа; письмо осталось на "
                                                      "сервере до следующего получения"));
                    }
                    break;
                }
            }
            if (!RegisterReceived()) {
                registration = true;
                throw std::runtime_error("Ошибка регистрации полученных сообщений");
            }
            if (TerminationRequest::WorkStopped())
                throw std::runtime_error(TerminationRequest::StopText().toStdString());
            EndSession(pop);
        }
    } catch (const std::exception &e) {
        // What was stored is passed next time, and deleted then if it was to leave the server.
        if (!registration)
            registration = !RegisterReceived();
        // An open session (a stop, a database failure) ends with QUIT: the letters stored and deleted leave
        // the server; a lost one takes none of its deletions.
        EndSession(pop);
        if (!registration && TerminationRequest::WorkStopped()) {
            // What the stop cut short is no failure of the server; the stop is told once.
            if (TerminationRequest::TakeStopNotice())
                Log(TerminationRequest::StopText(), false, true);
        } else {
            LogFailure(OnLog, registration ? TFailure::Other : TFailure::Connection,
                       QStringLiteral("Ошибка получения сообщений (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
        }
    }
    FReceived.clear();
    FDeleted.clear();
    StartProgress(0);
    Busy = false;
}

void TMailUtil::EndSession(TPOP3Send &Pop3)
{
    const QList<int> deleted = FDeleted;
    FDeleted.clear();
    const bool open = Pop3.Connected() && !TerminationRequest::Requested();
    if (!open) {
        Pop3.Abort();
    } else if (Pop3.Logout()) {
        for (int n : deleted)
            Log(QStringLiteral("Сообщение удалено с сервера (%1)").arg(n));
        return;
    }
    if (deleted.isEmpty())
        return;
    QStringList numbers;
    for (int n : deleted)
        numbers << QString::number(n);
    LogFailure(OnLog, TFailure::MessageNotDeleted,
               QStringLiteral("Сообщения (%1) не удалены с сервера: сеанс не завершён (%2); сохранённые письма будут "
                              "удалены при следующем получении")
                   .arg(numbers.join(QStringLiteral(", ")),
                        open ? Pop3.ResultString()
                             : TerminationRequest::Requested() ? TerminationRequest::StopText()
                                                               : QStringLiteral("соединение прервано")));
}

bool TMailUtil::ReadHeader(TPOP3Send &Pop3, TMessItem &Item)
{
    const int n = Item.Number;
    const bool hadTop = !Pop3.NoTop();
    if (!Pop3.Top(n, 40) && !Pop3.NoTop())
        return false;
    TMimeMess mime;
    bool parsed = false;
    QByteArray header = Pop3.FullResult;
    if (Pop3.NoTop()) {
        if (hadTop) {
            Log(QStringLiteral("Сервер не поддерживает команду TOP: заголовки читаются из писем целиком"));
            // A refused TOP ended the session, before any deletion: another one takes its place.
            if (!Pop3.Connected()) {
                Pop3.Logout();
                if (!Pop3.Login())
                    return false;
            }
        }
        TFileWriter letter(UniqueFileName(QDir::tempPath() + QLatin1Char('/'), QStringLiteral("tolvaro-header.eml")),
                           TFileWriter::TLinks::Refuse);
        if (!Pop3.Retr(n, letter))
            return false;
        parsed = mime.ParseFile(letter.TempName());
        if (!parsed) {
            QFile f(letter.TempName());
            if (f.open(QIODevice::ReadOnly))
                header = f.read(64 * 1024);
        }
    } else {
        parsed = mime.Parse(header);
    }
    if (parsed) {
        Item.Date = mime.Date();
        Item.Subject = mime.Subject();
        Item.From = mime.From();
        Item.ReplyTo = mime.ReplyTo();
        Item.MessageID = mime.MessageID();
    } else {
        Log(QStringLiteral("Ошибка разбора заголовка %1 (%2)").arg(n).arg(QStringLiteral("нет заголовка")), false, true);
        TMimeMess::ScanHeader(header, Item);
    }
    return true;
}

void TMailUtil::ReceiveMessage(TPOP3Send &Pop3, TMessItem &Item, bool DeleteAfter)
{
    const int n = Item.Number;
    Log(QStringLiteral("Получение сообщения (%1)").arg(n));
    // What this message stored: removed again when any of it fails, for the message stays on the
    // server and comes again whole.
    QStringList saved;
    bool stored = false; // every file of the message is written
    try {
        QString error;
        if (!MakeFolders({Item.InPath, Item.CopyPath, Item.ArhPath}, error))
            throw std::runtime_error(error.toStdString());
        for (const QString &folder : {Item.CopyPath, Item.ArhPath})
            if (!FSwept.contains(folder)) {
                RemoveLeftOverWrites(folder); // of a run that was killed while receiving
                FSwept << folder;
            }
        // The letter goes to disk as it arrives, into a new file beside the letters kept whole that
        // never takes a name: it is gone whatever happens.
        const QString heldId = SafeBaseName(Item.MessageID);
        TFileWriter letter(UniqueFileName(Item.ArhPath, (heldId.isEmpty() ? QStringLiteral("message") : heldId) +
                                                            QStringLiteral(".eml")),
                           TFileWriter::TLinks::Refuse);
        StartProgress(Pop3.ListSize(n));
        const bool got = Pop3.Retr(n, letter);
        StartProgress(0);
        if (!got)
            throw std::runtime_error(Pop3.ResultString().toStdString());
        if (BlankFile(letter.TempName())) {
            LogFailure(OnLog, TFailure::MessageNotStored, QStringLiteral("Ошибка получения сообщения (причина не определена)"));
            return;
        }
        Log(Pop3.ResultString());
        TMimeMess mime;
        if (!mime.ParseFile(letter.TempName()))
            throw std::runtime_error("Сообщение не разобрано");
        Log(QStringLiteral("Сообщение получено от ") + mime.From());
        Log(QStringLiteral("Тема сообщения \"") + mime.Subject() + QLatin1Char('"'));
        // The identifier reduced to its base name like an attachment's.
        const QString id = SafeBaseName(mime.MessageID());
        const QString emlName = (id.isEmpty() ? QStringLiteral("message") : id) + QStringLiteral(".eml");
        // The whole letter with CR LF line ends.
        auto saveLetter = [&](const QString &Folder) {
            TFileWriter out(UniqueFileName(Folder, emlName));
            TCrLf crlf;
            ReadPieces(letter.TempName(), [&](const QByteArray &piece) {
                out.Write(crlf.Convert(piece.constData(), piece.size()));
                return true;
            });
            saved << CommitToUniqueName(out, Folder, emlName);
            return saved.last();
        };
        // A letter of no supplier leaves the server only when it is kept whole in the SPAM copies.
        if (Item.SID == 0 && DeleteAfter)
            saveLetter(Item.CopyPath);
        if (GlobalVars->POP3SaveBody) {
            const QString eml = saveLetter(Item.ArhPath);
            Log(QStringLiteral("Сообщение сохранено (") + QFileInfo(eml).fileName() + QStringLiteral(")"));
        }
        Log(QStringLiteral("Поиск вложения"));
        if (mime.Subject().toUpper().contains(QStringLiteral("CONFIRMATION"))) {
            const TFormatSettings &fs = FormatSettings();
            const QDateTime date = mime.Date();
            const QByteArray confirmation = CodePage::ToCp1251(
                mime.Subject().trimmed() + QStringLiteral("\r\n") + fs.DateToStrZero(date.date()) + QStringLiteral("\r\n") +
                fs.TimeToStrZero(date.time()) + QStringLiteral("\r\n"));
            saved << SaveToUniqueName(Item.CopyPath, QStringLiteral("confirmation.txt"), confirmation);
            saved << SaveToUniqueName(Item.InPath, QStringLiteral("confirmation.txt"), confirmation);
            Log(QStringLiteral("Вложения найдено и сохранено как confirmation.txt"));
        } else {
            // A letter of thousands of attachments leaves room for the run's other lines.
            TLogFlood flood;
            const QString refused = QStringLiteral("Недопустимое имя вложения");
            const QString found = QStringLiteral("Вложения найдено и сохранено как");
            const QString nameless = QStringLiteral("Вложение без имени");
            for (const TMimeMess::TFile &file : mime.Attachments()) {
                // A name that reduces to nothing gets a made-up one: the message loses nothing.
                const QString name = SafeBaseName(file.Name);
                const QString wanted = name.isEmpty() ? QStringLiteral("attachment") : name;
                // Decoded once, a piece at a time, into the copy and the incoming file.
                TFileWriter copyOut(UniqueFileName(Item.CopyPath, wanted));
                TFileWriter inOut(UniqueFileName(Item.InPath, wanted));
                file.Decode([&](const char *Data, qint64 Size) {
                    copyOut.Write(Data, Size);
                    inOut.Write(Data, Size);
                });
                saved << CommitToUniqueName(copyOut, Item.CopyPath, wanted);
                const QString copy = QFileInfo(saved.last()).fileName();
                saved << CommitToUniqueName(inOut, Item.InPath, wanted);
                // The name the file was written under, which a file already there may have changed.
                const QString stored = QFileInfo(saved.last()).fileName();
                if (file.Name.isEmpty()) {
                    if (flood.Admit(nameless))
                        Log(nameless + QStringLiteral(" (сохранено как ") + stored + QLatin1Char(')'), false, true);
                } else if (name.isEmpty() && flood.Admit(refused))
                    Log(refused + QStringLiteral(": ") + file.Name + QStringLiteral(" (сохранено как ") + stored +
                            QLatin1Char(')'),
                        false, true);
                if (flood.Admit(found))
                    Log(found + QLatin1Char(' ') + stored +
                        (copy == stored ? QString() : QStringLiteral(" (копия в copy: ") + copy + QLatin1Char(')')));
            }
            for (const TLogFlood::TSummary &summary : flood.TakeSummaries())
                Log(summary.Kind + QStringLiteral(": … ещё %1").arg(summary.Count), false,
                    summary.Kind == refused || summary.Kind == nameless);
        }
        stored = true;
        // Registered with the others of this connection before QUIT makes any deletion take effect.
        if (!Item.MessageID.isEmpty())
            FReceived << Item.MessageID;
        if (DeleteAfter && !TerminationRequest::WorkStopped()) {
            if (Pop3.Dele(n))
                FDeleted << n;
            else if (!TerminationRequest::WorkStopped())
                LogFailure(OnLog, TFailure::MessageNotDeleted,
                           QStringLiteral("Сообщение (%1) сохранено, но не удалено с сервера: ").arg(n) +
                               Pop3.ResultString());
        }
    } catch (const std::exception &e) {
        StartProgress(0);
        if (!stored)
            for (const QString &file : saved)
                QFile::remove(file);
        // A retrieval the stop cut short: the mailbox's loop tells the stop.
        if (!TerminationRequest::WorkStopped())
            LogFailure(OnLog, TFailure::MessageNotStored,
                       QStringLiteral("Ошибка обработки сообщения (%1): ").arg(n) + QString::fromUtf8(e.what()));
    }
}

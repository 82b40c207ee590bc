/*
 * Turns local HTML, MHT and text files into the HTML that a QTextBrowser displays. Navigate and
 * FollowLink only set the source; Qt then calls loadResource, which sends pages to PageText and
 * leaves images and style sheets to the base class. PageText picks a path by file suffix, and the
 * helpers in the anonymous namespace work on raw bytes, so that a charset can be found before
 * anything becomes a QString. The current source is the state that relative names and links are
 * resolved against.
 */
#include "shell/LocalBrowserUnit.h"

#include "core/CodePage.h"
#include "core/Desktop.h"
#include "core/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Tries a named charset first, then a UTF-8 byte order mark, then strict UTF-8, and last code page
// 1251. An empty Charset goes straight to the guessing.
QString DecodeCharset(const QByteArray &Bytes, const QByteArray &Charset)
{
    const QByteArray cs = Charset.trimmed().toLower();
    if (cs == "utf-8" || cs == "utf8")
        return QString::fromUtf8(Bytes);
    if (!cs.isEmpty()) {
        try {
            return CodePage::Decode(Bytes, cs.constData());
        } catch (const std::exception &) {
            // An unknown charset: guessed below.
        }
    }
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.mid(3));
    // Text in code page 1251 seldom passes as UTF-8: "Да" is C4 E0, and C4 must be followed by a
    // byte from 80 to BF, so the decoder reports an error and 1251 is used.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(Bytes);
    return utf8.hasError() ? CodePage::FromCp1251(Bytes) : text;
}

// The charset of an HTML page's meta tag, or empty.
QByteArray HtmlCharset(const QByteArray &Html)
{
    static const QRegularExpression re(QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_:.-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so the tag can be searched before the charset is
    // known. Only the first 4096 bytes are looked at.
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(Html.left(4096)));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// A charset passed by the caller, as from a MIME header, wins over the one in the page's own meta
// tag.
QString HtmlText(const QByteArray &Html, const QByteArray &Charset = QByteArray())
{
    return DecodeCharset(Html, Charset.isEmpty() ? HtmlCharset(Html) : Charset);
}

// The value ends at a quote, a semicolon or a line break: boundary="abc"; charset=x gives abc for
// "boundary". Empty when the parameter is missing.
QByteArray HeaderParam(const QByteArray &Header, const char *Name)
{
    const QRegularExpression re(QStringLiteral("%1\\s*=\\s*\"?([^\";\\r\\n]+)").arg(QLatin1String(Name)),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(Header));
    return m.hasMatch() ? m.captured(1).trimmed().toLatin1() : QByteArray();
}

// The name must stand at the start of a line. Following lines that begin with a space or tab
// belong to the value and are kept with their line breaks, so a boundary on a folded line is still
// found.
QByteArray HeaderValue(const QByteArray &Header, const char *Name)
{
    const QRegularExpression re(QStringLiteral("(?:^|\\n)%1:\\s*([^\\r\\n]*(?:\\r?\\n[ \\t][^\\r\\n]*)*)").arg(QLatin1String(Name)),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(Header));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

QByteArray QuotedPrintable(const QByteArray &In)
{
    QByteArray out;
    out.reserve(In.size());
    for (qsizetype i = 0; i < In.size(); ++i) {
        if (In[i] != '=') {
            out += In[i];
            continue;
        }
        if (i + 1 < In.size() && (In[i + 1] == '\r' || In[i + 1] == '\n')) { // soft line break
            // Moves to the last character of the break; the loop's own increment then steps past
            // it. For "=\r\n" that is 2, for "=\n" it is 1.
            i += (In[i + 1] == '\r' && i + 2 < In.size() && In[i + 2] == '\n') ? 2 : 1;
            continue;
        }
        bool ok = false;
        const int code = In.mid(i + 1, 2).toInt(&ok, 16);
        // Both digits must be present: "=41" gives the byte 0x41, while "=4" at the very end of
        // the input stays as written.
        if (ok && i + 2 < In.size()) {
            out += char(code);
            i += 2;
        } else {
            out += '=';
        }
    }
    return out;
}

// The body of one MIME entity decoded by its transfer encoding.
QByteArray DecodeBody(const QByteArray &Header, const QByteArray &Body)
{
    // Encodings other than these two, or no such header, leave the body as it is.
    const QByteArray encoding = HeaderValue(Header, "Content-Transfer-Encoding").trimmed().toLower();
    if (encoding == "base64")
        return QByteArray::fromBase64(Body);
    if (encoding == "quoted-printable")
        return QuotedPrintable(Body);
    return Body;
}

// Where the body of a MIME entity starts (after the first empty line), or -1.
qsizetype BodyStart(const QByteArray &Entity)
{
    // Both line-end styles are looked for and the earlier empty line wins. In "A: b\r\n\r\nX" the
    // match is at 5, so the body starts at 8, the X.
    const qsizetype crlf = Entity.indexOf("\n\r\n");
    const qsizetype lf = Entity.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return crlf + 3;
    return lf >= 0 ? lf + 2 : -1;
}

// The first text/html part of an MHTML archive; the file as HTML when it is not one.
QString MhtText(const QByteArray &Mht)
{
    const qsizetype headerEnd = BodyStart(Mht);
    if (headerEnd < 0)
        return HtmlText(Mht);
    const QByteArray header = Mht.left(headerEnd);
    const QByteArray type = HeaderValue(header, "Content-Type");
    const QByteArray boundary = HeaderParam(type, "boundary");
    if (boundary.isEmpty()) {
        if (type.toLower().contains("text/html"))
            return HtmlText(DecodeBody(header, Mht.mid(headerEnd)), HeaderParam(type, "charset"));
        return HtmlText(Mht);
    }
    // A delimiter line is two hyphens and the boundary; the closing one has two more hyphens at
    // its end.
    const QByteArray delimiter = "--" + boundary;
    const QList<QByteArray> parts = Mht.mid(headerEnd).split('\n');
    // Parts between delimiter lines.
    QList<QByteArray> entities;
    QByteArray current;
    bool inside = false;
    for (const QByteArray &line : parts) {
        // Trimming removes the carriage return that splitting at '\n' leaves. Lines before the
        // first delimiter and after the closing one are dropped, because inside is false there.
        if (line.trimmed().startsWith(delimiter)) {
            if (inside)
                entities << current;
            current.clear();
            inside = !line.trimmed().startsWith(delimiter + "--");
            continue;
        }
        if (inside)
            current += line + '\n';
    }
    for (const QByteArray &entity : entities) {
        const qsizetype end = BodyStart(entity);
        if (end < 0)
            continue;
        const QByteArray partHeader = entity.left(end);
        const QByteArray partType = HeaderValue(partHeader, "Content-Type");
        if (partType.toLower().contains("text/html"))
            return HtmlText(DecodeBody(partHeader, entity.mid(end)), HeaderParam(partType, "charset"));
    }
    return QString();
}

} // namespace

TLocalBrowser::TLocalBrowser(QWidget *parent) : QTextBrowser(parent)
{
    // With its own link opening off, the browser still emits anchorClicked, so FollowLink alone
    // decides where a link goes.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &TLocalBrowser::FollowLink);
}

void TLocalBrowser::Navigate(const QString &FileName)
{
    // The resource type is given explicitly so that .txt and .mht files also reach PageText
    // through loadResource.
    setSource(QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()), QTextDocument::HtmlResource);
}

QString TLocalBrowser::PageText(const QString &FileName)
{
    QFile file;
    if (!OpenRegularFile(file, FileName))
        return QString();
    const QString suffix = QFileInfo(FileName).suffix().toUpper();
    if (suffix == QStringLiteral("TXT")) {
        // No more bytes than the characters shown can take in any encoding.
        constexpr qint64 maxBytes = 4 * qint64(MaxTextChars);
        // One byte more than the limit is read only to learn whether the file goes on.
        const QByteArray bytes = file.read(maxBytes + 1);
        QString text = DecodeCharset(bytes.left(maxBytes), QByteArray());
        // The pairs go first; otherwise each "\r\n" would become two line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // Must be worked out before truncate, which hides that the text was longer.
        const bool cut = bytes.size() > maxBytes || text.size() > MaxTextChars;
        text.truncate(MaxTextChars);
        // The layout of one paragraph grows faster than its length.
        QString lines;
        lines.reserve(text.size() + text.size() / MaxLineChars);
        qsizetype run = 0;
        for (const QChar c : text) {
            if (c == QLatin1Char('\n'))
                run = 0;
            else if (++run > MaxLineChars) {
                // A line of 2500 characters becomes 1000, 1000 and 500: character 1001 opens a new
                // line and counts as its first.
                lines += QLatin1Char('\n');
                run = 1;
            }
            lines += c;
        }
        // Escapes markup characters, so tags in a text file appear as text; the Pre mode keeps
        // runs of spaces.
        QString html = Qt::convertFromPlainText(lines, Qt::WhiteSpacePre);
        if (cut)
            html += QStringLiteral("<p><b>Сообщение слишком длинное и показано не полностью: первые %1 знаков.</b></p>")
                        .arg(MaxTextChars);
        return html;
    }
    const QByteArray bytes = file.readAll();
    if (suffix == QStringLiteral("MHT"))
        return MhtText(bytes);
    return HtmlText(bytes);
}

QVariant TLocalBrowser::loadResource(int type, const QUrl &name)
{
    QUrl url = name;
    if (url.isRelative() && source().isValid())
        url = source().resolved(url);
    // Local files only: nothing is fetched from the network.
    if (!url.isLocalFile())
        return QVariant();
    if (type == QTextDocument::HtmlResource)
        return PageText(url.toLocalFile());
    return QTextBrowser::loadResource(type, url);
}

void TLocalBrowser::FollowLink(const QUrl &Url)
{
    const QUrl target = source().resolved(Url);
    if (target.isLocalFile()) {
        // The addresses are compared without their fragments, so a link such as "#p2" into the
        // page on display scrolls it and does not load it again.
        if (target.hasFragment() && target.adjusted(QUrl::RemoveFragment) == source().adjusted(QUrl::RemoveFragment))
            scrollToAnchor(target.fragment());
        else
            setSource(target, QTextDocument::HtmlResource);
    } else {
        OpenWebUrl(target.toString());
    }
}

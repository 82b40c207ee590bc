/*
 * Converts between QString and 8-bit code pages with iconv, using UTF-8 as the form on the Qt
 * side. Encode and Decode run Convert over the whole text, while the overloads taking a pointer
 * and a size look bytes up in a table that Convert fills on first use. CharsNotInCp1251 derives
 * its set of known characters from that same table.
 */
#include "core/CodePage.h"

#include <iconv.h>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs iconv over the whole input; an unconvertible or invalid sequence becomes '?' and is skipped.
QByteArray Convert(const QByteArray &in, const char *from, const char *to, int inStep)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv: unsupported code page ") + from + " -> " + to);
    QByteArray out;
    out.reserve(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char buf[4096];
    while (srcLeft > 0) {
        char *dst = buf;
        size_t dstLeft = sizeof(buf);
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<int>(dst - buf));
        if (rc == static_cast<size_t>(-1)) {
            // The buffer is full, which is no fault of the input: iconv has moved src past what it
            // converted and that part is already in out, so the next round goes on from there with
            // an empty buffer.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: replace one input character and go on.
            out.append('?');
            size_t skip = std::min<size_t>(static_cast<size_t>(inStep), srcLeft);
            if (inStep == 1 && std::string(from) == "UTF-8") {
                // Skip one whole UTF-8 sequence.
                unsigned char c = static_cast<unsigned char>(*src);
                // The lead byte tells the length: "中" is E4 B8 AD, E4 gives 3, and the character
                // becomes one '?' instead of three. The limit below keeps srcLeft from wrapping
                // round when the input ends inside a sequence.
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                skip = std::min(skip, srcLeft);
            }
            src += skip;
            srcLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

// Characters of the 256 bytes of a one-byte code page.
struct TByteTable {
    char16_t Chars[256];
    explicit TByteTable(const char *codePage)
    {
        for (int b = 0; b < 256; ++b) {
            const QString c = QString::fromUtf8(Convert(QByteArray(1, char(b)), codePage, "UTF-8", 1));
            // Whatever does not decode to exactly one 16-bit unit is stored as '?', so Decode can
            // size its result at one character per byte.
            Chars[b] = c.size() == 1 ? c.at(0).unicode() : u'?';
        }
    }
    QString Decode(const char *data, qsizetype size) const
    {
        QString out(size, Qt::Uninitialized);
        char16_t *dst = reinterpret_cast<char16_t *>(out.data());
        for (qsizetype i = 0; i < size; ++i)
            dst[i] = Chars[static_cast<unsigned char>(data[i])];
        return out;
    }
};

} // namespace

namespace CodePage {

QString FromCp1251(const char *data, qsizetype size)
{
    static const TByteTable table("CP1251");
    return table.Decode(data, size);
}

QString FromCp866(const char *data, qsizetype size)
{
    static const TByteTable table("CP866");
    return table.Decode(data, size);
}


QString CharsNotInCp1251(QStringView Text)
{
    // Which of the 16-bit characters a byte of the code page stands for.
    static const std::vector<bool> held = [] {
        std::vector<bool> h(0x10000, false);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString c = FromCp1251(&byte, 1);
            // The table also gives '?' for a byte without a character, so a '?' counts only when
            // it comes from its own byte.
            if (c.at(0) != QLatin1Char('?') || b == '?')
                h[c.at(0).unicode()] = true;
        }
        return h;
    }();
    QString missing;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c.unicode() < 0x80 || held[c.unicode()])
            continue;
        // For "я😀" the second step finds both halves, adds them to missing together and moves i
        // past the second one, which would otherwise be reported again by itself. A half without
        // its partner is taken as a single character.
        const bool pair = c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate();
        const QStringView character = Text.sliced(i, pair ? 2 : 1);
        if (!QStringView(missing).contains(character))
            missing += character;
        i += pair ? 1 : 0;
    }
    return missing;
}

QByteArray Encode(const QString &text, const char *codePage)
{
    return Convert(text.toUtf8(), "UTF-8", codePage, 1);
}

QString Decode(const QByteArray &bytes, const char *codePage)
{
    return QString::fromUtf8(Convert(bytes, codePage, "UTF-8", 1));
}

QByteArray ToCp1251(const QString &text) { return Encode(text, "CP1251"); }
QString FromCp1251(const QByteArray &bytes) { return Decode(bytes, "CP1251"); }
QByteArray ToCp866(const QString &text) { return Encode(text, "CP866"); }
QString FromCp866(const QByteArray &bytes) { return Decode(bytes, "CP866"); }

} // namespace CodePage

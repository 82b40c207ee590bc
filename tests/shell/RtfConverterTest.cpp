// RTF messages: text, Cyrillic escapes and character formatting.
#include "shell/RtfConverter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

namespace {

QString Text(const QByteArray &Rtf)
{
    QTextDocument doc;
    RtfToDocument(Rtf, &doc);
    return doc.toRawText().replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
}

// Runs of one format: text with markers, e.g. "[b]Жирный[/]", "[i]", "[u]", "[18]" for the point size.
QString Runs(const QByteArray &Rtf)
{
    QTextDocument doc;
    RtfToDocument(Rtf, &doc);
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b != doc.begin())
            out += QLatin1Char('|');
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat c = f.charFormat();
            QString tags;
            if (c.fontWeight() == QFont::Bold)
                tags += QStringLiteral("b");
            if (c.fontItalic())
                tags += QStringLiteral("i");
            if (c.fontUnderline())
                tags += QStringLiteral("u");
            if (c.fontPointSize() != 12)
                tags += QString::number(c.fontPointSize());
            out += tags.isEmpty() ? f.text() : QLatin1Char('[') + tags + QLatin1Char(']') + f.text() + QStringLiteral("[/]");
        }
    }
    return out;
}

} // namespace

TEST(RtfConverterTest, CyrillicEscapesAndSpecialCharacters)
{
    const struct {
        const char *rtf;
        const char *text; // UTF-8
    } cases[] = {
        // Code page 1251 escapes, upper and lower case hex.
        {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2, \'C0\'c1\'c2!})", "Привет, АБВ!"},
        // Raw 8-bit text is code page 1251 too.
        {"{\\rtf1 \xcc\xe8\xf0}", "Мир"},
        // \uN with its one-character fallback skipped, a \'xx fallback as well; \ucN holds in its group.
        {R"({\rtf1\uc1\u1040?\u1041\'c1{\uc0\u1042\u1043}{\uc2\u1044??}\u1045?})", "АБВГДЕ"},
        // Negative values count from 65536.
        {R"({\rtf1\u-4064?})", "\xef\x80\xa0"},
        // Escaped braces and backslash, non-breaking space, a dash.
        {R"({\rtf1 a\{b\}c\\d\~e\emdash f})", "a{b}c\\d\xc2\xa0" "e\xe2\x80\x94" "f"},
        // Tables of fonts and colours, the style sheet and \* destinations leave no text.
        {R"({\rtf1{\fonttbl{\f0\fcharset204 Times New Roman;}}{\colortbl;\red0\green0\blue0;})"
         R"({\stylesheet{\s1\qc Heading;}}{\*\generator Msftedit;}{\info{\title T}}\pard Text})",
         "Text"},
        // Paragraphs and line breaks.
        {R"({\rtf1 one\par two\line three\par})", "one\ntwo\xe2\x80\xa8three\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text(QByteArray(c.rtf)), QString::fromUtf8(c.text)) << c.rtf;
}

TEST(RtfConverterTest, BoldItalicUnderlineAndSizeRuns)
{
    const QByteArray rtf = R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0 Arial;}}\fs24 )"
                           R"(\'ce\'e1\'fb\'f7\'ed\'fb\'e9 {\b \'e6\'e8\'f0\'ed\'fb\'e9} \i \'ea\'f3\'f0\'f1\'e8\'e2\i0 )"
                           R"(\ul\'ef\'ee\'e4\'f7\'b8\'f0\'ea\ulnone  {\fs36\b\ul0 18}\par)"
                           R"(\plain\'ed\'ee\'e2\'fb\'e9 \b1 \'e0\'e1\'e7\'e0\'f6\b0\par})";
    EXPECT_EQ(Runs(rtf), QStringLiteral("Обычный [b]жирный[/] [i]курсив[/][u]подчёрк[/] [b18]18[/]|"
                                        "новый [b]абзац[/]|"));
}

TEST(RtfConverterTest, ParagraphAlignmentAndBrokenInput)
{
    QTextDocument doc;
    RtfToDocument(R"({\rtf1\pard\qc Центр\par\pard Лево\par\qr Право})", &doc);
    ASSERT_EQ(doc.blockCount(), 3);
    EXPECT_EQ(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(doc.begin().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(doc.lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // Cut-off and unbalanced input: no crash, the readable text stays.
    EXPECT_EQ(Text(R"({\rtf1 abc\'c)"), QStringLiteral("abc"));
    EXPECT_EQ(Text(R"({\rtf1 abc}}}\)"), QStringLiteral("abc"));
    EXPECT_EQ(Text(R"({\rtf1\u1040)"), QStringLiteral("А"));
    EXPECT_EQ(Text(QByteArray()), QString());
}

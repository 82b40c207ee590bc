/*
 * Trims, pads, cuts and splits strings without changing the caller's text or keeping state between
 * calls. Trim sets the usual idea of a blank, any code up to 32, and several other functions start
 * with it. SplitDelimited is SplitDelimitedHead with the largest int as its limit, and FirstWords
 * builds on SplitString.
 */
#include "core/Strings.h"

#include <climits>

QString Trim(const QString &S)
{
    qsizetype begin = 0;
    qsizetype end = S.size();
    while (begin < end && S.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && S.at(end - 1).unicode() <= 32)
        --end;
    return S.mid(begin, end - begin);
}

QString InvalidValueText(const QString &Text, const QString &What)
{
    return QStringLiteral("'") + Text + QStringLiteral("' - ") + What;
}

QString PadRight(const QString &S, int Width)
{
    // Longer text is cut to Width. At most 71 blanks are added, so a greater shortfall gives a
    // shorter result. qMax matters because left() with a negative length returns the whole string.
    return (S + QString(71, QLatin1Char(' '))).left(qMax(Width, 0));
}

QString IncludeTrailingSlash(const QString &S)
{
    QString result = Trim(S);
    if (!result.isEmpty() && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

QString LeadingDigits(const QString &S)
{
    const QString s = Trim(S);
    qsizetype n = 0;
    while (n < s.size() && s.at(n) >= QLatin1Char('0') && s.at(n) <= QLatin1Char('9'))
        ++n;
    return s.left(n);
}

QString LeadingWordChars(const QString &S)
{
    static const QString chars =
        QStringLiteral("1234567890ЁЙЦУКЕНГШЩЗХЪЭЖДЛОРПАВЫФЯЧСМИТЬБЮQWERTYUIOPLKJHGFDSAZXCVBNM");
    // The table holds capitals only, so the text is raised first and the result is in capitals
    // too: "ab-12" gives "AB".
    const QString s = Trim(S).toUpper();
    qsizetype n = 0;
    while (n < s.size() && chars.contains(s.at(n)))
        ++n;
    return s.left(n);
}

QString CharsToSpaces(const QString &Text, const QString &Chars)
{
    // Trimming comes before the replacement, so a replaced character at either end stays as a
    // blank.
    QString result = Trim(Text);
    for (QChar &c : result)
        if (Chars.contains(c))
            c = QLatin1Char(' ');
    return result;
}

QString OneLine(QString Text)
{
    // The pair goes first, so that a Windows line end becomes one blank, not two.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Text;
}

namespace {

bool IsBlankCode(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

} // namespace

QStringList SplitDelimited(const QString &Line, QChar Delimiter, QChar QuoteChar)
{
    QStringList items;
    SplitDelimitedHead(Line, Delimiter, QuoteChar, INT_MAX, items);
    return items;
}

qsizetype SplitDelimitedHead(const QString &Line, QChar Delimiter, QChar QuoteChar, int MaxItems, QStringList &Items)
{
    Items.clear();
    // The text ends at a zero character.
    QString s = Line.left(Line.indexOf(QChar(0)));
    // Quotes that touch no delimiter (inside a quoted field) become blanks.
    for (qsizetype i = 1; i + 1 < s.size(); ++i)
        if (s.at(i) == QuoteChar && s.at(i - 1) != Delimiter && s.at(i + 1) != Delimiter)
            s[i] = QLatin1Char(' ');

    qsizetype count = 0;
    const qsizetype len = s.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < len && IsBlankCode(s.at(p)))
            ++p;
    };
    auto add = [&](QString item) {
        if (count++ < MaxItems)
            Items << item;
    };
    skipBlanks();
    while (p < len) {
        // Fields past MaxItems are still scanned, so the returned count covers them, but their
        // text is not built.
        const bool wanted = count < MaxItems;
        QString item;
        if (s.at(p) == QuoteChar) {
            ++p;
            while (p < len) {
                if (s.at(p) == QuoteChar) {
                    // A doubled quote gives one quote and the field goes on: "a,"",b" yields
                    // a,",b.
                    if (p + 1 < len && s.at(p + 1) == QuoteChar) {
                        if (wanted)
                            item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                if (wanted)
                    item += s.at(p);
                ++p;
            }
        } else {
            const qsizetype start = p;
            // A blank ends an unquoted field as a delimiter does, so "a b,c" gives three fields.
            while (p < len && s.at(p).unicode() > 32 && s.at(p) != Delimiter)
                ++p;
            if (wanted)
                item = s.mid(start, p - start);
        }
        add(item);
        skipBlanks();
        if (p < len && s.at(p) == Delimiter) {
            // A delimiter as the last character leaves an empty field after it: "a," counts as
            // two.
            if (p == len - 1)
                add(QString());
            ++p;
            skipBlanks();
        }
    }
    return count;
}

QStringList SplitString(const QString &S, const QString &Delimiters)
{
    QStringList pieces;
    QString piece;
    for (QChar c : S) {
        if (Delimiters.contains(c)) {
            pieces << piece;
            piece.clear();
        } else {
            // Only a to z are raised here; other letters keep their case.
            piece += (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
        }
    }
    // The last piece is added even when empty, so there is one piece more than delimiters found.
    pieces << piece;
    return pieces;
}

QString FirstWords(const QString &S, int N)
{
    // Repeated blanks make empty words that count towards N: "a  b c" with N = 2 gives "A ".
    return SplitString(Trim(S).toUpper(), QStringLiteral(" ")).mid(0, qMax(N, 0)).join(QLatin1Char(' '));
}

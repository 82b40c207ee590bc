/*
 * Turns text into numbers through one strict parse: TrimNumber cuts the blanks at the ends,
 * PlainNumber checks the shape and rewrites the text in C form, and std::from_chars converts that
 * whatever the locale. ReadNumber with a rule runs the plain ReadNumber first, then checks sign,
 * wholeness and bounds; the money, quantity and document number readers pick the rule.
 * NormalizeNumber stops at the C form, so it checks no range. StringToInteger stands apart and
 * takes leading digits only. A failed ReadNumber returns false and leaves 0 in Value;
 * StrToFloatSafe turns that into an exception.
 */
#include "core/NumberReader.h"

#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/Strings.h"
#include "core/Vat.h"

#include <charconv>
#include <cmath>
#include <string>

int StringToInteger(const QString &S)
{
    const QString digits = LeadingDigits(S);
    qint64 value = 0;
    for (QChar c : digits) {
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the run is:
        // 2147483647 passes, 2147483648 is logged and gives 0.
        if (value > 2147483647) {
            LogHelperError(QStringLiteral("StringToInteger"), QStringLiteral("(") + Trim(S) + QStringLiteral(") '") +
                                                                  digits +
                                                                  QStringLiteral("' - неправильное целое число"));
            return 0;
        }
    }
    return int(value);
}

namespace {

// ASCII digits only: QChar::isDigit would also take digits of other scripts, which the cast to
// char in PlainNumber cannot carry.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// S without characters 0 to 32 and group blanks at either end.
QStringView TrimNumber(const QString &S)
{
    qsizetype begin = 0, end = S.size();
    while (begin < end && (S.at(begin).unicode() <= 32 || IsDigitGroupBlank(S.at(begin))))
        ++begin;
    while (end > begin && (S.at(end - 1).unicode() <= 32 || IsDigitGroupBlank(S.at(end - 1))))
        --end;
    // The view points into S, which must outlive it.
    return QStringView(S).mid(begin, end - begin);
}

// The rouble written after an amount ("12,40 руб", "1 234,50 р."), blanks before it allowed.
bool IsCurrency(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && IsDigitGroupBlank(s[i]))
        ++i;
    // The whole rest has to match, so "12 руб 50" is refused.
    const QString word = s.mid(i).toString().toLower();
    return word == QStringLiteral("руб") || word == QStringLiteral("руб.") || word == QStringLiteral("р") ||
           word == QStringLiteral("р.") || word == QStringLiteral("\u20BD");
}

// The number of S in C form ("-1234.50"), or empty when S is no number. Group blanks are taken only
// between groups of three digits of the whole part.
std::string PlainNumber(QStringView s)
{
    std::string plain;
    plain.reserve(size_t(s.size()));
    qsizetype i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        if (s[i] == QLatin1Char('-'))
            plain += '-';
        // A plus is accepted but not copied, since std::from_chars takes no leading plus.
        ++i;
    }
    int whole = 0;      // digits of the whole part
    int group = -1;     // digits since the last group blank; -1 before the first blank
    bool mark = false;
    int fraction = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (IsDigit(c)) {
            plain += char(c.unicode());
            if (mark) {
                ++fraction;
            } else {
                ++whole;
                // A fourth digit after a blank ends the attempt: "1 2345" is no number.
                if (group >= 0 && ++group > 3)
                    return {};
            }
        } else if (IsDigitGroupBlank(c) && !mark && i + 1 < s.size() && IsDigit(s[i + 1])) {
            // The group before has one to three digits (three after an earlier blank).
            if (whole == 0 || (group < 0 ? whole > 3 : group != 3))
                return {};
            // The blank is dropped and the count restarts: "1 234 567" gives 1234567, while "1234
            // 567" fails because four digits stand before its first blank.
            group = 0;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !mark) {
            // After the mark neither a second mark nor a group blank is taken, so "1.234,5" stops
            // at the comma and is refused below.
            mark = true;
            plain += '.';
        } else {
            break;
        }
    }
    // The last group must be full, which refuses "12 50"; a lone sign or mark has no digits and is
    // refused too.
    if ((group >= 0 && group != 3) || whole + fraction == 0)
        return {};
    if (i < s.size() && IsCurrency(s.mid(i)))
        return plain;
    // Anything after the number (an exponent as programs write it, "1e3", among them) makes it none.
    if (i < s.size())
        return {};
    return plain;
}

} // namespace

bool IsDigitGroupBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == 0x00A0 || u == 0x2009 || u == 0x202F;
}

bool ReadNumber(const QString &S, double &Value, QString *ErrorText)
{
    // Reset before anything can fail, so the caller does not see what an earlier read left behind.
    Value = 0;
    if (ErrorText)
        ErrorText->clear();
    const QStringView s = TrimNumber(S);
    if (s.isEmpty())
        return true;
    const std::string plain = PlainNumber(s);
    double value = 0;
    bool ok = !plain.empty();
    if (ok) {
        const char *first = plain.data(), *last = plain.data() + plain.size();
        const auto [end, ec] = std::from_chars(first, last, value);
        // A value too large for a double comes back with an error code and counts as no number.
        ok = ec == std::errc() && end == last && std::isfinite(value);
    }
    if (!ok) {
        if (ErrorText)
            *ErrorText = InvalidValueText(s.toString(), QStringLiteral("неправильное число"));
        return false;
    }
    Value = value == 0 ? 0 : value; // no -0
    return true;
}

bool ReadNumber(const QString &S, const TNumberRule &Rule, double &Value, QString *ErrorText)
{
    if (!ReadNumber(S, Value, ErrorText))
        return false;
    QString why;
    double value = Value;
    // A bound as the column is told: whole bounds without decimals ("999 999", "99 999 999,99").
    const auto bound = [&Rule](double Bound) {
        return FormatSettings().FloatToStrGrouped(Bound, Bound == std::floor(Bound) ? 0 : Rule.Decimals);
    };
    // The sign is tested before rounding, so "-0,001" is refused under MoneyRule instead of
    // becoming 0.
    if (value < 0 && Rule.Min >= 0)
        why = QStringLiteral("отрицательное значение");
    else if (Rule.Decimals == 0 && value != std::floor(value))
        why = QStringLiteral("не целое число");
    else {
        // Rounding comes before the bounds: "99999999,994" becomes 99 999 999,99 and passes
        // MoneyRule, though as typed it lies above the maximum.
        if (Rule.Decimals > 0)
            value = RoundDecimal(value, Rule.Decimals);
        if (value > Rule.Max)
            why = QStringLiteral("больше ") + bound(Rule.Max);
        else if (value < Rule.Min)
            why = QStringLiteral("меньше ") + bound(Rule.Min);
    }
    if (!why.isEmpty()) {
        if (ErrorText)
            *ErrorText = InvalidValueText(TrimNumber(S).toString(), why);
        Value = 0;
        return false;
    }
    Value = value == 0 ? 0 : value; // no -0
    return true;
}

QString PastBoundText(const QString &What, double Value, const TNumberRule &Rule)
{
    // Rounded first, as ReadNumber does with a rule, so a computed value is held to the same bound
    // as a typed one.
    const double value = Rule.Decimals > 0 ? RoundDecimal(Value, Rule.Decimals) : Value;
    const auto text = [&Rule](double V) {
        return FormatSettings().FloatToStrGrouped(V, V == std::floor(V) && Rule.Decimals == 0 ? 0 : Rule.Decimals);
    };
    if (value > Rule.Max)
        return What + QLatin1Char(' ') + text(value) + QStringLiteral(" больше ") + text(Rule.Max);
    if (value < Rule.Min)
        return What + QLatin1Char(' ') + text(value) + QStringLiteral(" меньше ") + text(Rule.Min);
    return {};
}

bool ReadMoney(const QString &S, double &Value, QString *ErrorText)
{
    return ReadNumber(S, MoneyRule, Value, ErrorText);
}

bool ReadQuantity(const QString &S, int &Value, QString *ErrorText)
{
    double value = 0;
    const bool ok = ReadNumber(S, QuantityRule, value, ErrorText);
    // QuantityRule keeps the value whole and at most 999999, so the cast loses nothing; after a
    // failed read it is 0.
    Value = int(value);
    return ok;
}

bool ReadDocNumber(const QString &S, int &Value, QString *ErrorText)
{
    double value = 0;
    const bool ok = ReadNumber(S, DocNumberRule, value, ErrorText);
    if (!ok && ErrorText)
        ErrorText->prepend(QStringLiteral("Номер документа "));
    Value = int(value);
    return ok;
}

QString NormalizeNumber(const QString &S)
{
    return NormalizeNumber(S, FormatSettings().DecimalSeparator);
}

QString NormalizeNumber(const QString &S, QChar DecimalMark)
{
    const QStringView s = TrimNumber(S);
    if (s.isEmpty())
        return QStringLiteral("0");
    QString plain = QString::fromStdString(PlainNumber(s));
    // PlainNumber gives an empty string only for a refused text, so that text goes back unchanged
    // but for the trimming.
    if (plain.isEmpty())
        return s.toString();
    // PlainNumber writes a point whichever mark was typed: "1 234,50 руб" is "1234.50" here and
    // ends as "1234,50" when DecimalMark is a comma.
    plain.replace(QLatin1Char('.'), DecimalMark);
    return plain;
}

double StrToFloatSafe(const QString &S)
{
    double value = 0;
    QString error;
    // An empty text does not throw: ReadNumber takes it as 0.
    if (!ReadNumber(S, value, &error))
        throw EConvertError(error.toStdString());
    return value;
}

/*
 * Turns dates, numbers and money into text and typed dates back into QDate, by the rules of a
 * TFormatSettings object. Number output starts as Qt's locale-independent text with a point, which
 * is then swapped for DecimalSeparator. The money methods first round through RoundFrac, then hand
 * over to the plain number methods. One process-wide object holds the shared settings, and
 * InitFormatSettingsFromLocale must run before text is made for it to carry the system's marks.
 */
#include "core/FormatSettings.h"

#include "core/Vat.h"

#include <QLocale>

QDate TFormatSettings::StrToDate(const QString &S) const
{
    // The order of the day, month and year letters and the first other character of the format.
    QString order;
    QChar separator;
    for (const QChar c : ShortDateFormat) {
        const QChar l = c.toLower();
        if (l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y')) {
            if (!order.contains(l))
                order += l;
        } else if (separator.isNull()) {
            separator = c;
        }
    }
    const QStringList parts = S.trimmed().split(separator);
    // The format must name day, month and year and have a separator; with "dd.MM.yyyy" the order
    // becomes "dmy" and "5.3.2024" splits into three parts.
    if (order.size() != 3 || separator.isNull() || parts.size() != 3)
        return QDate();
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString &p = parts[i];
        const bool isYear = order[i] == QLatin1Char('y');
        if (p.isEmpty() || p.size() > (isYear ? 4 : 2))
            return QDate();
        int value = 0;
        for (const QChar c : p) {
            // Only ASCII digits pass, so signs and inner spaces give a null date.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return QDate();
            value = value * 10 + (c.unicode() - '0');
        }
        if (isYear)
            year = p.size() <= 2 ? ExpandTwoDigitYear(value) : value;
        else if (order[i] == QLatin1Char('d'))
            day = value;
        else
            month = value;
    }
    // Year 0 is refused here; an impossible day such as 31.02 gives an invalid QDate.
    return year >= 1 ? QDate(year, month, day) : QDate();
}

QString TFormatSettings::FloatToStr(double value, int decimals) const
{
    QString s = QString::number(value, 'f', decimals);
    if (DecimalSeparator != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), DecimalSeparator);
    return s;
}

QString TFormatSettings::FloatToStr(double value) const
{
    QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (DecimalSeparator != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), DecimalSeparator);
    return s;
}

QString TFormatSettings::FloatToStrGrouped(double value, int decimals) const
{
    QString s = QString::number(value, 'f', decimals);
    const bool negative = s.startsWith(QLatin1Char('-'));
    // The sign is taken off first, or -123 would be grouped as "- 123".
    if (negative)
        s.remove(0, 1);
    qsizetype point = s.indexOf(QLatin1Char('.'));
    if (point >= 0)
        s.replace(point, 1, DecimalSeparator);
    else
        point = s.size();
    // Working leftwards keeps the remaining positions valid: 1234567.50 has its point at 7, so
    // separators go in at 4 and 1.
    for (qsizetype i = point - 3; i > 0; i -= 3)
        s.insert(i, ThousandSeparator);
    return negative ? QLatin1Char('-') + s : s;
}

QString TFormatSettings::MoneyToStr(double value, bool Grouped) const
{
    double kopecks = RoundFrac(100, value);
    // Negative zero compares equal to 0, so this assignment drops its sign.
    if (kopecks == 0)
        kopecks = 0; // no "-0,00"
    return Grouped ? FloatToStrGrouped(kopecks, 2) : FloatToStr(kopecks, 2);
}

QString TFormatSettings::MoneyToStrGeneral(double value) const
{
    double kopecks = RoundFrac(100, value);
    if (kopecks == 0)
        kopecks = 0; // no "-0"
    return FloatToStrGeneral(kopecks);
}

QString TFormatSettings::FloatToStrGeneral(double value) const
{
    QString s = QString::number(value, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        // Very large or small values: the 15 digits written out in full.
        s = QString::number(s.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    if (DecimalSeparator != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), DecimalSeparator);
    return s;
}

int ExpandTwoDigitYear(int Year)
{
    // Were the current year 2030, the window would start at 1980: 80 gives 1980, while 79 gives
    // 1979 and moves to 2079.
    const int first = QDate::currentDate().year() - 50;
    int year = first - first % 100 + Year;
    if (year < first)
        year += 100;
    return year;
}

TFormatSettings &FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

void InitFormatSettingsFromLocale()
{
    const QString mark = QLocale::system().decimalPoint();
    FormatSettings().DecimalSeparator = mark.isEmpty() ? QLatin1Char(',') : mark.at(0);
    const QString group = QLocale::system().groupSeparator();
    FormatSettings().ThousandSeparator = group.isEmpty() ? QLatin1Char(' ') : group.at(0);
}

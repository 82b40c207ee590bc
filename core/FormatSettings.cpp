#include "core/FormatSettings.h"

#include <QLocale>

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
}

#include "core/FormatSettings.h"

#include <QLocale>
#include <QRegularExpression>

QString TFormatSettings::FloatToStr(double value, int decimals) const
{
    QString s = QString::number(value, 'f', decimals);
    if (DecimalSeparator != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), DecimalSeparator);
    return s;
}

QString TFormatSettings::FloatToStr(double value) const
{
    QString s = QString::number(value, 'g', 15);
    if (s.contains(QLatin1Char('e')) || s.contains(QLatin1Char('E')))
        s = QString::number(value, 'f', 15).remove(QRegularExpression(QStringLiteral("0+$")));
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (DecimalSeparator != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), DecimalSeparator);
    return s;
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

// The workstation's formats: short date, long time and decimal mark, in one place.
#pragma once
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy"); // Qt format
    QString LongTimeFormat = QStringLiteral("HH:mm:ss");    // Qt format
    QChar DecimalSeparator = QLatin1Char(',');               // set from the system locale at start

    QString DateToStr(const QDate &d) const { return d.isValid() ? d.toString(ShortDateFormat) : QString(); }
    QString TimeToStr(const QTime &t) const { return t.isValid() ? t.toString(LongTimeFormat) : QString(); }
    QString DateTimeToStr(const QDateTime &dt) const
    {
        return dt.isValid() ? DateToStr(dt.date()) + QLatin1Char(' ') + TimeToStr(dt.time()) : QString();
    }
    // A number with the given decimals and the decimal mark of these settings (no grouping).
    QString FloatToStr(double value, int decimals) const;
    // Shortest text that reads back to the same double, with the decimal mark of these settings.
    QString FloatToStr(double value) const;
    // General format: up to 15 significant digits, an exponent only for very large or small values.
    QString FloatToStrGeneral(double value) const;
};

// The process-wide formats; the program start sets DecimalSeparator from the system locale, tests set it explicitly.
TFormatSettings &FormatSettings();
void InitFormatSettingsFromLocale();

// A year written with one or two digits lies in the hundred years that begin 50 years before the current one.
int ExpandTwoDigitYear(int Year);

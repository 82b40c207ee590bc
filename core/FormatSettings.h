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
    QChar ThousandSeparator = QLatin1Char(' ');              // set from the system locale at start

    QString DateToStr(const QDate &d) const { return d.isValid() ? d.toString(ShortDateFormat) : QString(); }
    // A date written by the short date format's rules: day, month and year in its order, divided by its
    // separator, one or two digits for day and month, a year of up to four digits (one or two:
    // ExpandTwoDigitYear). A null date for any other text.
    QDate StrToDate(const QString &S) const;
    QString TimeToStr(const QTime &t) const { return t.isValid() ? t.toString(LongTimeFormat) : QString(); }
    QString DateTimeToStr(const QDateTime &dt) const
    {
        return dt.isValid() ? DateToStr(dt.date()) + QLatin1Char(' ') + TimeToStr(dt.time()) : QString();
    }
    // A number with the given decimals and the decimal mark of these settings (no grouping).
    QString FloatToStr(double value, int decimals) const;
    // Shortest text that reads back to the same double, with the decimal mark of these settings.
    QString FloatToStr(double value) const;
    // A number with the given decimals, its whole part grouped by thousands ("1 234,50").
    QString FloatToStrGrouped(double value, int decimals) const;
    // A money value as people read it on screen, on paper and in saved reports: rounded to the
    // kopeck by the rounding helper, exactly two decimals, this decimal mark; grouped by thousands
    // with Grouped. Every displayed price and sum goes through here.
    QString MoneyToStr(double value, bool Grouped = false) const;
    // A money value written into a letter, a file or an export: rounded to the kopeck by the
    // rounding helper, then in the general form with this decimal mark ("80510,56", "12,5", "7").
    // Every money figure of a text goes through here, never a float tail.
    QString MoneyToStrGeneral(double value) const;
    // General form of texts and files people read: at most 15 significant digits, so a product
    // such as 3 * 10.1 prints as 30,3; no exponent, no grouping.
    QString FloatToStrGeneral(double value) const;
    // A short date; a null date prints as the zero date 30.12.1899 (files that carry "no date" so).
    QString DateToStrZero(const QDate &d) const { return DateToStr(d.isValid() ? d : QDate(1899, 12, 30)); }
    // A time; a null time prints as midnight.
    QString TimeToStrZero(const QTime &t) const { return TimeToStr(t.isValid() ? t : QTime(0, 0)); }
};

// The process-wide formats; the program start sets DecimalSeparator from the system locale, tests set it explicitly.
TFormatSettings &FormatSettings();
void InitFormatSettingsFromLocale();

// A year written with one or two digits lies in the hundred years that begin 50 years before the current one.
int ExpandTwoDigitYear(int Year);

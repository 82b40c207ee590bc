/*
 * Turns short date and time text into QDate and QTime, with ErrorText telling bad input from
 * absent input. Both readers trim, check the length, split with ScanNumbers and let Qt judge the
 * ranges. An invalid result with an empty ErrorText means no value was given; with text, the value
 * was malformed.
 */
#include "core/DateReader.h"

#include "core/FormatSettings.h"
#include "core/Strings.h"

#include <QList>

namespace {

// Splits "a<sep>b[<sep>c]" into two or three unsigned numbers; false when a part is empty or not all digits.
bool ScanNumbers(const QString &S, QChar Separator, QList<int> &Numbers, QList<int> &Digits)
{
    const QStringList parts = S.split(Separator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    for (const QString &part : parts) {
        // Nine digits at most keep toInt within int: 999999999 still fits.
        if (part.isEmpty() || part.size() > 9)
            return false;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        Numbers << part.toInt();
        Digits << part.size();
    }
    return true;
}

} // namespace

QDate StrToDateSafe(const QString &S, QString &ErrorText)
{
    ErrorText.clear();
    const QString s = Trim(S);
    if (s.size() != 8 && s.size() != 10)
        return QDate();
    QList<int> numbers, digits;
    QDate date;
    if (ScanNumbers(s, QLatin1Char('.'), numbers, digits) && numbers.size() == 3) {
        // The count of digits decides, not the value: "05.03.24" has its year expanded, while
        // "05.03.0024" stays year 24.
        const int year = digits[2] <= 2 ? ExpandTwoDigitYear(numbers[2]) : numbers[2];
        if (year >= 1 && year <= 9999) // the years the database can hold
            date = QDate(year, numbers[1], numbers[0]);
    }
    if (!date.isValid())
        ErrorText = InvalidValueText(s, QStringLiteral("неправильная дата"));
    // The zero date 30.12.1899 is how the distributors' files write "no date".
    if (date == QDate(1899, 12, 30))
        return QDate();
    return date;
}

QTime StrToTimeSafe(const QString &S, QString &ErrorText)
{
    ErrorText.clear();
    const QString s = Trim(S);
    if (s.size() != 5 && s.size() != 8)
        return QTime();
    QList<int> numbers, digits;
    QTime time;
    // "12:30" has no third part, so the seconds become 0; "25:00" scans well but gives an invalid
    // QTime and so an error text.
    if (ScanNumbers(s, QLatin1Char(':'), numbers, digits))
        time = QTime(numbers[0], numbers[1], numbers.value(2, 0));
    if (!time.isValid())
        ErrorText = InvalidValueText(s, QStringLiteral("неправильное время"));
    return time;
}

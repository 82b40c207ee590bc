/*
 * Converts a field's or parameter's stored QVariant between Qt types, with an invalid QVariant
 * standing for NULL. ToFieldType turns NULL and null dates away first, then hands the value to the
 * conversion for the field type. The other conversions give an empty, zero, false or null result
 * for NULL, and those that can't read a value raise EIBError through BadConversion.
 * TIBParam::SetValue applies the same null-date rule before storing, so that IsNull can rely on
 * validity alone.
 */
#include "core/ib/IBField.h"

#include "core/FormatSettings.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/ib/IBError.h"

#include <cmath>
#include <limits>

namespace {

// Gives text that QString's own number parser reads: " 12,5 " becomes "12.5". It takes out no
// digit groups; ToInt64 leaves those to ReadNumber.
QString NumberText(const QVariant &v)
{
    return v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
}

// Declared noreturn, so the conversions may end in a call to it without returning a value.
[[noreturn]] void BadConversion(const QVariant &v, const QString &what)
{
    throw EIBError(InvalidValueText(v.toString(), what));
}

bool IsText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

} // namespace

namespace IBConvert {

QString ToString(const QVariant &v)
{
    if (!v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        // Bytes are widened one to one as Latin-1, with no code page applied.
        return QString::fromLatin1(v.toByteArray());
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatSettings().FloatToStr(v.toDouble());
    case QMetaType::QDate:
        return FormatSettings().DateToStr(v.toDate());
    case QMetaType::QTime:
        return FormatSettings().TimeToStr(v.toTime());
    case QMetaType::QDateTime:
        return FormatSettings().DateTimeToStr(v.toDateTime());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

qlonglong ToInt64(const QVariant &v)
{
    if (!v.isValid())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return std::llround(v.toDouble());
    default:
        break;
    }
    if (IsText(v)) {
        QString s = NumberText(v);
        // Blank text counts as zero here, like NULL.
        if (s.isEmpty())
            return 0;
        bool ok = false;
        // Whole numbers are parsed as integers first, since a double holds only 53 bits exactly
        // and would alter the last digits of a long key.
        qlonglong n = s.toLongLong(&ok);
        if (ok)
            return n;
        double d = 0;
        // Text with a fraction or digit groups is read as a double and rounded, halves away from
        // zero: "2,5" gives 3 and "-2,5" gives -3. The bound lies just under the 64-bit limit of
        // about 9.223e18, so llround can't overflow.
        if (ReadNumber(v.toString(), d) && std::fabs(d) < 9.2e18)
            return std::llround(d);
        BadConversion(v, QStringLiteral("неправильное целое число"));
    }
    BadConversion(v, QStringLiteral("неправильное целое число"));
}

int ToInteger(const QVariant &v)
{
    const qlonglong n = ToInt64(v);
    // The value is checked as 64 bits before it is narrowed: 3000000000 raises an error instead of
    // wrapping to a negative number.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        BadConversion(v, "integer");
    return static_cast<int>(n);
}

double ToFloat(const QVariant &v)
{
    if (!v.isValid())
        return 0;
    if (IsText(v)) {
        // Typed and read numbers: "." or ",", digit groups ("1 234,50"), never a prefix.
        double d = 0;
        QString error;
        if (!ReadNumber(v.toString(), d, &error))
            throw EIBError(error);
        return d;
    }
    bool ok = false;
    double d = v.toDouble(&ok);
    if (!ok)
        BadConversion(v, QStringLiteral("неправильное число"));
    return d;
}

QDate ToDate(const QVariant &v)
{
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (IsText(v)) {
        QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        // The format from the settings is tried first, so it decides between readings when a text
        // would suit more than one format.
        for (const QString &f : {FormatSettings().ShortDateFormat, QStringLiteral("yyyy-MM-dd"),
                                 QStringLiteral("dd.MM.yyyy")}) {
            // Only as many characters as the format has are parsed, which drops a time that
            // follows: "2024-03-05 10:20" is cut to ten characters for yyyy-MM-dd.
            QDate d = QDate::fromString(s.left(f.size()), f);
            if (d.isValid())
                return d;
        }
    }
    BadConversion(v, QStringLiteral("неправильная дата"));
}

QTime ToTime(const QVariant &v)
{
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QTime)
        return v.toTime();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().time();
    // A date without a time means midnight, the same reading ToDateTime gives it.
    if (v.typeId() == QMetaType::QDate)
        return QTime(0, 0);
    if (IsText(v)) {
        QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        // The whole text must match a format, so the forms with seconds, without them and with a
        // one-digit hour are tried in turn; "9:05" is met by the last one.
        for (const char *f : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm", "H:mm:ss", "H:mm"}) {
            QTime t = QTime::fromString(s, QLatin1String(f));
            if (t.isValid())
                return t;
        }
    }
    BadConversion(v, QStringLiteral("неправильное время"));
}

QDateTime ToDateTime(const QVariant &v)
{
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (IsText(v)) {
        QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        // The text is split at the first space, or at "T" for the ISO form: "05.03.2024 10:20"
        // gives ToDate "05.03.2024" and ToTime "10:20". Without either mark the whole text is the
        // date and the time is midnight.
        int space = s.indexOf(QLatin1Char(' '));
        if (space < 0)
            space = s.indexOf(QLatin1Char('T'));
        QDate d = ToDate(space < 0 ? s : s.left(space));
        QTime t = space < 0 ? QTime(0, 0) : ToTime(s.mid(space + 1));
        return QDateTime(d, t);
    }
    BadConversion(v, QStringLiteral("неправильные дата и время"));
}

bool ToBoolean(const QVariant &v)
{
    if (!v.isValid())
        return false;
    if (IsText(v)) {
        QString s = v.toString().trimmed().toLower();
        // Text other than these three, blank text included, reads as false and raises no error.
        return s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("t");
    }
    return v.toBool();
}

QVariant ToFieldType(const QVariant &v, TFieldType type)
{
    if (!v.isValid())
        return {};
    // A QVariant holding a null QDate is itself valid, so it has to be turned into NULL
    // explicitly; the same goes for the two checks below.
    if (v.typeId() == QMetaType::QDate && !v.toDate().isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid())
        return {};
    if (v.typeId() == QMetaType::QTime && !v.toTime().isValid())
        return {};
    switch (type) {
    case TFieldType::String:
    case TFieldType::Memo:
        return ToString(v);
    case TFieldType::Integer:
        return ToInteger(v);
    case TFieldType::LargeInt:
        return ToInt64(v);
    case TFieldType::Float:
    case TFieldType::BCD:
        return ToFloat(v);
    case TFieldType::Date: {
        QDate d = ToDate(v);
        // Blank text converts to a null date without an error; it is stored as NULL and not as a
        // valid QVariant around a null date.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case TFieldType::Time: {
        QTime t = ToTime(v);
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case TFieldType::DateTime: {
        QDateTime dt = ToDateTime(v);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case TFieldType::Boolean:
        return ToBoolean(v);
    case TFieldType::Blob:
        return v.typeId() == QMetaType::QByteArray ? v : QVariant(v.toString().toUtf8());
    case TFieldType::Unknown:
        break;
    }
    return v;
}

} // namespace IBConvert

TIBField::TIBField(TIBFieldOwner *owner, int index, const QString &name, TFieldType type)
    : FOwner(owner), FIndex(index), FName(name), FType(type)
{
}

// The setter that takes any QVariant must look inside it for null dates and times, because IsNull
// tests only the validity of the QVariant.
void TIBParam::SetValue(const QVariant &v)
{
    if ((v.typeId() == QMetaType::QDate && !v.toDate().isValid()) ||
        (v.typeId() == QMetaType::QTime && !v.toTime().isValid()) ||
        (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid()) || !v.isValid())
        FValue = QVariant();
    else
        FValue = v;
}

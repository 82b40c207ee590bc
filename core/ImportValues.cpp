/*
 * Turns the text fields of received files into dates, numbers and lists; dates lose their blanks
 * here, while numbers go to ReadNumber as they are.
 */
#include "core/ImportValues.h"

#include "core/DateReader.h"
#include "core/NumberReader.h"
#include "core/Strings.h"

namespace {

QString WithoutBlanks(const QString &S)
{
    QString s = S;
    s.removeIf(IsDigitGroupBlank);
    return s;
}

} // namespace

QDate ImportStrToDate(const QString &S, QString &ErrorText)
{
    return StrToDateSafe(WithoutBlanks(S), ErrorText);
}

int ImportStrToInt(const QString &S, QString &ErrorText)
{
    // Whole, of either sign, digit groups as ReadNumber takes them.
    constexpr TNumberRule integer{-2147483648.0, 2147483647, 0};
    double value = 0;
    ReadNumber(S, integer, value, &ErrorText);
    return int(value);
}

double ImportStrToFloat(const QString &S, QString &ErrorText)
{
    double value = 0;
    ReadNumber(S, value, &ErrorText);
    return value;
}

bool ImportSplit(const QString &S, QChar Separator, QStringList &List, QString &ErrorText)
{
    ErrorText.clear();
    List.clear();
    // Splitting an empty text would give one empty field, so it leaves early with List empty.
    if (S.isEmpty())
        return true;
    List = S.split(Separator);
    // "a;;" splits into a and two empty fields; only the last goes, leaving a and one empty field.
    if (S.endsWith(Separator))
        List.removeLast();
    return true;
}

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
    ErrorText.clear();
    const QString s = Trim(WithoutBlanks(S));
    if (s.isEmpty())
        return 0;
    bool ok = false;
    const int value = s.toInt(&ok, 10);
    if (!ok) {
        ErrorText = QStringLiteral("'") + s + QStringLiteral("' - неправильное целое число");
        return 0;
    }
    return value;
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
    if (S.isEmpty())
        return true;
    List = S.split(Separator);
    if (S.endsWith(Separator))
        List.removeLast();
    return true;
}

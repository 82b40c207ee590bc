#include "core/ImportValues.h"

#include "core/HelperRoutines.h"

#include <QLocale>
#include <cmath>

namespace {

QString WithoutBlanks(const QString &S)
{
    QString s = S;
    s.remove(QLatin1Char(' '));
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
    ErrorText.clear();
    const QString s = Trim(WithoutBlanks(S));
    if (s.isEmpty())
        return 0;
    // Either mark is the decimal one; a text holding both is no number.
    bool ok = !(s.contains(QLatin1Char('.')) && s.contains(QLatin1Char(',')));
    double value = 0;
    if (ok) {
        QString plain = s;
        plain.replace(QLatin1Char(','), QLatin1Char('.'));
        value = QLocale::c().toDouble(plain, &ok);
        ok = ok && std::isfinite(value);
    }
    if (!ok) {
        ErrorText = QStringLiteral("'") + s + QStringLiteral("' - неправильное число");
        return 0;
    }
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

#include "core/Money.h"

#include "core/HelperRoutines.h"

#include <cmath>

qint64 Kopecks(double Value)
{
    // RoundFrac gives the double nearest to a whole number of kopecks; times 100 it lies within a
    // hair of that number.
    const double rounded = RoundFrac(100, Value);
    return std::isfinite(rounded) ? std::llround(rounded * 100) : 0;
}

double KopecksToMoney(qint64 Kopecks)
{
    // One division of exact numbers gives the nearest double.
    return double(Kopecks) / 100;
}

double LineAmount(double Quantity, double Price)
{
    return RoundFrac(100, Quantity * Price);
}

namespace {
// The amount in exact decimals, rounded to the kopeck. Read to six decimals first, so that 1.005
// stored as 1.00499.. rounds up as it is written.
QString Rounded(const QString &Expression)
{
    return QStringLiteral("round(cast((") + Expression + QStringLiteral(") as numeric(18, 6)), 2)");
}
} // namespace

QString MoneySql(const QString &Expression)
{
    return QStringLiteral("cast(") + Rounded(Expression) + QStringLiteral(" as double precision)");
}

QString MoneySumSql(const QString &Expression)
{
    return QStringLiteral("cast(sum(") + Rounded(Expression) + QStringLiteral(") as double precision)");
}

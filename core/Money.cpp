#include "core/Money.h"

#include "core/Vat.h"

#include <algorithm>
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
// The amount in exact decimals, rounded to the kopeck, as numeric(18, 2). Read to six decimals first,
// so that 1.005 stored as 1.00499.. rounds up as it is written; an amount beyond what six decimals
// hold carries no more than a few anyway and is rounded as it is. Null for an amount beyond what
// kopecks hold: rows stored by an older build may hold any number, and they never fail a query.
QString Rounded(const QString &Expression)
{
    const QString e = QStringLiteral("(") + Expression + QLatin1Char(')');
    return QStringLiteral("case when abs(%1) < 9e12 then cast(round(cast(%1 as numeric(18, 6)), 2) as numeric(18, 2)) "
                          "when abs(%1) < 9e16 then cast(%1 as numeric(18, 2)) end")
        .arg(e);
}
} // namespace

QString MoneySql(const QString &Expression)
{
    return QStringLiteral("cast(") + Rounded(Expression) + QStringLiteral(" as double precision)");
}

QString MoneyDecimalSumSql(const QString &Expression)
{
    // Null as soon as one amount cannot be computed (beyond what kopecks hold): a sum without it would be
    // wrong. Each amount is rounded once: a report sums hundreds of thousands of lines.
    return QStringLiteral("iif(max(abs(%1)) < 9e16, sum(%2), null)")
        .arg(QStringLiteral("(") + Expression + QLatin1Char(')'), Rounded(Expression));
}

QString MoneySumSql(const QString &Expression)
{
    return QStringLiteral("cast(") + MoneyDecimalSumSql(Expression) + QStringLiteral(" as double precision)");
}

QString MoneyDifferenceSumSql(const QString &A, const QString &B)
{
    return QStringLiteral("iif(max(abs(%1)) < 9e16 and max(abs(%3)) < 9e16, cast(sum(%2 - %4) as double precision), null)")
        .arg(QStringLiteral("(") + A + QLatin1Char(')'), Rounded(A), QStringLiteral("(") + B + QLatin1Char(')'),
             Rounded(B));
}

QString BoundedPriceSql(const QString &Price)
{
    return QStringLiteral("maxvalue(minvalue(%1, 1e290), -1e290)").arg(Price);
}

bool LineSumOffPrice(double Quantity, double Price, double Sum)
{
    const double units = std::max(1.0, std::ceil(std::fabs(Quantity)));
    const double difference = std::fabs(double(Kopecks(Sum) - Kopecks(LineAmount(Quantity, Price))));
    return std::isfinite(difference) && difference > units;
}

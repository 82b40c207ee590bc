// Money sums without binary drift: every amount is rounded to the kopeck (RoundFrac) and the
// kopecks are added as whole numbers, so a document's amount is the sum of its lines' amounts as
// they are shown and printed, in every window, journal, print and file. Statements that sum in the
// database use MoneySumSql, which rounds and adds the same way in exact decimals; the database
// scripts (the invoice sum, the order check) write the same expression.
#pragma once
#include <QString>
#include <QtGlobal>

// Value rounded to the kopeck, as a whole number of kopecks.
qint64 Kopecks(double Value);
// A whole number of kopecks as money: the double nearest to it.
double KopecksToMoney(qint64 Kopecks);
// A line's amount: Quantity × Price rounded to the kopeck.
double LineAmount(double Quantity, double Price);
// A line's sum differs from Quantity × Price by more than rounding the price explains: more than a
// kopeck per unit (at least one kopeck).
bool LineSumOffPrice(double Quantity, double Price, double Sum);

// A running sum of amounts, each rounded to the kopeck as it is added.
class TMoneySum {
public:
    void Add(double Amount) { FKopecks += ::Kopecks(Amount); }
    void Add(const TMoneySum &Other) { FKopecks += Other.FKopecks; }
    void Clear() { FKopecks = 0; }
    qint64 Kopecks() const { return FKopecks; }
    double Value() const { return KopecksToMoney(FKopecks); }

private:
    qint64 FKopecks = 0;
};

// SQL: the amount Expression rounded to the kopeck, half up on its decimal value, as a double; null
// for an amount beyond what kopecks hold.
QString MoneySql(const QString &Expression);
// SQL aggregate: the sum of the amounts Expression, each rounded to the kopeck, as a double. An amount
// beyond what kopecks hold (a row of an older build) has none: the sum is null then, never an error.
QString MoneySumSql(const QString &Expression);
// SQL aggregate: the same sum kept in exact decimals (numeric(18, 2)), for a statement that adds such sums
// up again; null as MoneySumSql's.
QString MoneyDecimalSumSql(const QString &Expression);
// SQL aggregate: the sum of A − B, each amount rounded to the kopeck first, as a double; null as soon
// as one amount cannot be computed.
QString MoneyDifferenceSumSql(const QString &A, const QString &B);
// SQL: a stored price (a double) held within ±1e290, so that its product with a quantity or its difference
// with another price never overflows in a statement; a price held so lies far beyond what kopecks hold,
// and an amount of it has none.
QString BoundedPriceSql(const QString &Price);

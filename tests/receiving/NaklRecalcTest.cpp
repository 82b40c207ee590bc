/*
 * Checks the arithmetic that keeps an invoice line's prices, VAT, quantity and sum consistent
 * after one of them is edited. NaklLineRecalc gets the name of the edited field and the line's
 * values, updates those values in place and returns the assignments it made, in order. A table
 * covers the fields and their edge cases; a second test covers how the steps build on each other.
 * No window or database is involved.
 */
#include "receiving/NaklRecalcUnit.h"

#include <gtest/gtest.h>

namespace {
// One edit of a line and the assignments it must cause. Their order counts, because they are
// compared position by position.
struct Case {
    const char *Name;
    TNaklLineValues Before; // with the changed field already set
    QString Changed;
    QList<TNaklAssignment> Expected;
};

// Arguments are quantity, VAT percent, supplier price with and without VAT, line sum, then
// manufacturer price with and without VAT. The last two may be left out and are then 0.
TNaklLineValues Line(int q, int vat, double psWith, double psWithout, double sum, double prWith = 0,
                     double prWithout = 0)
{
    TNaklLineValues v;
    v.QUANTITY = q;
    v.PNDS = vat;
    v.PRICEPSSNDS = psWith;
    v.PRICEPSNONDS = psWithout;
    v.SUMSNDS = sum;
    v.PRICEPRSNDS = prWith;
    v.PRICEPRNONDS = prWithout;
    return v;
}
} // namespace

TEST(NaklRecalc, TableOfChanges)
{
    // A typed price is used unrounded: 12.345 × 4 gives 49.38, where 12.35 × 4 would give 49.40. A
    // new VAT rate keeps the prices without VAT and rebuilds the others: from 18 to 10, 100
    // becomes 110 and 50 becomes 55. A typed sum is divided by the quantity, so a quantity of zero
    // or less changes nothing.
    const std::vector<Case> cases = {
        {"supplier price with VAT 18", Line(2, 18, 118, 0, 0), "PRICEPSSNDS",
         {{"SUMSNDS", 236}, {"PRICEPSNONDS", 100}}},
        {"supplier price with VAT 10", Line(3, 10, 13.57, 0, 0), "PRICEPSSNDS",
         {{"SUMSNDS", 40.71}, {"PRICEPSNONDS", 12.34}}},
        {"supplier price with VAT 0", Line(4, 0, 12.345, 0, 0), "PRICEPSSNDS",
         {{"SUMSNDS", 49.38}, {"PRICEPSNONDS", 12.35}}},
        {"supplier price without VAT 10", Line(3, 10, 0, 12.34, 0), "PRICEPSNONDS",
         {{"PRICEPSSNDS", 13.57}, {"SUMSNDS", 40.71}}},
        {"supplier price without VAT 0", Line(2, 0, 0, 7.5, 0), "PRICEPSNONDS",
         {{"PRICEPSSNDS", 7.5}, {"SUMSNDS", 15}}},
        {"sum with VAT 18", Line(3, 18, 0, 0, 35.40), "SUMSNDS",
         {{"PRICEPSSNDS", 11.80}, {"PRICEPSNONDS", 10.00}}},
        {"sum with quantity 0", Line(0, 18, 5, 4.24, 35.40), "SUMSNDS", {}},
        {"sum with a negative quantity", Line(-2, 18, 5, 4.24, 35.40), "SUMSNDS", {}},
        {"quantity", Line(7, 18, 1.15, 0.97, 0), "QUANTITY", {{"SUMSNDS", 8.05}}},
        {"quantity 0", Line(0, 18, 1.15, 0.97, 8.05), "QUANTITY", {{"SUMSNDS", 0}}},
        {"manufacturer price with VAT", Line(1, 10, 0, 0, 0, 110, 0), "PRICEPRSNDS", {{"PRICEPRNONDS", 100}}},
        {"manufacturer price without VAT", Line(1, 18, 0, 0, 0, 0, 50), "PRICEPRNONDS", {{"PRICEPRSNDS", 59}}},
        {"VAT 18 to 10", Line(1, 10, 118, 100, 118, 59, 50), "PNDS",
         {{"PRICEPSSNDS", 110}, {"PRICEPRSNDS", 55}, {"SUMSNDS", 110}}},
        {"VAT to 0", Line(2, 0, 118, 100, 236, 59, 50), "PNDS",
         {{"PRICEPSSNDS", 100}, {"PRICEPRSNDS", 50}, {"SUMSNDS", 200}}},
        {"half a kopeck rounds away from zero", Line(1, 0, 0, 0.125, 0), "PRICEPSNONDS",
         {{"PRICEPSSNDS", 0.13}, {"SUMSNDS", 0.13}}},
        // Halves on the decimal value: 13.585 and 50.025 are stored below the half.
        {"half a kopeck of VAT 10", Line(1, 10, 0, 12.35, 0), "PRICEPSNONDS",
         {{"PRICEPSSNDS", 13.59}, {"SUMSNDS", 13.59}}},
        {"half a kopeck of a sum", Line(2, 0, 0, 0, 100.05), "SUMSNDS",
         {{"PRICEPSSNDS", 50.03}, {"PRICEPSNONDS", 50.03}}},
        {"VAT 20 to 22", Line(1, 22, 120, 100, 120, 108, 90), "PNDS",
         {{"PRICEPSSNDS", 122}, {"PRICEPRSNDS", 109.8}, {"SUMSNDS", 122}}},
        {"field outside the recalculation", Line(1, 18, 1, 1, 1), "RPRICE", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TNaklLineValues v = c.Before;
        const QList<TNaklAssignment> got = NaklLineRecalc(c.Changed, v);
        // Stops here on a different length, as the loop below indexes both lists with the same
        // counter.
        ASSERT_EQ(got.size(), c.Expected.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Field, c.Expected[i].Field);
            // The tolerance absorbs binary rounding noise yet is far smaller than a kopeck, so a
            // wrongly rounded half still fails.
            EXPECT_NEAR(got[i].Value, c.Expected[i].Value, 1e-9) << got[i].Field.toStdString();
        }
        // The changed field keeps the typed value.
        EXPECT_EQ(IsNaklRecalcField(c.Changed), c.Changed != "RPRICE");
        // The input field must not be rewritten from the values derived from it, or rounding would
        // alter what the user typed.
        if (c.Changed == "SUMSNDS") {
            EXPECT_DOUBLE_EQ(v.SUMSNDS, c.Before.SUMSNDS);
        }
        if (c.Changed == "PRICEPSSNDS") {
            EXPECT_DOUBLE_EQ(v.PRICEPSSNDS, c.Before.PRICEPSSNDS);
        }
    }
}

TEST(NaklRecalc, LaterAssignmentsUseEarlierOnes)
{
    // The sum follows the price with VAT just computed, not the one before.
    TNaklLineValues v = Line(3, 18, 1, 10, 3);
    // 10 plus 18 percent is 11.8, and 3 × 11.8 = 35.4. Had the old price of 1 been used, the sum
    // would have stayed at 3.
    NaklLineRecalc("PRICEPSNONDS", v);
    EXPECT_DOUBLE_EQ(v.PRICEPSSNDS, 11.8);
    EXPECT_DOUBLE_EQ(v.SUMSNDS, 35.4);
    // The typed value stays unrounded.
    v = Line(1, 18, 0, 0, 0);
    v.PRICEPSSNDS = 118.123;
    // The derived sum is rounded to 118.12 while the typed price keeps its third decimal.
    NaklLineRecalc("PRICEPSSNDS", v);
    EXPECT_DOUBLE_EQ(v.PRICEPSSNDS, 118.123);
    EXPECT_DOUBLE_EQ(v.SUMSNDS, 118.12);
}

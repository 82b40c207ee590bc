// Retail prices of invoice lines from the scales of their groups.
#include "receiving/ChangePriceCalkUnit.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Manufacturer 80 / 72.73 (with / without VAT), supplier 100 / 90.91.
TRepriceLine Line(std::optional<int> Pnds, int Jvls = 0)
{
    // The four prices are the same whatever rate is passed, so Line(18) and Line(0) differ in Pnds
    // alone. A test that needs another price overwrites the field on its own copy; std::nullopt
    // makes a line without a rate.
    TRepriceLine l;
    l.PricePrSNds = 80;
    l.PricePrNoNds = 72.73;
    l.PricePsSNds = 100;
    l.PricePsNoNds = 90.91;
    l.Pnds = Pnds;
    l.Jvls = Jvls;
    return l;
}

// Scales by ID; each gives its percent for any price in [0, 1000], nothing beyond.
std::map<int, double> Percents = {{1, 25}, {2, 10}, {3, 0}, {4, 5}};
// Handed to RepriceLine as its band lookup. Both ends of the range count as inside. Scale 3
// answers 0, which is a real percent; only std::nullopt means that no markup was found, as for
// scale 9 or a price of 5000.
std::optional<double> Percent(int ScaleID, double Price)
{
    auto it = Percents.find(ScaleID);
    if (it == Percents.end() || Price < 0 || Price > 1000)
        return std::nullopt;
    return it->second;
}

} // namespace

TEST(ChangePriceCalk, ScalePriceByBasesVatAndRounding)
{
    struct Case {
        int basePrc, basePrice, addNds, pnds, decimals;
        bool roundUp;
        double percent;
        TRepriceLine line;
        double expected;
    };
    // 10.5 and 10.55 lie on the two sides of the rule for roundUp = false: at 0 decimals the first
    // goes down to 10, the second up to 11. With roundUp = true both give 11.
    TRepriceLine half = Line(0);
    half.PricePsSNds = 10.5;
    TRepriceLine above = Line(0);
    above.PricePsSNds = 10.55;
    TRepriceLine tenth = Line(0);
    tenth.PricePsSNds = 47.25;
    // The sum falls just short of a half, so rounding the raw double to 0 decimals would give 0;
    // the table expects 1.
    TRepriceLine drift = Line(18);
    drift.PricePsSNds = 0.3 + 0.6 - 0.4; // 0.49999999999999994
    // With Line's prices, base 0 is 80, 1 is 72.73, 2 is 100 and 3 is 90.91. The markup is taken
    // on basePrc and added to basePrice, then VAT is applied and the result rounded: 100 + 25 =
    // 125, times 1.18 = 147.5, which becomes 148 or 147 at 0 decimals.
    const Case cases[] = {
        // bases 0-3 for the band and for the price
        {0, 0, 0, 18, 2, true, 25, Line(18), 100},          // 80 + 20
        {1, 1, 0, 18, 2, true, 10, Line(18), 80},           // 72.73 + 7.273 = 80.003
        {2, 2, 0, 18, 0, true, 25, Line(18), 125},
        {3, 3, 0, 18, 2, true, 10, Line(18), 100},          // 90.91 + 9.091 = 100.001
        {2, 3, 0, 18, 2, true, 10, Line(18), 100.91},       // 10 on the supplier price, added to 90.91
        {0, 2, 0, 18, 2, true, 25, Line(18), 120},          // 20 on the manufacturer price, added to 100
        {7, 2, 0, 18, 2, true, 25, Line(18), 100},          // an unknown base counts as 0
        // VAT added
        {2, 2, 1, 18, 0, true, 25, Line(18), 148},          // 147.5 up
        {2, 2, 1, 18, 0, false, 25, Line(18), 147},         // 147.5 stays below 147.55
        {2, 2, 1, 18, 1, true, 25, Line(18), 147.5},
        {2, 2, 1, 10, 2, true, 25, Line(10), 137.5},
        {2, 2, 1, 0, 2, true, 25, Line(0), 125},            // VAT 0 adds nothing
        // rounding to 0 decimals with and without "0,5 до 1"
        {2, 2, 0, 0, 0, true, 0, half, 11},
        {2, 2, 0, 0, 0, false, 0, half, 10},
        {2, 2, 0, 0, 0, true, 0, above, 11},
        {2, 2, 0, 0, 0, false, 0, above, 11},
        {2, 2, 0, 0, 1, false, 0, tenth, 47.2},
        {2, 2, 0, 0, 1, true, 0, tenth, 47.3},
        {2, 2, 0, 0, 2, false, 0, tenth, 47.25},
        // binary noise does not decide a half
        {2, 2, 0, 18, 0, true, 0, drift, 1},
    };
    for (const Case &c : cases) {
        TRepriceGroup g;
        // The percent goes straight to ScalePrice and Percent() is not asked, so the same scale ID
        // serves every row.
        g.Scale = {1, c.basePrc, c.basePrice, c.addNds};
        g.Decimals = c.decimals;
        g.RoundUp = c.roundUp;
        EXPECT_DOUBLE_EQ(c.expected, ScalePrice(g, c.line, c.percent))
            << c.basePrc << "/" << c.basePrice << " nds " << c.addNds << " d " << c.decimals << " up " << c.roundUp;
    }
}

TEST(ChangePriceCalk, GroupOfTheLine)
{
    // Both bases are the supplier price with VAT, 100 in Line, so a priced line comes to 100 plus
    // the percent of its scale.
    auto group = [](int scale, int addNds = 0) {
        TRepriceGroup g;
        g.Scale = {scale, 2, 2, addNds};
        g.Decimals = 2;
        return g;
    };
    TRepriceGroups all;
    all[rgNds18] = group(1);  // 25 %
    all[rgNds10] = group(2);  // 10 %
    all[rgNds0] = group(3);   // 0 %
    all[rgJvls] = group(4);   // 5 %
    TRepriceGroups noJvls = all;
    // A default group stands for "no scale chosen".
    noJvls[rgJvls] = TRepriceGroup();
    TRepriceGroups only18 = noJvls;
    only18[rgNds10] = only18[rgNds0] = TRepriceGroup();
    TRepriceGroups missingBand = all;
    // Unlike an empty group, this one has a scale, but Percents does not know its ID: the result
    // is NoPercent, not NoScale.
    missingBand[rgNds18] = group(9); // no band at all
    TRepriceGroups noStandard = all;
    noStandard[rgNds18] = TRepriceGroup();
    // The markup taken on the manufacturer price.
    TRepriceGroups onManufacturer = all;
    // Only the markup base moves to the manufacturer price. The markup is still added to the
    // supplier price: 25 % of 80 is 20, giving 120.
    onManufacturer[rgNds18].Scale.BasePrc = 0;
    onManufacturer[rgJvls].Scale.BasePrc = 0;
    auto noManufacturer = [](int Pnds, int Jvls = 0) {
        TRepriceLine l = Line(Pnds, Jvls);
        // Zero counts as a missing price. Base 0 reads this field, so the markup has nothing to be
        // taken on although the supplier price is there.
        l.PricePrSNds = 0;
        return l;
    };
    TRepriceLine noSupplier = Line(18);
    noSupplier.PricePsSNds = 0;

    // The rows fix the order of the checks. An absent or impossible rate gives NoVat even for a
    // vital drug; next a vital drug takes its own scale if one is chosen, so 7 % is priced at 105;
    // otherwise the rate must belong to a group, and that group must have a scale.
    struct Case {
        const char *name;
        const TRepriceGroups &groups;
        TRepriceLine line;
        TRepriceResult::TKind kind;
        double price;
    } cases[] = {
        {"18", all, Line(18), TRepriceResult::Priced, 125},
        {"10", all, Line(10), TRepriceResult::Priced, 110},
        {"0", all, Line(0), TRepriceResult::Priced, 100},
        {"vital drug over its VAT group", all, Line(10, 1), TRepriceResult::Priced, 105},
        {"vital drug without its scale", noJvls, Line(10, 1), TRepriceResult::Priced, 110},
        {"vital drug of a group with no scale", only18, Line(10, 1), TRepriceResult::NoScale, 0},
        {"group without a scale", only18, Line(10), TRepriceResult::NoScale, 0},
        {"20: the standard rate", all, Line(20), TRepriceResult::Priced, 125},
        {"22: the standard rate", all, Line(22), TRepriceResult::Priced, 125},
        {"20 without a standard-rate scale", noStandard, Line(20), TRepriceResult::NoScale, 0},
        {"5: a rate of no group", all, Line(5), TRepriceResult::OtherVat, 0},
        {"7: a rate of no group", noJvls, Line(7, 1), TRepriceResult::OtherVat, 0},
        {"7, vital drug", all, Line(7, 1), TRepriceResult::Priced, 105},
        {"markup on the manufacturer price", onManufacturer, Line(18), TRepriceResult::Priced, 120}, // 100 + 20
        {"no markup base", onManufacturer, noManufacturer(18), TRepriceResult::NoBase, 0},
        {"no price to add the markup to", all, noSupplier, TRepriceResult::NoBase, 0},
        {"no markup base, vital drug", onManufacturer, noManufacturer(18, 1), TRepriceResult::NoBase, 0},
        {"no band", missingBand, Line(18), TRepriceResult::NoPercent, 0},
        {"no band, vital drug scale has one", missingBand, Line(18, 1), TRepriceResult::Priced, 105},
        // A line without a rate a pair can mean is priced by no scale, the vital-drug one neither.
        {"no rate", all, Line(std::nullopt), TRepriceResult::NoVat, 0},
        {"no rate, vital drug", all, Line(std::nullopt, 1), TRepriceResult::NoVat, 0},
        {"negative rate, vital drug", all, Line(-5, 1), TRepriceResult::NoVat, 0},
        {"rate of 100 %", all, Line(100), TRepriceResult::NoVat, 0},
        {"12 %: possible, of no group", all, Line(12), TRepriceResult::OtherVat, 0},
    };
    for (const Case &c : cases) {
        const TRepriceResult r = RepriceLine(c.groups, c.line, Percent);
        EXPECT_EQ(c.kind, r.Kind) << c.name;
        // The price of the other kinds is not compared; the 0 in their rows is a filler.
        if (c.kind == TRepriceResult::Priced) {
            EXPECT_DOUBLE_EQ(c.price, r.Price) << c.name;
        }
    }
    // The band is found by the markup base, not the price base.
    TRepriceGroups byManufacturer = all;
    // The lookup now gets 80, inside the range of Percent(). With base 2 it would get 5000 and the
    // line would end as NoPercent.
    byManufacturer[rgNds18].Scale.BasePrc = 0;
    TRepriceLine dear = Line(18);
    dear.PricePsSNds = 5000; // beyond every band, but the manufacturer price is not
    EXPECT_EQ(TRepriceResult::Priced, RepriceLine(byManufacturer, dear, Percent).Kind);
}

TEST(ChangePriceCalk, Markup)
{
    // MarkupPercent returns an optional, dereferenced here because the base is not zero.
    EXPECT_DOUBLE_EQ(25, *MarkupPercent(125, 100));
    EXPECT_DOUBLE_EQ(-100, *MarkupPercent(0, 100));   // no retail price yet
    EXPECT_DOUBLE_EQ(33.33, *MarkupPercent(40, 30));
    // 100.125 is exact in binary, so this is a true half: 0.125 becomes 0.13, where rounding
    // halves to even would give 0.12.
    EXPECT_DOUBLE_EQ(0.13, *MarkupPercent(100.125, 100)); // a half rounds up, as money does
    EXPECT_DOUBLE_EQ(0.13, MarkupSum(100.125, 100));
    // A zero base has no percent, but the sum is still defined: the last check expects the whole
    // 50.
    EXPECT_FALSE(MarkupPercent(50, 0).has_value());
    EXPECT_DOUBLE_EQ(-100, MarkupSum(0, 100));
    EXPECT_DOUBLE_EQ(25.5, MarkupSum(125.5, 100));
    EXPECT_DOUBLE_EQ(50, MarkupSum(50, 0));
}

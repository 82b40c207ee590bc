// Markup by scale: band choice, rounding modes, loading scales.
#include "PriceFixture.h"
#include "orders/PriceCalkUnit.h"

#include <cmath>

TEST(PriceCalk, CalculationTable)
{
    const std::vector<TScalesItem> bands{{0, 100, 30}, {100, 500, 20}, {600, 1000, 10}};
    const std::vector<TScalesItem> overlapping{{0, 200, 50}, {50, 100, 10}};
    const std::vector<TScalesItem> kopecks{{0, 50, 30}, {50.01, 500, 20}};
    struct Case {
        const std::vector<TScalesItem> *Bands;
        double Price;
        int Round;
        double Expected;
    } cases[] = {
        {&bands, 100, 2, 130},             // upper limit inclusive: first band
        {&bands, 100.01, 2, 120.01},       // 100.01 * 1.2 = 120.012
        {&bands, 0, 2, 0},                 // lower limit inclusive
        {&bands, 50, 0, 65},
        {&bands, 12.125, 2, 15.76},        // 15.7625
        {&bands, 550, 2, 550},             // in a gap: unchanged
        {&bands, 2000.125, 2, 2000.13},    // above the highest band: only rounded
        {&bands, 2000.125, 0, 2000},
        {&bands, 2000.5, 0, 2001},         // halves away from zero
        {nullptr, 12.25, 1, 12.3},         // to tenths
        {&bands, 10.125, 3, 13.1625},      // unknown mode: unrounded
        {&bands, 10.125, -1, 13.1625},
        {&overlapping, 60, 2, 90},         // the first band by DLIMIT wins
        {nullptr, 12.125, 2, 12.13},       // empty scale: only rounded
        {nullptr, 12.125, 0, 12},
        // Bands are compared on the price in kopecks: none falls between two bands.
        {&kopecks, 50.004, 2, 65.01},      // 50.00: 65.0052
        {&kopecks, 50.005, 2, 60.01},      // 50.01: 60.006
        {&kopecks, 500.004, 2, 600},       // 500.00: 600.0048
    };
    const std::vector<TScalesItem> none;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.Price) + " round " + std::to_string(c.Round));
        EXPECT_NEAR(TPriceCalk::CalcWith(c.Bands ? *c.Bands : none, c.Price, c.Round), c.Expected, 1e-9);
    }
}

using PriceCalkDb = PriceFixture;

TEST_F(PriceCalkDb, ABandStoredWithoutAPercentGivesNoRetailPrice)
{
    Exec("insert into SCALE_HEADER (ID, NAME) values (1, 'Обычная')");
    Exec("insert into SCALE_BODY (ID, SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (1, 1, 0, 100, null)");
    Exec("insert into SCALE_BODY (ID, SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (2, 1, 100.01, 500, 20)");
    Commit();
    TPriceCalk calk;
    calk.LoadScale(1);
    ASSERT_EQ(calk.Scale.size(), 2u);
    Vars->ProceRound = 2;
    // A price in the band without a percent has no retail price; the other band and no band as before.
    EXPECT_TRUE(std::isnan(calk.Calc(50)));
    EXPECT_TRUE(std::isnan(calk.Calc(100)));
    EXPECT_DOUBLE_EQ(calk.Calc(200), 240);
    EXPECT_DOUBLE_EQ(calk.Calc(600), 600);
}

TEST_F(PriceCalkDb, LoadScalesAndRoundBySettings)
{
    Exec("insert into SCALE_HEADER (ID, NAME) values (1, 'Обычная')");
    Exec("insert into SCALE_HEADER (ID, NAME) values (2, 'ЖВЛС')");
    Exec("insert into SCALE_BODY (ID, SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (1, 1, 100, 500, 20)");
    Exec("insert into SCALE_BODY (ID, SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (2, 1, 0, 100, 30)");
    Exec("insert into SCALE_BODY (ID, SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (3, 2, 0, 1000, 10)");
    Commit();

    TPriceCalk calk;
    calk.LoadScale(1);
    calk.LoadScaleJV(2);
    ASSERT_EQ(calk.Scale.size(), 2u);
    EXPECT_EQ(calk.Scale[0].DLimit, 0); // ordered by DLIMIT
    EXPECT_EQ(calk.Scale[1].Percent, 20);

    Vars->ProceRound = 2;
    EXPECT_DOUBLE_EQ(calk.Calc(100), 130);
    EXPECT_DOUBLE_EQ(calk.CalcJV(100), 110);
    Vars->ProceRound = 0;
    EXPECT_DOUBLE_EQ(calk.Calc(10.5), 14);   // 13.65
    Vars->ProceRound = 5;
    EXPECT_NEAR(calk.Calc(10.5), 13.65, 1e-9);

    // A second load keeps only its own bands and leaves the other scale alone.
    calk.LoadScale(2);
    ASSERT_EQ(calk.Scale.size(), 1u);
    EXPECT_EQ(calk.Scale[0].Percent, 10);
    EXPECT_EQ(calk.ScaleJV.size(), 1u);
    calk.LoadScale(0);
    EXPECT_TRUE(calk.Scale.empty());
    EXPECT_EQ(calk.ScaleJV.size(), 1u);
    calk.ClearScaleJV();
    EXPECT_TRUE(calk.ScaleJV.empty());

    // A query that cannot be opened leaves the scale empty and is logged.
    calk.LoadScaleJV(2);
    DB->IBDatabase.Close();
    calk.LoadScaleJV(2);
    EXPECT_TRUE(calk.ScaleJV.empty());
    EXPECT_TRUE(ErrorLogText().contains("Function: ReadQuery"));
}

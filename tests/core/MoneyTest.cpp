// Money in texts and sums: kopecks, never a float tail, beside an oracle in whole numbers.
#include "core/FormatSettings.h"
#include "core/Money.h"
#include "support/MoneyOracle.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <cstdint>


TEST(Money, TextsOfSumsWithTailsCarryKopecks)
{
    TFormatSettings fs;
    fs.DecimalSeparator = QLatin1Char(',');
    struct Case {
        double Value;
        std::int64_t Kopecks;
    };
    // Sums as doubles add up, with their binary tails; the oracle holds the kopecks.
    double tail = 0;
    for (int i = 0; i < 1000; ++i)
        tail += 0.335;
    const Case cases[] = {{80510.5599999999, 8051056}, {tail, 33500},       {334.999999999997, 33500},
                          {0.1 + 0.2, 30},             {12.5, 1250},        {7, 700},
                          {1.005, 101},                {-1.005, -101},      {0.004, 0},
                          {-0.004, 0},                 {999999.995, 100000000}};
    for (const Case &c : cases) {
        EXPECT_EQ(fs.MoneyToStrGeneral(c.Value), MoneyOracle::General(c.Kopecks)) << c.Value;
        EXPECT_EQ(Kopecks(c.Value), c.Kopecks) << c.Value;
    }
    fs.DecimalSeparator = QLatin1Char('.');
    EXPECT_EQ(fs.MoneyToStrGeneral(80510.5599999999), QStringLiteral("80510.56"));
}

TEST(Money, DocumentSumsAreSumsOfRoundedLinesWithoutDrift)
{
    // The documents of the measurements: 1,001 lines of 0,335; 3 × 0,335 + 5 × 2,675 + 7 × 1,015.
    const std::vector<std::vector<MoneyOracle::TLine>> documents = {
        std::vector<MoneyOracle::TLine>(1001, {1, 335}),
        {{3, 335}, {5, 2675}, {7, 1015}},
        {{1, 5}, {1, 5}, {1, 5}}, // three half kopecks: three kopecks
    };
    const std::int64_t expected[] = {34034, 2150, 3};
    for (size_t d = 0; d < documents.size(); ++d) {
        TMoneySum sum;
        std::int64_t oracle = 0;
        for (const MoneyOracle::TLine &l : documents[d]) {
            sum.Add(LineAmount(l.Quantity, double(l.Price) / 1000));
            oracle += MoneyOracle::Kopecks(l);
        }
        EXPECT_EQ(oracle, expected[d]);
        EXPECT_EQ(sum.Kopecks(), oracle) << d;
        EXPECT_EQ(sum.Value(), double(oracle) / 100) << d;
    }

    // Random documents of a pharmacy's size: the sum is the oracle's to the kopeck, and its text too.
    QRandomGenerator random(57);
    TFormatSettings fs;
    fs.DecimalSeparator = QLatin1Char(',');
    for (int d = 0; d < 200; ++d) {
        TMoneySum sum;
        std::int64_t oracle = 0;
        const int lines = 1 + int(random.bounded(400));
        for (int i = 0; i < lines; ++i) {
            const int quantity = 1 + int(random.bounded(50));
            // Kopeck prices mostly, a third with a thousandth as some files carry.
            std::int64_t price = std::int64_t(random.bounded(500000)) * 10;
            if (i % 3 == 0)
                price += random.bounded(10);
            sum.Add(LineAmount(quantity, double(price) / 1000));
            oracle += MoneyOracle::Kopecks({quantity, price});
        }
        ASSERT_EQ(sum.Kopecks(), oracle) << d;
        ASSERT_EQ(fs.MoneyToStrGeneral(sum.Value()), MoneyOracle::General(oracle)) << d;
    }
}

// The writer of the program's semicolon price file.
#include "DistributorFixture.h"
#include "exchange/distributors/ConvertedPriceFile.h"

#include <limits>

TEST(ConvertedPriceFile, LinesAreWrittenWithTheGivenMarkAndSafeFields)
{
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    TConvertedPriceLine line;
    line.Code = QStringLiteral(" A;1 ");
    line.Name = QStringLiteral("Анальгин;таб\r\n500");
    line.Manufacturer = QStringLiteral("Завод");
    line.Packing = QStringLiteral("уп");
    line.Stock = QStringLiteral("10");
    line.Price = 3 * 10.1;
    line.ShelfLife = QStringLiteral("01.06.2027");
    const struct {
        QChar Mark;
        QString Expected;
    } cases[] = {
        {QLatin1Char(','), "A 1;Анальгин таб  500;Завод;уп;10;30,3;;12,5;01.06.2027;;;"},
        {QLatin1Char('.'), "A 1;Анальгин таб  500;Завод;уп;10;30.3;;12.5;01.06.2027;;;"},
    };
    for (const auto &c : cases) {
        TConvertedPriceFile file(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), c.Mark);
        TConvertedPriceLine l = line;
        l.RegistryPrice = file.Number(QStringLiteral("12,5 руб"));
        EXPECT_TRUE(file.Add(l));
        // A line without a price, or with a negative one, is left out.
        l.Price = std::numeric_limits<double>::quiet_NaN();
        EXPECT_FALSE(file.Add(l));
        l.Price = -1;
        EXPECT_FALSE(file.Add(l));
        EXPECT_EQ(file.Count(), 1);
        EXPECT_EQ(file.Bytes(), Cp1251Lines({"SprPrice.Comment=05.03.2024 07:08:09", c.Expected}));
    }
    EXPECT_EQ(TConvertedPriceFile(QDateTime(), QLatin1Char(',')).HeaderLine(), "SprPrice.Comment=30.12.1899 00:00:00");
    // Money texts: read whole, rounded to the kopeck, with the file's mark; a text that is no number as
    // it is, for the reader of the file to tell.
    TConvertedPriceFile file(QDateTime(), QLatin1Char('.'));
    EXPECT_EQ(file.Number(""), "0");
    EXPECT_EQ(file.Number("1 234,56"), "1234.56");
    EXPECT_EQ(file.Number("12,30"), "12.3");
    EXPECT_EQ(file.Number("2,675"), "2.68");
    EXPECT_EQ(file.Number(" 1.234,5 "), "1.234,5");
    EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
}

TEST(ConvertedPriceFile, SaveReplacesTheFileAndRefusesAnEmptyFolder)
{
    QTemporaryDir dir;
    TConvertedPriceFile file(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), QLatin1Char(','));
    EXPECT_THROW(file.Save(QString()), std::runtime_error);
    EXPECT_THROW(file.Save(dir.filePath("missing")), std::runtime_error);
    WriteBytes(dir.filePath("tolvaro_convert.txt"), "old file that is longer than the new one");
    file.Save(dir.path());
    EXPECT_EQ(ReadBytes(dir.filePath("tolvaro_convert.txt")), file.Bytes());
}

TEST(DistributorFiles, FreeFileNameNeverReplacesAnEarlierFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("order_20240315.txt");
    EXPECT_EQ(TDistributorModule::FreeFileName(name), name);
    WriteBytes(name, "1");
    EXPECT_EQ(TDistributorModule::FreeFileName(name), dir.filePath("order_20240315_1.txt"));
    WriteBytes(dir.filePath("order_20240315_1.txt"), "2");
    EXPECT_EQ(TDistributorModule::FreeFileName(name), dir.filePath("order_20240315_2.txt"));
    WriteBytes(dir.filePath("plain"), "3");
    EXPECT_EQ(TDistributorModule::FreeFileName(dir.filePath("plain")), dir.filePath("plain_1"));
}

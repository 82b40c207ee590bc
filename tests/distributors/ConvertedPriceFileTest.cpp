// The writer of the program's semicolon price file.
#include "DistributorFixture.h"
#include "exchange/distributors/ConvertedPriceFile.h"

#include "core/LineSource.h"
#include "support/PeakMemory.h"

#include <limits>

// Runs the price writer against a temporary folder and judges it by what lands on disk. A caller
// builds a line, has the file object turn money texts into the file's own notation, adds the line
// and finally calls Save, which puts the finished file in place of the old one. The tests follow
// that path for field cleaning and rounding, for replacing or dropping a file, and for memory use
// with many lines. The last test covers a separate helper that picks an unused file name.
TEST(ConvertedPriceFile, LinesAreWrittenWithTheGivenMarkAndSafeFields)
{
    // The program's separator stays a comma in both cases, so the point in the second case can
    // only come from the mark given to the constructor.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    TConvertedPriceLine line;
    line.Code = QStringLiteral(" A;1 ");
    line.Name = QStringLiteral("Анальгин;таб\r\n500");
    line.Manufacturer = QStringLiteral("Завод");
    line.Packing = QStringLiteral("уп");
    line.Stock = QStringLiteral("10");
    // This product is not exactly 30.3 in binary, so the expected text shows that the price is
    // rounded when written.
    line.Price = 3 * 10.1;
    line.ShelfLife = QStringLiteral("01.06.2027");
    // A semicolon, CR or LF inside a field would split it, so each becomes a space: "таб\r\n500"
    // keeps two spaces, while the outer blanks of " A;1 " are cut.
    const struct {
        QChar Mark;
        QString Expected;
    } cases[] = {
        {QLatin1Char(','), "A 1;Анальгин таб  500;Завод;уп;10;30,3;;12,5;01.06.2027;;;"},
        {QLatin1Char('.'), "A 1;Анальгин таб  500;Завод;уп;10;30.3;;12.5;01.06.2027;;;"},
    };
    QTemporaryDir dir;
    const QString written = dir.filePath("tolvaro_convert.txt");
    for (const auto &c : cases) {
        TConvertedPriceFile file(dir.path(), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), c.Mark);
        TConvertedPriceLine l = line;
        // Number works with the mark of the file it is called on and drops the unit, giving "12,5"
        // in one case and "12.5" in the other.
        l.RegistryPrice = file.Number(QStringLiteral("12,5 руб"));
        EXPECT_TRUE(file.Add(l));
        // A line without a price, or with a negative one, is left out.
        l.Price = std::numeric_limits<double>::quiet_NaN();
        // NaN compares false with everything, so a check for negative prices alone would let it
        // through.
        EXPECT_FALSE(file.Add(l));
        l.Price = -1;
        EXPECT_FALSE(file.Add(l));
        EXPECT_EQ(file.Count(), 1);
        file.Save();
        EXPECT_EQ(ReadBytes(written), Cp1251Lines({"SprPrice.Comment=05.03.2024 07:08:09", c.Expected}));
    }
    // An invalid date is written as day zero of the Delphi date type instead of an empty text.
    EXPECT_EQ(TConvertedPriceFile::HeaderLine(QDateTime()), "SprPrice.Comment=30.12.1899 00:00:00");
    // Money texts: read whole, rounded to the kopeck, with the file's mark; a text that is no number as
    // it is, for the reader of the file to tell.
    TConvertedPriceFile file(dir.path(), QDateTime(), QLatin1Char('.'));
    // An empty text counts as zero, unlike other texts that are no number.
    EXPECT_EQ(file.Number(""), "0");
    EXPECT_EQ(file.Number("1 234,56"), "1234.56");
    EXPECT_EQ(file.Number("12,30"), "12.3");
    // 2.675 is stored slightly below its decimal value, so plain binary rounding would give 2.67.
    EXPECT_EQ(file.Number("2,675"), "2.68");
    // A point together with a comma is not read as a number: the blanks are trimmed and both marks
    // stay.
    EXPECT_EQ(file.Number(" 1.234,5 "), "1.234,5");
    EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
}

// The old file stays until the new one is saved whole; a file never saved leaves nothing behind.
TEST(ConvertedPriceFile, SaveReplacesTheFileAndRefusesAnEmptyFolder)
{
    QTemporaryDir dir;
    const QString written = dir.filePath("tolvaro_convert.txt");
    EXPECT_THROW(TConvertedPriceFile(QString(), QDateTime(), QLatin1Char(',')), std::runtime_error);
    EXPECT_THROW(TConvertedPriceFile(dir.filePath("missing"), QDateTime(), QLatin1Char(',')), std::runtime_error);
    // The old content is longer than the new, so a tail left by overwriting in place would show up
    // in the last comparison.
    WriteBytes(written, "old file that is longer than the new one");
    {
        // Leaving the block destroys the object without Save, which must also remove whatever it
        // had written to the folder so far.
        TConvertedPriceFile dropped(dir.path(), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), QLatin1Char(','));
    }
    EXPECT_EQ(ReadBytes(written), "old file that is longer than the new one");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"tolvaro_convert.txt"});
    TConvertedPriceFile file(dir.path(), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), QLatin1Char(','));
    EXPECT_EQ(ReadBytes(written), "old file that is longer than the new one");
    file.Save();
    // A file saved without any line still holds its header.
    EXPECT_EQ(ReadBytes(written), Cp1251Lines({"SprPrice.Comment=05.03.2024 07:08:09"}));
}

// A large price is written as it is converted: memory stays near a line's size, whatever the count,
// and the file holds every line in order.
TEST(ConvertedPriceFile, LargeFileIsWrittenLineByLine)
{
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    QTemporaryDir dir;
    const int lines = 600000;
    TConvertedPriceLine line;
    line.Manufacturer = QStringLiteral("ФармСтандарт-Лексредства ОАО (Россия)");
    line.Packing = QStringLiteral("уп");
    line.Stock = QStringLiteral("120");
    line.ShelfLife = QStringLiteral("01.06.2027");
    // The peak counter only rises, so without a reset an earlier test's peak could hide the
    // growth; the bound below is skipped if the reset fails.
    const bool reset = ResetPeakMemory();
    const long before = ProcessStatusKb("VmHWM");
    {
        TConvertedPriceFile file(dir.path(), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), QLatin1Char(','));
        for (int i = 0; i < lines; ++i) {
            line.Code = QString::number(1000000 + i);
            line.Name = QStringLiteral("Анальгин таб. 500мг №10 серия ") + QString::number(i);
            line.Price = 10 + i % 1000 / 100.0;
            ASSERT_TRUE(file.Add(line));
        }
        file.Save();
    }
    const long grown = ProcessStatusKb("VmHWM") - before;
    const QString written = dir.filePath("tolvaro_convert.txt");
    // The file must exceed 60 MiB, or staying under the 16 MiB memory bound would prove little.
    EXPECT_GT(QFileInfo(written).size(), 60LL << 20);
    if (reset && MemoryBoundsApply) {
        EXPECT_LT(grown, 16 * 1024);
    }
    TLineSource source(written);
    QString text;
    ASSERT_TRUE(source.Next(text));
    EXPECT_EQ(text, "SprPrice.Comment=05.03.2024 07:08:09");
    // The index is tested before Next, so the loop stops without reading past the last line and
    // leaves that read to the final check.
    for (int i = 0; i < lines && source.Next(text); ++i) {
        if (i == 0 || i == 123457 || i == lines - 1) {
            EXPECT_EQ(text, QStringLiteral("%1;Анальгин таб. 500мг №10 серия %2;ФармСтандарт-Лексредства ОАО (Россия);уп;120;%3;;;01.06.2027;;;")
                                .arg(1000000 + i)
                                .arg(i)
                                .arg(FormatSettings().MoneyToStrGeneral(10 + i % 1000 / 100.0)));
        }
    }
    EXPECT_EQ(source.LineNo(), lines + 1);
    EXPECT_FALSE(source.Next(text));
}

// The name is returned unchanged while it is free; otherwise a number goes before the extension,
// or at the end if there is none, and rises until no such file exists. The call does not create
// the file, so each step writes it before asking again.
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

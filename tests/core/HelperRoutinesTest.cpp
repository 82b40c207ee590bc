/*
 * Checks the core helper routines against tables of inputs and expected results: dates, numbers,
 * rounding and tax rates, text splitting, files and archives, started programs and dialogs. Tests
 * that need files or the error log run on one fixture, which gives each test its own temporary
 * program folder and settings object and takes them down afterwards. A routine's failure is looked
 * for where that routine reports it: in its return value, its error text, an exception, or the
 * number of entries in ErrorLog.txt. Dialogs and the opening of addresses are answered by scripts
 * inside the tests, so no window waits for a person.
 */
#include "core/DateReader.h"
#include "core/Desktop.h"
#include "core/Dialogs.h"
#include "core/FileNames.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/InputBoxUnit.h"
#include "core/MainWindow.h"
#include "core/NumberReader.h"
#include "core/Processes.h"
#include "core/Strings.h"
#include "core/TextLines.h"
#include "core/Unpack.h"
#include "core/Vat.h"
#include "support/ZipTestFiles.h"
#include "support/TestText.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <cstdint>
#include <sys/stat.h>
#include <zip.h>

namespace {

// A settings object whose program folder (and so ErrorLog.txt) is a temporary folder.
class HelperFixture : public ::testing::Test {
protected:
    // Runs before each test. The program folder is pointed at the temporary folder before the
    // settings object is created, and the decimal mark is remembered because FormatSettings()
    // hands out one shared object that tests here write to.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetProgramFolder(Dir.path());
        Vars = new TGlobalVars;
        GlobalVars = Vars;
        SavedMark = FormatSettings().DecimalSeparator;
    }
    // Undoes SetUp so that the next test starts from the same state. The temporary folder itself
    // goes later, when the fixture object is destroyed and QTemporaryDir removes it with its
    // contents.
    void TearDown() override
    {
        FormatSettings().DecimalSeparator = SavedMark;
        delete Vars;
        GlobalVars = nullptr;
        SetProgramFolder(QString());
    }
    QString Path(const QString &name) const { return Dir.filePath(name); }
    // Gives an empty text when the log does not exist yet, so a test that has logged nothing
    // counts zero entries instead of failing to read.
    QString ErrorLog() const
    {
        QFile f(Dir.filePath(QStringLiteral("ErrorLog.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    // Counts entries by the module line, matched with its exact three blanks. The count runs over
    // the whole test, so later expectations in a test include the entries of earlier steps. An
    // entry that names another module is not counted.
    int LogEntries() const { return int(ErrorLog().count(QStringLiteral("Module:   GlobalVarsUnit"))); }
    // Opening with WriteOnly empties an existing file first, so the file holds exactly the data
    // given. A failed ASSERT here leaves only this helper: the test is marked failed but goes on
    // with its next line.
    void WriteFile(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A missing file and an empty one both come back as an empty array. Tests that must tell them
    // apart ask QFile::exists.
    QByteArray ReadFile(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
    TGlobalVars *Vars = nullptr;
    QChar SavedMark;
};

// Lists the entry names in archive order. An archive that does not open gives one marker name
// instead of an empty list, so a check for an empty archive cannot pass on a file that is no
// archive. zip_discard closes without writing anything back.
QStringList ZipNames(const QString &archive)
{
    int code = 0;
    QStringList names;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!zip)
        return {QStringLiteral("<cannot open>")};
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        names << QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
    zip_discard(zip);
    return names;
}

} // namespace

// ---- dates and times ----

TEST(HelperDates, StrToDateSafeTable)
{
    // A null date together with error set to false means the text was passed over quietly; error
    // set to true means the routine must also explain itself in the error text.
    struct Case {
        const char *text;
        QDate date;
        bool error;
    };
    // The length after trimming decides whether a text is tried at all. Eight or ten characters
    // are read as a date, and a bad one gives an error. Other lengths, such as the nine of
    // "1.02.2011" or the sixteen of a date with a time, give no date and no error.
    const Case cases[] = {
        {" 01.02.11 ", QDate(2011, 2, 1), false},
        {"01.02.2011", QDate(2011, 2, 1), false},
        {"1.2.2011", QDate(2011, 2, 1), false},   // eight characters: digit counts are free
        {"1.02.2011", QDate(), false},            // nine characters
        {"31.02.2011", QDate(), true},
        {"01/02/2011", QDate(), true},
        {"ab.cd.efgh", QDate(), true},
        {"", QDate(), false},
        {"01.02.2011 10:00", QDate(), false},
        {"29.02.2012", QDate(2012, 2, 29), false},
        {"01.1.12345", QDate(), true}, // ten characters, but no year of a date
        {"01.01.0000", QDate(), true},
        // The zero date is how the distributors' files write "no date".
        {"30.12.1899", QDate(), false},
        {" 30.12.1899 ", QDate(), false},
        {"31.12.1899", QDate(1899, 12, 31), false},
    };
    for (const Case &c : cases) {
        // The old text shows that the routine clears the error itself on success. Without it, a
        // routine that never touched the string would pass the rows that expect no error.
        QString error = QStringLiteral("stale");
        EXPECT_EQ(StrToDateSafe(QString::fromLatin1(c.text), error), c.date) << c.text;
        EXPECT_EQ(!error.isEmpty(), c.error) << c.text << " " << error.toStdString();
    }
    // Two-digit years: the hundred years that begin 50 years before now.
    const int now = QDate::currentDate().year();
    QString error;
    // The offsets are both ends of the window and the two years around its middle. If the current
    // year were 2030, they would be 1980, 2029, 2030 and 2079, written as "80", "29", "30" and
    // "79", so each pair of digits has just one meaning. The year is taken from the clock, so the
    // test does not age.
    for (int offset : {-50, -1, 0, 49}) {
        const int year = now + offset;
        const QString text = QStringLiteral("15.06.") + QString::number(year % 100).rightJustified(2, QLatin1Char('0'));
        EXPECT_EQ(StrToDateSafe(text, error), QDate(year, 6, 15)) << text.toStdString();
    }
}

TEST(HelperDates, StrToTimeSafeTable)
{
    struct Case {
        const char *text;
        QTime time;
        bool error;
    };
    // As with dates, the trimmed length decides: five or eight characters are read, others are
    // passed over without an error. So "9:5:3" is a time because it happens to have five
    // characters, while "9:05" with four and "09:05:3" with seven are not.
    const Case cases[] = {
        {"9:05", QTime(), false},
        {"09:05", QTime(9, 5), false},
        {"09:05:30", QTime(9, 5, 30), false},
        {" 23:59:59 ", QTime(23, 59, 59), false},
        {"00:00", QTime(0, 0), false},
        {"9:5:3", QTime(9, 5, 3), false},
        {"09:05:3", QTime(), false}, // seven characters
        {"25:00", QTime(), true},
        {"10:60:00", QTime(), true},
        {"ab:cd", QTime(), true},
    };
    for (const Case &c : cases) {
        QString error = QStringLiteral("stale");
        const QTime t = StrToTimeSafe(QString::fromLatin1(c.text), error);
        EXPECT_EQ(t, c.time) << c.text;
        // Midnight is a valid time and must not be confused with QTime(), which stands for no
        // time. Checking validity on its own makes such a mix-up show plainly in the failure
        // message.
        EXPECT_EQ(t.isValid(), c.time.isValid()) << c.text;
        EXPECT_EQ(!error.isEmpty(), c.error) << c.text;
    }
}

TEST(HelperDates, ReadersReadBackWhatTheProgramWritesAndLeaveFormatsAlone)
{
    // A copy by value, not a reference: the readers may work with the shared settings, and only a
    // separate copy can show afterwards that the formats are as they were.
    const TFormatSettings before = FormatSettings();
    QString error;
    for (const QDate &d : {QDate(2011, 2, 1), QDate(1999, 12, 31), QDate(2060, 1, 9)})
        EXPECT_EQ(StrToDateSafe(FormatSettings().DateToStr(d), error), d);
    for (const QTime &t : {QTime(9, 5, 30), QTime(0, 0), QTime(23, 59, 59)})
        EXPECT_EQ(StrToTimeSafe(FormatSettings().TimeToStr(t), error), t);
    EXPECT_EQ(FormatSettings().ShortDateFormat, before.ShortDateFormat);
    EXPECT_EQ(FormatSettings().LongTimeFormat, before.LongTimeFormat);
}

// ---- numbers ----

TEST_F(HelperFixture, StringToIntegerTableAndOverflowLogged)
{
    // Only the leading run of digits after blanks counts, so " 12abc" is 12 and "-5" is 0 because
    // it starts with no digit. "00000000001" has eleven characters but the value 1, which shows
    // that overflow is judged by value and not by length.
    const QPair<const char *, int> cases[] = {
        {" 12abc", 12}, {"abc", 0}, {"", 0}, {"007", 7}, {"-5", 0}, {"2147483647", 2147483647}, {"00000000001", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringToInteger(QString::fromLatin1(c.first)), c.second) << c.first;
    // Text without a number gives 0 silently. Only the two overflows below may add entries, so the
    // count must still be zero here. 2147483647 is the largest value that fits, and one more
    // already gives 0 and an entry.
    EXPECT_EQ(LogEntries(), 0);

    EXPECT_EQ(StringToInteger(QStringLiteral(" 12345678901 ")), 0);
    EXPECT_EQ(StringToInteger(QStringLiteral("2147483648")), 0);
    EXPECT_EQ(LogEntries(), 2);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: StringToInteger")));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Message:  (12345678901) ")));
}

TEST_F(HelperFixture, NumbersWithBothMarksAndDigitGroupsAreNeverCutToAPrefix)
{
    const QString nbsp = QString(QChar(0x00A0)), narrow = QString(QChar(0x202F));
    struct Case {
        QString text;
        // The expected text is written once, with a comma. For the pass with a dot as the mark,
        // the loop below swaps the character instead of keeping a second column.
        const char *comma; // NormalizeNumber with "," as the workstation's mark; nullptr: no number
        double value;
    };
    const Case cases[] = {
        {"", "0", 0},
        {"1.5", "1,5", 1.5},
        {"1,5", "1,5", 1.5},
        {"-5", "-5", -5},
        {"0.01", "0,01", 0.01},
        {".5", ",5", 0.5},
        {" 12,50 ", "12,50", 12.5},
        // Digit groups as Russians write them: space, no-break space, narrow no-break space.
        {"1 234,5", "1234,5", 1234.5},
        {"1" + nbsp + "234,50", "1234,50", 1234.5},
        {"1" + narrow + "100,00", "1100,00", 1100},
        {"12 345 678.9", "12345678,9", 12345678.9},
        {nbsp + "1 000" + nbsp, "1000", 1000},
        {"-1 234,56", "-1234,56", -1234.56},
        {"+5", "5", 5},
        // The rouble written after an amount.
        {" 12,50 руб.", "12,50", 12.5},
        {"1 234 РУБ", "1234", 1234},
        {"100 р.", "100", 100},
        {"12р", "12", 12},
        // Texts that begin with a number but are none.
        {"12,50 шт", nullptr, 0},
        {"12 руб 50 коп", nullptr, 0},
        {"1 234,5 6", nullptr, 0},
        {"12 50", nullptr, 0},
        {"1234 567", nullptr, 0},
        {"1  234", nullptr, 0},
        {"1 23", nullptr, 0},
        {"1.2.3", nullptr, 0},
        {"1.234,5", nullptr, 0},
        {",", nullptr, 0},
        {"-", nullptr, 0},
        {"abc", nullptr, 0},
        {"12шт", nullptr, 0},
        {"inf", nullptr, 0},
        {"1e999", nullptr, 0},
        // Exponents, as programs write them, are no number a pharmacist writes.
        {"1e3", nullptr, 0},
        {"1E+3", nullptr, 0},
        {"2,5e-1", nullptr, 0},
    };
    // Each row runs under both marks because reading must accept a dot and a comma whatever the
    // workstation uses. Only the output follows the setting: "1.5" is normalised to "1,5" in the
    // first pass and to "1.5" in the second.
    for (QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = mark;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            // Starts at a value no refused row expects, so the comparison below also proves that a
            // refusal writes 0 into the result and does not leave the old number there.
            double value = -1;
            QString error;
            const bool number = ReadNumber(c.text, value, &error);
            EXPECT_EQ(number, c.comma != nullptr);
            EXPECT_EQ(value, c.value);
            // Three routines must agree on each text: where ReadNumber takes it, NormalizeNumber
            // rewrites it and StrToFloatSafe returns the value; where ReadNumber refuses it,
            // NormalizeNumber gives the trimmed text back unchanged and StrToFloatSafe throws.
            if (c.comma) {
                QString expected = QString::fromLatin1(c.comma);
                if (mark == QLatin1Char('.'))
                    expected.replace(QLatin1Char(','), QLatin1Char('.'));
                EXPECT_TRUE(error.isEmpty());
                EXPECT_EQ(NormalizeNumber(c.text), expected);
                EXPECT_EQ(StrToFloatSafe(c.text), c.value);
            } else {
                // Refused whole, with the text as written.
                EXPECT_EQ(error, "'" + Trim(c.text) + "' - неправильное число");
                EXPECT_EQ(NormalizeNumber(c.text), Trim(c.text));
                EXPECT_THROW(StrToFloatSafe(c.text), EConvertError);
            }
        }
    }
}

// The inputs a pharmacist types or a file brings, under each column's rule: what is taken and what is told.
TEST(HelperNumbers, ColumnRulesTakeOnlyWhatTheColumnHolds)
{
    // Both marks are set because the expected reasons quote limits in grouped form, such as "99
    // 999 999,99", and the rows should not depend on what the shared settings held before.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char(' ');
    struct Case {
        QString text;
        const TNumberRule *rule;
        double value;      // taken value; refused when why is set
        const char *why;   // the reason after "'<text>' - "
    };
    // The rows pin down each rule. Quantities are whole numbers from 0 to 999 999, label counts
    // whole numbers from 1 to 9 999. Money goes up to 99 999 999,99 and is rounded to two
    // decimals, so 2,675 becomes 2.68. Pack parts go up to 999 999 with three decimals, so 1
    // 234,5678 becomes 1234.568. Empty text reads as 0, which the label rule then refuses as less
    // than 1. "-0,001" is refused as negative although it would round to zero.
    const Case cases[] = {
        {"5", &QuantityRule, 5, nullptr},
        {"1 234", &QuantityRule, 1234, nullptr},
        {"999 999", &QuantityRule, 999999, nullptr},
        {"", &QuantityRule, 0, nullptr},
        {"1e3", &QuantityRule, 0, "неправильное число"},
        {"+5", &QuantityRule, 5, nullptr},
        {"-5", &QuantityRule, 0, "отрицательное значение"},
        {"0,4", &QuantityRule, 0, "не целое число"},
        {"1 234,50", &QuantityRule, 0, "не целое число"},
        {"2,675", &QuantityRule, 0, "не целое число"},
        {"1 2", &QuantityRule, 0, "неправильное число"},
        {"abc", &QuantityRule, 0, "неправильное число"},
        {"1000000", &QuantityRule, 0, "больше 999 999"},
        {"999999999999", &QuantityRule, 0, "больше 999 999"},
        {"2147483648", &QuantityRule, 0, "больше 999 999"},
        {"12,5", &MoneyRule, 12.5, nullptr},
        {"1 234,50", &MoneyRule, 1234.5, nullptr},
        {"2,675", &MoneyRule, 2.68, nullptr},
        {"99 999 999,99", &MoneyRule, 99999999.99, nullptr},
        {"", &MoneyRule, 0, nullptr},
        {"-5", &MoneyRule, 0, "отрицательное значение"},
        {"-0,001", &MoneyRule, 0, "отрицательное значение"},
        {"100000000", &MoneyRule, 0, "больше 99 999 999,99"},
        {"999999999999", &MoneyRule, 0, "больше 99 999 999,99"},
        {"1e300", &MoneyRule, 0, "неправильное число"},
        {"2,5e-1", &MoneyRule, 0, "неправильное число"},
        {"12x,50", &MoneyRule, 0, "неправильное число"},
        {"1", &LabelCountRule, 1, nullptr},
        {"9 999", &LabelCountRule, 9999, nullptr},
        {"0", &LabelCountRule, 0, "меньше 1"},
        {"", &LabelCountRule, 0, "меньше 1"},
        {"10000", &LabelCountRule, 0, "больше 9 999"},
        {"2147483647", &LabelCountRule, 0, "больше 9 999"},
        {"1,5", &LabelCountRule, 0, "не целое число"},
        {"0,4", &PackPartsRule, 0.4, nullptr},
        {"2,675", &PackPartsRule, 2.675, nullptr},
        {"1 234,5678", &PackPartsRule, 1234.568, nullptr},
        {"", &PackPartsRule, 0, nullptr},
        {"-0,5", &PackPartsRule, 0, "отрицательное значение"},
        {"1000000", &PackPartsRule, 0, "больше 999 999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        double value = -1;
        QString error;
        // A null reason means the text is taken. When it is refused, the value must be 0 and the
        // message must quote the trimmed text followed by the reason; when it is taken, the
        // message must be empty.
        EXPECT_EQ(ReadNumber(c.text, *c.rule, value, &error), c.why == nullptr);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(error, c.why ? "'" + Trim(c.text) + "' - " + QString::fromUtf8(c.why) : QString());
    }
    int quantity = -1;
    EXPECT_TRUE(ReadQuantity("12", quantity));
    EXPECT_EQ(quantity, 12);
    // The variable still holds 12 from the call above, so the 0 expected next shows that a refused
    // text overwrites the earlier quantity.
    EXPECT_FALSE(ReadQuantity("12,5", quantity));
    EXPECT_EQ(quantity, 0);
}

TEST(FormatGrouped, ThousandsAndDecimals)
{
    TFormatSettings fs;
    // An unusual decimal mark proves that the object's own setting is used and not a built-in dot
    // or comma.
    fs.DecimalSeparator = QLatin1Char('-');
    fs.ThousandSeparator = QLatin1Char(' ');
    // Rounding comes before grouping: 999.999 becomes 1000.00 first and then needs a group blank,
    // giving "1 000-00". The three digits of 100 must get no blank in front.
    const QList<std::pair<double, QString>> cases = {{0, "0-00"},           {0.5, "0-50"},       {999.999, "1 000-00"},
                                                     {1234.5, "1 234-50"}, {-1234567, "-1 234 567-00"}, {100, "100-00"}};
    for (const auto &[v, text] : cases)
        EXPECT_EQ(fs.FloatToStrGrouped(v, 2), text) << v;
}

TEST(FormatMoney, TwoDecimalsRoundedToTheKopeck)
{
    TFormatSettings fs;
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char(' ');
    // Binary tails, one or no decimals, halves, negatives, no "-0,00".
    const QList<std::pair<double, QString>> cases = {
        {82980.54999999999, "82980,55"}, {0.1 + 0.2, "0,30"},  {2252.6 * 3, "6757,80"}, {13068.5, "13068,50"},
        {91, "91,00"},                   {455.5, "455,50"},    {0.125, "0,13"},          {-1548.5, "-1548,50"},
        {-0.004, "0,00"},                {0, "0,00"},          {999999.994, "999999,99"}};
    for (const auto &[v, text] : cases)
        EXPECT_EQ(fs.MoneyToStr(v), text) << v;
    // Groups appear only when the second argument asks for them; by default money is written
    // without blanks, as 999999,99 above shows.
    EXPECT_EQ(fs.MoneyToStr(1234.5, true), QStringLiteral("1 234,50"));
    fs.DecimalSeparator = QLatin1Char('.');
    EXPECT_EQ(fs.MoneyToStr(1641.6), QStringLiteral("1641.60"));
}

TEST(HelperRounding, RoundFracHalvesAwayFromZeroOnTheDecimalValue)
{
    // m is the number of steps in one whole unit: 100 rounds to hundredths, 10 to tenths and 1 to
    // whole numbers.
    struct Case {
        int m;
        double x, expected;
    };
    const Case cases[] = {
        {100, 2.125, 2.13}, {100, -2.125, -2.13}, {1, 7.5, 8},     {1, -7.5, -8},     {10, 0.25, 0.3},
        {10, -0.25, -0.3},  {100, 2.124, 2.12},   {100, 0.375, 0.38}, {1, 7.49, 7},   {100, 12, 12},
        {10, 0.24, 0.2},    {100, 1234567.125, 1234567.13},
        // The value as typed decides, not the binary neighbour it is stored as (2.345 is stored below
        // the half, 1.005 too).
        {100, 2.345, 2.35}, {100, 1.005, 1.01}, {100, -1.005, -1.01}, {100, 8.675, 8.68}, {10, 0.35, 0.4},
        {100, 2.3449999, 2.34}, {100, 0.3 + 0.6 - 0.4, 0.5}, {100, 0.004999, 0}, {100, 1e-20, 0},
        {1, 2.5, 3}, {100, 987654321.125, 987654321.13},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoundFrac(c.m, c.x), c.expected) << c.m << " " << c.x;
    // An amount already in tenths or kopecks comes back as the very same double (1.14, not 1.1400000000000001).
    for (int m : {10, 100})
        for (int whole : {0, 1, -1, 99, 12345, -987654})
            for (int part = 0; part < m; ++part) {
                // The part takes the sign of the whole, so it moves away from zero on both sides:
                // with m 100, whole -1 and part 14 the sum is -114, and the amount is -1.14.
                // Dividing one whole number once gives the double nearest to the decimal value,
                // which is what a literal would give.
                const double amount = (double(whole) * m + (whole < 0 ? -part : part)) / m;
                EXPECT_EQ(RoundFrac(m, amount), amount) << m << " " << whole << " " << part;
            }
    // Every kopeck price from 0.01 to 1000.00 with 10 % markup, computed as the price-list window and as
    // the repricing compute it, gives one figure, and it is the half-up kopeck of the exact product.
    for (int kopecks = 1; kopecks <= 100000; ++kopecks) {
        // The two calls below reach the same markup by different arithmetic, price / 100 * 110 and
        // price / 100 * 10 + price, whose binary tails can differ. Rounding has to bring both to
        // the same kopeck.
        const double price = kopecks / 100.0;
        // Whole-number arithmetic keeps binary tails out of the expected value. For 5 kopecks: 5 *
        // 110 is 550 hundredths of a kopeck, plus 50 is 600, divided by 100 is 6 kopecks, so 0.06,
        // the exact 5.5 rounded up.
        const double exact = (std::int64_t(kopecks) * 110 + 50) / 100 / 100.0; // from hundredths of a kopeck, half up
        ASSERT_EQ(RoundFrac(100, price / 100 * 110), exact) << price;
        ASSERT_EQ(RoundPrice(-2, true, price / 100 * 10 + price), exact) << price;
    }
}

TEST(HelperRounding, RoundPriceAndVatPercent)
{
    // exponent is the power of ten to round to: -2 for hundredths, 0 for whole roubles, 1 for
    // tens. up decides where a half goes.
    struct Price {
        int exponent;
        bool up;
        double value, expected;
    };
    // The rows fit rounding in two steps: first to one digit finer than asked, then to the asked
    // place, with up settling a half. So 12.54 to whole roubles becomes 12.5 first, then 13 with
    // up and 12 without, while 12.55 becomes 12.6 and then 13 either way. In the same way 135.7955
    // becomes 135.796 and then 135.8 even without up.
    const Price prices[] = {
        {0, false, 12.55, 13}, {0, true, 12.55, 13},   {0, true, 12.54, 13},  {0, false, 12.54, 12},
        {-1, true, 12.34, 12.3}, {-1, true, 12.25, 12.3}, {-1, false, 12.25, 12.2}, {1, true, 125, 130},
        {1, false, 125, 120},    {-2, true, 1.125, 1.13}, {-2, false, 1.125, 1.12}, {0, true, 0, 0},
        {-2, true, 135.795, 135.8}, {-2, false, 135.795, 135.79}, {-2, false, 135.7955, 135.8},
        {0, true, 147.49999999999997, 148}, {-1, false, 47.25, 47.2}, {-1, false, 47.255, 47.3},
    };
    for (const Price &p : prices)
        EXPECT_EQ(RoundPrice(p.exponent, p.up, p.value), p.expected)
            << p.exponent << " " << p.up << " " << p.value;

    // Price pairs: today's rates and older ones; anything else is 0. Halves go to the even neighbour.
    struct Vat {
        // expected is what VatPercent gives, which is 0 when the rate is not a known one. rate is
        // the plain percentage of the pair, so 115 against 100 gives 15 there and 0 in expected.
        double with, without;
        int expected;
        int rate; // VatRate, whatever it is
    };
    // Halves go to the even number: 110.5 gives 10 and 121.5 gives 22, while 117.5 gives 18. A
    // price without tax of 0 has no ratio, and both routines answer 0 for it.
    const Vat vats[] = {
        {110, 100, 10, 10}, {118, 100, 18, 18}, {120, 100, 20, 20}, {122, 100, 22, 22}, {105, 100, 5, 5},
        {107, 100, 7, 7},   {100, 100, 0, 0},   {115, 100, 0, 15},  {125, 100, 0, 25},  {90, 100, 0, -10},
        {117.5, 100, 18, 18}, {110.5, 100, 10, 10}, {122.5, 100, 22, 22}, {119.5, 100, 20, 20},
        {121.5, 100, 22, 22}, {120.4, 100, 20, 20}, {11.8, 10, 18, 18}, {1.175, 1, 18, 18},
        {108, 90, 20, 20},    {13.59, 12.35, 10, 10}, {100, 0, 0, 0},
    };
    for (const Vat &v : vats) {
        EXPECT_EQ(VatPercent(v.with, v.without), v.expected) << v.with << " / " << v.without;
        EXPECT_EQ(VatRate(v.with, v.without), v.rate) << v.with << " / " << v.without;
    }
}

TEST(HelperRounding, SmallPricePairsGiveTheRateThatReproducesThemToTheKopeck)
{
    // Pairs of the measurements: below a rouble the rounded pair's ratio misses every rate.
    struct Pair {
        double with, without;
        int rate;
        bool recognised;
    };
    // For 0.50 and 0.42 the ratio says about 19 %, yet 0.42 with 20 % is 0.504, which rounds to
    // 0.50, so 20 is the answer. The last two rows check huge ratios: the first rate still fits an
    // int, the second would be 999 999 999 800 and is held at 1 000 000 000.
    const Pair pairs[] = {
        {0.50, 0.42, 20, true}, {0.25, 0.21, 20, true}, {0.51, 0.42, 22, true}, {0.12, 0.11, 10, true},
        {0.01, 0.01, 0, true},  {0.09, 0.08, 10, true}, {112, 100, 12, false}, {90, 100, -10, false},
        {110.4, 100, 10, true}, // no rate gives it, but the ratio's whole rate is one
        // Impossible pairs, however large the ratio: no rate, never 0 %.
        {100000, 0.01, 999999900, false}, {99999999.99, 0.01, 1000000000, false},
    };
    for (const Pair &p : pairs) {
        // The flag starts as the opposite of what is expected, so a call that forgets to write it
        // fails the check.
        bool recognised = !p.recognised;
        EXPECT_EQ(PairVatRate(p.with, p.without, &recognised), p.rate) << p.with << " / " << p.without;
        EXPECT_EQ(recognised, p.recognised) << p.with << " / " << p.without;
        // Ties the two routines together: VatPercent must give the same rate as PairVatRate when
        // that rate is recognised, and 0 when it is not.
        EXPECT_EQ(VatPercent(p.with, p.without), p.recognised ? p.rate : 0);
    }
    // A rate some pair can mean: 0 to 99 %; a negative one or 100 % and more none.
    for (const int rate : {0, 10, 12, 99})
        EXPECT_TRUE(IsPossibleVatRate(rate)) << rate;
    for (const int rate : {-1, -88, 100, 250})
        EXPECT_FALSE(IsPossibleVatRate(rate)) << rate;

    // Every pair a supplier writes for prices up to 20 roubles: the rate found reproduces the pair,
    // and of the rates that do it is the one nearest the ratio (the higher on a tie), in whole numbers.
    const int rates[] = {0, 5, 7, 10, 18, 20, 22};
    for (int without = 1; without <= 2000; ++without) {
        for (const int written : rates) {
            // Adding 50 before the whole-number division rounds half up. For 42 kopecks at 20 %:
            // 42 * 120 + 50 is 5090, which gives 50 kopecks.
            const int with = (without * (100 + written) + 50) / 100; // kopecks, half up
            int best = -1;
            long long bestDistance = 0;
            for (const int r : rates) {
                // Several rates can lead to the same small pair. From 8 to 9 kopecks, 7, 10 and 18
                // % all fit; their distances by the formula below are 44, 20 and 44, so 10 % is
                // chosen.
                if ((without * (100 + r) + 50) / 100 != with)
                    continue;
                // |r - ratio| in hundredths of a kopeck per kopeck: |r * without - (with - without) * 100|
                const long long distance = std::llabs(1LL * r * without - 100LL * (with - without));
                if (best < 0 || distance <= bestDistance) {
                    best = r;
                    bestDistance = distance;
                }
            }
            // The rate the pair was made with reproduces it by construction, so the search must
            // have found at least that one. A failure here would point at the test's own
            // arithmetic, not at the routine.
            ASSERT_GE(best, 0);
            bool recognised = false;
            ASSERT_EQ(PairVatRate(with / 100.0, without / 100.0, &recognised), best) << with << " / " << without;
            ASSERT_TRUE(recognised);
        }
    }
}

// ---- texts and splitting ----

TEST(HelperTexts, PaddingCleaningAndLeadingRuns)
{
    EXPECT_EQ(PadRight(QStringLiteral("abc"), 5), QStringLiteral("abc  "));
    EXPECT_EQ(PadRight(QStringLiteral("abcdef"), 3), QStringLiteral("abc"));
    EXPECT_EQ(PadRight(QStringLiteral("abc"), 0), QString());
    EXPECT_EQ(PadRight(QStringLiteral("abc"), 100).size(), 74); // never more than 71 blanks

    // Each unwanted character becomes one underscore, so the length stays the same. The dot is
    // replaced too, which means the result has no extension and the caller has to add one. Line
    // ends and tabs count as unwanted characters as well.
    EXPECT_EQ(MakeFileName(QStringLiteral("a/b:c.txt")), QStringLiteral("a_b_c_txt"));
    EXPECT_EQ(MakeFileName(QStringLiteral("\\*,?\"<>|ok")), QStringLiteral("________ok"));
    EXPECT_EQ(MakeFileName(QStringLiteral("12\r\n34\t5")), QStringLiteral("12__34_5"));
    // Names from outside reduced to plain names inside their folder.
    const std::pair<const char *, const char *> safeNames[] = {
        {"price.zip", "price.zip"},   {"../../etc/passwd", "passwd"}, {"..\\..\\win.ini", "win.ini"},
        {"..", ""},                   {".", ""},                      {"dir/", ""},
        {" a\tb.txt. ", "ab.txt"},   {"CON", "_CON"},                {"nul.txt", "_nul.txt"},
        {"COM1.dbf", "_COM1.dbf"},    {"CONSOLE.txt", "CONSOLE.txt"}, {"Прайс.zip", "Прайс.zip"},
    };
    // Both kinds of slash separate folders, whatever the platform, and only the last part stays. A
    // name that is nothing but a folder comes out empty, so a caller must be ready for an empty
    // result. Windows device names get an underscore in front, with or without an extension, but a
    // longer word that merely begins like one, such as CONSOLE, is left alone.
    for (const auto &[name, safe] : safeNames)
        EXPECT_EQ(SafeBaseName(QString::fromUtf8(name)), QString::fromUtf8(safe)) << name;
    EXPECT_EQ(CharsToSpaces(QStringLiteral("  a;b\"c  "), QStringLiteral(";\"")), QStringLiteral("a b c"));
    EXPECT_EQ(IncludeTrailingSlash(QStringLiteral(" /data ")), QStringLiteral("/data/"));
    EXPECT_EQ(IncludeTrailingSlash(QStringLiteral("/data/")), QStringLiteral("/data/"));
    // A blank path stays empty. Adding a slash to it would turn no folder at all into the root
    // folder.
    EXPECT_EQ(IncludeTrailingSlash(QStringLiteral("  ")), QString());

    EXPECT_EQ(LeadingDigits(QStringLiteral("  123abc4")), QStringLiteral("123"));
    EXPECT_EQ(LeadingDigits(QStringLiteral("x1")), QString());
    // Leading blanks are skipped, the run ends at the first character that is neither a letter nor
    // a digit, and the result is upper-cased, Cyrillic included. The hyphen therefore cuts off
    // everything after the first word.
    EXPECT_EQ(LeadingWordChars(U(" аспирин-С 500")), U("АСПИРИН"));
    EXPECT_EQ(LeadingWordChars(U("ёжик abc")), U("ЁЖИК"));
    EXPECT_EQ(LeadingWordChars(U("no-shpa")), U("NO"));
    EXPECT_EQ(LeadingWordChars(U("5ml")), U("5ML"));

    const QString russian = U("Аптека №1 ёЁ");
    // The DOS Cyrillic code page 866 uses one byte for each character, with capital А at 0x80.
    // That is why the byte count must equal the character count, and why the sample has the number
    // sign and both forms of ё, which lie outside the main run of letters.
    EXPECT_EQ(ToOem(U("А")), QByteArray("\x80"));
    EXPECT_EQ(ToOem(russian).size(), russian.size());
    EXPECT_EQ(FromOem(ToOem(russian)), russian);
}

TEST(HelperTexts, SplitDelimitedTable)
{
    struct Case {
        const char *line;
        QStringList items;
    };
    // Quotes around an item are dropped, and quotes inside it turn into blanks, hence the double
    // blank in the first row. A blank outside quotes separates items just as the delimiter does. A
    // delimiter at the end adds an empty last item, while an empty line gives no items at all. An
    // unclosed quote runs to the end of the line.
    const Case cases[] = {
        {"\"ООО \"Аптека\"\";\"5\"", {U("ООО  Аптека "), U("5")}},
        {"a b;c", {"a", "b", "c"}},
        {"a;;b", {"a", "", "b"}},
        {"a;b;", {"a", "b", ""}},
        {"", {}},
        {"  a ; b", {"a", "b"}},
        {"\"x;y\";z", {"x;y", "z"}},
        {"\"open", {"open"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitDelimited(U(c.line), QLatin1Char(';'), QLatin1Char('"')), c.items) << c.line;
}

TEST(HelperTexts, SplitStringAndFirstWords)
{
    // Every character of the second argument is a separator of its own. Items are not trimmed and
    // empty ones are kept. Latin letters are upper-cased but Cyrillic ones stay as they are,
    // unlike in FirstWords below. Empty input gives one empty item, where SplitDelimited gives
    // none.
    EXPECT_EQ(SplitString(QStringLiteral("a,,b"), QStringLiteral(",")), (QStringList{"A", "", "B"}));
    EXPECT_EQ(SplitString(QStringLiteral("ab c"), QStringLiteral(",")), QStringList{"AB C"});
    EXPECT_EQ(SplitString(QString(), QStringLiteral(",")), QStringList{QString()});
    EXPECT_EQ(SplitString(U(" x;y,аб"), QStringLiteral(";,")), (QStringList{" X", "Y", U("аб")}));

    EXPECT_EQ(FirstWords(U("  аспирин упса таб  "), 2), U("АСПИРИН УПСА"));
    EXPECT_EQ(FirstWords(U("один"), 3), U("ОДИН"));
    EXPECT_EQ(FirstWords(U("a  b c"), 3), U("A  B")); // a double blank counts as an empty word
    EXPECT_EQ(FirstWords(U("a b"), 0), QString());
}

// ---- files ----

TEST_F(HelperFixture, ReadFirstLineSkipsBlankLines)
{
    // The file's bytes are Windows-1251 text. Lines made only of blanks and tabs are skipped, but
    // the line that is returned keeps its own leading and trailing blanks.
    WriteFile(Path("a.txt"), QByteArray("\r\n \t\r\n  \xCF\xF0\xE0\xE9\xF1 1  \r\nsecond\r\n"));
    EXPECT_EQ(ReadFirstLine(Path("a.txt")), U("  Прайс 1  "));
    // A lone carriage return must end a line too; otherwise this file would read as one line up to
    // the final line feed.
    WriteFile(Path("cr.txt"), QByteArray("\r \rfirst\rsecond\n"));
    EXPECT_EQ(ReadFirstLine(Path("cr.txt")), QStringLiteral("first"));
    WriteFile(Path("blank.txt"), QByteArray(" \n\n"));
    EXPECT_EQ(ReadFirstLine(Path("blank.txt")), QString());
    EXPECT_EQ(ReadFirstLine(Path("missing.txt")), QString());
}

TEST_F(HelperFixture, ReadFirstLineReadsTheHeadOfTheFileOnly)
{
    // One endless line (a binary, an unpacked bomb): cut at the limit.
    WriteFile(Path("endless.txt"), QByteArray(8 * 1024 * 1024, 'A'));
    EXPECT_EQ(ReadFirstLine(Path("endless.txt")), QString(FirstLineLimit, QLatin1Char('A')));
    // Blank lines past the head: no first line.
    WriteFile(Path("blanks.txt"), QByteArray(FirstLineLimit, '\n') + "late\r\n");
    EXPECT_EQ(ReadFirstLine(Path("blanks.txt")), QString());
    // The blanks and the line feed take up FirstLineLimit - 5 bytes, so the five letters of
    // "first" end exactly at the limit. One byte less read from the head would cut the word.
    WriteFile(Path("near.txt"), QByteArray(FirstLineLimit - 6, ' ') + "\nfirst\nsecond");
    EXPECT_EQ(ReadFirstLine(Path("near.txt")), QStringLiteral("first"));
}

TEST_F(HelperFixture, FileDatesAndCopyWithDate)
{
    // The stamp has whole seconds, so the comparisons do not depend on how finely a file system
    // stores times.
    const QDateTime stamp(QDate(2011, 2, 1), QTime(10, 20, 30));
    WriteFile(Path("src.txt"), "price data");
    SetFileDate(Path("src.txt"), stamp);
    EXPECT_EQ(GetFileDate(Path("src.txt")), stamp);
    EXPECT_FALSE(GetFileDate(Path("missing.txt")).isValid());
    SetFileDate(Path("missing.txt"), stamp); // does nothing, creates nothing
    EXPECT_FALSE(QFile::exists(Path("missing.txt")));

    // The old content is longer than the new, so leftover bytes would show if the copy did not cut
    // the target down first.
    WriteFile(Path("dst.txt"), "older and longer content");
    EXPECT_TRUE(CopyFileWithDate(Path("src.txt"), Path("dst.txt")));
    EXPECT_EQ(ReadFile(Path("dst.txt")), QByteArray("price data"));
    EXPECT_EQ(GetFileDate(Path("dst.txt")), stamp);

    // Copying reports failure by an exception, for a missing source as well as for a missing
    // target folder, while SetFileDate above passes over a missing file in silence. Callers of the
    // copy have to catch.
    EXPECT_THROW(CopyFileWithDate(Path("missing.txt"), Path("x.txt")), std::runtime_error);
    EXPECT_THROW(CopyFileWithDate(Path("src.txt"), Path("no/such/folder/x.txt")), std::runtime_error);
}

TEST_F(HelperFixture, ZipRoundTripIntoTheArchiveFolder)
{
    QDir(Dir.path()).mkpath(QStringLiteral("in"));
    QDir(Dir.path()).mkpath(QStringLiteral("out"));
    WriteFile(Path("in/a.txt"), "first");
    QByteArray big;
    for (int i = 0; i < 200000; ++i)
        big += char('A' + i % 26);
    WriteFile(Path(U("in/прайс.dbf")), big);
    // UnZip takes no target folder and unpacks beside the archive, so this file stands in its way
    // and must be replaced.
    WriteFile(Path("out/a.txt"), "stale content to be overwritten");

    const QString archive = Path("out/pack.zip");
    // A missing source is left out quietly: the result is still true because other files were
    // added, and the log count checked further down stays at zero.
    EXPECT_TRUE(ZipFiles(archive, {Path("in/a.txt"), Path("in/missing.txt"), Path(U("in/прайс.dbf"))}));
    EXPECT_EQ(ZipNames(archive), (QStringList{"a.txt", U("прайс.dbf")}));

    EXPECT_TRUE(UnZip(archive));
    EXPECT_EQ(ReadFile(Path("out/a.txt")), QByteArray("first"));
    EXPECT_EQ(ReadFile(Path(U("out/прайс.dbf"))), big);
    EXPECT_EQ(LogEntries(), 0);

    // Names written by DOS archivers without the UTF-8 mark are code page 866.
    MakeZip(Path("out/dos.zip"), {{QByteArray("\xAF\xE0\xA0\xA9\xE1.txt"), "dos"}});
    EXPECT_TRUE(UnZip(Path("out/dos.zip")));
    EXPECT_EQ(ReadFile(Path(U("out/прайс.txt"))), QByteArray("dos"));

    // Nothing to add: an empty archive is still written, the result is false.
    EXPECT_FALSE(ZipFiles(Path("empty.zip"), {Path("in/missing.txt")}));
    EXPECT_TRUE(ZipNames(Path("empty.zip")).isEmpty());
    EXPECT_FALSE(UnZip(Path("empty.zip")));

    // Two files of the same bare name cannot share one archive.
    QDir(Dir.path()).mkpath(QStringLiteral("in2"));
    WriteFile(Path("in2/a.txt"), "second");
    // Entries carry bare file names without folders, so the two a.txt would collide. The call
    // throws instead of dropping one of them.
    EXPECT_THROW(ZipFiles(Path("dup.zip"), {Path("in/a.txt"), Path("in2/a.txt")}), std::runtime_error);
}

TEST_F(HelperFixture, UnZipRefusesNamesOutsideTheFolder)
{
    QDir(Dir.path()).mkpath(QStringLiteral("target"));
    const QString archive = Path("target/evil.zip");
    MakeZip(archive, {{"good.txt", "ok"},
                      {"../escaped.txt", "bad"},
                      {"/tmp/absolute-escape.txt", "bad"},
                      {"sub/../../up.txt", "bad"},
                      {"last.txt", "also ok"}});
    // The three entries that would land outside the folder are skipped and logged one by one, yet
    // unpacking goes on, so last.txt after them is written. The result is false all the same,
    // which means false does not say that nothing was unpacked.
    EXPECT_FALSE(UnZip(archive));
    EXPECT_EQ(ReadFile(Path("target/good.txt")), QByteArray("ok"));
    EXPECT_EQ(ReadFile(Path("target/last.txt")), QByteArray("also ok"));
    EXPECT_FALSE(QFile::exists(Path("escaped.txt")));
    EXPECT_FALSE(QFile::exists(Path("up.txt")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/absolute-escape.txt")));
    EXPECT_EQ(LogEntries(), 3);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: UnZip (") + archive + QStringLiteral(")")));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("../escaped.txt")));
}

TEST_F(HelperFixture, UnZipStopsAtTheFirstWriteErrorWithOneLogEntry)
{
    QDir(Dir.path()).mkpath(QStringLiteral("box/one.txt")); // a folder where a file should go
    const QString archive = Path("box/three.zip");
    // The entry order carries the test: the one before the blocked name is written and stays, and
    // the one after it is never reached. A write error ends the work, unlike a refused name, which
    // is only skipped.
    MakeZip(archive, {{"zero.txt", "0"}, {"one.txt", "1"}, {"two.txt", "2"}});
    EXPECT_FALSE(UnZip(archive));
    EXPECT_EQ(ReadFile(Path("box/zero.txt")), QByteArray("0")); // written before the error, kept
    EXPECT_FALSE(QFile::exists(Path("box/two.txt")));
    EXPECT_EQ(LogEntries(), 1);

    // Entries in sub-folders need the folder; none is created.
    MakeZip(Path("sub.zip"), {{"nofolder/a.txt", "a"}});
    EXPECT_FALSE(UnZip(Path("sub.zip")));
    EXPECT_FALSE(QFile::exists(Path("nofolder")));

    // An archive that is not there, or not an archive, is logged too.
    WriteFile(Path("junk.zip"), "not a zip");
    EXPECT_FALSE(UnZip(Path("missing.zip")));
    EXPECT_FALSE(UnZip(Path("junk.zip")));
    // One entry from the blocked file above and one each from the missing sub-folder, the missing
    // archive and the file that is no archive.
    EXPECT_EQ(LogEntries(), 4);
}

// ---- programs, shell, clipboard, caption ----

TEST_F(HelperFixture, RunProgramReportsStartFailuresAndExitCodes)
{
    // The result is the message for the user, and an empty text means success. A program that
    // starts but ends with a code other than zero is also reported, with the code in the text.
    EXPECT_EQ(RunProgram(QStringLiteral("/bin/true"), {}, false, true), QString());
    EXPECT_EQ(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, false, true),
              U("Ошибка запуска внешнего приложения (код завершения 3)"));
    EXPECT_EQ(RunProgram(Path("nothing"), {}, false, true), U("Файл не найден (") + Path("nothing") + ")");

    // Arguments travel as they are, never through a shell; the program runs in its own folder.
    const QString script = Path("write.sh");
    WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$2\"\n");
    // A newly created file has no execute permission, so the script could not be started without
    // this.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(RunProgram(script, {QStringLiteral("a b; rm -rf x"), QStringLiteral("out.txt")}, true, true),
              QString());
    // The script receives the whole text as its first argument, so the semicolon separates
    // nothing. That out.txt, given without a folder, turns up beside the script shows which folder
    // the program ran in.
    EXPECT_EQ(ReadFile(Path("out.txt")), QByteArray("a b; rm -rf x"));

    // A file that cannot be started.
    const QString plain = Path("plain.txt");
    WriteFile(plain, "not a program");
    // The file exists but has no execute permission, which gives a different message from a
    // missing file. The message repeats the command with its arguments, so without arguments it
    // ends in a blank, as the next check expects.
    EXPECT_EQ(RunProgram(plain, {QStringLiteral("x")}, false, true),
              U("Не найдена программа \"") + plain + QStringLiteral("\" x"));
    EXPECT_EQ(RunProgram(plain, {}, false, false), U("Не найдена программа \"") + plain + QStringLiteral("\" "));
}

TEST_F(HelperFixture, OpeningDocumentsAndReceivedAddresses)
{
    Dialogs::TScriptedDialogs script;
    QList<QUrl> opened;
    // Takes the place of the system's handler for the whole process and only records the
    // addresses, so no browser or viewer starts during the test.
    SetUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    WriteFile(Path("doc.htm"), "<html/>");

    OpenExplorerUrel(Path("doc.htm"));
    OpenExplorerUrel(QStringLiteral("https://example.org/a"));
    EXPECT_TRUE(OpenWebUrl(QStringLiteral(" http://example.org/cert?id=1 ")));
    // The scheme is compared without regard to case, and blanks around the address, as in the call
    // before, are trimmed away.
    EXPECT_TRUE(OpenWebUrl(QStringLiteral("HTTPS://example.org/")));
    ASSERT_EQ(opened.size(), 4);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(Path("doc.htm")));
    EXPECT_EQ(opened[2], QUrl(QStringLiteral("http://example.org/cert?id=1")));
    EXPECT_TRUE(script.Shown.isEmpty());

    // Received addresses of other kinds are refused, logged and shown.
    for (const char *bad : {"file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "ftp://example.org/x", ""})
        EXPECT_FALSE(OpenWebUrl(QString::fromLatin1(bad))) << bad;
    // Still four: none of the refused addresses reached the opener. Each left one log entry and
    // one error dialog, and even an empty address is refused that way.
    EXPECT_EQ(opened.size(), 4);
    EXPECT_EQ(LogEntries(), 5);
    EXPECT_EQ(script.Texts(Dialogs::Kind::Error).size(), 5);

    // A missing document is reported with the shell's text; a failing handler too.
    OpenExplorerUrel(Path("missing.pdf"));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("(") + Path("missing.pdf") +
                                    QStringLiteral(") The specified file was not found.")));
    SetUrlOpener([](const QUrl &) { return false; });
    OpenExplorerUrel(Path("doc.htm"));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("There is no application associated")));
    // Five from the refused addresses, one for the missing document and one for the handler that
    // reported failure.
    EXPECT_EQ(script.Texts(Dialogs::Kind::Error).size(), 7);
    // The opener is kept outside this test, so it is put back before the test ends and later tests
    // do not run into this one's handler.
    SetUrlOpener({});
}

TEST_F(HelperFixture, CaptionAndClipboard)
{
    EXPECT_EQ(MainCaptionText(QStringLiteral("tolvaro"), 101, U(" НОВОСТИ ")), U("tolvaro 1.101 [НОВОСТИ]"));
    {
        // The block ends the window's life on purpose: after it, MainWindow() must return null and
        // not a pointer to a destroyed widget.
        QWidget window;
        SetMainWindow(&window);
        SetMainCaption(U("ЗАКАЗ"));
        EXPECT_EQ(window.windowTitle(), U("tolvaro 1.101 [ЗАКАЗ]"));
    }
    EXPECT_EQ(MainWindow(), nullptr); // cleared with the window
    SetMainCaption(U("ЗАКАЗ"));       // no window: nothing happens

    CopyToClipboard(U("Серия 123"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), U("Серия 123"));
}

// ---- input box ----

TEST(HelperInputBox, InputBoxExThroughScriptedDialogs)
{
    Dialogs::TScriptedDialogs script;
    // The answers are used in the order they were queued, one for each box. false stands for
    // cancelling. The third answer has a text as well, to show that whatever was typed before
    // cancelling is thrown away and the default comes back.
    script.AnswerInput(QString(), false).AnswerInput(QStringLiteral(" 12 ")).AnswerInput(QStringLiteral("x"), false);
    EXPECT_EQ(InputBoxEx(U("Количество"), U("Введите"), QStringLiteral("0")), QStringLiteral("0"));
    // An accepted text is returned exactly as typed, blanks included, so trimming is up to the
    // caller.
    EXPECT_EQ(InputBoxEx(U("Количество"), U("Введите"), QStringLiteral("5")), QStringLiteral(" 12 "));
    EXPECT_EQ(InputBoxEx(U("Количество"), U("Введите"), QStringLiteral("5")), QStringLiteral("5"));
    ASSERT_EQ(script.Shown.size(), 3);
    EXPECT_EQ(script.Shown[0].kind, Dialogs::Kind::Input);
    EXPECT_EQ(script.Shown[0].caption, U("Количество"));
    EXPECT_EQ(script.Shown[0].text, U("Введите"));
}

TEST(HelperInputBox, RealProviderShowsTheFormWithAnEmptyLineForZero)
{
    Dialogs::TScriptedDialogs script;
    InstallInputBox();
    ASSERT_TRUE(Dialogs::TQtDialogs::InputHandler);
    QString seenCaption, seenPrompt, seenText;
    // The function is called with the form in place of a person working it, and its return value
    // becomes the dialog's result. The cast by reference throws if another kind of dialog appears.
    // The form's text is read before it is replaced, so seenText is what the user would have found
    // there.
    script.AnswerDialog([&](QDialog &dialog) {
        auto &form = dynamic_cast<TInputBoxForm &>(dialog);
        seenCaption = form.windowTitle();
        seenPrompt = form.Label1->text();
        seenText = form.GetText();
        form.SetText(QStringLiteral("7"));
        return int(QDialog::Accepted);
    });
    QString value;
    EXPECT_TRUE(Dialogs::TQtDialogs::InputHandler(U("Этикетки"), U("Количество:"), value, true, nullptr));
    EXPECT_EQ(value, QStringLiteral("7"));
    EXPECT_EQ(seenCaption, U("Этикетки"));
    EXPECT_EQ(seenPrompt, U("Количество:"));
    EXPECT_EQ(seenText, QString());
    // Rejected (no answer left): the value stays.
    EXPECT_FALSE(Dialogs::TQtDialogs::InputHandler(U("Этикетки"), U("Количество:"), value, true, nullptr));
    EXPECT_EQ(value, QStringLiteral("7"));
}

TEST(HelperInputBox, FormKeysCaretAndButtons)
{
    TInputBoxForm form;
    EXPECT_EQ(form.size(), QSize(315, 72));
    EXPECT_EQ(form.Edit1->width(), 209);
    EXPECT_EQ(form.SpeedButton1->text(), U("Принять"));
    EXPECT_EQ(form.SpeedButton2->text(), U("Отменить"));

    for (bool caretAtEnd : {false, true}) {
        TInputBoxForm box;
        // Set before the text and before showing, so that both see the flag.
        box.CaretAtEnd = caretAtEnd;
        box.SetText(QStringLiteral("12345"));
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        // The caret stands at position 5 in both variants, because selecting the whole text leaves
        // it at the end. Only the selection tells them apart: selected text is replaced by the
        // next key typed, unselected text is added to.
        EXPECT_EQ(box.Edit1->hasSelectedText(), !caretAtEnd);
        EXPECT_EQ(box.Edit1->cursorPosition(), 5);
        EXPECT_EQ(box.Edit1->selectedText(), caretAtEnd ? QString() : QStringLiteral("12345"));
    }

    struct Case {
        int key;
        bool viaButton;
        int button;
        int result;
    };
    const Case cases[] = {
        {Qt::Key_Return, false, 0, QDialog::Accepted},
        {Qt::Key_Escape, false, 0, QDialog::Rejected},
        {0, true, 1, QDialog::Accepted},
        {0, true, 2, QDialog::Rejected},
    };
    for (const Case &c : cases) {
        TInputBoxForm box;
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        // A new dialog already has the result 0, which is the same as Rejected. With -1 the check
        // proves that Escape or the cancel button really set the result.
        box.setResult(-1);
        // Keys go to the edit line, where the focus is while typing, so the form has to react to
        // Return and Escape that arrive there.
        if (c.viaButton)
            QTest::mouseClick(c.button == 1 ? box.SpeedButton1 : box.SpeedButton2, Qt::LeftButton);
        else
            QTest::keyClick(box.Edit1, Qt::Key(c.key));
        EXPECT_EQ(box.result(), c.result) << c.key << " " << c.button;
        EXPECT_FALSE(box.isVisible());
    }
}

TEST_F(HelperFixture, UnZipToStopsAtTheFirstFaultAndKeepsExecutableBits)
{
    QDir(Dir.path()).mkpath(QStringLiteral("stage"));
    const QString archive = Path("flat.zip");
    {
        int code = 0;
        zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        // libzip reads these buffers only when the archive is closed, since the sources are made
        // without copying. Both arrays must therefore live until zip_close has returned.
        const QByteArray run("#!/bin/sh\n"), data("data");
        zip_int64_t i = zip_file_add(zip, "run", zip_source_buffer(zip, run.constData(), zip_uint64_t(run.size()), 0), 0);
        // The upper 16 bits of the external attributes hold the Unix file mode: 0100755 is a
        // regular file that may be executed, and 0100644 below is one that may not.
        zip_file_set_external_attributes(zip, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, 0100755u << 16);
        i = zip_file_add(zip, "data.txt", zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0), 0);
        zip_file_set_external_attributes(zip, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, 0100644u << 16);
        ASSERT_EQ(zip_close(zip), 0);
    }
    QString error;
    EXPECT_TRUE(UnZipTo(archive, Path("stage"), error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(Path("stage/run")).isExecutable());
    EXPECT_FALSE(QFileInfo(Path("stage/data.txt")).isExecutable());
    EXPECT_EQ(ReadFile(Path("stage/data.txt")), QByteArray("data"));

    struct TCase {
        QList<QPair<QByteArray, QByteArray>> Entries;
        const char *Error;
    };
    // In the first row c.txt comes after the faulty entry, and its absence below proves that
    // unpacking stopped there. This differs from UnZip, which skips a name outside the folder and
    // goes on.
    const TCase cases[] = {
        {{{"a.txt", "a"}, {"sub/b.txt", "b"}, {"c.txt", "c"}}, "sub/b.txt"},
        {{{"../up.txt", "a"}}, "../up.txt"},
        {{}, "Архив пуст"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Error);
        QDir(Path("bad")).removeRecursively();
        QDir(Dir.path()).mkpath(QStringLiteral("bad"));
        // An archive without entries is just its 22-byte end record, four signature bytes and
        // eighteen zeros, so it is written by hand here.
        if (c.Entries.isEmpty())
            WriteFile(Path("case.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        else
            MakeZip(Path("case.zip"), c.Entries);
        error.clear();
        EXPECT_FALSE(UnZipTo(Path("case.zip"), Path("bad"), error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Error))) << error.toStdString();
        EXPECT_FALSE(QFile::exists(Path("bad/c.txt")));
        EXPECT_FALSE(QFile::exists(Path("up.txt")));
    }
    EXPECT_FALSE(UnZipTo(Path("missing.zip"), Path("bad"), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(HelperFixture, UnZipToKeepsToItsLimits)
{
    const qint64 mb = 1024 * 1024;
    // The first number is the limit for one file, the second for all files together. Parts of 900
    // KB are each below 1 MB; two make 1800 KB and fit into 2048 KB, three make 2700 KB and do
    // not.
    const TUnzipLimits limits{mb, 2 * mb};
    const QByteArray part(900 * 1024, '\0');
    struct TCase {
        QList<QPair<QByteArray, QByteArray>> Entries;
        const char *Error;
    };
    const TCase cases[] = {
        {{{"small.txt", "s"}, {"big.txt", QByteArray(2 * mb, '\0')}},
         "Файл в архиве больше допустимого размера (1 МБ): big.txt, 2 МБ"},
        {{{"a.txt", part}, {"b.txt", part}, {"c.txt", part}}, "Файлы архива вместе больше допустимого размера (2 МБ)"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Error);
        QDir(Path("stage")).removeRecursively();
        QDir(Dir.path()).mkpath(QStringLiteral("stage"));
        MakeZip(Path("case.zip"), c.Entries);
        QString error;
        EXPECT_FALSE(UnZipTo(Path("case.zip"), Path("stage"), error, limits));
        EXPECT_EQ(error, QString::fromUtf8(c.Error));
        // Refused before anything was written.
        EXPECT_TRUE(QDir(Path("stage")).isEmpty());
    }

    // Within the limits: unpacked, the progress counting kilobytes up to the whole.
    QDir(Path("stage")).removeRecursively();
    QDir(Dir.path()).mkpath(QStringLiteral("stage"));
    MakeZip(Path("fits.zip"), {{"a.txt", part}, {"b.txt", part}});
    QList<QPair<int, int>> progress;
    QString error;
    EXPECT_TRUE(UnZipTo(Path("fits.zip"), Path("stage"), error, limits,
                        [&](int Max, int Position) { progress << qMakePair(Max, Position); }))
        << error.toStdString();
    EXPECT_EQ(ReadFile(Path("stage/b.txt")), part);
    ASSERT_GE(progress.size(), 2);
    // Two parts of 900 KB give a whole of 1800. The first report must come at position 0 and the
    // last at the whole, so that a progress bar starts empty and ends full.
    EXPECT_EQ(progress.first(), qMakePair(1800, 0));
    EXPECT_EQ(progress.last(), qMakePair(1800, 1800));

    // A directory that understates an entry's size does not take the limits round.
    QDir(Path("stage")).removeRecursively();
    QDir(Dir.path()).mkpath(QStringLiteral("stage"));
    MakeZip(Path("lie.zip"), {{"lie.txt", QByteArray(100 * 1024, 'x')}});
    QByteArray bytes = ReadFile(Path("lie.zip"));
    // The size is stored twice, in the entry's local header and in the central directory, and both
    // signatures are looked up so that both copies can be changed alike.
    const qsizetype local = bytes.indexOf("PK\x03\x04"), central = bytes.indexOf("PK\x01\x02");
    ASSERT_GE(local, 0);
    ASSERT_GT(central, local);
    // The unpacked size is a four-byte number, low byte first, at offset 22 of the local header
    // and offset 24 of the directory record. The bytes E8 03 00 00 make it 1000, while the entry
    // really unpacks to 102400 bytes.
    for (const qsizetype at : {local + 22, central + 24}) {
        bytes[at] = char(0xE8); // 1000
        bytes[at + 1] = char(0x03);
        bytes[at + 2] = bytes[at + 3] = 0;
    }
    WriteFile(Path("lie.zip"), bytes);
    error.clear();
    EXPECT_FALSE(UnZipTo(Path("lie.zip"), Path("stage"), error, limits));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(Path("stage")).isEmpty());
}

// A received archive's files never become executable, links and programs alike; the program's own
// update keeps the bits its programs need.
TEST_F(HelperFixture, ReceivedFilesGetNoExecuteBits)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(Path("modes.zip")).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    // The modes are a program, a symbolic link and a plain file. A link's target path is stored as
    // its content, which is why the entries are all given a path as their data.
    const QList<QPair<QByteArray, zip_uint32_t>> entries = {
        {"tool.sh", 0100755u}, {"link", 0120777u}, {"plain.txt", 0100644u}};
    for (const auto &e : entries) {
        // The text is a literal that lives as long as the program, so it is still there when
        // zip_close reads it.
        zip_source_t *src = zip_source_buffer(zip, "/etc/passwd", 11, 0);
        const zip_int64_t i = zip_file_add(zip, e.first.constData(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(i, 0);
        zip_file_set_external_attributes(zip, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, e.second << 16);
    }
    ASSERT_EQ(zip_close(zip), 0);
    QDir(Dir.path()).mkpath(QStringLiteral("received"));
    QDir(Dir.path()).mkpath(QStringLiteral("update"));
    QStringList names;
    QList<TSkippedEntry> skipped;
    QString error;
    TUnzipFault fault = TUnzipFault::Archive;
    ASSERT_TRUE(UnZipEntries(Path("modes.zip"), Path("received"), names, skipped, error, fault)) << error.toStdString();
    ASSERT_EQ(names.size(), 3);
    const auto exec = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    for (int i = 0; i < 3; ++i) {
        // Received files are named by number in the target folder, and names[i] holds what the
        // archive called file i.
        const QFileInfo file(Path("received/") + QString::number(i));
        EXPECT_TRUE(file.isFile() && !file.isSymLink()) << i;
        EXPECT_EQ(file.permissions() & exec, QFileDevice::Permissions()) << names[i].toStdString();
        // Had the link been recreated as a link, reading it would give the content of the file it
        // points to. Getting the path itself back proves that an ordinary file was written.
        EXPECT_EQ(ReadFile(file.filePath()), QByteArray("/etc/passwd"));
    }
    ASSERT_TRUE(UnZipTo(Path("modes.zip"), Path("update"), error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(Path("update/tool.sh")).isExecutable());
    EXPECT_FALSE(QFileInfo(Path("update/plain.txt")).isExecutable());
}

// Files received in an archive are written under short names of their own, whatever the archive calls
// them, and handed back with those names; entries that do not read are named with their reasons; a
// failure says whether the archive, a limit or the target is at fault.
TEST_F(HelperFixture, UnZipEntriesNamesEveryFileAndTellsWhoFailed)
{
    QDir(Dir.path()).mkpath(QStringLiteral("stage"));
    // At 304 characters the name is longer than the 255 bytes common file systems allow, so it
    // could not be used on disk. It must still come back whole in the list.
    const QByteArray longName = QByteArray(300, 'x') + ".txt";
    MakeZip(Path("in.zip"),
            {{"docs/", ""}, {"docs/a.txt", "a"}, {"../b.txt", "b"}, {"a.txt", "a2"}, {longName, "long"}});
    QStringList names;
    QList<TSkippedEntry> skipped;
    QString error;
    TUnzipFault fault = TUnzipFault::Archive;
    ASSERT_TRUE(UnZipEntries(Path("in.zip"), Path("stage"), names, skipped, error, fault)) << error.toStdString();
    EXPECT_EQ(fault, TUnzipFault::None);
    EXPECT_TRUE(skipped.isEmpty());
    // The folder entry gets neither a name nor a number, so numbering starts with docs/a.txt.
    // Names are returned unchanged, even one that points outside the folder, so they must not be
    // used as paths without reducing them first.
    EXPECT_EQ(names, (QStringList{"docs/a.txt", "../b.txt", "a.txt", QString::fromLatin1(longName)}));
    EXPECT_EQ(QDir(Path("stage")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"0", "1", "2", "3"}));
    EXPECT_EQ(ReadFile(Path("stage/1")), QByteArray("b"));
    EXPECT_EQ(ReadFile(Path("stage/3")), QByteArray("long"));
    EXPECT_FALSE(QFile::exists(Path("b.txt")));

    // A damaged entry and an encrypted one beside a good one: the good one is written, the others named.
    const QByteArray text = QByteArray("[header]\r\n").repeated(200);
    QDir(Path("stage")).removeRecursively();
    QDir(Dir.path()).mkpath(QStringLiteral("stage"));
    MakeZip(Path("mixed.zip"), {{"a.txt", text}, {"b.txt", text}, {"c.txt", text}}, {2});
    DamageFirstEntry(Path("mixed.zip"));
    ASSERT_TRUE(UnZipEntries(Path("mixed.zip"), Path("stage"), names, skipped, error, fault)) << error.toStdString();
    // Numbers count the files written, not the entries: b.txt is the second entry but lands in
    // file 0, because the damaged a.txt before it left neither a number nor a file behind.
    EXPECT_EQ(names, QStringList{"b.txt"});
    EXPECT_EQ(ReadFile(Path("stage/0")), text);
    EXPECT_EQ(QDir(Path("stage")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"0"});
    ASSERT_EQ(skipped.size(), 2);
    EXPECT_EQ(skipped[0].Name, "a.txt");
    EXPECT_TRUE(skipped[0].Reason.startsWith(QStringLiteral("ошибка распаковки данных"))) << skipped[0].Reason.toStdString();
    EXPECT_EQ(skipped[1].Name, "c.txt");
    EXPECT_EQ(skipped[1].Reason, QStringLiteral("архив зашифрован, пароль не указан"));

    const QByteArray part(900 * 1024, '\0');
    struct TCase {
        const char *Name;
        std::function<void(const QString &)> Make;
        TUnzipFault Fault;
        // Applies to rows that give no limits of their own: 1 MB for one file and 2 MB together.
        // In the row with what others unpacked, the third number is 1536 KB; with this archive's
        // 900 KB that makes 2436 KB, more than the 2048 KB allowed.
        TUnzipLimits Limits = {1024 * 1024, 2 * 1024 * 1024};
    };
    const TCase cases[] = {
        {"not an archive", [&](const QString &a) { WriteFile(a, "PK\x03\x04 not really"); }, TUnzipFault::Archive},
        {"cut short",
         [&](const QString &a) {
             MakeZip(a, {{"a.txt", text}, {"b.txt", text}});
             // The directory of a ZIP archive stands at its end, so cutting off the second half
             // takes it away although the first entry's data may be intact.
             WriteFile(a, ReadFile(a).left(ReadFile(a).size() / 2));
         },
         TUnzipFault::Archive},
        {"no entries", [&](const QString &a) { WriteFile(a, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')); },
         TUnzipFault::Archive},
        {"folders only", [&](const QString &a) { MakeZip(a, {{"docs/", ""}, {"docs/sub/", ""}}); },
         TUnzipFault::Archive},
        {"over the limits", [&](const QString &a) { MakeZip(a, {{"a.txt", part}, {"b.txt", part}, {"c.txt", part}}); },
         TUnzipFault::Limit},
        {"over the limits with what others unpacked", [&](const QString &a) { MakeZip(a, {{"a.txt", part}}); },
         TUnzipFault::Limit, {1024 * 1024, 2 * 1024 * 1024, 1536 * 1024}},
        // More free space kept than any disk has.
        {"free space kept", [&](const QString &a) { MakeZip(a, {{"a.txt", text}}); }, TUnzipFault::Limit,
         {0, 0, 0, qint64(1) << 60}},
        // A folder where the file should go stands for a disk that cannot take it.
        {"target refuses",
         [&](const QString &a) {
             MakeZip(a, {{"a.txt", text}});
             QDir(Dir.path()).mkpath(QStringLiteral("stage/0"));
         },
         TUnzipFault::Target},
        {"a pipe in the archive's place", [&](const QString &a) { ASSERT_EQ(::mkfifo(QFile::encodeName(a), 0666), 0); },
         TUnzipFault::Target},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Path("stage")).removeRecursively();
        QDir(Dir.path()).mkpath(QStringLiteral("stage"));
        // A leftover from the row before would get in the way: mkfifo fails when the name already
        // exists.
        QFile::remove(Path("case.zip"));
        c.Make(Path("case.zip"));
        error.clear();
        // Every row expects a fault, so starting with None shows that the call itself reported it.
        fault = TUnzipFault::None;
        EXPECT_FALSE(UnZipEntries(Path("case.zip"), Path("stage"), names, skipped, error, fault, c.Limits));
        EXPECT_EQ(int(fault), int(c.Fault)) << error.toStdString();
        EXPECT_FALSE(error.isEmpty());
        // Only files are listed, because the row with the refusing target puts a folder named 0
        // there itself.
        EXPECT_TRUE(QDir(Path("stage")).entryList(QDir::Files).isEmpty());
    }
}

// libzip's reasons reach the user in Russian, its own text kept in parentheses.
TEST_F(HelperFixture, ArchiveReasonsAreToldInRussian)
{
    const QByteArray text = QByteArray("[header]\r\n").repeated(200);
    // The first byte of the first entry's data set to Byte; Method set when not negative.
    auto patch = [&](const QString &Archive, char Byte, int Method = -1) {
        QByteArray bytes = ReadFile(Archive);
        auto word = [&](qsizetype at) { return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8; };
        // A local header has 30 fixed bytes, followed by the name and an extra field whose lengths
        // are the two-byte numbers at 26 and 28. For a.txt without an extra field the data starts
        // at 35.
        bytes[30 + word(26) + word(28)] = Byte;
        if (Method >= 0) {
            const qsizetype central = bytes.indexOf("PK\x01\x02");
            // The method stands at offset 8 of the local header and offset 10 of the directory
            // record. Both are changed so that the two agree and the reader complains about the
            // method or the data, not about a mismatch between headers.
            for (const qsizetype at : {qsizetype(8), central + 10}) {
                bytes[at] = char(Method);
                bytes[at + 1] = 0;
            }
        }
        WriteFile(Archive, bytes);
    };
    struct TCase {
        const char *Name;
        std::function<void(const QString &)> Make;
        const char *Reason;
    };
    const TCase cases[] = {
        {"not an archive", [&](const QString &a) { WriteFile(a, "PK\x03\x04 not really"); },
         "файл не является ZIP-архивом"},
        {"no such file", [](const QString &) {}, "нет такого файла"},
        {"damaged packed data",
         [&](const QString &a) {
             MakeZip(a, {{"a.txt", text}});
             patch(a, char(0x07)); // a deflate block of the reserved type
         },
         "a.txt: ошибка распаковки данных: данные повреждены"},
        {"checksum",
         [&](const QString &a) {
             MakeZip(a, {{"a.txt", text}});
             patch(a, '#', 0); // stored, not packed: the data reads, its checksum does not match
         },
         "a.txt: контрольная сумма не совпадает"},
        {"unknown method",
         [&](const QString &a) {
             MakeZip(a, {{"a.txt", text}});
             patch(a, '#', 20); // a reserved method
         },
         "a.txt: метод сжатия не поддерживается"},
        {"password",
         [&](const QString &a) {
             int code = 0;
             zip_t *zip = zip_open(QFile::encodeName(a).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
             ASSERT_NE(zip, nullptr);
             const zip_int64_t i =
                 zip_file_add(zip, "a.txt", zip_source_buffer(zip, text.constData(), zip_uint64_t(text.size()), 0), 0);
             // Neither unpacking routine is given a password, so an encrypted entry can only be
             // refused, and the reason has to say so.
             ASSERT_EQ(zip_file_set_encryption(zip, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, "secret"), 0);
             ASSERT_EQ(zip_close(zip), 0);
         },
         "a.txt: архив зашифрован, пароль не указан"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Path("case.zip"));
        QDir(Path("stage")).removeRecursively();
        QDir(Dir.path()).mkpath(QStringLiteral("stage"));
        c.Make(Path("case.zip"));
        QString error;
        EXPECT_FALSE(UnZipTo(Path("case.zip"), Path("stage"), error));
        EXPECT_EQ(error, QString::fromUtf8(c.Reason));
        // Taken in as received files, an entry that does not read is named with the same reason.
        QStringList names;
        QList<TSkippedEntry> skipped;
        TUnzipFault fault = TUnzipFault::None;
        const QString reason = QString::fromUtf8(c.Reason);
        // The entry's name in front of the reason marks a fault of that entry alone. UnZipTo fails
        // on it, but UnZipEntries succeeds and lists the entry as skipped, even though here it was
        // the only one and nothing was written. A reason without a name concerns the whole
        // archive, and then both fail with the same text.
        if (reason.startsWith(QStringLiteral("a.txt: "))) {
            EXPECT_TRUE(UnZipEntries(Path("case.zip"), Path("stage"), names, skipped, error, fault));
            ASSERT_EQ(skipped.size(), 1);
            EXPECT_EQ(skipped[0].Name + QStringLiteral(": ") + skipped[0].Reason, reason);
        } else {
            EXPECT_FALSE(UnZipEntries(Path("case.zip"), Path("stage"), names, skipped, error, fault));
            EXPECT_EQ(error, reason);
        }
    }
}

TEST_F(HelperFixture, UnZipToSurvivesMutatedArchives)
{
    MakeZip(Path("seed.zip"), {{"Tolvaro", QByteArray(3000, 'x')}, {"lib.dat", "library data"}, {"readme", "r"}});
    const QByteArray seed = ReadFile(Path("seed.zip"));
    QDir(Dir.path()).mkpath(QStringLiteral("fuzz"));
    // A fixed seed makes every run try the same 400 archives, so a failure can be repeated.
    QRandomGenerator rng(2323);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = seed;
        // Between one and six changes a round, all starting from the intact archive. About one
        // change in four cuts the file short, the others overwrite one byte.
        for (int e = 0, n = 1 + int(rng.bounded(6)); e < n; ++e) {
            const int at = int(rng.bounded(bytes.size()));
            if (rng.bounded(4) == 0)
                bytes.truncate(at);
            else
                bytes[at] = char(rng.bounded(256));
            // Nothing is left to change after a cut to zero length, and bounded needs a range
            // above zero.
            if (bytes.isEmpty())
                break;
        }
        WriteFile(Path("fuzz.zip"), bytes);
        QString error;
        // Either outcome is allowed, since a change may hit a byte that does not matter. What is
        // required is that a refusal comes with a reason.
        if (!UnZipTo(Path("fuzz.zip"), Path("fuzz"), error)) {
            EXPECT_FALSE(error.isEmpty());
            ++refused;
        }
        // Taken in as received files: the target is sound, so a failure is the archive's.
        QStringList names;
        QList<TSkippedEntry> skipped;
        TUnzipFault fault = TUnzipFault::None;
        QDir(Path("fuzz2")).removeRecursively();
        QDir(Dir.path()).mkpath(QStringLiteral("fuzz2"));
        if (!UnZipEntries(Path("fuzz.zip"), Path("fuzz2"), names, skipped, error, fault)) {
            EXPECT_EQ(int(fault), int(TUnzipFault::Archive)) << error.toStdString();
        }
        // Holds after success and failure alike: there are as many files in the folder as names
        // handed back, so no file is left that the caller does not know of.
        EXPECT_EQ(QDir(Path("fuzz2")).entryList(QDir::Files).size(), names.size());
        // Checks the folder above both targets: no damaged name may have led a file out there.
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).filter(QStringLiteral("Tolvaro")).size(), 0);
    }
    // Makes sure the changes did reach something that matters; if no archive were ever refused,
    // the loop would have tested only good ones.
    EXPECT_GT(refused, 0);
}

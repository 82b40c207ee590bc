/*
 * Checks how TIniFile reads, changes and rewrites settings files, by comparing both the values it
 * returns and the exact bytes it leaves on disk. The tests either put raw bytes in place or write
 * through the class, call UpdateFile to save, and then open a second object or read the file back.
 * Changes stay in the object until UpdateFile, which is why that call comes before each look at
 * the disk. The typed readers share one rule: text that does not parse gives the caller's default.
 * The expected number texts rely on the process-wide decimal separator, which the fixture sets to
 * a comma before each test.
 */
#include "core/CodePage.h"
#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "support/Fifo.h"
#include "support/TestText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts in its own empty folder
// and no file carries over from another test.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // folder.
        ASSERT_TRUE(Dir.isValid());
        FormatSettings().DecimalSeparator = QLatin1Char(',');
    }
    QString Path(const QString &name = QStringLiteral("test.ini")) const { return Dir.filePath(name); }
    // Opening with WriteOnly truncates what was there. The file is closed when f goes out of
    // scope, so the bytes are on disk before a TIniFile opens the same path. The fatal assertion
    // needs a void function, and it leaves only this helper, not the calling test.
    void WriteBytes(const QByteArray &bytes) const
    {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives an empty array, the same as an empty file, so comparisons
    // should expect some content.
    QByteArray ReadBytes() const
    {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An INI file with one key "V" in section "S" holding Value.
    TIniFile WithValue(const QString &Value) const
    {
        // UpdateFile is not called here, so callers read the value from the returned object itself
        // and no saved file is needed. The separate name keeps it apart from the test.ini of the
        // same test.
        TIniFile ini(Path(QStringLiteral("value.ini")));
        ini.WriteString(QStringLiteral("S"), QStringLiteral("V"), Value);
        return ini;
    }
    QTemporaryDir Dir;
};

} // namespace

// A file that holds a password is written readable by its owner alone; others keep their mode.
TEST_F(IniFileTest, FileWithAPasswordIsTheOwnersAlone)
{
    // On Unix, Qt reports the rights of a file's owner under both the Owner and the User flags
    // when the current user owns it. Both sets name the two kinds, because the checks below
    // compare the whole value for equality.
    const auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                        QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    {
        TIniFile ini(Path());
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("Host"), QStringLiteral("h"));
        ini.UpdateFile();
    }
    // The mode is set by hand so that the next step does not depend on the umask. Group and others
    // can read now, which makes a lost or narrowed mode visible.
    QFile::setPermissions(Path(), shared);
    {
        TIniFile ini(Path());
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("User"), QStringLiteral("u"));
        ini.UpdateFile();
    }
    EXPECT_EQ(QFile::permissions(Path()), shared);
    {
        // The file already exists with the wide mode, so this save has to narrow it, not merely
        // create a new file with narrow rights.
        TIniFile ini(Path());
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("UserPassword"), QStringLiteral("p"));
        ini.UpdateFile();
    }
    EXPECT_EQ(QFile::permissions(Path()), own);
}

TEST_F(IniFileTest, WritesCp1251WithCrLfAndReadsNamesInAnyCase)
{
    {
        TIniFile ini(Path());
        EXPECT_TRUE(ini.ReadSections().isEmpty()); // missing file reads as empty
        ini.WriteString(U("Аптека"), U("Имя"), U("Аптека №1"));
        ini.WriteInteger(QStringLiteral("GLOBAL"), QStringLiteral("ProgramID"), 7);
        ini.WriteBool(QStringLiteral("GLOBAL"), QStringLiteral("NoOnLine"), true);
        ini.WriteBool(QStringLiteral("GLOBAL"), QStringLiteral("ShowNews"), false);
        ini.UpdateFile();
    }
    // A new section gets a blank line before it unless it is the first in the file. Booleans are
    // stored as 1 and 0.
    EXPECT_EQ(ReadBytes(), CodePage::ToCp1251(U("[Аптека]\r\nИмя=Аптека №1\r\n\r\n"
                                                "[GLOBAL]\r\nProgramID=7\r\nNoOnLine=1\r\nShowNews=0\r\n")));
    // The check above encodes its expected text with CodePage as well, so this one compares with
    // fixed bytes. The literal is split before "1" because a hex escape would otherwise take that
    // digit as its own.
    EXPECT_TRUE(ReadBytes().contains("\xC0\xEF\xF2\xE5\xEA\xE0 \xB9" "1")); // "Аптека №1" in CP1251

    const TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(U("аптека"), U("ИМЯ"), QString()), U("Аптека №1"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("global"), QStringLiteral("programid"), 0), 7);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Global"), QStringLiteral("NOONLINE"), false));
    // The default is the opposite of the stored value, here and in the line above, so a reader
    // that merely returned the default would fail.
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Global"), QStringLiteral("ShowNews"), true));
    EXPECT_EQ(ini.ReadString(QStringLiteral("GLOBAL"), QStringLiteral("Missing"), QStringLiteral("def")),
              QStringLiteral("def"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Missing"), QStringLiteral("ProgramID"), QStringLiteral("def")),
              QStringLiteral("def"));
}

TEST_F(IniFileTest, RewriteKeepsUnknownLinesCommentsAndOrder)
{
    // The input has bare LF ends, blanks around a key and its sign, a line without "=" and no line
    // end after the last line. The rewrite must give each line CRLF and still keep the lines it
    // does not understand.
    WriteBytes(CodePage::ToCp1251(U("; настройки\n"
                                    "[GLOBAL]\n"
                                    "Foreign=a=b=c\n"
                                    "  ProgramID = 3  \n"
                                    "; comment inside\n"
                                    "\n"
                                    "[Другая]\n"
                                    "Ключ=значение\n"
                                    "строка без знака\n"
                                    "[Tail]\n"
                                    "X=1")));
    TIniFile ini(Path());
    // Only the first "=" parts key from value, so the others stay in the value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("global"), QStringLiteral("foreign"), QString()), QStringLiteral("a=b=c"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("GLOBAL"), QStringLiteral("ProgramID"), 0), 3);
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("GLOBAL"), U("Другая"), QStringLiteral("Tail")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("GLOBAL")),
              (QStringList{QStringLiteral("Foreign"), QStringLiteral("ProgramID")}));

    ini.WriteInteger(QStringLiteral("global"), QStringLiteral("PROGRAMID"), 12); // keeps the stored letter case
    // A new key goes right after the last key of its section, ahead of the comment and blank line
    // that follow, so it stays next to the other keys. A new section goes to the end of the file.
    ini.WriteString(QStringLiteral("GLOBAL"), QStringLiteral("ProductName"), U("Аптека"));
    ini.WriteString(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("v"));
    ini.UpdateFile();

    // The changed line loses its blanks: "  ProgramID = 3  " becomes "ProgramID=12".
    EXPECT_EQ(ReadBytes(), CodePage::ToCp1251(U("; настройки\r\n"
                                                "[GLOBAL]\r\n"
                                                "Foreign=a=b=c\r\n"
                                                "ProgramID=12\r\n"
                                                "ProductName=Аптека\r\n"
                                                "; comment inside\r\n"
                                                "\r\n"
                                                "[Другая]\r\n"
                                                "Ключ=значение\r\n"
                                                "строка без знака\r\n"
                                                "[Tail]\r\n"
                                                "X=1\r\n"
                                                "\r\n"
                                                "[New]\r\n"
                                                "Key=v\r\n")));
}

// Hex is marked by "0x" or "$" and may fill 32 bits, which are then taken as signed: "0xFFFFFFFF"
// is -1, while "0x100000000" needs a 33rd bit and gives the default. Decimal stops at the int
// range, so 2147483647 is read and 2147483648 is not. The default -99 is the value of no case
// text, so it can only mean a refusal.
TEST_F(IniFileTest, ReadsIntegersInDecimalAndHex)
{
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"10", 10},         {" -5 ", -5},       {"+8", 8},         {"0x1F", 31},      {"0XFF0000", 0xFF0000},
        {"$10", 16},        {"0xFFFFFFFF", -1}, {"2147483647", 2147483647},
        {"abc", -99},       {"1.5", -99},       {"", -99},         {"0x", -99},       {"0xG1", -99},
        {"2147483648", -99}, {"0x100000000", -99}, {"0x-1", -99},  {"12abc", -99},
    };
    for (const Case &c : cases) {
        const TIniFile ini = WithValue(QString::fromLatin1(c.text));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("V"), -99), c.expected) << c.text;
    }
}

TEST_F(IniFileTest, BooleansAreIntegers)
{
    struct Case {
        const char *text;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    } cases[] = {
        {"1", true, true}, {"0", false, false}, {"2", true, true}, {"-1", true, true},
        {"0x0", false, false}, {"true", false, true}, {"", false, true}, {"yes", false, true},
    };
    // Reading with both defaults tells a parsed value from a fallback. "2" is true either way
    // because it is not zero, while "true" is no number and simply returns whichever default was
    // passed.
    for (const Case &c : cases) {
        const TIniFile ini = WithValue(QString::fromLatin1(c.text));
        EXPECT_EQ(ini.ReadBool(QStringLiteral("S"), QStringLiteral("V"), false), c.whenDefaultFalse) << c.text;
        EXPECT_EQ(ini.ReadBool(QStringLiteral("S"), QStringLiteral("V"), true), c.whenDefaultTrue) << c.text;
    }
}

TEST_F(IniFileTest, FloatsDatesAndTimes)
{
    TIniFile ini(Path());
    // Both fractions are exact in binary (0.0625 is 1/16), so the values read back can be compared
    // with plain equality.
    ini.WriteFloat(QStringLiteral("S"), QStringLiteral("F"), 2.25);
    ini.WriteFloat(QStringLiteral("S"), QStringLiteral("Small"), -1234.0625);
    ini.WriteDate(QStringLiteral("S"), QStringLiteral("D"), QDate(2024, 2, 9));
    ini.WriteDate(QStringLiteral("S"), QStringLiteral("NoDate"), QDate());
    ini.WriteTime(QStringLiteral("S"), QStringLiteral("T"), QTime(9, 5, 7));
    ini.WriteDateTime(QStringLiteral("S"), QStringLiteral("DT"), QDateTime(QDate(2011, 2, 1), QTime(23, 0, 1)));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("F"), QString()), QStringLiteral("2,25"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("D"), QString()), QStringLiteral("09.02.2024"));
    // An invalid date is stored as an empty text, so the key exists and the default "x" is not
    // used. ReadDate further down cannot parse that empty text and does return its default.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("NoDate"), QStringLiteral("x")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("T"), QString()), QStringLiteral("09:05:07"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("DT"), QString()),
              QStringLiteral("01.02.2011 23:00:01"));
    ini.UpdateFile();

    // A second object has to take the values from the saved file, not from the memory of the
    // first.
    const TIniFile back(Path());
    EXPECT_EQ(back.ReadFloat(QStringLiteral("S"), QStringLiteral("F"), 0), 2.25);
    EXPECT_EQ(back.ReadFloat(QStringLiteral("S"), QStringLiteral("Small"), 0), -1234.0625);
    EXPECT_EQ(back.ReadDate(QStringLiteral("S"), QStringLiteral("D"), QDate()), QDate(2024, 2, 9));
    EXPECT_EQ(back.ReadDate(QStringLiteral("S"), QStringLiteral("NoDate"), QDate(2000, 1, 1)), QDate(2000, 1, 1));
    EXPECT_EQ(back.ReadTime(QStringLiteral("S"), QStringLiteral("T"), QTime()), QTime(9, 5, 7));
    EXPECT_EQ(back.ReadDateTime(QStringLiteral("S"), QStringLiteral("DT"), QDateTime()),
              QDateTime(QDate(2011, 2, 1), QTime(23, 0, 1)));

    const QDate def(1999, 9, 9);
    struct DateCase {
        const char *text;
        QDate expected;
    } dates[] = {
        {"31.03.2024", QDate(2024, 3, 31)}, {"01.02.11", QDate(2011, 2, 1)}, {"1.2.2011", QDate(2011, 2, 1)},
        {"29/02/2024", QDate(2024, 2, 29)}, {"31.02.2011", def},            {"2011-02-01", def},
        {"01.02", def},                     {"aa.bb.cccc", def},            {"", def},
    };
    for (const DateCase &c : dates)
        EXPECT_EQ(WithValue(QString::fromLatin1(c.text)).ReadDate(QStringLiteral("S"), QStringLiteral("V"), def),
                  c.expected)
            << c.text;
    // Two-digit years: the same hundred years as every other date reader (from 50 years before now).
    const int now = QDate::currentDate().year();
    for (int offset : {-50, -49, 0, 49}) {
        // The padding keeps two digits for years such as 2005, where the remainder is just 5.
        const QString text =
            QStringLiteral("15.06.") + QString::number((now + offset) % 100).rightJustified(2, QLatin1Char('0'));
        EXPECT_EQ(WithValue(text).ReadDate(QStringLiteral("S"), QStringLiteral("V"), def), QDate(now + offset, 6, 15))
            << text.toStdString();
    }

    struct FloatCase {
        const char *text;
        double expected;
    } floats[] = {{"1,5", 1.5}, {"1.5", 1.5}, {"-0,25", -0.25}, {"7", 7}, {"1,5.0", -1}, {"x", -1}, {"", -1},
                  {"nan", -1}, {"inf", -1}};
    // Point and comma are both read although the setting is a comma, but not both in one number.
    // "nan" and "inf" give the default like any other text that is no plain number.
    for (const FloatCase &c : floats)
        EXPECT_EQ(WithValue(QString::fromLatin1(c.text)).ReadFloat(QStringLiteral("S"), QStringLiteral("V"), -1),
                  c.expected)
            << c.text;

    // A valid but unlikely time serves as default, so a refusal cannot be mistaken for midnight or
    // for an invalid time. Seconds may be left out, the colon may not.
    const QTime noTime(1, 1, 1);
    EXPECT_EQ(WithValue(QStringLiteral("09:05")).ReadTime(QStringLiteral("S"), QStringLiteral("V"), noTime),
              QTime(9, 5));
    EXPECT_EQ(WithValue(QStringLiteral("25:00")).ReadTime(QStringLiteral("S"), QStringLiteral("V"), noTime), noTime);
    EXPECT_EQ(WithValue(QStringLiteral("0905")).ReadTime(QStringLiteral("S"), QStringLiteral("V"), noTime), noTime);
}

TEST_F(IniFileTest, SectionAndKeyOperations)
{
    // The names repeat on purpose, differing only in case: k1 and K1 within one section, and [A]
    // and [a] as two sections.
    WriteBytes("[A]\r\nk1=\"quoted value\"\r\nk2='x'\r\nk3=\"half\r\nK1=second\r\n[b]\r\nz=1\r\n[a]\r\nk9=dup\r\n");
    TIniFile ini(Path());
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("a")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("c")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("B"), QStringLiteral("Z")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("B"), QStringLiteral("y")));
    // One pair of quotes is dropped; the first of two equal names counts.
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k1"), QString()), QStringLiteral("quoted value"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k2"), QString()), QStringLiteral("x"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k3"), QString()), QStringLiteral("\"half"));
    // Quotes are dropped here as well, and both k1 and K1 are listed. k9 is absent because only
    // the first of the two equal sections is read.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("a")),
              (QStringList{QStringLiteral("k1=quoted value"), QStringLiteral("k2=x"), QStringLiteral("k3=\"half"),
                           QStringLiteral("K1=second")}));

    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("K2"));
    // Deleting from a section that does not exist does nothing; the bytes compared below still
    // hold k1.
    ini.DeleteKey(QStringLiteral("missing"), QStringLiteral("k1"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k2")));
    ini.EraseSection(QStringLiteral("B"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("b")));
    // A line break in a value must not start a new line in the file.
    ini.WriteString(QStringLiteral("A"), QStringLiteral("multi"), QStringLiteral("one\r\ntwo\nthree"));
    EXPECT_TRUE(ini.Modified());
    ini.UpdateFile();
    EXPECT_FALSE(ini.Modified());
    // Untouched lines keep their quotes on disk, since these are dropped only on reading. The CR
    // LF pair in the new value became a single blank, not two, and the second [a] is still there.
    EXPECT_EQ(ReadBytes(),
              QByteArray("[A]\r\nk1=\"quoted value\"\r\nk3=\"half\r\nK1=second\r\nmulti=one two three\r\n[a]\r\nk9=dup\r\n"));

    // A key with "=" would be read back split at that sign, under another name, so it is refused
    // with an exception, as is a blank key.
    EXPECT_THROW(ini.WriteString(QStringLiteral("A"), QStringLiteral("a=b"), QString()), std::invalid_argument);
    EXPECT_THROW(ini.WriteString(QStringLiteral("A"), QStringLiteral(" "), QString()), std::invalid_argument);
}

// Lines ahead of the first header belong to no section, so no reader lists them, yet a rewrite
// must put them back in their place.
TEST_F(IniFileTest, KeysBeforeTheFirstSectionAreKeptButNotRead)
{
    WriteBytes("orphan=1\r\n[S]\r\nk=v\r\n");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("S")});
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("w"));
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(), QByteArray("orphan=1\r\n[S]\r\nk=w\r\n"));
}

TEST_F(IniFileTest, FailedWriteThrowsAndKeepsNothingHalfWritten)
{
    // The folder does not exist. Opening and changing such an object still works, and only the
    // save reports the failure.
    TIniFile ini(Dir.filePath(QStringLiteral("no/such/folder/x.ini")));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
    // The object still counts as modified after the failed save, so the caller can tell that its
    // changes are not on disk.
    EXPECT_TRUE(ini.Modified());
}

// A settings file that is a named pipe is refused at once with the reason, never waited on.
TEST_F(IniFileTest, APipeInPlaceOfTheFileIsRefusedAtOnce)
{
    // The pipe takes the place of test.ini. On POSIX systems, opening a pipe for reading normally
    // waits until someone opens it for writing, so a plain open could hang the program.
    TFifo fifo(Path());
    try {
        TIniFile ini(Path());
        // The refusal has to come from the constructor; reaching this line means that it accepted
        // the pipe.
        ADD_FAILURE() << "read a pipe";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("именованный канал"))) << e.what();
    }
    // The refusal must come before any open of the pipe, not after an attempt to read it.
    EXPECT_FALSE(fifo.Opened());
}

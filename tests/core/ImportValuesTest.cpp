// The tolerant value readers of received files.
#include "core/FormatSettings.h"
#include "core/ImportValues.h"

#include <gtest/gtest.h>

// The reader takes a comma or a point as the decimal mark, and a blank, no-break blank or narrow
// no-break blank between thousands. "1 234,50" gives 1234.5, but "12 50" is refused because two
// digits follow the blank. A refused text gives 0 with an error, while an empty or blank text
// gives 0 without one.
TEST(ImportValues, Numbers)
{
    struct Case {
        QString Text;
        double Value;
        bool Error;
    } cases[] = {
        {"1 234,50", 1234.5, false}, {"1234.5", 1234.5, false}, {" 12 ", 12, false}, {"", 0, false},
        {"   ", 0, false},           {"-3,25", -3.25, false},   {"1e3", 0, true}, {"1,2,3", 0, true},
        {"1.234,5", 0, true},        {"12р", 12, false},  {"12шт", 0, true},          {"abc", 0, true},     {"inf", 0, true},
        {"nan", 0, true},            {",5", 0.5, false},
        {QStringLiteral("1\u00A0234,50"), 1234.5, false}, {QStringLiteral("1\u202F100"), 1100, false},
        {"12 50", 0, true},          {"1 234,50 шт.", 0, true},
        {"12,40 руб", 12.4, false},
    };
    // Each case runs under both settings with the same expected result, so the reader must not
    // depend on the configured mark.
    for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = mark;
        for (const Case &c : cases) {
            // The old text must be gone after a successful read, so the reader has to clear the
            // error itself.
            QString error = "old";
            EXPECT_DOUBLE_EQ(c.Value, ImportStrToFloat(c.Text, error)) << c.Text.toStdString();
            EXPECT_EQ(c.Error, !error.isEmpty()) << c.Text.toStdString() << " " << error.toStdString();
        }
    }
    // The settings are shared by the whole process, so the comma is put back for later tests.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
}

// Blanks may only part thousands here too: " 1 200 " is 1200, " 1 2 " is refused. "99999999999"
// does not fit an int and gives 0 with an error.
TEST(ImportValues, Integers)
{
    struct Case {
        QString Text;
        int Value;
        bool Error;
    } cases[] = {{"12", 12, false},     {" 1 200 ", 1200, false}, {"", 0, false},            {"-7", -7, false},
                 {"3 шт", 0, true},     {"1,5", 0, true},         {"99999999999", 0, true},  {"\t4\t", 4, false},
                 {" 1 2 ", 0, true},    {"12x", 0, true},         {"1e3", 0, true},          {"+5", 5, false}};
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(c.Value, ImportStrToInt(c.Text, error)) << c.Text.toStdString();
        EXPECT_EQ(c.Error, !error.isEmpty()) << c.Text.toStdString();
    }
}

// There are three outcomes: a date, no date with an error, and no date without one. "1.3.10" has
// six characters and counts as no date, silently, while "1.3.2010" with eight is read.
TEST(ImportValues, Dates)
{
    struct Case {
        QString Text;
        QDate Value;
        bool Error;
    } cases[] = {
        {"01.03.2010", QDate(2010, 3, 1), false}, {"01.03.10", QDate(2010, 3, 1), false},
        {"1.3.2010", QDate(2010, 3, 1), false},   {"1.03.10 ", QDate(), false}, // 7 characters without the blank
        {"01. 03.2010", QDate(2010, 3, 1), false}, {"2010-03-01", QDate(), true},
        {"32.01.2010", QDate(), true},            {"1.3.10", QDate(), false},
        {"", QDate(), false},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(c.Value, ImportStrToDate(c.Text, error)) << c.Text.toStdString();
        EXPECT_EQ(c.Error, !error.isEmpty()) << c.Text.toStdString();
    }
}

// A separator ends a field, so a last one adds nothing: "a;b;" gives two fields, "a;b;;" three,
// ";" one empty field and "" none. Blanks around a field are kept.
TEST(ImportValues, Split)
{
    struct Case {
        QString Text;
        QStringList Fields;
    } cases[] = {{"a;b", {"a", "b"}},       {"a;b;", {"a", "b"}}, {"a;;b", {"a", "", "b"}},
                 {"", {}},                  {";", {""}},          {"a;b;;", {"a", "b", ""}},
                 {" a ; b ", {" a ", " b "}}};
    for (const Case &c : cases) {
        // The old entry shows that the list is replaced, not appended to.
        QStringList list{"old"};
        QString error;
        EXPECT_TRUE(ImportSplit(c.Text, QLatin1Char(';'), list, error));
        EXPECT_EQ(c.Fields, list) << c.Text.toStdString();
        EXPECT_TRUE(error.isEmpty());
    }
}

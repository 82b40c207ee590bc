// Number fields: what can be typed into a field of a given range.
#include "core/RangeValidator.h"

#include <gtest/gtest.h>

// Feeds texts, as they would stand in a number field, to TIntRangeValidator and compares the state
// that validate returns with the one listed for the range.
TEST(RangeValidator, NumbersOutsideTheRangeCannotBeTyped)
{
    struct Case {
        int Bottom, Top;
        const char *Input;
        // Invalid means the text cannot stand in the field, Intermediate that it is unfinished.
        // 70000 has as many digits as 65535, so counting digits alone would not refuse it.
        QValidator::State Expected;
    } cases[] = {
        {0, 65535, "65535", QValidator::Acceptable},
        {0, 65535, "0", QValidator::Acceptable},
        {0, 65535, "65536", QValidator::Invalid},
        {0, 65535, "70000", QValidator::Invalid},
        {0, 65535, "99999", QValidator::Invalid},
        {0, 65535, "000070000", QValidator::Invalid},
        {0, 65535, "", QValidator::Intermediate},
        {0, 65535, "-1", QValidator::Invalid},
        {0, 65535, "12a", QValidator::Invalid},
        {0, 2, "2", QValidator::Acceptable},
        {0, 2, "5", QValidator::Invalid},
        {0, 2147483647, "2147483647", QValidator::Acceptable},
        {0, 2147483647, "2147483648", QValidator::Invalid},
        {0, 2147483647, "9999999999", QValidator::Invalid},
        // Below the bottom a number may still grow into the range.
        {10, 99, "1", QValidator::Intermediate},
        {10, 99, "100", QValidator::Invalid},
        {-10, 10, "-", QValidator::Intermediate},
        {-10, 10, "-11", QValidator::Invalid},
        {-10, 10, "-10", QValidator::Acceptable},
    };
    for (const Case &c : cases) {
        TIntRangeValidator v(c.Bottom, c.Top);
        // The C locale keeps the reading of digits and signs independent of the machine the tests
        // run on.
        v.setLocale(QLocale::c());
        QString input = QString::fromLatin1(c.Input);
        // validate takes text and cursor by reference, so both need variables; the cursor stands
        // after the last character.
        int pos = static_cast<int>(input.size());
        EXPECT_EQ(v.validate(input, pos), c.Expected) << c.Bottom << ".." << c.Top << " '" << c.Input << "'";
    }
}

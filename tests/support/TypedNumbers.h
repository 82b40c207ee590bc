// Document numbers typed key by key into an editor's number field, and what the field shows then: keys
// that would take the number past what numbering can carry on from (999 999 999) are refused.
#pragma once
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

inline void ExpectTypedDocNumbers(QLineEdit *Edit)
{
    const struct {
        const char *Typed, *Shown;
    } cases[] = {
        {"999999999", "999999999"},
        {"1000000000", "100000000"},
        {"2147483647", "214748364"},
        {"-5", "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        Edit->selectAll();
        QTest::keyClicks(Edit, QString::fromLatin1(c.Typed));
        EXPECT_EQ(Edit->text(), QString::fromLatin1(c.Shown));
    }
}

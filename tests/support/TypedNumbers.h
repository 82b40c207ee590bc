// Document numbers typed key by key into an editor's number field, and what the field shows then: every
// digit typed, none cut; anything else is refused. A number the field cannot hold is refused when the
// document is saved (DocNumberRefusal).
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
        {"1000000000", "1000000000"},
        {"2147483647", "2147483647"},
        {"99999999999", "99999999999"},
        {"-5", "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        Edit->selectAll();
        QTest::keyClicks(Edit, QString::fromLatin1(c.Typed));
        EXPECT_EQ(Edit->text(), QString::fromLatin1(c.Shown));
    }
}

// The box a save shows for a number the field cannot hold.
inline QString DocNumberRefusal(const char *Typed)
{
    return QStringLiteral("Номер документа '") + QString::fromLatin1(Typed) + QStringLiteral("' - больше 999 999 999");
}

// Numbers the field cannot hold, each refused by a save.
inline const char *const TooLargeDocNumbers[] = {"1000000000", "2147483647", "99999999999"};

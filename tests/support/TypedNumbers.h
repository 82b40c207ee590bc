// Document numbers typed key by key into an editor's number field, and what the field shows then: every
// digit typed, none cut; anything else is refused. A number the field cannot hold is refused when the
// document is saved (ExpectTooLargeDocNumbersRefused).
#pragma once
#include "core/Dialogs.h"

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

// Each number the field cannot hold typed, and the document saved ("Записать документ?" answered
// yes): the save shows the box that refuses it, the field keeps the number as typed, and Stored (what
// the database holds) stays as it was.
template <class TSave, class TStored>
void ExpectTooLargeDocNumbersRefused(QLineEdit *Edit, Dialogs::TScriptedDialogs &Script, TSave Save, TStored Stored)
{
    const auto before = Stored();
    for (const char *typed : {"1000000000", "2147483647", "99999999999"}) {
        SCOPED_TRACE(typed);
        Edit->selectAll();
        QTest::keyClicks(Edit, QString::fromLatin1(typed));
        Script.Shown.clear();
        Script.AnswerButton(Dialogs::Button::Yes);
        Save();
        EXPECT_EQ(Script.AllTexts(), QStringList({QStringLiteral("Записать документ?"),
                                                  QStringLiteral("Номер документа '") + QString::fromLatin1(typed) +
                                                      QStringLiteral("' - больше 999 999 999")}));
        EXPECT_EQ(Edit->text(), QString::fromLatin1(typed));
        EXPECT_EQ(Stored(), before);
    }
}

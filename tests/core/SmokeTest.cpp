/*
 * Checks small core helpers one at a time: text to and from the Cyrillic code pages, dialogs
 * answered by a script, number and date text, and the box that reports an uncaught error. The
 * dialog and error cases first create a scripted dialogs object, which then answers and records
 * the boxes raised while it is in scope.
 */
#include "core/CodePage.h"
#include "core/Dialogs.h"

#include <gtest/gtest.h>

TEST(CodePage, Cp1251AndCp866RoundTrip)
{
    const QString text = QString::fromUtf8("Аптека №1 ёЁ");
    EXPECT_EQ(CodePage::ToCp1251(QString::fromUtf8("А")), QByteArray("\xC0"));
    EXPECT_EQ(CodePage::ToCp866(QString::fromUtf8("А")), QByteArray("\x80"));
    EXPECT_EQ(CodePage::FromCp1251(CodePage::ToCp1251(text)), text);
    EXPECT_EQ(CodePage::FromCp866(CodePage::ToCp866(text)), text);
    // The euro sign has a place in CP1251 (0x88), the emoji has none and becomes one "?", although
    // QString holds it as two UTF-16 units. The literal is split because "b" is a hex digit and
    // would otherwise extend the escape before it.
    EXPECT_EQ(CodePage::ToCp1251(QString::fromUtf8("a€€b😀c")), QByteArray("a\x88\x88" "b?c"));
}

TEST(Dialogs, ScriptedAnswersAreRecordedAndTakenInOrder)
{
    Dialogs::TScriptedDialogs script;
    script.AnswerButton(Dialogs::Button::No).AnswerInput(QStringLiteral("12"));
    Dialogs::ShowError(QStringLiteral("Ошибка"));
    EXPECT_FALSE(Dialogs::AskYesNo(QStringLiteral("Удалить документ?")));
    QString value = QStringLiteral("1");
    EXPECT_TRUE(Dialogs::Input(QStringLiteral("Количество"), QStringLiteral("Введите"), value));
    EXPECT_EQ(value, QStringLiteral("12"));
    // Both scripted answers are used up by now, so this call gets an empty name and is the one
    // counted as unanswered. The error box took no answer.
    EXPECT_TRUE(Dialogs::OpenFileName(QStringLiteral("Файл")).isEmpty());
    EXPECT_EQ(script.Unanswered, 1);
    EXPECT_EQ(script.Texts(Dialogs::Kind::Error), QStringList{QStringLiteral("Ошибка")});
    EXPECT_EQ(script.Texts(Dialogs::Kind::Question), QStringList{QStringLiteral("Удалить документ?")});
}

#include "core/FormatSettings.h"

TEST(FormatSettings, FloatTextReadsBackExactly)
{
    TFormatSettings f;
    f.DecimalSeparator = QLatin1Char(',');
    for (double v : {1.0 / 3.0, 12345.67, 0.1, -2.125, 1e-7, 123456789012.5}) {
        QString s = f.FloatToStr(v);
        EXPECT_FALSE(s.contains(QLatin1Char('e'))) << s.toStdString();
        EXPECT_EQ(s.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), v) << s.toStdString();
    }
    EXPECT_EQ(f.FloatToStr(2.5), QStringLiteral("2,5"));
    EXPECT_EQ(f.FloatToStr(3.0), QStringLiteral("3"));
    EXPECT_EQ(f.FloatToStr(2.0, 2), QStringLiteral("2,00"));
}

TEST(FormatSettings, GeneralFloatTextHasFifteenDigits)
{
    TFormatSettings f;
    f.DecimalSeparator = QLatin1Char(',');
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is stored as 0.30000000000000004
    // and still gives "0,3". Very large and very small values are written out without an exponent.
    const std::pair<double, const char *> cases[] = {
        {3 * 10.1, "30,3"},  {25 + 3 * 10.1, "55,3"}, {0.1 + 0.2, "0,3"},        {12.5, "12,5"},
        {0.0, "0"},          {-7.0, "-7"},            {1.0 / 3.0, "0,333333333333333"},
        {1e20, "100000000000000000000"},             {1.5e-7, "0,00000015"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(f.FloatToStrGeneral(value), QString::fromLatin1(text)) << value;
    f.DecimalSeparator = QLatin1Char('.');
    EXPECT_EQ(f.FloatToStrGeneral(4.25), QStringLiteral("4.25"));
    // A null date gives day zero of OLE dates, and a null time gives midnight.
    EXPECT_EQ(f.DateToStrZero(QDate()), QStringLiteral("30.12.1899"));
    EXPECT_EQ(f.DateToStrZero(QDate(2027, 6, 1)), QStringLiteral("01.06.2027"));
    EXPECT_EQ(f.TimeToStrZero(QTime()), QStringLiteral("00:00:00"));
}

#include "core/ApplicationUnit.h"

#include <stdexcept>

TEST(Application, UncaughtErrorsEndInAnErrorBox)
{
    Dialogs::TScriptedDialogs script;
    TApplication::HandleException(std::runtime_error("Файл занят"));
    EXPECT_EQ(script.Texts(Dialogs::Kind::Error), QStringList{QString::fromUtf8("Файл занят")});
}

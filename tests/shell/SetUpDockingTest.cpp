// The settings window docked by the main window through the "Настройки" button.
#include "ShellFixture.h"

#include "shell/SetUpFormUnit.h"

#include <QCheckBox>
#include <QSplitter>
#include <QToolButton>

using Dialogs::Button;
using Dialogs::Kind;

// Docks the settings window in Panel1, changes one check box and tries twice to close the work
// windows, with No and then with Yes. CloseWorkWindows returns false when the user refuses, and
// the form must then still exist; after true it is gone, and Splitter1 and the main title are
// back.
TEST_F(ShellFixture, SettingsWindowDocksAndAsksBeforeClosingWithChanges)
{
    WriteSetup(CreateDatabase());
    TMainForm &main = Open();
    ASSERT_TRUE(main.ToolButton14->isEnabled());
    main.ToolButton14->click();
    ASSERT_NE(SetUpForm, nullptr);
    EXPECT_EQ(main.DockedWindow(TDockedKind::SetUp), SetUpForm);
    EXPECT_EQ(SetUpForm->parentWidget(), main.Panel1);
    EXPECT_TRUE(SetUpForm->isVisible());
    EXPECT_FALSE(main.Splitter1->isVisible());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("tolvaro 1.101 [НАСТРОЙКИ]"));

    // An unsaved change keeps the window when the question is answered No.
    SetUpForm->CheckBoxCheckRest->click();
    // The answer is queued first, because the question is asked inside CloseWorkWindows.
    Scripted.AnswerButton(Button::No);
    EXPECT_FALSE(main.CloseWorkWindows());
    EXPECT_EQ(Scripted.Texts(Kind::Question),
              QStringList{QStringLiteral("Данные были изменены, закрыть без сохранения?")});
    ASSERT_NE(SetUpForm, nullptr);

    Scripted.AnswerButton(Button::Yes);
    EXPECT_TRUE(main.CloseWorkWindows());
    EXPECT_EQ(SetUpForm, nullptr);
    EXPECT_TRUE(main.Splitter1->isVisible());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("tolvaro 1.101 [НОВОСТИ]"));
}

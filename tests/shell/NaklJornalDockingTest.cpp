// The invoice journal docked by the main window through the "Накладные" button.
#include "ShellFixture.h"

#include "receiving/NaklDocFormUnit.h"
#include "receiving/NaklJornalFormUnit.h"

#include <QAction>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

using Dialogs::Button;
using Dialogs::Kind;

TEST_F(ShellFixture, InvoiceJournalDocksAndClosesWithItsDocument)
{
    WriteSetup(CreateDatabase());
    TMainForm &main = Open();
    ASSERT_TRUE(main.ToolButton11->isEnabled());
    main.ToolButton11->click();
    ASSERT_NE(NaklJornalForm, nullptr);
    EXPECT_EQ(main.DockedWindow(TDockedKind::NaklJornal), NaklJornalForm);
    EXPECT_TRUE(NaklJornalForm->isVisible());
    EXPECT_FALSE(main.ToolBar2->isVisible());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("tolvaro 1.101 [ЖУРНАЛ НАКЛАДНЫХ]"));

    // A new invoice covers the journal in the same panel.
    NaklJornalForm->ADDDoc->trigger();
    ASSERT_NE(NaklDocForm, nullptr);
    EXPECT_EQ(NaklDocForm->parentWidget(), main.Panel1);
    EXPECT_EQ(main.windowTitle(), QStringLiteral("tolvaro 1.101 [НАКЛАДНАЯ]"));

    // Its unsaved header keeps both open when the question is answered No.
    Scripted.AnswerButton(Button::No);
    EXPECT_FALSE(main.CloseWorkWindows());
    EXPECT_EQ(Scripted.Texts(Kind::Question),
              QStringList{QStringLiteral("Документ был изменен, закрыть без сохранения?")});
    ASSERT_NE(NaklDocForm, nullptr);
    ASSERT_NE(NaklJornalForm, nullptr);

    Scripted.AnswerButton(Button::Yes);
    EXPECT_TRUE(main.CloseWorkWindows());
    EXPECT_EQ(NaklDocForm, nullptr);
    EXPECT_EQ(NaklJornalForm, nullptr);
    EXPECT_TRUE(main.Splitter1->isVisible());
}

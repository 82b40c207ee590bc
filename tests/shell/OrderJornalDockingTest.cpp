// The order journal docked by the main window through the "Заказы" button.
#include "ShellFixture.h"

#include "orders/OrderDocFormUnit.h"
#include "orders/OrderJornalFormUnit.h"

#include <QAction>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

using Dialogs::Button;
using Dialogs::Kind;

TEST_F(ShellFixture, OrderJournalDocksAndClosesWithItsDocument)
{
    WriteSetup(CreateDatabase());
    TMainForm &main = Open();
    ASSERT_TRUE(main.ToolButton10->isEnabled());
    main.ToolButton10->click();
    ASSERT_NE(OrderJornalForm, nullptr);
    EXPECT_EQ(main.DockedWindow(TDockedKind::OrderJornal), OrderJornalForm);
    EXPECT_TRUE(OrderJornalForm->isVisible());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("tolvaro 1.101 [ЖУРНАЛ ЗАКАЗОВ]"));

    // A new order covers the journal in the same panel.
    OrderJornalForm->DocNEW->trigger();
    ASSERT_NE(OrderDocForm, nullptr);
    EXPECT_EQ(OrderDocForm->parentWidget(), main.Panel1);
    EXPECT_TRUE(OrderDocForm->isVisible());
    EXPECT_FALSE(OrderJornalForm->PanelJornal->isVisible());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("tolvaro 1.101 [ЗАКАЗ]"));

    // The new order is unsaved: No keeps both open.
    Scripted.AnswerButton(Button::No);
    EXPECT_FALSE(main.CloseWorkWindows());
    EXPECT_EQ(Scripted.Texts(Kind::Question),
              QStringList{QStringLiteral("Документ был изменен, закрыть без сохранения?")});
    ASSERT_NE(OrderDocForm, nullptr);

    Scripted.AnswerButton(Button::Yes);
    EXPECT_TRUE(main.CloseWorkWindows());
    EXPECT_EQ(OrderDocForm, nullptr);
    EXPECT_EQ(OrderJornalForm, nullptr);
    EXPECT_TRUE(main.Splitter1->isVisible());
}

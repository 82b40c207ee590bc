// The data exchange window docked by the main window through the "Обмен данными" button.
#include "ShellFixture.h"

#include "exchange/ExchangeTestSupport.h"
#include "exchange/ImExpFormUnit.h"

#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

TEST_F(ShellFixture, ExchangeWindowDocksAndStaysWhileAnOperationRuns)
{
    WriteSetup(CreateDatabase());
    TMainForm &main = Open();
    ASSERT_TRUE(main.ToolButton13->isEnabled());
    main.ToolButton13->click();
    ASSERT_NE(ImExpForm, nullptr);
    EXPECT_EQ(main.DockedWindow(TDockedKind::ImExp), ImExpForm);
    EXPECT_EQ(ImExpForm->parentWidget(), main.Panel1);
    EXPECT_TRUE(ImExpForm->isVisible());
    EXPECT_FALSE(main.Splitter1->isVisible());
    EXPECT_FALSE(main.ToolBar2->isVisible());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("tolvaro 1.101 [ОБМЕН ДАННЫМИ]"));

    // The main window's close request during an operation is refused without a message.
    bool closedInside = true;
    RegisterFn(TExchangeAction::ReceiveAll,
               [&](TExchangeContext &, const TExchangeRequest &) { closedInside = main.CloseWorkWindows(); });
    ImExpForm->ToolButton1->click();
    TExchangeRegistry::RegisterOperation(TExchangeAction::ReceiveAll, {});
    EXPECT_FALSE(closedInside);
    ASSERT_NE(ImExpForm, nullptr);
    EXPECT_TRUE(Scripted.Shown.isEmpty());

    EXPECT_TRUE(main.CloseWorkWindows());
    EXPECT_EQ(ImExpForm, nullptr);
    EXPECT_TRUE(main.Splitter1->isVisible());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("tolvaro 1.101 [НОВОСТИ]"));
}

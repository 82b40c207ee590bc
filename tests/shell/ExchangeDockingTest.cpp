// The data exchange window docked by the main window through the "Обмен данными" button.
#include "ShellFixture.h"

#include "core/TerminationRequest.h"
#include "exchange/ExchangeTestSupport.h"
#include "exchange/ImExpFormUnit.h"

#include <QPointer>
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

// The program is closed while the exchange works: the exchange stops at its next step with a line
// saying that the user stopped it, its window closes, and then the program asks whether to close.
TEST_F(ShellFixture, ClosingTheProgramDuringAnExchangeStopsItAndThenAsks)
{
    WriteSetup(CreateDatabase());
    TMainForm &main = Open();
    main.ToolButton13->click();
    ASSERT_NE(ImExpForm, nullptr);
    QPointer<TImExpForm> exchange(ImExpForm);
    bool closedInside = true;
    RegisterFn(TExchangeAction::ReceiveAll, [&](TExchangeContext &Ctx, const TExchangeRequest &) {
        closedInside = main.close();
        // The work's next step sees the stop.
        EXPECT_TRUE(QTest::qWaitFor([] { return TerminationRequest::WorkStopped(); }, 30000));
        Ctx.Log(TerminationRequest::StopText(), false, true);
    });
    Scripted.AnswerButton(Dialogs::Button::No);
    ImExpForm->ToolButton1->click();
    TExchangeRegistry::RegisterOperation(TExchangeAction::ReceiveAll, {});
    EXPECT_FALSE(closedInside);
    EXPECT_TRUE(QTest::qWaitFor([&] { return exchange.isNull(); }, 30000)) << "the exchange window stayed";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Scripted.Texts(Dialogs::Kind::Question).isEmpty(); }, 30000));
    EXPECT_EQ(Scripted.Texts(Dialogs::Kind::Question), QStringList{QStringLiteral("Закрыть программу?")});
    EXPECT_FALSE(main.IsFormClosed()) << "the answer was no";
    EXPECT_FALSE(TerminationRequest::WorkStopped());
    EXPECT_TRUE(ReadFile(ProgDir + QStringLiteral("ImpExpLog.txt")).contains(QStringLiteral("###Работа прервана пользователем")));
}

// The confirmations journal docked by the main window through the "Отказы" button.
#include "ShellFixture.h"

#include "receiving/RefJornalFormUnit.h"

#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

TEST_F(ShellFixture, RefusalsJournalDocksFromItsButton)
{
    WriteSetup(CreateDatabase());
    TMainForm &main = Open();
    ASSERT_TRUE(main.ToolButton1->isEnabled());
    main.ToolButton1->click();
    ASSERT_NE(RefJornalForm, nullptr);
    EXPECT_EQ(main.DockedWindow(TDockedKind::RefJornal), RefJornalForm);
    EXPECT_EQ(RefJornalForm->parentWidget(), main.Panel1);
    EXPECT_TRUE(RefJornalForm->isVisible());
    EXPECT_FALSE(main.ToolBar2->isVisible());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("tolvaro 1.101 [ЖУРНАЛ ОТКАЗОВ]"));

    RefJornalForm->CloseJornal->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(RefJornalForm, nullptr);
    EXPECT_TRUE(main.ToolBar2->isVisible());
    EXPECT_TRUE(main.Splitter1->isVisible());
}

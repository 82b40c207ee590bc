// The confirmations journal docked through "Отказы" and the discrepancy report of the "Дополнительно" menu.
#include "ShellFixture.h"

#include "receiving/RefJornalFormUnit.h"
#include "receiving/RefusalsFormUnit.h"

#include <QAction>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

using Dialogs::Button;

// Drives two windows from the main window's own controls: a journal docked in Panel1 while
// ToolBar2 is hidden, and a modeless report that is a child of the main window. Both are reached
// through global pointers that must become null once the window is gone. The tests therefore
// deliver the deferred deletions themselves after a close and before they look at the pointer.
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
    // Carries out pending deleteLater calls at once, as no event loop runs between the steps of
    // the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(RefJornalForm, nullptr);
    EXPECT_TRUE(main.ToolBar2->isVisible());
    EXPECT_TRUE(main.Splitter1->isVisible());
}

TEST_F(ShellFixture, DiscrepancyReportOpensOnceFromTheMenu)
{
    WriteSetup(CreateDatabase());
    TMainForm &main = Open();
    ASSERT_TRUE(main.N5->isEnabled());
    main.N5->trigger();
    ASSERT_NE(RefusalsForm, nullptr);
    TRefusalsForm *report = RefusalsForm;
    EXPECT_TRUE(report->isVisible());
    EXPECT_FALSE(report->isModal());
    EXPECT_EQ(report->parentWidget(), &main);
    main.N5->trigger();
    EXPECT_EQ(RefusalsForm, report);

    report->ButtonClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(RefusalsForm, nullptr);

    // Still open when the program closes: it goes first and keeps its grid layout.
    main.N5->trigger();
    ASSERT_NE(RefusalsForm, nullptr);
    // The width is looked up in forms.ini at the end, which shows that the layout was written
    // although the report's own close button was not used.
    RefusalsForm->DBGridEh1->setColumnWidth(0, 177);
    Scripted.AnswerButton(Button::Yes);
    EXPECT_TRUE(main.close());
    EXPECT_EQ(RefusalsForm, nullptr);
    EXPECT_TRUE(ReadFile(ProgDir + "forms.ini").contains("177"));
}

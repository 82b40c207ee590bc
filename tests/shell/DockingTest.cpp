// The docking protocol: one docked window at a time, shown/closed notifications, refusals.
#include "ShellFixture.h"
#include "TestDockedForm.h"
#include "core/BusyGuard.h"

#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

using Dialogs::Button;
using Dialogs::Kind;

class DockingTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        WriteSetup(CreateDatabase());
        Open();
        // The counters are static and would carry over from earlier tests in the same process.
        TTestDockedForm::Created = TTestDockedForm::Destroyed = 0;
        // RefJornal gets no factory here; the test of a failing Init sets one. k is captured by
        // value, since the factories run after the loop has ended.
        for (TDockedKind k : {TDockedKind::OrderJornal, TDockedKind::NaklJornal, TDockedKind::ImExp, TDockedKind::SetUp})
            Form->SetDockedFactory(k, [k](QWidget *o, QWidget *p) {
                auto *w = new TTestDockedForm(o, p);
                if (k == TDockedKind::OrderJornal)
                    w->CaptionSection = QStringLiteral("ЖУРНАЛ ЗАКАЗОВ");
                return w;
            });
    }

    // The cast holds only for kinds whose factory makes a TTestDockedForm; for a kind that is not
    // open, null comes back as null.
    TTestDockedForm *Docked(TDockedKind k) { return static_cast<TTestDockedForm *>(Form->DockedWindow(k)); }
    // isVisible is true only while the main window itself is shown as well.
    bool StartPageShown() { return Form->ToolBar2->isVisible() && Form->Splitter1->isVisible(); }
};

TEST_F(DockingTest, JournalHidesStartPageAndRestoresItWhenClosed)
{
    Form->ToolButton10->click();
    TTestDockedForm *journal = Docked(TDockedKind::OrderJornal);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->InitCalls, 1);
    EXPECT_TRUE(journal->isVisible());
    EXPECT_EQ(journal->parentWidget(), Form->Panel1);
    EXPECT_FALSE(Form->ToolBar2->isVisible());
    EXPECT_FALSE(Form->Splitter1->isVisible());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("tolvaro 1.101 [ЖУРНАЛ ЗАКАЗОВ]"));

    // A second press only brings the open journal forward.
    Form->OpenDocked(TDockedKind::OrderJornal);
    EXPECT_EQ(Docked(TDockedKind::OrderJornal), journal);
    EXPECT_EQ(TTestDockedForm::Created, 1);

    // "Новости" closes it and brings the start page back.
    Form->ToolButton9Click();
    EXPECT_EQ(Form->DockedWindow(TDockedKind::OrderJornal), nullptr);
    // The window is destroyed, not hidden, so the next opening would create a new one.
    EXPECT_EQ(TTestDockedForm::Destroyed, 1);
    EXPECT_TRUE(StartPageShown());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("tolvaro 1.101 [НОВОСТИ]"));
}

TEST_F(DockingTest, OneDockedWindowAtATime)
{
    ASSERT_TRUE(Form->OpenDocked(TDockedKind::OrderJornal));
    ASSERT_TRUE(Form->OpenDocked(TDockedKind::SetUp));
    EXPECT_EQ(Form->DockedWindow(TDockedKind::OrderJornal), nullptr);
    ASSERT_NE(Docked(TDockedKind::SetUp), nullptr);
    // The settings window keeps the tool bar.
    EXPECT_TRUE(Form->ToolBar2->isVisible());
    EXPECT_FALSE(Form->Splitter1->isVisible());
    // Not a journal: no Init.
    EXPECT_EQ(Docked(TDockedKind::SetUp)->InitCalls, 0);

    ASSERT_TRUE(Form->OpenDocked(TDockedKind::NaklJornal));
    EXPECT_EQ(Form->DockedWindow(TDockedKind::SetUp), nullptr);
    EXPECT_FALSE(Form->ToolBar2->isVisible());
    int docked = 0;
    for (TDockedKind k : {TDockedKind::OrderJornal, TDockedKind::NaklJornal, TDockedKind::RefJornal,
                          TDockedKind::ImExp, TDockedKind::SetUp})
        docked += Form->DockedWindow(k) != nullptr;
    EXPECT_EQ(docked, 1);
    // Three windows were created and the first two destroyed: 3 - 2 = 1.
    EXPECT_EQ(TTestDockedForm::Created - TTestDockedForm::Destroyed, 1);
}

TEST_F(DockingTest, RefusingWindowKeepsItselfAndTheProgramOpen)
{
    ASSERT_TRUE(Form->OpenDocked(TDockedKind::SetUp));
    TTestDockedForm *setUp = Docked(TDockedKind::SetUp);
    // From here the window refuses to close, which must stop both the opening of another window
    // and the end of the program.
    setUp->CanClose = false;

    EXPECT_FALSE(Form->OpenDocked(TDockedKind::OrderJornal));
    EXPECT_EQ(Form->DockedWindow(TDockedKind::OrderJornal), nullptr);
    EXPECT_EQ(Docked(TDockedKind::SetUp), setUp);
    EXPECT_TRUE(setUp->isVisible());

    // Closing the program: nothing closes and no question is asked.
    EXPECT_FALSE(Form->close());
    EXPECT_FALSE(Form->IsFormClosed());
    EXPECT_TRUE(Scripted.Shown.isEmpty());
    EXPECT_TRUE(setUp->isVisible());

    // Now that the docked window agrees, closing gets as far as the program's own question, which
    // takes the queued Yes.
    setUp->CanClose = true;
    Scripted.AnswerButton(Button::Yes);
    EXPECT_TRUE(Form->close());
    EXPECT_EQ(Scripted.Texts(Kind::Question), QStringList{QStringLiteral("Закрыть программу?")});
    EXPECT_TRUE(Form->IsFormClosed());
    EXPECT_EQ(TTestDockedForm::Created, TTestDockedForm::Destroyed);
}

TEST_F(DockingTest, JournalWhoseInitFailsIsDestroyed)
{
    // The false makes Init fail after the window was already constructed; the counts below show
    // that it is destroyed again: two created, two destroyed.
    Form->SetDockedFactory(TDockedKind::RefJornal,
                           [](QWidget *o, QWidget *p) { return new TTestDockedForm(o, p, false); });
    ASSERT_TRUE(Form->OpenDocked(TDockedKind::OrderJornal));
    EXPECT_FALSE(Form->OpenDocked(TDockedKind::RefJornal));
    EXPECT_EQ(Form->DockedWindow(TDockedKind::RefJornal), nullptr);
    // The open journal was closed first; the start page is back.
    EXPECT_EQ(Form->DockedWindow(TDockedKind::OrderJornal), nullptr);
    EXPECT_EQ(TTestDockedForm::Created, TTestDockedForm::Destroyed);
    EXPECT_TRUE(StartPageShown());
}

TEST_F(DockingTest, WindowThatFailsWhileCreatedIsDroppedWithoutMessage)
{
    // The return type has to be written out: a lambda that only throws is deduced as void and
    // would not fit the factory.
    Form->SetDockedFactory(TDockedKind::ImExp, [](QWidget *, QWidget *) -> TDockedForm * {
        throw std::runtime_error("boom");
    });
    EXPECT_FALSE(Form->OpenDocked(TDockedKind::ImExp));
    EXPECT_EQ(Form->DockedWindow(TDockedKind::ImExp), nullptr);
    EXPECT_TRUE(Scripted.Shown.isEmpty());
    EXPECT_TRUE(StartPageShown());
}

TEST_F(DockingTest, StartPageWithoutBrowserDocksWithoutError)
{
    // The setup is read while the main window opens, so the window is dropped, the setup rewritten
    // and the window opened again. The factories set in SetUp went with the old window.
    Form.reset();
    WriteSetup(DataDir + QStringLiteral("tolvaro.fdb"), QStringLiteral("[GLOBAL]\r\nNoShowHTMLPages=1\r\n"));
    Open();
    Form->SetDockedFactory(TDockedKind::SetUp, [](QWidget *o, QWidget *p) { return new TTestDockedForm(o, p); });
    EXPECT_EQ(Form->WebBrowser1, nullptr);
    ASSERT_TRUE(Form->OpenDocked(TDockedKind::SetUp));
    Form->ToolButton9Click();
    EXPECT_TRUE(StartPageShown());
}

TEST_F(DockingTest, BlinkingOnlyWhenEnabled)
{
    const QString normal = Form->ToolButton10->styleSheet();
    // While blinking is off, no tick may change the style, whether it would have switched the
    // colour on or off.
    for (int i = 0; i < 4; ++i) {
        Form->Timer1Timer();
        EXPECT_EQ(Form->ToolButton10->styleSheet(), normal);
    }
    GlobalVars->BlinkingEnabled = true;
    GlobalVars->BlinkingColor = 0x0000FF; // red as 00BBGGRR
    Form->Timer1Timer();
    // The colour's low byte is red, while a style sheet wants red first: 0x0000FF becomes #ff0000.
    EXPECT_TRUE(Form->ToolButton10->styleSheet().contains(QStringLiteral("#ff0000")));
    // The next tick puts the former style back, so the two styles take turns.
    Form->Timer1Timer();
    EXPECT_EQ(Form->ToolButton10->styleSheet(), normal);
}

TEST_F(DockingTest, BusyWorkKeepsWindowAndProgramOpen)
{
    ASSERT_TRUE(Form->OpenDocked(TDockedKind::ImExp));
    TTestDockedForm *exchange = Docked(TDockedKind::ImExp);
    auto *module = new QObject(exchange); // a module the window owns, at work
    {
        // The guard marks the module, not the window; the window counts as busy because it owns
        // the module, until the block ends.
        TBusyGuard busy(module);
        EXPECT_FALSE(Form->OpenDocked(TDockedKind::OrderJornal));
        EXPECT_EQ(Docked(TDockedKind::ImExp), exchange);
        EXPECT_FALSE(Form->close());
        EXPECT_FALSE(Form->IsFormClosed());
        EXPECT_TRUE(Scripted.Shown.isEmpty());
    }
    Scripted.AnswerButton(Button::Yes);
    EXPECT_TRUE(Form->close());
    EXPECT_TRUE(Form->IsFormClosed());
}

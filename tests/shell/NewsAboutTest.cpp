// The what's-new window and the About window, opened from the main window's help menu.
#include "ShellFixture.h"

#include "shell/AboutBoxUnit.h"
#include "shell/LocalBrowserUnit.h"
#include "shell/NewsFormUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using Dialogs::Button;
using Dialogs::Kind;

// Adds the news page, a count of modal windows and the expected notice to the shell fixture. The
// page is written only on request, so a test can run without it or add it while the main window is
// already open.
class NewsAboutTest : public ShellFixture {
protected:
    void WriteNewsPage()
    {
        QDir().mkpath(DataDir + QStringLiteral("home"));
        QFile f(DataDir + QStringLiteral("home/new101.htm"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CodePage::ToCp1251(QStringLiteral("<html><body><h1>Что нового</h1></body></html>")));
    }
    int ModalCount() const
    {
        int n = 0;
        // Shown also records questions and messages, so only the modal entries are counted. The
        // count runs over the whole test: an unchanged value means that no further window opened.
        for (const auto &s : Scripted.Shown)
            n += s.kind == Kind::Modal;
        return n;
    }
    static const QString Notice;
};

const QString NewsAboutTest::Notice =
    QStringLiteral("Файл новостей не найден.\nИли возможность просмотра HTML страниц отключена");

TEST_F(NewsAboutTest, NewsPageShownWithItsCaption)
{
    WriteNewsPage();
    WriteSetup(CreateDatabase());
    TMainForm &form = Open();
    EXPECT_TRUE(form.N7->isEnabled());
    EXPECT_EQ(form.N7->text(), QStringLiteral("Новое в версии  1.101"));

    QString caption, page;
    bool browser = false;
    Scripted.AnswerDialog([&](QDialog &d) {
        auto &news = dynamic_cast<TNewsForm &>(d);
        // The global pointer is set while the window is up and is null again once the menu action
        // has returned.
        EXPECT_EQ(NewsForm, &news);
        caption = news.windowTitle();
        browser = news.WebBrowser1 != nullptr;
        if (news.WebBrowser1)
            page = news.WebBrowser1->toPlainText();
        return int(QDialog::Rejected);
    });
    form.N7->trigger();
    EXPECT_EQ(caption, QStringLiteral("Новое в версии 1.101"));
    EXPECT_TRUE(browser);
    EXPECT_TRUE(page.contains(QStringLiteral("Что нового")));
    EXPECT_EQ(NewsForm, nullptr);
}

TEST_F(NewsAboutTest, NoticeWhenThePageIsMissingOrHtmlPagesAreOff)
{
    // Missing page: the window shows its notice, and the menu item and the timer open nothing.
    WriteSetup(CreateDatabase(), QStringLiteral("[GLOBAL]\r\nShowNews=1\r\n"));
    TMainForm &form = Open();
    {
        // Built directly, because the menu and the timer open no window at all while the page is
        // missing, and the notice could not be seen through them.
        TNewsForm news;
        EXPECT_EQ(news.WebBrowser1, nullptr);
        EXPECT_EQ(news.Label1->text(), Notice);
    }
    form.ShowNewsWindow();
    form.TimerNewsTimer();
    EXPECT_EQ(ModalCount(), 0);

    // Page present, HTML pages off: the window opens with the notice.
    WriteNewsPage();
    // The page exists from here on, so the notice can only come from this switch.
    GlobalVars->NoShowHTMLPages = true;
    bool notice = false;
    Scripted.AnswerDialog([&](QDialog &d) {
        auto &news = dynamic_cast<TNewsForm &>(d);
        notice = news.WebBrowser1 == nullptr && news.Label1->text() == Notice;
        return int(QDialog::Rejected);
    });
    // The earlier call, made without a page, did not turn the news off: the same timer slot now
    // opens the window.
    form.TimerNewsTimer();
    EXPECT_EQ(ModalCount(), 1);
    EXPECT_TRUE(notice);
}

TEST_F(NewsAboutTest, ShowNewsFollowsTheCheckBoxAndIsSavedAtClose)
{
    WriteNewsPage();
    WriteSetup(CreateDatabase(), QStringLiteral("[GLOBAL]\r\nShowNews=1\r\n"));
    TMainForm &form = Open();
    EXPECT_TRUE(form.TimerNews->isActive());

    // The timer opens the window once; ticking the box and closing turns the news off.
    Scripted.AnswerDialog([](QDialog &d) {
        auto &news = dynamic_cast<TNewsForm &>(d);
        EXPECT_FALSE(news.CheckBox1->isChecked());
        // The box means the opposite of the setting: ticked gives ShowNews = false, unticked gives
        // true.
        news.CheckBox1->setChecked(true);
        news.SpeedButton1Click();
        return news.result();
    });
    // Calls the slot directly instead of waiting for the timer. It also stops the timer, so the
    // news comes up by itself only once in a run.
    form.TimerNewsTimer();
    EXPECT_FALSE(form.TimerNews->isActive());
    EXPECT_FALSE(GlobalVars->ShowNews);
    // Turned off: the timer opens nothing, the menu still does; unticking turns it on again.
    form.TimerNewsTimer();
    // Still the one window from before, so the second timer call added none.
    EXPECT_EQ(ModalCount(), 1);
    Scripted.AnswerDialog([](QDialog &d) {
        auto &news = dynamic_cast<TNewsForm &>(d);
        EXPECT_TRUE(news.CheckBox1->isChecked());
        news.CheckBox1->setChecked(false);
        news.show();
        // The three scripts leave the window in different ways: by its button, by close() and by
        // reject(). The state of the box has to be taken over in each of them.
        EXPECT_TRUE(news.close());
        return news.result();
    });
    form.ShowNewsWindow();
    EXPECT_TRUE(GlobalVars->ShowNews);

    Scripted.AnswerDialog([](QDialog &d) {
        auto &news = dynamic_cast<TNewsForm &>(d);
        news.CheckBox1->setChecked(true);
        news.reject();
        return news.result();
    });
    form.ShowNewsWindow();
    // Closing the main window asks a question, so its answer must be queued before close().
    Scripted.AnswerButton(Button::Yes);
    ASSERT_TRUE(form.close());
    // The file is read only after the close, as that is when the setting is saved. It ends at 0
    // because the last window was left with the box ticked.
    const QString setup = ReadFile(ProgDir + QStringLiteral("setup.ini"));
    EXPECT_TRUE(setup.contains(QStringLiteral("ShowNews=0"))) << setup.toStdString();
}

TEST_F(NewsAboutTest, AboutWindowShowsProgramAndDatabaseVersions)
{
    const struct {
        bool database;
        // The number in brackets is the database's version, and it falls back to 0 when there is
        // no database to read it from.
        QString text;
    } cases[] = {{true, QStringLiteral("1.101 (101)")}, {false, QStringLiteral("1.101 (0)")}};
    for (const auto &c : cases) {
        // The second case names a database file that was never created. The main window must still
        // open, with the About item enabled.
        WriteSetup(c.database ? CreateDatabase() : DataDir + QStringLiteral("none.fdb"));
        TMainForm &form = Open();
        EXPECT_TRUE(form.N6->isEnabled());
        QString version, caption;
        Scripted.AnswerDialog([&](QDialog &d) {
            auto &about = dynamic_cast<TAboutBox &>(d);
            EXPECT_EQ(AboutBox, &about);
            caption = about.windowTitle();
            version = about.Label4->text();
            EXPECT_EQ(about.ProgramVersion, 101);
            // The underline follows the mouse: entering the label sets it and leaving clears it
            // again.
            about.Label11MouseEnter();
            EXPECT_TRUE(about.Label11->font().underline());
            about.Label11MouseLeave();
            EXPECT_FALSE(about.Label11->font().underline());
            about.SpeedButton1Click();
            return about.result();
        });
        form.N6->trigger();
        EXPECT_EQ(caption, QStringLiteral("О программе"));
        EXPECT_EQ(version, c.text);
        EXPECT_EQ(AboutBox, nullptr);
        // The window must be gone and the record empty before the next case opens its own.
        Form.reset();
        Scripted.Shown.clear();
    }
}

// The message viewer: countdown, read mark, message types, and its use from the main window.
#include "InfoFixture.h"
#include "TestDockedForm.h"

#include "core/Desktop.h"
#include "shell/InfoShowFormUnit.h"
#include "shell/LocalBrowserUnit.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

using InfoShowFormTest = InfoFixture;

namespace {
// Scripted viewer: checks the countdown refuses to close until the timer has fired three times,
// then closes it. Records the window captions in Captions.
std::function<int(QDialog &)> SitOutCountdown(QStringList &Captions)
{
    // The script holds a reference to the caller's list, so the list must outlive every answer
    // queued with it.
    return [&Captions](QDialog &d) {
        auto &v = dynamic_cast<TInfoShowForm &>(d);
        Captions << v.windowTitle();
        // The window has to be on screen before the attempts to close it, or the visibility checks
        // below would prove nothing.
        v.show();
        QSignalSpy finished(&v, &QDialog::finished);
        EXPECT_TRUE(v.Timer1->isActive());
        // Runs with left at 3, 2 and 1. Each round finds the number on the label and the message
        // unread, tries the button, reject() and close() in turn, and expects the window to stay
        // up without a finished signal.
        for (int left = 3; left > 0; --left) {
            EXPECT_EQ(v.Countdown, left);
            EXPECT_EQ(v.Label1->text(), QString::number(left));
            EXPECT_FALSE(InfoFileRead(v.FileName));
            v.SpeedButton1Click();
            v.reject();
            EXPECT_FALSE(v.close());
            EXPECT_TRUE(v.isVisible());
            EXPECT_EQ(finished.count(), 0);
            // The timer's slot is called directly, so the three ticks need no waiting.
            v.Timer1Timer();
        }
        EXPECT_EQ(v.Countdown, 0);
        EXPECT_TRUE(v.Label1->text().isEmpty());
        EXPECT_FALSE(v.Timer1->isActive());
        // The read mark comes with the last tick and not with closing: the file was still unread
        // at the top of the round with 1 left, and here the window is still open.
        EXPECT_TRUE(InfoFileRead(v.FileName));
        v.SpeedButton1Click();
        EXPECT_FALSE(v.isVisible());
        // Exactly one signal in all, so none of the refused attempts was kept back and delivered
        // late.
        EXPECT_EQ(finished.count(), 1);
        return v.result();
    };
}
} // namespace

TEST_F(InfoShowFormTest, UnreadMessageClosesOnlyAfterTheCountdownAndIsThenRead)
{
    const QString path = Info(QStringLiteral("a/m.htm"));
    Write(path, QStringLiteral("<html><body><p>Снижение цен</p></body></html>"));
    QStringList captions;
    // The answer is queued first because the viewer is run, and answered, inside ShowInfoFile.
    Scripted.AnswerDialog(SitOutCountdown(captions));

    TInfoShowForm viewer;
    EXPECT_TRUE(viewer.ShowInfoFile(QStringLiteral("Группа"), QStringLiteral("Сообщение"), path));
    // One entry means one viewer was scripted. Its caption is the message's title followed by the
    // group in brackets.
    EXPECT_EQ(captions, QStringList{QStringLiteral("Сообщение (Группа)")});
    EXPECT_EQ(viewer.Panel3->text(), QStringLiteral("Группа"));
    EXPECT_EQ(viewer.PageControl1->currentWidget(), viewer.TabSheet1);
    EXPECT_TRUE(viewer.WebBrowser1->toPlainText().contains(QStringLiteral("Снижение цен")));
    EXPECT_TRUE(InfoFileRead(path));
    EXPECT_EQ(Scripted.Unanswered, 0);
}

TEST_F(InfoShowFormTest, ReadMessageClosesAtOnce)
{
    const QString path = Info(QStringLiteral("a/m.txt"));
    Write(path, QStringLiteral("Строка 1\r\n  Строка <2>\r\n"));
    // The mark is set before the viewer opens, and that is what makes the countdown start at 0
    // instead of 3.
    ASSERT_TRUE(SetInfoFileRead(path));
    bool closed = false;
    Scripted.AnswerDialog([&](QDialog &d) {
        auto &v = dynamic_cast<TInfoShowForm &>(d);
        v.show();
        EXPECT_EQ(v.Countdown, 0);
        EXPECT_TRUE(v.Label1->text().isEmpty());
        v.SpeedButton1Click();
        // Taken inside the script, right after the click. Once ShowInfoFile has returned, a hidden
        // window would no longer show that the button closed it.
        closed = !v.isVisible();
        return v.result();
    });
    TInfoShowForm viewer;
    EXPECT_TRUE(viewer.ShowInfoFile(QStringLiteral("Г"), QStringLiteral("Текст"), path));
    EXPECT_TRUE(closed);
    // Plain text in code page 1251, lines and blanks kept, nothing taken as markup.
    EXPECT_EQ(viewer.WebBrowser1->toPlainText().trimmed(), QStringLiteral("Строка 1\n  Строка <2>"));
    EXPECT_TRUE(InfoFileRead(path));
}

// A text message longer than the viewer shows at once (megabytes without a line break) is shown cut,
// with a line saying so, in short lines; one that fits is shown whole.
TEST_F(InfoShowFormTest, LongTextMessageIsShownCutAndNeverKeepsTheViewerBusy)
{
    // One size is far over the limit (4 * 1024 * 1024 = 4194304 characters), one is a single
    // character over, and one is exactly on it. The last two pin the boundary: MaxTextChars + 1 is
    // cut and gets the note, MaxTextChars is shown whole without it.
    struct Case {
        QByteArray Bytes;
        bool Cut;
    } cases[] = {
        {QByteArray(4 * 1024 * 1024, 'x'), true},
        {QByteArray(TLocalBrowser::MaxTextChars + 1, 'x'), true},
        {QByteArray(TLocalBrowser::MaxTextChars, 'x'), false},
    };
    const QString note = QStringLiteral("Сообщение слишком длинное и показано не полностью: первые %1 знаков.")
                             .arg(TLocalBrowser::MaxTextChars);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Bytes.size());
        const QString path = Info(QStringLiteral("a/long.txt"));
        WriteBytes(path, c.Bytes);
        // Marked read, so that the viewer has no countdown to sit out here.
        ASSERT_TRUE(SetInfoFileRead(path));
        QString shown;
        Scripted.AnswerDialog([&](QDialog &d) {
            auto &v = dynamic_cast<TInfoShowForm &>(d);
            shown = v.WebBrowser1->toPlainText();
            return 0;
        });
        TInfoShowForm viewer;
        EXPECT_TRUE(viewer.ShowInfoFile(QStringLiteral("Г"), QStringLiteral("Длинное"), path));
        // The note is in Cyrillic and has no Latin x, so counting that letter gives just the
        // characters taken from the message. All three cases give MaxTextChars; the second one
        // loses a single character.
        ASSERT_EQ(shown.count(QLatin1Char('x')), TLocalBrowser::MaxTextChars);
        EXPECT_EQ(shown.trimmed().endsWith(note), c.Cut);
        // The files hold no line break at all, so the short lines can only come from breaks put in
        // for display.
        for (const QString &line : shown.split(QLatin1Char('\n')))
            ASSERT_LE(line.size(), TLocalBrowser::MaxLineChars);
        // Laid out as it is shown.
        viewer.WebBrowser1->document()->documentLayout()->documentSize();
    }
}

TEST_F(InfoShowFormTest, RtfMessageInTheRichTextBox)
{
    const QString path = Info(QStringLiteral("a/m.rtf"));
    WriteBytes(path, R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset204 Arial;}}\f0\fs24 {\b \'c2\'ed\'e8\'ec\'e0\'ed\'e8\'e5}: \u1094?\u1077?\u1085?\u1099?\par})");
    QString shown;
    bool bold = false;
    Scripted.AnswerDialog([&](QDialog &d) {
        auto &v = dynamic_cast<TInfoShowForm &>(d);
        // RTF goes to the second page of the control; the .htm message above is on the first.
        EXPECT_EQ(v.PageControl1->currentWidget(), v.TabSheet2);
        EXPECT_TRUE(v.RichEdit1->isReadOnly());
        shown = v.RichEdit1->toPlainText();
        // Looks at the first run of text in the first paragraph, which is the bold word. The rest
        // of the line has another format and so forms a run of its own.
        bold = v.RichEdit1->document()->begin().begin().fragment().charFormat().fontWeight() == QFont::Bold;
        return int(QDialog::Rejected);
    });
    TInfoShowForm viewer;
    EXPECT_TRUE(viewer.ShowInfoFile(QStringLiteral("Г"), QStringLiteral("RTF"), path));
    EXPECT_EQ(shown.trimmed(), QStringLiteral("Внимание: цены"));
    EXPECT_TRUE(bold);
}

TEST_F(InfoShowFormTest, OtherTypesAndMissingFilesAreNotShownAndStayUnread)
{
    const QString doc = Info(QStringLiteral("a/m.doc"));
    Write(doc, QStringLiteral("x"));
    // Each path fails for one reason only: the .doc file exists but is of a type the viewer does
    // not show, and gone.htm has a type it does show but no file.
    for (const QString &path : {doc, Info(QStringLiteral("a/gone.htm"))}) {
        TInfoShowForm viewer;
        EXPECT_FALSE(viewer.ShowInfoFile(QStringLiteral("Г"), QStringLiteral("С"), path));
        EXPECT_FALSE(viewer.Timer1->isActive());
    }
    // No answer was queued for this test. The empty record shows that ShowInfoFile returned false
    // before putting up any window.
    EXPECT_TRUE(Scripted.Shown.isEmpty());
    EXPECT_FALSE(InfoFileRead(doc));
}

TEST_F(InfoShowFormTest, PagesInTheirCharsetAndMhtArchives)
{
    // The same words reach the reader in four ways. The first two pages name no charset, so 1251
    // and UTF-8 must be told apart from the bytes. The third names KOI8-R in its meta tag. The
    // archive names its charset in the header of the text part, and its "=" at a line end is a
    // soft break inside the word, so "=E5=" and "=ED" on the next line must join as "ен". The
    // image part must add nothing.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"cp1251.htm", CodePage::ToCp1251(QStringLiteral("<p>Цена снижена</p>"))},
        {"utf8.html", QStringLiteral("<p>Цена снижена</p>").toUtf8()},
        {"meta.htm", CodePage::Encode(QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" "
                                                     "content=\"text/html; charset=koi8-r\"></head>"
                                                     "<body>Цена снижена</body></html>"),
                                      "KOI8-R")},
        {"page.mht", "From: <Saved by Windows Internet Explorer>\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n\tboundary=\"----=_NextPart_000\"\r\n\r\n"
                     "This is a multi-part message in MIME format.\r\n\r\n------=_NextPart_000\r\n"
                     "Content-Type: text/html;\r\n\tcharset=\"windows-1251\"\r\n"
                     "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                     "<p>=D6=E5=ED=E0 =F1=ED=E8=E6=E5=\r\n=ED=E0</p>\r\n"
                     "------=_NextPart_000\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lG\r\n"
                     "------=_NextPart_000--\r\n"},
    };
    for (const auto &c : cases) {
        const QString path = Info(QStringLiteral("a/") + QLatin1String(c.name));
        WriteBytes(path, c.bytes);
        // PageText is called without a browser window. Passing its result through a document
        // fragment drops the tags, so the pages compare equal although their markup differs.
        const QString text = QTextDocumentFragment::fromHtml(TLocalBrowser::PageText(path)).toPlainText().trimmed();
        EXPECT_EQ(text, QStringLiteral("Цена снижена")) << c.name;
    }
}

TEST_F(InfoShowFormTest, BrowserLoadsLocalFilesOnly)
{
    const QString page = Info(QStringLiteral("a/p.htm"));
    Write(page, QStringLiteral("<p>Страница <img src=\"pic.png\"> <a href=\"q.htm\">дальше</a></p>"));
    Write(Info(QStringLiteral("a/q.htm")), QStringLiteral("<p>Вторая</p>"));
    // A real image is needed, since the check below expects loading it to give a valid result.
    QImage(4, 4, QImage::Format_RGB32).save(Info(QStringLiteral("a/pic.png")));
    TLocalBrowser browser;
    // The page must be open first: the relative names below are resolved against its folder.
    browser.Navigate(page);
    EXPECT_TRUE(browser.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.png"))).isValid());
    // An invalid result is how the browser reports that it did not load a resource. Both addresses
    // name a remote scheme, one for an image and one for a page.
    EXPECT_FALSE(browser.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1/x.png"))).isValid());
    EXPECT_FALSE(browser.loadResource(QTextDocument::HtmlResource, QUrl(QStringLiteral("ftp://127.0.0.1/x.htm"))).isValid());

    // A relative link opens in the browser; a web address goes to the desktop's handler.
    QList<QUrl> opened;
    // The opener refers to the local list, so it is taken out again below before that list goes
    // out of scope. Returning true reports the address as handled.
    SetUrlOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    // Emitting the signal stands in for a mouse click on the link.
    emit browser.anchorClicked(QUrl(QStringLiteral("q.htm")));
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Вторая")));
    emit browser.anchorClicked(QUrl(QStringLiteral("https://example.org/a")));
    SetUrlOpener(nullptr);
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Вторая")));
    // The list holds the web address alone, so the relative link was not passed to the desktop as
    // well. The check before it shows that the web address left the open page in place.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))});
}

TEST_F(InfoShowFormTest, UnreadMessagesOpenAtStartInTreeOrderAndDoubleClickUpdatesMarkers)
{
    // folder_id.txt holds a group's caption and picture number, and index.txt lists a file and a
    // caption on each line. The tree then has "Первая" with one unread and one read message, and
    // "Вторая" with two unread ones.
    Write(Info(QStringLiteral("a/folder_id.txt")), QStringLiteral("Первая,1\r\n"));
    Write(Info(QStringLiteral("a/index.txt")), QStringLiteral("one.htm,Один\r\nread.htm,Прочитано\r\n"));
    Write(Info(QStringLiteral("a/one.htm")), QStringLiteral("1"));
    Write(Info(QStringLiteral("a/read.htm")), QStringLiteral("r"));
    ASSERT_TRUE(SetInfoFileRead(Info(QStringLiteral("a/read.htm"))));
    Write(Info(QStringLiteral("b/folder_id.txt")), QStringLiteral("Вторая,1\r\n"));
    Write(Info(QStringLiteral("b/index.txt")), QStringLiteral("two.txt,Два\r\nthree.txt,Три\r\n"));
    Write(Info(QStringLiteral("b/two.txt")), QStringLiteral("2"));
    Write(Info(QStringLiteral("b/three.txt")), QStringLiteral("3"));
    WriteSetup(CreateDatabase());

    // At start: every unread message in tree order, each sitting out its countdown; the third
    // viewer's timer never fires here, so that message stays unread.
    QStringList captions;
    // Answers are used up in the order they are queued, so they must follow the tree: one.htm,
    // two.txt, three.txt. The read message takes none.
    Scripted.AnswerDialog(SitOutCountdown(captions)).AnswerDialog(SitOutCountdown(captions));
    Scripted.AnswerDialog([](QDialog &) { return int(QDialog::Rejected); });
    // The viewers run inside Open(), so the captions and read marks can be checked as soon as it
    // returns.
    TMainForm &form = Open();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Один (Первая)"), QStringLiteral("Два (Вторая)")}));
    EXPECT_TRUE(InfoFileRead(Info(QStringLiteral("a/one.htm"))));
    EXPECT_TRUE(InfoFileRead(Info(QStringLiteral("b/two.txt"))));
    EXPECT_FALSE(InfoFileRead(Info(QStringLiteral("b/three.txt"))));
    // The tree keeps its pictures until it is reloaded.
    QTreeWidgetItem *a = form.InfoTreeView->topLevelItem(0);
    QTreeWidgetItem *b = form.InfoTreeView->topLevelItem(1);
    EXPECT_EQ(Picture(a->child(0)), InfoPictureUnread);
    EXPECT_EQ(State(a), InfoStateUnread);

    // Double click on an unread message read to the end: its folder loses the marker only
    // when no unread message is left there.
    Scripted.AnswerDialog(SitOutCountdown(captions));
    // three.txt is the message whose viewer was dismissed at the start without a tick, so it still
    // has its full countdown to go.
    form.InfoTreeViewDblClick(b->child(1));
    EXPECT_EQ(captions.last(), QStringLiteral("Три (Вторая)"));
    EXPECT_EQ(Picture(b->child(1)), InfoPictureRead);
    EXPECT_EQ(State(b), InfoStateUnread); // "Два" still shows unread in this tree
    form.InfoTreeViewDblClick(a->child(0)); // read already: closes at once
    EXPECT_EQ(Picture(a->child(0)), InfoPictureRead);
    // The group's other message was read from the beginning, so with this one updated no unread
    // node is left under it.
    EXPECT_EQ(State(a), -1);
    // The double click just above found no answer queued, and it is the one dialog counted here.
    EXPECT_EQ(Scripted.Unanswered, 1);

    form.RefreshInfoTree();
    // Reloading takes the read marks from disk again. two.txt was read at the start, so the group
    // "Вторая" now has nothing unread and loses its marker.
    EXPECT_EQ(State(form.InfoTreeView->topLevelItem(1)), -1);
}

TEST_F(InfoShowFormTest, ProgramClosedWhileAViewerIsUpOpensNoFurtherViewer)
{
    Write(Info(QStringLiteral("a/folder_id.txt")), QStringLiteral("Первая,1\r\n"));
    // Two unread messages are needed: the second is the one that must not open once the program is
    // closing.
    Write(Info(QStringLiteral("a/index.txt")), QStringLiteral("one.htm,Один\r\ntwo.htm,Два\r\n"));
    Write(Info(QStringLiteral("a/one.htm")), QStringLiteral("1"));
    Write(Info(QStringLiteral("a/two.htm")), QStringLiteral("2"));
    WriteSetup(CreateDatabase());

    // A termination request closes the program while the first message is on screen.
    Scripted.AnswerDialog([this](QDialog &) {
        // Open() has not returned yet, so the script reaches the main window through the fixture's
        // Form. CloseSilently is set first so that it is in force when close() runs.
        Form->CloseSilently = true;
        Form->close();
        return int(QDialog::Rejected);
    });
    TMainForm &form = Open();
    EXPECT_TRUE(form.IsFormClosed());
    // Only one answer was queued, so a viewer for two.htm would have been counted here.
    EXPECT_EQ(Scripted.Unanswered, 0);
    EXPECT_FALSE(InfoFileRead(Info(QStringLiteral("a/two.htm"))));
}

TEST_F(InfoShowFormTest, StartPageHidesATreeLeftEmpty)
{
    Write(Info(QStringLiteral("a/folder_id.txt")), QStringLiteral("Первая,1\r\n"));
    Write(Info(QStringLiteral("a/index.txt")), QStringLiteral("one.htm,Один\r\n"));
    Write(Info(QStringLiteral("a/one.htm")), QStringLiteral("1"));
    // With its only message read, the group is still in the tree but no viewer opens at the start.
    ASSERT_TRUE(SetInfoFileRead(Info(QStringLiteral("a/one.htm"))));
    WriteSetup(CreateDatabase());
    TMainForm &form = Open();
    EXPECT_TRUE(form.InfoTreeView->isVisible());

    // A plain test window takes the journal's place, since this test only needs something docked
    // over the start page.
    form.SetDockedFactory(TDockedKind::OrderJornal, [](QWidget *o, QWidget *p) { return new TTestDockedForm(o, p); });
    ASSERT_TRUE(form.OpenDocked(TDockedKind::OrderJornal));
    // An empty name gives the "info/" folder itself. It goes while the docked window is open, so
    // the tree finds out only when the start page comes back.
    ASSERT_TRUE(QDir(Info(QString())).removeRecursively());
    form.ToolButton9Click();
    // The visible splitter shows that the start page is back. Without this check the tree could be
    // hidden merely because the whole page is.
    EXPECT_TRUE(form.Splitter1->isVisible());
    EXPECT_FALSE(form.InfoTreeView->isVisible());
}

TEST_F(InfoShowFormTest, UnreadMessagesAtStartDependOnTheCommandLine)
{
    Write(Info(QStringLiteral("a/folder_id.txt")), QStringLiteral("Первая,1\r\n"));
    Write(Info(QStringLiteral("a/index.txt")), QStringLiteral("one.htm,Один\r\n"));
    Write(Info(QStringLiteral("a/one.htm")), QStringLiteral("1"));
    WriteSetup(CreateDatabase());
    // One argument is no command: the messages are shown; an unknown command shows nothing.
    const struct {
        QStringList args;
        int viewers;
    } cases[] = {{{QStringLiteral("EO")}, 1}, {{QStringLiteral("XX"), DataDir}, 0}};
    // The case without a viewer has to stay last: its answer is never used and would be taken by
    // the first dialog of a following round.
    for (const auto &c : cases) {
        int viewers = 0;
        Scripted.AnswerDialog([&viewers](QDialog &) {
            ++viewers;
            // No tick is fired, so the message stays unread. Were it marked read here, the second
            // case would show no viewer whatever its arguments.
            return int(QDialog::Rejected);
        });
        TMainForm &form = Open(c.args);
        EXPECT_EQ(viewers, c.viewers) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(form.IsFormClosed());
        // The window is destroyed before the next round opens another one on the same data folder.
        Form.reset();
        Scripted.Unanswered = 0;
    }
}

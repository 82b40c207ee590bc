// The web-browser control of the start page, the news window and the message viewer: a text browser
// over local files only (no scripts, nothing fetched from the network). HTML pages are read in their
// declared charset, else UTF-8 when they are valid UTF-8, else code page 1251; ".txt" files are shown
// as plain text and ".mht" archives by their HTML part. Links to local files open in the browser,
// http and https addresses go to the desktop's handler.
#pragma once
#include <QTextBrowser>

class TLocalBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TLocalBrowser(QWidget *parent = nullptr);

    // Shows a local file.
    void Navigate(const QString &FileName);

    QVariant loadResource(int type, const QUrl &name) override;

    // The page of a local file as HTML text (see above). Only a regular file is read. A text longer
    // than MaxTextChars is shown cut there, with a line that says so, and a line longer than
    // MaxLineChars goes on in the next one: no text keeps the viewer busy.
    static QString PageText(const QString &FileName);
    static constexpr int MaxTextChars = 100000;
    static constexpr int MaxLineChars = 1000;

private:
    void FollowLink(const QUrl &Url);
};

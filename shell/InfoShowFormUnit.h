// Viewer of one information message: counts three seconds before an unread message may be closed
// and then marks it read.
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QTimer;
class TLocalBrowser;

class TInfoShowForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoShowForm(QWidget *Owner = nullptr);
    ~TInfoShowForm() override;

    QLabel *Panel3 = nullptr;             // the group caption
    QStackedWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    TLocalBrowser *WebBrowser1 = nullptr; // HTML, MHT and text messages
    QWidget *TabSheet2 = nullptr;
    QTextEdit *RichEdit1 = nullptr;       // RTF messages
    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;             // the countdown digit
    QPushButton *SpeedButton1 = nullptr;  // "Закрыть"
    QTimer *Timer1 = nullptr;

    // Seconds left before the window may close; 0 for a message already read.
    int Countdown = 0;
    QString FileName;

    // Shows one message modally (through Dialogs::Exec). False when nothing was shown: the file is
    // missing or of a type that cannot be shown.
    bool ShowInfoFile(const QString &FolderCaption, const QString &Caption, const QString &FilePath);

    // One second: counts down; at exactly 0 the message is marked read and the timer stops.
    void Timer1Timer();
    void SpeedButton1Click();

    // Refused while the countdown runs.
    void done(int r) override;

protected:
    void closeEvent(QCloseEvent *event) override;
};

// The viewer being shown, or null.
extern TInfoShowForm *InfoShowForm;

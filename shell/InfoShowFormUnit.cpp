/*
 * Shows one message file in a dialog and keeps it open for about three seconds when the file is
 * unread. ShowInfoFile chooses the page by file extension, starts the timer and runs the dialog,
 * while Timer1Timer counts down and marks the file as read at zero. Countdown is the shared state:
 * as long as it is above zero, done and closeEvent refuse to close the window.
 */
#include "shell/InfoShowFormUnit.h"

#include "core/Dialogs.h"
#include "core/FileNames.h"
#include "core/InfoReadMark.h"
#include "shell/LocalBrowserUnit.h"
#include "shell/RtfConverter.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

TInfoShowForm *InfoShowForm = nullptr;

TInfoShowForm::TInfoShowForm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("InfoShowForm"));
    resize(870, 640);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel3 = new QLabel(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(41);
    Panel3->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(21);
    font.setBold(true);
    Panel3->setFont(font);
    layout->addWidget(Panel3);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget(PageControl1);
    auto *sheet1 = new QVBoxLayout(TabSheet1);
    sheet1->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new TLocalBrowser(TabSheet1);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    sheet1->addWidget(WebBrowser1);
    TabSheet2 = new QWidget(PageControl1);
    auto *sheet2 = new QVBoxLayout(TabSheet2);
    sheet2->setContentsMargins(0, 0, 0, 0);
    RichEdit1 = new QTextEdit(TabSheet2);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setFrameShape(QFrame::NoFrame);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sheet2->addWidget(RichEdit1);
    PageControl1->addWidget(TabSheet1);
    PageControl1->addWidget(TabSheet2);
    layout->addWidget(PageControl1, 1);

    // The countdown at the left, the button centred.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *bottom = new QHBoxLayout(Panel1);
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont digit = Label1->font();
    digit.setPointSize(24);
    Label1->setFont(digit);
    Label1->setStyleSheet(QStringLiteral("color: blue;"));
    Label1->setFixedWidth(40);
    SpeedButton1 = new QPushButton(QStringLiteral("Закрыть"), Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    // Keeps Enter from pressing the button by itself.
    SpeedButton1->setAutoDefault(false);
    bottom->addWidget(Label1);
    bottom->addStretch(1);
    bottom->addWidget(SpeedButton1);
    bottom->addStretch(1);
    // Balances the fixed width of 40 of Label1 at the left, so the equal stretches put the button
    // in the middle.
    bottom->addSpacing(40);
    layout->addWidget(Panel1);

    // One tick a second; the timer is started only in ShowInfoFile, once there is something to
    // show.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TInfoShowForm::Timer1Timer);
    connect(SpeedButton1, &QPushButton::clicked, this, &TInfoShowForm::SpeedButton1Click);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TInfoShowForm::~TInfoShowForm()
{
    if (InfoShowForm == this)
        InfoShowForm = nullptr;
}

bool TInfoShowForm::ShowInfoFile(const QString &FolderCaption, const QString &Caption, const QString &FilePath)
{
    // Countdown must be set before the dialog runs, since closing depends on it. A file already
    // read starts at 0 and can be closed at once.
    if (InfoFileRead(FilePath)) {
        Countdown = 0;
        Label1->clear();
    } else {
        Countdown = 3;
        Label1->setText(QStringLiteral("3"));
    }
    FileName = FilePath;
    // Leaving here or at an unknown extension starts no timer, so the message keeps its unread
    // mark.
    if (!QFileInfo::exists(FilePath))
        return false;
    setWindowTitle(Caption + QStringLiteral(" (") + FolderCaption + QStringLiteral(")"));
    Panel3->setText(FolderCaption);

    // suffix() takes what follows the last dot, so "news.old.htm" gives "HTM"; upper case makes
    // the comparison ignore case.
    const QString ext = QFileInfo(FilePath).suffix().toUpper();
    if (ext == QStringLiteral("MHT") || ext == QStringLiteral("TXT") || ext == QStringLiteral("HTML") ||
        ext == QStringLiteral("HTM")) {
        WebBrowser1->Navigate(FilePath);
        PageControl1->setCurrentWidget(TabSheet1);
    } else if (ext == QStringLiteral("RTF")) {
        QFile file;
        if (OpenRegularFile(file, FilePath))
            RtfToDocument(file.readAll(), RichEdit1->document());
        PageControl1->setCurrentWidget(TabSheet2);
    } else {
        return false;
    }
    // Started before Exec, which returns only after the dialog has closed. InfoShowForm points to
    // this viewer just for that time.
    Timer1->start();
    InfoShowForm = this;
    Dialogs::Exec(*this);
    // Needed because for a file already read the timer is still ticking when the dialog closes.
    Timer1->stop();
    if (InfoShowForm == this)
        InfoShowForm = nullptr;
    return true;
}

void TInfoShowForm::Timer1Timer()
{
    // An unread file goes 3, 2, 1, 0 and is marked on the third tick. A file already read goes
    // from 0 to -1 on the first tick, never meets the test for 0 and so is not marked again.
    --Countdown;
    if (Countdown == 0) {
        SetInfoFileRead(FileName);
        Timer1->stop();
    }
    if (Countdown > 0)
        Label1->setText(QString::number(Countdown));
    else
        Label1->clear();
}

void TInfoShowForm::SpeedButton1Click() { reject(); }

void TInfoShowForm::done(int r)
{
    // The button and Escape both arrive here through reject(). Returning without the base call
    // leaves the dialog running.
    if (Countdown > 0)
        return;
    QDialog::done(r);
}

void TInfoShowForm::closeEvent(QCloseEvent *event)
{
    if (Countdown > 0) {
        // Closing from the title bar arrives as this event; ignoring it tells Qt to keep the
        // window open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

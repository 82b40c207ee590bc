// Tolvaro: single instance, splash window, main window, message loop.
#include "core/ApplicationUnit.h"
#include "shell/LogoFormUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/SingleInstance.h"

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
int SignalPipe[2] = {-1, -1};

void OnTerminate(int)
{
    const char c = 1;
    (void)!write(SignalPipe[1], &c, 1);
}

// A termination request (session end, kill) closes the program as "Выход" does, without the question.
// Installed after the database engine, which puts its own handlers in place that do not end the process.
void CatchTermination(TMainForm *Form)
{
    if (pipe(SignalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, Form);
    QObject::connect(notifier, &QSocketNotifier::activated, Form, [Form] {
        char c;
        (void)!read(SignalPipe[0], &c, 1);
        Form->CloseSilently = true;
        Form->close();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvaro"));

    const QStringList arguments = QApplication::arguments().mid(1);
    const bool commandLine = TMainForm::IsCommandLineMode(arguments);
    TSingleInstance Lock;
    if (!StartSingleInstance(Lock, commandLine))
        return 1;

    LogoForm = new TLogoForm(nullptr, commandLine);
    LogoForm->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    LogoForm->repaint();

    try {
        MainForm = new TMainForm(arguments);
    } catch (const std::exception &e) {
        // A main window that cannot be built (an unreadable setup.ini, say) ends the program with its error.
        if (commandLine)
            fprintf(stderr, "%s\n", e.what());
        else
            TApplication::HandleException(e);
        delete LogoForm;
        return 1;
    }
    CatchTermination(MainForm);
    // The label and rack-card print forms are created here once label printing is in place.

    // The splash stays until its timer has fired.
    while (LogoForm->Timer1->isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    LogoForm->hide();

    QObject::connect(MainForm, &TMainForm::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::setQuitOnLastWindowClosed(false);
    int result = 0;
    // A termination request during the splash has closed the program already.
    if (!MainForm->IsFormClosed()) {
        MainForm->show();
        result = app.exec();
    }

    delete MainForm;
    delete LogoForm;
    LogoForm = nullptr;
    // Last of all: the updater waits for this lock before it replaces the program.
    Lock.Release();
    return result;
}

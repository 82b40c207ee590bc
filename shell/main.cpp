// Tolvaro: single instance, splash window, main window, message loop.
#include "core/ApplicationUnit.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/OwnerOnly.h"
#include "core/Processes.h"
#include "core/TerminationRequest.h"
#include "shell/LogoFormUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/SingleInstance.h"
#include "updater/UpdateUnit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {
// Once the start is ending, every modal window of the start sequence (a connect error box, say) goes
// away as soon as it shows.
class TRejectDialogs : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<QDialog *>(Watched); dialog && dialog->isModal())
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

TSingleInstance *InstanceLock = nullptr;

// How long a termination request may take before the process ends whatever still holds it.
constexpr int TerminationBoundMs = 15000;

// The bound of a termination request has passed: the database and the lock are let go and the
// process ends.
[[noreturn]] void EndNow()
{
    if (GlobalVars)
        GlobalVars->WriteErrorLog(QStringLiteral("main"), QStringLiteral("OnTerminationRequest"),
                                  QStringLiteral("Программа не закрылась за %1 с после запроса завершения и завершена")
                                      .arg(TerminationBoundMs / 1000));
    if (DBModule)
        DBModule->SetConnected(false);
    if (InstanceLock)
        InstanceLock->Release();
    std::_Exit(0);
}

// A termination request (session end, kill) closes the program as "Выход" does, without the question,
// whatever box is open; the process ends within a bound in any case. Before the main window is up, the
// start ends after its current step.
void OnTerminationRequest()
{
    static bool bounded = false;
    if (!bounded) {
        bounded = true;
        QTimer::singleShot(TerminationBoundMs, qApp, [] { EndNow(); });
    }
    if (MainForm && MainForm->IsShownOnce()) {
        MainForm->TerminationRequested();
        return;
    }
    static TRejectDialogs *filter = nullptr;
    if (!filter) {
        filter = new TRejectDialogs(qApp);
        qApp->installEventFilter(filter);
    }
    Dialogs::CloseOpen();
}

// An update cut short (the updater killed, the machine off) is rolled back first of all; one cut while
// its new version was being checked is checked again by Update. True when this process is to end: the
// restored program, or Update, starts in its place.
bool RecoverInterruptedUpdate(TSingleInstance &Lock, const QStringList &Arguments)
{
    TUpdateSettings settings;
    settings.Dir = ProgramFolder();
    TUpdater updater(settings);
    bool programRestored = false;
    TUpdater::TRecovery recovery = updater.Recover(true, &programRestored);
    // Asked to end meanwhile: nothing is started; the next start finds the same state.
    if (TerminationRequest::Requested())
        return true;
    if (recovery == TUpdater::rcCheck) {
        const QString update = settings.Dir + QStringLiteral("Update");
        if (QFileInfo(update).isExecutable()) {
            // Update waits for this program's lock, checks the new version and starts the one that works.
            Lock.Release();
            if (StartProgramDetached(update, {}, settings.Dir) >= 0)
                return true;
            if (!Lock.TryLock())
                return true;
        }
        recovery = updater.GiveUpCheck(&programRestored);
    }
    if (recovery != TUpdater::rcRolledBack || !programRestored)
        return false;
    Lock.Release();
    if (StartProgramDetached(settings.Dir + QLatin1String(TUpdater::MainProgram), Arguments, settings.Dir) >= 0)
        return true;
    return !Lock.TryLock();
}

// Ends the start sequence when a termination request has come; true when it has.
bool EndStartOnRequest()
{
    if (!TerminationRequest::Requested())
        return false;
    if (MainForm && !MainForm->IsFormClosed()) {
        MainForm->CloseSilently = true;
        MainForm->close();
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    // The process holds passwords: no core file of it.
    DisableCoreDumps();
    // Before anything loads the database engine.
    TerminationRequest::Catch();
    TApplication::UseRussianDates();
    TApplication app(argc, argv);
    TerminationRequest::OnRequest(&app, OnTerminationRequest);
#if QT_CONFIG(sessionmanager)
    // The end of the desktop session closes the program as a termination request does.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager &) { TerminationRequest::Request(); });
#endif
    QApplication::setApplicationName(QStringLiteral("Tolvaro"));

    const QStringList arguments = QApplication::arguments().mid(1);
    const bool commandLine = TMainForm::IsCommandLineMode(arguments);
    TSingleInstance Lock;
    if (!StartSingleInstance(Lock, commandLine)) {
        if (commandLine)
            TMainForm::LogCommandLineRefusal(arguments, QStringLiteral("программа уже запущена"));
        return 1;
    }
    InstanceLock = &Lock;
    if (RecoverInterruptedUpdate(Lock, arguments))
        return 0;
    if (TerminationRequest::Requested())
        return 0;

    LogoForm = new TLogoForm(nullptr, commandLine);
    LogoForm->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    LogoForm->repaint();

    try {
        MainForm = new TMainForm(arguments);
    } catch (const std::exception &e) {
        // A main window that cannot be built (an unreadable setup.ini, say) ends the program with its error.
        if (commandLine) {
            fprintf(stderr, "%s\n", e.what());
            TMainForm::LogCommandLineRefusal(arguments, QString::fromUtf8(e.what()));
        } else
            TApplication::HandleException(e);
        delete LogoForm;
        return 1;
    }
    EndStartOnRequest();
    // The label and rack-card print forms are created here once label printing is in place.

    // The splash stays until its timer has fired.
    while (LogoForm->Timer1->isActive() && !EndStartOnRequest())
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
    // A command-line run tells a scheduler how it ended.
    if (MainForm->IsCommandLineRun())
        result = MainForm->ExitCode();

    delete MainForm;
    delete LogoForm;
    LogoForm = nullptr;
    // Last of all: the updater waits for this lock before it replaces the program.
    Lock.Release();
    InstanceLock = nullptr;
    return result;
}

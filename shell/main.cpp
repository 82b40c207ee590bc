// Tolvaro: single instance, splash window, main window, message loop.
#include "shell/LogoFormUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/SingleInstance.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvaro"));

    TSingleInstance Lock;
    if (!StartSingleInstance(Lock))
        return 1;

    LogoForm = new TLogoForm();
    LogoForm->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    LogoForm->repaint();

    MainForm = new TMainForm(QApplication::arguments().mid(1));
    // The label and rack-card print forms are created here once label printing is in place.

    // The splash stays until its timer has fired.
    while (LogoForm->Timer1->isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    LogoForm->hide();

    QObject::connect(MainForm, &TMainForm::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::setQuitOnLastWindowClosed(false);
    MainForm->show();
    const int result = app.exec();

    delete MainForm;
    delete LogoForm;
    LogoForm = nullptr;
    // Last of all: the updater waits for this lock before it replaces the program.
    Lock.Release();
    return result;
}

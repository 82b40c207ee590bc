// The helper routines that work on the main window.
#include "core/GlobalVarsUnit.h"
#include "core/HelperRoutines.h"

#include <QPointer>
#include <QWidget>

namespace {
// QPointer becomes null when the window is destroyed, so MainWindow() then gives nullptr instead
// of a dangling pointer, and SetMainCaption does nothing. Setting a new window replaces the old
// one.
QPointer<QWidget> &MainWindowRef()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

void SetMainWindow(QWidget *Window) { MainWindowRef() = Window; }

QWidget *MainWindow() { return MainWindowRef().data(); }

void SetMainCaption(const QString &Section)
{
    if (!MainWindow() || !GlobalVars)
        return;
    MainWindow()->setWindowTitle(MainCaptionText(GlobalVars->ProductName, GlobalVars->Version, Section));
}

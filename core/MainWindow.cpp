/*
 * Remembers one window for the whole program and works on it, or on a window handed in.
 * SetMainWindow stores the pointer that MainWindow and SetMainCaption read back; as a QPointer it
 * turns null once the widget is destroyed, so callers must expect null. FitToScreen shares none of
 * this state.
 */
#include "core/MainWindow.h"

#include "core/GlobalVarsUnit.h"
#include "core/Strings.h"

#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {
QPointer<QWidget> &MainWindowRef()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

void SetMainWindow(QWidget *Window) { MainWindowRef() = Window; }

QWidget *MainWindow() { return MainWindowRef().data(); }

void FitToScreen(QWidget *Window)
{
    QScreen *screen = Window ? Window->screen() : nullptr;
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    // The frame around the window takes its share of the screen too.
    const QSize frame = Window->frameGeometry().size() - Window->geometry().size();
    // The minimum size is applied last, so it wins even over the screen.
    const QSize size = Window->size().boundedTo(free.size() - frame).expandedTo(Window->minimumSize());
    if (size != Window->size())
        Window->resize(size);
    QRect placed = Window->frameGeometry();
    placed.moveRight(std::min(placed.right(), free.right()));
    placed.moveBottom(std::min(placed.bottom(), free.bottom()));
    // Left and top come last and win when the frame is too large: 2000 wide on a screen of 0 to
    // 1919, it goes to left -80, then back to 0.
    placed.moveLeft(std::max(placed.left(), free.left()));
    placed.moveTop(std::max(placed.top(), free.top()));
    if (placed.topLeft() != Window->frameGeometry().topLeft())
        Window->move(placed.topLeft());
}

QString MainCaptionText(const QString &ProductName, int Version, const QString &Section)
{
    return ProductName + QStringLiteral(" 1.") + QString::number(Version) + QStringLiteral(" [") + Trim(Section) +
           QStringLiteral("]");
}

void SetMainCaption(const QString &Section)
{
    if (!MainWindow() || !GlobalVars)
        return;
    MainWindow()->setWindowTitle(MainCaptionText(GlobalVars->ProductName, GlobalVars->Version, Section));
}

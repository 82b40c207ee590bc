// The main window: the owner of the input box and the target of the caption, and windows fitted to
// their screen. These need Qt Widgets.
#pragma once
#include <QString>

class QWidget;

// The main window (not owned; cleared when destroyed).
void SetMainWindow(QWidget *Window);
QWidget *MainWindow();
// A top-level window no larger than the free area of its screen and placed on it.
void FitToScreen(QWidget *Window);

// Caption text: ProductName + " 1." + Version + " [" + Section trimmed + "]".
QString MainCaptionText(const QString &ProductName, int Version, const QString &Section);
// Sets the main window's caption from the settings' product name and version; nothing without a main window.
void SetMainCaption(const QString &Section);

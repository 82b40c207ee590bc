// Tab and Shift+Tab in reading order: from control to control top to bottom, left to right, a column
// of controls beside a taller one (a grid, a panel) read down before going on. Grids, date fields and
// tool-bar buttons are controls like the others: Tab leaves a grid, passes a date field (blank or not)
// and reaches every button, which Space then presses.
#pragma once
#include <QList>

class QWidget;

// Makes Tab and Shift+Tab of Root's controls go in reading order, wrapping round within Root; a window
// so marked inside another one (a docked window) keeps its Tab to itself.
void UseReadingOrder(QWidget *Root);

// The shown, enabled controls of Root in the order Tab goes through them.
QList<QWidget *> ReadingOrder(QWidget *Root);

// Gives the focus to the control after (Next) or before From's control in reading order within its
// window (the nearest one marked by UseReadingOrder, else From's window); false when it has none.
bool FocusNextInReadingOrder(QWidget *From, bool Next);

// Tab goes through Chain's controls in the order given, at the place of the first of them (a form
// read down one column, then the next, as its Enter goes).
void KeepTabChain(const QList<QWidget *> &Chain);

// Base of the big work windows that the main window docks into its client panel one at a time
// (journals, data exchange, settings). The main window creates the window with CreateDocked
// semantics (owner, host panel), sets OnShown/OnClosed, calls Init() and shows the window only when
// Init() succeeds; before opening another one or closing the program it asks FormCloseQuery().
// Its data (own transaction, data sets, close question, grid layouts) comes from TDataWindow.
#pragma once
#include "core/DataWindow.h"

#include <QPointer>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <functional>

class QAction;
class QHBoxLayout;
class QToolBar;
class QToolButton;

// An action of a window: object name, caption, hint, and what it runs when triggered.
QAction *NewAction(QWidget *Owner, const QString &Name, const QString &Caption, const QString &Hint,
                   std::function<void()> OnExecute);
template <class TWindow>
QAction *NewAction(TWindow *Owner, const QString &Name, const QString &Caption, const QString &Hint,
                   void (TWindow::*OnExecute)())
{
    return NewAction(Owner, Name, Caption, Hint, [Owner, OnExecute] { (Owner->*OnExecute)(); });
}

// A row of text buttons for the actions, left-aligned; each button is named "Button" + the action's name.
QHBoxLayout *ActionButtonRow(const QList<QAction *> &Actions);

// One tick of a blinking tool button: while GlobalVars' BlinkingEnabled is set the button's
// background alternates between BlinkingColor and normal; otherwise it stays normal. On keeps the phase.
void BlinkButton(QWidget *Button, bool &On);

class TDockedForm : public QWidget, public TDataWindow {
    Q_OBJECT
public:
    // Borderless, client-aligned inside Parent (added to Parent's layout when it has one); not shown.
    TDockedForm(QWidget *Owner, QWidget *Parent);
    // Fires OnClosed when destroyed while shown.
    ~TDockedForm() override;

    // Loads what the window shows; false on failure (the window reports its own error).
    virtual bool Init() { return true; }
    // The close query: false while the window's own work is busy or unsaved changes are not confirmed.
    virtual bool FormCloseQuery() { return ConfirmClose(); }
    // Asks the window's running work to stop at its next step, the window closing once it has; false
    // when no work of the window runs that could.
    virtual bool StopWork() { return false; }

    // Fired when the window is shown, and when it is hidden (also by destruction while shown).
    std::function<void()> OnShown;
    std::function<void()> OnClosed;

    // Section of the main window's caption set before OnShown fires (nothing when empty).
    QString CaptionSection;

    // Another window docked over this one hides it, and shows it again when it goes; meanwhile the
    // window stays shown as far as the docking protocol is concerned (OnClosed / OnShown do not fire).
    void SetCovered(bool Covered);
    bool IsCovered() const { return FCovered; }

    // Where the window's keys act: by default the first shown grid in the tab order (a journal's
    // or a document's rows); a window whose keys act elsewhere names that control.
    virtual QWidget *KeysWidget() const;
    // Gives KeysWidget() the focus (a grid with its current row in sight) once the events under way
    // are through; done by itself when the window is shown or uncovered. A window that shows its own
    // part again (a page, a panel) calls it.
    void FocusKeys();

    // What Escape runs when no control of the window takes it (a journal's "Закрыть"); none: nothing.
    QAction *EscapeAction = nullptr;

    QWidget *Owner() const { return FOwner; }
    // Shown as far as the docking protocol is concerned (between OnShown and OnClosed).
    bool IsShownDocked() const { return FShown; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FocusKeysNow();
    QPointer<QWidget> FOwner;
    bool FShown = false;
    bool FCovered = false;
};

// Folder operations of the data exchange window used by the main program's command-line modes
// (IO, EP, EO). Dir ends with "/"; each reports its outcome in the window's own log and gives it as
// the program's exit code.
class TFolderExchange {
public:
    enum TOutcome {
        Done = 0,   // every file and part as asked
        NotRun = 1, // the operation could not run
        Failed = 2, // it ran, and something failed (a file not imported, a part not exported)
    };
    virtual ~TFolderExchange() = default;
    virtual TOutcome ImportOrdersFromDir(const QString &Dir) = 0;
    virtual TOutcome ExportPriceToDir(const QString &Dir) = 0;
    virtual TOutcome ExportOrdersToDir(const QString &Dir) = 0;
};

// A flat tool-bar button of the main window or a docked window: the caption under a standard
// picture, added to the end of Bar.
QToolButton *AddToolBarButton(QToolBar *Bar, const char *Name, const QString &Caption, QStyle::StandardPixmap Picture);

// Base of the windows that work on data of their own: the docked work windows (core/DockedForm
// TDockedForm) and the modal editors (core/EditorFormUnit TEditorForm). It holds
//   - the window's own transaction IBTransactionRW ("read_committed", "rec_version", "nowait");
//   - the data sets and queries bound to it (NewDataSet, NewQuery), freed with the window;
//   - the save: PostEdits, then Commit (editors) or CommitRetaining (documents that stay open);
//   - the close question: IsChanged() (Modified, or an own data set being edited or inserted)
//     asks CloseQuestion, and IsBusy() refuses the close while the window's own work runs;
//   - grid layouts in forms.ini, in the section named after the window's objectName() under each
//     grid's objectName().
// Whatever is not saved is rolled back when the window closes or is destroyed; the destructor never
// throws, also when the connection is gone.
//
// How a window uses it:
//   class TNaklForm : public TDockedForm {          // or TEditorForm for a modal editor
//       TNaklForm(QWidget *Owner, QWidget *Parent) : TDockedForm(Owner, Parent) {
//           ui.setupUi(this);   // NaklFormUnit.ui beside the .cpp, #include "ui_NaklFormUnit.h";
//                               // its root's name "NaklForm" is the forms.ini section (a window
//                               // built in code calls setObjectName("NaklForm") instead)
//           IBQueryHeader = NewDataSet("select ... where ID = :ID");
//           IBQueryHeader->ModifySQL = ...;
//           ui.DBGridEh1->SetDataSet(IBQueryBody = NewDataSet(...));
//           CloseQuestion = "Документ был изменен, закрыть без сохранения?";
//           RestoreLayouts({ui.DBGridEh1});           // saved again on destruction
//       }
//       bool OpenNakl(int ID) { StartWork(); ...open the data sets...; }
//       void SAVEDocExecute() { ...checks...; SaveWork(true); Modified = false; } // stays open
//       bool IsBusy() const override { return <the window's busy state>; }
//   };
// The main window asks a docked window's FormCloseQuery() (ConfirmClose() unless overridden); an
// editor's "Закрыть" is BitBtnCloseClick(), its "Записать" does SaveWork(false) and done(Accepted).
// Refreshing keeps the position with TIBDataSet::Refresh() or TDBGrid::Reopen(key, ...).
// A window whose work spans one statement group uses TIBTransactionScope on IBTransactionRW.
// In a .ui file a grid is a QTableView promoted to TDBGrid (header "core/grid/DBGrid.h"); the
// widgets' object names are the window's member names.
#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QWidget;
class TIBDataSet;
class TIBDatabase;
class TIBQuery;
class TIBTransaction;

class TDataWindow {
public:
    virtual ~TDataWindow();
    TDataWindow(const TDataWindow &) = delete;
    TDataWindow &operator=(const TDataWindow &) = delete;

    // The window's own transaction.
    std::unique_ptr<TIBTransaction> IBTransactionRW;
    // Changes the window made beyond its data sets' edits (posted rows, say); the window clears it.
    bool Modified = false;
    // Asked before unsaved changes are dropped (Yes drops them).
    QString CloseQuestion;

    // A data set (owned by the window) or a query (owned by this base) on the own transaction.
    TIBDataSet *NewDataSet(const QString &SelectSQL = QString());
    TIBQuery *NewQuery(const QString &SQL = QString());

    // Starts the own transaction unless it is active.
    void StartWork();
    // Posts every own data set that is being edited or inserted.
    void PostEdits();
    // PostEdits, then commit: KeepOpen commits retaining (the transaction and its cursors stay).
    void SaveWork(bool KeepOpen);
    // Rolls the own transaction back when active; never throws.
    void DropWork() noexcept;

    // There are unsaved changes: Modified, or an own data set is being edited or inserted.
    virtual bool IsChanged() const;
    // The window's own work runs: it cannot close now. By default: a TBusyGuard holds the window
    // or something it owns.
    virtual bool IsBusy() const;
    // May the window close: not busy, and nothing unsaved or Yes to CloseQuestion (default No); on a
    // termination request what is unsaved is dropped without the question.
    bool ConfirmClose();

    // Restores the layouts of Grids (every named grid of the window when empty) from forms.ini and
    // keeps them for SaveLayouts, which the destructor calls.
    void RestoreLayouts(const QList<QWidget *> &Grids = {});
    // Saves the kept layouts; a failure is written to the error log, never thrown.
    void SaveLayouts() const noexcept;
    QString LayoutSection() const;

protected:
    // Window: the widget this base belongs to (its parent for data sets and dialogs). Database:
    // the database module's when null.
    explicit TDataWindow(QWidget *Window, TIBDatabase *Database = nullptr);
    QWidget *Window() const { return FWindow; }

private:
    QWidget *FWindow;
    QList<QPointer<TIBDataSet>> FDataSets;
    std::vector<std::unique_ptr<TIBQuery>> FQueries;
    QList<QPointer<QWidget>> FLayoutGrids;
};

/*
 * Gives a window one transaction of its own and hangs its data sets, queries and save or discard
 * steps on it. Work runs from StartWork through edits in the data sets to SaveWork, which posts
 * before it commits; what is still uncommitted at destruction is rolled back. Data sets and grids
 * are tracked through QPointer, so one deleted elsewhere reads as null and is skipped.
 * ConfirmClose only answers whether closing is allowed and rolls nothing back itself.
 */
#include "core/DataWindow.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/TabOrder.h"
#include "core/TerminationRequest.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBTransactionScope.h"

#include <QWidget>
#include <exception>

namespace {

// Covers only a row not yet posted; a posted but uncommitted row no longer shows here, which is
// why IsChanged also looks at Modified.
bool Changing(const TIBDataSet *DataSet)
{
    return DataSet->State() == TDataSetState::dsEdit || DataSet->State() == TDataSetState::dsInsert;
}

// The grid lies in another data window nested in this one (which keeps its own layouts).
bool InNestedWindow(const QWidget *Grid, const QWidget *Window)
{
    // The walk starts at the parent, so the grid itself is not tested. A grid inside an inner data
    // window meets that one first and gives true; a grid in a plain panel climbs to Window and
    // gives false.
    for (const QWidget *w = Grid->parentWidget(); w && w != Window; w = w->parentWidget())
        if (dynamic_cast<const TDataWindow *>(w))
            return true;
    return false;
}

} // namespace

TDataWindow::TDataWindow(QWidget *Window, TIBDatabase *Database)
    : CloseQuestion(QStringLiteral("Данные были изменены, закрыть без сохранения?")), FWindow(Window)
{
    if (!Database && DBModule)
        Database = &DBModule->IBDatabase;
    // Every data window tabs through its controls in reading order.
    if (Window)
        UseReadingOrder(Window);
    IBTransactionRW =
        std::make_unique<TIBTransaction>(Database, QStringList{"read_committed", "rec_version", "nowait"});
}

TDataWindow::~TDataWindow()
{
    SaveLayouts();
    DropWork();
    // The data sets and queries let go of the transaction before it goes.
    for (const QPointer<TIBDataSet> &ds : FDataSets)
        delete ds.data();
    FQueries.clear();
    IBTransactionRW.reset();
}

TIBDataSet *TDataWindow::NewDataSet(const QString &SelectSQL)
{
    auto *ds = new TIBDataSet(IBTransactionRW->DefaultDatabase(), IBTransactionRW.get(), FWindow);
    ds->SelectSQL = SelectSQL;
    FDataSets.append(ds);
    return ds;
}

TIBQuery *TDataWindow::NewQuery(const QString &SQL)
{
    // Each query sits behind its own unique_ptr, so the pointer handed out stays valid when the
    // vector grows, until the destructor clears the list.
    FQueries.push_back(std::make_unique<TIBQuery>(IBTransactionRW->DefaultDatabase(), IBTransactionRW.get()));
    TIBQuery *q = FQueries.back().get();
    if (!SQL.isEmpty())
        q->SetSQL(SQL);
    return q;
}

void TDataWindow::StartWork()
{
    IBTransactionRW->EnsureStarted();
}

void TDataWindow::PostEdits()
{
    for (const QPointer<TIBDataSet> &ds : FDataSets)
        if (ds && ds->Active())
            ds->CheckBrowseMode();
}

void TDataWindow::SaveWork(bool KeepOpen)
{
    // An exception from posting leaves before the commit, so the transaction stays open and
    // nothing is committed by halves.
    PostEdits();
    if (IBTransactionRW->InTransaction()) {
        if (KeepOpen)
            IBTransactionRW->CommitRetaining();
        else
            IBTransactionRW->Commit();
    }
}

void TDataWindow::DropWork() noexcept
{
    TIBTransactionScope::RollbackQuietly(*IBTransactionRW);
}

bool TDataWindow::IsChanged() const
{
    if (Modified)
        return true;
    for (const QPointer<TIBDataSet> &ds : FDataSets)
        if (ds && Changing(ds))
            return true;
    return false;
}

bool TDataWindow::IsBusy() const
{
    return TBusyGuard::IsBusy(FWindow);
}

bool TDataWindow::ConfirmClose()
{
    // Tested before the termination request, so running work refuses the close even while the
    // program is being ended.
    if (IsBusy())
        return false;
    // The program is closing on a termination request: what was not saved is dropped without a question.
    if (TerminationRequest::Requested())
        return true;
    return !IsChanged() || Dialogs::AskYesNo(CloseQuestion, FWindow, QString(), Dialogs::Button::No);
}

QString TDataWindow::LayoutSection() const
{
    return FWindow->objectName();
}

void TDataWindow::RestoreLayouts(const QList<QWidget *> &Grids)
{
    QList<QWidget *> grids = Grids;
    if (grids.isEmpty())
        for (QWidget *w : FWindow->findChildren<QWidget *>())
            if (dynamic_cast<TStoredLayout *>(w) && !w->objectName().isEmpty() && !InNestedWindow(w, FWindow))
                grids.append(w);
    // A second call replaces the kept list instead of adding to it.
    FLayoutGrids.clear();
    for (QWidget *grid : grids) {
        auto *layout = dynamic_cast<TStoredLayout *>(grid);
        if (!layout)
            continue;
        // Kept even when GlobalVars is null and nothing can be restored yet.
        FLayoutGrids.append(grid);
        if (GlobalVars)
            layout->RestoreLayout(GlobalVars->IniPropStorageManEh, LayoutSection());
    }
}

void TDataWindow::SaveLayouts() const noexcept
{
    if (!GlobalVars)
        return;
    try {
        for (const QPointer<QWidget> &grid : FLayoutGrids)
            if (auto *layout = dynamic_cast<TStoredLayout *>(grid.data()))
                layout->SaveLayout(GlobalVars->IniPropStorageManEh, LayoutSection());
    } catch (const std::exception &e) {
        // Writing the log can throw too, and an exception leaving a noexcept function would end
        // the program.
        try {
            GlobalVars->WriteErrorLog(LayoutSection(), QStringLiteral("SaveLayouts"), QString::fromUtf8(e.what()));
        } catch (...) {
        }
    } catch (...) {
    }
}

/*
 * Lists the invoices of a period in a grid, filtered by point and supplier, and starts their
 * creation, editing, deletion and printing. The constructor only builds the window; Init then
 * loads the filter, runs the query and returns to the invoice remembered in GlobalVars. A change
 * of filter leads to RefreshJornal, which reopens the query and restores the current row. An
 * opened document lies in the same parent and reports back through OnShown and OnClosed, which
 * hide and show the journal's panel.
 */
#include "receiving/NaklJornalFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/MainWindow.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBGridPrinter.h"
#include "core/grid/DBLinksUnit.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/grid/JornalFilter.h"
#include "core/ib/IBDataSet.h"
#include "receiving/NaklDocFormUnit.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// A QPointer, so it turns null by itself once the window is destroyed.
QPointer<TNaklJornalForm> NaklJornalForm;

namespace {
const QString ModuleName = QStringLiteral("NaklJornalFormUnit");

// Zero switches a filter off: with inp = 0 and ins = 5, supplier 5's invoices for every point are
// listed. Both end dates are included. The outer joins keep an invoice whose point or supplier row
// is missing; its name and colour are then null.
const QString JornalSQL = QStringLiteral(
    "select\n"
    "    nakl_header.id,\n"
    "    nakl_header.docnom,\n"
    "    nakl_header.docdate,\n"
    "    nakl_header.comment,\n"
    "    nakl_header.pointid,\n"
    "    points.name pointname,\n"
    "    nakl_header.supplierid,\n"
    "    supplier.name suppliername,\n"
    "    supplier.color,\n"
    "    nakl_header.indate,\n"
    "    nakl_header.innom,\n"
    "    nakl_header.incomment,\n"
    "    nakl_header.nsum naklsum\n"
    "from nakl_header\n"
    "   left outer join points on (nakl_header.pointid = points.id)\n"
    "   left outer join supplier on (nakl_header.supplierid = supplier.id)\n"
    "where\n"
    "        ( nakl_header.docdate between :ind1 and :ind2)\n"
    "   and \n"
    "        (( nakl_header.pointid = :inp) or (:inp =0))\n"
    "  and \n"
    "        ((nakl_header.supplierid = :ins) or (:ins =0))\n"
    "order by nakl_header.docdate, nakl_header.docnom");
} // namespace

TNaklJornalForm::TNaklJornalForm(QWidget *Owner, QWidget *Parent) : TDockedForm(Owner, Parent), ParentControl(Parent)
{
    setObjectName(QStringLiteral("NaklJornalForm"));
    CaptionSection = QStringLiteral("ЖУРНАЛ НАКЛАДНЫХ");

    // The journal only reads, so it uses the read transaction; deletion goes through TNaklDocForm.
    IBQueryJornal = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    IBQueryJornal->SelectSQL = JornalSQL;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PanelJornal = new QWidget(this);
    outer->addWidget(PanelJornal);
    auto *layout = new QVBoxLayout(PanelJornal);

    ADDDoc = NewAction(this, "ADDDoc", "Новый", "Ввести новый документ", &TNaklJornalForm::ADDDocExecute);
    EDITDoc = NewAction(this, "EDITDoc", "Редактировать", "Редактировать документ", &TNaklJornalForm::EDITDocExecute);
    DELETEDoc = NewAction(this, "DELETEDoc", "Удалить", "Удалить документ", &TNaklJornalForm::DELETEDocExecute);
    GRIGSetUp = NewAction(this, "GRIGSetUp", "Настройка", "Настройка видимости колонок", [this] { ShowGridSetup(DBGridEh1); });
    Print = NewAction(this, "Print", "Печать", "Печать", &TNaklJornalForm::PrintExecute);
    CloseJornal = NewAction(this, "CloseJornal", "Закрыть", "Закрыть журнал", &TNaklJornalForm::CloseJornalExecute);
    EscapeAction = CloseJornal;

    auto *bar = new QToolBar(PanelJornal);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({ADDDoc, EDITDoc, DELETEDoc, GRIGSetUp, Print, CloseJornal});
    layout->addWidget(bar);

    // The panel receives pointers to the GlobalVars fields, so these must outlive it.
    FilterPanel = new TJornalFilter({&GlobalVars->NaklJornalPointID, &GlobalVars->NaklJornalSupplierID,
                                     &GlobalVars->NaklJornalBeginningDate, &GlobalVars->NaklJornalEndDate},
                                    PanelJornal);
    DBLookupComboBoxPoints = FilterPanel->DBLookupComboBoxPoints;
    DBLookupComboBoxSuppliers = FilterPanel->DBLookupComboBoxSuppliers;
    DateTimePicker1 = FilterPanel->DateTimePicker1;
    DateTimePicker2 = FilterPanel->DateTimePicker2;
    CLEARSelPoint = FilterPanel->CLEARSelPoint;
    CLEARSelSupplier = FilterPanel->CLEARSelSupplier;
    connect(FilterPanel, &TJornalFilter::Changed, this, &TNaklJornalForm::RefreshJornal);
    layout->addWidget(FilterPanel);

    DBGridEh1 = new TDBGrid(PanelJornal);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->SetMultiLineTitles(true);
    const QList<QPair<QString, QString>> columns = {
        {"DOCNOM", "Номер"},      {"DOCDATE", "Дата"},      {"POINTNAME", "Получатель"},
        {"SUPPLIERNAME", "Поставщик"}, {"NAKLSUM", "Сумма"}, {"COMMENT", "Примечание"},
        {"INDATE", "Вх.Дата"},    {"INNOM", "Вх.Номер"},    {"INCOMMENT", "Вх.Примечание"},
    };
    for (const auto &[field, title] : columns) {
        // The reference lets the sum column be adjusted in place, before ColumnsChanged is called
        // once for the whole set.
        TDBGridColumn &c = DBGridEh1->AddColumn(field, title, 100);
        if (field == "NAKLSUM") {
            c.Money = true;
            c.Footer = TFooterKind::Sum;
        }
    }
    DBGridEh1->ColumnsChanged();
    DBGridEh1->SetDataSet(IBQueryJornal);
    DBGridEh1->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &, TCellParams &params) {
        const QVariant color = grid.FieldValue(row, QStringLiteral("COLOR"));
        if (color.isValid())
            params.TextColor = ColorFromBGR(color.toInt());
    };
    DBGridEh1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGridEh1->addActions({ADDDoc, EDITDoc, DELETEDoc, GRIGSetUp, Print});
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { EDITDocExecute(); });
    DBGridEh1->OnKeyDown = RecordKeys([this] { EDITDocExecute(); }, [this] { ADDDocExecute(); },
                                      [this] { DELETEDocExecute(); });
    layout->addWidget(DBGridEh1, 1);

    // A layout that can't be restored is reported, and the window still opens.
    try {
        RestoreLayouts({DBGridEh1});
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("FormCreate"), e);
    }
}

// The document belongs to Owner and ParentControl rather than to this window, so it has to be
// deleted here explicitly.
TNaklJornalForm::~TNaklJornalForm()
{
    // A document still open goes first (its changes dropped); it must not call back into this window.
    if (NaklDocForm) {
        NaklDocForm->OnClosed = nullptr;
        NaklDocForm->OnShown = nullptr;
        delete NaklDocForm.data();
    }
    // Stored for the next Init. The dataset is a child of this window and still exists here, since
    // Qt deletes children after this body.
    if (GlobalVars)
        GlobalVars->NaklJornalID = CurrentID();
    // The global pointer is cleared only if it still refers to this window, so a newer journal
    // keeps its own.
    if (NaklJornalForm == this)
        NaklJornalForm = nullptr;
}

void TNaklJornalForm::ReportError(const QString &Routine, const std::exception &e)
{
    ReportDBError(ModuleName, Routine, e, this);
}

// Callers treat 0 as "no invoice selected".
int TNaklJornalForm::CurrentID() const { return IBQueryJornal->CurrentInteger(QStringLiteral("ID")); }

bool TNaklJornalForm::Init()
{
    // Holds back RefreshJornal while the lists are being filled, so a change signalled by the
    // panel runs no query. It must be cleared before the calls below, which would otherwise return
    // at once, and also on failure, or the journal would never refresh again.
    Loading = true;
    try {
        // A stored filter whose row is gone shows nothing but still filters.
        FilterPanel->Load(QStringLiteral("select ID, NAME from POINTS order by name"),
                          QStringLiteral("select ID, NAME from SUPPLIER order by name"), true);
        Loading = false;
        RefreshJornal();
        LocateNakl(GlobalVars->NaklJornalID);
        return true;
    } catch (const std::exception &e) {
        Loading = false;
        ReportError(QStringLiteral("Init"), e);
        return false;
    }
}

// Keeps the user's place across a reopen. If invoice 42 was current and still matches the filter,
// it is current again; if it was deleted or now falls outside the period, the last row is taken,
// which is the latest date by the query's order.
void TNaklJornalForm::RefreshJornal()
{
    if (Loading)
        return;
    DBGridEh1->setEnabled(false);
    // The guard enables the grid again on every way out, errors included.
    const auto enable = qScopeGuard([this] { DBGridEh1->setEnabled(true); });
    try {
        // Read before Close, which would lose the current row.
        const int remembered = CurrentID();
        IBQueryJornal->Close();
        FilterPanel->SetParams(IBQueryJornal);
        IBQueryJornal->Open();
        if (remembered == 0 || !IBQueryJornal->Locate(QStringLiteral("ID"), remembered))
            IBQueryJornal->Last();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("RefreshJornal"), e);
    }
}

void TNaklJornalForm::LocateNakl(int ID)
{
    if (Loading)
        return;
    try {
        if (IBQueryJornal->Active())
            IBQueryJornal->Locate(QStringLiteral("ID"), ID);
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("LocateNakl"), e);
    }
}

void TNaklJornalForm::DocClosed()
{
    SetMainCaption(QStringLiteral("ЖУРНАЛ НАКЛАДНЫХ"));
    PanelJornal->show();
    FocusKeys();
}

// The document covers the journal in the same panel.
void TNaklJornalForm::DocShown() { PanelJornal->hide(); }

// The callbacks are set before the document is loaded and shown. It is shown only after NewNakl or
// EditNakl succeeds; otherwise it is deleted, which also nulls NaklDocForm, and the journal stays
// as it was.
void TNaklJornalForm::OpenDoc(bool New)
{
    const int id = CurrentID();
    // Only editing needs a selected row; a new invoice can be started from an empty journal.
    if (!New && id == 0) {
        Dialogs::ShowError(QStringLiteral("Не выбран документ"), this);
        return;
    }
    NaklDocForm = new TNaklDocForm(Owner(), ParentControl);
    NaklDocForm->OnClosed = [this] { DocClosed(); };
    NaklDocForm->OnShown = [this] { DocShown(); };
    const bool ok = New ? NaklDocForm->NewNakl() : NaklDocForm->EditNakl(id);
    if (ok)
        NaklDocForm->show();
    else
        delete NaklDocForm.data();
}

void TNaklJornalForm::ADDDocExecute() { OpenDoc(true); }

void TNaklJornalForm::EDITDocExecute() { OpenDoc(false); }

void TNaklJornalForm::DELETEDocExecute()
{
    // The ID is taken before the cursor moves. With rows 7, 8, 9 and 8 current, id keeps 8, the
    // cursor goes to 9, and RefreshJornal remembers 9 and finds it again.
    const int id = CurrentID();
    if (id == 0) {
        Dialogs::ShowError(QStringLiteral("Не выбран документ"), this);
        return;
    }
    if (!Dialogs::AskYesNo(QStringLiteral("Удалить документ?"), this))
        return;
    {
        DBGridEh1->setEnabled(false);
        const auto enable = qScopeGuard([this] { DBGridEh1->setEnabled(true); });
        // The neighbour below, or above for the last row, stays current after the refresh.
        IBQueryJornal->MoveToNeighbour();
    }
    {
        // A document that is never shown does the deletion. The block destroys it before the
        // journal is read again.
        TNaklDocForm doc(Owner(), ParentControl);
        doc.DeleteNakl(id);
    }
    RefreshJornal();
}

QStringList TNaklJornalForm::RegisterHeader() const
{
    return FilterPanel->RegisterHeader();
}

void TNaklJornalForm::PrintExecute()
{
    TDBGridPrinter printer(DBGridEh1);
    printer.Title = QStringLiteral("Реестр накладных");
    printer.CenterHeader = {QStringLiteral("Реестр накладных")};
    printer.LeftHeader = RegisterHeader();
    printer.Preview(this);
}

// An open document is asked first, and its refusal keeps the journal open too. If it agrees, it is
// deleted here, so the caller can go on to close the journal.
bool TNaklJornalForm::FormCloseQuery()
{
    if (NaklDocForm) {
        if (!NaklDocForm->FormCloseQuery())
            return false;
        delete NaklDocForm.data();
    }
    return true;
}

void TNaklJornalForm::CloseJornalExecute()
{
    if (!FormCloseQuery())
        return;
    hide();
    // Deferred because this runs from an action the window itself owns; deleting at once would
    // destroy that action during its own signal. Hiding first makes the window vanish immediately.
    deleteLater();
}

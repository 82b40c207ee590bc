/*
 * Shows the orders of a period as a journal in two views, one row per whole order or one row per
 * supplier part, and starts the work on them. Both views have their own query, grid and page, and
 * the page being shown decides which query, grid and current row the other methods use. The filter
 * panel supplies the query parameters, and RefreshJornal closes and reopens the query, keeping the
 * current row where it can. Init has to follow construction, because it loads the filters and does
 * the first read. Documents open through OpenDocument in the same parent panel, with hooks that
 * hide the journal and bring it back. The destructor stores the current order and view in
 * GlobalVars, where the next Init reads them.
 */
#include "orders/OrderJornalFormUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/MainWindow.h"
#include "core/Money.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBGridPrinter.h"
#include "core/grid/JornalFilter.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/ib/IBDataSet.h"
#include "orders/OrderDocFormUnit.h"
#include "orders/UniteOrderFormUnit.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TOrderJornalForm> OrderJornalForm;

namespace {
const QString JornalModule = QStringLiteral("OrderJornalFormUnit");
const QString JornalCaption = QStringLiteral("ЖУРНАЛ ЗАКАЗОВ");

// Both views read the orders of the period first (the outer joins keep the engine to that order) and take
// each part's kept amount (ORDER_HEADER.ORDERSUM, the sum of its lines as MoneySumSql sums them); a part
// without lines is not listed.
const QString PartHasLines = QStringLiteral(
    "   and  exists (select 1 from order_body where (order_body.orderid = order_header.orderid)\n"
    "                and (order_body.supplierid = order_header.supplierid))\n");

// One row per order. A filter parameter of 0 switches that filter off. The supplier and status
// conditions drop parts before the grouping, so they narrow ZSUM as well as the list: an order
// with parts of 100 from supplier 3 and 50 from supplier 7 shows 150 unfiltered, but 100 with :ins
// = 3. The sort puts the newest order in the last row, which is where RefreshJornal and
// LocateOrder fall back to.
const QString SummarySQL = QStringLiteral(
    "select\n"
    "    order_summary.id,\n"
    "    order_summary.pointid,\n"
    "    order_summary.docnom,\n"
    "    order_summary.docdate,\n"
    "    order_summary.doctime,\n"
    "    order_summary.comment,\n"
    "    points.name pointname,\n"
    "    ") + MoneySumSql(QStringLiteral("order_header.ordersum")) + QStringLiteral(" zsum\n"
    "from order_summary\n"
    "   left outer join order_header on (order_header.orderid = order_summary.id)\n"
    "   left outer join points on (order_summary.pointid = points.id)\n"
    "where\n"
    "        ( order_summary.docdate between :ind1 and :ind2)\n"
    "   and  ((order_summary.pointid = :inp)  or (:inp = 0))\n"
    "   and  ((order_header.supplierid = :ins) or   (:ins = 0))\n"
    "   and  ((order_header.statusid = :inst) or (:inst =0))\n") + PartHasLines + QStringLiteral(
    "group by order_summary.id, order_summary.pointid, order_summary.docnom, order_summary.docdate,\n"
    "   order_summary.doctime, order_summary.comment, points.name\n"
    "order by order_summary.docdate, order_summary.doctime, order_summary.id");

// One row per supplier part. ID is here the part's own key and the order's key is ORDERID, so code
// that needs the order must not read ID in this view. The parameters have the same names as in
// SummarySQL, which lets FilterPanel->SetParams serve either query.
const QString HeaderSQL = QStringLiteral(
    "select\n"
    "    order_header.id,\n"
    "    order_header.orderid,\n"
    "    order_header.supplierid,\n"
    "    order_header.statusid,\n"
    "    order_header.comment,\n"
    "    order_header.pricedate,\n"
    "    order_header.pricetime,\n"
    "    order_header.sentdate,\n"
    "    order_header.senttime,\n"
    "    order_header.acceptdate,\n"
    "    order_header.accepttime,\n"
    "    order_summary.docnom,\n"
    "    order_summary.docdate,\n"
    "    order_summary.doctime,\n"
    "    order_summary.pointid,\n"
    "    order_status.statusname,\n"
    "    points.name pointname,\n"
    "    supplier.name suppliername,\n"
    "    supplier.color,\n"
    "    ") + MoneySql(QStringLiteral("order_header.ordersum")) + QStringLiteral(" ordersum\n"
    "from order_summary\n"
    "   left outer join order_header on (order_header.orderid = order_summary.id)\n"
    "   left outer join order_status on (order_header.statusid = order_status.id)\n"
    "   left outer join points on (order_summary.pointid = points.id)\n"
    "   left outer join supplier on (order_header.supplierid = supplier.id)\n"
    "where\n"
    "        ( order_summary.docdate between :ind1 and :ind2)\n"
    "   and  ((order_summary.pointid = :inp)  or (:inp = 0))\n"
    "   and  ((order_header.supplierid = :ins) or (:ins =0))\n"
    "   and  ((order_header.statusid = :inst) or (:inst =0))\n") + PartHasLines + QStringLiteral(
    "order by order_summary.docdate, order_summary.doctime, order_summary.docnom");

} // namespace

TOrderJornalForm::TOrderJornalForm(QWidget *Owner, QWidget *Parent) : TDockedForm(Owner, Parent), ParentControl(Parent)
{
    setObjectName(QStringLiteral("OrderJornalForm"));
    CaptionSection = JornalCaption;

    // Both queries read through the shared read transaction, while a document works in its own;
    // what a document stores reaches the journal when the query is opened again.
    IBQuerySummary = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    IBQuerySummary->SelectSQL = SummarySQL;
    IBQueryHeader = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    IBQueryHeader->SelectSQL = HeaderSQL;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PanelJornal = new QWidget(this);
    outer->addWidget(PanelJornal);
    auto *layout = new QVBoxLayout(PanelJornal);

    DocNEW = NewAction(this, "DocNEW", "Новый заказ", "Новый документ", &TOrderJornalForm::DocNEWExecute);
    DocEDIT = NewAction(this, "DocEDIT", "Редактировать", "Редактировать документ", &TOrderJornalForm::DocEDITExecute);
    DocCOPY = NewAction(this, "DocCOPY", "Копировать", "Создать копию документа", &TOrderJornalForm::DocCOPYExecute);
    DocUNITE = NewAction(this, "DocUNITE", "Объединить", "Объединить несколько заказов в один",
                         &TOrderJornalForm::DocUNITEExecute);
    DocDELETE = NewAction(this, "DocDELETE", "Удалить", "Удалить документ", &TOrderJornalForm::DocDELETEExecute);
    DGIDSetUp = NewAction(this, "DGIDSetUp", "Настройка", "Настройка видимости колонок",
                          [this] { ShowGridSetup(CurrentGrid()); });
    Print = NewAction(this, "Print", "Печать", "Печать", &TOrderJornalForm::PrintExecute);
    CLOSEJornal = NewAction(this, "CLOSEJornal", "Закрыть", "Закрыть журнал", &TOrderJornalForm::CLOSEJornalExecute);
    EscapeAction = CLOSEJornal;

    auto *bar = new QToolBar(PanelJornal);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({DocNEW, DocEDIT, DocCOPY, DocUNITE, DocDELETE, DGIDSetUp, Print, CLOSEJornal});
    // The button is looked up for the blinking timer. The cast gives null when the toolbar made
    // another kind of widget, hence the test in the timer's handler.
    ToolButtonNew = qobject_cast<QToolButton *>(bar->widgetForAction(DocNEW));
    layout->addWidget(bar);

    // Filters and view.
    auto *top = new QHBoxLayout;
    // The panel gets the addresses of the journal's own settings, in the order point, supplier,
    // start date, end date, status. Swapping two of the same type would still compile and mix up
    // the filters.
    FilterPanel = new TJornalFilter({&GlobalVars->OrderJornalPointID, &GlobalVars->OrderJornalSupplierID,
                                     &GlobalVars->OrderJornalBeginningDate, &GlobalVars->OrderJornalEndDate,
                                     &GlobalVars->FOrderJornalStatusID},
                                    PanelJornal);
    // These members are shortcuts to the panel's own widgets, not further controls.
    DBLookupComboBoxPoints = FilterPanel->DBLookupComboBoxPoints;
    DBLookupComboBoxSuppliers = FilterPanel->DBLookupComboBoxSuppliers;
    DBLookupComboBoxStatus = FilterPanel->DBLookupComboBoxStatus;
    DateTimePicker1 = FilterPanel->DateTimePicker1;
    DateTimePicker2 = FilterPanel->DateTimePicker2;
    FltPointClear = FilterPanel->CLEARSelPoint;
    FltSupplierClear = FilterPanel->CLEARSelSupplier;
    FltStatusClear = FilterPanel->CLEARSelStatus;
    DBLookupComboBoxPoints->setToolTip(QStringLiteral("Фильтр по получателю"));
    DBLookupComboBoxSuppliers->setToolTip(QStringLiteral("Фильтр по поставщику"));
    DBLookupComboBoxStatus->setToolTip(QStringLiteral("Фильтр по статусу документа"));
    DateTimePicker1->setToolTip(QStringLiteral("Начало периода отбора журнала"));
    DateTimePicker2->setToolTip(QStringLiteral("Конец периода отбора журнала"));
    connect(FilterPanel, &TJornalFilter::Changed, this, &TOrderJornalForm::RefreshJornal);
    top->addWidget(FilterPanel, 1);

    auto *view = new QGroupBox(QStringLiteral("Вид журнала"), PanelJornal);
    auto *vl = new QVBoxLayout(view);
    RadioGroup1 = new QButtonGroup(this);
    auto *r0 = new QRadioButton(QStringLiteral("Общие заказы"), view);
    auto *r1 = new QRadioButton(QStringLiteral("Заказы по поставщикам"), view);
    // The button IDs are the view constants themselves, so the clicked ID can go straight to
    // SetView.
    RadioGroup1->addButton(r0, SummaryView);
    RadioGroup1->addButton(r1, SupplierView);
    vl->addWidget(r0);
    vl->addWidget(r1);
    top->addWidget(view);
    layout->addLayout(top);

    // idClicked comes from clicks and not from setChecked, so SetView and Init can set the button
    // without starting a second switch.
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int id) {
        if (!Loading)
            SetView(id);
    });

    // The two views; their tabs are not shown, the selector switches them.
    PageControl1 = new QStackedWidget(PanelJornal);
    TabSheet3 = new QWidget;
    TabSheet4 = new QWidget;
    // The order of the pages matters: View() takes index 1 for the supplier view and any other
    // index for the summary.
    PageControl1->addWidget(TabSheet3);
    PageControl1->addWidget(TabSheet4);
    layout->addWidget(PageControl1, 1);

    DBGridEh1 = NewGrid(TabSheet3, QStringLiteral("DBGridEh1"));
    const QList<QPair<QString, QString>> summaryColumns = {
        {"DOCNOM", "Номер"}, {"DOCDATE", "Дата"},       {"POINTNAME", "Получатель"},
        {"ZSUM", "Сумма"},   {"COMMENT", "Примечание"}, {"DOCTIME", "Время"},
    };
    for (const auto &[field, title] : summaryColumns) {
        TDBGridColumn &c = DBGridEh1->AddColumn(field, title, field == "POINTNAME" || field == "COMMENT" ? 200 : 90);
        if (field == "ZSUM")
            c.Footer = TFooterKind::Sum;
    }
    DBGridEh1->SetMoneyColumns({"ZSUM"});
    DBGridEh1->SetDataSet(IBQuerySummary);
    // These actions form the grid's context menu. DocUNITE is left out because uniting is enabled
    // in the supplier view alone.
    DBGridEh1->addActions({DocNEW, DocEDIT, DocCOPY, DocDELETE, DGIDSetUp, Print});

    DBGridEh2 = NewGrid(TabSheet4, QStringLiteral("DBGridEh2"));
    const QList<QPair<QString, QString>> headerColumns = {
        {"DOCNOM", "Номер"},
        {"DOCDATE", "Дата создания"},
        {"DOCTIME", "Время создания"},
        {"STATUSID", "Статус"},
        {"POINTNAME", "Получатель"},
        {"SUPPLIERNAME", "Поставщик"},
        {"ORDERSUM", "Сумма"},
        {"SENTDATE", "Дата отправки"},
        {"SENTTIME", "Время отправки"},
        {"ACCEPTDATE", "Дата подтверждения"},
        {"ACCEPTTIME", "Время подтверждения"},
        {"COMMENT", "Примечание (для поставщика)"},
    };
    for (const auto &[field, title] : headerColumns) {
        TDBGridColumn &c = DBGridEh2->AddColumn(field, title, field == "SUPPLIERNAME" || field == "COMMENT" ? 200 : 90);
        if (field == "ORDERSUM")
            c.Footer = TFooterKind::Sum;
        if (field == "STATUSID") {
            // Statuses 1 to 4 as pictures.
            c.Width = 16;
            // The title is turned because the column is just 16 pixels wide, enough for a picture
            // but not for a word.
            c.VerticalTitle = true;
            c.Images = {style()->standardIcon(QStyle::SP_FileDialogContentsView),
                        style()->standardIcon(QStyle::SP_DialogApplyButton),
                        style()->standardIcon(QStyle::SP_ArrowForward),
                        style()->standardIcon(QStyle::SP_DialogYesButton)};
            // Maps the status value to a position in Images, which counts from 0: status 3 takes
            // picture 2, the forward arrow.
            c.ImageIndexes = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
            // An empty text keeps the status number from being written beside its picture.
            c.OnGetText = [](int, const QVariant &) { return QString(); };
        }
    }
    DBGridEh2->SetMoneyColumns({"ORDERSUM"});
    DBGridEh2->SetDataSet(IBQueryHeader);
    DBGridEh2->addActions({DocNEW, DocEDIT, DocCOPY, DocUNITE, DocDELETE, DGIDSetUp, Print});
    // The supplier's colour goes to the text and the grey to the background, so a row can show
    // both. All rows of the current order turn grey, which makes its parts recognisable even when
    // parts of other orders stand between them.
    DBGridEh2->OnGetCellParams = [this](TDBGrid &grid, int row, const TDBGridColumn &, TCellParams &params) {
        const QVariant color = grid.FieldValue(row, QStringLiteral("COLOR"));
        if (color.isValid())
            params.TextColor = ColorFromBGR(color.toInt());
        if (HighlightOrderID != 0 && grid.FieldValue(row, QStringLiteral("ORDERID")).toInt() == HighlightOrderID)
            params.Background = ColorFromBGR(0xC0C0C0);
    };
    // Keeps HighlightOrderID in step with the current row, 0 when there is none. The whole
    // viewport is repainted because rows far from the cursor may gain or lose the grey. Moving
    // between two parts of the same order changes nothing and skips the repaint.
    connect(DBGridEh2, &TDBGrid::CurrentRowChanged, this, [this] {
        const int order = IBQueryHeader->Active() && !IBQueryHeader->IsEmpty()
                              ? IBQueryHeader->FieldByName(QStringLiteral("ORDERID")).AsInteger()
                              : 0;
        if (order != HighlightOrderID) {
            HighlightOrderID = order;
            DBGridEh2->viewport()->update();
        }
    });

    TimerBlink = new QTimer(this);
    TimerBlink->setInterval(500);
    connect(TimerBlink, &QTimer::timeout, this, [this] {
        if (ToolButtonNew)
            BlinkButton(ToolButtonNew, FBlinkOn);
    });
    TimerBlink->start();

    // Comes after both grids have their columns. A failure is reported and goes no further, since
    // an exception leaving the constructor would leave no window at all; the journal then keeps
    // the column widths set above.
    try {
        RestoreLayouts({DBGridEh1, DBGridEh2});
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("FormCreate"), e);
    }
}

TOrderJornalForm::~TOrderJornalForm()
{
    // A document still open goes first (its changes dropped); it must not call back into this window.
    if (OrderDocForm) {
        OrderDocForm->OnClosed = nullptr;
        OrderDocForm->OnShown = nullptr;
        delete OrderDocForm.data();
    }
    // The queries and pages are children of this window and are deleted after this body, so the
    // current row can still be read here. GlobalVars may already be gone, hence the test.
    if (GlobalVars) {
        GlobalVars->OrderJornalID = CurrentOrderID();
        GlobalVars->OrderJornalMode = View();
    }
    // Cleared before the base destructors run, and just when it still points here, so that a
    // journal created in the meantime keeps its pointer.
    if (OrderJornalForm == this)
        OrderJornalForm = nullptr;
}

// Sets up what the two grids share: a double click and the record keys lead to the same edit, new
// and delete handlers as the actions. The context menu shows whatever actions the constructor adds
// to the grid afterwards.
TDBGrid *TOrderJornalForm::NewGrid(QWidget *Page, const QString &Name)
{
    auto *l = new QVBoxLayout(Page);
    l->setContentsMargins(0, 0, 0, 0);
    auto *grid = new TDBGrid(Page);
    grid->setObjectName(Name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { DocEDITExecute(); });
    grid->OnKeyDown = RecordKeys([this] { DocEDITExecute(); }, [this] { DocNEWExecute(); }, [this] { DocDELETEExecute(); });
    l->addWidget(grid);
    return grid;
}

void TOrderJornalForm::ReportError(const QString &Routine, const std::exception &e)
{
    ReportDBError(JornalModule, Routine, e, this);
}

// The page shown is the one record of the current view. CurrentQuery, CurrentGrid and the
// Current...ID methods follow it, so anything needed from the old view has to be read before the
// page is switched.
int TOrderJornalForm::View() const { return PageControl1->currentIndex() == 1 ? SupplierView : SummaryView; }

TIBDataSet *TOrderJornalForm::CurrentQuery() const { return View() == SupplierView ? IBQueryHeader : IBQuerySummary; }

TDBGrid *TOrderJornalForm::CurrentGrid() const { return View() == SupplierView ? DBGridEh2 : DBGridEh1; }

// The order's key under the cursor, 0 when the query is closed or empty; NeedOrder relies on that
// 0. The field differs by view because ID in HeaderSQL belongs to the part.
int TOrderJornalForm::CurrentOrderID() const
{
    TIBDataSet *q = CurrentQuery();
    if (!q->Active() || q->IsEmpty())
        return 0;
    return q->FieldByName(View() == SupplierView ? QStringLiteral("ORDERID") : QStringLiteral("ID")).AsInteger();
}

// In the summary view this is 0, which DeleteOrter takes as the whole order; in the supplier view
// the same action then concerns one part.
int TOrderJornalForm::CurrentSupplierID() const
{
    if (View() != SupplierView || !IBQueryHeader->Active() || IBQueryHeader->IsEmpty())
        return 0;
    return IBQueryHeader->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger();
}

// Needs no choice of field, since both queries return the point as POINTID.
int TOrderJornalForm::CurrentPointID() const
{
    TIBDataSet *q = CurrentQuery();
    if (!q->Active() || q->IsEmpty())
        return 0;
    return q->FieldByName(QStringLiteral("POINTID")).AsInteger();
}

// Returns false when the filters or the view cannot be set up. A failed read of the orders is
// reported inside RefreshJornal and leaves the result true.
bool TOrderJornalForm::Init()
{
    // While this is set, RefreshJornal, LocateOrder and the view buttons do nothing, so loading
    // the filters cannot start reads with half of them filled.
    Loading = true;
    try {
        // A stored filter whose row is gone shows nothing but still filters.
        FilterPanel->Load(QStringLiteral("select ID,NAME from POINTS order by NAME"),
                          QStringLiteral("select ID,NAME from SUPPLIER order by name"), true,
                          QStringLiteral("select ID, STATUSNAME NAME\nfrom ORDER_STATUS"));
        // Any stored mode other than SupplierView opens the summary.
        const int view = GlobalVars->OrderJornalMode == SupplierView ? SupplierView : SummaryView;
        RadioGroup1->button(view)->setChecked(true);
        // The constant serves directly as page index here, which holds as long as SummaryView is 0
        // and SupplierView is 1.
        PageControl1->setCurrentIndex(view);
        DocUNITE->setEnabled(view == SupplierView);
        // Has to be cleared before the next two calls, which would otherwise return at once.
        Loading = false;
        RefreshJornal();
        LocateOrder(GlobalVars->OrderJornalID, 0);
        return true;
    } catch (const std::exception &e) {
        // Cleared on failure too, or the window would ignore its filters and view buttons from
        // then on.
        Loading = false;
        ReportError(QStringLiteral("Init"), e);
        return false;
    }
}

void TOrderJornalForm::RefreshJornal()
{
    if (Loading)
        return;
    TIBDataSet *q = CurrentQuery();
    TDBGrid *grid = CurrentGrid();
    grid->setEnabled(false);
    // Enables the grid again on every way out, a failed read included.
    const auto enable = qScopeGuard([grid] { grid->setEnabled(true); });
    try {
        const TBusyLoad busy(this);
        // Read before Close, while there still is a current row. The ID is the query's own key, an
        // order in the summary and a part in the supplier view, so the cursor returns to the very
        // part and not merely to its order.
        const int remembered = q->Active() && !q->IsEmpty() ? q->FieldByName(QStringLiteral("ID")).AsInteger() : 0;
        q->Close();
        FilterPanel->SetParams(q);
        q->Open();
        // When nothing was current, or the row has been deleted or filtered out, the cursor goes
        // to the last row, the latest by date and time.
        if (remembered == 0 || !q->Locate(QStringLiteral("ID"), remembered))
            q->Last();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("RefreshJornal"), e);
    }
}

// Makes an order current in either view. With SupplierID the supplier view looks for that very
// part, with 0 for any part of the order; the summary ignores SupplierID, having one row per
// order. An order that is not listed, or an OrderID of 0, ends on the last row.
void TOrderJornalForm::LocateOrder(int OrderID, int SupplierID)
{
    if (Loading)
        return;
    try {
        TIBDataSet *q = CurrentQuery();
        if (!q->Active())
            return;
        bool found;
        if (View() == SummaryView)
            found = q->Locate(QStringLiteral("ID"), OrderID);
        else if (SupplierID != 0)
            found = q->Locate(QStringLiteral("ORDERID;SUPPLIERID"), QVariantList{OrderID, SupplierID});
        else
            found = q->Locate(QStringLiteral("ORDERID"), OrderID);
        if (!found)
            q->Last();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("LocateOrder"), e);
    }
}

void TOrderJornalForm::SetView(int NewView)
{
    if (NewView == View())
        return;
    // Taken before the page changes, because CurrentOrderID reads from the view being shown.
    const int order = CurrentOrderID();
    PageControl1->setCurrentIndex(NewView == SupplierView ? 1 : 0);
    if (QAbstractButton *b = RadioGroup1->button(NewView))
        b->setChecked(true);
    DocUNITE->setEnabled(NewView == SupplierView);
    RefreshJornal();
    // RefreshJornal has returned to the row this view had when it was last shown; this moves on to
    // the order that was current in the view just left.
    LocateOrder(order, 0);
}

void TOrderJornalForm::SetPointFilter(int ID) { FilterPanel->SetPointFilter(ID); }

void TOrderJornalForm::SetSupplierFilter(int ID) { FilterPanel->SetSupplierFilter(ID); }

void TOrderJornalForm::SetStatusFilter(int ID) { FilterPanel->SetStatusFilter(ID); }

void TOrderJornalForm::SetBeginningDate(const QDate &Date) { FilterPanel->SetBeginningDate(Date); }

void TOrderJornalForm::SetEndDate(const QDate &Date) { FilterPanel->SetEndDate(Date); }

// Runs through the document's OnClosed hook, which also fires when the document is merely hidden;
// the panel therefore comes back only if the document is gone or closing.
void TOrderJornalForm::DocClosed()
{
    SetMainCaption(JornalCaption);
    // Hidden for the price-list window, the document still covers the journal.
    if (!OrderDocForm || OrderDocForm->IsClosing())
        PanelJornal->show();
    FocusKeys();
}

// The document covers the journal in the same panel.
void TOrderJornalForm::DocShown() { PanelJornal->hide(); }

bool TOrderJornalForm::NeedOrder()
{
    if (CurrentOrderID() != 0)
        return true;
    Dialogs::ShowError(QStringLiteral("Не выбран документ"), this);
    return false;
}

// Creates the document window and lets Open fill it; the window is shown only on success. Open's
// failures have been reported by the document, so it is simply deleted, and the QPointer becomes
// null by itself. The hooks capture this window, so they must be cleared wherever the journal
// deletes an open document itself.
void TOrderJornalForm::OpenDocument(const std::function<bool(TOrderDocForm &)> &Open)
{
    OrderDocForm = new TOrderDocForm(Owner(), ParentControl);
    OrderDocForm->OnClosed = [this] { DocClosed(); };
    OrderDocForm->OnShown = [this] { DocShown(); };
    if (Open(*OrderDocForm)) {
        OrderDocForm->show();
        OrderDocForm->setFocus();
    } else {
        delete OrderDocForm.data();
    }
}

void TOrderJornalForm::DocNEWExecute()
{
    OpenDocument([](TOrderDocForm &doc) { return doc.OpenNewDoc() > 0; });
}

void TOrderJornalForm::DocEDITExecute()
{
    if (!NeedOrder())
        return;
    // In the supplier view the row's supplier goes along with the order; from the summary it is 0.
    const int order = CurrentOrderID();
    const int supplier = CurrentSupplierID();
    OpenDocument([order, supplier](TOrderDocForm &doc) { return doc.OpenDoc(order, supplier); });
}

void TOrderJornalForm::DocCOPYExecute()
{
    if (!NeedOrder())
        return;
    const int order = CurrentOrderID();
    const int supplier = CurrentSupplierID();
    OpenDocument([order, supplier](TOrderDocForm &doc) { return doc.OpenCopyDoc(order, supplier) != 0; });
}

void TOrderJornalForm::DocUNITEExecute()
{
    if (!NeedOrder())
        return;
    const int point = CurrentPointID();
    const int supplier = CurrentSupplierID();
    if (!UniteOrderForm)
        UniteOrderForm = new TUniteOrderForm(this);
    // The point and supplier of the current row are handed to the dialog and later to the new
    // document, so the row the user stands on decides both.
    UniteOrderForm->PointID = point;
    UniteOrderForm->SupplierID = supplier;
    QList<int> orders;
    const bool ok = UniteOrderForm->Init() == TUniteOrderForm::mrOk;
    // The list is copied out before the dialog is deleted. Deleting it also nulls UniteOrderForm,
    // so the next call builds a fresh dialog.
    if (ok)
        orders = UniteOrderForm->Orders;
    delete UniteOrderForm.data();
    // A confirmed dialog without chosen orders opens nothing, so no empty order is created.
    if (!ok || orders.isEmpty())
        return;
    OpenDocument([point, supplier, orders](TOrderDocForm &doc) { return doc.OpenUniteDoc(point, supplier, orders) != 0; });
}

void TOrderJornalForm::DocDELETEExecute()
{
    if (!NeedOrder())
        return;
    if (!Dialogs::AskYesNo(QStringLiteral("Удалить документ?"), this))
        return;
    // Both keys are read before MoveToNeighbour, after which the current row is another order or
    // part and the wrong one would be deleted.
    const int order = CurrentOrderID();
    const int supplier = CurrentSupplierID();
    {
        DBGridEh1->setEnabled(false);
        DBGridEh2->setEnabled(false);
        const auto enable = qScopeGuard([this] {
            DBGridEh1->setEnabled(true);
            DBGridEh2->setEnabled(true);
        });
        // The neighbour below, or above for the last row, stays current after the refresh.
        CurrentQuery()->MoveToNeighbour();
        // A document window that is never shown, used for its deletion and its own transaction. It
        // has no hooks, so the journal stays visible. At the end of the block it is destroyed
        // first, then the grids are enabled, and after that the journal is read again.
        TOrderDocForm doc(Owner(), ParentControl);
        doc.DeleteOrter(order, supplier);
    }
    RefreshJornal();
}

QStringList TOrderJornalForm::RegisterHeader() const { return FilterPanel->RegisterHeader(); }

// Prints the grid of the view being shown, with the lines the filter panel supplies as the left
// header.
void TOrderJornalForm::PrintExecute()
{
    TDBGridPrinter printer(CurrentGrid());
    printer.Title = QStringLiteral("Реестр заказов");
    printer.CenterHeader = {QStringLiteral("Реестр заказов")};
    printer.LeftHeader = RegisterHeader();
    printer.Preview(this);
}

// The open document decides first: if it refuses to close, the journal stays as well.
bool TOrderJornalForm::FormCloseQuery()
{
    if (OrderDocForm) {
        if (!OrderDocForm->FormCloseQuery())
            return false;
        // Without the hook DocClosed does not run, so the panel is shown here by hand; the journal
        // must be visible if the caller leaves it open after all.
        OrderDocForm->OnClosed = nullptr;
        delete OrderDocForm.data();
        PanelJornal->show();
    }
    return true;
}

void TOrderJornalForm::CLOSEJornalExecute()
{
    if (!FormCloseQuery())
        return;
    hide();
    // Deletion waits for the event loop because this runs from an action that belongs to the
    // window itself; deleting at once would destroy the sender in the middle of its signal. The
    // destructor then stores the current order and view.
    deleteLater();
}

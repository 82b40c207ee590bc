/*
 * Runs the order document window, where a summary row, one part per supplier and the goods lines
 * are read and written in the window's own transaction, IBTransactionRW. Opening goes from
 * StartDoc through OpenOrder to RefreshHEADER, which rebuilds the supplier tabs, then to
 * TabChange, which picks the part, and OpenLines, which reads its lines. Line edits, deletions and
 * status changes made in this window pass through WriteOrder, which holds the part as it was read
 * before anything is written. CommitRule then commits at once or marks the document modified,
 * depending on a setting. SaveDoc checks the whole order and commits it, while DropWork gives up
 * what was not committed.
 */
#include "orders/OrderDocFormUnit.h"
#include "orders/PriceListForOrderFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/InputBoxUnit.h"
#include "core/Money.h"
#include "core/MainWindow.h"
#include "core/NumberReader.h"
#include "core/RangeValidator.h"
#include "core/Strings.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBLinksUnit.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBError.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBStoredProc.h"
#include "orders/OrderDataModuleUnit.h"
#include "orders/OrderJornalFormUnit.h"
#include "orders/PFOrderUnit.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

QPointer<TOrderDocForm> OrderDocForm;
namespace {
// The price-list window docked in the document's place, working in the document's transaction.
TDockedForm *CreateOrderPriceList(TOrderDocForm &Doc, QWidget *Parent)
{
    auto *list = new TPriceListForOrderForm(&Doc, Parent);
    // Sharing the document's transaction lets the price list see lines that are not committed yet,
    // and whatever it changes is saved or dropped together with the document. SetTransaction,
    // SetOrder and SetPoint are called before the window is handed back, so it is never shown
    // without them.
    list->SetTransaction(Doc.IBTransactionRW.get());
    list->SetOrder(Doc.OrderID);
    list->SetPoint(Doc.IBQuerySUMMARY->CurrentInteger(QStringLiteral("POINTID")));
    // The callbacks keep a QPointer and not the reference, because they live in another window:
    // once the document is destroyed the pointer turns null and a late call does nothing.
    QPointer<TOrderDocForm> doc(&Doc);
    list->OnAddLine = [doc](int SupplierID, int GoodsID, int Quantity, double Price) {
        if (doc)
            doc->AddLine(SupplierID, GoodsID, Quantity, Price);
    };
    list->OnDeleteLine = [doc](int LineID) {
        if (doc)
            doc->DeleteLine(LineID);
    };
    return list;
}
} // namespace

// Links to other windows are replaceable function objects. Only the price list has a default here;
// the other two start empty, and the constructor hides ButtonNewPoint and disables LabelsPrint
// when their function is not set. They are read at construction, so a function assigned later does
// not bring the button back in an open window.
TOrderDocHandOvers TOrderDocForm::HandOvers{CreateOrderPriceList, {}, {}};

namespace {
const QString ModuleName = QStringLiteral("OrderDocFormUnit");
const QString SummaryTabCaption = QStringLiteral("Oбщий заказ (по всем поставщикам)"); // Latin "O" first

// The text stops inside an open parenthesis: OpenLines adds the supplier condition when a part is
// shown, then closes it and appends the sorting, so the text is not a complete statement by
// itself. The outer joins keep a line whose goods or supplier row no longer exists; with inner
// joins it would vanish from the grid while LineCount still counted it.
const QString LinesSelect = QStringLiteral(
    "select\n"
    "    order_body.id,\n"
    "    order_body.orderid,\n"
    "    order_body.supplierid,\n"
    "    order_body.goodsid,\n"
    "    pricelist.goodscode,\n"
    "    pricelist.goodsname,\n"
    "    pricelist.manufname,\n"
    "    pricelist.packing,\n"
    "    order_body.quantity,\n"
    "    order_body.price,\n"
    "    pricelist.wlife,\n"
    "    pricelist.inlastprice,\n"
    "    supplier.color,\n"
    "    supplier.name suppliername,\n"
    "    order_body.squantity,\n"
    "    order_body.sprice,\n"
    "    (order_body.sprice * order_body.squantity) sordsum,\n"
    "    (order_body.price * order_body.quantity) ordsum\n"
    "from order_body\n"
    "   left outer join pricelist on (order_body.goodsid = pricelist.id)\n"
    "   left outer join supplier on (order_body.supplierid = supplier.id)\n"
    "where\n"
    "   (\n"
    "      (order_body.orderid = :orderid)");

QLineEdit *NewEdit(const QString &name)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    return e;
}
} // namespace

TOrderDocForm::TOrderDocForm(QWidget *Owner, QWidget *Parent) : TDockedForm(Owner, Parent), ParentControl(Parent)
{
    setObjectName(QStringLiteral("OrderDocForm"));
    CaptionSection = QStringLiteral("ЗАКАЗ");
    CloseQuestion = QStringLiteral("Документ был изменен, закрыть без сохранения?");

    // One text serves both reading and refreshing; only the parameter differs. The opening query
    // takes :OrderID, set by OpenOrder, and the refresh takes :ID from the row itself, so a column
    // added here reaches both.
    const QString summarySQL = QStringLiteral(
        "select\n  order_summary.id,\n  order_summary.docnom,\n  order_summary.docdate,\n  order_summary.comment,\n"
        "  order_summary.pointid\nfrom order_summary\nwhere\n  (order_summary.id = %1)");
    IBQuerySUMMARY = NewDataSet(summarySQL.arg(QStringLiteral(":OrderID")));
    IBQuerySUMMARY->ModifySQL = DataSetModifySQL(QStringLiteral("order_summary"),
                                                 {"ID", "DOCNOM", "DOCDATE", "COMMENT", "POINTID"});
    IBQuerySUMMARY->RefreshSQL = summarySQL.arg(QStringLiteral(":ID"));
    // Any posted change to the summary makes the document modified, even with a commit after every
    // change switched on, because posting does not go through CommitRule.
    IBQuerySUMMARY->AfterPost = [this](TIBDataSet &) { Modified = true; };

    IBQueryHEADER = NewDataSet(QStringLiteral(
        "select\n  order_header.id,\n  order_header.orderid,\n  order_header.statusid,\n  order_header.supplierid,\n"
        "  supplier.name suppliername,\n  order_header.comment,\n  order_status.statusname\nfrom order_header\n"
        "   left outer join supplier on (order_header.supplierid = supplier.id)\n"
        "   left outer join order_status on (order_header.statusid = order_status.id)\n"
        "where\n  (order_header.orderid = :OrderID)"));
    IBQueryHEADER->ModifySQL = DataSetModifySQL(QStringLiteral("order_header"),
                                                {"ID", "ORDERID", "STATUSID", "SUPPLIERID", "COMMENT"});
    IBQueryHEADER->RefreshSQL = QStringLiteral("Select *\nfrom ORDER_HEADER\nwhere\n  ID = :ID");
    // A part's remark is written only while the part is as it was read (not sent meanwhile, say).
    IBQueryHEADER->CheckedFields = {QStringLiteral("STATUSID")};
    IBQueryHEADER->AfterPost = [this](TIBDataSet &) { Modified = true; };

    IBQueryBODY = NewDataSet();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Summary bar.
    auto *summary = new QHBoxLayout;
    DBEditDOCNOM = NewEdit(QStringLiteral("DBEditDOCNOM"));
    DBEditDOCNOM->setMaximumWidth(90);
    DBEditDOCNOM->setValidator(new TDigitsValidator(DBEditDOCNOM));
    DBDateEditDOCDATE = new QDateEdit;
    DBDateEditDOCDATE->setObjectName(QStringLiteral("DBDateEditDOCDATE"));
    DBDateEditDOCDATE->setCalendarPopup(true);
    DBDateEditDOCDATE->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DBDateEditDOCDATE->setMinimumDate(QDate(1900, 1, 1));
    DBLookupComboboxPOINT = new QComboBox;
    DBLookupComboboxPOINT->setObjectName(QStringLiteral("DBLookupComboboxPOINT"));
    DBEditCOMMENT = NewEdit(QStringLiteral("DBEditCOMMENT"));
    summary->addWidget(new QLabel(QStringLiteral("Заказ №")));
    summary->addWidget(DBEditDOCNOM);
    summary->addWidget(new QLabel(QStringLiteral("от")));
    summary->addWidget(DBDateEditDOCDATE);
    summary->addWidget(new QLabel(QStringLiteral("Получатель:")));
    summary->addWidget(DBLookupComboboxPOINT, 1);
    ButtonNewPoint = new QToolButton;
    ButtonNewPoint->setObjectName(QStringLiteral("ButtonNewPoint"));
    ButtonNewPoint->setText(QStringLiteral("+"));
    ButtonNewPoint->setToolTip(QStringLiteral("Новая точка доставки"));
    ButtonNewPoint->setVisible(bool(HandOvers.NewPoint));
    connect(ButtonNewPoint, &QToolButton::clicked, this, &TOrderDocForm::ButtonNewPointClick);
    summary->addWidget(ButtonNewPoint);
    summary->addWidget(new QLabel(QStringLiteral("Комментарий:")));
    summary->addWidget(DBEditCOMMENT, 2);
    layout->addLayout(summary);
    FSummaryLinks = new TDBLinks(IBQuerySUMMARY, this);
    FSummaryLinks->Edit(DBEditDOCNOM, QStringLiteral("DOCNOM"));
    FSummaryLinks->Date(DBDateEditDOCDATE, QStringLiteral("DOCDATE"));
    FSummaryLinks->Combo(DBLookupComboboxPOINT, QStringLiteral("POINTID"));
    FSummaryLinks->Edit(DBEditCOMMENT, QStringLiteral("COMMENT"));

    // Tabs.
    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setDocumentMode(true);
    TabControl1->setExpanding(false);
    layout->addWidget(TabControl1);
    // RefreshHEADER removes and adds tabs one by one, and each step can move the current index.
    // The flag keeps those steps from reading lines for a half-built tab row; RefreshHEADER calls
    // TabChange itself once the row is complete.
    connect(TabControl1, &QTabBar::currentChanged, this, [this] {
        if (!FRebuilding)
            TabChange();
    });

    StrADD = NewAction(this, "StrADD", "Открыть ПРАЙС-ЛИСТ", "Добавить строку", &TOrderDocForm::StrADDExecute);
    StrEDIT = NewAction(this, "StrEDIT", "Изменить", "Редактировать строку", &TOrderDocForm::StrEDITExecute);
    StrDELETE = NewAction(this, "StrDELETE", "Удалить", "Удалить строку", &TOrderDocForm::StrDELETEExecute);
    GRIDSetUp = NewAction(this, "GRIDSetUp", "Настройка", "Настройка видимости колонок", [this] { ShowGridSetup(DBGridEh1); });
    DocSAVE = NewAction(this, "DocSAVE", "Записать", "Записать", &TOrderDocForm::DocSAVEExecute);
    DocPRINT = NewAction(this, "DocPRINT", "Печать", "Печать", &TOrderDocForm::DocPRINTExecute);
    LabelsPrint = NewAction(this, "LabelsPrint", "Ценники", "Печать ценников", &TOrderDocForm::LabelsPrintExecute);
    DocCLOSE = NewAction(this, "DocCLOSE", "Закрыть", "Закрыть", &TOrderDocForm::DocCLOSEExecute);
    SetStatus2 = NewAction(this, "SetStatus2", "Позготовить к отправке все", "Позготовить к отправке все заказы",
                           &TOrderDocForm::SetStatus2Execute);
    LabelsPrint->setEnabled(static_cast<bool>(HandOvers.PrintLabels));

    // Prepare-all bar of the summary tab.
    PanelSummary = new QWidget(this);
    PanelSummary->setObjectName(QStringLiteral("PanelSummary"));
    auto *ps = ActionButtonRow({SetStatus2});
    ps->setContentsMargins(0, 0, 0, 0);
    PanelSummary->setLayout(ps);
    layout->addWidget(PanelSummary);

    // Bar of a part tab.
    PanelPart = new QWidget(this);
    PanelPart->setObjectName(QStringLiteral("PanelPart"));
    auto *pp = new QHBoxLayout(PanelPart);
    pp->setContentsMargins(0, 0, 0, 0);
    SpeedButtonEdit = new QToolButton(PanelPart);
    SpeedButtonEdit->setObjectName(QStringLiteral("SpeedButtonEdit"));
    SpeedButtonEdit->setText(QStringLiteral("Редактируется"));
    SpeedButtonEdit->setCheckable(true);
    SpeedButtonReady = new QToolButton(PanelPart);
    SpeedButtonReady->setObjectName(QStringLiteral("SpeedButtonReady"));
    SpeedButtonReady->setText(QStringLiteral("Подготовлен"));
    SpeedButtonReady->setCheckable(true);
    LabelStatusName = new QLabel(PanelPart);
    LabelStatusName->setObjectName(QStringLiteral("LabelStatusName"));
    DBEditHeaderCOMMENT = NewEdit(QStringLiteral("DBEditHeaderCOMMENT"));
    pp->addWidget(new QLabel(QStringLiteral("Статус:")));
    pp->addWidget(SpeedButtonEdit);
    pp->addWidget(SpeedButtonReady);
    pp->addWidget(LabelStatusName);
    pp->addWidget(new QLabel(QStringLiteral("Комментарий (для поствщика):")));
    pp->addWidget(DBEditHeaderCOMMENT, 1);
    layout->addWidget(PanelPart);
    PanelPart->hide();
    connect(SpeedButtonEdit, &QToolButton::clicked, this, [this] { SpeedButtonEditClick(); });
    connect(SpeedButtonReady, &QToolButton::clicked, this, [this] { SpeedButtonReadyClick(); });
    FPartLinks = new TDBLinks(IBQueryHEADER, this);
    FPartLinks->Edit(DBEditHeaderCOMMENT, QStringLiteral("COMMENT"));

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({StrADD, StrEDIT, StrDELETE, GRIDSetUp});
    ToolButtonStrADD = qobject_cast<QToolButton *>(bar->widgetForAction(StrADD));
    layout->addWidget(bar);

    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    const QList<QPair<QString, QString>> columns = {
        {"GOODSNAME", "Наименование"}, {"MANUFNAME", "Производитель"}, {"PACKING", "Упаковка"},
        {"QUANTITY", "Кол-во"},        {"PRICE", "Цена"},              {"WLIFE", "Срок годности"},
        {"ORDSUM", "Сумма"},           {"GOODSCODE", "Код"},           {"SUPPLIERNAME", "Поставщик"},
    };
    for (const auto &[field, title] : columns) {
        // Titles work as sort buttons except for the supplier column. SortField later takes the
        // first marked column from the grid and OpenLines turns it into the order of the query.
        TDBGridColumn &c = DBGridEh1->AddColumn(field, title, field == "GOODSNAME" ? 250 : 90);
        c.TitleButton = field != "SUPPLIERNAME";
        if (field == "ORDSUM")
            c.Footer = TFooterKind::Sum;
    }
    DBGridEh1->SetMoneyColumns({"PRICE", "ORDSUM"});
    DBGridEh1->SetDataSet(IBQueryBODY);
    // Text takes the supplier's colour and the background tells the state of the goods. An empty
    // GOODSCODE is tested first: for goods missing from the price list INLASTPRICE is empty too
    // and reads as 0, so in the other order such a line would be silver and not reddish.
    DBGridEh1->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &, TCellParams &params) {
        const QVariant color = grid.FieldValue(row, QStringLiteral("COLOR"));
        if (color.isValid())
            params.TextColor = ColorFromBGR(color.toInt());
        // Gone from the price list: reddish; not in the supplier's latest price list: silver.
        if (Trim(grid.FieldValue(row, QStringLiteral("GOODSCODE")).toString()).isEmpty())
            params.Background = ColorFromBGR(0xB0B0FF);
        else if (grid.FieldValue(row, QStringLiteral("INLASTPRICE")).toInt() != 1)
            params.Background = ColorFromBGR(0xC0C0C0);
    };
    DBGridEh1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGridEh1->addActions({StrADD, StrEDIT, StrDELETE, GRIDSetUp});
    // Sorting is done by the database, so a new marking has to reopen the lines. Going through
    // RefreshHEADER also rereads the parts, and TabChange passes the current line's ID on, so the
    // cursor stays on the same line in the new order.
    connect(DBGridEh1, &TDBGrid::SortMarkingChanged, this, [this] { RefreshHEADER(); });
    // On the summary tab the line actions follow the part of the current line.
    connect(DBGridEh1, &TDBGrid::CurrentRowChanged, this, [this] {
        if (TabSupplierID() == 0 && !FRebuilding)
            ShowLineActions();
    });
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] {
        if (FDoubleClick)
            StrEDITExecute();
    });
    // Enter, Insert and Delete only while the part is not sent.
    DBGridEh1->OnKeyDown = [this, keys = RecordKeys([this] { StrEDITExecute(); }, [this] { StrADDExecute(); },
                                                   [this] { StrDELETEExecute(); })](QKeyEvent *e) {
        // The record keys are swallowed for a sent part by returning true, so they reach neither
        // the handlers nor the grid's own key handling. Other keys still go to the shared handler,
        // which keeps moving about the grid possible.
        const int k = e->key();
        const bool record = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Insert || k == Qt::Key_Delete;
        if (record && !PartEditable())
            return true;
        return keys(e);
    };
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(ActionButtonRow({DocSAVE, DocPRINT, LabelsPrint, DocCLOSE}));

    // These inputs pass Enter on to the next one. The list is both what gets the event filter and
    // what eventFilter checks the watched object against, so a new input only has to be added
    // here.
    FEnterNext << DBEditDOCNOM << DBDateEditDOCDATE << DBLookupComboboxPOINT << DBEditCOMMENT << DBEditHeaderCOMMENT;
    for (QWidget *w : FEnterNext)
        w->installEventFilter(this);

    TimerBlink = new QTimer(this);
    TimerBlink->setInterval(500);
    connect(TimerBlink, &QTimer::timeout, this, [this] {
        if (ToolButtonStrADD)
            BlinkButton(ToolButtonStrADD, FBlinkOn);
    });
    TimerBlink->start();

    // Saved column layouts are a convenience: when they cannot be read the failure is reported and
    // the window still opens with the columns set above.
    try {
        RestoreLayouts({DBGridEh1});
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("FormCreate"), e);
    }
}

TOrderDocForm::~TOrderDocForm()
{
    // The price-list window goes with the document and must not call back into it.
    if (PriceListForm) {
        // OnClosed is emptied before the deletion, since the price list could otherwise call
        // PriceListClosed on a document that is already being destroyed.
        PriceListForm->OnClosed = nullptr;
        delete PriceListForm.data();
    }
    // The global pointer is cleared only when it still names this window, so destroying an old
    // document does not lose one that was opened after it.
    if (OrderDocForm == this)
        OrderDocForm = nullptr;
}

void TOrderDocForm::ReportError(const QString &Function, const std::exception &e)
{
    // Refused because of another workstation: the order's own words; the engine's in the error log.
    ReportDBError(ModuleName, Function, e, this, OrderRefusalTexts());
}

// Common path for writes that depend on what the user saw. The part, and the line when Read has
// one, are held first and Work runs only if they are unchanged, so a write never lands on a row
// altered meanwhile. Work is expected to throw on failure and to do its own commit through
// CommitRule. A failure is reported here and nothing is rolled back by this method, which leaves
// earlier unsaved changes of the window to the caller.
bool TOrderDocForm::WriteOrder(const QString &Function, const TOrderPartRead &Read, const std::function<void()> &Work)
{
    FRowChanged = false;
    try {
        StartWork();
        HoldOrderPart(*IBTransactionRW, Read);
        Work();
        return true;
    } catch (const std::exception &e) {
        const auto *ib = dynamic_cast<const EIBError *>(&e);
        // FRowChanged tells RefreshPartAfterRefusal whether the screen may be out of date. It
        // stays false in one case: a lock conflict that is not a changed row, meaning the row is
        // merely held elsewhere and a retry may succeed. A changed row, another database error or
        // an exception of another kind all give true.
        FRowChanged = !ib || !ib->IsLockConflict() || ib->IsRowChanged();
        ReportError(Function, e);
        return false;
    }
}

// Looks through the fetched part rows by index, so the current row, which may be in edit, is not
// moved. A supplier without a part gives 0, the same value TOrderPartRead uses for "no part", and
// it counts as editable because the tests are for 2 or less.
int TOrderDocForm::ReadStatus(int SupplierID) const
{
    const int idField = IBQueryHEADER->FieldIndex(QStringLiteral("SUPPLIERID"));
    const int statusField = IBQueryHEADER->FieldIndex(QStringLiteral("STATUSID"));
    for (int r = 0; IBQueryHEADER->Active() && r < IBQueryHEADER->RecordCount(); ++r)
        if (IBQueryHEADER->Value(r, idField).toInt() == SupplierID)
            return IBQueryHEADER->Value(r, statusField).toInt();
    return 0;
}

// Takes the line and its part's status from the rows on screen, not from the database, because
// HoldOrderPart must compare the stored state with what the user decided on. Callers therefore
// take it before they open a question or input box. There must be a current line; they check
// CurrentLineID first.
TOrderPartRead TOrderDocForm::CurrentLineRead() const
{
    TIBDataSet &body = *IBQueryBODY;
    TOrderPartRead read;
    read.OrderID = OrderID;
    read.SupplierID = body.FieldByName(QStringLiteral("SUPPLIERID")).AsInteger();
    read.Status = ReadStatus(read.SupplierID);
    read.LineID = body.FieldByName(QStringLiteral("ID")).AsInteger();
    read.GoodsID = body.FieldByName(QStringLiteral("GOODSID")).AsInteger();
    read.Line = {{QStringLiteral("QUANTITY"), body.FieldByName(QStringLiteral("QUANTITY")).Value()},
                 {QStringLiteral("PRICE"), body.FieldByName(QStringLiteral("PRICE")).Value()}};
    return read;
}

// Runs a stored procedure in the window's transaction and returns its outputs by name. Nothing is
// committed here, and failures are thrown, so the caller decides about reporting, committing and
// dropping.
QVariantMap TOrderDocForm::ExecProc(const QString &Name, const QVariantMap &Inputs)
{
    TIBStoredProc sp(&DBModule->IBDatabase, IBTransactionRW.get(), Name);
    return sp.ExecProc(Inputs);
}

// Called after each successful change. With the setting on, the change is committed while the
// transaction context is retained, so work goes on without a new start; otherwise it stays pending
// and Modified makes the window ask before closing. For example, three lines added with the
// setting off are one unsaved change, which SaveDoc commits together.
void TOrderDocForm::CommitRule()
{
    if (GlobalVars->OrderDocCommitAvterAllModify)
        IBTransactionRW->CommitRetaining();
    else
        Modified = true;
}

// ---- opening ----

bool TOrderDocForm::StartDoc()
{
    try {
        // Work left from a document shown earlier in this window is given up before the new one
        // starts; otherwise it would be committed along with the new document.
        DropWork();
        StartWork();
        // The receivers are read in the shared read transaction, so filling the list adds nothing
        // to the document's own work. It precedes OpenOrder, so the list is full when the summary
        // row brings its POINTID.
        FillLookupCombo(DBLookupComboboxPOINT, &DBModule->IBDatabase, &DBModule->IBTransactionRead,
                        QStringLiteral("select ID, NAME from POINTS"));
        Modified = false;
        return true;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("Init"), e);
        DropWork();
        return false;
    }
}

// True means that the summary query opened. RefreshHEADER reports its own failures and returns
// nothing, so a problem with parts or lines leaves the document open with what could be read.
// Callers must have started the work with StartDoc.
bool TOrderDocForm::OpenOrder(int ID)
{
    OrderID = ID;
    try {
        IBQuerySUMMARY->Close();
        IBQuerySUMMARY->ParamByName(QStringLiteral("OrderID")).SetAsInteger(OrderID);
        IBQuerySUMMARY->Open();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("QuerySUMMARY"), e);
        return false;
    }
    RefreshHEADER();
    return true;
}

// Creates the order row and returns its ID, or 0 after a failure that was already reported and
// dropped. Nothing is committed, so until a caller commits, DropWork makes the new order
// disappear.
int TOrderDocForm::StartNewOrder()
{
    if (!StartDoc())
        return 0;
    try {
        return ExecProc(QStringLiteral("ORDER_NEW"), {}).value(QStringLiteral("OUT_ID")).toInt();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SP_ORDER_NEW"), e);
        DropWork();
        return 0;
    }
}

int TOrderDocForm::OpenNewDoc()
{
    const int id = StartNewOrder();
    if (id == 0)
        return 0;
    try {
        // The point ticked "Использовать по умолчанию" receives a new order.
        const int point = ExecProc(QStringLiteral("POINTS_GET_DEFAULT"), {}).value(QStringLiteral("OUT_POINTID")).toInt();
        // The default point is written by a direct update because the summary dataset is not open
        // yet. It comes before CommitRule so that the first commit already holds the receiver, and
        // before OpenOrder so that the window shows it. With no default the field stays as
        // ORDER_NEW left it, and SaveDoc asks for a receiver.
        if (point > 0) {
            TIBQuery q(&DBModule->IBDatabase, IBTransactionRW.get());
            q.SetSQL(QStringLiteral("update ORDER_SUMMARY set POINTID = :P where ID = :ID"));
            q.ParamByName(QStringLiteral("P")).SetAsInteger(point);
            q.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            q.ExecSQL();
        }
        // With a commit after every change the new order is numbered and stored at once.
        if (GlobalVars->OrderDocCommitAvterAllModify)
            ExecProc(QStringLiteral("ORDER_GET_DOCNOM"), {{QStringLiteral("IN_ORDERID"), id}});
        // With the setting off this marks the fresh order as modified, so closing it without
        // saving brings up the question.
        CommitRule();
        if (!OpenOrder(id)) {
            DropWork();
            return 0;
        }
        return id;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("OpenNewDoc"), e);
        DropWork();
        return 0;
    }
}

int TOrderDocForm::OpenCopyDoc(int SourceOrderID, int SupplierID)
{
    if (!StartDoc())
        return 0;
    int id = 0;
    try {
        id = ExecProc(QStringLiteral("ORDER_NEW_COPY"),
                      {{QStringLiteral("IN_ID"), SourceOrderID}, {QStringLiteral("IN_SUPPIERID"), SupplierID}})
                 .value(QStringLiteral("OUT_ID"))
                 .toInt();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SP_ORDER_NEW_COPY"), e);
        DropWork();
        return 0;
    }
    if (!OpenOrder(id)) {
        DropWork();
        return 0;
    }
    return id;
}

bool TOrderDocForm::OpenDoc(int ID, int SupplierID)
{
    if (!StartDoc())
        return false;
    if (!OpenOrder(ID)) {
        DropWork();
        return false;
    }
    // OpenOrder leaves the tab row on the summary or on a supplier shown before; the requested
    // part is selected afterwards because its tab exists only once RefreshHEADER has built the
    // row.
    SelectTab(SupplierID);
    return true;
}

// Returns the distinct order IDs, latest creation moment first. Repeats are skipped before the
// query, so an ID picked twice is read once. With order 9 made on 2 March and orders 12 and 15
// made at the same moment on 1 March, the input 12, 9, 15, 12 gives 9, 15, 12: equal moments are
// settled by the higher ID.
QList<int> TOrderDocForm::NewestFirst(const QList<int> &Orders, bool *AllFound)
{
    if (AllFound)
        *AllFound = true;
    struct TDated {
        int ID;
        QDateTime Made;
    };
    QList<TDated> dated;
    TIBQuery q(&DBModule->IBDatabase, IBTransactionRW.get());
    q.SetSQL(QStringLiteral("select DOCDATE, DOCTIME from ORDER_SUMMARY where ID = :ID"));
    for (int order : Orders) {
        if (std::any_of(dated.cbegin(), dated.cend(), [order](const TDated &d) { return d.ID == order; }))
            continue;
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(order);
        q.Open();
        // An order that is gone clears AllFound but still enters the list with a null moment,
        // which sorts after the real ones. The caller has to look at the flag; the list alone does
        // not show that an order is missing.
        if (q.Eof() && AllFound)
            *AllFound = false;
        const QDateTime made = q.Eof() ? QDateTime() : QDateTime(q.Fields(0).AsDate(), q.Fields(1).AsTime());
        // The query object is reused for the next ID, so it is closed in each round before the
        // parameter is set and it is opened again.
        q.Close();
        dated.append({order, made});
    }
    std::stable_sort(dated.begin(), dated.end(), [](const TDated &a, const TDated &b) {
        return a.Made != b.Made ? a.Made > b.Made : a.ID > b.ID;
    });
    QList<int> ids;
    for (const TDated &d : std::as_const(dated))
        ids << d.ID;
    return ids;
}

int TOrderDocForm::OpenUniteDoc(int PointID, int SupplierID, const QList<int> &Orders)
{
    const int id = StartNewOrder();
    if (id == 0)
        return 0;
    // An order picked under several suppliers is merged once. The newest order goes first: a goods
    // item merged again keeps its line's price and only adds its quantity, so the merged line has
    // the price the supplier quotes now.
    TRefusalTexts texts = OrderRefusalTexts();
    // Held and Gone are reworded because several orders take part: the user has to learn that the
    // merge as a whole did not happen, not that one order was refused. The other texts stay the
    // common ones.
    texts.Held = QStringLiteral("Один из объединяемых заказов сейчас изменяют или отправляют в другом окне или "
                                "на другом рабочем месте, заказы не объединены. Повторите объединение позже.");
    texts.Gone = QStringLiteral("Один из объединяемых заказов удалён на другом рабочем месте, заказы не объединены.");
    QList<int> merged;
    bool allFound = true;
    try {
        merged = NewestFirst(Orders, &allFound);
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("OpenUniteDoc"), e);
        DropWork();
        return 0;
    }
    if (!allFound) {
        // A picked order deleted meanwhile: no merge without it.
        Dialogs::ShowError(texts.Gone, this);
        DropWork();
        return 0;
    }
    // The merges share one transaction with the new order. If the third of four is refused,
    // DropWork takes back the first two and the new order itself, so the user never gets a partly
    // merged document.
    for (int order : std::as_const(merged)) {
        try {
            ExecProc(QStringLiteral("ORDER_UNITE"), {{QStringLiteral("IN_ORDER1"), id},
                                                      {QStringLiteral("IN_ORDER2"), order},
                                                      {QStringLiteral("IN_SUPPLIERID"), SupplierID}});
        } catch (const std::exception &e) {
            // Nothing of a half-done merge stays.
            ReportDBError(ModuleName, QStringLiteral("ORDER_UNITE"), e, this, texts);
            DropWork();
            return 0;
        }
    }
    try {
        if (!OpenOrder(id)) {
            DropWork();
            return 0;
        }
        if (id != 0) {
            // The receiver chosen for the merge is set through the dataset rather than by SQL, so
            // the field on screen shows it and AfterPost marks the document modified: the merge is
            // only stored by a save.
            IBQuerySUMMARY->Edit();
            IBQuerySUMMARY->FieldByName(QStringLiteral("POINTID")).SetAsInteger(PointID);
            IBQuerySUMMARY->Post();
        }
        return id;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("OpenUniteDoc"), e);
        DropWork();
        return 0;
    }
}

// ---- parts, tabs and lines ----

int TOrderDocForm::TabSupplierID() const
{
    const int i = TabControl1->currentIndex();
    return i < 0 ? 0 : TabControl1->tabData(i).toInt();
}

void TOrderDocForm::SelectTab(int SupplierID)
{
    // A supplier without a tab falls back to index 0, the summary.
    int index = 0;
    for (int i = 0; i < TabControl1->count(); ++i)
        if (TabControl1->tabData(i).toInt() == SupplierID)
            index = i;
    // Setting the index that is already current sends no signal, so TabChange has to be called
    // directly; otherwise the lines would not be read again for that tab.
    if (TabControl1->currentIndex() == index)
        TabChange();
    else
        TabControl1->setCurrentIndex(index);
}

// Returns 0 when the lines are closed or there are none, so it can be asked at any time. TabChange
// relies on this on the first opening, when no lines have been read yet.
int TOrderDocForm::CurrentLineID() const
{
    if (!IBQueryBODY->Active() || IBQueryBODY->IsEmpty())
        return 0;
    return IBQueryBODY->FieldByName(QStringLiteral("ID")).AsInteger();
}

void TOrderDocForm::RefreshHEADER(bool KeepTyped)
{
    // The chosen supplier is noted before the tabs are rebuilt, since removing them loses the
    // selection. If that supplier has no part any more, the index found below stays 0 and the
    // summary is shown.
    const int supplier = TabSupplierID();
    int typedPart = 0;
    QVariant typedRemark;
    // Closing the dataset would lose a remark that is still being typed, so the remark is carried
    // over with the supplier it belongs to. An edit without a changed COMMENT is not worth
    // keeping. Callers pass false when the stored state must win, as after a change made elsewhere
    // or on closing.
    if (KeepTyped && IBQueryHEADER->Active() && IBQueryHEADER->State() == TDataSetState::dsEdit &&
        IBQueryHEADER->FieldChanged(QStringLiteral("COMMENT"))) {
        typedPart = IBQueryHEADER->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger();
        typedRemark = IBQueryHEADER->FieldByName(QStringLiteral("COMMENT")).Value();
    }
    try {
        StartWork();
        IBQueryHEADER->Close();
        IBQueryHEADER->ParamByName(QStringLiteral("OrderID")).SetAsInteger(OrderID);
        IBQueryHEADER->Open();
        // The tabs are built from RecordCount and ReadStatus scans the rows, so both need every
        // part in memory and not just those fetched so far.
        IBQueryHEADER->FetchAll();
        // The remark goes back only into a part that still exists and is not sent. With status 3
        // now stored it is dropped, because a sent part is not to be changed. It returns as an
        // open edit, not as a write.
        if (typedPart != 0 && IBQueryHEADER->Locate(QStringLiteral("SUPPLIERID"), typedPart) &&
            IBQueryHEADER->FieldByName(QStringLiteral("STATUSID")).AsInteger() <= 2) {
            IBQueryHEADER->Edit();
            IBQueryHEADER->FieldByName(QStringLiteral("COMMENT")).SetValue(typedRemark);
        }
        {
            FRebuilding = true;
            const auto done = qScopeGuard([this] { FRebuilding = false; });
            while (TabControl1->count() > 0)
                TabControl1->removeTab(0);
            TabControl1->addTab(SummaryTabCaption);
            TabControl1->setTabData(0, 0);
            // A tab per part, by supplier ID: suppliers of the same name keep their own tabs.
            const int idField = IBQueryHEADER->FieldIndex(QStringLiteral("SUPPLIERID"));
            const int nameField = IBQueryHEADER->FieldIndex(QStringLiteral("SUPPLIERNAME"));
            for (int r = 0; r < IBQueryHEADER->RecordCount(); ++r) {
                // Names and IDs are read by row number, which leaves the current row alone; it may
                // be in edit with the remark just put back.
                const int i = TabControl1->addTab(Trim(IBQueryHEADER->Value(r, nameField).toString()));
                TabControl1->setTabData(i, IBQueryHEADER->Value(r, idField).toInt());
            }
            int index = 0;
            for (int i = 1; i < TabControl1->count(); ++i)
                if (supplier != 0 && TabControl1->tabData(i).toInt() == supplier)
                    index = i;
            TabControl1->setCurrentIndex(index);
        }
        TabChange();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("QueryHEADER"), e);
    }
}

// Rebuilds the query for FLineSupplierID and the grid's sorting, then returns to LineID or, when
// that line is gone or 0, to the first one. With supplier 7 the condition becomes orderid and
// supplierid = 7; with 0 the lines of all parts are read. TabChange must have set FLineSupplierID
// before.
void TOrderDocForm::OpenLines(int LineID)
{
    // The grid is disabled while its dataset is closed and reopened, so the user cannot act on a
    // line in between. The guard enables it again even when opening throws.
    DBGridEh1->setEnabled(false);
    const auto enable = qScopeGuard([this] { DBGridEh1->setEnabled(true); });
    bool desc = false;
    const QString field = SortField(&desc);
    QString sql = LinesSelect;
    if (FLineSupplierID != 0)
        sql += QStringLiteral("\n   and\n      (order_body.supplierid = :supplierid)");
    sql += QStringLiteral("\n   )");
    const QString order = TPFOrder::LinesOrderBy(field, desc);
    if (!order.isEmpty())
        sql += QLatin1Char('\n') + order;
    IBQueryBODY->Close();
    IBQueryBODY->SelectSQL = sql;
    IBQueryBODY->ParamByName(QStringLiteral("orderid")).SetAsInteger(OrderID);
    // The parameter exists only when the supplier condition was added to the text, so it is set
    // under the same test.
    if (FLineSupplierID != 0)
        IBQueryBODY->ParamByName(QStringLiteral("supplierid")).SetAsInteger(FLineSupplierID);
    IBQueryBODY->Open();
    if (LineID == 0 || !IBQueryBODY->Locate(QStringLiteral("ID"), LineID))
        IBQueryBODY->First();
}

void TOrderDocForm::TabChange()
{
    // The current line is noted before anything is reopened, so a line selected on the summary tab
    // remains selected on its supplier's tab. On another supplier's tab it is not found and the
    // first line is taken.
    const int line = CurrentLineID();
    try {
        // A part's remark being typed is written when another tab is shown, not while its own stays.
        if (IBQueryHEADER->State() == TDataSetState::dsEdit &&
            IBQueryHEADER->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger() != TabSupplierID())
            IBQueryHEADER->Post();
    } catch (const std::exception &e) {
        // Refused: the row shows what is stored now.
        ReportError(QStringLiteral("QueryHEADER"), e);
        // A refused post leaves the dataset in edit. Without the cancel, the Locate below would
        // move away from a row that is still in edit.
        if (IBQueryHEADER->State() == TDataSetState::dsEdit)
            IBQueryHEADER->Cancel();
    }
    try {
        // Starts from "all suppliers" and is narrowed only after the part row has been found, so a
        // tab whose part is missing does not filter by a supplier that the order has no part for.
        FLineSupplierID = 0;
        const int supplier = TabSupplierID();
        if (supplier == 0) {
            PanelPart->hide();
            PanelSummary->show();
        } else {
            // When this tab's own remark is being typed, the dataset already stands on the right
            // row, and Locate is skipped so that the edit goes on undisturbed.
            const bool typing = IBQueryHEADER->State() == TDataSetState::dsEdit &&
                                IBQueryHEADER->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger() == supplier;
            if (IBQueryHEADER->Active() && (typing || IBQueryHEADER->Locate(QStringLiteral("SUPPLIERID"), supplier)))
                FLineSupplierID = supplier;
            ShowPartState();
            PanelSummary->hide();
            PanelPart->show();
        }
        OpenLines(line);
        // On the summary tab the permitted actions depend on the current line's part, so this can
        // only come after OpenLines. On a part tab ShowPartState has already done it from the
        // part's status.
        if (supplier == 0)
            ShowLineActions();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("QueryHEADER"), e);
    }
}

// Tells whether lines may be added, changed or deleted now: status 2 or less allows it, 3 and
// above does not. A part tab uses the current part row; the summary uses the part of the current
// line, so moving from a line of a prepared part to one of a sent part turns the answer from true
// to false. An order without parts or lines allows editing, otherwise its first line could not be
// added.
bool TOrderDocForm::PartEditable() const
{
    if (!IBQueryHEADER->Active() || IBQueryHEADER->IsEmpty())
        return true;
    if (TabSupplierID() != 0)
        return const_cast<TIBDataSet *>(IBQueryHEADER)->FieldByName(QStringLiteral("STATUSID")).AsInteger() <= 2;
    // The summary tab: the part of the current line (the part rows are all fetched by RefreshHEADER).
    if (CurrentLineID() == 0)
        return true;
    return ReadStatus(IBQueryBODY->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger()) <= 2;
}

void TOrderDocForm::ShowLineActions()
{
    const bool editable = PartEditable();
    StrADD->setEnabled(editable);
    StrEDIT->setEnabled(editable);
    StrDELETE->setEnabled(editable);
    FDoubleClick = editable;
}

// The bar and the line actions for the current part row.
void TOrderDocForm::ShowPartState()
{
    const bool hasPart = IBQueryHEADER->Active() && !IBQueryHEADER->IsEmpty();
    // Without a part row the bar behaves as for status 1, being edited.
    const int status = hasPart ? IBQueryHEADER->FieldByName(QStringLiteral("STATUSID")).AsInteger() : 1;
    const bool sent = status > 2;
    SpeedButtonEdit->setVisible(!sent);
    SpeedButtonReady->setVisible(!sent);
    LabelStatusName->setVisible(sent);
    LabelStatusName->setText(hasPart ? Trim(IBQueryHEADER->FieldByName(QStringLiteral("STATUSNAME")).AsString()) : QString());
    // Both buttons are set explicitly because they are separate checkable buttons. setChecked does
    // not send clicked, so updating them here never starts a status change.
    SpeedButtonEdit->setChecked(status == 1);
    SpeedButtonReady->setChecked(status != 1);
    DBEditHeaderCOMMENT->setEnabled(!sent);
    ShowLineActions();
}

// Counts in the window's transaction, so lines not committed yet are included, and it covers all
// suppliers whatever tab is shown. Errors are thrown to the caller.
int TOrderDocForm::LineCount()
{
    TIBQuery q(&DBModule->IBDatabase, IBTransactionRW.get());
    q.SetSQL(QStringLiteral("select count(*) from ORDER_BODY where ORDERID = :ID"));
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(OrderID);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// Returns the reason why the order's sum cannot be stored, or an empty text when it can. Each
// supplier part is tested first so that the message can name the supplier, then the total: two
// parts at 0.6 and 0.7 of the bound pass one by one, but their total of 1.3 is refused. Only the
// first problem found is returned.
QString TOrderDocForm::PastBoundParts()
{
    TIBQuery q(&DBModule->IBDatabase, IBTransactionRW.get());
    // Grouping is by supplier ID, so suppliers of the same name are not added together; max only
    // serves to bring the name along. The quantity is cast before multiplying, so the product is
    // worked out in double precision and not in the column's own type.
    q.SetSQL(QStringLiteral("select B.SUPPLIERID, max(S.NAME), ") +
             MoneySumSql(QStringLiteral("cast(B.QUANTITY as double precision) * ") + BoundedPriceSql(QStringLiteral("B.PRICE"))) +
             QStringLiteral(" from ORDER_BODY B left join SUPPLIER S on S.ID = B.SUPPLIERID "
                            "where B.ORDERID = :ID group by B.SUPPLIERID order by B.SUPPLIERID"));
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(OrderID);
    q.Open();
    const QString number = Trim(DBEditDOCNOM->text());
    const QString order = QStringLiteral("Заказ") + (number.isEmpty() || number == QLatin1String("0")
                                                          ? QString()
                                                          : QStringLiteral(" № ") + number);
    TMoneySum total;
    for (; !q.Eof(); q.Next()) {
        const QString part = order + QStringLiteral(", поставщик «") + Trim(q.Fields(1).AsString()) +
                             QStringLiteral("»: ");
        // An empty sum means that the database gave no result for the part. It is refused here,
        // before AsFloat, so that it is not taken for a valid amount.
        if (q.Fields(2).IsNull())
            return part + QStringLiteral("сумма заказа не вычисляется");
        const QString why = PastBoundText(QStringLiteral("сумма заказа"), q.Fields(2).AsFloat(), MoneyRule);
        if (!why.isEmpty())
            return part + why;
        total.Add(q.Fields(2).AsFloat());
    }
    const QString why = PastBoundText(QStringLiteral("сумма заказа"), total.Value(), MoneyRule);
    return why.isEmpty() ? QString() : order + QStringLiteral(": ") + why;
}

QString TOrderDocForm::SortField(bool *Desc) const
{
    return DBGridEh1->FirstSortField(Desc);
}

QList<TOrderLabelLine> TOrderDocForm::LabelLines()
{
    QList<TOrderLabelLine> lines;
    if (!IBQueryBODY->Active())
        return lines;
    // The grid may have fetched only the rows it needed so far; without fetching the rest, labels
    // for the later lines would be left out. The lines come in the current sorting and only for
    // the tab shown.
    IBQueryBODY->FetchAll();
    const int goods = IBQueryBODY->FieldIndex(QStringLiteral("GOODSID"));
    const int name = IBQueryBODY->FieldIndex(QStringLiteral("GOODSNAME"));
    for (int r = 0; r < IBQueryBODY->RecordCount(); ++r)
        lines << TOrderLabelLine{IBQueryBODY->Value(r, goods).toInt(), IBQueryBODY->Value(r, name).toString()};
    return lines;
}

// ---- lines ----

int TOrderDocForm::ExecAddString(int SupplierID, int GoodsID, int Quantity, double Price)
{
    StartWork();
    const int id = ExecProc(QStringLiteral("ORDER_ADD_STRING"), {{QStringLiteral("IN_ORDERID"), OrderID},
                                                                 {QStringLiteral("IN_SUPPLIERID"), SupplierID},
                                                                 {QStringLiteral("IN_GOODSID"), GoodsID},
                                                                 {QStringLiteral("IN_QUANTITY"), Quantity},
                                                                 {QStringLiteral("IN_PRICE"), Price}})
                       .value(QStringLiteral("OUT_ID"))
                       .toInt();
    CommitRule();
    return id;
}

void TOrderDocForm::ExecDelString(int LineID)
{
    StartWork();
    ExecProc(QStringLiteral("ORDER_DEL_STRING"), {{QStringLiteral("IN_ID"), LineID}});
    CommitRule();
}

bool TOrderDocForm::LineSumWithinBound(const QString &Name, int Quantity, double Price)
{
    // The quantity is turned into a double before multiplying, so a large order is compared with
    // the bound by its real size. An empty reason means within the bound; otherwise the user has
    // been told and the caller just stops.
    const QString why = PastBoundText(QStringLiteral("сумма по строке"), double(Quantity) * Price, MoneyRule);
    if (why.isEmpty())
        return true;
    Dialogs::ShowError((Name.isEmpty() ? QStringLiteral("Строка заказа") : QStringLiteral("Строка «%1»").arg(Name)) +
                           QStringLiteral(": ") + why,
                       this);
    return false;
}

// Entry for the price-list window. Returns the line's ID, or 0 when the sum was refused or the
// database failed, both already shown. The document's own grid is not reread here, since it is
// hidden meanwhile; PriceListClosed does that once for all added lines.
int TOrderDocForm::AddLine(int SupplierID, int GoodsID, int Quantity, double Price)
{
    // The goods name is needed only for the refusal, so it is looked up only when the sum is past
    // the bound; an ordinary add costs no extra query. If the name cannot be read,
    // LineSumWithinBound uses a general wording.
    if (double(Quantity) * Price > MoneyRule.Max) {
        QString name;
        if (auto q = DBModule ? DBModule->ReadQuery(QStringLiteral("select GOODSNAME from PRICELIST where ID = :ID"),
                                                    {{QStringLiteral("ID"), GoodsID}})
                              : nullptr)
            if (!q->Eof())
                name = Trim(q->Fields(0).AsString());
        if (!LineSumWithinBound(name, Quantity, Price))
            return 0;
    }
    try {
        return ExecAddString(SupplierID, GoodsID, Quantity, Price);
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SP_ORDER_ADD_STRING"), e);
        return 0;
    }
}

void TOrderDocForm::DeleteLine(int LineID)
{
    try {
        ExecDelString(LineID);
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SP_ORDER_DEL_STRING"), e);
    }
}

// Deletes one supplier's part, or the whole order when SupplierID is 0 as in FormClose, and
// commits at once whatever CommitRule would do. The commit covers everything pending in this
// transaction, so unsaved work that must not be stored has to be dropped before the call.
bool TOrderDocForm::DeleteOrter(int ID, int SupplierID)
{
    try {
        StartWork();
        ExecProc(QStringLiteral("ORDER_DEL"), {{QStringLiteral("IN_ID"), ID}, {QStringLiteral("IN_SUPPLIERID"), SupplierID}});
        IBTransactionRW->CommitRetaining();
        return true;
    } catch (const std::exception &e) {
        // The transaction is dropped before the message is shown, so rows held by the failed
        // deletion do not stay locked for other workstations while the box waits for an answer.
        DropWork();
        TRefusalTexts texts = OrderRefusalTexts();
        texts.Held = QStringLiteral("Заказ сейчас изменяют или отправляют в другом окне или на другом рабочем месте, "
                                    "он не удалён. Повторите удаление позже.");
        texts.Changed = QStringLiteral("Заказ изменён на другом рабочем месте, он не удалён.");
        ReportDBError(ModuleName, QStringLiteral("DeleteOrter"), e, this, texts);
        return false;
    }
}

void TOrderDocForm::StrADDExecute()
{
    // The price list is created on first use and shown again afterwards, so the callback is
    // attached just once. An empty function or a null result leaves the document visible, because
    // hide comes only when there is a window to take its place.
    if (!PriceListForm) {
        if (!HandOvers.CreatePriceList)
            return;
        try {
            PriceListForm = HandOvers.CreatePriceList(*this, ParentControl);
        } catch (const std::exception &e) {
            ReportError(QStringLiteral("StrADDExecute"), e);
            return;
        }
        if (!PriceListForm)
            return;
        PriceListForm->OnClosed = [doc = QPointer<TOrderDocForm>(this)] {
            if (doc)
                doc->PriceListClosed();
        };
    }
    hide();
    PriceListForm->show();
}

void TOrderDocForm::PriceListClosed()
{
    // During FormClose the document is on its way out, so it must neither be refreshed nor shown
    // again.
    if (FClosing)
        return;
    SetMainCaption(QStringLiteral("ЗАКАЗ"));
    RefreshHEADER();
    show();
}

void TOrderDocForm::StrEDITExecute()
{
    const int line = CurrentLineID();
    if (line == 0) {
        Dialogs::ShowError(QStringLiteral("Не выбрана строка"), this);
        return;
    }
    if (!PartEditable())
        return; // a sent part's lines stay as they went
    // Taken before the input box opens: the user may leave it open for minutes, and WriteOrder has
    // to compare the stored part and line with what was on screen when the decision was made.
    const TOrderPartRead read = CurrentLineRead();
    const int quantity = IBQueryBODY->FieldByName(QStringLiteral("QUANTITY")).AsInteger();
    const QString answer = Trim(InputBoxEx(Trim(IBQueryBODY->FieldByName(QStringLiteral("GOODSNAME")).AsString()),
                                           QStringLiteral("Заказ"), QString::number(quantity)));
    if (answer.isEmpty())
        return;
    double typed = 0;
    if (!ReadTypedNumber(answer, QuantityRule, typed, this))
        return;
    // For a line with quantity 5, entering 8 writes 8, entering 5 ends without a write, and 0
    // leads to the deletion, which asks its own question.
    const int value = int(typed);
    if (value == 0) { // "0" deletes the line
        StrDELETEExecute();
        return;
    }
    // A cancelled input gives the old quantity back: nothing to change.
    if (value == quantity)
        return;
    // The price is the one read with the line, the same that is written below, so the bound is
    // tested for exactly the sum that will result.
    if (!LineSumWithinBound(Trim(IBQueryBODY->FieldByName(QStringLiteral("GOODSNAME")).AsString()), value,
                            read.Line.value(QStringLiteral("PRICE")).toDouble()))
        return;
    if (WriteOrder(QStringLiteral("ToolButton3Click"), read, [&] {
            ExecAddString(read.SupplierID, read.GoodsID, value, read.Line.value(QStringLiteral("PRICE")).toDouble());
        }))
        RefreshHEADER();
    else
        RefreshPartAfterRefusal();
}

void TOrderDocForm::StrDELETEExecute()
{
    const int line = CurrentLineID();
    if (line == 0) {
        Dialogs::ShowError(QStringLiteral("Не выбрана строка"), this);
        return;
    }
    if (!PartEditable())
        return;
    // Read before the question for the same reason as in the quantity edit: the deletion is
    // refused if the line or its part changed while the box was open.
    const TOrderPartRead read = CurrentLineRead();
    if (!Dialogs::AskYesNo(QStringLiteral("Удалить строку?"), this))
        return;
    if (WriteOrder(QStringLiteral("ToolButton3Click"), read, [&] { ExecDelString(line); }))
        RefreshHEADER();
    else
        RefreshPartAfterRefusal();
}

// ---- statuses ----

QString TOrderDocForm::CheckStatus(int SupplierID)
{
    try {
        return Trim(ExecProc(QStringLiteral("ORDER_CHECK_STATUS"),
                             {{QStringLiteral("IN_ORDERID"), OrderID}, {QStringLiteral("IN_SUPPLIERID"), SupplierID}})
                        .value(QStringLiteral("OUT_ERROR"))
                        .toString());
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("ORDER_CHECK_STATUS"), e);
        return QString();
    }
}

void TOrderDocForm::RefreshPartAfterRefusal()
{
    // Changed there: what is stored now. Held there for the moment: what was typed stays for the next try.
    if (FRowChanged)
        RefreshHEADER(false);
}

// Changes one part's status on condition that the stored status is still the one in the fetched
// rows. The remark, the status and the commit rule all run inside the held write, so an error in
// any of them makes the result false and is reported once. The part row on screen is not updated
// here; callers do that with RereadPart.
bool TOrderDocForm::SetPartStatus(int SupplierID, int Status)
{
    TOrderPartRead read;
    read.OrderID = OrderID;
    read.SupplierID = SupplierID;
    read.Status = ReadStatus(SupplierID);
    return WriteOrder(QStringLiteral("ORDER_SET_STATUS"), read, [&] {
        // A remark typed into the part goes with its status, written while the part holds what was read.
        if (IBQueryHEADER->State() == TDataSetState::dsEdit)
            IBQueryHEADER->Post();
        ExecProc(QStringLiteral("ORDER_SET_STATUS"), {{QStringLiteral("IN_ORDERID"), OrderID},
                                                       {QStringLiteral("IN_SUPPLIERID"), SupplierID},
                                                       {QStringLiteral("IN_STATUSID"), Status}});
        CommitRule();
    });
}

void TOrderDocForm::RereadPart()
{
    try {
        // An open edit is written first, since refreshing the row would replace what was typed
        // with the stored values.
        if (IBQueryHEADER->State() == TDataSetState::dsEdit)
            IBQueryHEADER->Post();
        if (IBQueryHEADER->Active() && !IBQueryHEADER->IsEmpty())
            IBQueryHEADER->RefreshRecord();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("QueryHEADER"), e);
    }
}

void TOrderDocForm::SpeedButtonEditClick()
{
    const int supplier = TabSupplierID();
    if (supplier != 0 && !SetPartStatus(supplier, 1)) {
        RefreshPartAfterRefusal();
        return;
    }
    // On the summary tab there is no single part to change, so only the display is brought up to
    // date.
    if (supplier != 0)
        RereadPart();
    ShowPartState();
}

void TOrderDocForm::SpeedButtonReadyClick()
{
    const int supplier = TabSupplierID();
    if (supplier != 0) {
        const QString error = CheckStatus(supplier);
        // An empty text goes straight to the status change; otherwise the user must agree first.
        // Declining makes the whole condition false without calling SetPartStatus, and the row is
        // then reread just as after a success.
        if ((error.isEmpty() ||
             Dialogs::AskYesNo(error + QStringLiteral("\r\n") + QStringLiteral("Изменить статус заказа?"), this)) &&
            !SetPartStatus(supplier, 2)) {
            RefreshPartAfterRefusal();
            return;
        }
        RereadPart();
    }
    // The click has already toggled the checkable button by itself. Setting both from the part row
    // makes the pressed one match the stored status, for example after the question was declined.
    ShowPartState();
}

void TOrderDocForm::SetStatus2Execute()
{
    if (!IBQueryHEADER->Active())
        return;
    // A remark typed into a part goes with that part's status and stays typed when that part is refused;
    // moving over the parts never writes it alone.
    int typedPart = 0;
    QVariant typedRemark;
    // Puts a typed remark aside and leaves edit mode, so that the loop can move over the rows. It
    // only overwrites the saved values when COMMENT really changed, which lets it be called again
    // after a refusal without losing a remark kept earlier.
    const auto takeTyped = [&] {
        if (IBQueryHEADER->State() != TDataSetState::dsEdit)
            return;
        if (IBQueryHEADER->FieldChanged(QStringLiteral("COMMENT"))) {
            typedPart = IBQueryHEADER->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger();
            typedRemark = IBQueryHEADER->FieldByName(QStringLiteral("COMMENT")).Value();
        }
        IBQueryHEADER->Cancel();
    };
    takeTyped();
    IBQueryHEADER->FetchAll();
    bool refused = false;
    bool changed = false;
    for (int r = 0; r < IBQueryHEADER->RecordCount(); ++r) {
        // Rows are counted from 0 in the loop, but record numbers start at 1. The row has to be
        // made current because CheckStatus is followed by edits and rereads of the current row.
        IBQueryHEADER->SetRecNo(r + 1);
        if (IBQueryHEADER->FieldByName(QStringLiteral("STATUSID")).AsInteger() != 1)
            continue;
        const int supplier = IBQueryHEADER->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger();
        const QString name = Trim(IBQueryHEADER->FieldByName(QStringLiteral("SUPPLIERNAME")).AsString());
        const QString error = CheckStatus(supplier);
        if (error.isEmpty() || Dialogs::AskYesNo(error + QStringLiteral("\r\n") + name + QStringLiteral("\r\n") +
                                                     QStringLiteral("Изменить статус заказа?"),
                                                 this)) {
            // The remark is put back just before the status change, so SetPartStatus posts it
            // while the part is held. Clearing typedPart marks it as used; otherwise it would be
            // typed in again at the end.
            if (supplier == typedPart) {
                IBQueryHEADER->Edit();
                IBQueryHEADER->FieldByName(QStringLiteral("COMMENT")).SetValue(typedRemark);
                typedPart = 0;
            }
            if (!SetPartStatus(supplier, 2)) {
                refused = true;
                changed = changed || FRowChanged;
                // The refusal has two outcomes. If the part changed, the remark is given up with
                // the edit and the rows are reread after the loop. If the part was only held,
                // takeTyped stores the remark again, so it returns to the screen for another try.
                if (FRowChanged) {
                    if (IBQueryHEADER->State() == TDataSetState::dsEdit)
                        IBQueryHEADER->Cancel();
                } else {
                    takeTyped(); // held there: nothing written, the remark stays typed
                }
                continue;
            }
        }
        RereadPart();
    }
    // Rereading waits until the loop has finished, because it closes the dataset that the loop
    // walks through and would invalidate the row numbers.
    if (refused && changed)
        RefreshHEADER(false); // what is stored now
    // Reached with a remark when its part was held, was not in status 1 or the user declined the
    // change. It returns as an open edit unless the part is sent by now.
    if (typedPart != 0 && IBQueryHEADER->Locate(QStringLiteral("SUPPLIERID"), typedPart) &&
        IBQueryHEADER->FieldByName(QStringLiteral("STATUSID")).AsInteger() <= 2) {
        IBQueryHEADER->Edit();
        IBQueryHEADER->FieldByName(QStringLiteral("COMMENT")).SetValue(typedRemark);
    }
}

// ---- document ----

void TOrderDocForm::ButtonNewPointClick()
{
    if (!HandOvers.NewPoint)
        return;
    const int point = HandOvers.NewPoint(this);
    if (point <= 0)
        return;
    try {
        // The list is filled again before the field is set, so the new point is already among the
        // choices when Load shows the value. Zero or less from the window means no point was made,
        // and the order keeps its receiver.
        FillLookupCombo(DBLookupComboboxPOINT, &DBModule->IBDatabase, &DBModule->IBTransactionRead,
                        QStringLiteral("select ID, NAME from POINTS"));
        FSummaryLinks->SetField(QStringLiteral("POINTID"), point);
        FSummaryLinks->Load();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("ButtonNewPointClick"), e);
    }
}

void TOrderDocForm::DocSAVEExecute()
{
    if (!Dialogs::AskYesNo(QStringLiteral("Записать документ?"), this))
        return;
    if (SaveDoc() && Dialogs::AskYesNo(QStringLiteral("Закрыть документ?"), this))
        DocCLOSEExecute();
}

// Checks and stores the document; true only after the commit. The edits are posted first because
// the later checks read fields and query the database, and both must see what was just typed. A
// refused check leaves the posted values uncommitted in the transaction, so the user can correct
// them and save again.
bool TOrderDocForm::SaveDoc()
{
    // A number the field cannot hold is refused here, not cut while it is typed.
    int number = 0;
    QString error;
    if (!ReadDocNumber(DBEditDOCNOM->text(), number, &error)) {
        Dialogs::ShowError(error, this);
        return false;
    }
    try {
        PostEdits();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("DocSAVEExecute"), e);
        if (const auto *ib = dynamic_cast<const EIBError *>(&e); ib && ib->IsRowChanged())
            RefreshHEADER(false); // what is stored now
        return false;
    }
    // The receiver is tested on the posted field, where 0 also stands for an empty one.
    if (IBQuerySUMMARY->FieldByName(QStringLiteral("POINTID")).AsInteger() == 0) {
        Dialogs::ShowError(QStringLiteral("Не указан получатель"), this);
        return false;
    }
    try {
        // Checked before the number is taken, so an attempt that fails for want of lines or
        // because of its sum does not use up a document number.
        if (LineCount() == 0) {
            Dialogs::ShowError(QStringLiteral("Нет ни одного товара"), this);
            return false;
        }
        if (const QString why = PastBoundParts(); !why.isEmpty()) {
            Dialogs::ShowError(why, this);
            return false;
        }
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("DocSAVEExecute"), e);
        return false;
    }
    // Only an order without a number gets one. A number typed by the user or given by an earlier
    // save is kept, so saving twice does not renumber the order.
    if (IBQuerySUMMARY->FieldByName(QStringLiteral("DOCNOM")).AsInteger() == 0) {
        try {
            ExecProc(QStringLiteral("ORDER_GET_DOCNOM"), {{QStringLiteral("IN_ORDERID"), OrderID}});
            // The summary read again holds the number: the field shows it, and a later save of the
            // summary writes it back instead of 0.
            IBQuerySUMMARY->RefreshRecord();
        } catch (const std::exception &e) {
            // Not saved: nothing is committed, what was typed stays in the window's transaction.
            ReportError(QStringLiteral("SP_ORDER_GET_DOCNOM"), e);
            return false;
        }
    }
    try {
        IBTransactionRW->CommitRetaining();
        // Cleared only after the commit has succeeded; if it throws, the document still counts as
        // unsaved and closing asks about it.
        Modified = false;
        return true;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("DocSAVEExecute"), e);
        return false;
    }
}

void TOrderDocForm::DocPRINTExecute()
{
    // The print reads the stored order: lines only on screen are saved first (an order without lines
    // cannot be saved, and prints as it is).
    try {
        // LineCount includes unsaved lines, so it tells whether saving is possible at all.
        // Printing stops if the user declines to save or if the save is refused.
        if (IsChanged() && LineCount() > 0 &&
            (!Dialogs::AskYesNo(QStringLiteral("Документ не записан. Записать его перед печатью?"), this) ||
             !SaveDoc()))
            return;
        delete PFOrder;
        PFOrder = new TPFOrder(this);
        PFOrder->OrderID = OrderID;
        // One call fills both halves of the sorting: the field is returned and the direction is
        // written through the pointer, so the print follows the grid.
        PFOrder->SortField = SortField(&PFOrder->SortDesc);
        PFOrder->GroupBySupplier = false;
        const int supplier = TabSupplierID();
        // Grouping is offered only for the whole order, as a single supplier's part has nothing to
        // group. SupplierID 0 below means all parts.
        if (supplier == 0 && Dialogs::AskYesNo(QStringLiteral("Группировать по поставщикам?"), this))
            PFOrder->GroupBySupplier = true;
        PFOrder->SupplierID = supplier;
        PFOrder->Preview(this);
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("DocPRINTExecute"), e);
    }
}

void TOrderDocForm::LabelsPrintExecute()
{
    if (HandOvers.PrintLabels)
        HandOvers.PrintLabels(*this);
}

bool TOrderDocForm::FormCloseQuery() { return ConfirmClose(); }

void TOrderDocForm::DocCLOSEExecute()
{
    if (FormCloseQuery())
        FormClose();
}

// Closes without asking; DocCLOSEExecute has put the question before. It must not be called while
// there are changes to keep, because the first DropWork discards them.
void TOrderDocForm::FormClose()
{
    // Set before anything else, so that a price list closing from here on cannot bring the
    // document back through PriceListClosed.
    FClosing = true;
    // Unsaved work is dropped before the lines are counted, so the test below sees stored lines
    // only. A stored order whose last line was deleted without saving has its line back and stays,
    // while one stored with no lines is removed.
    DropWork();
    // An order left without lines goes, whatever tab is selected.
    RefreshHEADER(false);
    try {
        if (OrderID != 0 && LineCount() == 0)
            DeleteOrter(OrderID, 0);
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("DocCLOSEExecute"), e);
    }
    if (PriceListForm) {
        PriceListForm->OnClosed = nullptr;
        delete PriceListForm.data();
    }
    // Read while the tabs still stand, so that the journal can go to the same supplier part the
    // user was looking at.
    const int supplier = TabSupplierID();
    // The refresh and the count above started work again; it is ended before the journal is
    // reread, so the closed document holds no transaction open.
    DropWork();
    SaveLayouts();
    hide();
    if (OrderJornalForm) {
        OrderJornalForm->RefreshJornal();
        OrderJornalForm->LocateOrder(OrderID, supplier);
    }
    // Closing usually starts from one of this window's own actions or keys, whose handler is still
    // running. Deletion is therefore left to the event loop.
    deleteLater();
}

void TOrderDocForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        DocCLOSEExecute();
        return;
    }
    // Insert is used up even when the part is sent, so it does not travel on to the base class and
    // trigger something there.
    if (event->key() == Qt::Key_Insert) {
        if (PartEditable())
            StrADDExecute();
        return;
    }
    TDockedForm::keyPressEvent(event);
}

bool TOrderDocForm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter moves the focus and is consumed, so the input does not handle it as well. Only inputs
    // listed in FEnterNext behave this way; the remaining events go to the base class.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            FEnterNext.contains(static_cast<QWidget *>(watched))) {
            focusNextChild();
            return true;
        }
    }
    return TDockedForm::eventFilter(watched, event);
}

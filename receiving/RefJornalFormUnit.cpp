/*
 * Shows a journal of order confirmations above and the goods of the current one below, with
 * ordered and shipped amounts compared. The constructor builds the window and its queries, and
 * Init then loads the filter and reads the data. A filter change runs RefreshJornal, which ends in
 * RefreshLines; moving to another document, sorting or switching to differences runs RefreshLines
 * alone. FRefreshing and Loading hold back the refreshes that these steps would otherwise set off
 * themselves. Reading goes through the read transaction, deletion through the write one.
 */
#include "receiving/RefJornalFormUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/Money.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBGridPrinter.h"
#include "core/grid/DBLinksUnit.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/grid/JornalFilter.h"
#include "core/grid/StoredSplitter.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBStoredProc.h"
#include "core/ib/IBError.h"
#include "core/ib/IBTransactionScope.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TRefJornalForm> RefJornalForm;

namespace {
const QString ModuleName = QStringLiteral("RefJornalFormUnit");

// A goods item's lines are compared with its order line as a whole: every line of a split shipment
// repeats the ordered quantity and price, which count once; the shipped quantities and amounts add up,
// the shipped price is weighted by quantity as the order line takes it. Prices are held within what a
// statement computes with (an older build's row may hold any number); an amount that cannot be told
// leaves its sum empty.
QString AmountSql(const QString &Quantity, const QString &Price)
{
    // Only the price is bounded here; the quantity enters the product as it is.
    return MoneySql(Quantity + " * " + BoundedPriceSql(Price));
}

// The amount in whole kopecks: their sums are exact below 2^53 kopecks and never overflow.
QString KopecksSql(const QString &Quantity, const QString &Price)
{
    // Three pieces at 12.35 make 37.05, so 3705. An amount that is null stays null, which is what
    // UnknownAmountsSql counts on.
    return "round(" + AmountSql(Quantity, Price) + " * 100)";
}

// The number of rows of the group (Row not null) whose amount cannot be told: beyond what kopecks hold,
// or without a quantity or a price.
QString UnknownAmountsSql(const QString &Row, const QString &Quantity, const QString &Price)
{
    // count skips nulls: three lines of which one has no price give 3 - 2 = 1. For a document
    // without lines the outer join leaves Row null too, and the result is 0.
    return "(count(" + Row + ") - count(" + AmountSql(Quantity, Price) + "))";
}

// A sum of kopecks back in roubles; empty beyond what kopecks hold.
QString RoublesSql(const QString &Kopecks)
{
    return MoneySql("(" + Kopecks + ") / 100");
}

// The confirmations of the period with their goods' ordered and shipped amounts, from the dated header.
const QString JornalGoodsSQL = QStringLiteral(
    "        select h.id, b.goodsid,\n"
    "            max(b.ordquantity) ordquantity,\n"
    "            max(b.ordprice) ordprice,\n"
    "            sum(") + KopecksSql("b.refquantity", "b.refprice") + QStringLiteral(") refkopecks,\n"
    "            ") + UnknownAmountsSql("b.refid", "b.refquantity", "b.refprice") + QStringLiteral(" refunknown\n"
    "        from refusals_header h\n"
    "           left outer join refusals_body b on (b.refid = h.id)\n"
    "        where \n"
    "                ( h.docdate between :ind1 and :ind2)\n"
    "           and \n"
    "                (( h.pointid = :inp) or (:inp =0))\n"
    "          and \n"
    "                ((h.supplierid = :ins) or (:ins =0))\n"
    "        group by h.id, b.goodsid\n");

// Works in three steps: per goods item in JornalGoodsSQL, per document, then names and roubles. An
// item ordered as 10 at 5.00 and shipped as 6 and 4 has two rows that both say 10; max counts the
// order once, 50.00, while the shipped amounts add up to 30.00 + 20.00, so the difference is 0. A
// document without lines shows zeros, and one unknown amount empties its sum. In the filter, 0 for
// the point or supplier means no restriction. JornalGoodsSQL must stay defined above, as these
// constants are initialized in order.
const QString JornalSQL = QStringLiteral(
    "select \n"
    "    refusals_header.docnom,\n"
    "    refusals_header.docdate,\n"
    "    refusals_header.id,\n"
    "    points.name pointsname,\n"
    "    supplier.name suppliername,\n"
    "    supplier.color,\n"
    "    ") + RoublesSql("t.ordkopecks") + QStringLiteral(" ordsum,\n"
    "    ") + RoublesSql("t.refkopecks") + QStringLiteral(" refsum,\n"
    "    ") + RoublesSql("t.ordkopecks - t.refkopecks") + QStringLiteral(" deltasum\n"
    "from (\n"
    "    select g.id,\n"
    "        iif(") + UnknownAmountsSql("g.goodsid", "g.ordquantity", "g.ordprice") + QStringLiteral(" = 0,\n"
    "            coalesce(sum(") + KopecksSql("g.ordquantity", "g.ordprice") + QStringLiteral("), 0), null) ordkopecks,\n"
    "        iif(sum(g.refunknown) = 0, coalesce(sum(g.refkopecks), 0), null) refkopecks\n"
    "    from (\n") + JornalGoodsSQL + QStringLiteral(
    "    ) g\n"
    "    group by g.id\n"
    ") t\n"
    "   join refusals_header on (refusals_header.id = t.id)\n"
    "   left outer join points on (refusals_header.pointid = points.id)\n"
    "   left outer join supplier on (refusals_header.supplierid = supplier.id)\n"
    "order by refusals_header.docdate, refusals_header.docnom\n");

// One row per goods item of document :ID.
const QStringList LinesSelect = {
    "select * from (",
    "select",
    "    g.id,",
    "    pricelist.goodsname,",
    "    pricelist.manufname,",
    "    g.goodsid,",
    "    g.ordquantity,",
    "    g.ordprice,",
    "    " + RoublesSql("g.ordkopecks") + " ordsum,",
    "    g.refquantity,",
    "    g.refprice,",
    "    " + RoublesSql("g.refkopecks") + " refsum,",
    "    supplier.color,",
    "    (g.ordquantity - g.refquantity) deltaquantity,",
    "    (" + BoundedPriceSql("g.ordprice") + " - " + BoundedPriceSql("g.refprice") + ") deltaprice,",
    "    " + RoublesSql("g.ordkopecks - g.refkopecks") + " deltasum",
    "from (",
    "    select b.refid id, b.goodsid,",
    "        max(b.ordquantity) ordquantity,",
    "        max(b.ordprice) ordprice,",
    "        " + KopecksSql("max(b.ordquantity)", "max(b.ordprice)") + " ordkopecks,",
    "        sum(b.refquantity) refquantity,",
    "        iif(count(*) > 1 and sum(b.refquantity) > 0,",
    "            " + MoneySql("sum(b.refquantity * " + BoundedPriceSql("b.refprice") + ") / sum(b.refquantity)") + ",",
    "            max(b.refprice)) refprice,",
    "        iif(" + UnknownAmountsSql("b.refid", "b.refquantity", "b.refprice") + " = 0,",
    "            sum(" + KopecksSql("b.refquantity", "b.refprice") + "), null) refkopecks",
    "    from refusals_body b",
    "    where b.refid = :ID",
    "    group by b.refid, b.goodsid",
    ") g",
    "   left outer join pricelist on (g.goodsid = pricelist.id)",
    "   left outer join refusals_header on (refusals_header.id = g.id)",
    "   left outer join supplier on (refusals_header.supplierid = supplier.id)",
    ") l",
};

} // namespace

// No query is opened here; the journal stays empty until Init has run.
TRefJornalForm::TRefJornalForm(QWidget *Owner, QWidget *Parent) : TDockedForm(Owner, Parent), ParentControl(Parent)
{
    setObjectName(QStringLiteral("RefJornalForm"));
    CaptionSection = QStringLiteral("ЖУРНАЛ ОТКАЗОВ");

    IBQueryJornal = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    IBQueryJornal->SelectSQL = JornalSQL;
    // Gets its SQL in RefreshLines, since the text depends on the filter and the sort column.
    IBQueryBody = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    DELETEDoc = NewAction(this, "DELETEDoc", "Удалить", "Удалить подтверждени заказа", &TRefJornalForm::DELETEDocExecute);
    DeltaOnly = NewAction(this, "DeltaOnly", "Только расхождения", "Показывать только расхождения",
                          &TRefJornalForm::DeltaOnlyExecute);
    DeltaOnly->setCheckable(true);
    Print = NewAction(this, "Print", "Печать", "Печать деффектуры", &TRefJornalForm::PrintExecute);
    // The grids do not exist yet at this point; the lambdas read the pointers when the action is
    // used.
    GridSetUpJornal = NewAction(this, "GridSetUpJornal", "Видимость колонок (заказы)", "",
                                [this] { ShowGridSetup(DBGridEh1); });
    GridSetUpBody = NewAction(this, "GridSetUpBody", "Видимость колонок (деффектура)", "",
                              [this] { ShowGridSetup(DBGridEh2); });
    CloseJornal = NewAction(this, "CloseJornal", "Закрыть", "Закрыть", &TRefJornalForm::CloseJornalExecute);
    EscapeAction = CloseJornal;

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({DELETEDoc, DeltaOnly, Print});
    auto *setup = new QToolButton(bar);
    setup->setObjectName(QStringLiteral("ToolButtonSetUp"));
    setup->setText(QStringLiteral("Настройка"));
    setup->setToolTip(QStringLiteral("Настройка видимости колонок"));
    auto *setupMenu = new QMenu(setup);
    setupMenu->addActions({GridSetUpJornal, GridSetUpBody});
    setup->setMenu(setupMenu);
    setup->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(setup);
    bar->addAction(CloseJornal);
    layout->addWidget(bar);

    // The panel gets the addresses of the GlobalVars fields, so the chosen filter outlives this
    // window and GlobalVars must outlive the panel.
    FilterPanel = new TJornalFilter({&GlobalVars->RefJornalPointID, &GlobalVars->RefJornalSupplierID,
                                     &GlobalVars->RefJornalBeginningDate, &GlobalVars->RefJornalEndDate},
                                    this);
    connect(FilterPanel, &TJornalFilter::Changed, this, &TRefJornalForm::RefreshJornal);
    layout->addWidget(FilterPanel);

    Splitter1 = new TStoredSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1, 1);

    auto *jornalBox = new QGroupBox(QStringLiteral("Заказы"), Splitter1);
    auto *jl = new QVBoxLayout(jornalBox);
    DBGridEh1 = new TDBGrid(jornalBox);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    const QList<QPair<QString, QString>> jornalColumns = {
        {"DOCNOM", "Номер"},           {"DOCDATE", "Дата"},           {"POINTSNAME", "Получатель"},
        {"SUPPLIERNAME", "Поставщик"}, {"ORDSUM", "Сумма заказа"},    {"REFSUM", "Сумма отгрузки"},
        {"DELTASUM", "Сумма отказ"},
    };
    for (const auto &[field, title] : jornalColumns) {
        TDBGridColumn &c = DBGridEh1->AddColumn(field, title, 100);
        // Catches ORDSUM, REFSUM and DELTASUM; a new amount column gets the money format if its
        // name ends the same way.
        c.Money = field.endsWith(QLatin1String("SUM"));
    }
    // Called after the loop, because the columns' attributes are still being set after AddColumn.
    DBGridEh1->ColumnsChanged();
    DBGridEh1->SetDataSet(IBQueryJornal);
    DBGridEh1->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &, TCellParams &params) {
        SupplierCellColors(grid, row, params, true, false);
    };
    // Of the record keys, only deletion has a handler here; the other two are left null.
    DBGridEh1->OnKeyDown = RecordKeys(nullptr, nullptr, [this] { DELETEDocExecute(); });
    DBGridEh1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGridEh1->addActions({DELETEDoc, GridSetUpJornal});
    jl->addWidget(DBGridEh1);

    auto *bodyBox = new QGroupBox(QStringLiteral("Товары"), Splitter1);
    auto *bl = new QVBoxLayout(bodyBox);
    DBGridEh2 = new TDBGrid(bodyBox);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Describes one column of the goods grid: Money selects the amount format, Sum adds a footer
    // total.
    struct TLineColumn {
        const char *Field, *Title;
        bool Money;
        bool Sum;
    };
    const QList<TLineColumn> lineColumns = {
        {"GOODSNAME", "Наименование", false, false},      {"MANUFNAME", "Производитель", false, false},
        {"ORDQUANTITY", "Заказ кол-во", false, false},     {"ORDPRICE", "Заказ цена", true, false},
        {"REFQUANTITY", "Поставка кол-во", false, false},  {"REFPRICE", "Поставка цена", true, false},
        {"DELTAQUANTITY", "Расхождени кол-во", false, false}, {"DELTAPRICE", "Расхождени цена", true, false},
        {"ORDSUM", "Заказ сумма", true, true},             {"REFSUM", "Поставка сумма", true, true},
        {"DELTASUM", "Расхождение сумма", true, true},
    };
    for (const TLineColumn &lc : lineColumns) {
        TDBGridColumn &c = DBGridEh2->AddColumn(QLatin1String(lc.Field), QString::fromUtf8(lc.Title), 90);
        // Sorting is done by the database: a changed sort mark leads through SortMarkingChanged to
        // a new query in RefreshLines.
        c.TitleButton = true;
        c.Money = lc.Money;
        if (lc.Sum) {
            c.Footer = TFooterKind::Sum;
            // Follows the rule of the SQL above, where an amount that cannot be told leaves the
            // sum empty instead of giving a partial total.
            c.NoSumOverBlank = true;
        }
    }
    DBGridEh2->ColumnsChanged();
    DBGridEh2->SetDataSet(IBQueryBody);
    // Marks lines that differ from the order in yellow. With the differences-only filter on, the
    // lines shown differ anyway, so the colour would say nothing. A null difference reads as 0 and
    // is not marked.
    DBGridEh2->OnGetCellParams = [this](TDBGrid &grid, int row, const TDBGridColumn &, TCellParams &params) {
        if (GlobalVars->RefJornalDeltaOnly)
            return;
        for (const char *field : {"DELTAQUANTITY", "DELTAPRICE", "DELTASUM"})
            if (grid.FieldValue(row, QLatin1String(field)).toDouble() != 0) {
                params.Background = QColor(255, 255, 0);
                return;
            }
    };
    DBGridEh2->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGridEh2->addActions({DeltaOnly, Print, GridSetUpBody});
    bl->addWidget(DBGridEh2);

    connect(DBGridEh2, &TDBGrid::SortMarkingChanged, this, &TRefJornalForm::RefreshLines);
    // Keeps the goods in step with the current document. During a refresh or the initial load the
    // current row moves several times, and each move would otherwise read the lines again.
    connect(IBQueryJornal, &TIBDataSet::currentChanged, this, [this] {
        if (!FRefreshing && !Loading)
            RefreshLines();
    });

    // Comes after the columns are added, as their stored layout applies to them. A failure is
    // logged without a message and the window opens with the default layout.
    try {
        RestoreLayouts({Splitter1, DBGridEh1, DBGridEh2});
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("FormCreate"), e, false);
    }
}

// The dataset is a child and still exists in this body, so the current document can be read and
// stored. GlobalVars is tested because it may already be gone when the program ends.
TRefJornalForm::~TRefJornalForm()
{
    if (GlobalVars)
        GlobalVars->RefJornalID = CurrentID();
    if (RefJornalForm == this)
        RefJornalForm = nullptr;
}

// With Show the user sees the error; without it, it goes to the log alone.
void TRefJornalForm::ReportError(const QString &Routine, const std::exception &e, bool Show)
{
    if (Show)
        ReportDBError(ModuleName, Routine, e, this);
    else
        GlobalVars->WriteErrorLog(ModuleName, Routine, DBErrorText(e), false);
}

// The callers here take 0 to mean that there is no current document.
int TRefJornalForm::CurrentID() const { return IBQueryJornal->CurrentInteger(QStringLiteral("ID")); }

bool TRefJornalForm::Init()
{
    // Filling the filter may signal changes; while Loading is set, RefreshJornal returns at once
    // and the journal is not read several times.
    Loading = true;
    try {
        // A stored filter that is gone (or an inactive supplier) gives all.
        FilterPanel->Load(QStringLiteral("select ID, NAME \nfrom POINTS \norder by name"),
                          QStringLiteral("select ID, NAME \nfrom SUPPLIER\nwhere (sactive=1)\norder by name"), false);
        DeltaOnly->setChecked(GlobalVars->RefJornalDeltaOnly);
        // Must be cleared before the call below, which would otherwise do nothing. The catch block
        // clears it too, so a failed load does not block later refreshes.
        Loading = false;
        RefreshJornal();
        // RefreshJornal reports its own errors, so true means that the filter was loaded, not that
        // the journal could be read.
        return true;
    } catch (const std::exception &e) {
        Loading = false;
        ReportError(QStringLiteral("Init"), e);
        return false;
    }
}

void TRefJornalForm::RefreshJornal()
{
    if (Loading)
        return;
    {
        FRefreshing = true;
        // Resets the flag at the end of this block, whichever way it is left, so the row-change
        // handler works again.
        const auto done = qScopeGuard([this] { FRefreshing = false; });
        try {
            // Lives inside the try block, so the busy state has ended before the catch shows a
            // message.
            const TBusyLoad busy(this);
            // Taken before Close, after which the current row is lost.
            const int remembered = CurrentID();
            IBQueryJornal->Close();
            // The period, point and supplier parameters of JornalSQL have to be set before each
            // Open.
            FilterPanel->SetParams(IBQueryJornal);
            IBQueryJornal->Open();
            // Returns to the document that was current. If there was none, or it is outside the
            // new filter, the last row is taken, which is the latest by date.
            if (remembered == 0 || !IBQueryJornal->Locate(QStringLiteral("ID"), remembered))
                IBQueryJornal->Last();
        } catch (const std::exception &e) {
            ReportError(QStringLiteral("RefreshJornal"), e);
        }
    }
    // Runs after a failure as well: a journal that did not open makes RefreshLines close the
    // goods, so no stale lines remain.
    RefreshLines();
}

QString TRefJornalForm::LinesSQL() const
{
    // LinesSelect is wrapped as "select * from (...) l", so the clauses added below can use
    // computed columns such as deltaquantity. In it a split shipment's price is weighted: 6 at
    // 5.00 and 4 at 5.50 give 52.00 / 10 = 5.20, while a single line keeps its price as stored.
    QStringList sql = LinesSelect;
    // Only quantity and price are tested. A difference that is null does not satisfy its test, so
    // it cannot bring a line into the list by itself.
    if (GlobalVars->RefJornalDeltaOnly)
        sql << QStringLiteral("where ((l.deltaquantity <> 0) or (l.deltaprice <> 0))");
    // Only the first marked column, in column order, sorts the lines.
    const QList<TSortField> markers = DBGridEh2->ColumnSortMarkers();
    if (!markers.isEmpty()) {
        // The allowed names are the grid's own fields, which LinesSelect returns; a column added
        // to the grid must therefore be added there too.
        QStringList allowed;
        for (int i = 0; i < DBGridEh2->ColumnCount(); ++i)
            allowed << DBGridEh2->Column(i).FieldName;
        sql << SortOrderByClause({markers.first()}, allowed);
    }
    return sql.join(QLatin1Char('\n'));
}

void TRefJornalForm::RefreshLines()
{
    // Without an open journal there is no document whose goods could be shown.
    if (!IBQueryJornal->Active()) {
        IBQueryBody->Close();
        return;
    }
    try {
        // Read before Close, to find the same goods item again after the query, also when another
        // document has become current.
        const int goods = IBQueryBody->CurrentInteger(QStringLiteral("GOODSID"));
        IBQueryBody->Close();
        // Built anew each time, as the filter or the sort mark may have changed; the parameter is
        // set after the text that contains it.
        IBQueryBody->SelectSQL = LinesSQL();
        IBQueryBody->ParamByName(QStringLiteral("ID")).SetAsInteger(CurrentID());
        IBQueryBody->Open();
        // With no goods item to return to, the last line becomes current; if the item is not in
        // the new list, the first one does.
        if (goods == 0)
            IBQueryBody->Last();
        else if (!IBQueryBody->Locate(QStringLiteral("GOODSID"), goods))
            IBQueryBody->First();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("RefreshJornal"), e);
    }
}

void TRefJornalForm::DeltaOnlyExecute()
{
    // Stored before the refresh, because LinesSQL and the grid's colouring read the setting from
    // GlobalVars, not from the action.
    GlobalVars->RefJornalDeltaOnly = DeltaOnly->isChecked();
    RefreshLines();
}

void TRefJornalForm::DELETEDocExecute()
{
    // Kept in a local because the current row moves on before the deletion is carried out.
    const int id = CurrentID();
    if (id == 0)
        return;
    if (!Dialogs::AskYesNo(QStringLiteral("Удалить документ?"), this))
        return;
    {
        // The neighbour stays current after the refresh; the lines follow with it.
        FRefreshing = true;
        const auto done = qScopeGuard([this] { FRefreshing = false; });
        // RefreshJornal remembers the current id before it reads again, so moving now decides
        // where the journal stands afterwards. The guard keeps the goods from being read for this
        // move.
        IBQueryJornal->MoveToNeighbour();
    }
    try {
        TIBTransactionScope scope(DBModule->IBTransactionWrite);
        TIBStoredProc proc(&DBModule->IBDatabase, &DBModule->IBTransactionWrite, QStringLiteral("REFUSALS_DEL"));
        proc.ParamByName(QStringLiteral("IN_ID")).SetAsInteger(id);
        proc.ExecProc();
        // An exception from the procedure skips the commit, so a failed deletion is not confirmed.
        scope.Commit();
    } catch (const std::exception &e) {
        // Refused because another workstation holds what the deletion changes: the user is told; any
        // other failure is logged, and the journal still shows the confirmation.
        TRefusalTexts texts;
        texts.Held = QStringLiteral("Подтверждение не удалено: его заказ сейчас изменяют или отправляют в другом окне "
                                    "или на другом рабочем месте. Повторите удаление позже.");
        // A false result means the error was not one that the user is told about here, so it goes
        // to the log.
        if (!ReportRefusal(QStringLiteral("RefJornalForm"), QStringLiteral("REFUSALS_DEL"), e, this, texts))
            GlobalVars->WriteErrorLog(QStringLiteral("RefJornalForm"), QStringLiteral("REFUSALS_DEL"), DBErrorText(e));
    }
    // Done after success and failure alike, so the grid shows what the database holds.
    RefreshJornal();
}

void TRefJornalForm::PrintExecute()
{
    // Prints the goods grid, not the journal, and so the goods of the current document.
    TDBGridPrinter printer(DBGridEh2);
    printer.Preview(this);
}

void TRefJornalForm::CloseJornalExecute()
{
    // A refused close leaves the window as it is.
    if (!FormCloseQuery())
        return;
    hide();
    // Deletion waits for the event loop, since this may run from one of the form's own actions,
    // which must not vanish during its signal.
    deleteLater();
}

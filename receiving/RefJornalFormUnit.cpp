#include "receiving/RefJornalFormUnit.h"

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

const QString JornalSQL = QStringLiteral(
    "select \n"
    "    refusals_header.docnom,\n"
    "    refusals_header.docdate,\n"
    "    refusals_header.id,\n"
    "    points.name pointsname,\n"
    "    supplier.name suppliername,\n"
    "    supplier.color,\n"
    "    ") + MoneySumSql(QStringLiteral("refusals_body.ordquantity * refusals_body.ordprice")) + QStringLiteral(" ordsum,\n"
    "    ") + MoneySumSql(QStringLiteral("refusals_body.refquantity * refusals_body.refprice")) + QStringLiteral(" refsum,\n"
    "    ") + MoneyDifferenceSumSql(QStringLiteral("refusals_body.ordquantity * refusals_body.ordprice"),
                                   QStringLiteral("refusals_body.refquantity * refusals_body.refprice")) +
    QStringLiteral(" deltasum\n"
    "from refusals_header\n"
    "   right outer join refusals_body on (refusals_header.id = refusals_body.refid)\n"
    "   left outer join points on (refusals_header.pointid = points.id)\n"
    "   left outer join supplier on (refusals_header.supplierid = supplier.id)\n"
    "where \n"
    "        ( refusals_header.docdate between :ind1 and :ind2)\n"
    "   and \n"
    "        (( refusals_header.pointid = :inp) or (:inp =0))\n"
    "  and \n"
    "        ((refusals_header.supplierid = :ins) or (:ins =0))\n"
    "group by refusals_header.docnom, refusals_header.docdate, refusals_header.id, points.name, "
    "supplier.name,supplier.color\n"
    "order by refusals_header.docdate, refusals_header.docnom\n");

const QStringList LinesSelect = {
    "select",
    "    refusals_header.id,",
    "    pricelist.goodsname,",
    "    pricelist.manufname,",
    "    refusals_body.goodsid,",
    "    refusals_body.ordquantity,",
    "    refusals_body.ordprice,",
    "    " + MoneySql("refusals_body.ordquantity*refusals_body.ordprice") + " ordsum,",
    "    refusals_body.refquantity,",
    "    refusals_body.refprice,",
    "    " + MoneySql("refusals_body.refprice*refusals_body.refquantity") + " refsum,",
    "    supplier.color,",
    "    (refusals_body.ordquantity - refusals_body.refquantity) deltaquantity,",
    "    (refusals_body.ordprice - refusals_body.refprice) deltaprice,",
    "    " + MoneySql(MoneySql("refusals_body.ordquantity*refusals_body.ordprice") + " - " +
                  MoneySql("refusals_body.refprice*refusals_body.refquantity")) + " deltasum",
    "from refusals_header",
    "   left outer join refusals_body on (refusals_header.id = refusals_body.refid)",
    "   left outer join pricelist on (refusals_body.goodsid = pricelist.id)",
    "   left outer join supplier on (refusals_header.supplierid = supplier.id)",
    "where",
    "   (",
    "      (refusals_header.id = :ID)",
};

} // namespace

TRefJornalForm::TRefJornalForm(QWidget *Owner, QWidget *Parent) : TDockedForm(Owner, Parent), ParentControl(Parent)
{
    setObjectName(QStringLiteral("RefJornalForm"));
    CaptionSection = QStringLiteral("ЖУРНАЛ ОТКАЗОВ");

    IBQueryJornal = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    IBQueryJornal->SelectSQL = JornalSQL;
    IBQueryBody = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    DELETEDoc = NewAction(this, "DELETEDoc", "Удалить", "Удалить подтверждени заказа", &TRefJornalForm::DELETEDocExecute);
    DeltaOnly = NewAction(this, "DeltaOnly", "Только расхождения", "Показывать только расхождения",
                          &TRefJornalForm::DeltaOnlyExecute);
    DeltaOnly->setCheckable(true);
    Print = NewAction(this, "Print", "Печать", "Печать деффектуры", &TRefJornalForm::PrintExecute);
    GridSetUpJornal = NewAction(this, "GridSetUpJornal", "Видимость колонок (заказы)", "",
                                [this] { ShowGridSetup(DBGridEh1); });
    GridSetUpBody = NewAction(this, "GridSetUpBody", "Видимость колонок (деффектура)", "",
                              [this] { ShowGridSetup(DBGridEh2); });
    CloseJornal = NewAction(this, "CloseJornal", "Закрыть", "Закрыть", &TRefJornalForm::CloseJornalExecute);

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
        c.Money = field.endsWith(QLatin1String("SUM"));
    }
    DBGridEh1->ColumnsChanged();
    DBGridEh1->SetDataSet(IBQueryJornal);
    DBGridEh1->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &, TCellParams &params) {
        SupplierCellColors(grid, row, params, true, false);
    };
    DBGridEh1->OnKeyDown = RecordKeys(nullptr, nullptr, [this] { DELETEDocExecute(); });
    DBGridEh1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGridEh1->addActions({DELETEDoc, GridSetUpJornal});
    jl->addWidget(DBGridEh1);

    auto *bodyBox = new QGroupBox(QStringLiteral("Товары"), Splitter1);
    auto *bl = new QVBoxLayout(bodyBox);
    DBGridEh2 = new TDBGrid(bodyBox);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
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
        c.TitleButton = true;
        c.Money = lc.Money;
        if (lc.Sum)
            c.Footer = TFooterKind::Sum;
    }
    DBGridEh2->ColumnsChanged();
    DBGridEh2->SetDataSet(IBQueryBody);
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
    connect(IBQueryJornal, &TIBDataSet::currentChanged, this, [this] {
        if (!FRefreshing && !Loading)
            RefreshLines();
    });

    try {
        RestoreLayouts({Splitter1, DBGridEh1, DBGridEh2});
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("FormCreate"), e, false);
    }
}

TRefJornalForm::~TRefJornalForm()
{
    if (GlobalVars)
        GlobalVars->RefJornalID = CurrentID();
    if (RefJornalForm == this)
        RefJornalForm = nullptr;
}

void TRefJornalForm::ReportError(const QString &Routine, const std::exception &e, bool Show)
{
    GlobalVars->WriteErrorLog(ModuleName, Routine, DBErrorText(e), Show);
}

int TRefJornalForm::CurrentID() const { return IBQueryJornal->CurrentInteger(QStringLiteral("ID")); }

bool TRefJornalForm::Init()
{
    Loading = true;
    try {
        // A stored filter that is gone (or an inactive supplier) gives all.
        FilterPanel->Load(QStringLiteral("select ID, NAME \nfrom POINTS \norder by name"),
                          QStringLiteral("select ID, NAME \nfrom SUPPLIER\nwhere (sactive=1)\norder by name"), false);
        DeltaOnly->setChecked(GlobalVars->RefJornalDeltaOnly);
        Loading = false;
        RefreshJornal();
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
        const auto done = qScopeGuard([this] { FRefreshing = false; });
        try {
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
    RefreshLines();
}

QString TRefJornalForm::LinesSQL() const
{
    QStringList sql = LinesSelect;
    if (GlobalVars->RefJornalDeltaOnly)
        sql << QStringLiteral("   and (((refusals_body.ordquantity - refusals_body.refquantity) <> 0) or "
                              "((refusals_body.ordprice - refusals_body.refprice)<>0))");
    sql << QStringLiteral("   )");
    // Only the first marked column, in column order, sorts the lines.
    const QList<TSortField> markers = DBGridEh2->ColumnSortMarkers();
    if (!markers.isEmpty()) {
        QStringList allowed;
        for (int i = 0; i < DBGridEh2->ColumnCount(); ++i)
            allowed << DBGridEh2->Column(i).FieldName;
        sql << SortOrderByClause({markers.first()}, allowed);
    }
    return sql.join(QLatin1Char('\n'));
}

void TRefJornalForm::RefreshLines()
{
    if (!IBQueryJornal->Active()) {
        IBQueryBody->Close();
        return;
    }
    try {
        const int goods = IBQueryBody->CurrentInteger(QStringLiteral("GOODSID"));
        IBQueryBody->Close();
        IBQueryBody->SelectSQL = LinesSQL();
        IBQueryBody->ParamByName(QStringLiteral("ID")).SetAsInteger(CurrentID());
        IBQueryBody->Open();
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
    GlobalVars->RefJornalDeltaOnly = DeltaOnly->isChecked();
    RefreshLines();
}

void TRefJornalForm::DELETEDocExecute()
{
    const int id = CurrentID();
    if (id == 0)
        return;
    if (!Dialogs::AskYesNo(QStringLiteral("Удалить документ?"), this))
        return;
    {
        // The neighbour stays current after the refresh; the lines follow with it.
        FRefreshing = true;
        const auto done = qScopeGuard([this] { FRefreshing = false; });
        IBQueryJornal->MoveToNeighbour();
    }
    try {
        TIBTransactionScope scope(DBModule->IBTransactionWrite);
        TIBStoredProc proc(&DBModule->IBDatabase, &DBModule->IBTransactionWrite, QStringLiteral("REFUSALS_DEL"));
        proc.ParamByName(QStringLiteral("IN_ID")).SetAsInteger(id);
        proc.ExecProc();
        scope.Commit();
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(QStringLiteral("RefJornalForm"), QStringLiteral("REFUSALS_DEL"), DBErrorText(e));
        // Refused because another workstation holds what the deletion changes: the user is told.
        if (const auto *ib = dynamic_cast<const EIBError *>(&e); ib && ib->IsLockConflict())
            Dialogs::ShowError(QStringLiteral("Подтверждение не удалено: его заказ сейчас изменяют или отправляют "
                                              "в другом окне или на другом рабочем месте. Повторите удаление позже."),
                               this);
    }
    RefreshJornal();
}

void TRefJornalForm::PrintExecute()
{
    TDBGridPrinter printer(DBGridEh2);
    printer.Preview(this);
}

void TRefJornalForm::CloseJornalExecute()
{
    if (!FormCloseQuery())
        return;
    hide();
    deleteLater();
}

/*
 * Searches invoice lines by part of their series and shows them with the goods item, supplier and
 * receiving point. The filters live in the controls, except the goods item, whose ID is kept in
 * GoodsID and set from the goods directory through a callback. FindSeryExecute checks that the
 * search is narrow enough, picks one of the two forms of SearchSQL, binds the filters and reopens
 * the one dataset behind the grid. Init must fill the two combo boxes before they can serve as
 * filters. Grid layout is restored in the constructor and saved in the destructor.
 */
#include "receiving/SeryFindFormUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/Strings.h"
#include "core/TabOrder.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBGridPrinter.h"
#include "core/grid/DBLinksUnit.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/grid/QoGrigSearch.h"
#include "core/ib/IBDataSet.h"
#include "receiving/GoodgDirectoryFormUnit.h"
#include "receiving/SeryShowFormUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TSeryFindForm> SeryFindForm;

namespace {
// Names this unit in the error log and, with the form's object name, identifies the saved grid
// layout.
const QString Module = QStringLiteral("SeryFindFormUnit");
} // namespace

// Builds the search statement. The two forms differ in the goods condition alone: with ForGoods it
// is a plain equality, which an index on the column can serve, while the general form adds "or
// (:ing = 0)" so that 0 means any goods item.
QString TSeryFindForm::SearchSQL(bool ForGoods)
{
    // For :ins, :inp and :inj the value 0 switches the condition off. The outer joins keep a line
    // whose price list entry is missing, but with :inj = 1 such a line drops out, because its JVLS
    // is null. Selecting nakl_body.id keeps two otherwise equal lines apart under "distinct". A
    // null series never matches LIKE, not even '%%'. The price list's JVLS is the one filtered and
    // shown; the line's own comes back as NAKL_JVLS.
    return QStringList{
        "select distinct",
        "    nakl_body.goodsid, pricelist.goodscode, pricelist.goodsname, pricelist.manufname, pricelist.jvls,",
        "    nakl_body.country, pricelist.packing, nakl_header.supplierid, supplier.name suppliername, supplier.color,",
        "    nakl_header.pointid, points.name pointsname, nakl_body.naklid, nakl_header.docnom, nakl_header.docdate,",
        "    nakl_header.comment, nakl_header.indate, nakl_header.incomment, nakl_body.id nakl_bodyid,",
        "    nakl_body.quantity, nakl_body.pricepssnds, nakl_body.pnds, nakl_body.gtd, nakl_body.sumsnds,",
        "    nakl_body.sery, nakl_body.rnom, nakl_body.organ, nakl_body.srtdate, nakl_body.serypr, nakl_body.wlife,",
        "    nakl_body.shcod, nakl_body.regdate, nakl_body.rprice, nakl_body.jvls nakl_jvls, pricelist.inlastprice,",
        "    nakl_header.innom",
        "from nakl_header",
        "   right outer join nakl_body on (nakl_header.id = nakl_body.naklid)",
        "   left outer join pricelist on (nakl_body.goodsid = pricelist.id)",
        "   left outer join points on (nakl_header.pointid = points.id)",
        "   left outer join supplier on (nakl_header.supplierid = supplier.id)",
        "where",
        ForGoods ? "   (nakl_body.goodsid = :ing)" : "   ((nakl_body.goodsid = :ing) or (:ing = 0))",
        "   and ((nakl_header.supplierid = :ins) or (:ins = 0))",
        "   and ((nakl_header.pointid = :inp) or (:inp = 0))",
        "   and (nakl_body.sery like :insr)",
        "   and ((pricelist.jvls = 1) or (:inj = 0))",
        "order by pricelist.goodsname"}
        .join(QLatin1Char('\n'));
}

TSeryFindForm::TSeryFindForm(QWidget *Owner) : QWidget(Owner, Qt::Window)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("SeryFindForm"));
    // Closing the window destroys it, which is also the moment its grid layout gets saved.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Поиск серий"));
    resize(1000, 600);

    // Owned by the form and run in the shared read transaction, since nothing is edited here.
    IBQuerySery = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    // The constructor only sets the text. FindSeryExecute sets it again to suit the goods filter
    // before opening.
    IBQuerySery->SelectSQL = SearchSQL();

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    EditSery = new QLineEdit(this);
    EditSery->setObjectName(QStringLiteral("EditSery"));
    // A series holds 50 characters; the search puts "%" on both sides of the text.
    EditSery->setMaxLength(50 - 2);
    EditGoods = new QLineEdit(this);
    EditGoods->setObjectName(QStringLiteral("EditGoods"));
    // Read-only, so the shown name cannot drift from GoodsID, which is what the search really
    // uses. Both change together in GoodsSelected and ClearGoodsExecute.
    EditGoods->setReadOnly(true);
    ButtonSelectGoods = new QToolButton(this);
    ButtonSelectGoods->setText(QStringLiteral("..."));
    ButtonSelectGoods->setToolTip(QStringLiteral("Выбрать товар"));
    ButtonClearGoods = new QToolButton(this);
    ButtonClearGoods->setText(QStringLiteral("X"));
    ButtonClearGoods->setToolTip(QStringLiteral("Очистить"));
    DBLookupComboBoxSuppliers = new QComboBox(this);
    DBLookupComboBoxSuppliers->setObjectName(QStringLiteral("DBLookupComboBoxSuppliers"));
    DBLookupComboBoxPoints = new QComboBox(this);
    DBLookupComboBoxPoints->setObjectName(QStringLiteral("DBLookupComboBoxPoints"));
    CheckBoxJVLS = new QCheckBox(QStringLiteral("Только ЖВЛС"), this);
    FindSery = new QToolButton(this);
    FindSery->setText(QStringLiteral("Искать серию"));
    FindSery->setToolTip(QStringLiteral("Искать"));
    bar->addWidget(new QLabel(QStringLiteral("Серия:"), this));
    bar->addWidget(EditSery, 1);
    bar->addWidget(new QLabel(QStringLiteral("Товар:"), this));
    bar->addWidget(EditGoods, 2);
    bar->addWidget(ButtonSelectGoods);
    bar->addWidget(ButtonClearGoods);
    // The filters on a row of their own, so that the window fits a small screen.
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Поставщик:"), this));
    filters->addWidget(DBLookupComboBoxSuppliers, 1);
    filters->addWidget(new QLabel(QStringLiteral("Получатель:"), this));
    filters->addWidget(DBLookupComboBoxPoints, 1);
    filters->addWidget(CheckBoxJVLS);
    filters->addWidget(FindSery);
    layout->addLayout(bar);
    layout->addLayout(filters);

    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->SetReadOnly(true);
    // Field names are those the select list yields, so SUPPLIERNAME and POINTSNAME are its
    // aliases. A column added here needs its field in SearchSQL.
    const QList<QPair<QString, QString>> columns = {
        {"GOODSCODE", "Код товара"},     {"GOODSNAME", "Наименование товара"},
        {"MANUFNAME", "Производитель"},  {"COUNTRY", "Страна"},
        {"PACKING", "Уак."},             {"SUPPLIERNAME", "Поставщик"},
        {"POINTSNAME", "Получатель"},    {"DOCNOM", "Номер док."},
        {"DOCDATE", "Дата док."},        {"COMMENT", "Примечание"},
        {"INNOM", "Вх. номер док."},     {"INDATE", "Вх. дата док."},
        {"INCOMMENT", "Вх. примечание"}, {"QUANTITY", "Количество"},
        {"PRICEPSSNDS", "Цена"},         {"PNDS", "НДС %"},
        {"SUMSNDS", "Сумма"},            {"GTD", "ГТД"},
        {"SERY", "СЕРИЯ"},               {"RNOM", "Рег. номер"},
        {"ORGAN", "Орган серт."},        {"SRTDATE", "Срок серт."},
        {"WLIFE", "Срок годности"},      {"REGDATE", "Дата регистрации в гос реестре"},
        {"RPRICE", "Цена реестра"},      {"JVLS", "ЖВЛС"},
    };
    for (const auto &[field, title] : columns)
        DBGridEh1->AddColumn(field, title, 90);
    // The flag is shown as text; the value in the dataset stays as it is.
    DBGridEh1->FindColumn(QStringLiteral("JVLS"))->OnGetText = [](int, const QVariant &v) { return JvlsText(v); };
    DBGridEh1->SetMoneyColumns({"PRICEPSSNDS", "SUMSNDS", "RPRICE"});
    DBGridEh1->SetDataSet(IBQuerySery);
    // Colours a row's text with its supplier's colour. COLOR is fetched by the query but has no
    // column of its own. Selected rows are skipped so that their text keeps the selection's
    // colour, and a line without a supplier or a colour keeps the default.
    DBGridEh1->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &, TCellParams &params) {
        const QVariant color = grid.FieldValue(row, QStringLiteral("COLOR"));
        if (!params.Selected && color.isValid() && !color.isNull())
            params.TextColor = ColorFromBGR(color.toInt());
    };
    layout->addWidget(DBGridEh1, 1);
    QoGrigSearch1 = new TQoGrigSearch(this);
    // Searching within the grid starts on the goods name, the field the query also sorts by.
    QoGrigSearch1->SearchFieldName = QStringLiteral("GOODSNAME");
    QoGrigSearch1->SetDBGridEh(DBGridEh1);
    GridSetUp = new QAction(QStringLiteral("Настройка видимости колонок"), this);
    // With this policy Qt builds the context menu from the grid's own actions, so adding GridSetUp
    // to the grid is enough to show it.
    DBGridEh1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGridEh1->addAction(GridSetUp);

    auto *buttons = new QHBoxLayout;
    ButtonPrint = new QPushButton(QStringLiteral("Печать"), this);
    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(ButtonPrint);
    buttons->addStretch();
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);

    connect(FindSery, &QToolButton::clicked, this, &TSeryFindForm::FindSeryExecute);
    connect(ButtonSelectGoods, &QToolButton::clicked, this, &TSeryFindForm::SelectGoodsExecute);
    connect(ButtonClearGoods, &QToolButton::clicked, this, &TSeryFindForm::ClearGoodsExecute);
    connect(ButtonPrint, &QPushButton::clicked, this, &TSeryFindForm::PrintExecute);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    connect(GridSetUp, &QAction::triggered, this, [this] { ShowGridSetup(DBGridEh1); });

    // Comes last because the saved layout applies to columns, which must already exist. The object
    // name and module must match those used for saving in the destructor.
    DBGridEh1->RestoreLayout(objectName(), Module);
}

TSeryFindForm::~TSeryFindForm()
{
    // The grid is a child and still alive in this body, so its layout can be read here.
    DBGridEh1->SaveLayout(objectName(), Module);
    // Clears the global pointer only if it points to this window, so another instance that has
    // taken its place is not lost.
    if (SeryFindForm == this)
        SeryFindForm = nullptr;
}

// Kept apart from the constructor so that a failure can be returned to the caller. On an error it
// logs, shows the message and returns false, and the combo boxes may then be only partly filled.
bool TSeryFindForm::Init()
{
    try {
        FillLookupCombo(DBLookupComboBoxSuppliers, &DBModule->IBDatabase, &DBModule->IBTransactionRead,
                        QStringLiteral("select ID, NAME from SUPPLIER order by NAME"));
        FillLookupCombo(DBLookupComboBoxPoints, &DBModule->IBDatabase, &DBModule->IBTransactionRead,
                        QStringLiteral("select ID, NAME from POINTS order by NAME"));
        return true;
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(Module, QStringLiteral("Init"), DBErrorText(e));
        Dialogs::ShowError(DBErrorText(e), this);
        return false;
    }
}

void TSeryFindForm::FindSeryExecute()
{
    // Every line of every invoice has a series: without a goods item a search needs enough of one to narrow
    // years of lines; with one, an empty text finds all its series.
    const QString sery = Trim(EditSery->text());
    // A chosen goods item skips the length check altogether.
    if (GoodsID == 0) {
        // The LIKE wildcards do not narrow a search, so they are not counted: "%12_" has 4
        // characters, less one "%" and one "_", which leaves 2. That figure is compared with
        // ShortestSery.
        const qsizetype meaningful =
            sery.size() - sery.count(QLatin1Char('%')) - sery.count(QLatin1Char('_'));
        if (sery.isEmpty() || meaningful < ShortestSery) {
            Dialogs::ShowWarning(sery.isEmpty() ? QStringLiteral("Введите серию или её часть.")
                                                : QStringLiteral("Введите не меньше %1 знаков серии или выберите товар.")
                                                      .arg(ShortestSery),
                                 this);
            EditSery->setFocus();
            return;
        }
    }
    try {
        // Declared inside the try block, so it is destroyed before the handler runs and the error
        // message appears after the busy state has ended.
        const TBusyLoad busy(this);
        IBQuerySery->Close();
        // The text goes in before the parameters because they belong to the statement. It is
        // chosen anew for each search, as the goods item may have been set or cleared since the
        // last one.
        IBQuerySery->SelectSQL = SearchSQL(GoodsID != 0);
        IBQuerySery->ParamByName(QStringLiteral("ing")).SetAsInteger(GoodsID);
        IBQuerySery->ParamByName(QStringLiteral("ins")).SetAsInteger(LookupID(DBLookupComboBoxSuppliers));
        IBQuerySery->ParamByName(QStringLiteral("inp")).SetAsInteger(LookupID(DBLookupComboBoxPoints));
        // "A12" becomes "%A12%" and matches anywhere in the series. Wildcards typed by the user
        // keep their meaning: "A_2" also finds "AB2". An empty text, possible only with a goods
        // item, gives "%%", which matches any series that is not null.
        IBQuerySery->ParamByName(QStringLiteral("insr"))
            .SetAsString(QLatin1Char('%') + sery + QLatin1Char('%'));
        IBQuerySery->ParamByName(QStringLiteral("inj")).SetAsInteger(CheckBoxJVLS->isChecked() ? 1 : 0);
        IBQuerySery->Open();
    } catch (const std::exception &e) {
        // The dataset was closed before the failure, so the results of the previous search are
        // gone from the grid as well.
        GlobalVars->WriteErrorLog(Module, QStringLiteral("FindSeryExecute"), DBErrorText(e));
        Dialogs::ShowError(DBErrorText(e), this);
    }
}

// Takes over the choice without starting a search; the grid keeps its earlier rows until the user
// searches again.
void TSeryFindForm::GoodsSelected(int ID, const QString &GoodsName)
{
    GoodsID = ID;
    EditGoods->setText(Trim(GoodsName));
}

void TSeryFindForm::SelectGoodsExecute()
{
    // The directory window is modeless and keeps the callback after this method returns. If it was
    // opened from elsewhere, it can outlive this form, so the callback holds a guarded pointer and
    // does nothing once the form is gone.
    QPointer<TSeryFindForm> self(this);
    const TSelectGoogs select = [self](int ID, const QString &Name) {
        if (self)
            self->GoodsSelected(ID, Name);
    };
    // An existing directory window is reused. One created here is a child of this form and goes
    // away with it.
    if (!GoodgDirectoryForm)
        GoodgDirectoryForm = new TGoodgDirectoryForm(this);
    // Mode and callback are set on each call, since a reused window may still hold those of
    // another caller.
    GoodgDirectoryForm->SingleSelect = true;
    GoodgDirectoryForm->OnSelectGoods = select;
    GoodgDirectoryForm->show();
    // The window may already be open behind others, where show() alone would not bring it forward.
    GoodgDirectoryForm->raise();
    GoodgDirectoryForm->activateWindow();
}

// With GoodsID back at 0, the next search must again meet the minimum length of the series text.
void TSeryFindForm::ClearGoodsExecute()
{
    GoodsID = 0;
    EditGoods->clear();
}

// Prints from the grid, so the list reflects the last search and not filters changed since then.
void TSeryFindForm::PrintExecute()
{
    TDBGridPrinter printer(DBGridEh1);
    printer.Title = QStringLiteral("СПИСОК СЕРИЙ");
    printer.CenterHeader = {QStringLiteral("СПИСОК СЕРИЙ")};
    printer.Preview(this);
}

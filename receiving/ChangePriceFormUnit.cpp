/*
 * Shows the lines of one invoice in an editable grid and reprices them from four selectable markup
 * scales. init starts the work and loads lines and scales; the calculation, the cell editor and
 * the price history then change PRICE by posting the dataset, and BeforePost passes the price to
 * the procedure PRICE_SET. Goods priced this way gather in FPricedGoods, whose time stamps
 * FSAVEExecute moves just before it saves the work. Closing without saving drops the work instead,
 * but both ways end in FormClose, which keeps the scale choices in GlobalVars.
 */
#include "receiving/ChangePriceFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/NumberReader.h"
#include "core/Vat.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBGridPrinter.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/grid/QoGrigSearch.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBStoredProc.h"
#include "receiving/CurrentPriceSql.h"
#include "receiving/PriceSelectFormUnit.h"
#include "receiving/ScaleEditFormUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QMap>
#include <algorithm>
#include <exception>
#include <utility>

TChangePriceForm *ChangePriceForm = nullptr;

namespace {

const char *const ModuleName = "ChangePriceFormUnit";

// One row per line: the goods item's current price through the shared join.
const QString GoodsSelect =
    QStringLiteral(
        "select nakl_body.id, nakl_body.naklid, nakl_body.goodsid, pricelist.goodscode, pricelist.goodsname, "
        "pricelist.manufname, nakl_body.country, nakl_body.pricepssnds, nakl_body.priceprsnds, nakl_body.pricepsnonds, "
        "nakl_body.priceprnonds, nakl_body.priceps1nonds, nakl_body.sery, nakl_body.wlife, nakl_body.rprice, "
        "nakl_body.jvls, nakl_body.pnds, prices.price "
        "from nakl_body "
        "left outer join pricelist on (nakl_body.goodsid = pricelist.id) ") +
    CurrentPriceJoin(QStringLiteral("pricelist.id")) + QStringLiteral(" where (%1)");

// Groups reads the base codes and the VAT flag from these loaded rows, so a scale changed in the
// editor takes effect only after the list has been opened again.
const QString ScaleListSelect = QStringLiteral("select ID, NAME, BASEPRC, BASEPRICE, ADDNDS from SCALE_HEADER order by NAME");

const QString NoScalesText = QStringLiteral("В базе нет ни одной шкалы наценки: создайте шкалу кнопкой «...» рядом с "
                                            "полем шкалы (или «Настройки», «Шкалы наценок», «Новая»).");

// clSkyBlue and clSilver as stored colours.
const int SkyBlue = 0xF0CAA6;
const int Silver = 0xC0C0C0;

// The pointers stand in the order of TRepriceGroupIndex (18, 10, 0, vital drugs), as in the two
// functions below. Group indexes the array unchecked and must be below rgCount. A pointer is
// returned because init reads the setting and FormClose writes it.
int *ScaleSetting(int Group)
{
    int *const keys[] = {&GlobalVars->Scale18, &GlobalVars->Scale10, &GlobalVars->Scale0, &GlobalVars->ScaleJV};
    return keys[Group];
}

// The value passes through a spin box limited to 0-2, so a stored 3 is shown as 2 and written back
// as 2 on closing.
int *DecimalsSetting(int Group)
{
    int *const values[] = {&GlobalVars->ScaleRoundFactor18, &GlobalVars->ScaleRoundFactor10,
                           &GlobalVars->ScaleRoundFactor0, &GlobalVars->ScaleRoundFactorJV};
    return values[Group];
}

bool *RoundUpSetting(int Group)
{
    bool *const values[] = {&GlobalVars->ScaleRoundUp18, &GlobalVars->ScaleRoundUp10, &GlobalVars->ScaleRoundUp0,
                            &GlobalVars->ScaleRoundUpJV};
    return values[Group];
}

} // namespace

// Only builds the datasets, controls and connections. The lines are read by init, which needs
// NaklID to be set first.
TChangePriceForm::TChangePriceForm(QWidget *Owner, QWidget *Parent) : TDockedForm(Owner, Parent)
{
    setObjectName(QStringLiteral("ChangePriceForm"));
    setWindowTitle(QStringLiteral("Переоценка"));
    CloseQuestion = QStringLiteral("Новые цены не записаны. Закрыть без записи?");

    // The same select serves the whole invoice here and a single line in RefreshSQL; only the
    // condition put in for %1 differs, so a reread row has the same columns.
    IBQueryGoods = NewDataSet(GoodsSelect.arg(QStringLiteral("nakl_body.naklid = :inn")));
    // The update covers only the fields of nakl_body that can be edited here. PRICE comes from the
    // joined price and is stored by StorePrice.
    IBQueryGoods->ModifySQL =
        QStringLiteral("update nakl_body set jvls = :jvls, rprice = :rprice where ID = :OLD_ID");
    IBQueryGoods->RefreshSQL = GoodsSelect.arg(QStringLiteral("nakl_body.id = :ID"));
    // Since the update does not write PRICE, a posted row has to be read again to show the price
    // the database now holds.
    IBQueryGoods->ForcedRefresh = true;
    IBQueryGoods->AddCalcField(QStringLiteral("SCALE"), TFieldType::Float);
    IBQueryGoods->AddCalcField(QStringLiteral("MARJA"), TFieldType::Float);
    IBQueryGoods->OnCalcFields = [](TIBDataSet &ds) {
        // Without a retail price there is no markup either: both stay blank.
        if (ds.FieldByName(QStringLiteral("PRICE")).IsNull()) {
            ds.FieldByName(QStringLiteral("SCALE")).SetValue(QVariant());
            ds.FieldByName(QStringLiteral("MARJA")).SetValue(QVariant());
            return;
        }
        const double price = ds.FieldByName(QStringLiteral("PRICE")).AsFloat();
        const double supplier = ds.FieldByName(QStringLiteral("PRICEPSSNDS")).AsFloat();
        // A supplier price of 0 blanks only the percent; the difference in roubles can still be
        // given. A price of 125 over 100 yields 25 % and 25.00.
        const std::optional<double> percent = MarkupPercent(price, supplier);
        ds.FieldByName(QStringLiteral("SCALE")).SetValue(percent ? QVariant(*percent) : QVariant());
        ds.FieldByName(QStringLiteral("MARJA")).SetAsFloat(MarkupSum(price, supplier));
    };
    // The price is stored before the row's own update, so a reread after the post already finds
    // it.
    IBQueryGoods->BeforePost = [this](TIBDataSet &ds) { StorePrice(ds); };
    // A price typed or taken from the history may give a line its first price.
    IBQueryGoods->AfterPost = [this](TIBDataSet &) {
        // The notice scans every row. During a calculation it would do so after each post, so
        // CALKExecute calls it once at the end.
        if (!FCalculating)
            ShowMissingScales();
    };

    // PRICE_SET has to run in the form's read-write transaction: StampSavedPrices finds the new
    // price rows by that transaction's number, and dropping the work must drop them as well.
    PRICE_SET = std::make_unique<TIBStoredProc>(&DBModule->IBDatabase, IBTransactionRW.get(), QStringLiteral("PRICE_SET"));
    SCALE_GET_PERCENT = std::make_unique<TIBStoredProc>(&DBModule->IBDatabase, IBTransactionRW.get(),
                                                        QStringLiteral("SCALE_GET_PERCENT"));

    auto *top = new QGridLayout;
    top->setObjectName(QStringLiteral("TopPanel"));
    const QString captions[] = {QStringLiteral("Шкала нацени (ндс 18/20/22):"), QStringLiteral("Шкала нацени (ндс 10):"),
                                QStringLiteral("Шкала нацени (ндс 0):"), QStringLiteral("Шкала наценки (ЖВЛС):")};
    const QString suffixes[] = {QStringLiteral("18"), QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("JV")};
    for (int g = 0; g < rgCount; ++g) {
        BuildScaleRow(g, captions[g], suffixes[g], g == rgNds18 || g == rgJvls);
        const TScaleRow &r = Scales[g];
        int column = 0;
        top->addWidget(r.Label, g, column++);
        top->addWidget(r.Combo, g, column++);
        top->addWidget(r.Clear, g, column++);
        top->addWidget(r.Show, g, column++);
        top->addWidget(new QLabel(QStringLiteral("кол-во знаков после запятой:"), this), g, column++);
        top->addWidget(r.Decimals, g, column++);
        top->addWidget(r.RoundUp, g, column++);
    }
    auto button = [this](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        // In a dialog an auto-default button would react to Enter, which is also used while
        // editing.
        b->setAutoDefault(false);
        return b;
    };
    CALK = button("CALK", QStringLiteral("Расчет"), QStringLiteral("Пересчитать цены"));
    GRIDSETUP = button("GRIDSETUP", QStringLiteral("Настройка"), QStringLiteral("Настройка видимости колонок"));
    FSAVE = button("FSAVE", QStringLiteral("Записать"), QStringLiteral("Записатиь"));
    PrintGRIG = button("PrintGRIG", QStringLiteral("Печать"), QStringLiteral("Печать списка"));
    FCLOSE = button("FCLOSE", QStringLiteral("Закрыть"), QStringLiteral("Закрыть"));
    auto *side = new QVBoxLayout;
    side->addWidget(CALK);
    side->addWidget(GRIDSETUP);
    side->addStretch(1);
    top->setColumnStretch(1, 1);
    auto *panel = new QHBoxLayout;
    panel->addLayout(top, 1);
    panel->addLayout(side);

    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->SetDataSet(IBQueryGoods);
    DBGridEh1->SetReadOnly(false);
    DBGridEh1->SetMultiLineTitles(true);
    // Columns are read-only unless asked otherwise; the editable ones are marked by colour. They
    // are the register price, the vital-drug flag and the retail price.
    auto column = [this](const char *field, const QString &title, int width, bool editable = false) -> TDBGridColumn & {
        TDBGridColumn &c = DBGridEh1->AddColumn(QLatin1String(field), title, width);
        c.ReadOnly = !editable;
        if (editable)
            c.Color = ColorFromBGR(SkyBlue);
        return c;
    };
    column("GOODSNAME", QStringLiteral("Наименование"), 220);
    column("MANUFNAME", QStringLiteral("Производитель"), 140);
    column("COUNTRY", QStringLiteral("Страна"), 90);
    column("PRICEPSSNDS", QStringLiteral("Цена поставщика с НДС"), 80).Money = true;
    column("PRICEPRSNDS", QStringLiteral("Цена производителя с НДС"), 80).Money = true;
    column("PRICEPSNONDS", QStringLiteral("Цена поставщика без НДС"), 80).Money = true;
    column("PRICEPRNONDS", QStringLiteral("Цена производителя без НДС"), 80).Money = true;
    column("SERY", QStringLiteral("Серия"), 80);
    column("WLIFE", QStringLiteral("Срок"), 80).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    column("RPRICE", QStringLiteral("Цена реестра"), 80, true).Money = true;
    TDBGridColumn &jvls = column("JVLS", QStringLiteral("ЖВЛС"), 40, true);
    jvls.CheckBox = true;
    jvls.CheckedValue = 1;
    jvls.UncheckedValue = 0;
    TDBGridColumn &price = column("PRICE", QStringLiteral("Цена отпуска"), 90, true);
    price.Money = true;
    price.EditButton = true;
    // Room for a price of six digits and two decimals beside the button.
    price.Width = std::max(price.Width, DBGridEh1->CellWidth(DBGridEh1->ColumnIndex(QStringLiteral("PRICE")),
                                                             FormatSettings().MoneyToStr(999999.99)));
    column("SCALE", QStringLiteral("Наценка %."), 70).DisplayFormat = QStringLiteral("0.00");
    column("MARJA", QStringLiteral("Наценка руб."), 70).Money = true;
    column("PNDS", QStringLiteral("НДС %"), 50);
    DBGridEh1->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &c, TCellParams &params) {
        if (grid.FieldValue(row, QStringLiteral("JVLS")).toInt() > 0)
            params.Background = ColorFromBGR(Silver);
        if (c.FieldName == QLatin1String("SCALE") || c.FieldName == QLatin1String("MARJA")) {
            const QVariant v = grid.FieldValue(row, c.FieldName);
            // A negative value means the retail price lies below the supplier price with VAT.
            // Blank values, left so by OnCalcFields, keep the normal colour.
            if (v.isValid() && v.toDouble() < 0)
                params.TextColor = Qt::red;
        }
    };
    auto *search = new TQoGrigSearch(this);
    search->SetDBGridEh(DBGridEh1);
    search->SearchFieldName = QStringLiteral("GOODSNAME");
    search->NoSearchNumber = true; // digits edit the prices
    DBGridEh1->OnEditButtonClick = [this](int row, int) {
        // Grid rows count from 0 and record numbers from 1. The dataset must stand on the clicked
        // row because PriceFromHistory works on the current record.
        IBQueryGoods->SetRecNo(row + 1);
        PriceFromHistory();
    };

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(FSAVE);
    bottom->addWidget(PrintGRIG);
    bottom->addWidget(FCLOSE);
    LabelMissingScale = new QLabel(this);
    LabelMissingScale->setObjectName(QStringLiteral("LabelMissingScale"));
    LabelMissingScale->setWordWrap(true);
    LabelMissingScale->setStyleSheet(QStringLiteral("color: red;"));
    LabelMissingScale->hide();
    // Refilling a combo fires this signal too, so the notice is also worked out while some groups
    // are still unloaded. The call at the end of init settles it for the complete set.
    for (const TScaleRow &r : Scales)
        connect(r.Combo, &QComboBox::currentIndexChanged, this, &TChangePriceForm::ShowMissingScales);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panel);
    layout->addWidget(LabelMissingScale);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(bottom);

    connect(CALK, &QPushButton::clicked, this, &TChangePriceForm::CALKExecute);
    connect(GRIDSETUP, &QPushButton::clicked, this, &TChangePriceForm::GRIDSETUPExecute);
    connect(FSAVE, &QPushButton::clicked, this, &TChangePriceForm::FSAVEExecute);
    connect(PrintGRIG, &QPushButton::clicked, this, &TChangePriceForm::PrintGRIGExecute);
    connect(FCLOSE, &QPushButton::clicked, this, &TChangePriceForm::FCLOSEExecute);

    // Comes last because the columns must exist before their saved layout can be applied.
    RestoreLayouts({DBGridEh1});
}

TChangePriceForm::~TChangePriceForm()
{
    // The grid is a child widget, deleted only by the base class after this body has run, so it
    // lets go of the dataset while both still exist.
    DBGridEh1->SetDataSet(nullptr);
    // The global pointer is cleared only if it means this form, so destroying another instance
    // leaves it alone.
    if (ChangePriceForm == this)
        ChangePriceForm = nullptr;
}

// Builds the controls of one group; the suffix makes their object names distinct, such as
// SCALE18CLEAR and SCALE18SHOW. The click handlers capture the group index, so one pair of methods
// serves every row.
void TChangePriceForm::BuildScaleRow(int Group, const QString &Caption, const QString &Suffix, bool Hints)
{
    TScaleRow &r = Scales[Group];
    r.Label = new QLabel(Caption, this);
    r.Combo = new QComboBox(this);
    r.Combo->setObjectName(QStringLiteral("SCALE") + Suffix);
    // Wide where the panel has room, narrower where a large font needs it for the captions.
    r.Combo->setMinimumWidth(150);
    auto tool = [this](const QString &name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        return b;
    };
    r.Clear = tool(QStringLiteral("SCALE%1CLEAR").arg(Suffix), QStringLiteral("X"),
                   Hints ? QStringLiteral("Очистить") : QString());
    r.Show = tool(QStringLiteral("SCALE%1SHOW").arg(Suffix), QStringLiteral("..."),
                  Hints ? QStringLiteral("Показать шкалу") : QString());
    r.Decimals = new QSpinBox(this);
    r.Decimals->setObjectName(QStringLiteral("RoundFactor") + Suffix);
    // This range is what keeps TRepriceGroup::Decimals within 0-2 when Groups reads it.
    r.Decimals->setRange(0, 2);
    r.RoundUp = new QCheckBox(QStringLiteral("0,5 до 1"), this);
    r.RoundUp->setObjectName(QStringLiteral("RoundUp") + Suffix);
    // Each group has its own list and cursor. The lists use the shared read transaction, not the
    // one that holds the new prices.
    r.List = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    r.List->SelectSQL = ScaleListSelect;
    connect(r.Clear, &QToolButton::clicked, this, [this, Group] { ScaleClearClick(Group); });
    connect(r.Show, &QToolButton::clicked, this, [this, Group] { ScaleShowClick(Group); });
}

void TChangePriceForm::ReportError(const QString &Function, const std::exception &e)
{
    ReportDBError(ModuleName, Function, e, this);
}

// A combo without a current entry has no data, and toInt then gives 0, the same key as the blank
// entry: no scale.
int TChangePriceForm::ScaleKey(int Group) const { return Scales[Group].Combo->currentData().toInt(); }

// The combo must be filled already. An ID that is not in the list, such as that of a deleted
// scale, selects the blank entry, and FormClose then stores 0 for the group.
void TChangePriceForm::SetScaleKey(int Group, int ID)
{
    const int at = Scales[Group].Combo->findData(ID);
    Scales[Group].Combo->setCurrentIndex(at < 0 ? 0 : at);
    if (ID != 0 && Scales[Group].List->Active())
        Scales[Group].List->Locate(QStringLiteral("ID"), ID);
}

void TChangePriceForm::FillCombo(int Group)
{
    QComboBox *combo = Scales[Group].Combo;
    TIBDataSet &list = *Scales[Group].List;
    combo->clear();
    // The blank entry with key 0 must stay first: SetScaleKey falls back to index 0, and NoScales
    // allows for one entry that is no scale.
    combo->addItem(QString(), 0);
    for (int row = 0; row < list.RecordCount(); ++row)
        combo->addItem(list.Value(row, list.FieldIndex(QStringLiteral("NAME"))).toString().trimmed(),
                       list.Value(row, list.FieldIndex(QStringLiteral("ID"))).toInt());
}

// Closing and reopening brings in scales saved since the last load, and fetching all rows lets
// FillCombo loop over the full record count. Key is passed by value because refilling the combo
// loses the current choice.
void TChangePriceForm::OpenScaleList(int Group, int Key)
{
    Scales[Group].List->Close();
    Scales[Group].List->Open();
    Scales[Group].List->FetchAll();
    FillCombo(Group);
    SetScaleKey(Group, Key);
}

void TChangePriceForm::RefreshScales()
{
    try {
        // ScaleKey is read before OpenScaleList clears the combo, so each group keeps its choice.
        // An error ends the loop, and the groups after it keep their earlier lists.
        for (int g = 0; g < rgCount; ++g)
            OpenScaleList(g, ScaleKey(g));
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("RefreshScales"), e);
    }
}

// Can be called again for a fresh load. A false return means the error has been reported and the
// form has no usable data; OpenChangePrice then deletes it.
bool TChangePriceForm::init()
{
    try {
        // Earlier work is dropped before new work starts, and FPricedGoods is emptied with it,
        // since its entries stand for prices stored in that work.
        DropWork();
        FPricedGoods.clear();
        StartWork();
        IBQueryGoods->Close();
        IBQueryGoods->ParamByName(QStringLiteral("inn")).SetAsInteger(NaklID);
        IBQueryGoods->Open();
        IBQueryGoods->FetchAll();
        for (int g = 0; g < rgCount; ++g) {
            // The choices come from GlobalVars, where FormClose left them the last time.
            OpenScaleList(g, *ScaleSetting(g));
            Scales[g].Decimals->setValue(*DecimalsSetting(g));
            Scales[g].RoundUp->setChecked(*RoundUpSetting(g));
        }
        ShowMissingScales();
        return true;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("init"), e);
        return false;
    }
}

// An error and a missing percent both come back empty, so a lookup that fails for one line does
// not end the whole calculation. RepriceLine turns it into NoPercent, and CALKExecute gets the
// wording from NoPercentReason.
std::optional<double> TChangePriceForm::GetScalePercent(int ScaleID, double Price)
{
    try {
        SCALE_GET_PERCENT->ParamByName(QStringLiteral("IN_SCALEID")).SetAsInteger(ScaleID);
        SCALE_GET_PERCENT->ParamByName(QStringLiteral("IN_PRICE")).SetAsFloat(Price);
        SCALE_GET_PERCENT->ExecProc();
        const QVariant v = SCALE_GET_PERCENT->ParamByName(QStringLiteral("OUT_PERCENT")).Value();
        if (!v.isValid())
            return std::nullopt;
        return v.toDouble();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Takes a snapshot of the controls, so a calculation uses one set of scales and rounding from
// start to end. A group without a chosen scale keeps Scale.ID 0, which RepriceLine reads as not
// applying.
TRepriceGroups TChangePriceForm::Groups() const
{
    TRepriceGroups groups;
    for (int g = 0; g < rgCount; ++g) {
        TRepriceGroup &group = groups[g];
        group.Decimals = Scales[g].Decimals->value();
        group.RoundUp = Scales[g].RoundUp->isChecked();
        const int id = ScaleKey(g);
        const TIBDataSet &list = *Scales[g].List;
        if (id == 0 || !list.Active())
            continue;
        const int idField = list.FieldIndex(QStringLiteral("ID"));
        for (int row = 0; row < list.RecordCount(); ++row) {
            if (list.Value(row, idField).toInt() != id)
                continue;
            // toInt turns an empty field into 0, which is how a scale without a base code comes to
            // use code 0.
            auto code = [&](const char *field) { return list.Value(row, list.FieldIndex(QLatin1String(field))).toInt(); };
            group.Scale = {id, code("BASEPRC"), code("BASEPRICE"), code("ADDNDS")};
            break;
        }
    }
    return groups;
}

// Runs before each post, whether the price came from the calculation, the cell editor or the
// history. An error of PRICE_SET is reported here and not passed on, so the post itself continues
// with the line's other fields.
void TChangePriceForm::StorePrice(TIBDataSet &DataSet)
{
    // A line whose price was changed makes it the goods item's current one; a post of the register
    // price or the vital flag alone leaves the price alone, also one set meanwhile elsewhere.
    const QVariant price = DataSet.FieldByName(QStringLiteral("PRICE")).Value();
    // An emptied price is not stored either: PRICE_SET is called only with a value.
    if (!price.isValid() || DataSet.State() != TDataSetState::dsEdit || !DataSet.FieldChanged(QStringLiteral("PRICE")))
        return;
    try {
        PRICE_SET->ParamByName(QStringLiteral("IN_GOODSID")).SetValue(DataSet.FieldByName(QStringLiteral("GOODSID")).Value());
        PRICE_SET->ParamByName(QStringLiteral("IN_PRICE")).SetAsFloat(price.toDouble());
        PRICE_SET->ExecProc();
        // Entered only after PRICE_SET has succeeded, so StampSavedPrices deals just with goods
        // that had a price stored here.
        FPricedGoods.insert(DataSet.FieldByName(QStringLiteral("GOODSID")).AsInteger());
        Modified = true;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SAVE_PRICE"), e);
    }
}

// One entry is the blank one. All groups load the same list, so the first combo answers for the
// others.
bool TChangePriceForm::NoScales() const { return Scales[rgNds18].Combo->count() <= 1; }

// Base must be rounded to kopecks as it was for the lookup, or the bands could be judged by
// another number. With bands 10-50 and 60-100 and a base of 55, the counts are 2 and 0, and the
// text says that 55 lies in no band. Both limits belong to the band.
QString TChangePriceForm::NoPercentReason(int ScaleID, double Base) const
{
    // The bands of the scale, and those that hold the base (the band the percent is looked for in).
    std::unique_ptr<TIBQuery> q = DBModule->ReadQuery(
        QStringLiteral("select count(*), count(case when DLIMIT <= :P and ULIMIT >= :P then 1 end) "
                       "from SCALE_BODY where SCALEID = :S"),
        {{QStringLiteral("S"), ScaleID}, {QStringLiteral("P"), Base}});
    // -1 marks a failed read and keeps it apart from a true count of 0; it passes the three tests
    // below and ends at the last text.
    const int bands = q && !q->Eof() ? q->Fields(0).AsInteger() : -1;
    const int holding = q && !q->Eof() ? q->Fields(1).AsInteger() : -1;
    if (q)
        q->Close();
    if (bands == 0)
        return QStringLiteral("в шкале нет ни одного диапазона");
    if (holding > 0)
        return QStringLiteral("у диапазона цены не указан процент наценки");
    if (holding == 0)
        return QStringLiteral("цена ") + FormatSettings().FloatToStr(Base, 2) +
               QStringLiteral(" не входит ни в один диапазон шкалы");
    return QStringLiteral("процент наценки не прочитан из базы данных");
}

// Meant for a NoBase result, where at least one of the two prices is missing. The markup base is
// tested first, so if both are missing only that one is named.
QString TChangePriceForm::NoBaseReason(const TRepriceScale &Scale, const TRepriceLine &Line) const
{
    const bool markup = !(RepriceBase(Scale.BasePrc, Line) > 0);
    return QStringLiteral("у товара нет цены «") + RepriceBaseName(markup ? Scale.BasePrc : Scale.BasePrice) +
           (markup ? QStringLiteral("», базы расчета наценки") : QStringLiteral("», базы расчета цены"));
}

// Counts of {2, 0, 1, 0} name the first and the third group with 2 and 1 lines; groups without
// lines are left out.
QString TChangePriceForm::GroupsText(const std::array<int, rgCount> &Lines) const
{
    QStringList groups;
    for (int g = 0; g < rgCount; ++g)
        if (Lines[g] > 0)
            groups << QStringLiteral("«") + Scales[g].Label->text() + QStringLiteral("» (строк: ") +
                          QString::number(Lines[g]) + QLatin1Char(')');
    return groups.join(QStringLiteral(", "));
}

// Tries RepriceLine on the lines that have goods but no retail price, and sorts those it cannot
// price by reason. Rows are read by number, so the current record does not move and the method can
// run from AfterPost.
void TChangePriceForm::ShowMissingScales()
{
    QString text;
    if (IBQueryGoods->Active() && !IBQueryGoods->IsEmpty()) {
        const TIBDataSet &ds = *IBQueryGoods;
        const TRepriceGroups groups = Groups();
        // Only the band of a scale is not looked up here: every line a scale cannot price is found.
        const TScalePercentLookup anyPercent = [](int, double) { return std::optional<double>(0.0); };
        std::array<int, rgCount> missing{};
        int unpriced = 0, noRate = 0, noBase = 0;
        for (int row = 0; row < ds.RecordCount(); ++row) {
            auto value = [&](const char *Field) { return ds.Value(row, ds.FieldIndex(QLatin1String(Field))); };
            if (value("GOODSID").isNull() || !value("PRICE").isNull())
                continue;
            TRepriceLine line;
            line.PricePrSNds = value("PRICEPRSNDS").toDouble();
            line.PricePrNoNds = value("PRICEPRNONDS").toDouble();
            line.PricePsSNds = value("PRICEPSSNDS").toDouble();
            line.PricePsNoNds = value("PRICEPSNONDS").toDouble();
            // A missing rate must stay empty: toInt would make it 0, which is a real VAT rate with
            // a scale group of its own.
            line.Pnds = value("PNDS").isNull() ? std::nullopt : std::optional(value("PNDS").toInt());
            line.Jvls = value("JVLS").toInt();
            const TRepriceResult result = RepriceLine(groups, line, anyPercent);
            switch (result.Kind) {
            case TRepriceResult::NoScale:
                // RepriceLine returns NoScale only after it has found a rate and its VAT group, so
                // the rate is set and the index is not -1. A vital drug without a vital-drug scale
                // is therefore counted under its VAT group.
                ++missing[RepriceVatGroup(*line.Pnds)];
                break;
            case TRepriceResult::NoVat:
            case TRepriceResult::OtherVat:
                ++noRate;
                break;
            case TRepriceResult::NoBase:
                ++noBase;
                break;
            default:
                // This continues the row loop, not the switch, so a line that a scale can price is
                // not counted as unpriced.
                continue;
            }
            ++unpriced;
        }
        // With no scale in the database there is nothing to choose, so the advice to create one
        // replaces the list of reasons.
        if (unpriced > 0 && NoScales()) {
            text = NoScalesText;
        } else if (unpriced > 0) {
            text = QStringLiteral("Нет цены отпуска у строк: ") + QString::number(unpriced) + QLatin1Char('.');
            if (std::any_of(missing.cbegin(), missing.cend(), [](int n) { return n > 0; }))
                text += QStringLiteral(" Не выбрана шкала наценки: ") + GroupsText(missing) + QLatin1Char('.');
            if (noRate > 0)
                text += QStringLiteral(" Ставка НДС не даёт шкалы наценки (строк: %1).").arg(noRate);
            if (noBase > 0)
                text += QStringLiteral(" Нет цены, от которой считается наценка (строк: %1).").arg(noBase);
        }
    }
    LabelMissingScale->setText(text);
    LabelMissingScale->setVisible(!text.isEmpty());
}

// Works in two passes. The first goes through the lines, computes prices and collects them per
// goods item without changing a row; the second posts each changed price once. Prices belong to
// goods, not lines, so posting during the first pass would let the last line win instead of the
// highest price.
void TChangePriceForm::CALKExecute()
{
    if (!IBQueryGoods->Active())
        return;
    if (NoScales()) {
        Dialogs::ShowWarning(QStringLiteral("Цены не изменены. ") + NoScalesText, this);
        return;
    }
    const TRepriceGroups groups = Groups();
    const TScalePercentLookup percent = [this](int ScaleID, double Price) { return GetScalePercent(ScaleID, Price); };
    Unpriced.clear();
    OtherVat.clear();
    NoVat.clear();
    SeveralPrices.clear();
    // The cursor is about to run through the dataset, so the grid takes no input until the second
    // pass is over.
    DBGridEh1->setEnabled(false);
    const int current = IBQueryGoods->RecNo();
    try {
        // An edit still open has to be settled before the cursor moves. If it cannot be posted, it
        // is reported and cancelled, and the calculation goes on with the stored values.
        IBQueryGoods->CheckBrowseMode();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SAVE_PRICE"), e);
        IBQueryGoods->Cancel();
    }
    TIBDataSet &ds = *IBQueryGoods;
    // Reads the record the cursor stands on, so it must be called before the loop moves on.
    auto goodsName = [&ds] { return ds.FieldByName(QStringLiteral("GOODSNAME")).AsString().trimmed(); };

    // The new price of every line; a goods item on several lines gets the highest of them.
    struct TGoodsPrice {
        double Price = 0;
        bool Differ = false;
        QList<int> Rows; // record numbers of its lines
    };
    QMap<int, TGoodsPrice> prices;
    // The map is sorted by goods ID; this list keeps the order in which the goods appear in the
    // invoice.
    QList<int> order; // goods in the order of their first line
    // Lines whose group has no scale chosen, by group; those of them without a retail price by name.
    std::array<int, rgCount> noScale{};
    std::array<QStringList, rgCount> leftUnpriced;
    // Goods a scale gave no markup for, under the scale's name and why, in the order they came.
    QList<QPair<QString, QStringList>> noMarkup;
    // Lines whose new price would pass the money bound.
    QStringList pastBound;
    auto unpriced = [&](const TRepriceResult &Result, const TRepriceLine &Line) {
        const TRepriceGroup &group = groups[Result.Group];
        const QString why = Result.Kind == TRepriceResult::NoBase
                                ? NoBaseReason(group.Scale, Line)
                                : NoPercentReason(group.Scale.ID, RoundFrac(100, RepriceBase(group.Scale.BasePrc, Line)));
        const QString head = QStringLiteral("Шкала наценки «") + Scales[Result.Group].Combo->currentText() +
                             QStringLiteral("» не дала наценки (") + why + QStringLiteral("), новая цена не назначена:");
        // The full heading is the key, so goods with the same scale and reason share one block. A
        // reason that quotes the price gives goods with different prices separate blocks.
        auto it = std::find_if(noMarkup.begin(), noMarkup.end(), [&](const auto &p) { return p.first == head; });
        if (it == noMarkup.end())
            it = noMarkup.insert(noMarkup.end(), {head, {}});
        it->second << goodsName();
        Unpriced << goodsName();
    };
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // Without a goods item there is nothing PRICE_SET could store the price for.
        if (ds.FieldByName(QStringLiteral("GOODSID")).IsNull())
            continue;
        TRepriceLine line;
        line.PricePrSNds = ds.FieldByName(QStringLiteral("PRICEPRSNDS")).AsFloat();
        line.PricePrNoNds = ds.FieldByName(QStringLiteral("PRICEPRNONDS")).AsFloat();
        line.PricePsSNds = ds.FieldByName(QStringLiteral("PRICEPSSNDS")).AsFloat();
        line.PricePsNoNds = ds.FieldByName(QStringLiteral("PRICEPSNONDS")).AsFloat();
        const TIBField &pnds = ds.FieldByName(QStringLiteral("PNDS"));
        line.Pnds = pnds.IsNull() ? std::nullopt : std::optional(pnds.AsInteger());
        line.Jvls = ds.FieldByName(QStringLiteral("JVLS")).AsInteger();
        const TRepriceResult result = RepriceLine(groups, line, percent);
        switch (result.Kind) {
        case TRepriceResult::NoPercent:
        case TRepriceResult::NoBase:
            unpriced(result, line);
            continue;
        case TRepriceResult::OtherVat:
            OtherVat << QStringLiteral("%1 (НДС %2 %)").arg(goodsName()).arg(*line.Pnds);
            continue;
        case TRepriceResult::NoVat:
            NoVat << goodsName();
            continue;
        case TRepriceResult::NoScale: {
            const int group = RepriceVatGroup(*line.Pnds);
            ++noScale[group];
            // Only lines without a retail price are listed by name; those that keep an old price
            // are just counted in noScale.
            if (ds.FieldByName(QStringLiteral("PRICE")).IsNull())
                leftUnpriced[group] << goodsName();
            continue;
        }
        case TRepriceResult::Priced:
            break;
        }
        // A result of 0 is not assigned; the goods item keeps the price it has.
        if (result.Price == 0)
            continue;
        if (const QString why = PastBoundText(QStringLiteral("цена"), result.Price, MoneyRule); !why.isEmpty()) {
            pastBound << QStringLiteral("Строка %1 («%2»): ").arg(ds.RecNo()).arg(goodsName()) + why;
            continue;
        }
        const int goods = ds.FieldByName(QStringLiteral("GOODSID")).AsInteger();
        auto it = prices.find(goods);
        if (it == prices.end()) {
            it = prices.insert(goods, {result.Price, false, {}});
            // New prices of 120, 130 and 110 for one goods item end at 130. Differ is set at the
            // second line, so the name enters SeveralPrices once, not twice.
            order << goods;
        } else if (it->Price != result.Price) {
            if (!it->Differ)
                SeveralPrices << goodsName();
            it->Differ = true;
            it->Price = std::max(it->Price, result.Price);
        }
        it->Rows << ds.RecNo();
    }

    // One PRICE_SET per goods item, from its first line; its other lines are read again.
    int changed = 0;
    FCalculating = true;
    for (int goods : std::as_const(order)) {
        const TGoodsPrice &p = prices[goods];
        ds.SetRecNo(p.Rows.first());
        // The price is shared by the lines of a goods item, so the first line's old value is
        // enough to compare. An equal price is not posted, and the goods item gets no new entry in
        // FPricedGoods from it.
        const TIBField &old = ds.FieldByName(QStringLiteral("PRICE"));
        if (!old.IsNull() && old.AsFloat() == p.Price)
            continue;
        ++changed;
        try {
            ds.Edit();
            ds.FieldByName(QStringLiteral("PRICE")).SetAsFloat(p.Price);
            ds.Post();
            // Starts at 1 because the first line was the one posted. The others still show the old
            // price from the join until they are reread.
            for (int i = 1; i < p.Rows.size(); ++i) {
                ds.SetRecNo(p.Rows[i]);
                ds.RefreshRecord();
            }
        } catch (const std::exception &e) {
            ReportError(QStringLiteral("SAVE_PRICE"), e);
            // After a failed post the dataset may still be editing; the edit is cancelled so that
            // the next goods item starts from browse state.
            if (ds.State() != TDataSetState::dsBrowse)
                ds.Cancel();
        }
    }
    FCalculating = false;
    // The user gets the former row back, provided there was a current record and its number still
    // exists.
    if (current > 0 && current <= ds.RecordCount())
        ds.SetRecNo(current);
    DBGridEh1->setEnabled(true);

    ShowMissingScales();

    QStringList warning;
    // Given only when no price was to be changed at all; otherwise the blocks below name the goods
    // left without a price, group by group.
    if (changed == 0 && std::any_of(noScale.cbegin(), noScale.cend(), [](int n) { return n > 0; }))
        warning << QStringLiteral("Цены не изменены: не выбрана шкала наценки ") + GroupsText(noScale) + QLatin1Char('.');
    for (int g = 0; g < rgCount; ++g)
        if (!leftUnpriced[g].isEmpty())
            warning << QStringLiteral("Не выбрана шкала наценки «") + Scales[g].Label->text() +
                           QStringLiteral("», товар остался без цены отпуска:\n") + leftUnpriced[g].join(QLatin1Char('\n'));
    for (const auto &[head, goods] : std::as_const(noMarkup))
        warning << head + QLatin1Char('\n') + goods.join(QLatin1Char('\n'));
    if (!pastBound.isEmpty())
        warning << QStringLiteral("Новая цена больше предела, цена не изменена:\n") + pastBound.join(QLatin1Char('\n'));
    if (!OtherVat.isEmpty())
        warning << QStringLiteral("Ставка НДС товара не входит ни в одну шкалу, цена не изменена:\n") +
                       OtherVat.join(QLatin1Char('\n'));
    if (!NoVat.isEmpty())
        warning << QStringLiteral("Ставка НДС товара неизвестна (цены поставщика с НДС и без НДС не дают ставки), "
                                  "цена не изменена:\n") +
                       NoVat.join(QLatin1Char('\n'));
    if (!SeveralPrices.isEmpty())
        warning << QStringLiteral("Товар в нескольких строках накладной по разным ценам, назначена наибольшая цена:\n") +
                       SeveralPrices.join(QLatin1Char('\n'));
    // The reasons are gathered into one message, with a blank line between blocks, instead of a
    // dialog for each.
    if (!warning.isEmpty())
        Dialogs::ShowWarning(warning.join(QStringLiteral("\n\n")), this);
}

// Puts a price picked from the goods item's history into the current line. It goes through an
// ordinary post, so StorePrice stores it just as it would a typed one.
void TChangePriceForm::PriceFromHistory()
{
    if (!IBQueryGoods->Active() || IBQueryGoods->IsEmpty())
        return;
    try {
        // The form is its parent, but the unique_ptr deletes the dialog at the end of this block,
        // so dialogs do not pile up while the form is open.
        std::unique_ptr<TPriceSelectForm> history(PriceSelectForm = new TPriceSelectForm(this));
        history->GoodsID = IBQueryGoods->FieldByName(QStringLiteral("GOODSID")).AsInteger();
        if (history->init() && Dialogs::Exec(*history) == QDialog::Accepted) {
            // If a cell is already being edited, that edit is continued, and the line's other
            // pending values are posted together with the price.
            if (IBQueryGoods->State() == TDataSetState::dsBrowse)
                IBQueryGoods->Edit();
            IBQueryGoods->FieldByName(QStringLiteral("PRICE")).SetAsFloat(history->SelectedPrice);
            IBQueryGoods->Post();
        }
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SELECT_PRICE"), e);
    }
}

void TChangePriceForm::ScaleClearClick(int Group) { SetScaleKey(Group, 0); }

void TChangePriceForm::ScaleShowClick(int Group)
{
    const int id = ScaleKey(Group);
    std::unique_ptr<TScaleEditForm> editor(ScaleEditForm = new TScaleEditForm(this));
    if (id == 0) {
        // No scale chosen: a new one, for this group once it is saved.
        if (editor->NewScale() && Dialogs::Exec(*editor) == QDialog::Accepted) {
            // The lists are reloaded first: SetScaleKey can select the new scale only once the
            // combo contains it.
            RefreshScales();
            SetScaleKey(Group, editor->ScaleID);
        }
    } else if (editor->OpenScale(id) && Dialogs::Exec(*editor) == QDialog::Accepted) {
        // Every group is reloaded, since the same scale may be chosen in several of them and
        // Groups takes the base codes from the loaded lists.
        RefreshScales();
    }
    editor.reset();
    Scales[Group].Combo->setFocus();
}

// isVisibleTo asks whether the combo would be visible once the form is, so this also works before
// the form is shown.
QWidget *TChangePriceForm::KeysWidget() const
{
    for (const TScaleRow &r : Scales)
        if (r.Combo && r.Combo->isVisibleTo(this) && r.Combo->isEnabled())
            return r.Combo;
    return TDockedForm::KeysWidget();
}

void TChangePriceForm::GRIDSETUPExecute() { ShowGridSetup(DBGridEh1); }

void TChangePriceForm::PrintGRIGExecute()
{
    TDBGridPrinter printer(DBGridEh1);
    printer.CenterHeader = {QStringLiteral("Список товаров")};
    printer.Preview(this);
}

// The order matters: the open cell and record are posted first, which may add goods to
// FPricedGoods, then the stamps are moved, and only then is the work saved. On an error the window
// stays open with the work still pending.
void TChangePriceForm::FSAVEExecute()
{
    try {
        DBGridEh1->setCurrentIndex(QModelIndex()); // ends a cell editor, which stores its value
        PostEdits();
        StampSavedPrices();
        SaveWork(false);
        Modified = false;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("FSAVEExecute"), e);
        return;
    }
    FormClose();
}

// Example: own rows stamped 10:00:00.000 and 10:00:05.000, another workstation's newest row at
// 10:02:00.000, and the time now 10:01. The first own row must reach 10:02:00.001, so the shift is
// 120001 ms and the second lands at 10:02:05.001. In Firebird, RDB$RECORD_VERSION is the number of
// the transaction that wrote the row, which tells own rows from others.
void TChangePriceForm::StampSavedPrices()
{
    if (FPricedGoods.isEmpty())
        return;
    // The window's rows of a goods item move on together, keeping their order, until the first of them
    // comes after the rows other workstations committed meanwhile, and after now.
    TIBQuery shift(&DBModule->IBDatabase, IBTransactionRW.get());
    // The coalesce covers goods with no rows from other transactions: maxvalue returns null as
    // soon as one argument is null, and the shift would be lost.
    shift.SetSQL(QStringLiteral(
        "select first 1 datediff(millisecond from P.SETDATE to maxvalue(current_timestamp, coalesce(dateadd(1 "
        "millisecond to (select max(P2.SETDATE) from PRICES P2 where P2.GOODSID = :G2 and "
        "P2.RDB$RECORD_VERSION <> current_transaction)), current_timestamp))) "
        "from PRICES P where P.GOODSID = :G and P.RDB$RECORD_VERSION = current_transaction order by P.SETDATE"));
    TIBQuery move(&DBModule->IBDatabase, IBTransactionRW.get());
    move.SetSQL(QStringLiteral("update PRICES P set P.SETDATE = dateadd(cast(:S as bigint) millisecond to P.SETDATE) "
                               "where P.GOODSID = :G and P.RDB$RECORD_VERSION = current_transaction"));
    // The set has no fixed order; sorting makes each save go through the goods by ascending ID.
    QList<int> goods(FPricedGoods.cbegin(), FPricedGoods.cend());
    std::sort(goods.begin(), goods.end());
    for (const int id : std::as_const(goods)) {
        shift.ParamByName(QStringLiteral("G")).SetAsInteger(id);
        shift.ParamByName(QStringLiteral("G2")).SetAsInteger(id);
        shift.Open();
        // No own row, or a null stamp, counts as a shift of 0 and leaves the goods item alone.
        const qint64 ms = shift.Eof() || shift.Fields(0).IsNull() ? 0 : shift.Fields(0).Value().toLongLong();
        shift.Close();
        // The first own row already comes late enough. Rows are never moved back in time.
        if (ms <= 0)
            continue;
        move.ParamByName(QStringLiteral("S")).SetValue(ms);
        move.ParamByName(QStringLiteral("G")).SetAsInteger(id);
        move.ExecSQL();
    }
}

void TChangePriceForm::FCLOSEExecute()
{
    // Prices computed or typed are dropped only when the user agrees.
    if (FormCloseQuery())
        CloseWithoutSave();
}

// Asks nothing; both callers have put the question through FormCloseQuery before. The scale
// choices are still kept, because FormClose stores them in either case.
void TChangePriceForm::CloseWithoutSave()
{
    DropWork();
    Modified = false;
    FormClose();
}

// The common end of saving and dropping; the work must be settled before it is called.
void TChangePriceForm::FormClose()
{
    for (int g = 0; g < rgCount; ++g) {
        *ScaleSetting(g) = ScaleKey(g);
        *DecimalsSetting(g) = Scales[g].Decimals->value();
        *RoundUpSetting(g) = Scales[g].RoundUp->isChecked();
    }
    SaveLayouts();
    hide();
    // This can run inside the click handler of one of the form's own buttons, so the deletion
    // waits until control is back in the event loop.
    deleteLater();
}

// There is one such window at a time. If it exists, it is just brought to the front, and NaklID
// and Covered are not applied. False means that the data could not be loaded and no window was
// left behind.
bool OpenChangePrice(QWidget *Owner, QWidget *Parent, int NaklID, QWidget *Covered)
{
    if (ChangePriceForm) {
        ChangePriceForm->show();
        ChangePriceForm->raise();
        return true;
    }
    auto *form = ChangePriceForm = new TChangePriceForm(Owner, Parent);
    form->NaklID = NaklID;
    if (!form->init()) {
        // The destructor also resets ChangePriceForm, so the next call starts afresh.
        delete form;
        return false;
    }
    if (Covered) {
        // A docked window under this one stays open for the docking protocol.
        auto cover = [Covered](bool on) {
            if (auto *docked = qobject_cast<TDockedForm *>(Covered))
                docked->SetCovered(on);
            else
                Covered->setVisible(!on);
        };
        cover(true);
        // Covered is uncovered when the form is destroyed, whichever way it was closed. It is also
        // the context of the connection, so nothing is called if it goes first.
        QObject::connect(form, &QObject::destroyed, Covered, [cover] { cover(false); });
    }
    form->show();
    return true;
}

// Returns false when the user chose to keep the window; the caller then must not go on closing.
// With no window open there is nothing to ask.
bool CloseChangePrice()
{
    if (!ChangePriceForm)
        return true;
    if (!ChangePriceForm->FormCloseQuery())
        return false;
    TChangePriceForm *form = ChangePriceForm;
    form->CloseWithoutSave();
    // FormClose has already scheduled a deletion, but deleting now makes sure the form is gone,
    // and the covered window back, before this returns. Qt discards the pending deletion together
    // with the object.
    delete form;
    return true;
}

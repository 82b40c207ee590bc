/*
 * Edits one goods-receipt invoice, its header and its lines, inside one write transaction, on
 * three stacked pages: the document, a single line and the supplier's goods. NewNakl or EditNakl
 * starts the work through Init, opens the header, takes its ID into NaklID and loads the lines by
 * it; link objects tie the boxes to the dataset fields, and a changed price, quantity or sum
 * recalculates the amounts that depend on it. Posting a header or line sets Modified but stays in
 * the transaction until SAVEDocExecute has run its checks, held the invoice row and committed.
 * Closing drops what was not committed and refreshes the journal. Labels, rack cards, repricing
 * and export are passed to the HandOvers callbacks, which must be set before a form is built.
 */
#include "receiving/NaklDocFormUnit.h"

#include "core/CutLabel.h"
#include "core/DBUnit.h"
#include "core/Desktop.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/Money.h"
#include "core/NumberReader.h"
#include "core/RangeValidator.h"
#include "core/Strings.h"
#include "core/TabOrder.h"
#include "core/Vat.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBLinksUnit.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/grid/QoGrigSearch.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBError.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBTransactionScope.h"
#include "receiving/NaklJornalFormUnit.h"
#include "receiving/NaklRecalcUnit.h"
#include "receiving/PFNaklUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TNaklDocForm> NaklDocForm;
// Shared by all forms of this class. The constructor looks at them once to enable the buttons, so
// a callback set later leaves its button disabled in a form that is already open.
TNaklDocHandOvers TNaklDocForm::HandOvers;

namespace {
const QString NaklDocModule = QStringLiteral("NaklDocFormUnit");
// What the user reads when a save was refused because of another workstation.
const QString DeletedText = QStringLiteral("Накладная удалена на другом рабочем месте, она не записана.");
const QString ChangedText = QStringLiteral("Накладная изменена на другом рабочем месте, изменение не записано. "
                                           "Показана накладная, как она записана сейчас.");
const QString HeldText = QStringLiteral("Накладную сейчас изменяют или удаляют в другом окне или на другом рабочем "
                                        "месте, она не записана. Повторите запись позже.");
// The refusal for actions other than the save: ReportError shows it, while HeldText belongs to
// ReportSaveError and tells the user that the invoice itself was not stored.
const QString BusyText = QStringLiteral("Накладную сейчас изменяют или удаляют в другом окне или на другом рабочем "
                                        "месте, действие не выполнено. Повторите его позже.");

// A line whose sum is off quantity × price by more than rounding shows its sum in red on pink, so
// that it is seen before repricing.
void MarkSumsOffPrice(TDBGrid &Grid, int Row, const TDBGridColumn &Column, TCellParams &Params)
{
    // The grid calls this for cells of any column; the colours go to the sum cell alone, though
    // the check needs the quantity and price of the same row.
    if (Column.FieldName != QLatin1String("SUMSNDS"))
        return;
    const QVariant sum = Grid.FieldValue(Row, QStringLiteral("SUMSNDS"));
    if (sum.isNull() || !sum.isValid())
        return;
    if (LineSumOffPrice(Grid.FieldValue(Row, QStringLiteral("QUANTITY")).toDouble(),
                        Grid.FieldValue(Row, QStringLiteral("PRICEPSSNDS")).toDouble(), sum.toDouble())) {
        Params.TextColor = Qt::red;
        Params.Background = QColor(255, 220, 220);
    }
}

// Read columns of a line. The three pricelist columns come from the join and serve display only; a
// new column that is also to be saved has to be added to BodyStored as well.
const QStringList BodyColumns = {
    QStringLiteral("nakl_body.id"),          QStringLiteral("nakl_body.naklid"),
    QStringLiteral("nakl_body.goodsid"),     QStringLiteral("pricelist.goodscode"),
    QStringLiteral("pricelist.goodsname"),   QStringLiteral("pricelist.manufname"),
    QStringLiteral("nakl_body.country"),     QStringLiteral("nakl_body.quantity"),
    QStringLiteral("nakl_body.pricepssnds"), QStringLiteral("nakl_body.priceprsnds"),
    QStringLiteral("nakl_body.pricepsnonds"), QStringLiteral("nakl_body.priceprnonds"),
    QStringLiteral("nakl_body.priceps1nonds"), QStringLiteral("nakl_body.gtd"),
    QStringLiteral("nakl_body.sery"),        QStringLiteral("nakl_body.rnom"),
    QStringLiteral("nakl_body.organ"),       QStringLiteral("nakl_body.srtdate"),
    QStringLiteral("nakl_body.serypr"),      QStringLiteral("nakl_body.wlife"),
    QStringLiteral("nakl_body.shcod"),       QStringLiteral("nakl_body.regdate"),
    QStringLiteral("nakl_body.rprice"),      QStringLiteral("nakl_body.sumsnds"),
    QStringLiteral("nakl_body.jvls"),        QStringLiteral("nakl_body.pnds"),
    QStringLiteral("nakl_body.serturl"),
};

// Columns of nakl_body that the insert and update statements write: the read list without
// goodscode, goodsname and manufname, which belong to pricelist. Adding one of those here would
// make the statements name a column of another table.
const QStringList BodyStored = {
    "ID", "NAKLID", "GOODSID", "COUNTRY", "QUANTITY", "PRICEPSSNDS", "PRICEPRSNDS", "PRICEPSNONDS",
    "PRICEPRNONDS", "PRICEPS1NONDS", "GTD", "SERY", "RNOM", "ORGAN", "SRTDATE", "SERYPR", "WLIFE",
    "SHCOD", "REGDATE", "RPRICE", "SUMSNDS", "JVLS", "PNDS", "SERTURL",
};

// The same columns that the header query selects. INCOMMENT is among them although the form shows
// it in a label and offers no box to edit it.
const QStringList HeaderStored = {"ID", "DOCNOM", "DOCDATE", "POINTID", "SUPPLIERID", "INNOM", "INDATE", "INCOMMENT",
                                  "COMMENT"};

// "select" of the lines and their source, without the where clause.
QString BodySelect()
{
    // Both the list query and RefreshSQL start from this text and add their own where clause, so a
    // line re-read alone has the same fields as one read with the list.
    QStringList lines{QStringLiteral("select")};
    // A comma follows each column but the last: 27 columns give 26 commas.
    for (int i = 0; i < BodyColumns.size(); ++i)
        lines << QStringLiteral("    ") + BodyColumns[i] + (i + 1 < BodyColumns.size() ? QStringLiteral(",") : QString());
    // The outer join keeps a line whose goods item is missing from pricelist or not chosen yet;
    // its code, name and manufacturer are then null. An inner join would hide such a line from the
    // document.
    lines << QStringLiteral("from nakl_body") << QStringLiteral("   left outer join pricelist on (nakl_body.goodsid = pricelist.id)");
    return lines.join(QLatin1Char('\n'));
}

QLineEdit *NewEdit(const QString &name, bool readOnly = false)
{
    // Created without a parent: the layout that the box is added to gives it one, and with it an
    // owner.
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

QDateEdit *NewDateEdit(const QString &name)
{
    auto *e = new QDateEdit;
    e->setObjectName(name);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Qt would accept dates back to 1752; here nothing before 1900 can be typed or picked.
    e->setMinimumDate(QDate(1900, 1, 1));
    return e;
}
} // namespace

// The datasets come first, because the Build methods bind boxes and grids to them, and the pages
// come before the event filters, because building them fills FEnterNext.
TNaklDocForm::TNaklDocForm(QWidget *Owner, QWidget *Parent) : TDockedForm(Owner, Parent), ParentControl(Parent)
{
    setObjectName(QStringLiteral("NaklDocForm"));
    CaptionSection = QStringLiteral("НАКЛАДНАЯ");
    CloseQuestion = QStringLiteral("Документ был изменен, закрыть без сохранения?");

    IBQueryHEADER = NewDataSet(QStringLiteral("select\n  nakl_header.id, nakl_header.docnom, nakl_header.docdate, "
                                              "nakl_header.pointid, nakl_header.supplierid, nakl_header.innom, "
                                              "nakl_header.indate, nakl_header.incomment, nakl_header.comment\n"
                                              "from nakl_header\nwhere\n  (nakl_header.id = :inn)"));
    // Insert and update are built from one column list, so a header field cannot be written by one
    // and forgotten by the other.
    IBQueryHEADER->InsertSQL = DataSetInsertSQL(QStringLiteral("nakl_header"), HeaderStored);
    IBQueryHEADER->ModifySQL = DataSetModifySQL(QStringLiteral("nakl_header"), HeaderStored);
    IBQueryHEADER->DeleteSQL = QStringLiteral("delete from nakl_header\nwhere\n  ID = :OLD_ID");
    IBQueryHEADER->RefreshSQL = QStringLiteral("Select *\nfrom nakl_header \nwhere\n  ID = :ID");
    // A new header gets its ID from the generator when it is appended, not when it is stored.
    // OpenHeader relies on this: it reads NaklID straight after Append, and lines can refer to the
    // header from then on.
    IBQueryHEADER->GeneratorField.FieldName = QStringLiteral("ID");
    IBQueryHEADER->GeneratorField.Generator = QStringLiteral("GEN_NAKL_HEADER_ID");
    // Modified stands for work that is posted but not committed. SAVEDocExecute clears it after
    // its commit, and repricing is refused while it is set.
    IBQueryHEADER->AfterPost = [this](TIBDataSet &) { Modified = true; };

    IBQueryBODY = NewDataSet();
    IBQueryBODY->InsertSQL = DataSetInsertSQL(QStringLiteral("nakl_body"), BodyStored);
    IBQueryBODY->ModifySQL = DataSetModifySQL(QStringLiteral("nakl_body"), BodyStored);
    IBQueryBODY->DeleteSQL = QStringLiteral("delete from nakl_body\nwhere\n  ID = :OLD_ID");
    IBQueryBODY->RefreshSQL = BodySelect() + QStringLiteral("\nwhere\n nakl_body.id = :ID");
    // A posted line is read again through RefreshSQL. This brings in the name, code and
    // manufacturer of a newly chosen goods item, which the insert and update do not carry.
    IBQueryBODY->ForcedRefresh = true;
    IBQueryBODY->GeneratorField.FieldName = QStringLiteral("ID");
    IBQueryBODY->GeneratorField.Generator = QStringLiteral("GEN_NAKL_BODY_ID");
    IBQueryBODY->AddCalcField(QStringLiteral("SERTFLAG"), TFieldType::Integer);
    // SERTFLAG is 1 for a line with a certificate link and 0 without; a link of blanks counts as
    // none. The grid uses the number as an index into the column's two pictures.
    IBQueryBODY->OnCalcFields = [](TIBDataSet &ds) {
        ds.FieldByName(QStringLiteral("SERTFLAG"))
            .SetAsInteger(Trim(ds.FieldByName(QStringLiteral("SERTURL")).AsString()).isEmpty() ? 0 : 1);
    };
    IBQueryBODY->BeforePost = [this](TIBDataSet &ds) {
        // The line refers to its header: a new header is stored (in the transaction) first.
        if (IBQueryHEADER->State() == TDataSetState::dsInsert)
            IBQueryHEADER->Post();
        // Covers a line that was not started by ADDStringExecute, which sets the number itself. A
        // number already present is kept.
        if (ds.FieldByName(QStringLiteral("NAKLID")).IsNull())
            ds.FieldByName(QStringLiteral("NAKLID")).SetAsInteger(NaklID);
    };
    IBQueryBODY->AfterPost = [this](TIBDataSet &) { Modified = true; };
    // Runs for changes made by the user and by the program alike, so LineFieldChange has to guard
    // against its own assignments.
    IBQueryBODY->OnFieldChange = [this](TIBField &f) { LineFieldChange(f); };

    // The goods list is read in the shared read transaction, apart from the document's work:
    // dropping or committing the invoice does not involve it. It stays closed until the goods page
    // is first shown.
    IBQueryGOODS = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    IBQueryGOODS->SelectSQL = QStringLiteral(
        "select\n  pricelist.id, pricelist.supplierid, pricelist.goodscode, pricelist.goodsname, "
        "pricelist.manufname, pricelist.price\nfrom pricelist\nwhere\n  (pricelist.supplierid = :ins)\n"
        "order by pricelist.goodsname, pricelist.price");

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QWidget(this);
    BuildHeader(header);
    layout->addWidget(header);
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    // The build order gives the page indexes in the stack. It must agree with DocPage, LinePage
    // and GoodsPage, which ShowPage and ActivePage use as indexes directly.
    BuildDocPage();
    BuildLinePage();
    BuildGoodsPage();
    for (QWidget *w : FEnterNext)
        w->installEventFilter(this);
    // Hand-overs to windows that are not there stay disabled.
    PrintLabels->setEnabled(static_cast<bool>(HandOvers.PrintLabels));
    RackCards->setEnabled(static_cast<bool>(HandOvers.RackCards));
    CHANGEPrice->setEnabled(static_cast<bool>(HandOvers.ChangePrice));
    ExportNakl->setEnabled(static_cast<bool>(HandOvers.ExportNakl));

    try {
        // Needs the grid with its columns, hence last. A layout that cannot be restored is
        // reported and the form still opens with the columns as built.
        RestoreLayouts({DBGridEh1});
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("FormCreate"), e);
    }
}

TNaklDocForm::~TNaklDocForm()
{
    // Done here so that the pointer is already empty while the members are torn down. The
    // comparison keeps a form closing late from clearing the pointer to a newer one.
    if (NaklDocForm == this)
        NaklDocForm = nullptr;
}

void TNaklDocForm::ReportError(const QString &Routine, const std::exception &e)
{
    // Refused because of another window or workstation: plain words; the engine's in the error log only.
    TRefusalTexts texts;
    // The words fit any action, since most handlers of the form report through this method; the
    // save has its own method for lock conflicts.
    texts.Held = BusyText;
    texts.Changed = EIBError::LockConflictText();
    texts.Gone = QStringLiteral("Накладная удалена на другом рабочем месте, изменение не записано.");
    ReportDBError(NaklDocModule, Routine, e, this, texts);
}

// Sorts a failed save into three cases: no lock conflict goes to ReportError, a row held elsewhere
// gets HeldText, and a changed row is looked up again to tell a deleted invoice from an altered
// one.
void TNaklDocForm::ReportSaveError(const std::exception &e)
{
    // The cast gives null for an exception that did not come from the database engine; it then
    // takes the general path as well.
    const auto *ib = dynamic_cast<const EIBError *>(&e);
    if (!ib || !ib->IsLockConflict()) {
        ReportError(QStringLiteral("SAVEDocExecute"), e);
        return;
    }
    // Refused because of another workstation: the invoice's own words; the engine's in the error log.
    GlobalVars->WriteErrorLog(NaklDocModule, QStringLiteral("SAVEDocExecute"), DBErrorText(e), false);
    // Still held by someone else: nothing is known to have changed, so the user is told to repeat
    // the save, and neither the lookup nor the journal refresh is needed.
    if (!ib->IsRowChanged()) {
        Dialogs::ShowError(HeldText, this);
        return;
    }
    bool stored = true;
    try {
        // One row back means that the invoice still exists and was changed; none means that it was
        // deleted. The engine's error alone does not tell the two apart.
        TIBQuery q(&DBModule->IBDatabase, IBTransactionRW.get());
        q.SetSQL(QStringLiteral("select 1 from NAKL_HEADER where ID = :ID"));
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(NaklID);
        q.Open();
        stored = !q.Eof();
    } catch (const std::exception &) {
        // told as changed
    }
    Dialogs::ShowError(stored ? ChangedText : DeletedText, this);
    // The journal under the document shows what is stored now.
    if (NaklJornalForm)
        NaklJornalForm->RefreshJornal();
}

bool TNaklDocForm::Editing(TIBDataSet *DataSet) const
{
    // An appended line counts as edited from the start, before anything is typed. Callers use this
    // to decide whether there is something to post, check or cancel.
    return DataSet->State() == TDataSetState::dsEdit || DataSet->State() == TDataSetState::dsInsert;
}

// ---- layout ----

void TNaklDocForm::BuildHeader(QWidget *Panel)
{
    auto *grid = new QGridLayout(Panel);
    DBEditDOCNOM = NewEdit(QStringLiteral("DBEditDOCNOM"));
    // Keeps anything but digits out while typing. Whether the digits make a number that fits the
    // field is settled at save, by ReadDocNumber.
    DBEditDOCNOM->setValidator(new TDigitsValidator(DBEditDOCNOM));
    DBDateEditDOCDATE = NewDateEdit(QStringLiteral("DBDateEditDOCDATE"));
    DBLookupComboboxSUPPLIER = new QComboBox;
    DBLookupComboboxSUPPLIER->setObjectName(QStringLiteral("DBLookupComboboxSUPPLIER"));
    DBLookupComboboxPOINT = new QComboBox;
    DBLookupComboboxPOINT->setObjectName(QStringLiteral("DBLookupComboboxPOINT"));
    DBEditCOMMENT = NewEdit(QStringLiteral("DBEditCOMMENT"));
    DBEditINNOM = NewEdit(QStringLiteral("DBEditINNOM"));
    DBDateEditINDATE = NewDateEdit(QStringLiteral("DBDateEditINDATE"));
    DBTextINCOMMENT = new TCutLabel;
    DBTextINCOMMENT->setObjectName(QStringLiteral("DBTextINCOMMENT"));

    grid->addWidget(new QLabel(QStringLiteral("Приходная накладная: №")), 0, 0);
    grid->addWidget(DBEditDOCNOM, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("от")), 0, 2);
    grid->addWidget(DBDateEditDOCDATE, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Поставщик:")), 1, 0);
    grid->addWidget(DBLookupComboboxSUPPLIER, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Получатель:")), 2, 0);
    grid->addWidget(DBLookupComboboxPOINT, 2, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Примечание:")), 3, 0);
    grid->addWidget(DBEditCOMMENT, 3, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Входящий номер:")), 0, 4);
    grid->addWidget(DBEditINNOM, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("Входящая дата:")), 1, 4);
    grid->addWidget(DBDateEditINDATE, 1, 5);
    grid->addWidget(DBTextINCOMMENT, 2, 4, 2, 2);
    // The boxes where Enter moves on to the next one. BuildLinePage appends its own boxes after
    // these and later cuts its Tab chain out of the joint list, so the header boxes have to stand
    // first.
    FEnterNext << DBEditDOCNOM << DBEditCOMMENT << DBLookupComboboxSUPPLIER << DBLookupComboboxPOINT;

    // The two combos are bound to ID fields, yet still empty here: OpenLookups fills them before a
    // header is opened.
    FHeaderLinks = new TDBLinks(IBQueryHEADER, this);
    FHeaderLinks->Edit(DBEditDOCNOM, QStringLiteral("DOCNOM"));
    FHeaderLinks->Date(DBDateEditDOCDATE, QStringLiteral("DOCDATE"));
    FHeaderLinks->Combo(DBLookupComboboxSUPPLIER, QStringLiteral("SUPPLIERID"));
    FHeaderLinks->Combo(DBLookupComboboxPOINT, QStringLiteral("POINTID"));
    FHeaderLinks->Edit(DBEditCOMMENT, QStringLiteral("COMMENT"));
    FHeaderLinks->Edit(DBEditINNOM, QStringLiteral("INNOM"));
    FHeaderLinks->Date(DBDateEditINDATE, QStringLiteral("INDATE"));
    FHeaderLinks->Label(DBTextINCOMMENT, QStringLiteral("INCOMMENT"));
}

void TNaklDocForm::BuildDocPage()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto *layout = new QVBoxLayout(TabSheet1);
    auto *bar = new QToolBar(TabSheet1);
    layout->addWidget(bar);

    // One action object serves the toolbar, the grid's context menu and the button row, so
    // enabling or disabling it acts on all the places where it appears.
    ADDString = NewAction(this, "ADDString", "Добавить", "Добавить новую строку в документ", &TNaklDocForm::ADDStringExecute);
    EDITString = NewAction(this, "EDITString", "Изменить", "Редактировать существующую строку", &TNaklDocForm::EDITStringExecute);
    DELETEString = NewAction(this, "DELETEString", "Удалить", "Удалить строку", &TNaklDocForm::DELETEStringExecute);
    GRIDSetUp = NewAction(this, "GRIDSetUp", "Настройка", "Видимость колонок", [this] { ShowGridSetup(DBGridEh1); });
    SAVEDoc = NewAction(this, "SAVEDoc", "Записать", "Записать документ", &TNaklDocForm::SAVEDocExecute);
    PRINTNakl = NewAction(this, "PRINTNakl", "Печать", "Печать накладной", &TNaklDocForm::PRINTNaklExecute);
    PrintLabels = NewAction(this, "PrintLabels", "Ценники", "Печать ценников", &TNaklDocForm::PrintLabelsExecute);
    RackCards = NewAction(this, "RackCards", "Ст. Карты", "Печать ценников", &TNaklDocForm::RackCardsExecute);
    CHANGEPrice = NewAction(this, "CHANGEPrice", "Переоценка", "Переоценка", &TNaklDocForm::CHANGEPriceExecute);
    ExportNakl = NewAction(this, "ExportNakl", "Экспорт", "Экспорт накладной", &TNaklDocForm::ExportNaklExecute);
    CLOSEDoc = NewAction(this, "CLOSEDoc", "Закрыть", "Закрыть документ", &TNaklDocForm::CLOSEDocExecute);
    bar->addActions({ADDString, EDITString, DELETEString, GRIDSetUp});

    DBGridEh1 = new TDBGrid(TabSheet1);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGridEh1->addActions({ADDString, EDITString, DELETEString, GRIDSetUp});
    DBGridEh1->SetMultiLineTitles(true);
    TDBGridColumn &sert = DBGridEh1->AddColumn(QStringLiteral("SERTFLAG"), QStringLiteral("Сертификат"), 24);
    sert.VerticalTitle = true;
    // Picture 0 is empty and picture 1 the link icon, matching the SERTFLAG values. The text is
    // blanked below, otherwise the digit would stand beside the icon.
    sert.Images = {QIcon(), style()->standardIcon(QStyle::SP_FileLinkIcon)};
    sert.OnGetText = [](int, const QVariant &) { return QString(); };
    const QList<QPair<QString, QString>> columns = {
        {"GOODSCODE", "Код"},    {"GOODSNAME", "Наименование"}, {"MANUFNAME", "Производитель"},
        {"COUNTRY", "Страна"},   {"QUANTITY", "Кол.во"},        {"PRICEPSSNDS", "Цена"},
        {"SUMSNDS", "Сумма"},    {"JVLS", "ЖВЛС"},              {"SERY", "Серия"},
        {"WLIFE", "Срок. годн."}, {"PNDS", "% НДС"},
    };
    for (const auto &[field, title] : columns) {
        TDBGridColumn &c = DBGridEh1->AddColumn(field, title, field == "GOODSNAME" ? 250 : 80);
        c.TitleButton = true;
        // Totals the line sums under the grid, for the eye only: the limit on the invoice's total
        // is checked by a query in TotalWithinBound.
        if (field == "SUMSNDS")
            c.Footer = TFooterKind::Sum;
        if (field == "JVLS") {
            c.CheckBox = true;
            c.VerticalTitle = true;
        }
    }
    DBGridEh1->SetMoneyColumns({"PRICEPSSNDS", "SUMSNDS"});
    DBGridEh1->OnGetCellParams = MarkSumsOffPrice;
    DBGridEh1->SetDataSet(IBQueryBODY);
    // Sorting is done by the server: the marked column goes into the order by clause of a new
    // query. Passing 0 keeps the cursor on the line where it was.
    connect(DBGridEh1, &TDBGrid::SortMarkingChanged, this, [this] { RefreshBODY(0); });
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { EDITStringExecute(); });
    // The record keys only while no line is being edited.
    DBGridEh1->OnKeyDown = [this, keys = RecordKeys([this] { EDITStringExecute(); }, [this] { ADDStringExecute(); },
                                                   [this] { DELETEStringExecute(); })](QKeyEvent *e) {
        return !Editing(IBQueryBODY) && keys(e);
    };
    QoGrigSearch1 = new TQoGrigSearch(this);
    QoGrigSearch1->SearchFieldName = QStringLiteral("GOODSNAME");
    QoGrigSearch1->SetSearchInterval(1000);
    QoGrigSearch1->SetCloseHintInterval(3000);
    QoGrigSearch1->SetDBGridEh(DBGridEh1);
    layout->addWidget(DBGridEh1, 1);

    layout->addLayout(ActionButtonRow({SAVEDoc, PRINTNakl, PrintLabels, RackCards, CHANGEPrice, ExportNakl, CLOSEDoc}));
    PageControl1->addWidget(TabSheet1);
}

void TNaklDocForm::BuildLinePage()
{
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *outer = new QVBoxLayout(TabSheet2);
    // A window lower than the fields (a large desktop font at 1024x768) scrolls them rather than squeeze
    // their captions; the buttons under them stay in sight, and the scroll area itself takes no focus.
    auto *fields = new QWidget;
    fields->setObjectName(QStringLiteral("LineFields"));
    auto *fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    fieldsLayout->addLayout(grid);
    fieldsLayout->addStretch();
    auto *scroll = new QScrollArea(TabSheet2);
    scroll->setObjectName(QStringLiteral("ScrollLineFields"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setWidget(fields);
    outer->addWidget(scroll, 1);

    // Code, name and manufacturer are read-only because they belong to the goods item; they change
    // by choosing another one on the goods page.
    DBEditGOODSCODE = NewEdit("DBEditGOODSCODE", true);
    DBEditGOODSNAME = NewEdit("DBEditGOODSNAME", true);
    DBEditMANUFNAME = NewEdit("DBEditMANUFNAME", true);
    DBEditCOUNTRY = NewEdit("DBEditCOUNTRY");
    DBEditGTD = NewEdit("DBEditGTD");
    DBEditSERY = NewEdit("DBEditSERY");
    DBDateEditWLIFE = NewDateEdit("DBDateEditWLIFE");
    DBEditRNOM = NewEdit("DBEditRNOM");
    DBEditSHCOD = NewEdit("DBEditSHCOD");
    DBEditORGAN = NewEdit("DBEditORGAN");
    DBDateEditREGDATE = NewDateEdit("DBDateEditREGDATE");
    DBDateEditSRTDATE = NewDateEdit("DBDateEditSRTDATE");
    DBEditRPRICE = NewEdit("DBEditRPRICE");
    DBEditSERYPR = NewEdit("DBEditSERYPR");
    DBCheckBoxJVLS = new QCheckBox;
    DBCheckBoxJVLS->setObjectName("DBCheckBoxJVLS");
    DBComboBoxPNDS = new QComboBox;
    DBComboBoxPNDS->setObjectName("DBComboBoxPNDS");
    // The rate goes in twice, as the visible text and as the item's data, so that the number need
    // not be read back from the text.
    for (const int vat : VatRates)
        DBComboBoxPNDS->addItem(QString::number(vat), vat);
    DBEditPRICEPRSNDS = NewEdit("DBEditPRICEPRSNDS");
    DBEditQUANTITY = NewEdit("DBEditQUANTITY");
    DBEditPRICEPRNONDS = NewEdit("DBEditPRICEPRNONDS");
    DBEditPRICEPSSNDS = NewEdit("DBEditPRICEPSSNDS");
    DBEditSUMSNDS = NewEdit("DBEditSUMSNDS");
    DBEditPRICEPSNONDS = NewEdit("DBEditPRICEPSNONDS");
    DBTextSERTURL = new TCutLabel;
    DBTextSERTURL->setObjectName("DBTextSERTURL");
    DBTextSERTURL->setCursor(Qt::PointingHandCursor);
    // A label has no double-click signal, so the double click that opens the link is caught in
    // eventFilter.
    DBTextSERTURL->installEventFilter(this);

    FINDGoods = NewAction(this, "FINDGoods", "...", "Начать поиск по списку товароы", [this] { FINDGoodsExecute(); });
    auto *findButton = new QToolButton;
    // TabSheet2Show finds the button by this name; renaming it here alone would silently lose the
    // starting focus of the page.
    findButton->setObjectName("SpeedButtonFINDGoods");
    findButton->setDefaultAction(FINDGoods);

    int row = 0;
    // Puts a caption in column col and its box beside it, in the current row. The row is captured
    // by reference and advanced by the caller, which lets the search button share the row of the
    // name.
    auto add = [&](const QString &caption, QWidget *w, int col = 0) {
        grid->addWidget(new QLabel(caption), row, col);
        grid->addWidget(w, row, col + 1);
    };
    add("Код препарата:", DBEditGOODSCODE); ++row;
    add("Название:", DBEditGOODSNAME);
    grid->addWidget(findButton, row, 2); ++row;
    add("Производитель:", DBEditMANUFNAME); ++row;
    add("Страна:", DBEditCOUNTRY); ++row;
    add("ГТД:", DBEditGTD); ++row;
    add("Серия:", DBEditSERY); ++row;
    add("Дата окончания срока годн.:", DBDateEditWLIFE); ++row;
    add("Регистрационный номер:", DBEditRNOM); ++row;
    add("Штрих-код:", DBEditSHCOD); ++row;
    add("Дата и орган, выдавший серт.: ", DBEditORGAN); ++row;
    add("Дата регистрации в реестре:", DBDateEditREGDATE); ++row;
    add("Дата окончания действия серт.:", DBDateEditSRTDATE); ++row;
    add("Реестровая цена:", DBEditRPRICE); ++row;
    add("Серия производителя:", DBEditSERYPR); ++row;
    // Back to the top for the right half: captions in column 3, boxes in column 4. Column 2
    // between the halves holds the search button alone.
    row = 0;
    add("ЖВЛС:", DBCheckBoxJVLS, 3); ++row;
    add("Процент НДС:", DBComboBoxPNDS, 3); ++row;
    add("Цена производителя с НДС:", DBEditPRICEPRSNDS, 3); ++row;
    add("Количество:", DBEditQUANTITY, 3); ++row;
    add("Цена производителя без НДС:", DBEditPRICEPRNONDS, 3); ++row;
    add("Цена поставщика с НДС:", DBEditPRICEPSSNDS, 3); ++row;
    add("Итого по строке с НДС:", DBEditSUMSNDS, 3); ++row;
    add("Цена поставщика без НДС:", DBEditPRICEPSNONDS, 3); ++row;

    BitBtnSert = new QPushButton(QStringLiteral("Скачать сертификат"));
    BitBtnSert->setObjectName("BitBtnSert");
    connect(BitBtnSert, &QPushButton::clicked, this, &TNaklDocForm::OpenSertUrlExecute);
    // The eight pairs above used rows 0 to 7, so the button lands in row 8 and the link text in
    // row 9, across both columns of the right half.
    grid->addWidget(BitBtnSert, row++, 4);
    grid->addWidget(DBTextSERTURL, row++, 3, 1, 2);
    PopupMenuSertUrl = new QMenu(this);
    CopySertUrl = PopupMenuSertUrl->addAction(QStringLiteral("Копировать ссылку"), this, &TNaklDocForm::CopySertUrlExecute);
    OpenSertUrl = PopupMenuSertUrl->addAction(QStringLiteral("Перейти по ссылке"), this, &TNaklDocForm::OpenSertUrlExecute);
    DBTextSERTURL->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested position is relative to the label, while a popup needs screen coordinates.
    connect(DBTextSERTURL, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenuSertUrl->popup(DBTextSERTURL->mapToGlobal(p)); });

    SAVEString = NewAction(this, "SAVEString", "Записать", "Записать редактируемую строку", [this] { SAVEStringExecute(); });
    CLOSEString = NewAction(this, "CLOSEString", "Закрыть", "Закрыть форму редактирования строки",
                            [this] { CLOSEStringExecute(); });
    outer->addLayout(ActionButtonRow({SAVEString, CLOSEString}));

    // The order here is the order of the keyboard path: the Tab chain below is cut from this list,
    // and Enter then follows that chain.
    FEnterNext << DBEditGOODSCODE << DBEditGOODSNAME << DBEditMANUFNAME << DBEditCOUNTRY << DBEditGTD << DBEditSERY << DBDateEditWLIFE << DBEditRNOM << DBEditSHCOD
               << DBEditORGAN << DBDateEditREGDATE << DBDateEditSRTDATE << DBEditRPRICE << DBEditSERYPR
               << DBCheckBoxJVLS << DBComboBoxPNDS << DBEditPRICEPRSNDS << DBEditQUANTITY << DBEditPRICEPRNONDS
               << DBEditPRICEPSSNDS << DBEditSUMSNDS << DBEditPRICEPSNONDS;

    FLineLinks = new TDBLinks(IBQueryBODY, this);
    FLineLinks->Edit(DBEditGOODSCODE, "GOODSCODE");
    FLineLinks->Edit(DBEditGOODSNAME, "GOODSNAME");
    FLineLinks->Edit(DBEditMANUFNAME, "MANUFNAME");
    FLineLinks->Edit(DBEditCOUNTRY, "COUNTRY");
    FLineLinks->Edit(DBEditGTD, "GTD");
    FLineLinks->Edit(DBEditSERY, "SERY");
    FLineLinks->Date(DBDateEditWLIFE, "WLIFE");
    FLineLinks->Edit(DBEditRNOM, "RNOM");
    FLineLinks->Edit(DBEditSHCOD, "SHCOD");
    FLineLinks->Edit(DBEditORGAN, "ORGAN");
    FLineLinks->Date(DBDateEditREGDATE, "REGDATE");
    FLineLinks->Date(DBDateEditSRTDATE, "SRTDATE");
    FLineLinks->Edit(DBEditRPRICE, "RPRICE", true);
    FLineLinks->Edit(DBEditSERYPR, "SERYPR");
    // The box is stored as the numbers 1 and 0, not as a boolean.
    FLineLinks->Check(DBCheckBoxJVLS, "JVLS", 1, 0);
    FLineLinks->Combo(DBComboBoxPNDS, "PNDS");
    FLineLinks->Edit(DBEditPRICEPRSNDS, "PRICEPRSNDS", true);
    FLineLinks->Edit(DBEditQUANTITY, "QUANTITY", QuantityRule);
    FLineLinks->Edit(DBEditPRICEPRNONDS, "PRICEPRNONDS", true);
    FLineLinks->Edit(DBEditPRICEPSSNDS, "PRICEPSSNDS", true);
    FLineLinks->Edit(DBEditSUMSNDS, "SUMSNDS", true);
    FLineLinks->Edit(DBEditPRICEPSNONDS, "PRICEPSNONDS", true);
    FLineLinks->Label(DBTextSERTURL, "SERTURL");
    // A line needs its quantity, both supplier prices and its sum. The manufacturer's prices and
    // the registry price may stay empty.
    for (QLineEdit *edit : {DBEditQUANTITY, DBEditPRICEPSSNDS, DBEditPRICEPSNONDS, DBEditSUMSNDS})
        FLineLinks->Required(edit);
    PageControl1->addWidget(TabSheet2);
    // Tab goes as Enter does, the left column down ("..." beside the name), then the right one, then
    // the buttons.
    QList<QWidget *> chain = FEnterNext.mid(FEnterNext.indexOf(DBEditGOODSCODE));
    chain.insert(chain.indexOf(DBEditGOODSNAME) + 1, findButton);
    chain << BitBtnSert;
    KeepTabChain(chain);
}

void TNaklDocForm::BuildGoodsPage()
{
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    auto *layout = new QVBoxLayout(TabSheet3);
    SELECTGoods = NewAction(this, "SELECTGoods", "Выбрать", "Выбрать товар из списка товаров", [this] { SELECTGoodsExecute(); });
    CLOSEPriceList = NewAction(this, "CLOSEPriceList", "Закрыть", "Закрыть форму прайс листа",
                               [this] { CLOSEPriceListExecute(); });

    DBGridEh2 = new TDBGrid(TabSheet3);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh2->AddColumn("GOODSCODE", "Код", 80);
    DBGridEh2->AddColumn("GOODSNAME", "Наименование", 300);
    DBGridEh2->AddColumn("MANUFNAME", "Производитель", 150);
    DBGridEh2->AddColumn("PRICE", "Цена", 80);
    DBGridEh2->SetMoneyColumns({"PRICE"});
    // Bound while the query is still closed; TabSheet3Show opens it for the supplier in the
    // header.
    DBGridEh2->SetDataSet(IBQueryGOODS);
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this, [this] { SELECTGoodsExecute(); });
    // Enter takes the goods item as a double click does. Returning true marks the key as handled;
    // other keys are left to the grid and its search.
    DBGridEh2->OnKeyDown = [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
            return false;
        SELECTGoodsExecute();
        return true;
    };
    QoGrigSearch2 = new TQoGrigSearch(this);
    QoGrigSearch2->SearchFieldName = QStringLiteral("GOODSNAME");
    QoGrigSearch2->SetDBGridEh(DBGridEh2);
    layout->addWidget(DBGridEh2, 1);
    layout->addLayout(ActionButtonRow({SELECTGoods, CLOSEPriceList}));
    PageControl1->addWidget(TabSheet3);
}

// ---- opening ----

void TNaklDocForm::OpenLookups()
{
    // Filled on each opening of a document, before its header is read, so that the combos already
    // hold the entries which the header's IDs select.
    const QList<QPair<QComboBox *, QString>> lookups = {
        {DBLookupComboboxPOINT, QStringLiteral("select * from POINTS")},
        {DBLookupComboboxSUPPLIER, QStringLiteral("select * from SUPPLIER")},
    };
    for (const auto &[combo, sql] : lookups)
        FillLookupCombo(combo, &DBModule->IBDatabase, &DBModule->IBTransactionRead, sql);
}

// Common start of NewNakl and EditNakl. It returns false after reporting a failure, and OpenHeader
// then goes no further.
bool TNaklDocForm::Init()
{
    try {
        // Work left from a document opened earlier in this form is dropped first, so that it
        // cannot be committed together with the next one.
        DropWork();
        StartWork();
        OpenLookups();
        return true;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("Init"), e);
        DropWork();
        return false;
    }
}

bool TNaklDocForm::NewNakl() { return OpenHeader(0, true, QStringLiteral("NewNakl")); }

bool TNaklDocForm::EditNakl(int ID) { return OpenHeader(ID, false, QStringLiteral("EditNakl")); }

// Opens a stored invoice, or appends a new one to the result of ID 0. On failure the work is
// dropped and false returned, so no transaction stays behind for a document that did not open.
bool TNaklDocForm::OpenHeader(int ID, bool New, const QString &Routine)
{
    if (!Init())
        return false;
    try {
        IBQueryHEADER->Close();
        IBQueryHEADER->ParamByName(QStringLiteral("inn")).SetAsInteger(ID);
        IBQueryHEADER->Open();
        if (New) {
            IBQueryHEADER->Append();
            // A new invoice starts with today's date and the default receiving point. The supplier
            // stays empty, and the save insists on one.
            IBQueryHEADER->FieldByName(QStringLiteral("DOCDATE")).SetAsDate(QDate::currentDate());
            IBQueryHEADER->FieldByName(QStringLiteral("POINTID")).SetAsInteger(DBModule->SP_POINT_GET_DEFAULT());
        }
        // This ID drives the line query, the totals, the row hold and the journal position. It
        // becomes 0 when an ID to edit finds no header, and the line query then runs with 0.
        NaklID = IBQueryHEADER->IsEmpty() ? 0 : IBQueryHEADER->FieldByName(QStringLiteral("ID")).AsInteger();
        RefreshBODY(0);
        return true;
    } catch (const std::exception &e) {
        DropWork();
        ReportError(Routine, e);
        return false;
    }
}

// Deletes by the stored procedure in a transaction of its own, without opening the document. The
// answer tells the caller whether the deletion was committed.
bool TNaklDocForm::DeleteNakl(int ID)
{
    try {
        TIBTransactionScope work(*IBTransactionRW);
        TIBQuery *q = NewQuery(QStringLiteral("execute procedure NAKL_DEL(:IN_ID)"));
        q->ParamByName(QStringLiteral("IN_ID")).SetAsInteger(ID);
        q->ExecSQL();
        // The last step that can fail: an exception before or in it goes to the catch, and true is
        // returned for a committed deletion alone.
        work.Commit();
        return true;
    } catch (const std::exception &e) {
        DropWork();
        ReportError(QStringLiteral("DeleteNakl"), e);
        return false;
    }
}

// Both the line query and the printed invoice ask here, which keeps the paper in the order of the
// screen. An empty name means that no column is marked.
QString TNaklDocForm::SortField(bool *Desc) const
{
    return DBGridEh1->FirstSortField(Desc);
}

// Runs the line query again, for NaklID and the marked sort column. LineID names the line to stand
// on afterwards; 0 means the current one.
void TNaklDocForm::RefreshBODY(int LineID)
{
    DBGridEh1->setEnabled(false);
    // The guard enables the grid again on any way out, including an exception, so a failed query
    // cannot leave it dead.
    const auto enable = qScopeGuard([this] { DBGridEh1->setEnabled(true); });
    try {
        int remembered = LineID;
        if (IBQueryBODY->Active()) {
            // The ID has to be taken before Close, which loses the current record. A LineID given
            // by the caller wins over it.
            if (LineID == 0 && !IBQueryBODY->IsEmpty())
                remembered = IBQueryBODY->FieldByName(QStringLiteral("ID")).AsInteger();
            IBQueryBODY->Close();
        }
        bool desc = false;
        const QString field = SortField(&desc);
        QString sql = BodySelect() + QStringLiteral("\nwhere\n   (\n      (nakl_body.naklid = :naklid)\n   )");
        // The field must be among those that the printed invoice can sort by, since both share
        // this list. Without a marked column no order is asked for.
        if (!field.isEmpty())
            sql += QLatin1Char('\n') + SortOrderByClause({{field, desc}}, TPFNakl::SortableFields());
        IBQueryBODY->SelectSQL = sql;
        IBQueryBODY->ParamByName(QStringLiteral("naklid")).SetAsInteger(NaklID);
        IBQueryBODY->Open();
        if (remembered == 0 || !IBQueryBODY->Locate(QStringLiteral("ID"), remembered))
            IBQueryBODY->First();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("RefreshBODY"), e);
    }
}

// ---- pages and lines ----

int TNaklDocForm::ActivePage() const { return PageControl1->currentIndex(); }

// Switches the page and then prepares it: focus, certificate button or goods list. Code that needs
// none of this on its way back to the line sets the page index itself.
void TNaklDocForm::ShowPage(int Page)
{
    PageControl1->setCurrentIndex(Page);
    if (Page == DocPage)
        FocusKeys();
    else if (Page == LinePage)
        TabSheet2Show();
    else if (Page == GoodsPage)
        TabSheet3Show();
}

void TNaklDocForm::TabSheet2Show()
{
    // Choosing the goods item is the usual first step on a line, so its button gets the focus.
    if (QWidget *b = TabSheet2->findChild<QWidget *>(QStringLiteral("SpeedButtonFINDGoods")))
        b->setFocus();
    const bool hasLine = IBQueryBODY->Active() && !IBQueryBODY->IsEmpty();
    // The download button is live for a line with a link that is more than blanks. The state is
    // set when the page is shown and not followed while the line is edited.
    BitBtnSert->setEnabled(hasLine && !Trim(IBQueryBODY->FieldByName(QStringLiteral("SERTURL")).AsString()).isEmpty());
}

void TNaklDocForm::TabSheet3Show()
{
    try {
        const int supplier =
            IBQueryHEADER->Active() ? IBQueryHEADER->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger() : 0;
        // Queried again when the supplier differs or the list is closed. With supplier 7 loaded,
        // coming back under 7 keeps the list and the cursor's place; after a change to 9 it is
        // read anew. A header without a supplier counts as 0.
        if (supplier != GoodsSupplierID || !IBQueryGOODS->Active()) {
            GoodsSupplierID = supplier;
            IBQueryGOODS->Close();
            IBQueryGOODS->ParamByName(QStringLiteral("ins")).SetAsInteger(supplier);
            IBQueryGOODS->Open();
        }
        DBGridEh2->setFocus();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("TabSheet3Show"), e);
    }
}

// Recalculates the other amounts of a line when one of its prices, its quantity, its sum or its
// VAT rate changes. The arithmetic is in NaklLineRecalc; here values are gathered and results
// written back.
void TNaklDocForm::LineFieldChange(TIBField &Field)
{
    // The assignments below change fields and so call this method again. Typing a quantity, for
    // example, may set the sum, and that nested call returns here; without the flag the fields
    // would go on recalculating each other.
    if (Recalculating || !IsNaklRecalcField(Field.FieldName()))
        return;
    Recalculating = true;
    const auto done = qScopeGuard([this] { Recalculating = false; });
    auto field = [this](const char *name) -> TIBField & { return IBQueryBODY->FieldByName(QLatin1String(name)); };
    // A snapshot taken before anything is written: the results are worked out from the values as
    // the user left them, not from fields half of which are already replaced.
    TNaklLineValues v;
    v.QUANTITY = field("QUANTITY").AsInteger();
    v.PNDS = field("PNDS").AsInteger();
    v.PRICEPSSNDS = field("PRICEPSSNDS").AsFloat();
    v.PRICEPSNONDS = field("PRICEPSNONDS").AsFloat();
    v.SUMSNDS = field("SUMSNDS").AsFloat();
    v.PRICEPRSNDS = field("PRICEPRSNDS").AsFloat();
    v.PRICEPRNONDS = field("PRICEPRNONDS").AsFloat();
    for (const TNaklAssignment &a : NaklLineRecalc(Field.FieldName(), v))
        IBQueryBODY->FieldByName(a.Field).SetAsFloat(a.Value);
}

// Checks the line in edit against the money limit, first field by field, then the invoice's total
// with this line in it. True when no line is in edit; a refusal or a failed query is told to the
// user and gives false.
bool TNaklDocForm::LineWithinBounds()
{
    if (!Editing(IBQueryBODY))
        return true;
    try {
        auto value = [this](const char *Name) { return IBQueryBODY->FieldByName(QLatin1String(Name)).AsFloat(); };
        const std::pair<const char *, QString> values[] = {
            {"PRICEPSSNDS", QStringLiteral("цена поставщика с НДС")},
            {"PRICEPSNONDS", QStringLiteral("цена поставщика без НДС")},
            {"PRICEPRSNDS", QStringLiteral("цена производителя с НДС")},
            {"PRICEPRNONDS", QStringLiteral("цена производителя без НДС")},
            {"SUMSNDS", QStringLiteral("итого по строке")},
        };
        QString why;
        // The first amount past the limit is the one named; the rest are not looked at, and the
        // total is not queried.
        for (const auto &[name, what] : values)
            if (why.isEmpty())
                why = PastBoundText(what, value(name), MoneyRule);
        if (why.isEmpty()) {
            // The invoice's total with this line as it stands.
            TIBQuery others(&DBModule->IBDatabase, IBQueryBODY->Transaction());
            others.SetSQL(QStringLiteral(
                "select coalesce(sum(SUMSNDS), 0) from NAKL_BODY where NAKLID = :N and ID is distinct from :ID"));
            others.ParamByName(QStringLiteral("N")).SetAsInteger(NaklID);
            others.ParamByName(QStringLiteral("ID")).SetValue(IBQueryBODY->FieldByName(QStringLiteral("ID")).Value());
            others.Open();
            // The edited line is left out of the query and added with its present sum. With stored
            // sums 100, 250 and 40, raising 40 to 60 gives 350 + 60 = 410; summing the stored rows
            // would give 390. A new line matches no stored row, so nothing is left out.
            const double total = others.Fields(0).AsFloat() + value("SUMSNDS");
            why = PastBoundText(QStringLiteral("сумма накладной"), total, MoneyRule);
        }
        if (why.isEmpty())
            return true;
        // The message points at the line by its position in the list and, when it has one, its
        // goods name in quotes.
        const QString name = Trim(IBQueryBODY->FieldByName(QStringLiteral("GOODSNAME")).AsString());
        Dialogs::ShowError(QStringLiteral("Строка %1").arg(IBQueryBODY->RecNo()) +
                               (name.isEmpty() ? QString() : QStringLiteral(" («%1»)").arg(name)) +
                               QStringLiteral(": ") + why,
                           this);
        return false;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SAVEStringExecute"), e);
        return false;
    }
}

// Checks the total of the stored lines once more at save. LineWithinBounds sees a line in edit
// alone; this also covers lines that were not edited now. It must run after the edits are posted,
// since it reads the table.
bool TNaklDocForm::TotalWithinBound()
{
    try {
        TIBQuery total(&DBModule->IBDatabase, IBQueryBODY->Transaction());
        total.SetSQL(QStringLiteral("select ") + MoneySumSql(QStringLiteral("SUMSNDS")) +
                     QStringLiteral(", count(SUMSNDS) from NAKL_BODY where NAKLID = :N"));
        total.ParamByName(QStringLiteral("N")).SetAsInteger(NaklID);
        total.Open();
        // count over a column skips nulls, so 0 means no lines or none with a sum. There is no
        // total to judge then, and an empty invoice is refused later by its own message.
        if (total.Fields(1).AsInteger() == 0) // no line with a sum
            return true;
        QString why;
        // Some line has a sum, yet the total came back null: it could not be computed, and it is
        // refused rather than taken as 0.
        if (total.Fields(0).IsNull())
            why = QStringLiteral("сумма накладной не вычисляется");
        else
            why = PastBoundText(QStringLiteral("сумма накладной"), total.Fields(0).AsFloat(), MoneyRule);
        if (why.isEmpty())
            return true;
        // A number of 0 means that the invoice is not numbered yet, and the message leaves it out:
        // "Накладная № 15: …" against "Накладная: …".
        const QString number = Trim(DBEditDOCNOM->text());
        Dialogs::ShowError(QStringLiteral("Накладная") + (number.isEmpty() || number == QLatin1String("0")
                                                               ? QString()
                                                               : QStringLiteral(" № ") + number) +
                               QStringLiteral(": ") + why,
                           this);
        return false;
    } catch (const std::exception &e) {
        ReportSaveError(e);
        return false;
    }
}

// Starts a new line in memory and shows its page. It reaches the table when it is posted, by
// saving the line or the document, and is discarded by closing the page.
void TNaklDocForm::ADDStringExecute()
{
    try {
        IBQueryBODY->Append();
        IBQueryBODY->FieldByName(QStringLiteral("NAKLID")).SetAsInteger(NaklID);
        ShowPage(LinePage);
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("ADDStringExecute"), e);
    }
}

// Shows the current line without putting the dataset into edit. A line that is looked at but not
// changed is therefore not posted, and closing its page asks nothing.
void TNaklDocForm::EDITStringExecute()
{
    if (!IBQueryBODY->Active() || IBQueryBODY->IsEmpty())
        return;
    ShowPage(LinePage);
}

void TNaklDocForm::SAVEStringExecute()
{
    // A box left on a text that is no number is refused, not saved as the value before it.
    if (!FLineLinks->CheckTexts() || !LineWithinBounds())
        return;
    try {
        // The text check has to come before the limits, which read the fields and not the boxes.
        // After both, an unchanged line is not posted and the page just closes. If the post fails,
        // the line page stays open with the input.
        if (Editing(IBQueryBODY))
            IBQueryBODY->Post();
        ShowPage(DocPage);
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SAVEStringExecute"), e);
    }
}

void TNaklDocForm::CLOSEStringExecute()
{
    if (Editing(IBQueryBODY)) {
        if (!Dialogs::AskYesNo(QStringLiteral("Данные были изменены. Закрыть без сохранения?"), this))
            return;
        // For a line just added this removes it again; for a stored one it brings back the values
        // before the edit.
        IBQueryBODY->Cancel();
    }
    ShowPage(DocPage);
}

void TNaklDocForm::DELETEStringExecute()
{
    // An ID of 0 marks a row that is not a stored line, so it is treated like an empty list.
    if (!IBQueryBODY->Active() || IBQueryBODY->IsEmpty() ||
        IBQueryBODY->FieldByName(QStringLiteral("ID")).AsInteger() == 0) {
        Dialogs::ShowError(QStringLiteral("Не выбрана строка"), this);
        return;
    }
    if (!Dialogs::AskYesNo(QStringLiteral("Удалить строку?"), this))
        return;
    try {
        // The line goes from the transaction at once, from the invoice for good at the next save.
        // Closing without saving brings it back.
        IBQueryBODY->Delete();
        // Set by hand, because the datasets set it after a post and a deletion is none.
        Modified = true;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("DELETEStringExecute"), e);
    }
}

void TNaklDocForm::FINDGoodsExecute() { ShowPage(GoodsPage); }

// Puts the goods item under the cursor into the current line and returns to the line page. Does
// nothing when either list has no row to work with.
void TNaklDocForm::SELECTGoodsExecute()
{
    if (!IBQueryGOODS->Active() || IBQueryGOODS->IsEmpty() || !IBQueryBODY->Active() || IBQueryBODY->IsEmpty())
        return;
    try {
        // An appended line is already being edited and stays an insert; a stored one has to be put
        // into edit before its field can be set.
        if (!Editing(IBQueryBODY))
            IBQueryBODY->Edit();
        IBQueryBODY->FieldByName(QStringLiteral("GOODSID"))
            .SetAsInteger(IBQueryGOODS->FieldByName(QStringLiteral("ID")).AsInteger());
        // Stored is the goods ID alone. The name and manufacturer are joined fields that would
        // show the old item until the post, so the boxes are given the new texts directly.
        DBEditGOODSNAME->setText(IBQueryGOODS->FieldByName(QStringLiteral("GOODSNAME")).AsString());
        DBEditMANUFNAME->setText(IBQueryGOODS->FieldByName(QStringLiteral("MANUFNAME")).AsString());
        // The index is set without ShowPage, which would move the focus to the search button. The
        // goods are chosen by now, and the series is the next thing to type.
        PageControl1->setCurrentIndex(LinePage);
        DBEditSERY->setFocus();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SELECTGoodsExecute"), e);
    }
}

// Leaves the line in edit as it was, with its former goods item.
void TNaklDocForm::CLOSEPriceListExecute() { PageControl1->setCurrentIndex(LinePage); }

// Shared by the button, the menu entry and the double click on the link text.
void TNaklDocForm::OpenSertUrlExecute()
{
    if (IBQueryBODY->Active() && !IBQueryBODY->IsEmpty())
        OpenWebUrl(Trim(IBQueryBODY->FieldByName(QStringLiteral("SERTURL")).AsString()));
}

void TNaklDocForm::CopySertUrlExecute()
{
    // The clipboard carries Unicode text: no keyboard layout to switch for the locale tag.
    if (IBQueryBODY->Active() && !IBQueryBODY->IsEmpty())
        CopyToClipboard(Trim(IBQueryBODY->FieldByName(QStringLiteral("SERTURL")).AsString()));
}

// ---- document ----

void TNaklDocForm::SAVEDocExecute()
{
    // Goes from checks that need no database to the commit: number, line in edit, posting, total,
    // receiver, supplier, lines, row hold. A return on the way keeps the document open; what was
    // posted by then stays in the transaction and can be corrected.
    if (!Dialogs::AskYesNo(QStringLiteral("Записать документ?"), this))
        return;
    // A number the field cannot hold is refused here, not cut while it is typed.
    int number = 0;
    QString error;
    if (!ReadDocNumber(DBEditDOCNOM->text(), number, &error)) {
        Dialogs::ShowError(error, this);
        return;
    }
    // A line in edit is saved with its own checks, never posted as it stands.
    if ((Editing(IBQueryBODY) || ActivePage() == LinePage) && (!FLineLinks->CheckTexts() || !LineWithinBounds()))
        return;
    try {
        // Comes before the remaining checks: the total is summed from the table, and receiver and
        // supplier are read from the header fields, so typed values must have arrived there.
        PostEdits();
    } catch (const std::exception &e) {
        ReportSaveError(e);
        return;
    }
    if (!TotalWithinBound())
        return;
    if (IBQueryHEADER->FieldByName(QStringLiteral("POINTID")).AsInteger() == 0) {
        Dialogs::ShowError(QStringLiteral("Не указан получатель"), this);
        return;
    }
    if (IBQueryHEADER->FieldByName(QStringLiteral("SUPPLIERID")).AsInteger() == 0) {
        Dialogs::ShowError(QStringLiteral("Не указан поставщик"), this);
        return;
    }
    // Besides refusing an empty invoice, this makes sure that the header is stored: a line's
    // BeforePost stores a new header first, so the row hold below finds it for a new invoice as
    // well.
    if (IBQueryBODY->IsEmpty()) {
        Dialogs::ShowError(QStringLiteral("Нет ни одного товара"), this);
        return;
    }
    // The invoice is held until the commit: one deleted elsewhere is never reported saved.
    try {
        // False means that the row is no longer there. It is passed on as a changed row, and
        // ReportSaveError then finds out that the invoice was deleted and says so.
        if (!IBHoldRow(&DBModule->IBDatabase, IBTransactionRW.get(), QStringLiteral("NAKL_HEADER"),
                       {{QStringLiteral("ID"), NaklID}})) {
            ReportSaveError(EIBError::RowChanged());
            return;
        }
    } catch (const std::exception &e) {
        ReportSaveError(e);
        return;
    }
    try {
        // An invoice left without a number gets one from the stored procedure, after the checks,
        // so that a refused save does not ask for a number. Other numbers are kept as typed.
        if (IBQueryHEADER->FieldByName(QStringLiteral("DOCNOM")).AsInteger() == 0) {
            IBQueryHEADER->Edit();
            IBQueryHEADER->FieldByName(QStringLiteral("DOCNOM")).SetAsInteger(DBModule->SP_NAKL_GET_DOCNOM());
            IBQueryHEADER->Post();
        }
        // Commits but keeps the transaction going, with the header and lines still open, so the
        // user can continue in the same form.
        IBTransactionRW->CommitRetaining();
        // Must follow the commit: posting the number just above has set Modified again, and after
        // a failed commit the work is still unsaved.
        Modified = false;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SAVEDocExecute"), e);
    }
    try {
        IBTransactionRW->CommitRetaining();
        if (Dialogs::AskYesNo(QStringLiteral("Закрыть документ?"), this))
            CLOSEDocExecute();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("SAVEDocExecute"), e);
    }
}

void TNaklDocForm::PRINTNaklExecute()
{
    try {
        // The previous print form is removed before a new one is made, so a single one exists at a
        // time.
        delete PFNakl;
        PFNakl = new TPFNakl(this);
        PFNakl->NaklID = NaklID;
        PFNakl->SortField = SortField(&PFNakl->SortDesc);
        PFNakl->Preview(this);
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("PRINTNaklExecute"), e);
    }
}

void TNaklDocForm::CHANGEPriceExecute()
{
    // Repricing starts from a committed invoice; posted but unsaved changes have to be saved
    // first.
    if (Modified) {
        Dialogs::ShowWarning(QStringLiteral("Сначало нужно сохранить изменения."), this);
        return;
    }
    if (HandOvers.ChangePrice)
        HandOvers.ChangePrice(*this);
}

// This form does not print labels itself: it passes itself to the callback, which takes what it
// needs. Rack cards and export work the same way, and an unset callback is skipped.
void TNaklDocForm::PrintLabelsExecute()
{
    if (HandOvers.PrintLabels)
        HandOvers.PrintLabels(*this);
}

void TNaklDocForm::RackCardsExecute()
{
    if (HandOvers.RackCards)
        HandOvers.RackCards(*this);
}

void TNaklDocForm::ExportNaklExecute()
{
    if (HandOvers.ExportNakl)
        HandOvers.ExportNakl(*this);
}

bool TNaklDocForm::FormCloseQuery()
{
    // The repricing window is asked first. If it refuses to close, the invoice stays open too, and
    // the question about unsaved changes does not come up.
    if (HandOvers.CloseChangePrice && !HandOvers.CloseChangePrice(*this))
        return false;
    return ConfirmClose();
}

// The way out for the close button, Esc and the question after a save, so each of them passes the
// same questions.
void TNaklDocForm::CLOSEDocExecute()
{
    if (FormCloseQuery())
        FormClose();
}

void TNaklDocForm::FormClose()
{
    // Uncommitted work is dropped before the journal is refreshed, so that the journal is read
    // after this document's transaction has ended.
    DropWork();
    SaveLayouts();
    hide();
    if (NaklJornalForm) {
        // Refreshed first, then positioned: a new invoice is not in the journal's list until it is
        // read again.
        NaklJornalForm->RefreshJornal();
        NaklJornalForm->LocateNakl(NaklID);
    }
    // Deletion waits for the event loop, because this runs inside a handler of the form's own
    // button or key; an immediate delete would return into a destroyed object.
    deleteLater();
}

void TNaklDocForm::showEvent(QShowEvent *event)
{
    // A shown form starts on the document page, with the supplier of the goods list forgotten and
    // recalculation switched on, whatever state it was hidden in.
    PageControl1->setCurrentIndex(DocPage);
    GoodsSupplierID = 0;
    Recalculating = false;
    const int sert = DBGridEh1->ColumnIndex(QStringLiteral("SERTFLAG"));
    // A restored layout may have placed the certificate column elsewhere; at index 3, say, it is
    // moved to 0. Index 0 needs no move, and a negative one means that there is no such column.
    if (sert > 0)
        DBGridEh1->MoveColumn(sert, 0);
    TDockedForm::showEvent(event);
}

void TNaklDocForm::keyPressEvent(QKeyEvent *event)
{
    // Reached when the focused control did not use Esc itself. It closes the whole document from
    // any page, not just the line or goods page.
    if (event->key() == Qt::Key_Escape) {
        CLOSEDocExecute();
        return;
    }
    TDockedForm::keyPressEvent(event);
}

bool TNaklDocForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBTextSERTURL && event->type() == QEvent::MouseButtonDblClick) {
        OpenSertUrlExecute();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The watched object is only compared with the list here, so the cast does no harm for
        // other watched objects. Both Enter keys count, the main one and the keypad's.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && FEnterNext.contains(static_cast<QWidget *>(watched))) {
            // Follows the Tab chain, not FEnterNext: from the goods name Enter goes to the search
            // button, which is in the chain but not in the list. Returning true keeps the key from
            // the box.
            focusNextChild();
            return true;
        }
    }
    return TDockedForm::eventFilter(watched, event);
}

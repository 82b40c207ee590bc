/*
 * Finds goods that came in on invoices by recipient, supplier, maker, cut-off date and the start
 * of the name, and lists them with their current prices. Find turns the controls into a
 * TGoodsFilter, chooses one of two statements that take the same parameters and opens the dataset;
 * showing the window only fills the lookup boxes. The row commands work on the grid's current row
 * through CurrentGoodsID, and both ways of changing a price end in SetPrice. When OnSelectGoods is
 * set, a double click or Enter hands the row to it instead of opening the menu.
 */
#include "receiving/GoodgDirectoryFormUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/InputBoxUnit.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/TabOrder.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBGridPrinter.h"
#include "core/grid/DBLinksUnit.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/grid/JornalFilter.h"
#include "core/grid/QoGrigSearch.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"
#include "receiving/CurrentPriceSql.h"
#include "receiving/DocsShowFormUnit.h"
#include "receiving/PriceSelectFormUnit.h"
#include "receiving/SeryShowFormUnit.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

QPointer<TGoodgDirectoryForm> GoodgDirectoryForm;

namespace {
const QString Module = QStringLiteral("GoodgDirectoryFormUnit");
// A cut-off date before every invoice.
const QDate NoCutOff(1899, 12, 30);
} // namespace

namespace {
// The goods list sorted by name, of the goods items Bought selects; the current price is looked up for each row as
// it is fetched, outside the sort: the rows in sight are shown without a price looked up for every goods item.
QString GoodsListSQL(const QStringList &Bought, const QString &Where = QString())
{
    // Bought must give one column named goodsid with each goods item once, or the join would
    // repeat goods in the list. Where is glued to the end of the name condition, so it has to
    // bring its own line break and its own "and".
    return (QStringList{"select",
                        "goods.goodsid,",
                        "goods.goodsname,",
                        "goods.manufname,",
                        "goods.packing,",
                        CurrentPriceSql(QStringLiteral("goods.goodsid")) + " price",
                        "from (select pricelist.id goodsid, pricelist.goodsname, pricelist.manufname, pricelist.packing",
                        "      from ("} +
            Bought +
            QStringList{"      ) bought",
                        "      join pricelist on (pricelist.id = bought.goodsid)",
                        "      where (pricelist.manufname LIKE :inm)",
                        "      and (UPPER(pricelist.goodsname) LIKE :ing)" + Where,
                        "      order by pricelist.goodsname) goods"})
        .join(QLatin1Char('\n'));
}
} // namespace

// The goods of the invoices that pass the filters, each once, read from the invoices (the outer join keeps the
// engine to the index of their date).
QString GoodsDirectorySQL(bool RefreshRow)
{
    // The row is read by its key alone, without the filters, and with the same columns as the
    // list, so the result fits the record it replaces.
    if (RefreshRow)
        return QStringList{"select",
                           "pricelist.id goodsid,",
                           "pricelist.goodsname,",
                           "pricelist.manufname,",
                           "pricelist.packing,",
                           CurrentPriceSql(QStringLiteral("pricelist.id")) + " price",
                           "from pricelist",
                           "where pricelist.id = :goodsid"}
            .join(QLatin1Char('\n'));
    // A supplier or recipient of 0 switches its condition off. An invoice without lines gives a
    // null goodsid here, which the join with pricelist then drops.
    return GoodsListSQL({"      select distinct nakl_body.goodsid from nakl_header",
                         "            left outer join nakl_body on (nakl_body.naklid = nakl_header.id)",
                         "            where ((nakl_header.supplierid = :ins) or (:ins = 0))",
                         "            and ((nakl_header.pointid = :inp) or (:inp = 0))",
                         "            and (nakl_header.docdate >= :ind)"});
}

// The goods kept as those of the invoices, each once, that pass the other filters and still have a line of an
// invoice that passes them (its goods' index, its invoice by the key).
QString GoodsDirectoryKeptSQL()
{
    // The parameter names match those of GoodsDirectorySQL, so Find can fill either statement with
    // the same code. All three invoice conditions stand in one "exists" and must hold for the same
    // invoice: with :inp = 5, goods bought only for recipient 3 are left out.
    return GoodsListSQL({"      select distinct nakl_goods.goodsid from nakl_goods"},
                        QStringLiteral("\n      and exists (select 1 from nakl_body"
                                       "\n            join nakl_header on (nakl_header.id = nakl_body.naklid)"
                                       "\n            where (nakl_body.goodsid = pricelist.id)"
                                       "\n            and ((nakl_header.supplierid = :ins) or (:ins = 0))"
                                       "\n            and ((nakl_header.pointid = :inp) or (:inp = 0))"
                                       "\n            and (nakl_header.docdate >= :ind))"));
}

TGoodgDirectoryForm::TGoodgDirectoryForm(QWidget *Owner) : QWidget(Owner, Qt::Window)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("GoodgDirectoryForm"));
    // The window deletes itself when it is closed, so it has to be created with new, and a pointer
    // kept to it must be one that notices the deletion, as the QPointer above does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Справочник товаров (в наличии)"));
    resize(900, 600);

    IBQueryGoods = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    // Find replaces this statement before each opening; RefreshSQL stays the same for both lists,
    // since it needs only the goods ID.
    IBQueryGoods->SelectSQL = GoodsDirectorySQL();
    IBQueryGoods->RefreshSQL = GoodsDirectorySQL(true);
    IBQueryGoods->KeptSelects = 1; // the statement over the kept goods and the one over the invoices

    auto *layout = new QVBoxLayout(this);
    auto *filters = new QGridLayout;
    const auto clearButton = [this](const char *name) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QStringLiteral("X"));
        return b;
    };
    const auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    DBLookupComboBoxPoints = combo("DBLookupComboBoxPoints");
    DBLookupComboBoxSuppliers = combo("DBLookupComboBoxSuppliers");
    DBLookupComboBoxManuf = combo("DBLookupComboBoxManuf");
    // eventFilter fills this box on first use, so opening the window does not wait for the makers
    // to be read.
    DBLookupComboBoxManuf->installEventFilter(this);
    DateTimePickerCut = NewDatePicker(this, "DateTimePickerCut");
    // The editor shows this text in place of its minimum date, so that date looks blank and stands
    // for "no cut-off". FormShow, the clear button and Filter all rely on it.
    DateTimePickerCut->setSpecialValueText(QStringLiteral(" "));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    // A goods name holds 150 characters; the search puts "%" after the text.
    EditName->setMaxLength(150 - 1);
    ClearPoint = clearButton("ClearPoint");
    ClearSupplier = clearButton("ClearSupplier");
    ClearManuf = clearButton("ClearManuf");
    ClearDate = clearButton("ClearDate");
    ClearName = clearButton("ClearName");
    ButtonFind = new QPushButton(QStringLiteral("Найти"), this);
    ButtonFind->setObjectName(QStringLiteral("ButtonFind"));
    const QList<std::tuple<QString, QWidget *, QToolButton *>> rows = {
        {QStringLiteral("Получатель:"), DBLookupComboBoxPoints, ClearPoint},
        {QStringLiteral("Поставщик:"), DBLookupComboBoxSuppliers, ClearSupplier},
        {QStringLiteral("Производитель:"), DBLookupComboBoxManuf, ClearManuf},
        {QStringLiteral("Дата среза:"), DateTimePickerCut, ClearDate},
        {QStringLiteral("Наименование:"), EditName, ClearName},
    };
    int r = 0;
    for (const auto &[label, control, clear] : rows) {
        filters->addWidget(new QLabel(label, this), r, 0);
        filters->addWidget(control, r, 1);
        filters->addWidget(clear, r, 2);
        ++r;
    }
    // After the loop r is 5, one past the last of the five rows, so r - 1 = 4 puts the button
    // beside the name.
    filters->addWidget(ButtonFind, r - 1, 3);
    filters->setColumnStretch(1, 1);
    layout->addLayout(filters);

    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->SetReadOnly(true);
    DBGridEh1->AddColumn(QStringLiteral("GOODSNAME"), QStringLiteral("Наименование"), 300);
    DBGridEh1->AddColumn(QStringLiteral("MANUFNAME"), QStringLiteral("Производитель"), 180);
    DBGridEh1->AddColumn(QStringLiteral("PACKING"), QStringLiteral("Упаковка"), 100);
    DBGridEh1->AddColumn(QStringLiteral("PRICE"), QStringLiteral("Цена"), 80).Money = true;
    DBGridEh1->ColumnsChanged();
    DBGridEh1->SetDataSet(IBQueryGoods);
    layout->addWidget(DBGridEh1, 1);
    QoGrigSearch1 = new TQoGrigSearch(this);
    QoGrigSearch1->SearchFieldName = QStringLiteral("GOODSNAME");
    QoGrigSearch1->SetSearchInterval(500);
    QoGrigSearch1->SetCloseHintInterval(2000);
    QoGrigSearch1->SetDBGridEh(DBGridEh1);

    PopupMenu1 = new QMenu(this);
    ChangePrice = PopupMenu1->addAction(QStringLiteral("Изменить цену"));
    PriceHistory = PopupMenu1->addAction(QStringLiteral("Выбрать цену из \"истории\""));
    ShowSeries = PopupMenu1->addAction(QStringLiteral("Показать серии"));
    ShowDocs = PopupMenu1->addAction(QStringLiteral("Показать документы"));
    GridSetUp = PopupMenu1->addAction(QStringLiteral("Настройка видимости колонок"));
    // The position comes in the coordinates of the grid's viewport, not of the grid with its
    // header, hence the mapping through viewport().
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(DBGridEh1->viewport()->mapToGlobal(p)); });
    connect(ChangePrice, &QAction::triggered, this, &TGoodgDirectoryForm::ChangePriceExecute);
    connect(PriceHistory, &QAction::triggered, this, &TGoodgDirectoryForm::PriceHistoryExecute);
    connect(ShowSeries, &QAction::triggered, this, &TGoodgDirectoryForm::ShowSeriesExecute);
    connect(ShowDocs, &QAction::triggered, this, &TGoodgDirectoryForm::ShowDocsExecute);
    connect(GridSetUp, &QAction::triggered, this, [this] { ShowGridSetup(DBGridEh1); });
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TGoodgDirectoryForm::GridSelect);
    // Enter does the same as a double click; for other keys the handler returns false.
    DBGridEh1->OnKeyDown = [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
            return false;
        GridSelect();
        return true;
    };

    auto *buttons = new QHBoxLayout;
    ButtonPrint = new QPushButton(QStringLiteral("Печать"), this);
    ButtonPrint->setObjectName(QStringLiteral("ButtonPrint"));
    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    buttons->addWidget(ButtonPrint);
    buttons->addStretch();
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);

    connect(ButtonFind, &QPushButton::clicked, this, &TGoodgDirectoryForm::Find);
    connect(ButtonPrint, &QPushButton::clicked, this, &TGoodgDirectoryForm::PrintExecute);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    // Index -1 means nothing chosen, which Filter turns into no restriction. The clear buttons
    // only change the controls; the list stays as it is until the next Find.
    connect(ClearPoint, &QToolButton::clicked, this, [this] { DBLookupComboBoxPoints->setCurrentIndex(-1); });
    connect(ClearSupplier, &QToolButton::clicked, this, [this] { DBLookupComboBoxSuppliers->setCurrentIndex(-1); });
    connect(ClearManuf, &QToolButton::clicked, this, [this] { DBLookupComboBoxManuf->setCurrentIndex(-1); });
    connect(ClearDate, &QToolButton::clicked, this,
            [this] { DateTimePickerCut->setDate(DateTimePickerCut->minimumDate()); });
    connect(ClearName, &QToolButton::clicked, EditName, &QLineEdit::clear);

    // The saved layout is applied last, once the columns it refers to exist. The destructor saves
    // under the same two names, so a change to either has to be made in both places.
    DBGridEh1->RestoreLayout(objectName(), Module);
}

TGoodgDirectoryForm::~TGoodgDirectoryForm()
{
    // The grid is a child widget, deleted only after this body has run, so its layout can still be
    // read here.
    DBGridEh1->SaveLayout(objectName(), Module);
    if (GoodgDirectoryForm == this)
        GoodgDirectoryForm = nullptr;
}

void TGoodgDirectoryForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window that is hidden and shown again gets another show event; the flag keeps FormShow
    // from resetting the date and refilling the boxes then.
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TGoodgDirectoryForm::FormShow()
{
    // The minimum date is the blank one, so the first search has no cut-off unless the user enters
    // a date.
    DateTimePickerCut->setDate(DateTimePickerCut->minimumDate());
    try {
        // Both lists share one try block: an error in the recipients leaves the suppliers unread
        // too. It is reported and the window stays open.
        FillLookupCombo(DBLookupComboBoxPoints, &DBModule->IBDatabase, &DBModule->IBTransactionRead,
                        QStringLiteral("select ID, NAME\nfrom POINTS\norder by NAME"));
        FillLookupCombo(DBLookupComboBoxSuppliers, &DBModule->IBDatabase, &DBModule->IBTransactionRead,
                        QStringLiteral("select NAME, ID\nfrom SUPPLIER\norder by NAME"));
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), this);
    }
}

bool TGoodgDirectoryForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // The makers of the whole price list are read when the box is first opened or typed into.
    if (Watched == DBLookupComboBoxManuf && !FMakersRead &&
        (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::KeyPress))
        FillMakers();
    // The event goes on to the box after the fill, so the same click that caused the reading opens
    // a list that already has the names.
    return QWidget::eventFilter(Watched, Event);
}

void TGoodgDirectoryForm::FillMakers()
{
    // The flag is set before the reading starts, so another click or key that arrives meanwhile
    // cannot start a second one. The handler below takes it back after an error, and the next
    // click or key tries again.
    FMakersRead = true;
    try {
        const TBusyLoad busy(this);
        TIBQuery q(&DBModule->IBDatabase, &DBModule->IBTransactionRead);
        q.SetSQL(QStringLiteral("select distinct MANUFNAME from PRICELIST order by MANUFNAME"));
        q.Open();
        // The names are collected first and the box is touched only after the last row, so an
        // error during the reading leaves it unchanged.
        QStringList makers;
        for (; !q.Eof(); q.Next())
            if (!q.FieldByName(QStringLiteral("MANUFNAME")).IsNull())
                makers << q.FieldByName(QStringLiteral("MANUFNAME")).AsString();
        // Without the blocker, clearing and filling the box would send change signals for choices
        // the user never made.
        const QSignalBlocker blocker(DBLookupComboBoxManuf);
        DBLookupComboBoxManuf->clear();
        for (const QString &m : std::as_const(makers))
            DBLookupComboBoxManuf->addItem(m, m);
        // A combo box selects the first item added to it when empty; without this reset the first
        // maker would become a filter unasked.
        DBLookupComboBoxManuf->setCurrentIndex(-1);
    } catch (const std::exception &e) {
        FMakersRead = false;
        Dialogs::ShowError(DBErrorText(e), this);
    }
}

TGoodsFilter TGoodgDirectoryForm::Filter() const
{
    // Each control left empty gives the value that Find treats as "all": ID 0, an empty maker or
    // name, an invalid CutOff. The name is taken as typed; Find trims it.
    TGoodsFilter f;
    f.PointID = LookupID(DBLookupComboBoxPoints);
    f.SupplierID = LookupID(DBLookupComboBoxSuppliers);
    f.ManufName = DBLookupComboBoxManuf->currentIndex() >= 0 ? DBLookupComboBoxManuf->currentData().toString() : QString();
    if (DateTimePickerCut->date() != DateTimePickerCut->minimumDate())
        f.CutOff = DateTimePickerCut->date();
    f.Name = EditName->text();
    return f;
}

void TGoodgDirectoryForm::Find()
{
    const TGoodsFilter f = Filter();
    // The dataset is closed before its statement is changed, and the parameters are set
    // afterwards, because they belong to the new text. All five must be set on each run, as both
    // statements use them.
    const auto reopen = [this, &f] {
        IBQueryGoods->Close();
        // Without a supplier or a cut-off date the whole history's invoices pass: their goods are read from those
        // kept, not from every line.
        IBQueryGoods->SelectSQL = f.SupplierID == 0 && !f.CutOff.isValid() ? GoodsDirectoryKeptSQL() : GoodsDirectorySQL();
        IBQueryGoods->ParamByName(QStringLiteral("ins")).SetAsInteger(f.SupplierID);
        IBQueryGoods->ParamByName(QStringLiteral("inp")).SetAsInteger(f.PointID);
        // A maker's name holds 100 characters, the "%" on both sides among them.
        IBQueryGoods->ParamByName(QStringLiteral("inm"))
            .SetAsString(QLatin1Char('%') + Trim(f.ManufName).left(100 - 2) + QLatin1Char('%'));
        // The date condition is part of both statements, so an unset cut-off is sent as a date so
        // early that it excludes no dated invoice.
        IBQueryGoods->ParamByName(QStringLiteral("ind")).SetAsDate(f.CutOff.isValid() ? f.CutOff : NoCutOff);
        // The text is made upper case because the statement compares it with UPPER(goodsname). "
        // asp " becomes "ASP%" and finds names that begin with ASP; an empty box becomes "%" and
        // finds every name.
        IBQueryGoods->ParamByName(QStringLiteral("ing")).SetAsString(Trim(f.Name).toUpper() + QLatin1Char('%'));
        IBQueryGoods->Open();
    };
    DBGridEh1->setUpdatesEnabled(false);
    try {
        const TBusyLoad busy(this);
        // A list that is already open is reopened through the grid, which gets GOODSID as the key
        // of its rows; the first search has no rows yet and opens directly.
        if (IBQueryGoods->Active())
            DBGridEh1->Reopen(QStringLiteral("GOODSID"), reopen);
        else
            reopen();
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), this);
    }
    // This stands after the handler so that it runs after a failed search too; otherwise the grid
    // would stay frozen.
    DBGridEh1->setUpdatesEnabled(true);
}

int TGoodgDirectoryForm::CurrentGoodsID() const
{
    // 0 means there is no current row, either before the first search or after one that found
    // nothing. The row commands test for it before they do anything.
    if (!IBQueryGoods->Active() || IBQueryGoods->IsEmpty())
        return 0;
    return IBQueryGoods->FieldByName(QStringLiteral("GOODSID")).AsInteger();
}

QString TGoodgDirectoryForm::CurrentGoodsName() const
{
    if (!IBQueryGoods->Active() || IBQueryGoods->IsEmpty())
        return QString();
    return IBQueryGoods->FieldByName(QStringLiteral("GOODSNAME")).AsString();
}

void TGoodgDirectoryForm::SetPrice(int GoodsID, double Price)
{
    // The price is stored first, and on failure the row is left as it was. RefreshRecord then
    // re-reads only the current row through RefreshSQL, so the grid must still stand on GoodsID;
    // the list is not searched again and keeps its place.
    if (!DBModule->SP_PRICE_SET(GoodsID, Price))
        return;
    try {
        IBQueryGoods->RefreshRecord();
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), this);
    }
}

void TGoodgDirectoryForm::ChangePriceExecute()
{
    const int goods = CurrentGoodsID();
    if (goods == 0)
        return;
    const TIBField &price = IBQueryGoods->FieldByName(QStringLiteral("PRICE"));
    // Goods without a price start with an empty box, not with 0, so a missing price is not taken
    // for a price of zero.
    QString text = price.IsNull() ? QString() : FormatSettings().MoneyToStr(price.AsFloat());
    // A cancelled input changes nothing.
    if (!InputQueryEx(Trim(CurrentGoodsName()), QStringLiteral("Цена отпуска:"), text, false))
        return;
    double value = 0;
    // Text that cannot be read as a number under MoneyRule ends the command here, before SetPrice,
    // so the old price stays.
    if (!ReadTypedNumber(text, MoneyRule, value, this))
        return;
    SetPrice(goods, value);
}

void TGoodgDirectoryForm::PriceHistoryExecute()
{
    // The ID is taken once, before the dialog opens, so the chosen price goes to the goods item
    // whose history was shown.
    const int goods = CurrentGoodsID();
    if (goods == 0)
        return;
    std::unique_ptr<TPriceSelectForm> history(new TPriceSelectForm(this));
    history->GoodsID = goods;
    // The dialog runs only if its history could be opened, and SelectedPrice is used only after it
    // was accepted; cancelling changes no price.
    if (history->init() && Dialogs::Exec(*history) == QDialog::Accepted)
        SetPrice(goods, history->SelectedPrice);
}

namespace {
void ShowList(TGoodsListDialog &List, int GoodsID, const QString &GoodsName)
{
    // The goods item has to be set before init(), which opens the list for it. If init() fails, no
    // empty dialog is shown. Exec returns only when the dialog is finished, so the callers can
    // keep the list as a local variable.
    List.GoodsID = GoodsID;
    List.GoodsName = GoodsName;
    if (List.init())
        Dialogs::Exec(List);
}
} // namespace

void TGoodgDirectoryForm::ShowSeriesExecute()
{
    if (CurrentGoodsID() == 0)
        return;
    TSeryShowForm list(this);
    ShowList(list, CurrentGoodsID(), CurrentGoodsName());
}

void TGoodgDirectoryForm::ShowDocsExecute()
{
    if (CurrentGoodsID() == 0)
        return;
    // OnSelectNanl is left unset, so this list is only for viewing: double click and Enter pick
    // nothing, and closing it asks first.
    TDocsShowForm list(this);
    ShowList(list, CurrentGoodsID(), CurrentGoodsName());
}

void TGoodgDirectoryForm::GridSelect()
{
    // With a callback the window is a picker and the menu does not open here, even when there is
    // no row to pick.
    if (OnSelectGoods) {
        if (CurrentGoodsID() == 0)
            return;
        // As in the invoice list, a copy is called so that the callback may replace or clear
        // OnSelectGoods while it runs.
        const TSelectGoogs select = OnSelectGoods;
        select(CurrentGoodsID(), CurrentGoodsName());
        // With SingleSelect the first choice closes the window, which also deletes it; otherwise
        // it stays open for further choices.
        if (SingleSelect)
            close();
        return;
    }
    // The menu opens at the mouse pointer, also when Enter brought it up, so it may appear away
    // from the current row.
    if (CurrentGoodsID() != 0)
        PopupMenu1->popup(QCursor::pos());
}

QStringList TGoodgDirectoryForm::PrintLeftHeader() const
{
    // The list starts with an empty line. Supplier, recipient and maker get a line only when one
    // is chosen, while the date line is printed in every case. The values are those the controls
    // hold at the time of printing.
    QStringList lines{QString()};
    if (DBLookupComboBoxSuppliers->currentIndex() >= 0)
        lines << QStringLiteral("Поставщик:     ") + DBLookupComboBoxSuppliers->currentText();
    if (DBLookupComboBoxPoints->currentIndex() >= 0)
        lines << QStringLiteral("Получатель:    ") + DBLookupComboBoxPoints->currentText();
    if (DBLookupComboBoxManuf->currentIndex() >= 0)
        lines << QStringLiteral("Производитель: ") + DBLookupComboBoxManuf->currentText();
    const TGoodsFilter f = Filter();
    lines << QStringLiteral("Дата среза:    ") + FormatSettings().DateToStr(f.CutOff);
    return lines;
}

void TGoodgDirectoryForm::PrintExecute()
{
    TDBGridPrinter printer(DBGridEh1);
    // The printout takes its title from the window, so a changed caption changes both.
    printer.Title = windowTitle();
    printer.CenterHeader = {QStringLiteral("СПИСОК ТОВАРОВ")};
    printer.LeftHeader = PrintLeftHeader();
    printer.Preview(this);
}

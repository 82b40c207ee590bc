#include "orders/SearchGoodsInOrdersFormUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/TabOrder.h"
#include "core/grid/DBGrid.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/ib/IBDataSet.h"
#include "orders/WordSuggestUnit.h"

#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

QPointer<TSearchGoodsInOrders> SearchGoodsInOrders;

namespace {
const QString Module = QStringLiteral("SearchGoodsInOrdersFormUnit");
const QString TextKey = QStringLiteral("Edit1.Text");
} // namespace

// The lines of the orders of the period, read from the orders (the date's index leads), each tested by the
// upper-cased name it keeps (GOODSNAMEUP) before its price row is read; with them, the period's lines of the
// price rows renamed since their lines got their names, read through those rows. Every line is then tested by
// its price row's name and shown with the part of the supplier whose price row it refers to, its status and the
// order's point (the outer joins keep the engine to that order). The union leaves each row once.
QString TSearchGoodsInOrders::SearchSQL()
{
    const QStringList columns{
        "select",
        "  order_summary.docnom, order_summary.docdate, order_status.statusname, points.name pointsname,",
        "  supplier.name suppliername, pricelist.goodsname, pricelist.manufname, order_body.quantity,",
        "  order_body.price, (order_body.price * order_body.quantity) OSum"};
    const QStringList joined{
        "  left outer join pricelist on (pricelist.id = order_body.goodsid)",
        "  left outer join points on (order_summary.pointid = points.id)",
        "  left outer join order_header on (order_header.orderid = order_body.orderid)",
        "    and (order_header.supplierid = pricelist.supplierid)",
        "  left outer join order_status on (order_header.statusid = order_status.id)",
        "  left outer join supplier on (order_header.supplierid = supplier.id)",
        "where",
        "  (order_summary.docdate >= :d1)",
        "  and (order_summary.docdate <= :d2)",
        "  and (UPPER(pricelist.goodsname) like :str)",
        "  and (points.id is not null)",
        "  and (pricelist.supplierid = order_header.supplierid)"};
    return (columns +
            QStringList{"from order_summary", "  inner join order_body on (order_body.orderid = order_summary.id)"} +
            joined + QStringList{"  and (order_body.goodsnameup like :str)", "union"} + columns +
            // The renamed rows lead: their lines by the goods' index, each order by its key.
            QStringList{"from (select distinct goodsid from order_goods_renamed) renamed",
                        "  inner join order_body on (order_body.goodsid = renamed.goodsid)",
                        "  inner join order_summary on (order_summary.id = order_body.orderid + 0)"} +
            joined + QStringList{"order by 2, 1"})
        .join(QLatin1Char('\n'));
}

TSearchGoodsInOrders::TSearchGoodsInOrders(QWidget *Owner) : QWidget(Owner, Qt::Window)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("SearchGoodsInOrders"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Поиск товаров в заказах"));
    resize(1000, 600);

    IBQuery1 = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    IBQuery1->SelectSQL = SearchSQL();

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // A goods name holds 150 characters; the search puts "%" on both sides of the text.
    Edit1->setMaxLength(150 - 2);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker2 = new QDateEdit(this);
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    ButtonSearch = new QPushButton(QStringLiteral("Искать"), this);
    bar->addWidget(new QLabel(QStringLiteral("Название препарата (полностью или его часть):"), this));
    bar->addWidget(Edit1, 1);
    layout->addLayout(bar);
    // The period on a row of its own: one row of both is wider than 1024 pixels at a large font.
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Искать в заказах начиная с"), this));
    period->addWidget(DateTimePicker1);
    period->addWidget(new QLabel(QStringLiteral("по"), this));
    period->addWidget(DateTimePicker2);
    period->addWidget(ButtonSearch);
    period->addStretch(1);
    layout->addLayout(period);

    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->SetReadOnly(true);
    const QList<QPair<QString, QString>> columns = {
        {"DOCNOM", "Номер"},        {"DOCDATE", "Дата"},       {"STATUSNAME", "Статус"},
        {"POINTSNAME", "Получатель"}, {"SUPPLIERNAME", "Поставщик"}, {"GOODSNAME", "Товар"},
        {"MANUFNAME", "Производитель"}, {"PRICE", "Цена"},     {"QUANTITY", "Кол-во"},
        {"OSUM", "Сумма"},
    };
    for (const auto &[field, title] : columns)
        DBGridEh1->AddColumn(field, title, field == QLatin1String("GOODSNAME") ? 250 : 90);
    DBGridEh1->SetMoneyColumns({"PRICE", "OSUM"});
    DBGridEh1->SetDataSet(IBQuery1);
    layout->addWidget(DBGridEh1, 1);
    GridSetUp = new QAction(QStringLiteral("Настройка видимости колонок"), this);
    DBGridEh1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGridEh1->addAction(GridSetUp);

    auto *buttons = new QHBoxLayout;
    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addStretch();
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);

    Suggest = new TWordSuggest(Edit1, this);
    Suggest->Words = LoadWordList();
    Suggest->OnEnter = [this] { SearchExecute(); };
    Suggest->OnTake = [this] { SearchExecute(); };

    connect(ButtonSearch, &QPushButton::clicked, this, &TSearchGoodsInOrders::SearchExecute);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    connect(GridSetUp, &QAction::triggered, this, [this] { ShowGridSetup(DBGridEh1); });

    DBGridEh1->RestoreLayout(objectName(), Module);
    Edit1->setText(GlobalVars->IniPropStorageManEh.LoadValue(objectName(), TextKey));
}

TSearchGoodsInOrders::~TSearchGoodsInOrders()
{
    IBQuery1->Close();
    DBGridEh1->SaveLayout(objectName(), Module);
    try {
        GlobalVars->IniPropStorageManEh.SaveValues(objectName(), {{TextKey, Edit1->text()}});
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(Module, QStringLiteral("FormClose"), QString::fromUtf8(e.what()));
    }
    if (SearchGoodsInOrders == this)
        SearchGoodsInOrders = nullptr;
}

void TSearchGoodsInOrders::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    DateTimePicker1->setDate(QDate::currentDate().addDays(-30));
    DateTimePicker2->setDate(QDate::currentDate());
}

void TSearchGoodsInOrders::SearchExecute()
{
    Suggest->Hide();
    DBGridEh1->setUpdatesEnabled(false);
    try {
        const TBusyLoad busy(this);
        IBQuery1->Close();
        IBQuery1->ParamByName(QStringLiteral("str"))
            .SetAsString(QLatin1Char('%') + Edit1->text().toUpper().trimmed() + QLatin1Char('%'));
        IBQuery1->ParamByName(QStringLiteral("d1")).SetAsDate(DateTimePicker1->date());
        IBQuery1->ParamByName(QStringLiteral("d2")).SetAsDate(DateTimePicker2->date());
        IBQuery1->Open();
    } catch (const std::exception &e) {
        DBGridEh1->setUpdatesEnabled(true);
        Dialogs::ShowError(DBErrorText(e), this);
        return;
    }
    DBGridEh1->setUpdatesEnabled(true);
}

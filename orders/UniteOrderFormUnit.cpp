/*
 * Lets the user tick orders of one receiving point and returns their ids; nothing is merged in the
 * database here. The caller sets PointID and SupplierID, calls Init and reads Orders when it gives
 * mrOk. Init has Fill load the candidates and opens the dialog only if there are at least two
 * rows. Each row keeps its order id as item data, from which BitBtnUniteClick builds Orders.
 */
#include "orders/UniteOrderFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/Money.h"
#include "core/Strings.h"
#include "core/TabOrder.h"
#include "core/grid/DBGrid.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TUniteOrderForm> UniteOrderForm;

TUniteOrderForm::TUniteOrderForm(QWidget *Owner) : QDialog(Owner)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("UniteOrderForm"));
    setWindowTitle(QStringLiteral("Объединить заказы"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    layout->addWidget(Label1);
    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    layout->addWidget(CheckListBox1, 1);
    auto *buttons = new QHBoxLayout;
    BitBtnUnite = new QPushButton(QStringLiteral("Объединить"), this);
    BitBtnCancel = new QPushButton(QStringLiteral("Отменить"), this);
    buttons->addStretch();
    buttons->addWidget(BitBtnUnite);
    buttons->addWidget(BitBtnCancel);
    layout->addLayout(buttons);
    connect(BitBtnUnite, &QPushButton::clicked, this, [this] { BitBtnUniteClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    resize(560, 360);
}

TUniteOrderForm::~TUniteOrderForm()
{
    if (UniteOrderForm == this)
        UniteOrderForm = nullptr;
}

// Loads the candidate orders and returns the number of rows, or -1 when the query fails. Rows are
// grouped by order and supplier, so a sum covers one supplier's lines within an order. Joining
// order_header instead of using exists would repeat each line once per matching part and inflate
// that sum.
int TUniteOrderForm::Fill()
{
    // The sum counts each line of the entry once: the parts are asked with exists, not joined.
    QString sql = QStringLiteral(
        "select\n"
        "    order_summary.id,\n"
        "    order_summary.docnom,\n"
        "    order_summary.docdate,\n"
        "    points.name pointsname,\n"
        "    supplier.id supplierid,\n"
        "    supplier.name suppliername,\n"
        "    supplier.color suppliercolor,\n"
        "    ") + MoneySumSql(QStringLiteral("order_body.price * order_body.quantity")) + QStringLiteral(" ordersum\n"
        "from order_summary\n"
        "   left outer join order_body on (order_body.orderid = order_summary.id)\n"
        "   left outer join supplier on (supplier.id = order_body.supplierid)\n"
        "   left outer join points on (points.id = order_summary.pointid)\n"
        "where\n"
        "   (order_summary.pointid = :pointid)\n");
    QVariantMap params{{QStringLiteral("pointid"), PointID}};
    // A SupplierID of 0 means no supplier filter. Otherwise the order needs lines of that supplier
    // and also a part of the same supplier with statusid 1; such a part from another supplier does
    // not qualify it.
    if (SupplierID != 0) {
        sql += QStringLiteral(
            "   and ((order_body.supplierid = :supplierid) and exists (select 1 from order_header\n"
            "        where (order_header.orderid = order_summary.id) and (order_header.supplierid = :supplierid)\n"
            "          and (order_header.statusid = 1)))\n");
        params.insert(QStringLiteral("supplierid"), SupplierID);
    } else {
        // Here one part with statusid 1 is enough, whichever supplier it belongs to.
        sql += QStringLiteral("   and exists (select 1 from order_header\n"
                              "        where (order_header.orderid = order_summary.id) and (order_header.statusid = 1))\n");
    }
    // Each selected column outside the sum must be repeated here, so a column added to the select
    // list has to be added to this one too.
    sql += QStringLiteral(" group by order_summary.id, order_summary.docnom, order_summary.docdate, points.name, "
                          "supplier.id, supplier.name, supplier.color");
    auto q = DBModule->ReadQuery(sql, params);
    // The negative value tells Init that the query failed, as opposed to 0 for no orders. The list
    // keeps its earlier rows in that case.
    if (!q)
        return -1;
    CheckListBox1->clear();
    const TFormatSettings &fs = FormatSettings();
    QString point;
    for (; !q->Eof(); q->Next()) {
        const QString text = QStringLiteral("Зказ №:") + QString::number(q->FieldByName(QStringLiteral("DOCNOM")).AsInteger()) +
                             QStringLiteral(" от: ") + fs.DateToStr(q->FieldByName(QStringLiteral("DOCDATE")).AsDate()) +
                             QStringLiteral(" на сумму: ") +
                             fs.MoneyToStr(q->FieldByName(QStringLiteral("ORDERSUM")).AsFloat()) +
                             QStringLiteral(" поставщик: ") + Trim(q->FieldByName(QStringLiteral("SUPPLIERNAME")).AsString());
        // Constructing the item with the list as parent also adds it there.
        auto *item = new QListWidgetItem(text, CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state; the flag alone is not enough.
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, q->FieldByName(QStringLiteral("ID")).AsInteger());
        // Orders whose supplier has no colour keep the list's normal text colour.
        if (!q->FieldByName(QStringLiteral("SUPPLIERCOLOR")).IsNull())
            item->setForeground(ColorFromBGR(q->FieldByName(QStringLiteral("SUPPLIERCOLOR")).AsInteger()));
        // The query is limited to one PointID, so the rows share this name and the last one read
        // serves for the label.
        point = Trim(q->FieldByName(QStringLiteral("POINTSNAME")).AsString());
    }
    Label1->setText(QStringLiteral("по получателю: ") + point);
    return CheckListBox1->count();
}

int TUniteOrderForm::Init()
{
    const int count = Fill();
    if (count < 0)
        return mrCancel;
    // One row is just a single order with no partner, so the user is told and the dialog does not
    // open.
    if (count <= 1) {
        Dialogs::ShowWarning(QStringLiteral("Этот заказ объеденить не с чем"), parentWidget());
        return mrCancel;
    }
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    return Dialogs::Exec(*this) == QDialog::Accepted ? mrOk : mrCancel;
}

void TUniteOrderForm::BitBtnUniteClick()
{
    // Emptied first, so a second press or a reused dialog does not add to the earlier choice.
    Orders.clear();
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            Orders << CheckListBox1->item(i)->data(Qt::UserRole).toInt();
    // Fewer than two ticks count as a cancel. With one tick Orders still holds that id, so the
    // caller must go by the result and not by the list.
    if (Orders.size() >= 2)
        accept();
    else
        reject();
}

void TUniteOrderForm::BitBtnCancelClick()
{
    Orders.clear();
    reject();
}

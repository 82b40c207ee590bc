/*
 * Collects goods with a label count each and turns them into a flat list of label records for one
 * of two print forms. A picked item comes in through a callback, goes through the choice of an
 * invoice unless that is switched off, then through the count prompt, and ends in AddGoods.
 * FEntries and the rows of ListBox1 match by index, so they must be changed together. Entries keep
 * just IDs, name, invoice and count; the other label data is read from the database at each
 * printing.
 */
#include "receiving/GoodsListForLabelsFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/InputBoxUnit.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/TabOrder.h"
#include "core/grid/DBLinksUnit.h"
#include "core/ib/IBQuery.h"
#include "receiving/CurrentPriceSql.h"
#include "receiving/DocsShowFormUnit.h"
#include "receiving/GoodgDirectoryFormUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

QPointer<TGoodsListForLabelsForm> GoodsListForLabelsForm;

namespace {
// Label data of a goods item as received with an invoice.
QString NaklLabelSQL()
{
    // The condition on nakl_header.id drops rows for which the outer joins found no invoice, so
    // goods absent from invoice :naklid give an empty result and the label fields read as empty.
    return QStringList{"  select",
                       "    supplier.name suppliername,",
                       "    pricelist.goodsname,",
                       "    nakl_body.country,",
                       "    nakl_body.sery,",
                       "    nakl_body.wlife,",
                       "    pricelist.manufname,",
                       "    nakl_header.docnom,",
                       "    nakl_header.docdate,",
                       "    nakl_header.innom,",
                       "    nakl_header.indate,",
                       "    prices.price",
                       "from pricelist",
                       "   left outer join nakl_body on (pricelist.id = nakl_body.goodsid)",
                       "   left outer join nakl_header on (nakl_body.naklid = nakl_header.id)",
                       "   left outer join supplier on (pricelist.supplierid = supplier.id)",
                       "   " + CurrentPriceJoin(QStringLiteral("pricelist.id")),
                       "   where",
                       "        ((pricelist.id = :goodsid) and (nakl_header.id = :naklid))"}
        .join(QLatin1Char('\n'));
}

// Label data of a goods item without an invoice.
QString GoodsLabelSQL()
{
    // Has no naklid parameter and no invoice columns, so BuildLabels must neither set the one nor
    // read the others for this statement.
    return QStringList{"select",
                       "    pricelist.goodsname,",
                       "    pricelist.manufname,",
                       "    prices.price,",
                       "    supplier.name suppliername",
                       "from pricelist",
                       "   " + CurrentPriceJoin(QStringLiteral("pricelist.id")),
                       "   left outer join supplier on (pricelist.supplierid = supplier.id)",
                       "where",
                       "    (pricelist.id = :goodsid)"}
        .join(QLatin1Char('\n'));
}

// A field of the query's current row; an empty query reads as NULL.
QVariant Field(TIBQuery &Q, const char *Name)
{
    // The invalid QVariant turns into an empty string, 0 or an invalid date in the callers, so a
    // missing row needs no check of its own.
    return Q.Eof() ? QVariant() : Q.FieldByName(QLatin1String(Name)).Value();
}
QString Str(TIBQuery &Q, const char *Name) { return Field(Q, Name).toString(); }
QDate Date(TIBQuery &Q, const char *Name)
{
    // A date with time is cut to its date part; NULL gives an invalid QDate.
    const QVariant v = Field(Q, Name);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}
} // namespace

QString GoodsForLabelsText(const TGoodsForLabels &Goods)
{
    // For example, "Аспирин" with Count 3 gives "Аспирин ( 3 шт. )".
    return Trim(Goods.GoodsName) + QStringLiteral(" ( ") + QString::number(Goods.Count) + QStringLiteral(" шт. )");
}

TGoodsListForLabelsForm::TGoodsListForLabelsForm(QWidget *Owner) : QDialog(Owner)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("GoodsListForLabelsForm"));
    // The form deletes itself on closing, so it has to be created with new, as
    // OpenGoodsListForLabels does.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Печать ценников"));
    resize(520, 480);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    ButtonAdd = new QToolButton(this);
    ButtonAdd->setObjectName(QStringLiteral("ButtonAdd"));
    ButtonAdd->setText(QStringLiteral("+"));
    ButtonAdd->setToolTip(QStringLiteral("Добавить товар"));
    ButtonDelete = new QToolButton(this);
    ButtonDelete->setObjectName(QStringLiteral("ButtonDelete"));
    ButtonDelete->setText(QStringLiteral("-"));
    ButtonDelete->setToolTip(QStringLiteral("Удалить товар"));
    top->addWidget(ButtonAdd);
    top->addWidget(ButtonDelete);
    top->addWidget(new QLabel(QStringLiteral("Фирма:"), this));
    DBLookupComboBoxPoint = new QComboBox(this);
    DBLookupComboBoxPoint->setObjectName(QStringLiteral("DBLookupComboBoxPoint"));
    top->addWidget(DBLookupComboBoxPoint, 1);
    layout->addLayout(top);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    layout->addWidget(ListBox1, 1);
    CheckBoxNoNakl = new QCheckBox(QStringLiteral("Не выбирать приходный документ"), this);
    CheckBoxNoNakl->setObjectName(QStringLiteral("CheckBoxNoNakl"));
    CheckBoxNoPrice = new QCheckBox(QStringLiteral("Не печатать ЦЕНУ"), this);
    CheckBoxNoPrice->setObjectName(QStringLiteral("CheckBoxNoPrice"));
    layout->addWidget(CheckBoxNoNakl);
    layout->addWidget(CheckBoxNoPrice);

    auto *buttons = new QHBoxLayout;
    ButtonLabels = new QPushButton(QStringLiteral("Ценники"), this);
    ButtonLabels->setToolTip(QStringLiteral("Печать ценников"));
    ButtonLabels1 = new QPushButton(QStringLiteral("Этикетки"), this);
    ButtonLabels1->setToolTip(QStringLiteral("Печать этикеток"));
    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    // Push buttons in a QDialog are auto-default, so without this Enter could start a printout or
    // close the form.
    for (QPushButton *b : {ButtonLabels, ButtonLabels1, ButtonClose})
        b->setAutoDefault(false);
    buttons->addWidget(ButtonLabels);
    buttons->addWidget(ButtonLabels1);
    buttons->addStretch();
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);

    connect(ButtonAdd, &QToolButton::clicked, this, &TGoodsListForLabelsForm::AddExecute);
    connect(ButtonDelete, &QToolButton::clicked, this, &TGoodsListForLabelsForm::DeleteExecute);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TGoodsListForLabelsForm::EditCountExecute);
    connect(ButtonLabels, &QPushButton::clicked, this, [this] { PrintExecute(0); });
    connect(ButtonLabels1, &QPushButton::clicked, this, [this] { PrintExecute(1); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);

    // A failed read of the points is shown but doesn't stop the form from opening; without a
    // selected point the labels get an empty point name.
    try {
        FillLookupCombo(DBLookupComboBoxPoint, &DBModule->IBDatabase, &DBModule->IBTransactionRead,
                        QStringLiteral("select ID, NAME \nfrom POINTS\norder by NAME"));
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), this);
    }
    // Has to follow the filling of the box, because the ID is looked up among its rows.
    SetPointID(DBModule->SP_POINT_GET_DEFAULT());
    // move() sets the top left corner, so half the form's size is subtracted: with the owner's
    // centre at (800, 500) and a form of 520 by 480, rect().center() is (259, 239) and the form
    // goes to (541, 261).
    if (Owner && Owner->window())
        move(Owner->window()->geometry().center() - rect().center());
}

TGoodsListForLabelsForm::~TGoodsListForLabelsForm()
{
    // The comparison leaves the global pointer alone when the form being destroyed was never
    // stored there, as happens if Fill throws in OpenGoodsListForLabels.
    if (GoodsListForLabelsForm == this)
        GoodsListForLabelsForm = nullptr;
}

void TGoodsListForLabelsForm::AddGoods(int GoodsID, const QString &GoodsName, int NaklID, int Count)
{
    // NaklID 0 means no invoice. Count is taken as given, and a value of 0 or less puts no label
    // in the printout.
    const TGoodsForLabels g{GoodsID, GoodsName, NaklID, Count};
    FEntries.append(g);
    ListBox1->addItem(GoodsForLabelsText(g));
}

void TGoodsListForLabelsForm::SetPointID(int PointID) { SelectLookupID(DBLookupComboBoxPoint, PointID); }

int TGoodsListForLabelsForm::PointID() const
{
    return LookupID(DBLookupComboBoxPoint);
}

void TGoodsListForLabelsForm::AddExecute()
{
    // The picker is modeless and isn't owned by this form, so it can outlive it; the guarded
    // pointer then turns a pick into a no-op.
    QPointer<TGoodsListForLabelsForm> self(this);
    const TSelectGoogs select = [self](int GoodsID, const QString &GoodsName) {
        if (self)
            self->GoodsSelected(GoodsID, GoodsName);
    };
    // An open picker is taken over: the previous receiver of its picks is replaced, and
    // SingleSelect is put back to the value a new picker starts with.
    if (GoodgDirectoryForm) {
        GoodgDirectoryForm->SingleSelect = false;
        GoodgDirectoryForm->OnSelectGoods = select;
        GoodgDirectoryForm->raise();
        GoodgDirectoryForm->activateWindow();
        return;
    }
    GoodgDirectoryForm = new TGoodgDirectoryForm(parentWidget() ? parentWidget()->window() : nullptr);
    GoodgDirectoryForm->OnSelectGoods = select;
    GoodgDirectoryForm->show();
}

void TGoodsListForLabelsForm::GoodsSelected(int GoodsID, const QString &GoodsName)
{
    // The invoice 0 passed on here later makes BuildLabels use GoodsLabelSQL for the entry.
    if (CheckBoxNoNakl->isChecked()) {
        NaklSelected(GoodsID, GoodsName, 0);
        return;
    }
    auto *docs = new TDocsShowForm(this);
    docs->setAttribute(Qt::WA_DeleteOnClose);
    docs->setModal(false);
    docs->GoodsID = GoodsID;
    docs->GoodsName = GoodsName;
    // GoodsID and GoodsName are set before init(). A dialog that failed here was never shown, so
    // no closing would free it and it is deleted directly.
    if (!docs->init()) {
        delete docs;
        return;
    }
    QPointer<TGoodsListForLabelsForm> self(this);
    // The last two arguments aren't needed, since the invoice number and date are read by NaklID
    // when printing.
    docs->OnSelectNanl = [self](int GoodsID, const QString &GoodsName, int NaklID, int, const QDate &) {
        if (self)
            self->NaklSelected(GoodsID, GoodsName, NaklID);
    };
    DocsShowForm = docs;
    docs->show();
}

void TGoodsListForLabelsForm::AskCount(int &Count)
{
    // Count is both the proposed value and the result; it stays unchanged when ReadTypedNumber
    // returns false.
    const QString answer = InputBoxEx(QStringLiteral("Количестко ценников"), QString(), QString::number(Count));
    double count = 0;
    if (ReadTypedNumber(answer, LabelCountRule, count, this))
        Count = int(count);
}

void TGoodsListForLabelsForm::NaklSelected(int GoodsID, const QString &GoodsName, int NaklID)
{
    // The entry is added whatever the prompt brings: with a refused answer it goes in with a count
    // of 1.
    int count = 1;
    AskCount(count);
    AddGoods(GoodsID, GoodsName, NaklID, count);
}

void TGoodsListForLabelsForm::DeleteExecute()
{
    const int row = ListBox1->currentRow();
    // currentRow() is -1 when no row is current, for instance in an empty list.
    if (row < 0 || row >= FEntries.size())
        return;
    FEntries.removeAt(row);
    // takeItem() hands the item over to the caller, hence the delete. The same index is removed
    // from FEntries and from the box to keep them matched.
    delete ListBox1->takeItem(row);
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(std::min(row, ListBox1->count() - 1));
}

void TGoodsListForLabelsForm::EditCountExecute()
{
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= FEntries.size())
        return;
    // The count is changed inside the entry by reference, then the row's text is rebuilt from it.
    AskCount(FEntries[row].Count);
    ListBox1->item(row)->setText(GoodsForLabelsText(FEntries[row]));
}

QList<TLabelsForPtint> TGoodsListForLabelsForm::BuildLabels()
{
    QList<TLabelsForPtint> labels;
    const QString point = DBLookupComboBoxPoint->currentIndex() >= 0 ? DBLookupComboBoxPoint->currentText() : QString();
    TIBQuery q(&DBModule->IBDatabase, &DBModule->IBTransactionRead);
    for (const TGoodsForLabels &g : FEntries) {
        const bool nakl = g.NaklID != 0;
        // One query object serves all entries; it is closed before its statement is replaced, as
        // entries with and without an invoice may alternate.
        q.Close();
        q.SetSQL(nakl ? NaklLabelSQL() : GoodsLabelSQL());
        q.ParamByName(QStringLiteral("goodsid")).SetAsInteger(g.GoodsID);
        if (nakl)
            q.ParamByName(QStringLiteral("naklid")).SetAsInteger(g.NaklID);
        q.Open();
        // A fresh record for each entry keeps the series or dates of an earlier one from showing
        // up on this label.
        TLabelsForPtint l;
        l.SupplierName = Str(q, "SUPPLIERNAME");
        l.PointName = point;
        l.GoodsName = Str(q, "GOODSNAME");
        l.ManufName = Str(q, "MANUFNAME");
        // A missing price or a missing row becomes 0, which PrintExecute treats as unpriced.
        l.Price = Field(q, "PRICE").toDouble();
        if (nakl) {
            l.Country = Str(q, "COUNTRY");
            l.Sery = Str(q, "SERY");
            l.WLife = Date(q, "WLIFE");
            l.DocNom = Field(q, "DOCNOM").toInt();
            l.DocDate = Date(q, "DOCDATE");
            l.InNom = Str(q, "INNOM");
            l.InDate = Date(q, "INDATE");
        } else {
            // The order number and date belong to the form, so all entries without an invoice
            // share them.
            l.OrderNom = OrderNom;
            l.OrderDate = OrderDate;
        }
        // Copies are made here: entries with counts 2 and 3 give five records, and the print forms
        // need no count.
        for (int i = 0; i < g.Count; ++i)
            labels.append(l);
    }
    q.Close();
    SortLabels(labels);
    return labels;
}

void TGoodsListForLabelsForm::PrintExecute(int Mode)
{
    QList<TLabelsForPtint> labels;
    try {
        labels = BuildLabels();
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), this);
        return;
    }
    // When prices aren't printed, unpriced goods are kept and no question is asked.
    if (!CheckBoxNoPrice->isChecked()) {
        QStringList unpriced;
        for (const TLabelsForPtint &l : std::as_const(labels))
            if (!(l.Price > 0))
                unpriced << l.GoodsName;
        // A false answer cancels the whole printout; otherwise just the priced labels go on.
        if (!LeaveOutUnpriced(unpriced, Mode == 0 ? QStringLiteral("ценники") : QStringLiteral("этикетки"), this))
            return;
        labels.removeIf([](const TLabelsForPtint &l) { return !(l.Price > 0); });
    }
    // Covers both an empty goods list and one where every label was left out for lack of a price.
    if (labels.isEmpty())
        return;
    if (Mode == 0) {
        std::unique_ptr<TPFLabelsForm> form(new TPFLabelsForm(this));
        PFLabelsForm = form.get();
        // The print form gets the address of labels, which is declared outside this block and so
        // outlives the form; the form itself is destroyed as soon as Preview returns.
        form->SetLabels(&labels);
        form->NoPrice = CheckBoxNoPrice->isChecked();
        form->FromOrder = FromOrder;
        form->Preview(this);
    } else {
        std::unique_ptr<TPFLabels1Form> form(new TPFLabels1Form(this));
        PFLabels1Form = form.get();
        form->SetLabels(&labels);
        form->NoPrice = CheckBoxNoPrice->isChecked();
        form->Preview(this);
    }
}

TGoodsListForLabelsForm *OpenGoodsListForLabels(QWidget *Owner, const std::function<void(TGoodsListForLabelsForm &)> &Fill)
{
    // An already open form is just brought to the front: Fill isn't called and Owner is ignored,
    // so its entries stay as they were.
    if (GoodsListForLabelsForm) {
        GoodsListForLabelsForm->raise();
        GoodsListForLabelsForm->activateWindow();
        return GoodsListForLabelsForm;
    }
    // Until release() the form is held here, so an exception in Fill frees it and leaves the
    // global pointer unset. Fill therefore has to work on its argument, not on
    // GoodsListForLabelsForm.
    std::unique_ptr<TGoodsListForLabelsForm> form(new TGoodsListForLabelsForm(Owner));
    if (Fill)
        Fill(*form);
    GoodsListForLabelsForm = form.release();
    GoodsListForLabelsForm->show();
    return GoodsListForLabelsForm;
}

/*
 * Shows the invoice lines of one goods item in a list dialog whose base class gets the statement
 * and the column captions from here. A double click, Enter and the action all lead to
 * SelectDocExecute, which hands the current row's invoice to OnSelectNanl and closes. That
 * callback also decides how the window closes: with it the close goes straight through, without it
 * the user is asked first.
 */
#include "receiving/DocsShowFormUnit.h"

#include "core/Dialogs.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>

QPointer<TDocsShowForm> DocsShowForm;

namespace {
// "distinct" compares whole rows, so two lines of one invoice that agree in every selected column
// show as one. The left joins keep a line whose supplier, recipient or goods record is missing.
// nakl_header.id has no caption below but must stay selected, because SelectDocExecute reads it.
const QString SQL = QStringList{
    "select distinct",
    "    pricelist.goodsname,",
    "    pricelist.manufname,",
    "    nakl_body.country,",
    "    nakl_header.id,",
    "    nakl_header.docnom,",
    "    nakl_header.docdate,",
    "    nakl_header.innom,",
    "    nakl_header.indate,",
    "    supplier.name suppliername,",
    "    points.name pointsname,",
    "    nakl_header.comment,",
    "    nakl_header.incomment,",
    "    pricelist.packing,",
    "    nakl_body.quantity,",
    "    nakl_body.pricepssnds,",
    "    nakl_body.pnds,",
    "    nakl_body.gtd,",
    "    nakl_body.sumsnds,",
    "    nakl_body.wlife",
    "from nakl_body",
    "   left outer join nakl_header on (nakl_body.naklid = nakl_header.id)",
    "   left outer join supplier on (nakl_header.supplierid = supplier.id)",
    "   left outer join points on (nakl_header.pointid = points.id)",
    "   left outer join pricelist on (nakl_body.goodsid = pricelist.id)",
    "where",
    "   (nakl_body.goodsid = :ing)",
    "order by nakl_header.docdate, nakl_header.docnom"}.join(QLatin1Char('\n'));
} // namespace

TDocsShowForm::TDocsShowForm(QWidget *Owner)
    : TGoodsListDialog(Owner, QStringLiteral("DocsShowFormUnit"), SQL, QStringLiteral("SUPPLIERNAME"),
                       {{"MANUFNAME", "Производитель"},
                        {"COUNTRY", "Страна"},
                        {"DOCNOM", "Номер приходного документа"},
                        {"DOCDATE", "Дата приходного документа"},
                        {"INNOM", "Входящий номер"},
                        {"INDATE", "Входящая дата"},
                        {"SUPPLIERNAME", "Поставщик"},
                        {"POINTSNAME", "Получатель"},
                        {"COMMENT", "Примечание"},
                        {"INCOMMENT", "Примечание от поставщика "},
                        {"PACKING", "Упаковка"},
                        {"QUANTITY", "Кол-во"},
                        {"PRICEPSSNDS", "Цена"},
                        {"PNDS", "НДС %"},
                        {"GTD", "ГТД"},
                        {"SUMSNDS", "Сумма"},
                        {"WLIFE", "Срок годности"}})
{
    DBGridEh1->SetMoneyColumns({"PRICEPSSNDS", "SUMSNDS"});
    SelectDoc = new QAction(QStringLiteral("Выбрать документ"), this);
    addAction(SelectDoc);
    connect(SelectDoc, &QAction::triggered, this, &TDocsShowForm::SelectDocExecute);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TDocsShowForm::SelectDocExecute);
    DBGridEh1->OnKeyDown = [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
            return false;
        SelectDocExecute();
        return true;
    };
}

TDocsShowForm::~TDocsShowForm()
{
    // Several of these lists can exist, such as the local one of the goods directory; the end of
    // one must not clear the pointer to another.
    if (DocsShowForm == this)
        DocsShowForm = nullptr;
}

void TDocsShowForm::SelectDocExecute()
{
    if (!OnSelectNanl || !Query->Active() || Query->IsEmpty())
        return;
    // The copy is called, not the member, so a callback that replaces or clears OnSelectNanl does
    // not destroy the function it is running in.
    const TSelectNakl select = OnSelectNanl;
    select(GoodsID, GoodsName, Query->FieldByName(QStringLiteral("ID")).AsInteger(),
           Query->FieldByName(QStringLiteral("DOCNOM")).AsInteger(), Query->FieldByName(QStringLiteral("DOCDATE")).AsDate());
    close();
}

void TDocsShowForm::closeEvent(QCloseEvent *event)
{
    // Any answer but yes ignores the event and leaves the window open.
    if (!OnSelectNanl && !Dialogs::AskYesNo(QStringLiteral("Закрыть?"), this, QString(), Dialogs::Button::No)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TDocsShowForm::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through the close question.
    if (event->key() == Qt::Key_Escape) {
        // QDialog answers Escape with reject(); close() sends the event that closeEvent can
        // refuse.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

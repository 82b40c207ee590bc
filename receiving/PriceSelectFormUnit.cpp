/*
 * Lets the user pick one of the prices a goods item has had. The caller sets GoodsID, calls init
 * to read the list, runs the dialog and, if it was accepted, takes SelectedPrice. Enter and a
 * double click both lead to Choose.
 */
#include "receiving/PriceSelectFormUnit.h"

#include "core/DBUnit.h"
#include "core/GlobalVarsUnit.h"
#include "core/TabOrder.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

TPriceSelectForm *PriceSelectForm = nullptr;

TPriceSelectForm::TPriceSelectForm(QWidget *Owner) : QDialog(Owner)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("PriceSelectForm"));
    setWindowTitle(QStringLiteral("История продажных цен"));
    setModal(true);

    IBQueryPrices = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    // Oldest first; prices set at the same moment are ordered by amount.
    IBQueryPrices->SelectSQL = QStringLiteral(
        "select prices.setdate, prices.id, prices.goodsid, prices.price from prices "
        "where (prices.goodsid = :ing) order by prices.setdate, prices.price");

    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->SetDataSet(IBQueryPrices);
    DBGridEh1->AddColumn(QStringLiteral("SETDATE"), QStringLiteral("Дата цены"), 150).DisplayFormat =
        QStringLiteral("dd.MM.yyyy hh:mm:ss");
    DBGridEh1->AddColumn(QStringLiteral("PRICE"), QStringLiteral("Цена"), 90).Money = true;
    DBGridEh1->setMinimumSize(280, 240);
    // True marks the key as handled, so the grid does nothing more with it; other keys keep their
    // usual effect.
    DBGridEh1->OnKeyDown = [this](QKeyEvent *event) {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier) {
            Choose();
            return true;
        }
        return false;
    };
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { Choose(); });

    BitBtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));
    // As an auto-default button it could be pressed by Enter, which would cancel the dialog
    // instead of choosing a row.
    BitBtnClose->setAutoDefault(false);
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(buttons);
}

TPriceSelectForm::~TPriceSelectForm()
{
    // The grid is destroyed later, with the other children, so it must let go of the dataset
    // before that is deleted.
    DBGridEh1->SetDataSet(nullptr);
    delete IBQueryPrices;
    if (PriceSelectForm == this)
        PriceSelectForm = nullptr;
}

bool TPriceSelectForm::init()
{
    try {
        // Closed first, so init can be called again for another GoodsID.
        IBQueryPrices->Close();
        IBQueryPrices->ParamByName(QStringLiteral("ing")).SetAsInteger(GoodsID);
        IBQueryPrices->Open();
        IBQueryPrices->FetchAll();
        return !IBQueryPrices->IsEmpty();
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(QStringLiteral("PriceSelectFormUnit"), QStringLiteral("init"),
                                  QString::fromUtf8(e.what()), true);
        // The caller gets false for a failure as well as for an empty history; a failure is also
        // logged.
        return false;
    }
}

void TPriceSelectForm::Choose()
{
    // Covers a double click on an empty list and a list that init could not open.
    if (!IBQueryPrices->Active() || IBQueryPrices->IsEmpty())
        return;
    SelectedPrice = IBQueryPrices->FieldByName(QStringLiteral("PRICE")).AsFloat();
    accept();
}

#include "orders/SprosListFormUnit.h"

#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"

#include <QMenu>

QPointer<TSprosListForm> SprosListForm;

TSprosListForm::TSprosListForm(QWidget *Owner) : QDialog(Owner), TDataWindow(this)
{
    setObjectName(QStringLiteral("SprosListForm"));
    DBGridEh1 = new TDBGrid(this);
    IBQuerySpros = nullptr;
    CheckBoxProcessed = CheckBoxRedeemed = nullptr;
    Add = Edit = Delete = Print = GridSetUp = CloseList = nullptr;
}

TSprosListForm::~TSprosListForm()
{
    if (SprosListForm == this)
        SprosListForm = nullptr;
}

void TSprosListForm::SetOnFind(TFindHandler Handler) { OnFind = std::move(Handler); }
void TSprosListForm::RefreshList() {}
void TSprosListForm::AddExecute() {}
void TSprosListForm::EditExecute() {}
void TSprosListForm::DeleteExecute() {}
void TSprosListForm::PrintExecute() {}
void TSprosListForm::GridSetUpExecute() {}
void TSprosListForm::ChooseExecute() {}
void TSprosListForm::ToggleFlag(int, const QString &) {}
void TSprosListForm::FillWordMenu(QMenu &) {}
void TSprosListForm::NotShowProcessedClick() {}
void TSprosListForm::NotShowRedeemedClick() {}
void TSprosListForm::showEvent(QShowEvent *event) { QDialog::showEvent(event); }

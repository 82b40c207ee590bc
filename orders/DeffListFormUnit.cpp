#include "orders/DeffListFormUnit.h"

#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBStoredProc.h"

#include <QCloseEvent>
#include <QMenu>

QPointer<TDeffListForm> DeffListForm;

TDeffListForm::TDeffListForm(QWidget *Owner) : QDialog(Owner), TDataWindow(this)
{
    setObjectName(QStringLiteral("DeffListForm"));
    setWindowTitle(QStringLiteral("Дефектура"));
    setAttribute(Qt::WA_DeleteOnClose);
    DBGridEh1 = new TDBGrid(this);
    IBQueryDeff = nullptr;
    LabelName = LabelManuf = LabelComment = nullptr;
    Clear = LoadFromFile = LoadFromExcel = GridSetUp = Print = CloseList = nullptr;
}

TDeffListForm::~TDeffListForm()
{
    if (DeffListForm == this)
        DeffListForm = nullptr;
}

void TDeffListForm::SetOnFind(TFindHandler Handler) { OnFind = std::move(Handler); }

bool TDeffListForm::AddString(const QString &, const QString &, double, double, double, const QString &) { return false; }
void TDeffListForm::ClearExecute() {}
void TDeffListForm::LoadFromFileExecute() {}
void TDeffListForm::LoadFromExcelExecute() {}
void TDeffListForm::GridSetUpExecute() {}
void TDeffListForm::PrintExecute() {}
void TDeffListForm::SendCurrentRow() {}
void TDeffListForm::FillWordMenu(QMenu &) {}
void TDeffListForm::RefreshList() {}
void TDeffListForm::showEvent(QShowEvent *event) { QDialog::showEvent(event); }
void TDeffListForm::closeEvent(QCloseEvent *event) { QDialog::closeEvent(event); }
void TDeffListForm::RowChanged() {}
void TDeffListForm::ClearTable() {}
bool TDeffListForm::ChooseFile(const QString &, const QString &, const QString &, QString &) { return false; }

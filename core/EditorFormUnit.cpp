#include "core/EditorFormUnit.h"

TEditorForm::TEditorForm(QWidget *Owner)
    : QDialog(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), TDataWindow(this)
{
    setModal(true);
}

// What was not committed goes with the transaction (TDataWindow).
TEditorForm::~TEditorForm() = default;

void TEditorForm::BitBtnCloseClick()
{
    if (ConfirmClose())
        done(QDialog::Rejected);
}

void TEditorForm::done(int r)
{
    // Leaving without "Записать" (or after a failed save) drops the editor's changes.
    DropWork();
    QDialog::done(r);
}

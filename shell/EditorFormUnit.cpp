#include "shell/EditorFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/ib/IBDataSet.h"

TEditorForm::TEditorForm(QWidget *Owner)
    : QDialog(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      IBTransactionRW(std::make_unique<TIBTransaction>(&DBModule->IBDatabase,
                                                       QStringList{"read_committed", "rec_version", "nowait"}))
{
    setModal(true);
}

TEditorForm::~TEditorForm()
{
    // The editors free their data sets first; what was not committed goes.
    if (IBTransactionRW->Active())
        IBTransactionRW->Rollback();
}

void TEditorForm::BitBtnCloseClick()
{
    if (IsChanged() &&
        !Dialogs::AskYesNo(QStringLiteral("Данные были изменен, закрыть без сохранения?"), this, QString(),
                           Dialogs::Button::No))
        return;
    done(QDialog::Rejected);
}

void TEditorForm::done(int r)
{
    // Leaving without "Записать" (or after a failed save) drops the editor's changes.
    if (IBTransactionRW->Active())
        IBTransactionRW->Rollback();
    QDialog::done(r);
}

/*
 * Gives modal editors one way out: the close button, Esc and the window's own close button all end
 * in done(), which drops uncommitted work before the dialog closes. Operation() drops it as well
 * when a step throws.
 */
#include "core/EditorFormUnit.h"

#include "core/DBUnit.h"
#include "core/GlobalVarsUnit.h"

#include <QPushButton>
#include <exception>

TEditorForm::TEditorForm(QWidget *Owner)
    : QDialog(Owner, Qt::Dialog), TDataWindow(this)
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

bool TEditorForm::Operation(const QString &Module, const QString &Function, const std::function<void()> &Work)
{
    try {
        Work();
        return true;
    } catch (const std::exception &e) {
        // Rolled back before the report, so no changes stay pending while the error is being told.
        DropWork();
        ReportDBError(Module, Function, e, this);
        return false;
    }
}

void TEditorForm::CreateButtons(QPushButton *&Save, QPushButton *&Close)
{
    Save = new QPushButton(QStringLiteral("Записать"), this);
    Save->setObjectName(QStringLiteral("BitBtnSave"));
    Close = new QPushButton(QStringLiteral("Закрыть"), this);
    Close->setObjectName(QStringLiteral("BitBtnClose"));
    // A push button in a QDialog is auto-default, so otherwise Enter in an input field could press
    // it.
    Save->setAutoDefault(false);
    Close->setAutoDefault(false);
}

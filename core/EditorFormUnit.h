// Base of the modal editors (master data, markup scales, ...): a modal dialog over a transaction
// of its own (TDataWindow). "Закрыть" asks before dropping changes, and every way of leaving
// without a commit rolls the transaction back.
#pragma once
#include "core/DataWindow.h"

#include <QDialog>
#include <functional>

class QPushButton;

class TEditorForm : public QDialog, public TDataWindow {
    Q_OBJECT
public:
    ~TEditorForm() override;

    // "Закрыть": with changes, asks whether to close without saving; No keeps the dialog open.
    void BitBtnCloseClick();

    void done(int r) override;

protected:
    explicit TEditorForm(QWidget *Owner);
    // The editor's "Записать" (BitBtnSave) and "Закрыть" (BitBtnClose) buttons, neither of them a
    // default button.
    void CreateButtons(QPushButton *&Save, QPushButton *&Close);
    // Runs one operation of the editor (open, new, delete): true when Work returned; an error rolls
    // the editor's work back, is told as ReportDBError tells it (a refusal between workstations in plain
    // words) and gives false.
    bool Operation(const QString &Module, const QString &Function, const std::function<void()> &Work);
};

// Base of the modal editors (master data, markup scales, ...): a modal dialog over a transaction
// of its own (TDataWindow). "Закрыть" asks before dropping changes, and every way of leaving
// without a commit rolls the transaction back.
#pragma once
#include "core/DataWindow.h"

#include <QDialog>

class TEditorForm : public QDialog, public TDataWindow {
    Q_OBJECT
public:
    ~TEditorForm() override;

    // "Закрыть": with changes, asks whether to close without saving; No keeps the dialog open.
    void BitBtnCloseClick();

    void done(int r) override;

protected:
    explicit TEditorForm(QWidget *Owner);
};

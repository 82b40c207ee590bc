// Base of the master-data editors: a modal dialog over a transaction of its own. "Закрыть" asks
// before dropping changes, and every way of leaving without a commit rolls the transaction back.
#pragma once
#include <QDialog>
#include <memory>

class TIBTransaction;

class TEditorForm : public QDialog {
    Q_OBJECT
public:
    ~TEditorForm() override;

    // The editor's own transaction (read_committed, rec_version, nowait).
    std::unique_ptr<TIBTransaction> IBTransactionRW;

    // The editor holds changes that "Записать" would store.
    virtual bool IsChanged() const = 0;

    // "Закрыть": with changes, asks whether to close without saving; No keeps the dialog open.
    void BitBtnCloseClick();

    void done(int r) override;

protected:
    explicit TEditorForm(QWidget *Owner);
};

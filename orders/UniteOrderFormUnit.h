// "Объединить заказы": the orders of one receiving point that have a part being edited, one entry
// per order and supplier of its lines; the ticked orders are merged into a new order by the caller.
#pragma once
#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QListWidget;
class QPushButton;

class TUniteOrderForm : public QDialog {
    Q_OBJECT
public:
    enum { mrOk = 1, mrCancel = 2 };

    explicit TUniteOrderForm(QWidget *Owner = nullptr);
    ~TUniteOrderForm() override;

    int PointID = 0;
    int SupplierID = 0; // 0: the orders with all their suppliers
    // The ticked order IDs in list order after "Объединить"; empty after a cancel.
    QList<int> Orders;

    // Fills the list and shows the dialog modally: mrOk when the user merged, else mrCancel (also
    // without showing it when there is nothing to merge or the list cannot be read).
    int Init();
    // Fills the list only; the number of entries, -1 when the statement failed.
    int Fill();

    void BitBtnUniteClick();  // "Объединить"
    void BitBtnCancelClick(); // "Отменить"

    QLabel *Label1;
    QListWidget *CheckListBox1;
    QPushButton *BitBtnUnite, *BitBtnCancel;
};

extern QPointer<TUniteOrderForm> UniteOrderForm;

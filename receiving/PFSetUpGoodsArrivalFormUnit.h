// Set-up of the goods-arrival report: period, receiving point and supplier.
#pragma once
#include <QPointer>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QPushButton;
class QToolButton;
class TPFGoodsArrivalForm;

class TPFSetUpGoodsArrivalForm : public QWidget {
    Q_OBJECT
public:
    // Modeless, owned by Owner; frees itself when closed.
    explicit TPFSetUpGoodsArrivalForm(QWidget *Owner);
    ~TPFSetUpGoodsArrivalForm() override;

    // "Сформировать": hides this window, shows the report's preview, then closes; on a failure
    // this window comes back.
    void BuildExecute();

    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QComboBox *DBLookupComboBoxPoints, *DBLookupComboBoxSuppliers;
    QToolButton *ClearPoint, *ClearSupplier;
    QPushButton *ButtonBuild, *ButtonClose;
    // The report of the last "Сформировать" (owned by this window).
    QPointer<TPFGoodsArrivalForm> PFGoodsArrivalForm;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
};

extern QPointer<TPFSetUpGoodsArrivalForm> PFSetUpGoodsArrivalForm;

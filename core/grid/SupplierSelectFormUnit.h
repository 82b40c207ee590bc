// "Поставщики": ticks a set of active suppliers, each shown with the size and date of its latest
// price list and coloured by the list's age. The caller owns the list of IDs going in and out.
#pragma once
#include "core/ib/IBQuery.h"

#include <QDialog>
#include <QListWidget>

class QPushButton;

class TSupplierSelectForm : public QDialog {
    Q_OBJECT
public:
    // The suppliers are read on the given (read) transaction.
    TSupplierSelectForm(TIBDatabase *database, TIBTransaction *transaction, QWidget *parent = nullptr);
    ~TSupplierSelectForm() override; // clears SupplierSelectForm when it is this one

    // In: the IDs to tick, one decimal ID per item, empty = all. Out after OK: the ticked IDs in
    // list order. Owned by the caller; left alone on Cancel.
    QStringList *SupplierIDs = nullptr;
    // The IDs ticked at opening joined by "," (empty when the caller's list was empty).
    QString ShownIDs;

    QListWidget *CheckListBox1;
    QPushButton *SpeedButton1; // "Принять"
    QPushButton *SpeedButton2; // "Отменить"
    QPushButton *SpeedButton3; // tick all
    QPushButton *SpeedButton4; // untick all
    TIBQuery IBQuerySuppliers;

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();

    // Supplier ID of a list item.
    int ItemID(int index) const;
    // The stored item text: age digit, name, count and date of the latest price list.
    QString ItemText(int index) const;
    // "0" today, "1" yesterday, "2" older or never (days counted without sign).
    static QChar AgeDigit(const QDate &lastPriceDate, const QDate &today);

    static constexpr int IDRole = Qt::UserRole + 1;
    static constexpr int TextRole = Qt::UserRole + 2;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString TickedIDs() const;
};

// The one instance while it exists.
extern TSupplierSelectForm *SupplierSelectForm;

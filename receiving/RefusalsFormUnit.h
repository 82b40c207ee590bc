// The discrepancy report: ordered (sent order parts) against invoiced quantities and sums per
// receiving point, supplier and goods item, over a period or over ticked orders and invoices.
#pragma once
#include "core/grid/DBGrid.h"

#include <QDate>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TIBDataSet;

// What the report and its two lists are built from. Every value travels as a bound parameter.
struct TRefusalsFilter {
    QDate DateFrom, DateTo; // null: no bound
    int PointID = 0;        // 0: all
    int SupplierID = 0;     // 0: all
    bool OrderedOnly = false;  // only goods that were ordered
    bool IgnorePoint = false;  // all points in one row
    QList<int> OrderIDs;       // ticked order parts (ORDER_HEADER.ID)
    QList<int> NaklIDs;        // ticked invoices
    QList<TSortField> Sort;    // in the grid's column order
};

struct TRefusalsStatement {
    QString SQL;
    QVariantMap Params;
};

// The sent order parts and the invoices that match the filter (its IDs and sort left aside).
TRefusalsStatement RefusalsOrderListStatement(const TRefusalsFilter &Filter);
TRefusalsStatement RefusalsNaklListStatement(const TRefusalsFilter &Filter);
// The report; sort fields other than the report's own stored columns raise std::invalid_argument.
TRefusalsStatement RefusalsReportStatement(const TRefusalsFilter &Filter);
// The report's columns that sort (all but the computed prices).
QStringList RefusalsSortFields();

class TRefusalsForm : public QWidget {
    Q_OBJECT
public:
    // Modeless, owned by Owner; frees itself when closed.
    explicit TRefusalsForm(QWidget *Owner);
    ~TRefusalsForm() override;

    bool Loading = true;

    // The filter as the controls hold it.
    TRefusalsFilter Filter() const;
    // Refills both check lists (their ticks are lost); nothing while Loading.
    void FillLists();
    // "Сформировать".
    void BuildReport();

    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QComboBox *DBLookupComboBoxPoints, *DBLookupComboBoxSuppliers;
    QToolButton *SpeedButtonClearPoint, *SpeedButtonClearSupplier;
    QCheckBox *CheckBoxOrderedOnly, *CheckBoxIgnorePoint;
    QListWidget *CheckListBoxOrders, *CheckListBoxNakl;
    QPushButton *ButtonCheckOrders, *ButtonUncheckOrders, *ButtonCheckNakl, *ButtonUncheckNakl;
    QPushButton *ButtonBuild, *ButtonPrint, *ButtonClose;
    QAction *ActionClose, *ActionGridSetUp;
    TDBGrid *DBGridEh1;
    TIBDataSet *IBQueryReport;

    // A date edit's value; its minimum stands for no bound.
    static QDate DateOf(const QDateEdit *Edit);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void FillList(QListWidget *List, const TRefusalsStatement &Statement, const QString &SumField);
    // A failing statement shows its message.
    void ShowError(const std::exception &e);
    bool FShownOnce = false;
};

extern QPointer<TRefusalsForm> RefusalsForm;

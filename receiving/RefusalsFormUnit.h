// The discrepancy report: ordered (sent order parts) against invoiced quantities and sums per
// receiving point, supplier and goods item, over a period or over ticked orders and invoices.
#pragma once
#include <memory>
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
class TIBTransaction;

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
    // The ticked documents the statement joins, as rows (KIND, ID) of TICKED_DOCUMENTS that its transaction
    // writes before it runs.
    QList<QPair<int, int>> Ticked;
};

// Writes the statement's ticked documents into TICKED_DOCUMENTS in Transaction, after clearing it.
void WriteTickedDocuments(TIBTransaction &Transaction, const TRefusalsStatement &Statement);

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
    // The report of the statement Statement makes of the filter.
    void BuildReportOf(TRefusalsStatement (*Statement)(const TRefusalsFilter &));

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
    // The report's own read-only snapshot, which holds its ticked documents while its rows are read.
    std::unique_ptr<TIBTransaction> FReportTransaction;
};

extern QPointer<TRefusalsForm> RefusalsForm;

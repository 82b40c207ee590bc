// The order journal: the orders of a period in two views (one row per order, one row per supplier
// part), filtered by receiving point, supplier and status; orders are created, copied, opened,
// merged and deleted from here, and the register printed. Its filters and view live in GlobalVars.
#pragma once
#include "core/DockedForm.h"

#include <QDate>
#include <QPointer>

class QAction;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QStackedWidget;
class QTimer;
class QToolButton;
class TDBGrid;
class TIBDataSet;
class TJornalFilter;

class TOrderJornalForm : public TDockedForm {
    Q_OBJECT
public:
    enum { SummaryView = 0, SupplierView = 1 };

    // CreateDocked: borderless and client-aligned inside Parent; the grid layouts are restored.
    TOrderJornalForm(QWidget *Owner, QWidget *Parent);
    ~TOrderJornalForm() override;

    QWidget *ParentControl;
    bool Loading = false;
    int HighlightOrderID = 0;

    bool Init() override;
    void RefreshJornal();
    void LocateOrder(int OrderID, int SupplierID);
    bool FormCloseQuery() override;

    int CurrentOrderID() const;
    int CurrentSupplierID() const;
    int CurrentPointID() const;
    int View() const;
    // The view selector's click.
    void SetView(int View);

    void SetPointFilter(int ID);
    void SetSupplierFilter(int ID);
    void SetStatusFilter(int ID);
    void SetBeginningDate(const QDate &Date);
    void SetEndDate(const QDate &Date);

    // Handlers given to the documents the journal opens.
    void DocClosed();
    void DocShown();

    TIBDataSet *IBQuerySummary;
    TIBDataSet *IBQueryHeader;
    QWidget *PanelJornal; // everything of the journal; hidden while a document covers it
    QStackedWidget *PageControl1;
    QWidget *TabSheet3, *TabSheet4;
    TDBGrid *DBGridEh1; // summary view
    TDBGrid *DBGridEh2; // per-supplier view
    QButtonGroup *RadioGroup1;
    TJornalFilter *FilterPanel;
    QComboBox *DBLookupComboBoxPoints, *DBLookupComboBoxSuppliers, *DBLookupComboBoxStatus;
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QToolButton *ToolButtonNew;
    QTimer *TimerBlink;
    QAction *DocNEW, *DocEDIT, *DocCOPY, *DocUNITE, *DocDELETE, *DGIDSetUp, *Print, *CLOSEJornal, *FltPointClear,
        *FltSupplierClear, *FltStatusClear;

    void DocNEWExecute();
    void DocEDITExecute();
    void DocCOPYExecute();
    void DocUNITEExecute();
    void DocDELETEExecute();
    void PrintExecute();
    void CLOSEJornalExecute();

    // Lines of the register's page header at the left.
    QStringList RegisterHeader() const;
    TDBGrid *CurrentGrid() const;

private:
    TIBDataSet *CurrentQuery() const;
    TDBGrid *NewGrid(QWidget *Page, const QString &Name);
    // Docks a new order document and runs Open on it; shown when Open succeeds, else freed.
    void OpenDocument(const std::function<bool(class TOrderDocForm &)> &Open);
    bool NeedOrder();
    void ReportError(const QString &Routine, const std::exception &e);
    bool FBlinkOn = false;
};

extern QPointer<TOrderJornalForm> OrderJornalForm;

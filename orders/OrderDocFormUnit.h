// The window of one order document: the order's number, date, receiving point and comment, a tab
// per supplier part with its status and comment, and the order lines. Everything happens in the
// window's own transaction and becomes visible to others when saved (or at once when the settings
// ask for a commit after every change). Lines come from the price-list window.
#pragma once
#include "core/DockedForm.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabBar;
class QTimer;
class QToolButton;
class TDBGrid;
class TDBLinks;
class TIBDataSet;
class TOrderDocForm;
struct TOrderPartRead;

// Windows of other parts that the order document hands over to.
struct TOrderDocHandOvers {
    // Creates the price-list window docked into Parent for the document and binds it to the
    // document's transaction, order and receiving point; null when it cannot be created.
    std::function<TDockedForm *(TOrderDocForm &Doc, QWidget *Parent)> CreatePriceList;
    // Fills the price-label list with LabelLines() and shows it (brings an open list forward only).
    std::function<bool(TOrderDocForm &)> PrintLabels;
    // The editor of a new receiving point (as in Настройки, "Точки доставки"), modal over Owner;
    // the stored point's ID, 0 when none was stored. The order stays open meanwhile.
    std::function<int(QWidget *Owner)> NewPoint;
};

// One shown line for the price-label list.
struct TOrderLabelLine {
    int GoodsID = 0;
    QString GoodsName;
};

class TOrderDocForm : public TDockedForm {
    Q_OBJECT
public:
    // CreateDocked: borderless and client-aligned inside Parent; the grid layout is restored.
    TOrderDocForm(QWidget *Owner, QWidget *Parent);
    ~TOrderDocForm() override;

    static TOrderDocHandOvers HandOvers;

    int OrderID = 0;
    QWidget *ParentControl;

    // Opening: each starts the window's transaction anew; 0 or false on failure (reported).
    int OpenNewDoc();
    int OpenCopyDoc(int SourceOrderID, int SupplierID);
    bool OpenDoc(int OrderID, int SupplierID);
    // A new order into which every listed order (once each) is merged; PointID becomes its point.
    int OpenUniteDoc(int PointID, int SupplierID, const QList<int> &Orders);

    // Lines by the price-list window: the line's ID, 0 on failure.
    int AddLine(int SupplierID, int GoodsID, int Quantity, double Price);
    void DeleteLine(int LineID);
    // Deletes a supplier part (0: the whole order), committed; used by the journal too.
    bool DeleteOrter(int OrderID, int SupplierID);

    // Parts, tabs and lines read again; the tab and the line stay where they were when still there.
    // With KeepTyped a part's remark typed and not yet written stays typed (false: what is stored now).
    void RefreshHEADER(bool KeepTyped = true);
    // The supplier of the selected tab, 0 for the summary tab.
    int TabSupplierID() const;
    void SelectTab(int SupplierID);
    // Lines of the order in every part (not only the shown ones).
    int LineCount();
    // Before the order is saved: empty when each part's amount and the order's lie within the money
    // bound, else the refusal naming the order and the part.
    QString PastBoundParts();
    // The shown lines for the price-label list, in their order; the current line stays current.
    QList<TOrderLabelLine> LabelLines();
    // Sort field and direction of the first marked lines column (empty when none).
    QString SortField(bool *Desc = nullptr) const;
    // Lines may be added, changed and deleted: the part of the selected tab, on the summary tab the
    // part of the current line, is not sent (status 2 or less).
    bool PartEditable() const;
    bool IsClosing() const { return FClosing; }

    bool FormCloseQuery() override;

    // Actions and handlers.
    void StrADDExecute();
    void StrEDITExecute();
    void StrDELETEExecute();
    // Checks and saves the document (it stays open); false when refused or failed, which has been shown.
    bool SaveDoc();
    void DocSAVEExecute();
    void DocPRINTExecute();
    void LabelsPrintExecute();
    void DocCLOSEExecute();
    void SetStatus2Execute();
    void SpeedButtonEditClick();   // "Редактируется"
    void SpeedButtonReadyClick();  // "Подготовлен"
    void TabChange();
    void PriceListClosed();
    void ButtonNewPointClick();

    TIBDataSet *IBQuerySUMMARY;
    TIBDataSet *IBQueryHEADER;
    TIBDataSet *IBQueryBODY;

    QLineEdit *DBEditDOCNOM;
    QDateEdit *DBDateEditDOCDATE;
    QComboBox *DBLookupComboboxPOINT;
    QToolButton *ButtonNewPoint; // a new receiving point without leaving the order (HandOvers.NewPoint)
    QLineEdit *DBEditCOMMENT;
    QTabBar *TabControl1;
    QWidget *PanelSummary; // prepare-all bar
    QWidget *PanelPart;    // status and comment of a part
    QToolButton *SpeedButtonEdit, *SpeedButtonReady;
    QLabel *LabelStatusName;
    QLineEdit *DBEditHeaderCOMMENT;
    QToolButton *ToolButtonStrADD;
    TDBGrid *DBGridEh1;
    QTimer *TimerBlink;
    QAction *StrADD, *StrEDIT, *StrDELETE, *GRIDSetUp, *DocSAVE, *DocPRINT, *LabelsPrint, *DocCLOSE, *SetStatus2;
    QPointer<TDockedForm> PriceListForm;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A line of Quantity at Price: false, after telling it aloud with Name, when its sum would pass
    // the bound of money.
    bool LineSumWithinBound(const QString &Name, int Quantity, double Price);
    bool StartDoc();
    // StartDoc and ORDER_NEW: the new order's ID, 0 on failure (reported, rolled back).
    int StartNewOrder();
    // The orders once each, the newest (by document date and time, then ID) first.
    QList<int> NewestFirst(const QList<int> &Orders, bool *AllFound = nullptr);
    // Opens order ID in the window (summary, parts, lines); false when the summary cannot be read.
    bool OpenOrder(int ID);
    void OpenLines(int LineID);
    QVariantMap ExecProc(const QString &Name, const QVariantMap &Inputs);
    // After a change by a stored procedure: commit retaining, or remember the change.
    void CommitRule();
    // ORDER_ADD_STRING / ORDER_DEL_STRING on the open order, then the commit rule; throw on failure.
    int ExecAddString(int SupplierID, int GoodsID, int Quantity, double Price);
    void ExecDelString(int LineID);
    // The last refused WriteOrder found the part changed (not held by another window or workstation now).
    bool FRowChanged = false;
    // Holds the part (and line) as Read says for the window's transaction, then does Work; false
    // when refused (another workstation changed or holds the order) or failed, which is told.
    bool WriteOrder(const QString &Function, const TOrderPartRead &Read, const std::function<void()> &Work);
    // The status of the supplier's part as read (0: no part read).
    int ReadStatus(int SupplierID) const;
    // The current line and its part as read.
    TOrderPartRead CurrentLineRead() const;
    // Status of a part set by the procedure where it is still as read; false when refused or failed.
    bool SetPartStatus(int SupplierID, int Status);
    // After a refused status change: the part as stored when it was changed there, else as typed.
    void RefreshPartAfterRefusal();
    QString CheckStatus(int SupplierID);
    void RereadPart();
    void ShowPartState();
    // The line actions and the double click follow PartEditable.
    void ShowLineActions();
    int CurrentLineID() const;
    void FormClose();
    void ReportError(const QString &Function, const std::exception &e);
    TDBLinks *FSummaryLinks;
    TDBLinks *FPartLinks;
    QList<QWidget *> FEnterNext;
    int FLineSupplierID = 0; // the lines shown: of this supplier's part, 0 = all
    bool FRebuilding = false;
    bool FClosing = false;
    bool FDoubleClick = true;
    bool FBlinkOn = false;
};

extern QPointer<TOrderDocForm> OrderDocForm;

// The window of one received invoice: header, lines with their editor and goods picker, saving
// with numbering, printing and the hand-overs to repricing, labels, rack cards and export. Everything
// is edited in the window's own transaction and stored only by "Записать".
#pragma once
#include "core/DockedForm.h"

#include <QPointer>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TDBGrid;
class TDBLinks;
class TIBDataSet;
class TIBField;
class TQoGrigSearch;
class TNaklDocForm;

// Windows of other parts that the invoice hands over to; an action stays disabled while its
// function is not set. Each returns whether the window opened.
struct TNaklDocHandOvers {
    std::function<bool(TNaklDocForm &)> ChangePrice;  // repricing of the saved invoice
    std::function<bool(TNaklDocForm &)> PrintLabels;  // price-label list of the lines
    std::function<bool(TNaklDocForm &)> RackCards;    // rack cards of the invoice
    std::function<bool(TNaklDocForm &)> ExportNakl;   // export to the supplier's folder
    // Asked first when the document closes: frees an open repricing window that agrees to close;
    // false when it refused, and the document stays open under it.
    std::function<bool(TNaklDocForm &)> CloseChangePrice;
};

class TNaklDocForm : public TDockedForm {
    Q_OBJECT
public:
    // CreateDocked: borderless and client-aligned inside Parent; the grid layout is restored.
    TNaklDocForm(QWidget *Owner, QWidget *Parent);
    ~TNaklDocForm() override;

    static TNaklDocHandOvers HandOvers;

    int NaklID = 0;
    QWidget *ParentControl;
    int GoodsSupplierID = 0;
    bool Recalculating = false;

    bool Init() override;
    bool NewNakl();
    bool EditNakl(int ID);
    bool DeleteNakl(int ID);
    void RefreshBODY(int LineID);
    bool FormCloseQuery() override;

    // The header and the lines (own transaction); the goods of the picker (read transaction).
    TIBDataSet *IBQueryHEADER;
    TIBDataSet *IBQueryBODY;
    TIBDataSet *IBQueryGOODS;

    enum { DocPage, LinePage, GoodsPage };
    QStackedWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3;
    int ActivePage() const;
    void ShowPage(int Page);

    // Header.
    QLineEdit *DBEditDOCNOM;
    QDateEdit *DBDateEditDOCDATE;
    QComboBox *DBLookupComboboxSUPPLIER;
    QComboBox *DBLookupComboboxPOINT;
    QLineEdit *DBEditCOMMENT;
    QLineEdit *DBEditINNOM;
    QDateEdit *DBDateEditINDATE;
    QLabel *DBTextINCOMMENT;

    // Page "Документ".
    TDBGrid *DBGridEh1;
    TQoGrigSearch *QoGrigSearch1;
    QAction *ADDString, *EDITString, *DELETEString, *GRIDSetUp, *SAVEDoc, *PRINTNakl, *PrintLabels,
        *RackCards, *CHANGEPrice, *ExportNakl, *CLOSEDoc;

    // Page "Строка".
    QLineEdit *DBEditGOODSCODE, *DBEditGOODSNAME, *DBEditMANUFNAME, *DBEditCOUNTRY, *DBEditGTD, *DBEditSERY;
    QDateEdit *DBDateEditWLIFE;
    QLineEdit *DBEditRNOM, *DBEditSHCOD, *DBEditORGAN;
    QDateEdit *DBDateEditREGDATE, *DBDateEditSRTDATE;
    QLineEdit *DBEditRPRICE, *DBEditSERYPR;
    QCheckBox *DBCheckBoxJVLS;
    QComboBox *DBComboBoxPNDS;
    QLineEdit *DBEditPRICEPRSNDS, *DBEditQUANTITY, *DBEditPRICEPRNONDS, *DBEditPRICEPSSNDS, *DBEditSUMSNDS,
        *DBEditPRICEPSNONDS;
    QLabel *DBTextSERTURL;
    QMenu *PopupMenuSertUrl;
    QAction *CopySertUrl, *OpenSertUrl;
    QPushButton *BitBtnSert;
    QAction *SAVEString, *CLOSEString, *FINDGoods;

    // Page "Товар".
    TDBGrid *DBGridEh2;
    TQoGrigSearch *QoGrigSearch2;
    QAction *SELECTGoods, *CLOSEPriceList;

    // Actions.
    void ADDStringExecute();
    void EDITStringExecute();
    void DELETEStringExecute();
    void SAVEStringExecute();
    void CLOSEStringExecute();
    void FINDGoodsExecute();
    void SELECTGoodsExecute();
    void CLOSEPriceListExecute();
    void SAVEDocExecute();
    void PRINTNaklExecute();
    void CHANGEPriceExecute();
    void PrintLabelsExecute();
    void RackCardsExecute();
    void ExportNaklExecute();
    void CLOSEDocExecute();
    void OpenSertUrlExecute();
    void CopySertUrlExecute();

    // Sort field and direction of the first marked lines column (empty when none).
    QString SortField(bool *Desc = nullptr) const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildHeader(QWidget *Panel);
    void BuildDocPage();
    void BuildLinePage();
    void BuildGoodsPage();
    void OpenLookups();
    // Opens the header of invoice ID, or appends a new one; errors logged under Routine.
    bool OpenHeader(int ID, bool New, const QString &Routine);
    void LineFieldChange(TIBField &Field);
    // Before the line is saved: false, after telling it aloud, when a value of the line or the
    // invoice's total would pass its bound.
    bool LineWithinBounds();
    // Before the invoice is saved, its edits posted: false, after telling it aloud, when its total
    // passes the bound.
    bool TotalWithinBound();
    void TabSheet2Show();
    void TabSheet3Show();
    void FormClose();
    bool Editing(TIBDataSet *DataSet) const;
    void ReportError(const QString &Routine, const std::exception &e);
    // A save refused: another workstation's deletion, change or hold in plain words, else ReportError.
    void ReportSaveError(const std::exception &e);
    TDBLinks *FHeaderLinks;
    TDBLinks *FLineLinks;
    QList<QWidget *> FEnterNext;
};

extern QPointer<TNaklDocForm> NaklDocForm;

// The settings window, docked in the main window: the workstation's setup.ini settings and two
// database-wide values, receiving points, suppliers, markup scales and the common mailbox.
#pragma once
#include "core/DockedForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDBGrid;
class TIBDataSet;

class TSetUpForm : public TDockedForm {
    Q_OBJECT
public:
    // CreateDocked: borderless and client-aligned inside Parent, which owns the editors it opens.
    TSetUpForm(QWidget *Owner, QWidget *Parent);
    ~TSetUpForm() override;

    // Only Modified (the general page) counts; the mail page plays no part in the close question.
    bool IsChanged() const override { return Modified; }

    QWidget *ParentControl;

    enum { GeneralPage, PointsPage, SuppliersPage, ScalesPage, MailPage };
    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4, *TabSheet5;

    // Lists: points, suppliers and scales on the read transaction; senders on the window's own.
    TIBDataSet *IBQueryPoints;
    TIBDataSet *IBQuerySuppliers;
    TIBDataSet *IBQueryScale;
    TIBDataSet *IBQuerySuppliers2;

    // General page.
    QLineEdit *EditDBConnectionString;
    QToolButton *SpeedButtonDBFile;
    QLineEdit *EditDBFilesPath;
    QToolButton *SpeedButtonDBFilesPath;
    QLineEdit *EditMaxRecordCount;
    QLineEdit *EditDefComment;
    QCheckBox *CheckBoxNoOnLine;
    QCheckBox *CheckBoxBlinkingEnabled;
    QCheckBox *CheckBoxNoEnterPress;
    QCheckBox *CheckBoxCheckRest;
    QCheckBox *CheckBoxOrderDocCommit;
    QCheckBox *CheckBoxCheckMinPack;
    QCheckBox *CheckBoxCheckSaleByAmount;
    QComboBox *ComboBoxPriceFontSize;
    QLineEdit *EditMAutoNews;
    QLineEdit *EditMAutoSrok;
    QCheckBox *CheckBoxDeffShowButton;
    QCheckBox *CheckBoxNaklDocNoCalkImport;
    QLineEdit *EditClearDBDays;
    QComboBox *ComboBoxProceRound;
    QCheckBox *CheckBoxMainfsStayOnTop;
    QCheckBox *CheckBoxDownLoadInfoMessage;
    QCheckBox *CheckBoxInNomToLabels;
    QCheckBox *CheckBoxSortNakl;
    QCheckBox *CheckBoxShowActionLine;
    QCheckBox *CheckBoxShowVidalSearch;
    QPushButton *BitBtnClearWords;
    QPushButton *BitBtnFullClear; // hidden
    QPushButton *BitBtnSaveGeneral;

    // Points page.
    QToolButton *ToolButtonPointNew, *ToolButtonPointEdit, *ToolButtonPointDelete;
    TDBGrid *DBGridEh1;
    // Suppliers page.
    QToolButton *ToolButtonSupplierEdit, *ToolButtonSupplierColumns;
    TDBGrid *DBGridEh3;
    // Scales page.
    QToolButton *ToolButtonScaleNew, *ToolButtonScaleEdit, *ToolButtonScaleDelete;
    TDBGrid *DBGridEh2;
    // Mail page.
    QLineEdit *EditMailFromAddr;
    QLineEdit *EditMailPop3Host;
    QLineEdit *EditMailSmtpHost;
    QLineEdit *EditMailUserName;
    QLineEdit *EditMailPassword;
    QCheckBox *CheckBoxDeleteOnServer;
    QLineEdit *EditMailPop3Port;
    QLineEdit *EditMailSmtpPort;
    TDBGrid *DBGridEh4;
    QPushButton *BitBtnSaveMail;

    void FormShow();
    // Makes a page active as a click on its tab does (asking first when it has unsaved changes);
    // false when the page stays.
    bool SetActivePage(int Page);
    int ActivePage() const { return FActivePage; }

    void LoadGeneralPage();
    void BitBtnSaveGeneralClick();
    void SpeedButtonDBFileClick();
    void SpeedButtonDBFilesPathClick();
    void BitBtnClearWordsClick();
    void BitBtnFullClearClick();

    void OpenPoints();
    void PointNewClick();
    void PointEditClick();
    void PointDeleteClick();

    void OpenSuppliers();
    void SupplierEditClick();
    void SupplierColumnsClick();

    void OpenScales();
    void ScaleNewClick();
    void ScaleEditClick();
    void ScaleDeleteClick();

    void LoadMailPage();
    void BitBtnSaveMailClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildGeneralPage();
    void BuildPointsPage();
    void BuildSuppliersPage();
    void BuildScalesPage();
    void BuildMailPage();
    void PageControl1Change(int Index);
    void PageShow(int Page);
    bool PageHasChanges() const;
    bool MailChanged() const;
    void SetModified();
    static void Reopen(TIBDataSet *DataSet);
    static void ReopenAt(TIBDataSet *DataSet, int ID);
    static QVariant CurrentID(TIBDataSet *DataSet);

    int FActivePage = GeneralPage;
    bool FLoading = false;
    bool FSwitching = false;
    bool FShownOnce = false;
};

// The open settings window, or null.
extern TSetUpForm *SetUpForm;

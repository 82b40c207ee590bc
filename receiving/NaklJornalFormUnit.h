// The invoice journal: the received invoices of a period, by receiving point and supplier, from
// which invoices are created, opened, deleted and the register printed. Its filters live in GlobalVars.
#pragma once
#include "core/DockedForm.h"

#include <QDate>
#include <QPointer>

class QAction;
class QComboBox;
class QDateEdit;
class QToolButton;
class TDBGrid;
class TIBDataSet;
class TJornalFilter;

class TNaklJornalForm : public TDockedForm {
    Q_OBJECT
public:
    // CreateDocked: borderless and client-aligned inside Parent; the grid layout is restored.
    TNaklJornalForm(QWidget *Owner, QWidget *Parent);
    ~TNaklJornalForm() override;

    QWidget *ParentControl;
    bool Loading = false;

    bool Init() override;
    void RefreshJornal();
    void LocateNakl(int ID);
    bool FormCloseQuery() override;


    // Handlers given to the documents the journal opens.
    void DocClosed();
    void DocShown();

    TIBDataSet *IBQueryJornal;
    QWidget *PanelJornal; // everything of the journal; hidden while a document covers it
    TDBGrid *DBGridEh1;
    TJornalFilter *FilterPanel;
    // The filter panel's controls.
    QComboBox *DBLookupComboBoxPoints;
    QComboBox *DBLookupComboBoxSuppliers;
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QAction *CLEARSelPoint, *CLEARSelSupplier;
    QAction *ADDDoc, *EDITDoc, *DELETEDoc, *GRIGSetUp, *Print, *CloseJornal;

    void ADDDocExecute();
    void EDITDocExecute();
    void DELETEDocExecute();
    void PrintExecute();
    void CloseJornalExecute();

    // Lines of the register's page header at the left.
    QStringList RegisterHeader() const;

private:
    void OpenDoc(bool New);
    int CurrentID() const; // 0 when no row
    void ReportError(const QString &Routine, const std::exception &e);
};

extern QPointer<TNaklJornalForm> NaklJornalForm;

// The journal of order confirmations: the confirmations of a period, by receiving point and
// supplier, with their ordered, shipped and refused sums, and the lines of the current one with
// their differences. Its filters live in GlobalVars.
#pragma once
#include "core/DockedForm.h"

#include <QDate>
#include <QPointer>

class QAction;
class TDBGrid;
class TIBDataSet;
class TJornalFilter;
class TStoredSplitter;

class TRefJornalForm : public TDockedForm {
    Q_OBJECT
public:
    // CreateDocked: borderless and client-aligned inside Parent; the layouts are restored.
    TRefJornalForm(QWidget *Owner, QWidget *Parent);
    ~TRefJornalForm() override;

    QWidget *ParentControl;
    bool Loading = false;

    bool Init() override;
    void RefreshJornal();
    void RefreshLines();

    TIBDataSet *IBQueryJornal;
    TIBDataSet *IBQueryBody;
    TDBGrid *DBGridEh1; // journal
    TDBGrid *DBGridEh2; // lines
    TStoredSplitter *Splitter1;
    TJornalFilter *FilterPanel;
    QAction *DELETEDoc, *DeltaOnly, *Print, *GridSetUpJornal, *GridSetUpBody, *CloseJornal;

    void DELETEDocExecute();
    void DeltaOnlyExecute();
    void PrintExecute();
    void CloseJornalExecute();

    // The statement of the lines of document ID (bound as :ID).
    QString LinesSQL() const;

private:
    int CurrentID() const; // 0 when no row
    void ReportError(const QString &Routine, const std::exception &e, bool Show = true);
    bool FRefreshing = false;
};

extern QPointer<TRefJornalForm> RefJornalForm;

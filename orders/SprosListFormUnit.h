// Deferred demand: what customers asked for and the pharmacy did not have, with three follow-up
// flags (processed, prepaid, redeemed); entries are edited in TSprosEditForm.
#pragma once
#include "core/DataWindow.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QAction;
class QCheckBox;
class QMenu;
class TDBGrid;
class TIBDataSet;

class TSprosListForm : public QDialog, public TDataWindow {
    Q_OBJECT
public:
    using TFindHandler = std::function<void(const QString &Text, bool Replace)>;

    // On top; closing only hides it, it goes with its owner.
    explicit TSprosListForm(QWidget *Owner);
    ~TSprosListForm() override;

    void SetOnFind(TFindHandler Handler);
    void RefreshList();

    // Tool bar and grid actions.
    void AddExecute();
    void EditExecute();
    void DeleteExecute();
    void PrintExecute();
    void GridSetUpExecute();
    void ChooseExecute(); // "Выбрать": double click
    // Click on a cell of FL1, FL2 or FL3 (row 0-based): toggles the flag.
    void ToggleFlag(int Row, const QString &FieldName);
    void FillWordMenu(QMenu &Menu);
    void NotShowProcessedClick();
    void NotShowRedeemedClick();

    TDBGrid *DBGridEh1;
    TIBDataSet *IBQuerySpros;
    QCheckBox *CheckBoxProcessed; // 'Не показывать "отработан"'
    QCheckBox *CheckBoxRedeemed;  // 'Не показывать "выкуплен"'
    QAction *Add, *Edit, *Delete, *Print, *GridSetUp, *CloseList;

    // Number of words to search with on the next "Выбрать".
    int WordCount = 1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TFindHandler OnFind;
};

// The deferred-demand list while it exists, or null.
extern QPointer<TSprosListForm> SprosListForm;

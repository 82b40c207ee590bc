// The price-list window: the current rows of every active supplier beside the open order, searched
// by words, filtered by options, with retail prices from the markup scales; goods are picked into
// the order from here. The order document creates it docked into its own panel and binds it.
#pragma once
#include "core/DockedForm.h"
#include "orders/PriceCalkUnit.h"
#include "orders/PriceListQueryUnit.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTimer;
class QToolButton;
class TDBGrid;
class TExtFilterForm;
class TIBDataSet;
class TIBStoredProc;
class TIBTransaction;
class TQoGrigSearch;

class TPriceListForOrderForm : public TDockedForm {
    Q_OBJECT
public:
    // CreateDocked: the order document as Owner, its panel as Parent.
    TPriceListForOrderForm(QWidget *Owner, QWidget *Parent);
    ~TPriceListForOrderForm() override;

    // Set-up by the order document, in this order.
    void SetTransaction(TIBTransaction *Transaction);
    void SetOrder(int OrderID);
    void SetPoint(int PointID);
    void SetOnClosed(std::function<void()> Handler) { OnClosed = std::move(Handler); }

    // Writing the order's lines: the order document's AddLine and DeleteLine. When unset the window
    // calls ORDER_ADD_STRING / ORDER_DEL_STRING in its transaction itself.
    std::function<void(int SupplierID, int GoodsID, int Quantity, double Price)> OnAddLine;
    std::function<void(int LineID)> OnDeleteLine;

    int OrderID = 0;
    int PointID = 0;
    QWidget *ParentControl = nullptr;
    TIBTransaction *Transaction = nullptr;
    QStringList SupplierIDs;
    QStringList WordList;
    TPriceCalk PriceCalk;

    // Rebuilds the price query from the search text, options, suppliers and sort markers and runs it;
    // ExtCondition comes from the extended filter.
    void OnQuery(const TSqlCondition &ExtCondition = {});
    QString SupplierIDList() const { return SupplierIDs.join(QStringLiteral(", ")); }
    // The options as they stand (settings, search text, suppliers, sort markers).
    TPriceQueryOptions QueryOptions() const;

    void FilterExecute();
    void SuppliersSelectExecute();
    void GoToOrderExecute();
    void WordsExecute();
    void ExtFilterExecute();
    // Picks the current row: Digit 0 asks with the ordered quantity, 1..9 with that digit, -1 is 0.
    void PickGoods(int Digit);
    // After a pick: the current row and the supplier sums are read again.
    void RefreshAfterPick();
    void FindText(const QString &Text, bool Replace);
    static int EditDistance(const QString &A, const QString &B) { return PriceListQuery::EditDistance(A, B); }

    // Handlers.
    void Edit1Change();
    void TakeSuggestion();
    void TimerWordsTimer();
    void DataSourceWordsDataChange();
    void DBLookupComboboxEh1Change();
    void DBLookupComboboxEh2Change();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void DBNumberEditEh1Change();

    // Rows still being read after a query for the limit warning.
    bool ReadingRest() const;

    // Data.
    TIBDataSet *IBDataSetPrice;
    TIBDataSet *IBQuerySupplierList;
    TIBDataSet *IBQueryWords;
    std::unique_ptr<TIBStoredProc> ORDER_GET_STATUS;

    // Controls.
    QLineEdit *Edit1;
    QListWidget *SuffListBox;
    TDBGrid *DBGridEh1; // price rows
    TDBGrid *DBGridEh2; // order sum per supplier
    TDBGrid *DBGridEh3; // group words
    QWidget *PanelWords;
    QWidget *PanelInfo; // bottom left, beside the supplier sums
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7, *CheckBox8;
    QComboBox *DBLookupComboboxEh1, *DBLookupComboboxEh2;
    QToolButton *SpeedButton1, *SpeedButton3;
    QSpinBox *DBNumberEditEh1;
    QTimer *TimerWords;
    TQoGrigSearch *QoGrigSearch2;
    QAction *Filter, *GoodSelect, *GoToOrder, *SuppliersSelect, *Words, *ExtFilter;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void BuildColumns();
    void LoadWords();
    void LoadScales();
    void SetScale(QComboBox *Box, int ID);
    void CalcFields(TIBDataSet &DataSet);
    PriceListQuery::TPriceRow RowValues(int Row) const;
    void AddLine(int SupplierID, int GoodsID, int Quantity, double Price);
    void DeleteLine(int LineID);
    void ReopenSupplierSums();
    void ReadRestStep();
    void HideSuggestions();
    QTimer *FRestTimer;
    bool FShownOnce = false;
};

// The one instance while it exists.
extern TPriceListForOrderForm *PriceListForOrderForm;

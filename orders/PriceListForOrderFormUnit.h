// The price-list window: the current rows of every active supplier beside the open order, searched
// by words, filtered by options, with retail prices from the markup scales; goods are picked into
// the order from here. The order document creates it docked into its own panel and binds it.
#pragma once
#include <optional>
#include "core/DockedForm.h"
#include "core/grid/DBGridPrinter.h"
#include "orders/PriceCalkUnit.h"
#include "orders/PriceListQueryUnit.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSpinBox;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class TDBGrid;
class TPictureBox;
class TExtFilterForm;
class TIBDataSet;
class TIBQuery;
class TIBStoredProc;
class TIBTransaction;
class TQoGrigSearch;

// The search word of a goods name for the drug-reference searches: its leading run of digits and
// capitals, every code page 1251 byte as "%" and two upper-case hexadecimal digits.
QString DrugSearchWord(const QString &GoodsName);
// The two reference searches' addresses for an encoded word.
QString DrugSearchUrl1(const QString &EncodedWord);
QString DrugSearchUrl2(const QString &EncodedWord);

// Windows of the folders above orders that the price-list window opens; the shell sets them.
struct TPriceListHandOvers {
    // The picture window: the goods picture large, with the goods name as caption.
    std::function<void(QWidget *Owner, const QPixmap &Picture, const QString &GoodsName)> ShowPicture;
    // The markup-scale editor on one scale, modal.
    std::function<void(QWidget *Owner, int ScaleID)> EditScale;
    // The items of the main window's reports menu, in their order.
    std::function<QList<QAction *>()> ReportItems;
};

class TPriceListForOrderForm : public TDockedForm {
    Q_OBJECT
public:
    static TPriceListHandOvers HandOvers;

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
    // ExtFilter comes from the extended filter.
    void OnQuery(const TExtFilter &ExtFilter = {});
    QString SupplierIDList() const { return SupplierIDs.join(QStringLiteral(", ")); }
    // The options as they stand (settings, search text, suppliers, sort markers).
    TPriceQueryOptions QueryOptions() const;
    // How the search's rows are read: through the word index or not (PriceListQuery::ChooseIndexWord), from the
    // counts as the connection's read-only transaction sees them.
    void ChoosePath(TPriceQueryOptions &Options);
    // Off: every search reads the rows as without the word index (the benchmark's comparison).
    bool UseWordIndex = true;
    // Set: every search runs the statement it gives, read at once (the benchmark's reference statement).
    TSqlCondition (*PlainStatement)(const TPriceQueryOptions &) = nullptr;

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

    // Information panel, status line and tools.
    void DopInfoExecute();
    void SpowSetUpPanelExecute();
    void PrintExecute();
    void GridSetUpExecute();
    void CopyToCbExecute();
    void deffectExecute();
    void SprosFormShowExecute();
    void DataSourcePriceDataChange();
    void TimerInfoTimer();
    void TimerBlinkingTimer();
    void ImageInfoDblClick();
    void Image1DblClick();
    void Image2DblClick();
    void SpeedButton2Click();
    void SpeedButton4Click();
    void AddInfoLine(const QString &Title, const QString &Text);
    void AddActionLine(const QString &Title, const QString &Text);
    static void OpenDrugSearch1(const QString &Word);
    static void OpenDrugSearch2(const QString &Word);
    // The blinking frame around the search field is showing.
    bool BlinkFrameShown() const;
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

    // Rows still being read after a query, up to the limit.
    bool ReadingRest() const;
    // The snapshot the current search reads from; it ends once every row is read.
    TIBTransaction *SearchTransaction() const { return FSearchTransaction.get(); }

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
    QToolButton *SpeedButton1, *SpeedButton3; // clear the scale pickers
    QToolButton *SpeedButton2, *SpeedButton4; // edit the picked scales
    QToolButton *SpeedButton5;                // column set-up
    QWidget *PanelOptions;
    QToolBar *ToolBar1;
    QToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4, *ToolButton5, *ToolButton6, *ToolButton7,
        *ToolButton8;
    QMenu *DefPopupMenu, *PricePopupMenu;
    // Status line under the grid.
    QLabel *Image1, *Image2, *Label3;
    // Information panel.
    QWidget *Panel1;
    TPictureBox *ImageInfo;
    QTextEdit *RichEdit1;
    QTimer *TimerInfo, *TimerBlinking;
    int BlinkColor = -1;
    QSpinBox *DBNumberEditEh1;
    QTimer *TimerWords;
    TQoGrigSearch *QoGrigSearch2;
    TDBGridPrinter PrintDBGridEh1;
    QAction *Filter, *GoodSelect, *GoToOrder, *SuppliersSelect, *Words, *ExtFilter;
    QAction *DopInfo, *SpowSetUpPanel, *Print, *GridSetUp, *CopyToCb, *deffect, *SprosFormShow;

    // The keys act first in the search field, its text selected.
    QWidget *KeysWidget() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void ReportQueryError(const std::exception &e);
    // A search table the start could not bring up to date, though it reads: told once per window, whether
    // the search found rows or none (they may be missing or out of date).
    void ReportUnmadeSearchTable();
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
    void BuildToolBar();
    void BuildInfoPanel();
    void BuildMenus();
    void EditScale(QComboBox *Box, bool VitalDrugs);
    void OpenDrugSearch(bool Second);
    QString CurrentText(const char *FieldName) const;
    // A snapshot of its own for the search, begun now.
    void BeginSearchTransaction();
    // The order's lines, as the order's transaction sees them, copied into the search's snapshot.
    void CopyOrderLines();
    // The rows read next in a snapshot of the search's own with the order's lines, else in the connection's
    // read-only transaction.
    void StartSearchRead(bool Snapshot);
    // The rows read again with their calculated fields (a scale changed).
    void RefreshRows();
    // Whether this search (its conditions, not its sort) is new and more rows than the limit pass it.
    bool NewSearchOverLimit(const TPriceQueryOptions &Options);
    QTimer *FRestTimer;
    std::unique_ptr<TIBTransaction> FSearchTransaction;
    // What choosing how to answer reads, kept prepared from one search to the next.
    std::unique_ptr<TIBQuery> FIndexFacts;
    // The read of the order's lines in its transaction and their copy a block at a time, kept prepared too.
    std::unique_ptr<TIBQuery> FOrderLines, FCopyLines;
    QString FDecidedSearch; // the conditions whose limit warning was decided last
    bool FUnmadeTold = false; // the window has said why its search table is not up to date
    QWidget *FBlinkFrame = nullptr;
    QAction *FToolButton8Action = nullptr;
    bool FShownOnce = false;
    // The search text of the rows a pick was made in: while the field holds it, the way back to the
    // grid returns to the picked row without searching again.
    std::optional<QString> FPickedIn;
    // Back to the grid at its row, when the search field still holds the text of the last pick.
    bool BackToPickedRow();
};

// The one instance while it exists.
extern TPriceListForOrderForm *PriceListForOrderForm;

// "Справочник товаров (в наличии)": the goods of received invoices with their current retail price,
// filtered by receiving point, supplier, manufacturer, cut-off date and name; sets a retail price by
// hand or from the history, shows a goods item's series and invoice lines, and serves as a goods picker.
#pragma once
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TDBGrid;
class TIBDataSet;
class TQoGrigSearch;

// A goods item picked: goods ID, goods name.
using TSelectGoogs = std::function<void(int GoodsID, const QString &GoodsName)>;

// What the goods list is searched with.
struct TGoodsFilter {
    int PointID = 0;      // 0: any
    int SupplierID = 0;   // 0: any
    QString ManufName;    // empty: any
    QDate CutOff;         // null: every invoice
    QString Name;         // beginning of the name, any case
};

class TGoodgDirectoryForm : public QWidget {
    Q_OBJECT
public:
    // Modeless, owned by Owner; frees itself when closed.
    explicit TGoodgDirectoryForm(QWidget *Owner);
    ~TGoodgDirectoryForm() override;

    TSelectGoogs OnSelectGoods;
    bool SingleSelect = false;

    TGoodsFilter Filter() const;
    // "Найти": reopens the list and stays on the goods item it was on.
    void Find();
    // The current goods item; 0 when none.
    int CurrentGoodsID() const;
    QString CurrentGoodsName() const;

    // Context menu.
    void ChangePriceExecute();
    void PriceHistoryExecute();
    void ShowSeriesExecute();
    void ShowDocsExecute();
    // Double click or Enter in the grid.
    void GridSelect();
    // "Печать": the header lines of the printed list.
    QStringList PrintLeftHeader() const;
    void PrintExecute();

    QComboBox *DBLookupComboBoxPoints, *DBLookupComboBoxSuppliers, *DBLookupComboBoxManuf;
    QDateEdit *DateTimePickerCut;
    QLineEdit *EditName;
    QToolButton *ClearPoint, *ClearSupplier, *ClearManuf, *ClearDate, *ClearName;
    QPushButton *ButtonFind, *ButtonPrint, *ButtonClose;
    TDBGrid *DBGridEh1;
    TQoGrigSearch *QoGrigSearch1;
    TIBDataSet *IBQueryGoods;
    QMenu *PopupMenu1;
    QAction *ChangePrice, *PriceHistory, *ShowSeries, *ShowDocs, *GridSetUp;

    // The makers' list, read at the first use of its box.
    void FillMakers();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FormShow();
    // Records Price for the current goods item and refreshes its row.
    void SetPrice(int GoodsID, double Price);
    bool FShownOnce = false;
    bool FMakersRead = false;
};

extern QPointer<TGoodgDirectoryForm> GoodgDirectoryForm;

// The goods list statement (parameters ins, inp, inm, ind, ing); with RefreshRow the one goods item
// of parameter goodsid instead of the filters.
QString GoodsDirectorySQL(bool RefreshRow = false);
// The same list read from the goods kept as those of the invoices (the same parameters): what "Найти" runs
// without a supplier or a cut-off date.
QString GoodsDirectoryKeptSQL();

// Series search: received invoice lines by a part of their drug series, optionally limited to a goods
// item, a supplier, a receiving point and vital drugs. Reads only.
#pragma once
#include <QPointer>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDBGrid;
class TIBDataSet;
class TQoGrigSearch;

class TSeryFindForm : public QWidget {
    Q_OBJECT
public:
    // Modeless, owned by Owner; frees itself when closed.
    explicit TSeryFindForm(QWidget *Owner);
    ~TSeryFindForm() override;

    int GoodsID = 0; // 0: any goods

    // Reads the supplier and point lists; false (logged and shown) when they cannot be read.
    bool Init();
    // "Искать серию".
    void FindSeryExecute();
    // A goods item picked in the goods directory.
    void GoodsSelected(int GoodsID, const QString &GoodsName);
    // "Выбрать товар" and "Очистить".
    void SelectGoodsExecute();
    void ClearGoodsExecute();
    void PrintExecute();

    QLineEdit *EditSery, *EditGoods;
    QToolButton *ButtonSelectGoods, *ButtonClearGoods;
    QComboBox *DBLookupComboBoxSuppliers, *DBLookupComboBoxPoints;
    QCheckBox *CheckBoxJVLS;
    QToolButton *FindSery;
    QPushButton *ButtonPrint, *ButtonClose;
    QAction *GridSetUp;
    TDBGrid *DBGridEh1;
    TQoGrigSearch *QoGrigSearch1;
    TIBDataSet *IBQuerySery;

    // ForGoods: the lines of the goods item :ing only, read through its index.
    static QString SearchSQL(bool ForGoods = false);
    // Characters of the series text other than the wildcards that a search without a goods item needs.
    static constexpr int ShortestSery = 3;
};

extern QPointer<TSeryFindForm> SeryFindForm;

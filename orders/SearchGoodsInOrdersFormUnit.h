// "Поиск товаров в заказах": order lines of a date range whose goods name contains a text, with
// the order, its status, receiving point, supplier, price and quantity. Reads only.
#pragma once
#include <QPointer>
#include <QWidget>

class QAction;
class QDateEdit;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TIBDataSet;
class TWordSuggest;

class TSearchGoodsInOrders : public QWidget {
    Q_OBJECT
public:
    // Modeless, owned by Owner; frees itself when closed.
    explicit TSearchGoodsInOrders(QWidget *Owner);
    ~TSearchGoodsInOrders() override;

    // "Искать".
    void SearchExecute();

    QLineEdit *Edit1;
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QPushButton *ButtonSearch, *ButtonClose;
    QAction *GridSetUp;
    TDBGrid *DBGridEh1;
    TIBDataSet *IBQuery1;
    TWordSuggest *Suggest;

    static QString SearchSQL();

protected:
    void showEvent(QShowEvent *event) override;
};

extern QPointer<TSearchGoodsInOrders> SearchGoodsInOrders;

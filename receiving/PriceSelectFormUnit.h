// "История продажных цен": the retail prices a goods item has had, oldest first; the user picks
// one, which the caller sets again as the current price.
#pragma once
#include <QDialog>

class QKeyEvent;
class QPushButton;
class TDBGrid;
class TIBDataSet;

class TPriceSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TPriceSelectForm(QWidget *Owner = nullptr);
    ~TPriceSelectForm() override;

    int GoodsID = 0;
    // The chosen row's price; valid after the window ended with OK.
    double SelectedPrice = 0;

    // Lists the history of GoodsID; true when there is at least one price. Errors are reported.
    bool init();
    // Takes the current row's price and ends the window with OK.
    void Choose();

    TIBDataSet *IBQueryPrices;
    TDBGrid *DBGridEh1;
    QPushButton *BitBtnClose;
};

// The window open for its caller, or null.
extern TPriceSelectForm *PriceSelectForm;

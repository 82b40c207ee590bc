// "Расширенный фильтр": name and manufacturer words, all of which or one of which must occur,
// applied to the price-list window's query. Stays open beside the price list.
#pragma once
#include <QDialog>

class QLineEdit;
class QToolButton;
struct TExtFilter;

class TExtFilterForm : public QDialog {
    Q_OBJECT
public:
    // Owner: the price-list window.
    explicit TExtFilterForm(QWidget *Owner);
    ~TExtFilterForm() override;

    QLineEdit *Edit1; // goods: all words
    QLineEdit *Edit2; // goods: one of the words
    QLineEdit *Edit3; // manufacturer: all words
    QLineEdit *Edit4; // manufacturer: one of the words
    QToolButton *SpeedButton1; // "Применить"
    QToolButton *SpeedButton2; // "Закрыть"

    // The filter of the four fields.
    TExtFilter Filter() const;
    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The one instance while it exists.
extern TExtFilterForm *ExtFilterForm;

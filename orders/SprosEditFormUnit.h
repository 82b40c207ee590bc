// "Спрос": one deferred-demand entry. The list fills the exchange fields, shows the dialog modally
// and on OK writes the fields back.
#pragma once
#include <QDate>
#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class TWordSuggest;

class TSprosEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TSprosEditForm(QWidget *Owner);
    ~TSprosEditForm() override;

    // Exchange fields.
    QString GoodsName;
    double Rest = 0;
    QString Coment;
    int FL1 = 0, FL2 = 0, FL3 = 0;
    QString FIO;
    QString OSZ;
    QDate InDate; // null: no date
    QStringList Words;
    // Stores the fields; false when the store was refused (and told): the dialog then stays open
    // with what was typed.
    std::function<bool()> OnSave;

    // "Ок": the controls into the fields, the fields stored (OnSave), then OK. A quantity outside its
    // column (no number, a negative, more than 999 999) is refused aloud and keeps the dialog open.
    void ButtonOkClick();

    QLineEdit *EditName, *EditRest, *EditComent, *EditFIO, *EditOSZ;
    QDateEdit *DateEditInDate;
    QCheckBox *CheckBoxFL1, *CheckBoxFL2, *CheckBoxFL3;
    QPushButton *ButtonOk, *ButtonCancel;
    TWordSuggest *Suggest;

protected:
    void showEvent(QShowEvent *event) override;
};

// The entry dialog while it is open, or null.
extern TSprosEditForm *SprosEditForm;

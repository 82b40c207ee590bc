// "Спрос": one deferred-demand entry. The list fills the exchange fields, shows the dialog modally
// and on OK writes the fields back.
#pragma once
#include <QDate>
#include <QDialog>
#include <QStringList>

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
    QDate InDate;
    QStringList Words;

    // "Ок": the controls into the fields, then OK; a quantity that is no number keeps the dialog open.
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

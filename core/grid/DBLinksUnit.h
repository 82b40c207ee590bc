// Data-aware controls of the editors and the supplier colours of their grids.
// Data-aware controls: each link shows one field of a data set's current record
// and, when the user changes the control, puts the record into editing and stores the new value.
#pragma once
#include "core/NumberReader.h"

#include <QDate>
#include <QDoubleSpinBox>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class TIBDataSet;
class TIBDatabase;
class TIBField;
class TIBTransaction;
class TDBGrid;
struct TCellParams;

// A row of a grid over suppliers: with Text the text in the supplier's COLOR, with Background
// an inactive supplier (SACTIVE = 0) on silver.
void SupplierCellColors(TDBGrid &Grid, int Row, TCellParams &Params, bool Text, bool Background);

// A date edit that may hold no date: its minimum date stands for none and shows blank.
void AllowNoDate(QDateEdit *Control);
void SetDateOrNone(QDateEdit *Control, const QDate &Date);
QDate DateOrNone(const QDateEdit *Control);

// A combo whose entries never widen its window: about Chars characters wide, however long they are.
void NarrowCombo(QComboBox *Combo, int Chars = 20);
// A lookup box over the rows of SQL (fields ID and NAME): NAME shown, ID as item data; no item
// selected afterwards; a narrow combo.
void FillLookupCombo(QComboBox *Combo, TIBDatabase *Database, TIBTransaction *Transaction, const QString &SQL);
// Selects the item of that ID; an ID of 0 or one not listed selects nothing and gives 0.
int SelectLookupID(QComboBox *Combo, int ID);
// The ID of the selected item; 0 when none is selected.
int LookupID(const QComboBox *Combo);

// A number box with up and down buttons whose typed text is read by the shared number reader and its
// column's rule: whatever is typed stays in the box until the typing ends (the box is left, or Enter);
// then a text within the rule becomes the value, one outside it is refused aloud in Russian and the
// box shows its value as before. Nothing is rounded or bounded silently: the buttons step within the
// rule, and a stored value outside it is shown as it is. Figures show the workstation's decimal mark.
class TNumberSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TNumberSpinBox(const TNumberRule &Rule, QWidget *parent = nullptr);

    const TNumberRule &Rule() const { return FRule; }
    // Shows Value as it is, outside the rule too.
    void ShowValue(double Value);
    // Ends the typing as leaving the box does: false, after refusing it aloud, when the text is
    // outside the rule.
    bool FinishTyping();

    QValidator::State validate(QString &Text, int &Pos) const override;
    double valueFromText(const QString &Text) const override;
    void fixup(QString &Text) const override;
    void stepBy(int Steps) override;

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TNumberRule FRule;
    bool FRefusing = false;
};

class TDBLinks : public QObject {
    Q_OBJECT
public:
    explicit TDBLinks(TIBDataSet *DataSet, QObject *parent = nullptr);

    // Text field; the text is stored as typed (the layer trims on read). Length limited to the column.
    // A numeric field stores the typed number (digit groups "1 234,50" too), nothing for an empty
    // text, and keeps its value while the text is no number; when the typing ends on such a text it
    // is refused aloud (an error box) and the box shows the stored value again. A Money field is
    // read by MoneyRule, shows its value through the one money format and stores it rounded to the
    // kopeck.
    void Edit(QLineEdit *Control, const QString &Field, bool Money = false);
    // Number field read by its column's rule: a text outside it (a fraction of whole units, a
    // negative, a larger value, no number) is refused as above.
    void Edit(QLineEdit *Control, const QString &Field, const TNumberRule &Rule);
    // A number box that must hold a value: an empty text typed is refused like one that is no number.
    void Required(QLineEdit *Control);
    // Before a save: false, after refusing it aloud, when a box still holds a text outside its field
    // (or a required box of a new record is empty); a number box's typing ends first.
    bool CheckTexts();
    // Date field; the edit's minimum date stands for no date and shows blank.
    void Date(QDateEdit *Control, const QString &Field);
    // Shown only.
    void Label(QLabel *Control, const QString &Field);
    // Check box storing Checked / Unchecked; ticked when the field equals Checked.
    void Check(QCheckBox *Control, const QString &Field, const QVariant &Checked, const QVariant &Unchecked);
    // Drop-down list: an item stores its item data; no item is selected when the value is none of them.
    void Combo(QComboBox *Control, const QString &Field);
    // Radio buttons of a group: the button with id i stores Values[i].
    void Radio(QButtonGroup *Group, const QString &Field, const QVariantList &Values);
    // Number box read by its rule; a whole-number rule stores integers. CheckTexts ends its typing.
    void Spin(TNumberSpinBox *Control, const QString &Field);

    // Re-reads every control from the current record.
    void Load();
    // Puts the record into editing (when browsing) and sets the field; the controls follow.
    void SetField(const QString &Field, const QVariant &Value);

private:
    void EditField(QLineEdit *Control, const QString &Field, std::optional<TNumberRule> Rule, bool Money);
    TIBField *FieldOf(const QString &Field) const;
    void AddLoader(QObject *Control, std::function<void()> Loader);
    // A change typed or clicked in Control: the control itself is not re-read meanwhile, so
    // that typing keeps its cursor and its text as typed.
    void SetFieldFrom(QObject *Control, const QString &Field, const QVariant &Value);
    struct TLoader {
        QObject *Control;
        std::function<void()> Load;
    };
    void Reload(QObject *Control);
    void Refuse(QLineEdit *Control);
    TIBDataSet *FDataSet;
    std::vector<TLoader> FLoaders;
    QHash<QObject *, QString> FRefused; // boxes holding a text that is no number, with the reason
    // The record's values before a box's typing: a refused text gives them back, the values computed
    // from its passing texts included.
    QHash<QObject *, QVariantList> FBefore;
    QSet<QObject *> FRequired;
    bool FLoading = false;
    QObject *FChanging = nullptr;
};

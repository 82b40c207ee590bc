// "Печать ценников": a list of goods items, each with a number of labels, printed as price labels
// or stickers. Filled by the invoice and order documents or picked from the goods directory.
#pragma once
#include "receiving/PFLabelsUnit.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QToolButton;

// One entry of the list.
struct TGoodsForLabels {
    int GoodsID = 0;
    QString GoodsName;
    int NaklID = 0; // invoice whose data the labels carry; 0 = none
    int Count = 1;
};

// The list text of an entry: "name ( count шт. )".
QString GoodsForLabelsText(const TGoodsForLabels &Goods);

class TGoodsListForLabelsForm : public QDialog {
    Q_OBJECT
public:
    // Modeless, centred on the main window, owned by Owner; frees itself when closed.
    explicit TGoodsListForLabelsForm(QWidget *Owner);
    ~TGoodsListForLabelsForm() override;

    // Filled from an order: its number and date, and the labels show supplier and order date.
    int OrderNom = 0;
    QDate OrderDate;
    bool FromOrder = false;

    // Appends an entry (count 1 unless given).
    void AddGoods(int GoodsID, const QString &GoodsName, int NaklID, int Count = 1);
    const QList<TGoodsForLabels> &Entries() const { return FEntries; }
    // The "Фирма:" box: the receiving point (0 or an unknown ID: none).
    void SetPointID(int PointID);
    int PointID() const;

    // Add button: the goods directory picks goods into the list.
    void AddExecute();
    // A goods item picked in the directory: asks for its invoice unless told not to.
    void GoodsSelected(int GoodsID, const QString &GoodsName);
    // An invoice chosen for a picked goods item.
    void NaklSelected(int GoodsID, const QString &GoodsName, int NaklID);
    // Delete button.
    void DeleteExecute();
    // Double click: edits the count of the selected entry.
    void EditCountExecute();
    // The label records of every entry (read transaction), sorted by supplier and goods name.
    QList<TLabelsForPtint> BuildLabels();
    // "Ценники" (mode 0) and "Этикетки" (mode 1).
    void PrintExecute(int Mode);

    QListWidget *ListBox1;
    QComboBox *DBLookupComboBoxPoint;
    QCheckBox *CheckBoxNoNakl, *CheckBoxNoPrice;
    QToolButton *ButtonAdd, *ButtonDelete;
    QPushButton *ButtonLabels, *ButtonLabels1, *ButtonClose;

private:
    // Asks for a label count, Count proposed (cancel gives it back): Count takes the answer when it is
    // a count of labels (1 to 9 999); otherwise the answer is refused aloud and Count is kept.
    void AskCount(int &Count);
    QList<TGoodsForLabels> FEntries;
};

extern QPointer<TGoodsListForLabelsForm> GoodsListForLabelsForm;

// Opens the list for a document or the main window: an open list only comes forward (Fill is not
// called); otherwise the list is created owned by Owner, Fill adds its entries and sets its point
// (and the order fields), and the list is shown. A failing Fill frees the new list and throws on.
TGoodsListForLabelsForm *OpenGoodsListForLabels(QWidget *Owner,
                                                const std::function<void(TGoodsListForLabelsForm &)> &Fill = {});

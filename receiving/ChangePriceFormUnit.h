// "Переоценка": new retail prices for the goods of one received invoice, from a markup scale per
// VAT group and one for vital drugs, typed, or taken from a goods item's price history. Everything
// happens in the window's own transaction and is kept only by "Записать".
#pragma once
#include "core/DockedForm.h"
#include "receiving/ChangePriceCalkUnit.h"

#include <QPointer>
#include <QSet>
#include <QVariant>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class TDBGrid;
class TIBDataSet;
class TIBStoredProc;

class TChangePriceForm : public TDockedForm {
    Q_OBJECT
public:
    // CreateDocked: borderless and client-aligned inside Parent; the grid layout is restored.
    TChangePriceForm(QWidget *Owner, QWidget *Parent);
    ~TChangePriceForm() override;

    int NaklID = 0;

    // Opens the invoice's lines and the scale lists and restores the groups' settings; false
    // after an error, which has been reported.
    bool init();
    bool Init() override { return init(); }
    // The keys act first on the first scale choice.
    QWidget *KeysWidget() const override;
    // Reopens the four scale lists, keeping the chosen scales.
    void RefreshScales();
    // The percent of the scale's band for Price; empty when no band encloses it or on an error.
    std::optional<double> GetScalePercent(int ScaleID, double Price);
    // The groups as chosen now: scale headers, decimals and switches.
    TRepriceGroups Groups() const;

    // One row of the top panel per group (TRepriceGroupIndex).
    struct TScaleRow {
        QLabel *Label;
        QComboBox *Combo;      // item data: the scale ID, 0 for none
        QToolButton *Clear;
        QToolButton *Show;
        QSpinBox *Decimals;
        QCheckBox *RoundUp;
        TIBDataSet *List;
    };
    TScaleRow Scales[rgCount];

    TIBDataSet *IBQueryGoods;
    TDBGrid *DBGridEh1;
    // Which scale the lines without a retail price lack; empty when none does.
    QLabel *LabelMissingScale;
    QPushButton *CALK, *GRIDSETUP, *FSAVE, *PrintGRIG, *FCLOSE;

    // The combo's scale ID (0: none) and setting it (an unknown ID sets none).
    int ScaleKey(int Group) const;
    void SetScaleKey(int Group, int ID);

    void CALKExecute();
    void FSAVEExecute();
    // Asks before unsaved prices are dropped; "Да" rolls them back and closes.
    void FCLOSEExecute();
    // Rolls back what was not saved and closes, without a question.
    void CloseWithoutSave();
    void GRIDSETUPExecute();
    void PrintGRIGExecute();
    void ScaleClearClick(int Group);
    // The chosen scale in the scale editor; without one, a new scale, chosen once it is saved.
    void ScaleShowClick(int Group);
    // "..." of "Цена отпуска": a price from the current line's history.
    void PriceFromHistory();

    // What the last calculation warned of: goods that got no new price because their scale gave no
    // percent for their price or their markup base is zero or missing; lines whose VAT rate is of no
    // group ("name (НДС 5 %)"); lines without a VAT rate a price pair can mean; goods on several lines
    // with different new prices, which got the highest.
    QStringList Unpriced;
    QStringList OtherVat;
    QStringList NoVat;
    QStringList SeveralPrices;

private:
    void BuildScaleRow(int Group, const QString &Caption, const QString &Suffix, bool Hints);
    // No scale at all to choose from.
    bool NoScales() const;
    // Why a scale gave no percent for a base price, and why a line has no base to price it from.
    QString NoPercentReason(int ScaleID, double Base) const;
    QString NoBaseReason(const TRepriceScale &Scale, const TRepriceLine &Line) const;
    // "«caption» (строк: n), ..." for the groups of Lines (rows per group) that have rows.
    QString GroupsText(const std::array<int, rgCount> &Lines) const;
    // Fills LabelMissingScale.
    void ShowMissingScales();
    void FillCombo(int Group);
    void OpenScaleList(int Group, int Key);
    void StorePrice(TIBDataSet &DataSet);
    // At "Записать": the window's new price rows take the time of the save, after every row saved
    // before it, so that the price in force is the one saved last.
    void StampSavedPrices();
    void FormClose();
    void ReportError(const QString &Function, const std::exception &e);

    bool FCalculating = false; // "Расчет" posts its lines
    QSet<int> FPricedGoods;    // goods the window gave a new price row
    std::unique_ptr<TIBStoredProc> PRICE_SET;
    std::unique_ptr<TIBStoredProc> SCALE_GET_PERCENT;
};

// The repricing window while it exists, or null.
extern TChangePriceForm *ChangePriceForm;

// Opens the repricing of a saved invoice inside Parent, covering Covered (hidden until the window
// closes); an open repricing window is only brought forward. False when it could not be opened.
bool OpenChangePrice(QWidget *Owner, QWidget *Parent, int NaklID, QWidget *Covered = nullptr);
// Closes an open repricing window as its "Закрыть" does, after the question when it holds unsaved
// prices; true when no repricing window remains open.
bool CloseChangePrice();

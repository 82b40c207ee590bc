// Editor of one markup scale: its header (name, bases, VAT switch) and its price bands.
// One editor serves one operation in a transaction of its own; only "Записать" keeps the changes.
#pragma once
#include "core/EditorFormUnit.h"

#include <QStringList>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TDBLinks;
class TIBDataSet;

class TScaleEditForm : public TEditorForm {
    Q_OBJECT
public:
    explicit TScaleEditForm(QWidget *Owner = nullptr);
    ~TScaleEditForm() override;

    // Each returns false after an error, which has been reported.
    bool OpenScale(int ID);
    bool NewScale();
    // Deletes the scale and commits at once; the editor is not shown afterwards.
    bool DeleteScale(int ID);

    int ScaleID = 0;

    TIBDataSet *IBQueryScaleHeader;
    TIBDataSet *IBQueryScaleBody;

    QLineEdit *DBEditName;
    QButtonGroup *DBRadioGroupBasePrc;
    QButtonGroup *DBRadioGroupBasePrice;
    QCheckBox *DBCheckBoxAddNds;
    TDBGrid *DBGridEh1;
    QPushButton *ButtonAddBand; // "Добавить диапазон", as Insert in the grid
    QPushButton *BitBtnSave;
    QPushButton *BitBtnClose;

    // A new band at the end, its first cell open for typing.
    void AddBand();
    // "Записать": refused, the editor left open and nothing stored, while a cell's text is refused or
    // the scale lacks a base or a band or a band a limit or percent (Faults, shown).
    void BitBtnSaveClick();
    // Why the scale could give no markup as it stands; empty when it can be stored.
    QStringList Faults() const;
    void BitBtnCloseClick();
    // Grid keys: Insert appends a band and opens its first cell, Delete removes the current one
    // after a question.
    bool GridKeyDown(QKeyEvent *event);

private:
    void OpenHeader(int ID);
    void OpenBody();
    void ShowHeader();
    std::unique_ptr<TDBLinks> FLinks;
};

// The editor open for its one operation, or null.
extern TScaleEditForm *ScaleEditForm;

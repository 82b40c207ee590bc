// Editor of one markup scale: its header (name, bases, VAT switch) and its price bands.
// One editor serves one operation in a transaction of its own; only "Записать" keeps the changes.
#pragma once
#include "core/EditorFormUnit.h"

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
    QPushButton *BitBtnSave;
    QPushButton *BitBtnClose;

    void BitBtnSaveClick();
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

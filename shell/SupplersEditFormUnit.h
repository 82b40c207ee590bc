// Editor of one supplier's row: mail modes and accounts, order file, invoice export,
// additional information, colour and activity. Works in a transaction of its own.
#pragma once
#include "core/EditorFormUnit.h"

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDBLinks;
class TIBDataSet;
class TIBQuery;
class TNumberSpinBox;

class TSupplersEditForm : public TEditorForm {
    Q_OBJECT
public:
    explicit TSupplersEditForm(QWidget *Owner = nullptr);
    ~TSupplersEditForm() override;

    // Loads the supplier; false after an error, which has been reported.
    bool EditSupplier(int ID);

    int SupplierID = 0;

    TIBDataSet *IBQuerySupplier;
    std::unique_ptr<TIBQuery> IBQueryEXPORTNAKLMODE;
    std::unique_ptr<TIBQuery> IBQueryDopInfoFormats;

    QLineEdit *DBEditID;
    QLineEdit *DBEditName;
    QComboBox *ColorBox1;
    QCheckBox *CheckBoxActive;
    QLineEdit *DBEditComment;
    QLabel *DBTextPriceDate;
    QLabel *DBTextPriceTime;
    QButtonGroup *DBRadioGroupReceive;
    QButtonGroup *DBRadioGroupSend;
    QLineEdit *DBEditZakazEmail;
    QLineEdit *DBEditCopyMail;
    QLineEdit *DBEditEmailAddr;
    QLineEdit *DBEditSmtpSrv;
    QLineEdit *DBEditPopSrv;
    QLineEdit *DBEditUser;
    QLineEdit *DBEditPass;
    QComboBox *DBLookupExportNaklMode;
    QLineEdit *DBEditExportNaklPath;
    QToolButton *SpeedButtonExportNaklPath;
    QCheckBox *DBCheckBoxExportNaklAuto;
    QComboBox *DBLookupDopInfoFormat;
    QToolButton *SpeedButtonClearDopInfoFormat;
    QLineEdit *DBEditDopInfoFileName;
    QToolButton *SpeedButtonDopInfoFileName;
    QToolButton *SpeedButtonClearDopInfoFileName;
    TNumberSpinBox *DBSpinPriority;
    TNumberSpinBox *DBSpinMinOrderCount;
    TNumberSpinBox *DBSpinMinOrderSum;
    QLineEdit *DBEditOrderExt;
    QComboBox *DBComboOrderFSep;
    QComboBox *DBComboAddManufCode;
    QPushButton *BitBtnSave;
    QPushButton *BitBtnClose;

    void BitBtnSaveClick();
    void ColorBox1Select(int Index);
    void SpeedButtonExportNaklPathClick();
    void SpeedButtonDopInfoFileNameClick();
    void SpeedButtonClearDopInfoFileNameClick();
    void SpeedButtonClearDopInfoFormatClick();

    // The record is being edited, or "Активен" differs from SACTIVE.
    bool IsChanged() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool ActiveDiffers() const;
    void FillLookup(QComboBox *Combo, TIBQuery &Query);
    void ShowColor();
    std::unique_ptr<TDBLinks> FLinks;
};

// The editor open for its one operation, or null.
extern TSupplersEditForm *SupplersEditForm;

// Editor of one receiving point with the codes under which each supplier knows it.
// Works in a transaction of its own.
#pragma once
#include "core/EditorFormUnit.h"

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TDBLinks;
class TIBDataSet;
class TIBStoredProc;

class TPointsEditForm : public TEditorForm {
    Q_OBJECT
public:
    explicit TPointsEditForm(QWidget *Owner = nullptr);
    ~TPointsEditForm() override;

    // Each returns false after an error, which has been reported.
    bool EditPoint(int ID);
    bool NewPoint();
    // Deletes the point and commits at once; the editor is not shown afterwards.
    bool DeletePoint(int ID);

    int PointID = 0;

    TIBDataSet *IBQueryPoints;
    TIBDataSet *IBQueryPointsCode;
    std::unique_ptr<TIBStoredProc> POINTS_SET_DEFAULT;

    QLineEdit *DBEditName;
    QLineEdit *DBEditComment;
    QCheckBox *CheckBoxDefault;
    QLabel *LabelCodes;
    TDBGrid *DBGridEh1;
    QPushButton *BitBtnSave;
    QPushButton *BitBtnClose;

    void BitBtnSaveClick();
    void CheckBoxDefaultClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void OpenPoint(int ID);
    std::unique_ptr<TDBLinks> FLinks;
    // The point's default flag as the database holds it in this transaction: the value read at
    // loading, then the last one POINTS_SET_DEFAULT made.
    bool FDefaultStored = false;
};

// The editor open for its one operation, or null.
extern TPointsEditForm *PointsEditForm;

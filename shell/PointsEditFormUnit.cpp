/*
 * Edits one delivery point together with its supplier codes, inside the form's own transaction, so
 * the edits become lasting only with a save. A caller makes the form, calls EditPoint or NewPoint,
 * and shows the dialog only when that returned true; DeletePoint needs no dialog and commits by
 * itself. Both loaders open the point's row and its code rows under the same id and leave that id
 * in PointID and the stored default flag in FDefaultStored, on which the check box handler relies.
 * The text boxes and the grid write through the data sets, while the default flag goes through a
 * stored procedure.
 */
#include "shell/PointsEditFormUnit.h"

#include "core/DBUnit.h"
#include "core/GlobalVarsUnit.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBStoredProc.h"
#include "core/ib/IBTransactionScope.h"
#include "core/NumberReader.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBLinksUnit.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

TPointsEditForm *PointsEditForm = nullptr;

namespace {

const char *const PointsModule = "PointsEditFormUnit";
const QString CodesCaption = QStringLiteral("Коды поставщиков");

} // namespace

TPointsEditForm::TPointsEditForm(QWidget *Owner) : TEditorForm(Owner)
{
    setObjectName(QStringLiteral("PointsEditForm"));

    // DEFAULTPOINT is read here but is missing from the insert and update statements below: in
    // this form the flag changes only through POINTS_SET_DEFAULT.
    IBQueryPoints = NewDataSet(QStringLiteral(
        "select points.id, points.name, points.comment, points.DEFAULTPOINT from points "
        "where (points.id = :inid) order by points.name"));
    IBQueryPoints->InsertSQL = QStringLiteral("insert into points (ID, NAME, COMMENT) values (:ID, :NAME, :COMMENT)");
    IBQueryPoints->ModifySQL =
        QStringLiteral("update points set ID = :ID, NAME = :NAME, COMMENT = :COMMENT where ID = :OLD_ID");
    IBQueryPoints->DeleteSQL = QStringLiteral("delete from points where ID = :OLD_ID");
    IBQueryPoints->RefreshSQL = QStringLiteral("Select * from points where ID = :ID");
    // NewPoint reads ID right after Append, before anything is saved, so it depends on the
    // generator having filled the field by then.
    IBQueryPoints->GeneratorField.FieldName = QStringLiteral("ID");
    IBQueryPoints->GeneratorField.Generator = QStringLiteral("GEN_POINTS_ID");

    // The outer join keeps a code row even when its supplier is missing. The alias psactive tells
    // the switch of the code row from the supplier's own sactive.
    IBQueryPointsCode = NewDataSet(QStringLiteral(
        "select pointscode.id, pointscode.pointid, pointscode.supplierid, supplier.name suppliername, "
        "pointscode.code1, pointscode.code2, pointscode.sactive psactive, supplier.sactive, supplier.color "
        "from pointscode left outer join supplier on (pointscode.supplierid = supplier.id) "
        "where (pointscode.pointid = :inid) order by supplier.name"));
    // There is no insert or delete statement for the codes: this editor changes the two codes and
    // the switch of rows that already exist. The parameter is called PSACTIVE because that is the
    // field's alias in the select.
    IBQueryPointsCode->ModifySQL = QStringLiteral(
        "update pointscode set CODE1 = :CODE1, CODE2 = :CODE2, pointscode.sactive = :PSACTIVE where ID = :OLD_ID");
    // It returns the same columns as the main select, joined supplier fields included, so a
    // refreshed row loses none of what the grid shows.
    IBQueryPointsCode->RefreshSQL = QStringLiteral(
        "select pointscode.id, pointscode.pointid, pointscode.supplierid, supplier.name suppliername, "
        "pointscode.code1, pointscode.code2, pointscode.sactive psactive, supplier.sactive, supplier.color "
        "from pointscode left outer join supplier on (pointscode.supplierid = supplier.id) "
        "where pointscode.id = :ID");

    // Bound to the form's transaction, so a change of the default flag is kept or dropped together
    // with the other edits.
    POINTS_SET_DEFAULT = std::make_unique<TIBStoredProc>(&DBModule->IBDatabase, IBTransactionRW.get(),
                                                         QStringLiteral("POINTS_SET_DEFAULT"));

    DBEditName = new QLineEdit(this);
    DBEditName->setObjectName(QStringLiteral("DBEditName"));
    DBEditComment = new QLineEdit(this);
    DBEditComment->setObjectName(QStringLiteral("DBEditComment"));
    CheckBoxDefault = new QCheckBox(QStringLiteral("Использовать по умолчанию (основной получатель)"), this);
    CheckBoxDefault->setObjectName(QStringLiteral("CheckBoxDefault"));
    LabelCodes = new QLabel(CodesCaption, this);
    LabelCodes->setObjectName(QStringLiteral("LabelCodes"));
    QFont bold = LabelCodes->font();
    bold.setBold(true);
    LabelCodes->setFont(bold);

    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->SetDataSet(IBQueryPointsCode);
    DBGridEh1->SetReadOnly(false);
    // The name comes from the joined supplier table and is not part of the update statement, hence
    // read-only.
    DBGridEh1->AddColumn(QStringLiteral("SUPPLIERNAME"), QStringLiteral("Поставщик"), 250).ReadOnly = true;
    // A client code is whole and not negative: a text outside that is refused aloud, never rounded.
    DBGridEh1->AddColumn(QStringLiteral("CODE1"), QStringLiteral("Код"), 80).Rule = WholeRule;
    DBGridEh1->AddColumn(QStringLiteral("CODE2"), QStringLiteral("Доп. Код"), 80).Rule = WholeRule;
    TDBGridColumn &on = DBGridEh1->AddColumn(QStringLiteral("PSACTIVE"), QStringLiteral("Вкл"), 32);
    on.CheckBox = true;
    on.CheckedValue = 1;
    on.UncheckedValue = 0;
    DBGridEh1->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &, TCellParams &params) {
        SupplierCellColors(grid, row, params, true, true);
    };
    QFont titles = DBGridEh1->horizontalHeader()->font();
    titles.setBold(true);
    DBGridEh1->horizontalHeader()->setFont(titles);
    DBGridEh1->setMinimumSize(460, 220);

    CreateButtons(BitBtnSave, BitBtnClose);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Наименование:"), this), 0, 0);
    fields->addWidget(DBEditName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Примечание:"), this), 1, 0);
    fields->addWidget(DBEditComment, 1, 1);
    fields->addWidget(CheckBoxDefault, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtnSave);
    buttons->addWidget(BitBtnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(LabelCodes);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(buttons);

    FLinks = std::make_unique<TDBLinks>(IBQueryPoints);
    FLinks->Edit(DBEditName, QStringLiteral("NAME"));
    FLinks->Edit(DBEditComment, QStringLiteral("COMMENT"));

    connect(BitBtnSave, &QPushButton::clicked, this, &TPointsEditForm::BitBtnSaveClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &TPointsEditForm::BitBtnCloseClick);
    // clicked comes from the user and not from setChecked, so loading a point or putting the tick
    // back does not run the procedure.
    connect(CheckBoxDefault, &QCheckBox::clicked, this, &TPointsEditForm::CheckBoxDefaultClick);
}

TPointsEditForm::~TPointsEditForm()
{
    // The links and the grid let go of the data sets before these are deleted. The procedure goes
    // here too, while the transaction it uses, held by the base class, still exists.
    FLinks.reset();
    DBGridEh1->SetDataSet(nullptr);
    delete IBQueryPointsCode;
    delete IBQueryPoints;
    POINTS_SET_DEFAULT.reset();
    if (PointsEditForm == this)
        PointsEditForm = nullptr;
}

void TPointsEditForm::OpenPoint(int ID)
{
    // The set is closed first so that Open runs the query again with the new id.
    IBQueryPoints->Close();
    IBQueryPoints->ParamByName(QStringLiteral("inid")).SetAsInteger(ID);
    IBQueryPoints->Open();
}

bool TPointsEditForm::EditPoint(int ID)
{
    return Operation(PointsModule, QStringLiteral("EditPoint"), [&] {
        IBTransactionRW->StartTransaction();
        OpenPoint(ID);
        // The caller's list may be older than the table, so the id can be gone by now. The throw
        // makes EditPoint return false and the dialog is not shown.
        if (IBQueryPoints->IsEmpty())
            throw std::runtime_error(QStringLiteral("Точка доставки %1 не найдена").arg(ID).toStdString());
        PointID = IBQueryPoints->FieldByName(QStringLiteral("ID")).AsInteger();
        IBQueryPointsCode->Close();
        IBQueryPointsCode->ParamByName(QStringLiteral("inid")).SetAsInteger(PointID);
        IBQueryPointsCode->Open();
        // Kept beside the check box so that a later click can be compared with it and, after a
        // failure, undone.
        FDefaultStored = IBQueryPoints->FieldByName(QStringLiteral("DEFAULTPOINT")).AsInteger() == 1;
        CheckBoxDefault->setChecked(FDefaultStored);
        setWindowTitle(IBQueryPoints->FieldByName(QStringLiteral("NAME")).AsString());
    });
}

bool TPointsEditForm::NewPoint()
{
    return Operation(PointsModule, QStringLiteral("NewPoint"), [&] {
        IBTransactionRW->StartTransaction();
        // Opened with id 0 just to have an active set to append to.
        OpenPoint(0);
        IBQueryPoints->Append();
        IBQueryPoints->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Новая точка"));
        PointID = IBQueryPoints->FieldByName(QStringLiteral("ID")).AsInteger();
        IBQueryPointsCode->Close();
        IBQueryPointsCode->ParamByName(QStringLiteral("inid")).SetAsInteger(PointID);
        IBQueryPointsCode->Open();
        setWindowTitle(IBQueryPoints->FieldByName(QStringLiteral("NAME")).AsString());
        LabelCodes->setText(CodesCaption + QStringLiteral(" (ДОСТУПНЫ ПОСЛЕ СОХРАНЕНИЯ)"));
        FDefaultStored = false;
        CheckBoxDefault->setChecked(false);
        // The procedure works on a point by its id, and this one is not in the table yet.
        CheckBoxDefault->setEnabled(false);
    });
}

bool TPointsEditForm::DeletePoint(int ID)
{
    return Operation(PointsModule, QStringLiteral("DeletePoint"), [&] {
        TIBTransactionScope work(*IBTransactionRW);
        OpenPoint(ID);
        IBQueryPoints->Delete();
        // Reached only when Delete did not throw; PointID is likewise set only after the commit.
        work.Commit();
        PointID = ID;
    });
}

void TPointsEditForm::CheckBoxDefaultClick()
{
    bool ticked = CheckBoxDefault->isChecked();
    // Nothing is to be done when the box already agrees with the stored flag, or when no point is
    // loaded.
    if (ticked == FDefaultStored || !IBQueryPoints->Active())
        return;
    try {
        POINTS_SET_DEFAULT->ParamByName(QStringLiteral("IN_POINTID")).SetAsInteger(PointID);
        POINTS_SET_DEFAULT->ExecProc();
        // Set only after the call succeeded, so the catch below still finds the old value to put
        // back into the box.
        FDefaultStored = ticked;
    } catch (const std::exception &e) {
        ReportDBError(PointsModule, QStringLiteral("POINTS_SET_DEFAULT"), e, this);
        CheckBoxDefault->setChecked(FDefaultStored);
    }
}

void TPointsEditForm::BitBtnSaveClick()
{
    try {
        DBGridEh1->setCurrentIndex(QModelIndex()); // ends a cell editor, which stores its value
        SaveWork(false);
        // Comes after the save because callers take Accepted as the sign to reread their list at
        // PointID.
        done(QDialog::Accepted);
    } catch (const std::exception &e) {
        // Refused because of another workstation: the editor stays with what was typed, to try again.
        if (ReportDBError(PointsModule, QStringLiteral("save"), e, this) == EIBError::TRefusal::None)
            done(QDialog::Rejected);
    }
}

void TPointsEditForm::keyPressEvent(QKeyEvent *event)
{
    // Escape saves in this editor.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BitBtnSaveClick();
        // Returns without the base class, since QDialog would take Escape as a rejection.
        return;
    }
    QDialog::keyPressEvent(event);
}

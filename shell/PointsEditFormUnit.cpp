#include "shell/PointsEditFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBStoredProc.h"
#include "shell/DBLinksUnit.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

TPointsEditForm *PointsEditForm = nullptr;

namespace {

const char *const ModuleName = "PointsEditFormUnit";
const QString CodesCaption = QStringLiteral("Коды поставщиков");

// The point's supplier codes: the name read-only, the two codes and the "on" box editable.
class TPointsCodeModel : public QAbstractTableModel {
public:
    TPointsCodeModel(TIBDataSet *DataSet, QObject *parent) : QAbstractTableModel(parent), FDataSet(DataSet)
    {
        connect(DataSet, &TIBDataSet::dataReset, this, [this] {
            beginResetModel();
            endResetModel();
        });
        connect(DataSet, &TIBDataSet::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || !FDataSet->Active() ? 0 : FDataSet->RecordCount();
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList titles{QStringLiteral("Поставщик"), QStringLiteral("Код"),
                                        QStringLiteral("Доп. Код"), QStringLiteral("Вкл")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return titles[section];
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 1 || index.column() == 2)
            f |= Qt::ItemIsEditable;
        if (index.column() == 3)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        auto value = [&](const char *field) {
            return FDataSet->Value(index.row(), FDataSet->FieldIndex(QLatin1String(field)));
        };
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
            case 0: return value("SUPPLIERNAME");
            case 1: return role == Qt::EditRole ? QVariant(value("CODE1").toInt()) : value("CODE1");
            case 2: return role == Qt::EditRole ? QVariant(value("CODE2").toInt()) : value("CODE2");
            default: return {};
            }
        case Qt::CheckStateRole:
            if (index.column() == 3)
                return value("PSACTIVE").toInt() == 1 ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::ForegroundRole: {
            QVariant color = value("COLOR");
            return color.isValid() ? QVariant(ColorFromDB(color.toInt())) : QVariant();
        }
        case Qt::BackgroundRole: {
            QVariant active = value("SACTIVE");
            return active.isValid() && active.toInt() == 0 ? QVariant(ColorFromDB(0xC0C0C0)) : QVariant();
        }
        default: return {};
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        const char *field = nullptr;
        QVariant v = value;
        if (index.column() == 1 && role == Qt::EditRole)
            field = "CODE1";
        else if (index.column() == 2 && role == Qt::EditRole)
            field = "CODE2";
        else if (index.column() == 3 && role == Qt::CheckStateRole) {
            field = "PSACTIVE";
            v = value.toInt() == Qt::Checked ? 1 : 0;
        }
        if (!field || !FDataSet->Active())
            return false;
        try {
            // Moving to another row posts the one being edited, as in a grid.
            if (FDataSet->CurrentRow() != index.row())
                FDataSet->SetRecNo(index.row() + 1);
            FDataSet->Edit();
            FDataSet->FieldByName(QLatin1String(field)).SetValue(v);
            return true;
        } catch (const std::exception &e) {
            Dialogs::ShowError(QString::fromUtf8(e.what()));
            return false;
        }
    }

private:
    TIBDataSet *FDataSet;
};

} // namespace

TPointsEditForm::TPointsEditForm(QWidget *Owner) : QDialog(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("PointsEditForm"));
    setModal(true);

    IBTransactionRW = std::make_unique<TIBTransaction>(
        &DBModule->IBDatabase, QStringList{"read_committed", "rec_version", "nowait"});
    IBQueryPoints = new TIBDataSet(&DBModule->IBDatabase, IBTransactionRW.get(), this);
    IBQueryPoints->SelectSQL = QStringLiteral(
        "select points.id, points.name, points.comment, points.DEFAULTPOINT from points "
        "where (points.id = :inid) order by points.name");
    IBQueryPoints->InsertSQL = QStringLiteral("insert into points (ID, NAME, COMMENT) values (:ID, :NAME, :COMMENT)");
    IBQueryPoints->ModifySQL =
        QStringLiteral("update points set ID = :ID, NAME = :NAME, COMMENT = :COMMENT where ID = :OLD_ID");
    IBQueryPoints->DeleteSQL = QStringLiteral("delete from points where ID = :OLD_ID");
    IBQueryPoints->RefreshSQL = QStringLiteral("Select * from points where ID = :ID");
    IBQueryPoints->GeneratorField.FieldName = QStringLiteral("ID");
    IBQueryPoints->GeneratorField.Generator = QStringLiteral("GEN_POINTS_ID");

    IBQueryPointsCode = new TIBDataSet(&DBModule->IBDatabase, IBTransactionRW.get(), this);
    IBQueryPointsCode->SelectSQL = QStringLiteral(
        "select pointscode.id, pointscode.pointid, pointscode.supplierid, supplier.name suppliername, "
        "pointscode.code1, pointscode.code2, pointscode.sactive psactive, supplier.sactive, supplier.color "
        "from pointscode left outer join supplier on (pointscode.supplierid = supplier.id) "
        "where (pointscode.pointid = :inid) order by supplier.name");
    IBQueryPointsCode->ModifySQL = QStringLiteral(
        "update pointscode set CODE1 = :CODE1, CODE2 = :CODE2, pointscode.sactive = :PSACTIVE where ID = :OLD_ID");
    IBQueryPointsCode->RefreshSQL = QStringLiteral(
        "select pointscode.id, pointscode.pointid, pointscode.supplierid, supplier.name suppliername, "
        "pointscode.code1, pointscode.code2, pointscode.sactive psactive, supplier.sactive, supplier.color "
        "from pointscode left outer join supplier on (pointscode.supplierid = supplier.id) "
        "where pointscode.id = :ID");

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

    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    GridModel = new TPointsCodeModel(IBQueryPointsCode, this);
    DBGridEh1->setModel(GridModel);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->horizontalHeader()->setStretchLastSection(false);
    DBGridEh1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBGridEh1->setColumnWidth(3, 32);
    QFont titles = DBGridEh1->horizontalHeader()->font();
    titles.setBold(true);
    DBGridEh1->horizontalHeader()->setFont(titles);
    DBGridEh1->setMinimumSize(460, 220);

    BitBtnSave = new QPushButton(QStringLiteral("Записать"), this);
    BitBtnSave->setObjectName(QStringLiteral("BitBtnSave"));
    BitBtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));
    BitBtnSave->setAutoDefault(false);
    BitBtnClose->setAutoDefault(false);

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
    connect(CheckBoxDefault, &QCheckBox::clicked, this, &TPointsEditForm::CheckBoxDefaultClick);
}

TPointsEditForm::~TPointsEditForm()
{
    FLinks.reset();
    DBGridEh1->setModel(nullptr);
    delete GridModel;
    delete IBQueryPointsCode;
    delete IBQueryPoints;
    POINTS_SET_DEFAULT.reset();
    if (IBTransactionRW->Active())
        IBTransactionRW->Rollback();
    if (PointsEditForm == this)
        PointsEditForm = nullptr;
}

void TPointsEditForm::Fail(const QString &Function, const std::exception &e)
{
    if (IBTransactionRW->Active())
        IBTransactionRW->Rollback();
    GlobalVars->WriteErrorLog(ModuleName, Function, QString::fromUtf8(e.what()), true);
}

void TPointsEditForm::OpenPoint(int ID)
{
    IBTransactionRW->StartTransaction();
    IBQueryPoints->Close();
    IBQueryPoints->ParamByName(QStringLiteral("inid")).SetAsInteger(ID);
    IBQueryPoints->Open();
}

bool TPointsEditForm::EditPoint(int ID)
{
    try {
        OpenPoint(ID);
        if (IBQueryPoints->IsEmpty())
            throw std::runtime_error(QStringLiteral("Точка доставки %1 не найдена").arg(ID).toStdString());
        PointID = IBQueryPoints->FieldByName(QStringLiteral("ID")).AsInteger();
        IBQueryPointsCode->Close();
        IBQueryPointsCode->ParamByName(QStringLiteral("inid")).SetAsInteger(PointID);
        IBQueryPointsCode->Open();
        FDefaultStored = IBQueryPoints->FieldByName(QStringLiteral("DEFAULTPOINT")).AsInteger() == 1;
        CheckBoxDefault->setChecked(FDefaultStored);
        setWindowTitle(IBQueryPoints->FieldByName(QStringLiteral("NAME")).AsString());
        return true;
    } catch (const std::exception &e) {
        Fail(QStringLiteral("EditPoint"), e);
        return false;
    }
}

bool TPointsEditForm::NewPoint()
{
    try {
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
        CheckBoxDefault->setEnabled(false);
        return true;
    } catch (const std::exception &e) {
        Fail(QStringLiteral("NewPoint"), e);
        return false;
    }
}

bool TPointsEditForm::DeletePoint(int ID)
{
    try {
        OpenPoint(ID);
        IBQueryPoints->Delete();
        IBTransactionRW->Commit();
        PointID = ID;
        return true;
    } catch (const std::exception &e) {
        Fail(QStringLiteral("DeletePoint"), e);
        return false;
    }
}

bool TPointsEditForm::IsChanged() const
{
    auto changing = [](const TIBDataSet *ds) {
        return ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert;
    };
    return changing(IBQueryPoints) || changing(IBQueryPointsCode);
}

void TPointsEditForm::CheckBoxDefaultClick()
{
    bool ticked = CheckBoxDefault->isChecked();
    if (ticked == FDefaultStored || !IBQueryPoints->Active())
        return;
    try {
        POINTS_SET_DEFAULT->ParamByName(QStringLiteral("IN_POINTID")).SetAsInteger(PointID);
        POINTS_SET_DEFAULT->ExecProc();
        FDefaultStored = ticked;
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("POINTS_SET_DEFAULT"), QString::fromUtf8(e.what()),
                                  true);
        CheckBoxDefault->setChecked(FDefaultStored);
    }
}

void TPointsEditForm::BitBtnSaveClick()
{
    try {
        DBGridEh1->setCurrentIndex(QModelIndex()); // ends a cell editor, which stores its value
        for (TIBDataSet *ds : {IBQueryPoints, IBQueryPointsCode})
            if (ds->Active())
                ds->CheckBrowseMode();
        IBTransactionRW->Commit();
        done(QDialog::Accepted);
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(ModuleName, QStringLiteral("save"), QString::fromUtf8(e.what()), true);
        done(QDialog::Rejected);
    }
}

void TPointsEditForm::BitBtnCloseClick()
{
    if (IsChanged() &&
        !Dialogs::AskYesNo(QStringLiteral("Данные были изменен, закрыть без сохранения?"), this, QString(),
                           Dialogs::Button::No))
        return;
    done(QDialog::Rejected);
}

void TPointsEditForm::done(int r)
{
    // Leaving without "Записать" (or after a failed save) drops the editor's changes,
    // among them a default flag set meanwhile.
    if (IBTransactionRW->Active())
        IBTransactionRW->Rollback();
    QDialog::done(r);
}

void TPointsEditForm::keyPressEvent(QKeyEvent *event)
{
    // Escape saves in this editor.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BitBtnSaveClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

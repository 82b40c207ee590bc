/*
 * Edits one SCALE_HEADER row and its SCALE_BODY rows through two datasets: linked controls show
 * the header record and a grid shows the bands. OpenScale and NewScale both open the header first,
 * take ScaleID from it and then open the bands by that ID, so this order must hold. Posting a band
 * first posts a pending header and sets Modified. BitBtnSaveClick finishes pending edits, lets
 * Faults judge the result and then calls SaveWork. DeleteScale is a separate path that commits in
 * a scope of its own.
 */
#include "receiving/ScaleEditFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBLinksUnit.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBTransactionScope.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>

TScaleEditForm *ScaleEditForm = nullptr;

namespace {

const char *const ScaleModule = "ScaleEditFormUnit";

// Each list fills %1 both in the select that opens its dataset and in the one that refreshes a
// single row, so a refreshed row has the same columns as an opened one. A column added here must
// also go into the insert and update statements below, which spell their columns out.
const QString HeaderFields = QStringLiteral("ID, NAME, BASEPRC, BASEPRICE, ADDNDS");
const QString BodyFields = QStringLiteral("ID, SCALEID, DLIMIT, ULIMIT, \"PERCENT\"");

// A group box of the four base prices; the button IDs are the codes 0-3.
QButtonGroup *BaseGroup(QWidget *owner, const QString &caption, const char *name, QVBoxLayout *into)
{
    auto *box = new QGroupBox(caption, owner);
    box->setObjectName(QLatin1String(name) + QStringLiteral("Box"));
    // The button group is no widget, so it belongs to the form and not to the box. It is what the
    // header links read, while the box only shows the buttons.
    auto *group = new QButtonGroup(owner);
    group->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(box);
    // The position in this array is the stored code: 0 is the manufacturer's price with VAT, 1 the
    // same without VAT, 2 the supplier's price with VAT, 3 without. Reordering the captions would
    // change the meaning of scales already stored.
    const QString items[] = {QStringLiteral("Цена производителя с НДС "), QStringLiteral("Цена производителя без НДС"),
                             QStringLiteral("Цена поставщика с НДС"), QStringLiteral("Цена поставщика без НДС")};
    for (int code = 0; code < 4; ++code) {
        auto *b = new QRadioButton(items[code], box);
        group->addButton(b, code);
        layout->addWidget(b);
    }
    into->addWidget(box);
    return group;
}

} // namespace

TScaleEditForm::TScaleEditForm(QWidget *Owner) : TEditorForm(Owner)
{
    setObjectName(QStringLiteral("ScaleEditForm"));

    // NewDataSet prepares the header query for one row, chosen by :ins. OpenHeader supplies the
    // value.
    IBQueryScaleHeader =
        NewDataSet(QStringLiteral("select %1 from SCALE_HEADER where ID = :ins").arg(HeaderFields));
    // The insert carries the ID drawn from the generator, which the new bands already use.
    IBQueryScaleHeader->InsertSQL = QStringLiteral(
        "insert into SCALE_HEADER (ID, NAME, BASEPRC, BASEPRICE, ADDNDS) "
        "values (:ID, :NAME, :BASEPRC, :BASEPRICE, :ADDNDS)");
    // ID is left out of the update: bands refer to it through SCALEID, so a scale keeps its number
    // for life. :OLD_ID is the value the row had before the edit.
    IBQueryScaleHeader->ModifySQL = QStringLiteral(
        "update SCALE_HEADER set NAME = :NAME, BASEPRC = :BASEPRC, BASEPRICE = :BASEPRICE, ADDNDS = :ADDNDS "
        "where ID = :OLD_ID");
    IBQueryScaleHeader->DeleteSQL = QStringLiteral("delete from SCALE_HEADER where ID = :OLD_ID");
    IBQueryScaleHeader->RefreshSQL = QStringLiteral("select %1 from SCALE_HEADER where ID = :ID").arg(HeaderFields);
    IBQueryScaleHeader->GeneratorField.FieldName = QStringLiteral("ID");
    // NewScale reads ID straight after Append, before any post, so the number has to be drawn by
    // then and not when the row is inserted.
    IBQueryScaleHeader->GeneratorField.Generator = QStringLiteral("GEN_SCALE_HEADER_ID");

    // Bands come in ascending order of their lower limit, then of the upper one. A band added
    // later stands at the end until the dataset is reopened.
    IBQueryScaleBody = NewDataSet(
        QStringLiteral("select %1 from SCALE_BODY where SCALEID = :ins order by DLIMIT, ULIMIT").arg(BodyFields));
    IBQueryScaleBody->InsertSQL = QStringLiteral(
        "insert into SCALE_BODY (ID, SCALEID, DLIMIT, ULIMIT, \"PERCENT\") "
        "values (:ID, :SCALEID, :DLIMIT, :ULIMIT, :PERCENT)");
    IBQueryScaleBody->ModifySQL = QStringLiteral(
        "update SCALE_BODY set ID = :ID, SCALEID = :SCALEID, DLIMIT = :DLIMIT, ULIMIT = :ULIMIT, "
        "\"PERCENT\" = :PERCENT where ID = :OLD_ID");
    IBQueryScaleBody->DeleteSQL = QStringLiteral("delete from SCALE_BODY where ID = :OLD_ID");
    IBQueryScaleBody->RefreshSQL = QStringLiteral("select %1 from SCALE_BODY where ID = :ID").arg(BodyFields);
    IBQueryScaleBody->GeneratorField.FieldName = QStringLiteral("ID");
    IBQueryScaleBody->GeneratorField.Generator = QStringLiteral("GEN_SCALE_BODY_ID");
    // Runs ahead of each band's insert or update. In a new scale the header is still in dsInsert
    // when the first band is posted, so without this step the band would name a SCALEID that has
    // no header row yet.
    IBQueryScaleBody->BeforePost = [this](TIBDataSet &ds) {
        // A band of a new scale needs the header row stored first.
        const TDataSetState header = IBQueryScaleHeader->State();
        if (header == TDataSetState::dsInsert || header == TDataSetState::dsEdit) {
            IBQueryScaleHeader->Post();
            Modified = true;
        }
        // Only a null SCALEID is filled in, so a stored band keeps the one it has. A fresh band
        // gets ScaleID, which OpenScale or NewScale set before the bands were opened.
        TIBField &scale = ds.FieldByName(QStringLiteral("SCALEID"));
        if (scale.IsNull())
            scale.SetAsInteger(ScaleID);
    };
    IBQueryScaleBody->AfterPost = [this](TIBDataSet &) { Modified = true; };

    DBEditName = new QLineEdit(this);
    DBEditName->setObjectName(QStringLiteral("DBEditName"));
    auto *bases = new QVBoxLayout;
    // Both groups offer the same four codes but feed different fields: BASEPRC is the base the
    // markup is worked out on, BASEPRICE the base of the price itself.
    DBRadioGroupBasePrc = BaseGroup(this, QStringLiteral("База расчета наценки"), "DBRadioGroupBasePrc", bases);
    DBRadioGroupBasePrice = BaseGroup(this, QStringLiteral("База расчета цены"), "DBRadioGroupBasePrice", bases);
    DBCheckBoxAddNds = new QCheckBox(QStringLiteral("Прибавить НДС"), this);
    DBCheckBoxAddNds->setObjectName(QStringLiteral("DBCheckBoxAddNds"));
    bases->addWidget(DBCheckBoxAddNds);
    bases->addStretch(1);

    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->SetDataSet(IBQueryScaleBody);
    DBGridEh1->SetReadOnly(false);
    DBGridEh1->AddColumn(QStringLiteral("DLIMIT"), QStringLiteral("Нижний предел"), 100);
    DBGridEh1->AddColumn(QStringLiteral("ULIMIT"), QStringLiteral("Верхний предел"), 100);
    DBGridEh1->AddColumn(QStringLiteral("PERCENT"), QStringLiteral("Процен наценки"), 100);
    // The return value tells the grid whether the key has been dealt with here.
    DBGridEh1->OnKeyDown = [this](QKeyEvent *event) { return GridKeyDown(event); };
    DBGridEh1->setMinimumSize(340, 240);
    ButtonAddBand = new QPushButton(QStringLiteral("Добавить диапазон"), this);
    ButtonAddBand->setObjectName(QStringLiteral("ButtonAddBand"));
    ButtonAddBand->setToolTip(QStringLiteral("Новая строка шкалы: нижний и верхний предел цены и процент наценки "
                                             "(клавиша Insert в таблице)"));
    // In a dialog, Enter can press an auto-default button. Turning that off keeps Enter from
    // adding a band by accident.
    ButtonAddBand->setAutoDefault(false);

    CreateButtons(BitBtnSave, BitBtnClose);

    auto *name = new QHBoxLayout;
    name->addWidget(new QLabel(QStringLiteral("Наименование:"), this));
    name->addWidget(DBEditName, 1);
    auto *bands = new QVBoxLayout;
    bands->addWidget(DBGridEh1, 1);
    auto *bandButtons = new QHBoxLayout;
    bandButtons->addWidget(ButtonAddBand);
    bandButtons->addStretch(1);
    bands->addLayout(bandButtons);
    auto *middle = new QHBoxLayout;
    middle->addLayout(bases);
    middle->addLayout(bands, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtnSave);
    buttons->addWidget(BitBtnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(name);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);

    // The controls edit the header's current record.
    FLinks = std::make_unique<TDBLinks>(IBQueryScaleHeader);
    FLinks->Edit(DBEditName, QStringLiteral("NAME"));
    // These values pair with the button IDs given in BaseGroup, so code 2 in the field checks the
    // third button and the other way round. The two lists must change together.
    const QVariantList codes = {0, 1, 2, 3};
    FLinks->Radio(DBRadioGroupBasePrc, QStringLiteral("BASEPRC"), codes);
    FLinks->Radio(DBRadioGroupBasePrice, QStringLiteral("BASEPRICE"), codes);
    // Checked is stored as 1 and unchecked as 0. NewScale writes 0 itself, so ADDNDS has a value
    // even if the box is never touched.
    FLinks->Check(DBCheckBoxAddNds, QStringLiteral("ADDNDS"), 1, 0);
    connect(ButtonAddBand, &QPushButton::clicked, this, &TScaleEditForm::AddBand);
    connect(BitBtnSave, &QPushButton::clicked, this, &TScaleEditForm::BitBtnSaveClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &TScaleEditForm::BitBtnCloseClick);
}

// The order matters. The links were built on the header dataset and would otherwise be destroyed
// after this body, when the dataset is already gone. The grid is a child widget that also outlives
// this body, so it is detached before its dataset is deleted.
TScaleEditForm::~TScaleEditForm()
{
    FLinks.reset();
    DBGridEh1->SetDataSet(nullptr);
    delete IBQueryScaleBody;
    delete IBQueryScaleHeader;
    if (ScaleEditForm == this)
        ScaleEditForm = nullptr;
}

// Closes first so that the new :ins takes effect on a fresh open. NewScale passes 0 to get an open
// dataset it can append to.
void TScaleEditForm::OpenHeader(int ID)
{
    IBQueryScaleHeader->Close();
    IBQueryScaleHeader->ParamByName(QStringLiteral("ins")).SetAsInteger(ID);
    IBQueryScaleHeader->Open();
}

// Reads ScaleID, so the caller must have set it. For a new scale the ID is fresh and the result
// starts empty.
void TScaleEditForm::OpenBody()
{
    IBQueryScaleBody->Close();
    IBQueryScaleBody->ParamByName(QStringLiteral("ins")).SetAsInteger(ScaleID);
    IBQueryScaleBody->Open();
}

// Copies the current header record into the controls and the window title. It has to be called
// after the record exists, whether fetched or appended.
void TScaleEditForm::ShowHeader()
{
    FLinks->Load();
    setWindowTitle(IBQueryScaleHeader->FieldByName(QStringLiteral("NAME")).AsString().trimmed());
}

bool TScaleEditForm::OpenScale(int ID)
{
    return Operation(ScaleModule, QStringLiteral("OpenScale"), [&] {
        StartWork();
        OpenHeader(ID);
        // A scale that is gone, for instance deleted elsewhere since the list was read, becomes an
        // error, so OpenScale returns false. The text is UTF-8, as the handlers here expect.
        if (IBQueryScaleHeader->IsEmpty())
            throw std::runtime_error(QStringLiteral("Шкала наценки %1 не найдена").arg(ID).toStdString());
        ScaleID = IBQueryScaleHeader->FieldByName(QStringLiteral("ID")).AsInteger();
        OpenBody();
        ShowHeader();
    });
}

bool TScaleEditForm::NewScale()
{
    return Operation(ScaleModule, QStringLiteral("NewScale"), [&] {
        StartWork();
        OpenHeader(0);
        // The record exists only in the dataset for now. It reaches the database when a band is
        // posted or when the editor is saved.
        IBQueryScaleHeader->Append();
        IBQueryScaleHeader->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Новая шкала наценки"));
        // BASEPRC and BASEPRICE are deliberately not preset here: they stay null until the user
        // picks them, and Faults refuses the scale until then.
        IBQueryScaleHeader->FieldByName(QStringLiteral("ADDNDS")).SetAsInteger(0);
        ScaleID = IBQueryScaleHeader->FieldByName(QStringLiteral("ID")).AsInteger();
        OpenBody();
        ShowHeader();
    });
}

bool TScaleEditForm::DeleteScale(int ID)
{
    return Operation(ScaleModule, QStringLiteral("DeleteScale"), [&] {
        // Uses a scope instead of StartWork, since there is no editing session to keep open. An
        // exception in the delete skips the commit.
        TIBTransactionScope work(*IBTransactionRW);
        OpenHeader(ID);
        // An ID that finds no row is not an error: nothing is deleted and the result is still
        // true.
        if (!IBQueryScaleHeader->IsEmpty())
            IBQueryScaleHeader->Delete();
        work.Commit();
        // Set after the commit, so a failed delete leaves the previous ScaleID in place.
        ScaleID = ID;
    });
}

// Serves both the button and the Insert key. It handles its own errors, so GridKeyDown's handler
// does not see them. The new band is not posted here and stays pending while it is typed.
void TScaleEditForm::AddBand()
{
    if (!IBQueryScaleBody->Active())
        return;
    try {
        IBQueryScaleBody->Append();
        DBGridEh1->setFocus();
        DBGridEh1->EditFirstCell(); // typing fills the new band
    } catch (const std::exception &e) {
        Dialogs::ShowError(QString::fromUtf8(e.what()), this);
    }
}

// Reads the datasets and not the controls, so pending edits must be posted first, as
// BitBtnSaveClick does. It collects every fault instead of stopping at the first, so the user sees
// the whole list at once.
QStringList TScaleEditForm::Faults() const
{
    QStringList faults;
    if (IBQueryScaleHeader->FieldByName(QStringLiteral("BASEPRC")).IsNull())
        faults << QStringLiteral("не выбрана база расчета наценки");
    if (IBQueryScaleHeader->FieldByName(QStringLiteral("BASEPRICE")).IsNull())
        faults << QStringLiteral("не выбрана база расчета цены");
    const TIBDataSet &bands = *IBQueryScaleBody;
    if (bands.RecordCount() == 0)
        faults << QStringLiteral("в шкале нет ни одного диапазона (кнопка «Добавить диапазон»)");
    const struct {
        const char *Field;
        const char *Missing;
    } columns[] = {{"DLIMIT", "нижний предел"}, {"ULIMIT", "верхний предел"}, {"PERCENT", "процент наценки"}};
    // Rows are read by index, which leaves the grid's current row alone. Numbers shown start from
    // 1: a missing ULIMIT at index 0 is reported for row 1. Presence is all that is tested, so a
    // limit of 0 counts as given.
    for (int row = 0; row < bands.RecordCount(); ++row)
        for (const auto &c : columns)
            if (!bands.Value(row, bands.FieldIndex(QLatin1String(c.Field))).isValid())
                faults << QStringLiteral("в строке %1 не указан ").arg(row + 1) + QString::fromUtf8(c.Missing);
    return faults;
}

// Returns true for a key handled here, even when the user declines the question or the list is
// empty, and false for keys left to the grid.
bool TScaleEditForm::GridKeyDown(QKeyEvent *event)
{
    if (event->modifiers() != Qt::NoModifier || !IBQueryScaleBody->Active())
        return false;
    try {
        if (event->key() == Qt::Key_Insert) {
            AddBand();
            return true;
        }
        if (event->key() == Qt::Key_Delete) {
            if (!IBQueryScaleBody->IsEmpty() &&
                Dialogs::AskYesNo(QStringLiteral("Удалить запись?"), this, QString(), Dialogs::Button::No)) {
                if (IBQueryScaleBody->State() == TDataSetState::dsInsert) {
                    IBQueryScaleBody->Cancel(); // a band not stored yet
                } else {
                    // Deleting does not go through AfterPost, so Modified is set by hand.
                    // Cancelling an unposted band above changes no stored row and leaves the flag
                    // as it was.
                    IBQueryScaleBody->Delete();
                    Modified = true;
                }
            }
            return true;
        }
    } catch (const std::exception &e) {
        // ReportRefusal gets the first chance at the error; the plain message appears only if it
        // returns false.
        if (!ReportRefusal(QStringLiteral("ScaleEditFormUnit"), QStringLiteral("GridKeyDown"), e, this))
            Dialogs::ShowError(QString::fromUtf8(e.what()), this);
        return true;
    }
    return false;
}

void TScaleEditForm::BitBtnSaveClick()
{
    try {
        // A cell whose text is refused keeps the editor open, with nothing stored.
        if (!DBGridEh1->EndEdit())
            return;
        // The header before its bands.
        IBQueryScaleHeader->CheckBrowseMode();
        // Faults runs after this so that it judges the values just typed, including a band that
        // was still being edited.
        PostEdits();
        // A scale that could give no markup is not stored.
        const QStringList faults = Faults();
        if (!faults.isEmpty()) {
            Dialogs::ShowWarning(QStringLiteral("Шкала наценки не записана:\n") + faults.join(QLatin1Char('\n')), this);
            return;
        }
        // Reached only with an empty fault list. If it throws, Modified and the dialog stay as
        // they are and the user can try again.
        SaveWork(false);
        // Cleared before done(), so that closing does not find changes still marked as unsaved.
        Modified = false;
        done(QDialog::Accepted);
    } catch (const std::exception &e) {
        // The editor stays open with its changes.
        if (!ReportRefusal(QStringLiteral("ScaleEditFormUnit"), QStringLiteral("BitBtnSaveClick"), e, this))
            Dialogs::ShowError(QString::fromUtf8(e.what()), this);
    }
}

// Modified is left untouched, unlike on the saving path, so it still tells whether anything was
// changed.
void TScaleEditForm::BitBtnCloseClick() { done(QDialog::Rejected); }

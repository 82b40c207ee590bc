/*
 * Shows the table spros in a read-only grid and writes each change through one data set. Adding
 * and editing open a TSprosEditForm whose OnSave callback posts the record while the dialog is
 * still open; deleting and flag clicks act on the list directly. These writes all pass through
 * Write, which commits or reports the failure. The two filters live in GlobalVars, and RefreshList
 * builds its query from them. When a find handler is set, a double click or the context menu
 * passes words of the goods name to it.
 */
#include "orders/SprosListFormUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/Strings.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBGridPrinter.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBDatabase.h"
#include "orders/SprosEditFormUnit.h"
#include "orders/WordSuggestUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

QPointer<TSprosListForm> SprosListForm;

namespace {
// Decides both which columns are drawn as check boxes and which clicks toggle a value. The match
// is case sensitive, so the names must be spelled as in the column list.
const QStringList FlagFields = {QStringLiteral("FL1"), QStringLiteral("FL2"), QStringLiteral("FL3")};

QString Today() { return FormatSettings().DateToStr(QDate::currentDate()); }
} // namespace

TSprosListForm::TSprosListForm(QWidget *Owner) : QDialog(Owner), TDataWindow(this)
{
    setObjectName(QStringLiteral("SprosListForm"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(900, 500);

    IBQuerySpros = NewDataSet();
    IBQuerySpros->InsertSQL = QStringLiteral(
        "insert into spros\n(ID, GOODSNAME, REST, COMENT, FL1, FL2, FL3, INDATE, FIO, OSZ)\nvalues\n"
        "(:ID, :GOODSNAME, :REST, :COMENT, :FL1, :FL2, :FL3, :INDATE, :FIO, :OSZ)");
    // The row is found by the key it had before the edit, because the set list writes ID as well.
    IBQuerySpros->ModifySQL = QStringLiteral(
        "update spros\nset\n  ID = :ID,\n  GOODSNAME = :GOODSNAME,\n  REST = :REST,\n  COMENT = :COMENT,\n"
        "  FL1 = :FL1,\n  FL2 = :FL2,\n  FL3 = :FL3,\n  INDATE = :INDATE,\n  FIO = :FIO,\n  OSZ = :OSZ\nwhere\n"
        "  ID = :OLD_ID");
    IBQuerySpros->DeleteSQL = QStringLiteral("delete from spros\nwhere\n  ID = :OLD_ID");
    IBQuerySpros->RefreshSQL = QStringLiteral("Select *\nfrom spros \nwhere\n  ID = :ID");
    // SetFields leaves ID alone; the key of a new row comes from this generator.
    IBQuerySpros->GeneratorField.FieldName = QStringLiteral("ID");
    IBQuerySpros->GeneratorField.Generator = QStringLiteral("GEN_SPROS_ID");
    StartWork();

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    Add = bar->addAction(QStringLiteral("Добавить"));
    Edit = bar->addAction(QStringLiteral("Изменить"));
    Delete = bar->addAction(QStringLiteral("Удалить"));
    Print = bar->addAction(QStringLiteral("Печать"));
    GridSetUp = bar->addAction(QStringLiteral("Настройка"));
    CloseList = bar->addAction(QStringLiteral("Закрыть"));
    CheckBoxProcessed = new QCheckBox(QStringLiteral("Не показывать \"отработан\""), this);
    CheckBoxRedeemed = new QCheckBox(QStringLiteral("Не показывать \"выкуплен\""), this);
    layout->addWidget(bar);
    // The filters under the buttons, not on their bar: a large font would put them behind its overflow.
    auto *filters = new QHBoxLayout;
    filters->addWidget(CheckBoxProcessed);
    filters->addWidget(CheckBoxRedeemed);
    filters->addStretch(1);
    layout->addLayout(filters);

    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->SetReadOnly(true);
    const QList<QPair<QString, QString>> columns = {
        {"GOODSNAME", "Наименование"}, {"REST", "Кол-во"},   {"COMENT", "Примечание"},
        {"FL1", "Об."},                {"FL2", "Предоплата"}, {"FL3", "Выкуплен"},
        {"FIO", "ФИО"},                {"INDATE", "Дата"},   {"OSZ", "Обр.связь"},
    };
    for (const auto &[field, title] : columns) {
        TDBGridColumn &c = DBGridEh1->AddColumn(field, title, field == QLatin1String("GOODSNAME") ? 250 : 80);
        // The check box is display only, since the grid is read-only; a click on it is turned into
        // an update by ToggleFlag.
        c.CheckBox = FlagFields.contains(field);
    }
    DBGridEh1->ColumnsChanged();
    DBGridEh1->SetDataSet(IBQuerySpros);
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    DBGridEh1->OnKeyDown = RecordKeys([this] { EditExecute(); }, [this] { AddExecute(); }, [this] { DeleteExecute(); });
    // The background tests run in rising order and the last match wins: with FL1 = 1 and FL3 = 1
    // the row gets the FL3 colour. Bold is independent of them and needs a quantity above 1, so 1
    // stays plain and 1.5 is bold.
    DBGridEh1->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &, TCellParams &params) {
        if (grid.FieldValue(row, QStringLiteral("FL1")).toInt() > 0)
            params.Background = ColorFromBGR(0xC0C0C0);
        if (grid.FieldValue(row, QStringLiteral("FL2")).toInt() > 0)
            params.Background = ColorFromBGR(0x008080);
        if (grid.FieldValue(row, QStringLiteral("FL3")).toInt() > 0)
            params.Background = ColorFromBGR(0x808000);
        if (grid.FieldValue(row, QStringLiteral("REST")).toDouble() > 1)
            params.Font.setBold(true);
    };
    layout->addWidget(DBGridEh1, 1);

    connect(Add, &QAction::triggered, this, &TSprosListForm::AddExecute);
    connect(Edit, &QAction::triggered, this, &TSprosListForm::EditExecute);
    connect(Delete, &QAction::triggered, this, &TSprosListForm::DeleteExecute);
    connect(Print, &QAction::triggered, this, &TSprosListForm::PrintExecute);
    connect(GridSetUp, &QAction::triggered, this, &TSprosListForm::GridSetUpExecute);
    connect(CloseList, &QAction::triggered, this, &QWidget::close);
    // The signal is clicked rather than toggled: setChecked in showEvent does not emit it, so
    // restoring the boxes causes no extra reload.
    connect(CheckBoxProcessed, &QCheckBox::clicked, this, &TSprosListForm::NotShowProcessedClick);
    connect(CheckBoxRedeemed, &QCheckBox::clicked, this, &TSprosListForm::NotShowRedeemedClick);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TSprosListForm::ChooseExecute);
    connect(DBGridEh1, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        const QString field = DBGridEh1->Column(index.column()).FieldName;
        if (FlagFields.contains(field))
            ToggleFlag(index.row(), field);
    });
    // The position arrives in viewport coordinates, hence the mapping through the viewport. The
    // menu is built anew for each request and not shown when there is nothing to offer.
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        FillWordMenu(menu);
        if (!menu.isEmpty())
            menu.exec(DBGridEh1->viewport()->mapToGlobal(at));
    });
    // Moving to another record starts the word search over with a single word.
    connect(IBQuerySpros, &TIBDataSet::currentChanged, this, [this] { WordCount = 1; });

    RestoreLayouts({DBGridEh1});
    if (Owner)
        move(Owner->window()->geometry().center() - rect().center());
}

TSprosListForm::~TSprosListForm()
{
    if (SprosListForm == this)
        SprosListForm = nullptr;
}

void TSprosListForm::SetOnFind(TFindHandler Handler) { OnFind = std::move(Handler); }

void TSprosListForm::RefreshList()
{
    // Painting is off while the data set is closed and reopened. Both ways out must turn it on
    // again, or the grid would stay frozen.
    DBGridEh1->setUpdatesEnabled(false);
    try {
        IBQuerySpros->Close();
        // A filter that is off compares with 99, which lets both 0 and 1 through, so the clause
        // keeps one shape. With only NotShowProcessed set, the test is FL1 <> 1 and FL3 <> 99: an
        // entry with FL1 = 0, FL3 = 1 stays and one with FL1 = 1 goes.
        IBQuerySpros->SelectSQL = QStringList{
            "select * ",
            "from spros",
            "where (",
            GlobalVars->NotShowProcessed ? " (FL1 <> 1)" : " (FL1 <> 99)",
            " and ",
            GlobalVars->NotShowRedeemed ? "(FL3 <> 1)" : "(FL3 <> 99)",
            ")",
            "order by spros.goodsname"}
                                      .join(QLatin1Char('\n'));
        StartWork();
        IBQuerySpros->Open();
    } catch (const std::exception &e) {
        DBGridEh1->setUpdatesEnabled(true);
        Dialogs::ShowError(DBErrorText(e), this);
        return;
    }
    DBGridEh1->setUpdatesEnabled(true);
}

void TSprosListForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show made by the program reloads the list; restoring a minimised window keeps the
    // rows and the word count.
    if (event->spontaneous())
        return;
    WordCount = 1;
    setWindowTitle(QStringLiteral("Отложенный спрос на: ") + Today());
    CheckBoxProcessed->setChecked(GlobalVars->NotShowProcessed);
    CheckBoxRedeemed->setChecked(GlobalVars->NotShowRedeemed);
    RefreshList();
}

void TSprosListForm::NotShowProcessedClick()
{
    // Stored before the reload, because RefreshList reads GlobalVars and not the check box.
    GlobalVars->NotShowProcessed = CheckBoxProcessed->isChecked();
    RefreshList();
}

void TSprosListForm::NotShowRedeemedClick()
{
    GlobalVars->NotShowRedeemed = CheckBoxRedeemed->isChecked();
    RefreshList();
}

namespace {
// Runs a write of the list and commits it retaining; a failure drops the pending edit, is told over
// Parent (a refusal between workstations in plain words) and gives false.
bool Write(TSprosListForm &Form, const QString &Function, const std::function<void()> &Work, QWidget *Parent = nullptr)
{
    try {
        Work();
        // A retaining commit makes the change permanent but keeps the transaction's context, so
        // the list need not be reopened after each write.
        Form.IBTransactionRW->CommitRetaining();
        return true;
    } catch (const std::exception &e) {
        // Work may have failed between Edit or Append and Post. Without Cancel the record would
        // stay in that state and the next action would start on a half-made edit. A failure after
        // Post leaves nothing to cancel.
        if (Form.IBQuerySpros->State() == TDataSetState::dsEdit || Form.IBQuerySpros->State() == TDataSetState::dsInsert)
            Form.IBQuerySpros->Cancel();
        // The general error is shown only if ReportRefusal did not take the case. Parent is the
        // open entry dialog when there is one, so that the message belongs to the modal window in
        // front.
        if (!ReportRefusal(QStringLiteral("SprosListFormUnit"), Function, e, Parent ? Parent : &Form))
            Dialogs::ShowError(DBErrorText(e), Parent ? Parent : &Form);
        return false;
    }
}

// The entry dialog's texts take no more than their columns hold.
void LimitTexts(TIBDataSet &Spros, TSprosEditForm &Dialog)
{
    // These two limits come from the open data set; the name and the comment have a fixed 100 in
    // the dialog. If the list is not open or the field gives no size, the edit keeps its default
    // length.
    const QList<QPair<QLineEdit *, QString>> texts = {{Dialog.EditFIO, QStringLiteral("FIO")},
                                                      {Dialog.EditOSZ, QStringLiteral("OSZ")}};
    for (const auto &[edit, field] : texts)
        if (const TIBField *f = Spros.Active() ? Spros.FindField(field) : nullptr; f && f->Size() > 0)
            edit->setMaxLength(f->Size());
}

// Copies the exchange fields into the current record. The data set must already be in insert or
// edit state, and the caller posts afterwards. A new column needs a line here as well as in
// InsertSQL and ModifySQL.
void SetFields(TIBDataSet &Q, const TSprosEditForm &F)
{
    Q.FieldByName(QStringLiteral("GOODSNAME")).SetAsString(F.GoodsName);
    Q.FieldByName(QStringLiteral("REST")).SetAsFloat(F.Rest);
    Q.FieldByName(QStringLiteral("COMENT")).SetAsString(F.Coment);
    Q.FieldByName(QStringLiteral("FL1")).SetAsInteger(F.FL1);
    Q.FieldByName(QStringLiteral("FL2")).SetAsInteger(F.FL2);
    Q.FieldByName(QStringLiteral("FL3")).SetAsInteger(F.FL3);
    Q.FieldByName(QStringLiteral("FIO")).SetAsString(F.FIO);
    Q.FieldByName(QStringLiteral("OSZ")).SetAsString(F.OSZ);
    Q.FieldByName(QStringLiteral("INDATE")).SetAsDate(F.InDate);
}
} // namespace

void TSprosListForm::AddExecute()
{
    TSprosEditForm dialog(this);
    LimitTexts(*IBQuerySpros, dialog);
    dialog.InDate = QDate::currentDate();
    // The callback holds a reference to the local dialog, which works because it is called only
    // while Exec below is running. Returning true for an empty name closes the dialog as if it had
    // been saved.
    dialog.OnSave = [this, &dialog] {
        if (dialog.GoodsName.trimmed().isEmpty())
            return true; // a nameless entry is not stored
        return Write(
            *this, QStringLiteral("AddExecute"),
            [&] {
                IBQuerySpros->Append();
                SetFields(*IBQuerySpros, dialog);
                IBQuerySpros->Post();
            },
            &dialog);
    };
    Dialogs::Exec(dialog);
}

void TSprosListForm::EditExecute()
{
    TSprosEditForm dialog(this);
    LimitTexts(*IBQuerySpros, dialog);
    // With no current record the dialog opens with the defaults of its fields: empty texts, zero
    // quantity, no flags and no date.
    if (IBQuerySpros->Active() && !IBQuerySpros->IsEmpty()) {
        auto field = [&](const char *name) -> const TIBField & {
            return IBQuerySpros->FieldByName(QString::fromLatin1(name));
        };
        dialog.GoodsName = field("GOODSNAME").AsString();
        dialog.Rest = field("REST").AsFloat();
        dialog.Coment = field("COMENT").AsString();
        dialog.FL1 = field("FL1").AsInteger();
        dialog.FL2 = field("FL2").AsInteger();
        dialog.FL3 = field("FL3").AsInteger();
        dialog.FIO = field("FIO").AsString();
        dialog.OSZ = field("OSZ").AsString();
        dialog.InDate = field("INDATE").AsDate();
    }
    dialog.OnSave = [this, &dialog] {
        return Write(
            *this, QStringLiteral("EditExecute"),
            [&] {
                // On an empty list there is nothing to edit, so OK adds the entry. Unlike
                // AddExecute, this path has no check for an empty name.
                if (IBQuerySpros->IsEmpty())
                    IBQuerySpros->Append();
                else
                    IBQuerySpros->Edit();
                SetFields(*IBQuerySpros, dialog);
                IBQuerySpros->Post();
            },
            &dialog);
    };
    Dialogs::Exec(dialog);
}

void TSprosListForm::DeleteExecute()
{
    if (!IBQuerySpros->Active() || IBQuerySpros->IsEmpty())
        return;
    // Taken before the question, which names the entry about to go.
    const QString name = IBQuerySpros->FieldByName(QStringLiteral("GOODSNAME")).AsString().trimmed();
    if (!Dialogs::AskYesNo(QStringLiteral("Удалить ") + name + QLatin1Char('?'), this))
        return;
    Write(*this, QStringLiteral("DeleteExecute"), [&] { IBQuerySpros->Delete(); });
}

void TSprosListForm::ToggleFlag(int Row, const QString &FieldName)
{
    if (!IBQuerySpros->Active() || Row < 0 || Row >= IBQuerySpros->RecordCount())
        return;
    Write(*this, QStringLiteral("ToggleFlag"), [&] {
        // Grid rows count from 0 and record numbers from 1, so row 0 is record 1. Moving there
        // first makes the clicked row the one that is edited.
        IBQuerySpros->SetRecNo(Row + 1);
        IBQuerySpros->Edit();
        TIBField &flag = IBQuerySpros->FieldByName(FieldName);
        // Values below 1 become 1 and the rest become 0: 0 gives 1, while 1 or 2 gives 0.
        flag.SetAsInteger(flag.AsInteger() < 1 ? 1 : 0);
        IBQuerySpros->Post();
    });
}

void TSprosListForm::ChooseExecute()
{
    // Without a find handler there is nowhere to send the name, so a double click edits the entry.
    if (!OnFind) {
        EditExecute();
        return;
    }
    if (!IBQuerySpros->Active() || IBQuerySpros->IsEmpty())
        return;
    // Repeated choices on one record narrow the search: for a name of three words the first passes
    // one word, the second two. The true asks the handler to replace its text, whereas the word
    // menu passes false.
    OnFind(FirstWords(IBQuerySpros->FieldByName(QStringLiteral("GOODSNAME")).AsString(), WordCount), true);
    ++WordCount;
}

void TSprosListForm::FillWordMenu(QMenu &Menu)
{
    Menu.clear();
    // Leaving the menu empty is the signal for the context menu handler to show nothing.
    if (!OnFind || !IBQuerySpros->Active() || IBQuerySpros->IsEmpty())
        return;
    const TIBField &name = IBQuerySpros->FieldByName(QStringLiteral("GOODSNAME"));
    if (name.IsNull())
        return;
    // The items call back only when one is picked, after this method has returned, so OnFind is
    // tested again there.
    AddWordItems(Menu, name.AsString(), [this](const QString &Word) {
        if (OnFind)
            OnFind(Word, false);
    });
}

void TSprosListForm::PrintExecute()
{
    TDBGridPrinter printer(DBGridEh1);
    // The date is taken at printing, while the window title keeps the day on which the list was
    // shown.
    printer.CenterHeader = {QStringLiteral("Отложенный спрос на: ") + Today()};
    printer.Preview(this);
}

void TSprosListForm::GridSetUpExecute() { ShowGridSetup(DBGridEh1); }

/*
 * Shows the shortage list from table DEFFECT, fills it from a text file or a sheet, and passes
 * goods names to a search handler set from outside. Both loads take the same path: ChooseFile
 * picks the file and may clear the table, AddString stores and commits each entry by itself,
 * RefreshList rereads the table, and TellLeftOut reports what was not stored. The grid does not
 * repaint between ChooseFile and the end of a load, so the load must switch updates on again.
 * Attempt, shared by SendCurrentRow and RowChanged, sets how many words of the current name are
 * searched for.
 */
#include "orders/DeffListFormUnit.h"

#include "core/CutLabel.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FieldReader.h"
#include "core/GlobalVarsUnit.h"
#include "core/LineSource.h"
#include "core/NumberReader.h"
#include "core/SheetReader.h"
#include "core/Strings.h"
#include "core/grid/DBGrid.h"
#include "core/grid/DBGridPrinter.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBStoredProc.h"
#include "orders/WordSuggestUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// A QPointer becomes null by itself when the window is destroyed, which matters because the window
// frees itself on closing.
QPointer<TDeffListForm> DeffListForm;

namespace {
const QString Module = QStringLiteral("TDeffListForm");

// Fields of a line of the text file: name, manufacturer, order, stock, last price, comment.
const TFieldReader &TextLineReader()
{
    // Built once, on the first call, and then shared by all loads.
    static const TFieldReader reader([] {
        TLineFormat f;
        f.Fields = {{0, QStringLiteral("Наименование")},
                    {1, QStringLiteral("Производитель")},
                    {2, QStringLiteral("Заказ"), TFieldKind::Float},
                    {3, QStringLiteral("Остаток"), TFieldKind::Float},
                    {4, QStringLiteral("Последняя цена"), TFieldKind::Money},
                    {5, QStringLiteral("Комментарий")}};
        // Stock and order may count parts of a pack.
        f.Fields[2].Rule = f.Fields[3].Rule = PackPartsRule;
        return f;
    }());
    return reader;
}
} // namespace

TDeffListForm::TDeffListForm(QWidget *Owner) : QDialog(Owner), TDataWindow(this)
{
    setObjectName(QStringLiteral("DeffListForm"));
    setWindowTitle(QStringLiteral("Дефектура"));
    // Closing deletes the window, so pointers to it must not be kept past that. Merely hiding it,
    // as ChooseFile does, does not delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    resize(800, 500);

    IBQueryDeff = NewDataSet(QStringLiteral("select *\nfrom deffect\norder by deffect.goodsname"));
    // The procedure runs in IBTransactionRW, the same transaction that AddString commits and
    // ClearTable deletes in.
    FAddProc = std::make_unique<TIBStoredProc>(&DBModule->IBDatabase, IBTransactionRW.get(),
                                               QStringLiteral("DEFFECT_ADD_STRING"));

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    Clear = bar->addAction(QStringLiteral("Очистить"));
    auto *load = new QToolButton(this);
    load->setText(QStringLiteral("Загрузить"));
    load->setToolTip(QStringLiteral("Загрузить дефектурный список из файла"));
    load->setPopupMode(QToolButton::InstantPopup);
    auto *loadMenu = new QMenu(load);
    LoadFromFile = loadMenu->addAction(QStringLiteral("Текстовый файл (TXT)"));
    LoadFromExcel = loadMenu->addAction(QStringLiteral("Файл MS Excel (XLS)"));
    load->setMenu(loadMenu);
    bar->addWidget(load);
    GridSetUp = bar->addAction(QStringLiteral("Настройка"));
    GridSetUp->setToolTip(QStringLiteral("Настройка видимости колонок"));
    Print = bar->addAction(QStringLiteral("Печать"));
    Print->setToolTip(QStringLiteral("Печать списка"));
    CloseList = bar->addAction(QStringLiteral("Закрыть"));
    CloseList->setToolTip(QStringLiteral("Закрыть список"));
    layout->addWidget(bar);

    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->SetReadOnly(true);
    const QList<QPair<QString, QString>> columns = {
        {"GOODSNAME", "Наименование"}, {"MANUFNAME", "Производитель"}, {"REST", "Остаток"},
        {"ORDER", "Заказ"},            {"LASTPRISE", "Последняя цена"}, {"GCOMMENT", "Комментарий"},
    };
    for (const auto &[field, title] : columns)
        DBGridEh1->AddColumn(field, title, field == QLatin1String("GOODSNAME") ? 250 : 90);
    DBGridEh1->SetMoneyColumns({"LASTPRISE"});
    DBGridEh1->SetDataSet(IBQueryDeff);
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Enter does the same as a double click; for other keys the handler returns false.
    DBGridEh1->OnKeyDown = [this](QKeyEvent *event) {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
            return false;
        SendCurrentRow();
        return true;
    };
    layout->addWidget(DBGridEh1, 1);

    auto *panel = new QVBoxLayout;
    LabelName = new TCutLabel(this);
    QFont bold = LabelName->font();
    bold.setBold(true);
    LabelName->setFont(bold);
    LabelManuf = new TCutLabel(this);
    LabelComment = new TCutLabel(this);
    for (QLabel *l : {LabelName, LabelManuf, LabelComment})
        panel->addWidget(l);
    layout->addLayout(panel);

    connect(Clear, &QAction::triggered, this, &TDeffListForm::ClearExecute);
    connect(LoadFromFile, &QAction::triggered, this, &TDeffListForm::LoadFromFileExecute);
    connect(LoadFromExcel, &QAction::triggered, this, &TDeffListForm::LoadFromExcelExecute);
    connect(GridSetUp, &QAction::triggered, this, &TDeffListForm::GridSetUpExecute);
    connect(Print, &QAction::triggered, this, &TDeffListForm::PrintExecute);
    connect(CloseList, &QAction::triggered, this, &QWidget::close);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TDeffListForm::SendCurrentRow);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        FillWordMenu(menu);
        // The menu stays empty when there is no current row or its name is null, and then nothing
        // pops up.
        if (!menu.isEmpty())
            menu.exec(DBGridEh1->viewport()->mapToGlobal(at));
    });
    // Both signals are needed: one comes when the current row changes, the other when the rows are
    // reloaded, and the labels and Attempt have to follow either.
    connect(IBQueryDeff, &TIBDataSet::currentChanged, this, &TDeffListForm::RowChanged);
    connect(IBQueryDeff, &TIBDataSet::dataReset, this, &TDeffListForm::RowChanged);

    // Comes after the columns have been added, since a saved layout can only be applied to columns
    // that exist.
    RestoreLayouts({DBGridEh1});
    if (Owner)
        move(Owner->window()->geometry().center() - rect().center());
}

TDeffListForm::~TDeffListForm()
{
    // Clears the global pointer only if it still points to this window, so that closing an old
    // window does not lose a newer one.
    if (DeffListForm == this)
        DeffListForm = nullptr;
}

void TDeffListForm::SetOnFind(TFindHandler Handler) { OnFind = std::move(Handler); }

bool TDeffListForm::AddString(const QString &GoodsName, const QString &ManufName, double Rest, double Order,
                              double LastPrise, const QString &GComment, QString *Why)
{
    try {
        // Texts are cut here to the column sizes, so a name of 200 characters is stored as its
        // first 150 rather than refused for its length.
        CallStoredProc(*FAddProc, {{QStringLiteral("IN_GOODSNAME"), GoodsName.left(GoodsNameSize)},
                                   {QStringLiteral("IN_MANUFNAME"), ManufName.left(ManufNameSize)},
                                   {QStringLiteral("IN_REST"), Rest},
                                   {QStringLiteral("IN_ORDER"), Order},
                                   {QStringLiteral("IN_LASTPRISE"), LastPrise},
                                   {QStringLiteral("IN_GCOMMENT"), GComment.left(CommentSize)}});
        // Each entry is committed on its own, so those already added stay when a later one fails
        // or the load breaks off.
        IBTransactionRW->CommitRetaining();
        return true;
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(Module, QStringLiteral("DEFFECT_ADD_STRING"), DBErrorText(e));
        if (Why) {
            // A refusal by the database has its own readable text, which is passed on. Any other
            // error gets a general sentence that points to the log, where the details were just
            // written.
            const auto *ib = dynamic_cast<const EIBError *>(&e);
            *Why = ib && ib->Refusal() != EIBError::TRefusal::None
                       ? ib->RefusalText()
                       : QStringLiteral("не записана в базу данных (подробности в журнале ошибок ErrorLog.txt)");
        }
        return false;
    }
}

// Closing and opening again makes the query read the table anew. Errors are not caught here; each
// caller handles them itself.
void TDeffListForm::RefreshList()
{
    StartWork();
    IBQueryDeff->Close();
    IBQueryDeff->Open();
}

// Leaves the grid's rows as they were after a successful delete, so the caller must call
// RefreshList afterwards.
bool TDeffListForm::ClearTable()
{
    try {
        StartWork();
        TIBQuery q(&DBModule->IBDatabase, IBTransactionRW.get());
        q.SetSQL(QStringLiteral("DELETE FROM DEFFECT"));
        q.ExecSQL();
        IBTransactionRW->CommitRetaining();
    } catch (const std::exception &e) {
        // The failed work is dropped before the message is shown and before the list is read
        // again.
        DropWork();
        ReportDBError(Module, QStringLiteral("ClearTable"), e, this);
        try {
            RefreshList(); // the list as it stays
        } catch (const std::exception &) {
        }
        return false;
    }
    // On Firebird 3 the first value after "RESTART WITH n" is n + 1.
    DBModule->WriteQuery(QStringLiteral("ALTER SEQUENCE GEN_DEFFECT_ID RESTART WITH 0"));
    return true;
}

void TDeffListForm::ClearExecute()
{
    if (!Dialogs::AskYesNo(QStringLiteral("Очистить текущий список товаров?"), this))
        return;
    DBGridEh1->setUpdatesEnabled(false);
    // The result is not needed: ClearTable reports its own failure, and the list is read again in
    // either case.
    ClearTable();
    try {
        RefreshList();
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), this);
    }
    // Reached after an error too, because the catch above does not return; otherwise the grid
    // would stay frozen.
    DBGridEh1->setUpdatesEnabled(true);
}

// Returns true with the grid's updates switched off, and the caller must switch them on after
// loading. When it returns false they are on, and there is nothing for the caller to undo.
bool TDeffListForm::ChooseFile(const QString &Dir, const QString &Proposal, const QString &Filter, QString &FileName)
{
    // This window stays on top of others, so it is hidden while the file dialog is open.
    hide();
    FileName = Dialogs::OpenFileName(QString(), Proposal.isEmpty() ? Dir : Proposal, Filter, parentWidget());
    show();
    if (FileName.isEmpty())
        return false;
    if (!QFileInfo::exists(FileName)) {
        Dialogs::ShowError(QStringLiteral("Файл не найден"), this);
        return false;
    }
    // Remembered before the question about clearing, so the next load starts from this file's
    // folder even if this one stops here.
    GlobalVars->DeffFileName = FileName;
    DBGridEh1->setUpdatesEnabled(false);
    // A list that could not be cleared is not loaded over.
    if (Dialogs::AskYesNo(QStringLiteral("Очистить текущий список товаров перед загрузкой?"), this) && !ClearTable()) {
        DBGridEh1->setUpdatesEnabled(true);
        return false;
    }
    return true;
}

void TDeffListForm::LoadFromFileExecute()
{
    const QString last = GlobalVars->DeffFileName;
    QString fileName;
    if (!ChooseFile(last.isEmpty() ? QString() : QFileInfo(last).absolutePath(), QString(), QString(), fileName))
        return;
    QStringList leftOut; // the lines not loaded, each with why
    try {
        TLineSource source(fileName);
        source.MaxLineLength = TDeffListForm::MaxLineLength;
        const TFieldReader &reader = TextLineReader();
        QString line;
        while (source.Next(line)) {
            const TFieldLine v = reader.Read(line, source.LineNo());
            // A line with any unreadable field is left out whole, and only its first error is
            // told. It is logged here because AddString, which logs its own failures, is not
            // reached.
            if (!v.Errors().empty()) {
                const QString why = QStringLiteral("Строка %1: %2").arg(source.LineNo()).arg(v.Errors().front().Message());
                GlobalVars->WriteErrorLog(Module, QStringLiteral("LoadFromFileExecute"), why);
                leftOut << why;
                continue;
            }
            QString why;
            // A line without a name is skipped and not counted as left out. Field 3 is passed
            // before field 2 because AddString takes the stock before the order, while the file
            // has them the other way round.
            if (!v.Text(0).isEmpty() && !AddString(v.Text(0), v.Text(1), v.Float(3), v.Float(2), v.Float(4), v.Text(5), &why))
                leftOut << QStringLiteral("Строка %1: %2").arg(source.LineNo()).arg(why);
        }
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(Module, QStringLiteral("LoadFromFileExecute"), QString::fromUtf8(e.what()), true);
    }
    // Runs after a broken load as well, so the entries stored before the error appear in the grid.
    try {
        RefreshList();
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), this);
    }
    DBGridEh1->setUpdatesEnabled(true);
    // Comes after updates are on again, so the loaded list can be seen behind the message.
    TellLeftOut(leftOut);
}

void TDeffListForm::TellLeftOut(const QStringList &LeftOut)
{
    if (LeftOut.isEmpty())
        return;
    // Told on the screen and counted, the first of them in full.
    constexpr int Shown = 20;
    QString text = QStringLiteral("Не загружено строк: %1\n").arg(LeftOut.size()) +
                   LeftOut.mid(0, Shown).join(QLatin1Char('\n'));
    // With 25 lines left out, the first 20 are listed and the tail says 5 more; with exactly 20
    // there is no tail.
    if (LeftOut.size() > Shown)
        text += QStringLiteral("\n… ещё %1 строк").arg(LeftOut.size() - Shown);
    Dialogs::ShowWarning(text, this);
}

void TDeffListForm::LoadFromExcelExecute()
{
    const QString last = GlobalVars->DeffFileName;
    const QString suffix = QFileInfo(last).suffix().toUpper();
    // The last file is proposed only if it was a sheet; after a text file, the dialog just opens
    // in its folder. The suffix is in upper case here, so "xls" matches too.
    const bool proposeLast = !last.isEmpty() && (suffix == QLatin1String("XLS") || suffix == QLatin1String("XLSX"));
    QString fileName;
    if (!ChooseFile(last.isEmpty() ? QString() : QFileInfo(last).absolutePath(), proposeLast ? last : QString(),
                    QStringLiteral("Файлы MS Excel (*.xls *.xlsx);;Все файлы (*)"), fileName))
        return;
    QStringList leftOut; // the rows not loaded, each with why
    try {
        const TSheet sheet = ReadSheet(fileName);
        // Ends at the first row whose name cell is quite empty, so rows below a gap are not read.
        // A cell holding only blanks is skipped but does not end the loop.
        for (int row = 0;; ++row) {
            const QString a = sheet.Cell(row, 0);
            const QString name = a.trimmed();
            // A cell without a digit (a title) counts 0; one with digits is read whole by its column's
            // rule, or the row is left out.
            QString why;
            // Returns the value and leaves any error in why. Only the first error of a row is
            // kept, so a bad price does not replace the message about a bad stock. The row is
            // shown counted from 1: index 4 is told as row 5.
            auto number = [&](int Column, const TNumberRule &Rule) {
                const QString cell = sheet.Cell(row, Column);
                double value = 0;
                QString error;
                if (std::any_of(cell.begin(), cell.end(), [](QChar c) { return c.isDigit(); }) &&
                    !ReadNumber(cell, Rule, value, &error) && why.isEmpty())
                    why = QStringLiteral("Строка %1: %2").arg(row + 1).arg(error);
                return value;
            };
            if (!name.isEmpty()) {
                // In the sheet the stock comes before the order, the reverse of the text file's
                // fields.
                const double rest = number(2, PackPartsRule), order = number(3, PackPartsRule),
                             price = number(4, MoneyRule);
                // AddString is called only if all three numbers could be read. Its bare reason
                // then gets the row number in front, as the reading errors already have.
                if (why.isEmpty() &&
                    !AddString(name, sheet.Cell(row, 1).trimmed(), rest, order, price, sheet.Cell(row, 5).trimmed(), &why))
                    why = QStringLiteral("Строка %1: %2").arg(row + 1).arg(why);
                if (!why.isEmpty())
                    leftOut << why;
            }
            if (a.isEmpty())
                break;
        }
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(Module, QStringLiteral("LoadFromFileExecute"),
                                  QStringLiteral("Список не загружен. ") + QString::fromUtf8(e.what()), true);
    }
    try {
        RefreshList();
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), this);
    }
    DBGridEh1->setUpdatesEnabled(true);
    TellLeftOut(leftOut);
}

void TDeffListForm::GridSetUpExecute() { ShowGridSetup(DBGridEh1); }

void TDeffListForm::PrintExecute()
{
    TDBGridPrinter printer(DBGridEh1);
    printer.CenterHeader = {QStringLiteral("Деффектурный список")};
    printer.Preview(this);
}

void TDeffListForm::SendCurrentRow()
{
    if (!IBQueryDeff->Active() || IBQueryDeff->IsEmpty())
        return;
    const TIBField &name = IBQueryDeff->FieldByName(QStringLiteral("GOODSNAME"));
    if (name.IsNull())
        return;
    // Repeated sends of one row search with 1 word of the name, then 2, then 3, until RowChanged
    // sets Attempt back to 1. True asks the handler to replace the search text; the word menu
    // passes false.
    if (OnFind)
        OnFind(FirstWords(name.AsString(), Attempt), true);
    ++Attempt;
}

void TDeffListForm::FillWordMenu(QMenu &Menu)
{
    Menu.clear();
    if (!IBQueryDeff->Active() || IBQueryDeff->IsEmpty())
        return;
    const TIBField &name = IBQueryDeff->FieldByName(QStringLiteral("GOODSNAME"));
    if (name.IsNull())
        return;
    AddWordItems(Menu, name.AsString(), [this](const QString &Word) {
        if (OnFind)
            OnFind(Word, false);
    });
}

void TDeffListForm::RowChanged()
{
    Attempt = 1;
    // With the query closed or empty there is no current record to read, so the labels keep just
    // their captions.
    const bool has = IBQueryDeff->Active() && !IBQueryDeff->IsEmpty();
    auto text = [&](const char *field) {
        return has ? IBQueryDeff->FieldByName(QString::fromLatin1(field)).AsString() : QString();
    };
    LabelName->setText(QStringLiteral("Наименование:  ") + text("GOODSNAME"));
    LabelManuf->setText(QStringLiteral("Производитель: ") + text("MANUFNAME"));
    LabelComment->setText(QStringLiteral("Комментарий:   ") + text("GCOMMENT"));
}

void TDeffListForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a closed query is opened here, so showing the window again after the file dialog does
    // not reread the list.
    if (IBQueryDeff->Active())
        return;
    // The exception is caught here because Qt does not support exceptions passing out of an event
    // handler.
    try {
        RefreshList();
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), this);
    }
}

void TDeffListForm::closeEvent(QCloseEvent *event)
{
    try {
        // Saved before the query is closed. A failure is only logged, so it cannot keep the window
        // from closing.
        SaveWork(false);
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(Module, QStringLiteral("FormClose"), DBErrorText(e));
    }
    IBQueryDeff->Close();
    QDialog::closeEvent(event);
}

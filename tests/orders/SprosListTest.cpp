// Deferred-demand list: the hide options, colours and bold rows by the flags and quantity, toggling
// flags, adding, editing and deleting through the entry dialog, and choosing words for the search.
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "database/ConnectedFixture.h"
#include "orders/SprosEditFormUnit.h"
#include "orders/SprosListFormUnit.h"
#include "orders/WordSuggestUnit.h"
#include "support/TypedInputs.h"
#include "support/Workstation.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using Dialogs::Button;
using Dialogs::Kind;

class SprosList : public ConnectedFixture {
protected:
    void SetUp() override
    {
        ConnectedFixture::SetUp();
        // name, quantity, FL1, FL2, FL3
        AddRow("Аспирин", 1, 1, 0, 0);
        AddRow("Бисопролол", 2, 0, 1, 0);
        AddRow("Цитрамон", 0.5, 1, 0, 1);
        AddRow("Диклофенак гель", 1.5, 0, 0, 0);
        AddRow("Ибупрофен", 1, QVariant(), 0, 0);
        AddRow("Йод", 3, 0, 1, 1);
        Commit();
        Vars->NotShowProcessed = false;
        Vars->NotShowRedeemed = false;
        SprosListForm = new TSprosListForm(nullptr);
        Form = SprosListForm;
        Form->show();
    }
    void TearDown() override
    {
        delete Form.data();
        ConnectedFixture::TearDown();
    }
    void AddRow(const char *name, double rest, const QVariant &fl1, int fl2, int fl3)
    {
        Exec("insert into SPROS (GOODSNAME, REST, COMENT, FL1, FL2, FL3, INDATE, FIO, OSZ) "
             "values (:N, :R, 'к', :F1, :F2, :F3, '2026-11-02', 'Иванова', '+7 900')",
             {{"N", QString::fromUtf8(name)}, {"R", rest}, {"F1", fl1}, {"F2", fl2}, {"F3", fl3}});
    }
    QStringList Names() const
    {
        QStringList out;
        for (int r = 0; r < Form->DBGridEh1->RowCount(); ++r)
            out << Form->DBGridEh1->FieldValue(r, "GOODSNAME").toString();
        return out;
    }
    int RowOf(const QString &name) const { return int(Names().indexOf(name)); }
    // The stored columns of the entry as texts: name, quantity, comment, flags, date, customer, contact.
    QStringList Stored(const QString &name)
    {
        if (Tr->Active())
            Tr->Commit();
        const auto rows = Rows("select GOODSNAME, REST, COMENT, FL1, FL2, FL3, INDATE, FIO, OSZ from SPROS "
                               "where GOODSNAME = :N",
                               {{"N", name}});
        QStringList out;
        if (!rows.isEmpty())
            for (const QVariant &v : rows.first())
                out << (v.typeId() == QMetaType::QDate ? v.toDate().toString("dd.MM.yyyy") : v.toString());
        return out;
    }
    // Answers the next entry dialog: shows it, lets Fill change its controls, then presses "Ок"
    // (or "Отменить" when Ok is false).
    void AnswerEntry(std::function<void(TSprosEditForm &)> Fill, bool Ok = true)
    {
        Script->AnswerDialog([this, Fill, Ok](QDialog &d) {
            auto &f = static_cast<TSprosEditForm &>(d);
            f.show();
            Seen = f.EditName->text() + "|" + f.EditRest->text() + "|" + f.DateEditInDate->date().toString("dd.MM.yyyy");
            Fill(f);
            (Ok ? f.ButtonOk : f.ButtonCancel)->click();
            return f.result();
        });
    }

    QPointer<TSprosListForm> Form;
    QString Seen;
};

TEST_F(SprosList, HideOptionsAndCaption)
{
    const QStringList all = {"Аспирин", "Бисопролол", "Диклофенак гель", "Йод", "Цитрамон"};
    EXPECT_EQ(Names(), all); // a null FL1 never shows
    EXPECT_EQ(Form->windowTitle(), "Отложенный спрос на: " + QDate::currentDate().toString("dd.MM.yyyy"));
    Form->CheckBoxRedeemed->click();
    EXPECT_TRUE(Vars->NotShowRedeemed);
    EXPECT_EQ(Names(), (QStringList{"Аспирин", "Бисопролол", "Диклофенак гель"}));
    Form->CheckBoxProcessed->click();
    EXPECT_TRUE(Vars->NotShowProcessed);
    EXPECT_EQ(Names(), (QStringList{"Бисопролол", "Диклофенак гель"}));
    Form->CheckBoxRedeemed->click();
    EXPECT_FALSE(Vars->NotShowRedeemed);
    EXPECT_EQ(Names(), (QStringList{"Бисопролол", "Диклофенак гель", "Йод"}));
    // Showing again takes the boxes from the settings.
    Form->hide();
    Vars->NotShowProcessed = false;
    Form->show();
    EXPECT_FALSE(Form->CheckBoxProcessed->isChecked());
    EXPECT_EQ(Names(), all);
}

TEST_F(SprosList, ColoursByFlagsAndBoldByQuantity)
{
    struct Case {
        const char *Name;
        QColor Background; // invalid: the grid's own
        bool Bold;
    } cases[] = {
        {"Аспирин", QColor(192, 192, 192), false},        // processed: silver; quantity 1
        {"Бисопролол", QColor(128, 128, 0), true},        // prepaid: olive; quantity 2
        {"Цитрамон", QColor(0, 128, 128), false},         // processed and redeemed: teal
        {"Йод", QColor(0, 128, 128), true},               // prepaid and redeemed: teal
        {"Диклофенак гель", QColor(), true},              // no flag; quantity 1.5
    };
    const QColor plain = Form->DBGridEh1->CellParams(RowOf("Диклофенак гель"), 0, false).Background;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const int row = RowOf(c.Name);
        ASSERT_GE(row, 0);
        for (int column = 0; column < Form->DBGridEh1->ColumnCount(); ++column) {
            const TCellParams p = Form->DBGridEh1->CellParams(row, column, false);
            EXPECT_EQ(p.Background, c.Background.isValid() ? c.Background : plain);
            EXPECT_EQ(p.Font.bold(), c.Bold);
        }
    }
    EXPECT_NE(plain, QColor(192, 192, 192));
    // Flag columns are check boxes.
    for (const char *f : {"FL1", "FL2", "FL3"})
        EXPECT_TRUE(Form->DBGridEh1->FindColumn(f)->CheckBox);
}

TEST_F(SprosList, ClickingAFlagCellTogglesIt)
{
    const int row = RowOf("Бисопролол");
    Form->ToggleFlag(row, "FL2");
    EXPECT_EQ(Stored("Бисопролол").value(4), "0");
    Form->ToggleFlag(row, "FL2");
    EXPECT_EQ(Stored("Бисопролол").value(4), "1");
    // A row hidden by an option after the toggle stays until the next refresh.
    Form->CheckBoxRedeemed->setChecked(true);
    Vars->NotShowRedeemed = true;
    Form->ToggleFlag(row, "FL3");
    EXPECT_EQ(Stored("Бисопролол").value(5), "1");
    EXPECT_TRUE(Names().contains("Бисопролол"));
    Form->RefreshList();
    EXPECT_FALSE(Names().contains("Бисопролол"));
    // Through the grid: a click in the FL1 column.
    const int aspirin = RowOf("Аспирин");
    const QModelIndex cell = Form->DBGridEh1->model()->index(aspirin, Form->DBGridEh1->ColumnIndex("FL1"));
    emit Form->DBGridEh1->clicked(cell);
    EXPECT_EQ(Stored("Аспирин").value(3), "0");
    const QModelIndex name = Form->DBGridEh1->model()->index(aspirin, Form->DBGridEh1->ColumnIndex("GOODSNAME"));
    emit Form->DBGridEh1->clicked(name);
    EXPECT_EQ(Stored("Аспирин").value(3), "0");
}

TEST_F(SprosList, AddEditAndDelete)
{
    // A new entry: defaults in the dialog, then stored.
    AnswerEntry([](TSprosEditForm &f) {
        f.EditName->setText("Парацетамол 500");
        f.EditRest->setText("2,5");
        f.EditComent->setText("  после обеда ");
        f.EditFIO->setText(" Петров ");
        f.EditOSZ->setText(" 8-900 ");
        f.CheckBoxFL2->setChecked(true);
    });
    Form->AddExecute();
    EXPECT_EQ(Seen, "|0|" + QDate::currentDate().toString("dd.MM.yyyy"));
    EXPECT_EQ(Stored("Парацетамол 500"), (QStringList{"Парацетамол 500", "2.5", "  после обеда", "0", "1", "0",
                                                      QDate::currentDate().toString("dd.MM.yyyy"), "Петров", "8-900"}));
    EXPECT_TRUE(Names().contains("Парацетамол 500"));
    // A name of blanks stores nothing; Cancel stores nothing.
    const int count = Count("SPROS");
    AnswerEntry([](TSprosEditForm &f) { f.EditName->setText("   "); });
    Form->AddExecute();
    AnswerEntry([](TSprosEditForm &f) { f.EditName->setText("Отменённый"); }, false);
    Form->AddExecute();
    EXPECT_EQ(Count("SPROS"), count);

    // Editing the current row: the dialog shows it; a cleared name is stored empty.
    ASSERT_TRUE(Form->IBQuerySpros->Locate("GOODSNAME", "Бисопролол"));
    AnswerEntry([](TSprosEditForm &f) {
        EXPECT_TRUE(f.CheckBoxFL2->isChecked());
        EXPECT_FALSE(f.CheckBoxFL1->isChecked());
        EXPECT_EQ(f.EditFIO->text(), "Иванова");
        f.EditRest->setText("1.2.3"); // not a number: the dialog stays open
        f.ButtonOk->click();
        EXPECT_FALSE(f.result() == QDialog::Accepted);
        f.EditRest->setText("4");
        f.DateEditInDate->setDate(QDate(2026, 12, 1));
        f.EditName->clear();
    });
    Form->EditExecute();
    EXPECT_EQ(Seen, "Бисопролол|2|02.11.2026");
    EXPECT_EQ(Stored(""), (QStringList{"", "4", "к", "0", "1", "0", "01.12.2026", "Иванова", "+7 900"}));

    // Deleting asks first.
    ASSERT_TRUE(Form->IBQuerySpros->Locate("GOODSNAME", "Йод"));
    Script->AnswerButton(Button::No);
    Form->DeleteExecute();
    EXPECT_FALSE(Stored("Йод").isEmpty());
    Script->AnswerButton(Button::Yes);
    Form->DeleteExecute();
    EXPECT_TRUE(Stored("Йод").isEmpty());
    EXPECT_EQ(Script->Texts(Kind::Question), (QStringList{"Удалить Йод?", "Удалить Йод?"}));
}

// The table of typed numbers as a requested quantity: parts of a pack are kept, anything outside 0 to
// 999 999 is refused aloud and keeps the dialog open, nothing stored.
TEST_F(SprosList, TypedQuantitiesTakeOnlyWhatTheColumnHolds)
{
    int n = 0;
    for (const QString &typed : TypedInputs) {
        SCOPED_TRACE(typed.toStdString());
        const QString name = QStringLiteral("Спрос %1").arg(++n);
        const TTypedOutcome o = TypedOutcome(typed, TColumnKind::PackParts);
        bool open = false;
        Script->AnswerDialog([&](QDialog &d) {
            auto &f = static_cast<TSprosEditForm &>(d);
            f.show();
            f.EditName->setText(name);
            f.EditRest->setText(typed);
            f.ButtonOk->click();
            open = f.isVisible();
            EXPECT_EQ(f.EditRest->text(), typed); // what was typed stays to be mended
            return f.result();
        });
        const int errors = Script->Texts(Kind::Error).size();
        Form->AddExecute();
        EXPECT_EQ(open, !o.Taken);
        EXPECT_EQ(Script->Texts(Kind::Error).mid(errors), o.Taken ? QStringList() : QStringList{o.Told});
        const QStringList stored = Stored(name);
        if (o.Taken)
            EXPECT_EQ(stored.value(1).toDouble(), o.Value());
        else
            EXPECT_TRUE(stored.isEmpty());
    }
}

// The customer's name and contact take what their columns hold; a save the database refuses keeps the
// dialog open with everything typed, and a second "Ок" stores it; an entry without a date keeps none.
TEST_F(SprosList, TextsStopAtTheirColumnsAndARefusedSaveKeepsTheDialog)
{
    ASSERT_TRUE(Form->IBQuerySpros->Locate("GOODSNAME", "Йод"));
    // Another workstation holds the row.
    Exec("update SPROS set COMENT = 'занято' where GOODSNAME = 'Йод'");
    QStringList told;
    Script->AnswerDialog([&](QDialog &d) {
        auto &f = static_cast<TSprosEditForm &>(d);
        f.show();
        for (QLineEdit *e : {f.EditFIO, f.EditOSZ}) {
            e->setFocus();
            e->selectAll();
            e->insert(QString(300, QChar(0x0416)));
            EXPECT_EQ(e->text().size(), 250);
        }
        f.EditRest->setText("3");
        f.ButtonOk->click();
        told = Script->Texts(Kind::Error);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.EditFIO->text(), QString(250, QChar(0x0416)));
        EXPECT_EQ(f.EditRest->text(), "3");
        Commit(); // the other workstation is done
        f.ButtonOk->click();
        return f.result();
    });
    Form->EditExecute();
    ASSERT_EQ(told.size(), 1);
    const QStringList stored = Stored("Йод");
    EXPECT_EQ(stored.value(1), "3");
    EXPECT_EQ(stored.value(7), QString(250, QChar(0x0416)));
    EXPECT_EQ(stored.value(8), QString(250, QChar(0x0416)));

    // No date: the dialog shows none and stores none.
    Exec("update SPROS set INDATE = null where GOODSNAME = 'Аспирин'");
    Commit();
    Form->RefreshList();
    ASSERT_TRUE(Form->IBQuerySpros->Locate("GOODSNAME", "Аспирин"));
    AnswerEntry([](TSprosEditForm &f) { EXPECT_EQ(f.DateEditInDate->text().trimmed(), QString()); });
    Form->EditExecute();
    EXPECT_EQ(Stored("Аспирин").value(6), QString());
}

TEST_F(SprosList, EditOnAnEmptyListStoresANewRow)
{
    Exec("delete from SPROS");
    Commit();
    Form->RefreshList();
    AnswerEntry([](TSprosEditForm &f) { f.EditName->setText("Новая"); });
    Form->EditExecute();
    EXPECT_EQ(Stored("Новая").value(0), "Новая");
    EXPECT_EQ(Count("SPROS"), 1);
}

TEST_F(SprosList, ChoosingSearchesWordByWordOrEdits)
{
    // Without a find handler a double click opens the entry dialog of the row.
    ASSERT_TRUE(Form->IBQuerySpros->Locate("GOODSNAME", "Диклофенак гель"));
    AnswerEntry([](TSprosEditForm &) {}, false);
    Form->ChooseExecute();
    EXPECT_EQ(Seen.section('|', 0, 0), "Диклофенак гель");
    QMenu menu;
    Form->FillWordMenu(menu);
    EXPECT_TRUE(menu.isEmpty());

    QList<QPair<QString, bool>> found;
    Form->SetOnFind([&](const QString &text, bool replace) { found << qMakePair(text, replace); });
    for (int i = 0; i < 3; ++i)
        Form->ChooseExecute();
    Form->IBQuerySpros->First(); // another row: one word again
    Form->ChooseExecute();
    EXPECT_EQ(found, (QList<QPair<QString, bool>>{{"ДИКЛОФЕНАК", true},
                                                  {"ДИКЛОФЕНАК ГЕЛЬ", true},
                                                  {"ДИКЛОФЕНАК ГЕЛЬ", true},
                                                  {"АСПИРИН", true}}));
    found.clear();
    ASSERT_TRUE(Form->IBQuerySpros->Locate("GOODSNAME", "Диклофенак гель"));
    Form->FillWordMenu(menu);
    ASSERT_EQ(menu.actions().size(), 2);
    menu.actions().at(1)->trigger();
    EXPECT_EQ(found, (QList<QPair<QString, bool>>{{"гель", false}}));
    // Grid keys: Delete asks, Escape closes (hides) the list.
    Script->AnswerButton(Button::No);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(Form->DBGridEh1->OnKeyDown(&del));
    EXPECT_EQ(Script->Texts(Kind::Question), QStringList{"Удалить Диклофенак гель?"});
    QTest::keyClick(Form->DBGridEh1, Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(Form.isNull());
}

TEST_F(SprosList, EntryDialogCompletesTheName)
{
    for (const char *w : {"ПАРАЦЕТАМОЛ", "ПАНАНГИН", "ЦИТРАМОН"})
        Exec("insert into WORDS (WORD) values (:W)", {{"W", QString::fromUtf8(w)}});
    Commit();
    TSprosEditForm dialog(nullptr);
    dialog.show();
    dialog.activateWindow();
    dialog.EditName->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.EditName->hasFocus(), 10000);
    EXPECT_EQ(dialog.Words.size(), 3);
    QListWidget *list = dialog.Suggest->ListBox;
    dialog.EditName->setText("па");
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->count(), 2);
    QTest::keyClick(dialog.EditName, Qt::Key_Escape); // hides the list only
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(dialog.isVisible());
    dialog.EditName->setText("пан");
    QTest::keyClick(dialog.EditName, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(dialog.EditName->text(), "ПАНАНГИН");
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(dialog.EditName, Qt::Key_Escape); // list hidden: Cancel
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The name's suggestions cover none of the fields filled next; Tab, or a click on another field
// (which lands there), closes them.
TEST_F(SprosList, EntrySuggestionsLeaveTheNextFieldsFree)
{
    for (const char *w : {"ПАРАЦЕТАМОЛ", "ПАНАНГИН", "ПАНКРЕАТИН", "ПАНТОГАМ", "ПАПАВЕРИН", "ПАРОКСЕТИН"})
        Exec("insert into WORDS (WORD) values (:W)", {{"W", QString::fromUtf8(w)}});
    Commit();
    TSprosEditForm dialog(nullptr);
    dialog.show();
    dialog.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), 10000);
    QListWidget *list = dialog.Suggest->ListBox;
    const QList<QWidget *> fields = {dialog.EditRest,    dialog.EditComent,  dialog.EditFIO,     dialog.EditOSZ,
                                     dialog.DateEditInDate, dialog.CheckBoxFL1, dialog.CheckBoxFL2, dialog.CheckBoxFL3,
                                     dialog.ButtonOk,    dialog.ButtonCancel};
    const auto shown = [&] {
        dialog.EditName->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.EditName->hasFocus(), 10000);
        dialog.EditName->clear();
        dialog.EditName->setText("па");
        QCoreApplication::processEvents();
        ASSERT_TRUE(list->isVisible());
        EXPECT_GE(list->count(), 6);
        const QRect at(list->mapToGlobal(QPoint(0, 0)), list->size());
        EXPECT_GT(list->height(), 3 * list->sizeHintForRow(0)) << "several words in sight";
        for (QWidget *f : fields)
            EXPECT_FALSE(at.intersects(QRect(f->mapToGlobal(QPoint(0, 0)), f->size())))
                << f->metaObject()->className() << " " << f->objectName().toStdString() << " under the list";
    };
    shown();
    QTest::keyClick(dialog.EditName, Qt::Key_Tab);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(dialog.EditRest->hasFocus());
    EXPECT_EQ(dialog.EditName->text(), "па");

    for (QWidget *target : {static_cast<QWidget *>(dialog.EditFIO), static_cast<QWidget *>(dialog.EditRest)}) {
        shown();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, target->height() / 2));
        QCoreApplication::processEvents();
        EXPECT_FALSE(list->isVisible());
        EXPECT_TRUE(target->hasFocus()) << target->objectName().toStdString();
    }
    // A click on the window beside the fields closes the list as well.
    shown();
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(2, dialog.height() - 2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(dialog.isVisible());
}

// Another workstation holds the entry (its edit not yet committed): editing, ticking a flag and deleting
// it here are refused in plain words, the entry stays as stored, and what was typed stays in the dialog.
TEST_F(SprosList, WritesRefusedWhileAnotherWorkstationHoldsTheEntry)
{
    TWorkstation other(Path);
    other.Hold("update SPROS set COMENT = COMENT where GOODSNAME = 'Аспирин'");
    const QStringList before = Stored("Аспирин");
    struct Case {
        const char *Name;
        std::function<void()> Act;
    };
    QString typed;
    const QList<Case> cases = {
        {"edit",
         [&] {
             Script->AnswerDialog([&](QDialog &d) {
                 auto &f = static_cast<TSprosEditForm &>(d);
                 f.show();
                 f.EditComent->setText("перезвонить");
                 f.ButtonOk->click();
                 // Refused: the dialog stays open with what was typed.
                 EXPECT_TRUE(f.isVisible());
                 typed = f.EditComent->text();
                 f.ButtonCancel->click();
                 return f.result();
             });
             Form->EditExecute();
         }},
        {"flag", [&] { Form->ToggleFlag(RowOf("Аспирин"), "FL2"); }},
        {"delete",
         [&] {
             Script->AnswerButton(Button::Yes);
             Form->DeleteExecute();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Script->Shown.clear();
        Form->IBQuerySpros->Locate("GOODSNAME", "Аспирин");
        c.Act();
        EXPECT_EQ(Script->Texts(Kind::Error), QStringList{EIBError::RefusalText(EIBError::TRefusal::Held)});
        EXPECT_EQ(Stored("Аспирин"), before);
    }
    EXPECT_EQ(typed, "перезвонить");
    other.Write->Rollback();
}

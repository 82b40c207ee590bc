// The supplier and point editors against a real database.
#include "EditorsFixture.h"
#include "support/Workstation.h"

#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBStoredProc.h"
#include "shell/PointsEditFormUnit.h"
#include "shell/SupplersEditFormUnit.h"
#include "core/FormatSettings.h"
#include "core/grid/DBLinksUnit.h"

#include <QScopeGuard>

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using Dialogs::Button;
using Dialogs::Kind;

// Supplier 3 carries known values for the load test, supplier 4 is inactive, and one export format
// exists. The tests show the editor's changes to be uncommitted by reading the table through
// Value, in another transaction.
class SupplierEditorTest : public EditorsFixture {
protected:
    void SetUp() override
    {
        EditorsFixture::SetUp();
        AddSupplier(3, QStringLiteral("Катрен"), 1, 0x0000FF);
        Exec(QStringLiteral("update SUPPLIER set COMMENT = 'старый', EMAILPASS = 'secret1', "
                            "EXPORTNAKLPATH = '/old/path', DOPINFOFILENAME = '/x/dop.txt', DOPINFOFORMAT = 2, "
                            "ORDERFSEP = '.', ADDMANUFCODE = 1 where ID = 3"));
        AddSupplier(4, QStringLiteral("Спящий"), 0);
        // ID 7 sits at list position 0, so a test can tell the stored key from the position in the
        // box.
        Exec(QStringLiteral("insert into EXPORTNAKLFORMATS (ID, NAME) values (7, 'Шаблон 7')"));
        Editor = std::make_unique<TSupplersEditForm>();
    }
    void TearDown() override
    {
        // The editor goes first, as its transaction belongs to the connection that the base then
        // deletes.
        Editor.reset();
        EditorsFixture::TearDown();
    }
    // The column name is pasted into the statement, because SQL takes parameters for values only.
    // NULL and a missing row both come back as empty text.
    QString Column(const QString &column, int id = 3)
    {
        return Value(QStringLiteral("select %1 from SUPPLIER where ID = :ID").arg(column), {id}).toString();
    }
    std::unique_ptr<TSupplersEditForm> Editor;
};

TEST_F(SupplierEditorTest, LoadsTheSupplierIntoTheControls)
{
    ASSERT_TRUE(Editor->EditSupplier(3));
    EXPECT_EQ(Editor->SupplierID, 3);
    EXPECT_EQ(Editor->windowTitle(), QStringLiteral("Катрен"));
    EXPECT_EQ(Editor->DBEditName->text(), QStringLiteral("Катрен"));
    EXPECT_TRUE(Editor->DBEditName->isReadOnly());
    EXPECT_EQ(Editor->DBEditComment->text(), QStringLiteral("старый")); // fixed-length column shown trimmed
    EXPECT_TRUE(Editor->CheckBoxActive->isChecked());
    // The box is matched by the colour value it keeps as item data, not by a caption.
    EXPECT_EQ(Editor->ColorBox1->currentData().toInt(), 0x0000FF);
    EXPECT_EQ(Editor->DBEditPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Editor->DBLookupExportNaklMode->findText(QStringLiteral("Шаблон 7")), 0);
    EXPECT_EQ(Editor->DBLookupDopInfoFormat->currentData().toInt(), 2);
    EXPECT_EQ(Editor->DBComboOrderFSep->currentText(), QStringLiteral("."));
    EXPECT_EQ(Editor->DBComboAddManufCode->currentIndex(), 1);
    EXPECT_EQ(Editor->DBRadioGroupReceive->checkedId(), 0);
    // Filling the controls must not count as a change, or closing an untouched editor would ask
    // its question.
    EXPECT_FALSE(Editor->IsChanged());
}

// The priority and the least order sum show the workstation's decimal mark, as every other figure.
TEST_F(SupplierEditorTest, FiguresShowTheDecimalMark)
{
    Exec(QStringLiteral("update SUPPLIER set SPRIORITY = 12.5, MINORDERSUM = 1500.75 where ID = 3"));
    const QChar saved = FormatSettings().DecimalSeparator;
    // Format settings are shared by the whole process; the guard puts the mark back even when an
    // ASSERT leaves the test early.
    const auto restore = qScopeGuard([saved] { FormatSettings().DecimalSeparator = saved; });
    for (const QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = mark;
        // A new editor for each mark, created after the mark is set: 12.5 is shown as 12,50 and
        // then as 12.50, with two decimals, and 1500.75 without a blank between the digit groups.
        TSupplersEditForm editor;
        ASSERT_TRUE(editor.EditSupplier(3));
        EXPECT_EQ(editor.DBSpinPriority->text(), QStringLiteral("12") + mark + QStringLiteral("50"));
        EXPECT_EQ(editor.DBSpinMinOrderSum->text(), QStringLiteral("1500") + mark + QStringLiteral("75"));
        EXPECT_FALSE(editor.IsChanged());
    }
}

// The priority and the least order count and sum are read from what is typed by the shared number
// reader and their rules: either decimal mark and digit groups taken; no exponent, no fraction of a
// count, nothing outside the range, each refused aloud in Russian when the typing ends, the value
// before the typing kept; a text still refused when "Записать" is pressed stops the save.
TEST_F(SupplierEditorTest, NumberFieldsReadTypedValuesByTheirRules)
{
    ASSERT_TRUE(Editor->EditSupplier(3));
    // The rows run in order on one editor, so a refused row expects the value of the last accepted
    // one: after -7.25, the 150 is above 100 and the field stays at -7.25. A blank between digit
    // groups is dropped, so 1 500,75 gives 1500.75.
    const struct {
        QDoubleSpinBox *Box;
        const char *Typed;
        double Value;     // the value afterwards
        const char *Told; // the refusal; empty when taken
    } cases[] = {
        {Editor->DBSpinPriority, "12,5", 12.5, ""},
        {Editor->DBSpinPriority, "-7.25", -7.25, ""},
        {Editor->DBSpinPriority, "1e2", -7.25, "'1e2' - неправильное число"},
        {Editor->DBSpinPriority, "150", -7.25, "'150' - больше 100"},
        {Editor->DBSpinPriority, "-100,5", -7.25, "'-100,5' - меньше -100"},
        {Editor->DBSpinPriority, "12x", -7.25, "'12x' - неправильное число"},
        {Editor->DBSpinMinOrderCount, "7", 7, ""},
        {Editor->DBSpinMinOrderCount, "2,5", 7, "'2,5' - не целое число"},
        {Editor->DBSpinMinOrderCount, "-1", 7, "'-1' - отрицательное значение"},
        {Editor->DBSpinMinOrderCount, "100", 7, "'100' - больше 99"},
        {Editor->DBSpinMinOrderSum, "1 500,75", 1500.75, ""},
        {Editor->DBSpinMinOrderSum, "10000", 1500.75, "'10000' - больше 9 999"},
        {Editor->DBSpinMinOrderSum, "-5", 1500.75, "'-5' - отрицательное значение"},
        {Editor->DBSpinMinOrderSum, "1e3", 1500.75, "'1e3' - неправильное число"},
        {Editor->DBSpinMinOrderSum, "250.5", 250.5, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        // Only the growth of the list counts, since earlier refusals stay in it.
        const int errors = Script.Texts(Kind::Error).size();
        // Selected first, so that the keys replace the old text rather than being added to it.
        c.Box->selectAll();
        QTest::keyClicks(c.Box, QString::fromUtf8(c.Typed));
        // The event is sent by hand to end the typing, so the test does not depend on the window
        // having real focus.
        QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(c.Box, &left);
        if (*c.Told) {
            // ASSERT, because last() must not be called on an empty list.
            ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
            EXPECT_EQ(Script.Texts(Kind::Error).last(), QString::fromUtf8(c.Told));
        } else {
            EXPECT_EQ(Script.Texts(Kind::Error).size(), errors);
        }
        EXPECT_DOUBLE_EQ(c.Box->value(), c.Value);
        // The shown text must match the value too: after a refusal the typed 150 has to be gone
        // from the field, not only from value().
        EXPECT_DOUBLE_EQ(c.Box->valueFromText(c.Box->text()), c.Value) << c.Box->text().toStdString();
    }
    // A step starts from what was typed; a refused text is told, not stepped over.
    Editor->DBSpinMinOrderCount->selectAll();
    // The last value taken on leaving this field was 7; 21 shows that the step starts from the
    // typed 20, not from 7, which would give 8.
    QTest::keyClicks(Editor->DBSpinMinOrderCount, QStringLiteral("20"));
    QTest::keyClick(Editor->DBSpinMinOrderCount, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(Editor->DBSpinMinOrderCount->value(), 21);
    Editor->DBSpinMinOrderCount->selectAll();
    QTest::keyClicks(Editor->DBSpinMinOrderCount, QStringLiteral("2x"));
    int told = Script.Texts(Kind::Error).size();
    QTest::keyClick(Editor->DBSpinMinOrderCount, Qt::Key_Up);
    ASSERT_EQ(Script.Texts(Kind::Error).size(), told + 1);
    EXPECT_EQ(Script.Texts(Kind::Error).last(), QStringLiteral("'2x' - неправильное число"));
    EXPECT_DOUBLE_EQ(Editor->DBSpinMinOrderCount->value(), 21);
    // Typed and not left: "Записать" refuses the text and keeps the editor open.
    Editor->DBSpinMinOrderCount->selectAll();
    // 1e1 would be 10 and in range to a reader that took exponents, so the refusal is for its
    // form.
    QTest::keyClicks(Editor->DBSpinMinOrderCount, QStringLiteral("1e1"));
    const int errors = Script.Texts(Kind::Error).size();
    Editor->BitBtnSaveClick();
    ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
    EXPECT_EQ(Script.Texts(Kind::Error).last(), QStringLiteral("'1e1' - неправильное число"));
    EXPECT_NE(Editor->result(), QDialog::Accepted);
    // The column is still NULL: the 7 and 21 taken earlier exist only in the editor.
    EXPECT_EQ(Column(QStringLiteral("MINORDERCOUNT")), QString());
    // Typed and not left, within the rule: saved as typed.
    Editor->DBSpinMinOrderCount->selectAll();
    QTest::keyClicks(Editor->DBSpinMinOrderCount, QStringLiteral("12"));
    Editor->BitBtnSaveClick();
    EXPECT_EQ(Editor->result(), QDialog::Accepted);
    // The other two fields are saved with their last accepted values, not with any refused text.
    EXPECT_DOUBLE_EQ(Value(QStringLiteral("select SPRIORITY from SUPPLIER where ID = 3")).toDouble(), -7.25);
    EXPECT_EQ(Column(QStringLiteral("MINORDERCOUNT")), QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(Value(QStringLiteral("select MINORDERSUM from SUPPLIER where ID = 3")).toDouble(), 250.5);
}

TEST_F(SupplierEditorTest, MissingSupplierIsReportedAndNotShown)
{
    // A missing row makes EditSupplier report, end its transaction and return false, so the caller
    // has nothing left to show or to close.
    EXPECT_FALSE(Editor->EditSupplier(99));
    EXPECT_EQ(Script.Texts(Kind::Error).size(), 1);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: EditSupplier")));
    EXPECT_FALSE(Editor->IBTransactionRW->Active());
}

TEST_F(SupplierEditorTest, SaveStoresEveryEditedControl)
{
    ASSERT_TRUE(Editor->EditSupplier(3));
    Type(Editor->DBEditComment, QStringLiteral(" новый"));
    Editor->DBEditZakazEmail->setFocus();
    Type(Editor->DBEditZakazEmail, QStringLiteral("order@katren.ru"));
    Editor->DBEditPass->clear();
    Type(Editor->DBEditPass, QStringLiteral("pw2"));
    // Button position and stored code differ in both groups: button 1 receives as 2, button 2
    // sends as 1, as checked at the end.
    Editor->DBRadioGroupReceive->button(1)->click(); // common mailbox = 2
    Editor->DBRadioGroupSend->button(2)->click();    // ordering program = 1
    // The signal is raised as a user's pick would raise it; the editor takes the position from it,
    // and position 2 stands for the comma.
    Editor->DBComboOrderFSep->activated(2);
    Editor->DBComboAddManufCode->activated(3);
    Editor->DBCheckBoxExportNaklAuto->click();
    Editor->DBSpinMinOrderCount->setValue(5);
    Editor->DBSpinPriority->setValue(-2.5);
    // Setting the index by code does not raise activated, so the signal is raised separately. What
    // is stored is ID 7, not position 0.
    Editor->DBLookupExportNaklMode->setCurrentIndex(0);
    Editor->DBLookupExportNaklMode->activated(0);
    EXPECT_TRUE(Editor->IsChanged());
    // Nothing is visible outside the editor's transaction before "Записать".
    EXPECT_EQ(Column(QStringLiteral("COMMENT")), QStringLiteral("старый"));

    Editor->BitBtnSaveClick();
    EXPECT_EQ(Editor->result(), QDialog::Accepted);
    EXPECT_EQ(Column(QStringLiteral("COMMENT")), QStringLiteral("старый новый"));
    EXPECT_EQ(Column(QStringLiteral("ZAKAZEMAIL")), QStringLiteral("order@katren.ru"));
    EXPECT_EQ(Column(QStringLiteral("EMAILPASS")), QStringLiteral("pw2"));
    EXPECT_EQ(Column(QStringLiteral("RECEIVE_MAIL_MODE")), QStringLiteral("2"));
    EXPECT_EQ(Column(QStringLiteral("SEND_MAIL_MODE")), QStringLiteral("1"));
    EXPECT_EQ(Column(QStringLiteral("ORDERFSEP")), QStringLiteral(","));
    EXPECT_EQ(Column(QStringLiteral("ADDMANUFCODE")), QStringLiteral("3"));
    EXPECT_EQ(Column(QStringLiteral("EXPORTNAKLAUTO")), QStringLiteral("1"));
    EXPECT_EQ(Column(QStringLiteral("MINORDERCOUNT")), QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(Value(QStringLiteral("select SPRIORITY from SUPPLIER where ID = 3")).toDouble(), -2.5);
    EXPECT_EQ(Column(QStringLiteral("EXPORTNAKLMODE")), QStringLiteral("7"));
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("Катрен"));
    EXPECT_TRUE(Script.Shown.isEmpty());
}

TEST_F(SupplierEditorTest, TextControlsHoldWhatTheirColumnsTake)
{
    ASSERT_TRUE(Editor->EditSupplier(3));
    struct Case {
        QLineEdit *Control;
        const char *Column;
        int Size;
    } cases[] = {{Editor->DBEditComment, "COMMENT", 250},
                 {Editor->DBEditZakazEmail, "ZAKAZEMAIL", 100},
                 {Editor->DBEditPass, "EMAILPASS", 50}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.Control->maxLength(), c.Size) << c.Column;
        // Without the selection the loaded text would stay in front, and the stored value would
        // not be the uniform text compared below.
        c.Control->selectAll();
        // Twenty characters more than fit are inserted and the control cuts them off, 270 to 250
        // for the comment. Letters outside ASCII show that characters are counted, not UTF-8
        // bytes, of which 250 would make 500.
        Type(c.Control, QString(c.Size + 20, QChar(0x0416)));
        EXPECT_EQ(c.Control->text().size(), c.Size) << c.Column;
    }
    Editor->BitBtnSaveClick();
    EXPECT_TRUE(Script.Shown.isEmpty());
    for (const Case &c : cases)
        EXPECT_EQ(Column(QLatin1String(c.Column)), QString(c.Size, QChar(0x0416))) << c.Column;
}

TEST_F(SupplierEditorTest, ActiveBoxAloneCountsAsAChange)
{
    // Supplier 4 was added inactive, so one click ticks the box, and the 1 in SACTIVE at the end
    // can come only from the save.
    ASSERT_TRUE(Editor->EditSupplier(4));
    EXPECT_FALSE(Editor->CheckBoxActive->isChecked());
    Editor->CheckBoxActive->click();
    EXPECT_TRUE(Editor->IsChanged());

    // "Закрыть" asks; No keeps the editor and its transaction.
    Script.AnswerButton(Button::No);
    Editor->BitBtnCloseClick();
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{ChangedQuestion});
    EXPECT_TRUE(Editor->IBTransactionRW->Active());

    // After No the editor goes on as before: the same transaction takes the save.
    Editor->BitBtnSaveClick();
    EXPECT_EQ(Editor->result(), QDialog::Accepted);
    EXPECT_EQ(Column(QStringLiteral("SACTIVE"), 4), QStringLiteral("1"));
}

TEST_F(SupplierEditorTest, CloseWithoutSavingDropsChanges)
{
    struct Case {
        const char *what;
        std::function<void(TSupplersEditForm &)> change;
        // Leaves by the Escape key when true, by the close button otherwise; both must ask the
        // same question.
        bool escape;
    };
    const Case cases[] = {
        {"colour", [](TSupplersEditForm &e) { e.ColorBox1Select(e.ColorBox1->findData(0x00FF00)); }, false},
        {"comment", [](TSupplersEditForm &e) { Type(e.DBEditComment, QStringLiteral("x")); }, true},
        {"active box", [](TSupplersEditForm &e) { e.CheckBoxActive->click(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An editor of its own per case; a rejected one stores nothing, so each case starts from
        // the supplier as SetUp left it.
        TSupplersEditForm editor;
        ASSERT_TRUE(editor.EditSupplier(3));
        c.change(editor);
        Script.Shown.clear();
        Script.AnswerButton(Button::Yes);
        if (c.escape)
            QTest::keyClick(&editor, Qt::Key_Escape);
        else
            editor.BitBtnCloseClick();
        EXPECT_EQ(Script.Texts(Kind::Question), QStringList{ChangedQuestion});
        EXPECT_EQ(editor.result(), QDialog::Rejected);
        EXPECT_FALSE(editor.IBTransactionRW->Active());
        // The colour comes back as decimal text, 255 for 0x0000FF.
        EXPECT_EQ(Column(QStringLiteral("COLOR")), QString::number(0x0000FF));
        EXPECT_EQ(Column(QStringLiteral("COMMENT")), QStringLiteral("старый"));
        EXPECT_EQ(Column(QStringLiteral("SACTIVE")), QStringLiteral("1"));
    }
}

TEST_F(SupplierEditorTest, CloseWithoutChangesAsksNothing)
{
    ASSERT_TRUE(Editor->EditSupplier(3));
    // Escape counts as closing in this editor; in the point editor the same key saves.
    QTest::keyClick(Editor.get(), Qt::Key_Escape);
    EXPECT_TRUE(Script.Shown.isEmpty());
    EXPECT_EQ(Editor->result(), QDialog::Rejected);
    EXPECT_FALSE(Editor->IBTransactionRW->Active());
}

TEST_F(SupplierEditorTest, FolderAndFileButtons)
{
    ASSERT_TRUE(Editor->EditSupplier(3));
    QString folder = Dir.filePath(QStringLiteral("Export"));
    QDir().mkpath(folder);
    // The scripted dialog returns the folder with a slash at the end, which the editor has to take
    // off before showing it.
    Script.AnswerFile(folder + QStringLiteral("/"));
    Editor->SpeedButtonExportNaklPathClick();
    EXPECT_EQ(Editor->DBEditExportNaklPath->text(), folder);

    Editor->SpeedButtonClearDopInfoFileNameClick();
    Editor->SpeedButtonClearDopInfoFormatClick();
    EXPECT_TRUE(Editor->DBEditDopInfoFileName->text().isEmpty());
    // Clearing the lookup leaves no item chosen, which is -1. It is stored as 0 rather than NULL,
    // which would read as empty text below.
    EXPECT_EQ(Editor->DBLookupDopInfoFormat->currentIndex(), -1);

    // A cancelled file dialog changes nothing.
    Editor->SpeedButtonDopInfoFileNameClick();
    EXPECT_TRUE(Editor->DBEditDopInfoFileName->text().isEmpty());

    Editor->BitBtnSaveClick();
    EXPECT_EQ(Column(QStringLiteral("EXPORTNAKLPATH")), folder); // without the trailing slash
    EXPECT_EQ(Column(QStringLiteral("DOPINFOFILENAME")), QString());
    EXPECT_EQ(Column(QStringLiteral("DOPINFOFORMAT")), QStringLiteral("0"));
}

// Another workstation holds the supplier: the save is refused in plain words (the engine's text in the
// error log only), the editor stays with what was typed, and once the other is done the same save stores it.
TEST_F(SupplierEditorTest, RefusedSaveKeepsWhatWasTyped)
{
    ASSERT_TRUE(Editor->EditSupplier(3));
    Type(Editor->DBEditComment, QStringLiteral(" занят"));
    TWorkstation other(DBPath);
    // The other connection updates the row and does not commit, so the row stays locked until its
    // Rollback below.
    other.Hold(QStringLiteral("update SUPPLIER set COMMENT = 'другой' where ID = 3"));

    Editor->BitBtnSaveClick();
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList{EIBError::RefusalText(EIBError::TRefusal::Held)});
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: Init")));
    // The result keeps its initial 0, as nothing has finished the dialog.
    EXPECT_EQ(Editor->result(), 0);
    EXPECT_EQ(Editor->DBEditComment->text(), QStringLiteral("старый занят"));
    other.Write->Rollback();
    // Rolled back on the other side and refused on this one, so the table still has the old
    // comment.
    EXPECT_EQ(Column(QStringLiteral("COMMENT")), QStringLiteral("старый"));
    Editor->BitBtnSaveClick();
    EXPECT_EQ(Editor->result(), QDialog::Accepted);
    // Still the one error of the first try; the second save adds none.
    EXPECT_EQ(Script.Texts(Kind::Error).size(), 1);
    EXPECT_EQ(Column(QStringLiteral("COMMENT")), QStringLiteral("старый занят"));
}

// A save failing for any other reason is reported with its module and function and rolled back.
TEST_F(SupplierEditorTest, FailedSaveIsReportedAndRolledBack)
{
    ASSERT_TRUE(Editor->EditSupplier(3));
    Type(Editor->DBEditComment, QStringLiteral(" занят"));
    // The constraint lets the stored 'старый' pass and fails only on 'старый занят', the text this
    // save will write.
    Exec(QStringLiteral("alter table SUPPLIER add constraint CHK_TEST check (COMMENT <> 'старый занят')"));
    Editor->BitBtnSaveClick();
    EXPECT_EQ(Editor->result(), QDialog::Rejected);
    ASSERT_EQ(Script.Texts(Kind::Error).size(), 1);
    EXPECT_TRUE(Script.Texts(Kind::Error)[0].startsWith(QStringLiteral("Module: "))) << Script.Texts(Kind::Error)[0].toStdString();
    // Unlike the refusal of a held row, this failure ends the transaction and the dialog, so the
    // typed text cannot be saved again from here.
    EXPECT_FALSE(Editor->IBTransactionRW->Active());
    EXPECT_EQ(Column(QStringLiteral("COMMENT")), QStringLiteral("старый"));
}

// ---------------------------------------------------------------- points

class PointEditorTest : public EditorsFixture {
protected:
    void SetUp() override
    {
        EditorsFixture::SetUp();
        // Supplier 1 sorts after supplier 2 by name, so a grid ordered by ID would show up in the
        // tests; point 10 starts as the default.
        AddSupplier(1, QStringLiteral("Бета"), 1, 0x008000);
        AddSupplier(2, QStringLiteral("Альфа"), 0);
        AddPoint(10, QStringLiteral("Главная"), 1);
        AddPoint(11, QStringLiteral("Филиал"));
        Editor = std::make_unique<TPointsEditForm>();
    }
    void TearDown() override
    {
        Editor.reset();
        EditorsFixture::TearDown();
    }
    // Gives 0 when no point has the flag. With more than one flagged point it sees only the first
    // row, so a test that cares counts them as well.
    int DefaultPoint()
    {
        QVariant v = Value(QStringLiteral("select ID from POINTS where DEFAULTPOINT = 1"));
        return v.isValid() ? v.toInt() : 0;
    }
    std::unique_ptr<TPointsEditForm> Editor;
};

TEST_F(PointEditorTest, NewPointSavedWithoutChanges)
{
    // A step of 0 reads the generator without advancing it, so the next ID the editor draws is one
    // higher.
    int before = Value(QStringLiteral("select gen_id(GEN_POINTS_ID, 0) from RDB$DATABASE")).toInt();
    ASSERT_TRUE(Editor->NewPoint());
    EXPECT_EQ(Editor->PointID, before + 1);
    EXPECT_EQ(Editor->windowTitle(), QStringLiteral("Новая точка"));
    EXPECT_EQ(Editor->DBEditName->text(), QStringLiteral("Новая точка"));
    EXPECT_EQ(Editor->LabelCodes->text(), QStringLiteral("Коды поставщиков (ДОСТУПНЫ ПОСЛЕ СОХРАНЕНИЯ)"));
    EXPECT_FALSE(Editor->CheckBoxDefault->isEnabled());
    EXPECT_EQ(Editor->DBGridEh1->model()->rowCount(), 0);

    Editor->BitBtnSaveClick();
    EXPECT_EQ(Editor->result(), QDialog::Accepted);
    int id = Editor->PointID;
    EXPECT_EQ(Value(QStringLiteral("select NAME from POINTS where ID = :ID"), {id}).toString(),
              QStringLiteral("Новая точка"));
    EXPECT_EQ(Value(QStringLiteral("select COMMENT from POINTS where ID = :ID"), {id}).toString(), QString());
    EXPECT_EQ(Value(QStringLiteral("select DEFAULTPOINT from POINTS where ID = :ID"), {id}).toInt(), 0);
    // The database gives the new point its supplier codes.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from POINTSCODE where POINTID = :ID"), {id}).toInt(), 2);
    EXPECT_EQ(DefaultPoint(), 10);
}

TEST_F(PointEditorTest, NewPointClosedStoresNothingAndSpendsTheID)
{
    ASSERT_TRUE(Editor->NewPoint());
    int first = Editor->PointID;
    Type(Editor->DBEditComment, QStringLiteral("x"));
    Script.AnswerButton(Button::Yes);
    Editor->BitBtnCloseClick();
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{ChangedQuestion});
    EXPECT_EQ(Editor->result(), QDialog::Rejected);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from POINTS")).toInt(), 2);

    TPointsEditForm second;
    ASSERT_TRUE(second.NewPoint());
    // Generators stand outside transactions, so the rollback of the first editor does not give its
    // ID back.
    EXPECT_GT(second.PointID, first);
}

TEST_F(PointEditorTest, EditPointChangesNameAndSupplierCodes)
{
    ASSERT_TRUE(Editor->EditPoint(11));
    EXPECT_EQ(Editor->PointID, 11);
    EXPECT_EQ(Editor->windowTitle(), QStringLiteral("Филиал"));
    EXPECT_FALSE(Editor->CheckBoxDefault->isChecked());
    QAbstractItemModel *m = Editor->DBGridEh1->model();
    ASSERT_EQ(m->rowCount(), 2);
    // Ordered by supplier name; the inactive supplier's row on silver, the other in its colour.
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), QStringLiteral("Альфа"));
    // Row 0 is the inactive supplier 2, row 1 supplier 1 with its colour 0x008000, which is green
    // 0x80 in either byte order.
    EXPECT_EQ(Editor->DBGridEh1->CellParams(0, 0, false).Background, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(Editor->DBGridEh1->CellParams(1, 1, false).TextColor, QColor(0, 0x80, 0));
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);

    Type(Editor->DBEditName, QStringLiteral(" 2"));
    // Columns 1, 2 and 3 are CODE1, CODE2 and SACTIVE, and row 1 is supplier 1; the selects at the
    // end check the cells by these names.
    EXPECT_TRUE(m->setData(m->index(1, 1), 4711, Qt::EditRole));
    EXPECT_TRUE(m->setData(m->index(0, 2), 12, Qt::EditRole)); // another row: the first one is posted
    EXPECT_TRUE(m->setData(m->index(0, 3), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(Editor->IsChanged());
    // The code was posted, but only inside the editor's transaction; from outside it is still 0.
    EXPECT_EQ(Value(QStringLiteral("select CODE1 from POINTSCODE where POINTID = 11 and SUPPLIERID = 1")).toInt(),
              0);

    Editor->BitBtnSaveClick();
    EXPECT_EQ(Editor->result(), QDialog::Accepted);
    EXPECT_EQ(Value(QStringLiteral("select NAME from POINTS where ID = 11")).toString(), QStringLiteral("Филиал 2"));
    EXPECT_EQ(Value(QStringLiteral("select CODE1 from POINTSCODE where POINTID = 11 and SUPPLIERID = 1")).toInt(),
              4711);
    EXPECT_EQ(Value(QStringLiteral("select CODE2 from POINTSCODE where POINTID = 11 and SUPPLIERID = 2")).toInt(),
              12);
    EXPECT_EQ(Value(QStringLiteral("select SACTIVE from POINTSCODE where POINTID = 11 and SUPPLIERID = 2")).toInt(),
              1);
}

TEST_F(PointEditorTest, EscapeSaves)
{
    ASSERT_TRUE(Editor->EditPoint(11));
    Type(Editor->DBEditComment, QStringLiteral("склад"));
    // There is no question here: Escape takes the way of the save button, so the result is
    // Accepted.
    QTest::keyClick(Editor.get(), Qt::Key_Escape);
    EXPECT_EQ(Editor->result(), QDialog::Accepted);
    EXPECT_TRUE(Script.Shown.isEmpty());
    EXPECT_EQ(Value(QStringLiteral("select COMMENT from POINTS where ID = 11")).toString(), QStringLiteral("склад"));
}

TEST_F(PointEditorTest, ChangedPointCloseAnsweredNoStaysOpen)
{
    ASSERT_TRUE(Editor->EditPoint(11));
    Type(Editor->DBEditName, QStringLiteral("!"));
    Script.AnswerButton(Button::No);
    Editor->BitBtnCloseClick();
    EXPECT_TRUE(Editor->IBTransactionRW->Active());
    EXPECT_TRUE(Editor->IsChanged());
    // Destroying the editor without "Записать" stores nothing.
    Editor.reset();
    EXPECT_EQ(Value(QStringLiteral("select NAME from POINTS where ID = 11")).toString(), QStringLiteral("Филиал"));
}

TEST_F(PointEditorTest, DefaultBox)
{
    struct Case {
        const char *what;
        int clicks;     // clicks on the default box of point 11
        bool save;
        int defaultAfter;
    };
    const Case cases[] = {
        {"ticked and closed", 1, false, 10},
        {"ticked and saved", 1, true, 11},
        // The point is not the default, as the box shows; the old default lost its flag on the tick.
        {"ticked, cleared and saved", 2, true, 0},
        {"ticked, cleared, ticked and saved", 3, true, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases can leave 11 or no point as the default, so each case puts the flag back
        // on 10.
        Exec(QStringLiteral("update POINTS set DEFAULTPOINT = iif(ID = 10, 1, 0)"));
        TPointsEditForm editor;
        ASSERT_TRUE(editor.EditPoint(11));
        for (int i = 0; i < c.clicks; ++i)
            editor.CheckBoxDefault->click();
        // Odd counts end ticked: 1 and 3 clicks leave the box ticked, 2 leave it clear.
        EXPECT_EQ(editor.CheckBoxDefault->isChecked(), c.clicks % 2 == 1);
        EXPECT_EQ(DefaultPoint(), 10); // not visible before "Записать"
        Script.AnswerButton(Button::Yes);
        if (c.save)
            editor.BitBtnSaveClick();
        else
            editor.BitBtnCloseClick();
        EXPECT_EQ(DefaultPoint(), c.defaultAfter);
        // DefaultPoint would not notice two flagged points; the count makes sure that there is
        // exactly one, or none when 0 is expected.
        EXPECT_EQ(Value(QStringLiteral("select count(*) from POINTS where DEFAULTPOINT = 1")).toInt(),
                  c.defaultAfter ? 1 : 0);
    }
}

TEST_F(PointEditorTest, ClearingTheDefaultPointsBox)
{
    ASSERT_TRUE(Editor->EditPoint(10));
    EXPECT_TRUE(Editor->CheckBoxDefault->isChecked());
    // Clearing passes the flag to no other point, so after the save none is the default.
    Editor->CheckBoxDefault->click();
    Editor->BitBtnSaveClick();
    EXPECT_EQ(DefaultPoint(), 0);
}

TEST_F(PointEditorTest, DeletePoint)
{
    ASSERT_TRUE(Editor->DeletePoint(11));
    EXPECT_EQ(Editor->PointID, 11);
    // DeletePoint commits by itself: no save follows, the transaction is over, and the point's
    // supplier codes are gone along with it.
    EXPECT_FALSE(Editor->IBTransactionRW->Active());
    EXPECT_FALSE(Value(QStringLiteral("select ID from POINTS where ID = 11")).isValid());
    EXPECT_EQ(Value(QStringLiteral("select count(*) from POINTSCODE where POINTID = 11")).toInt(), 0);
    EXPECT_TRUE(Script.Shown.isEmpty());
}

TEST_F(PointEditorTest, FailedOperationsAreReported)
{
    struct Case {
        const char *function;
        std::function<bool(TPointsEditForm &)> run;
    };
    const Case cases[] = {
        {"EditPoint", [](TPointsEditForm &e) { return e.EditPoint(99); }},
        {"DeletePoint", [](TPointsEditForm &e) { return e.DeletePoint(99); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        Script.Shown.clear();
        TPointsEditForm editor;
        // Point 99 does not exist, so each call must fail, report once and end its transaction.
        EXPECT_FALSE(c.run(editor));
        EXPECT_EQ(Script.Texts(Kind::Error).size(), 1);
        // The log keeps growing through the test, so it is searched for the function's name and
        // not compared whole.
        EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Function: ") + QLatin1String(c.function)));
        EXPECT_FALSE(editor.IBTransactionRW->Active());
    }
    EXPECT_EQ(Value(QStringLiteral("select count(*) from POINTS")).toInt(), 2);
}

// Another workstation holds the point: saving, deleting and ticking the default box are refused in plain
// words; the saving editor stays with what was typed; nothing is stored.
TEST_F(PointEditorTest, RefusalsOfAnotherWorkstationAreToldInPlainWords)
{
    TWorkstation other(DBPath);
    // Setting NAME to itself changes no data but locks both rows until the Rollback below.
    other.Hold(QStringLiteral("update POINTS set NAME = NAME where ID in (10, 11)"));
    const QString held = EIBError::RefusalText(EIBError::TRefusal::Held);
    {
        // The first editor is gone before the second one starts, so its open transaction cannot be
        // what refuses the deletion.
        TPointsEditForm editor;
        ASSERT_TRUE(editor.EditPoint(11));
        Type(editor.DBEditName, QStringLiteral(" 2"));
        editor.BitBtnSaveClick();
        EXPECT_EQ(editor.result(), 0);
        EXPECT_EQ(editor.DBEditName->text(), QStringLiteral("Филиал 2"));
        // The tick writes to the database at once and is refused there, so the box goes back to
        // clear instead of showing a flag that was not set.
        editor.CheckBoxDefault->click();
        EXPECT_FALSE(editor.CheckBoxDefault->isChecked());
    }
    {
        TPointsEditForm editor;
        EXPECT_FALSE(editor.DeletePoint(11));
    }
    // One refusal each for the save, the tick and the deletion, in that order and in the same
    // words.
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList({held, held, held}));
    for (const QString &text : Script.Texts(Kind::Error))
        EXPECT_FALSE(text.contains(QStringLiteral("Module")));
    other.Write->Rollback();
    EXPECT_EQ(Value(QStringLiteral("select NAME from POINTS where ID = 11")).toString(), QStringLiteral("Филиал"));
    EXPECT_EQ(DefaultPoint(), 10);
}

// Each key stores the text in the record; the field being typed in is not re-read meanwhile.
TEST_F(SupplierEditorTest, TypingKeyByKeyKeepsCursorAndBlanks)
{
    ASSERT_TRUE(Editor->EditSupplier(3));
    Editor->DBEditComment->clear();
    Editor->DBEditComment->setFocus();
    // The column's text is shown trimmed, so re-reading it after the key for the blank would turn
    // "ab " into "ab" and the result into "abcd".
    QTest::keyClicks(Editor->DBEditComment, "ab cd");
    EXPECT_EQ(Editor->DBEditComment->text(), "ab cd");
    Editor->BitBtnSaveClick();
    EXPECT_EQ(Column(QStringLiteral("COMMENT")), QStringLiteral("ab cd"));
}

// A client code typed into the grid is read by the shared number reader: whole, not negative, within
// the column; anything else is refused aloud in Russian and the code stays.
TEST_F(PointEditorTest, ClientCodesTakeOnlyWholeNumbers)
{
    ASSERT_TRUE(Editor->EditPoint(11));
    QAbstractItemModel *m = Editor->DBGridEh1->model();
    // 99999999999 is over the 32-bit limit of 2 147 483 647, and 1e3 is refused for its form
    // although 1000 would fit.
    const struct {
        const char *Typed;
        int Stored;       // -1: refused
        const char *Told; // the refusal
    } cases[] = {
        {"4711", 4711, ""},
        {"1 234", 1234, ""},
        {"2,5", -1, "'2,5' - не целое число"},
        {"-5", -1, "'-5' - отрицательное значение"},
        {"99999999999", -1, "'99999999999' - больше 2 147 483 647"},
        {"1e3", -1, "'1e3' - неправильное число"},
        {"12x", -1, "'12x' - неправильное число"},
    };
    // Holds the last accepted code, which a refused row must leave in place: after 1 234 it stays
    // 1234 through the five refusals.
    int stored = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        const int errors = Script.Texts(Kind::Error).size();
        // setData returns false for a refused text, and the message comes from the same call.
        EXPECT_EQ(m->setData(m->index(1, 1), QString::fromUtf8(c.Typed), Qt::EditRole), c.Stored >= 0);
        if (c.Stored >= 0) {
            stored = c.Stored;
            EXPECT_EQ(Script.Texts(Kind::Error).size(), errors);
        } else {
            ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
            EXPECT_EQ(Script.Texts(Kind::Error).last(), QString::fromUtf8(c.Told));
        }
        EXPECT_EQ(Editor->DBGridEh1->FieldValue(1, QStringLiteral("CODE1")).toInt(), stored);
    }
    Editor->BitBtnSaveClick();
    // The save stores the last accepted code; the refused texts typed after it leave no trace.
    EXPECT_EQ(Value(QStringLiteral("select CODE1 from POINTSCODE where POINTID = 11 and SUPPLIERID = 1")).toInt(), 1234);
}

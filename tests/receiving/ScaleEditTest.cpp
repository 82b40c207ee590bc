// The markup-scale editor against a real database.
#include "RepricingFixture.h"

#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "receiving/ScaleEditFormUnit.h"
#include "support/GridTitles.h"
#include "support/Workstation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

using Dialogs::Button;
using Dialogs::Kind;

// Tests start with scale 5 and its three bands stored and with an Editor that is built but not yet
// opened on a scale. They work the form through keys, clicks and its own handlers, then read
// SCALE_HEADER and SCALE_BODY back with Count and Value, so the outcome is judged by what was
// stored and not just by what the form shows.
class ScaleEditTest : public RepricingFixture {
protected:
    void SetUp() override
    {
        RepricingFixture::SetUp();
        // The bands go in out of order and two of them share the lower limit 0, so a grid that
        // shows 0-50, 0-100, 100-500 proves sorting by DLIMIT and then ULIMIT, not the order of
        // insertion.
        AddScale(5, QStringLiteral("Основная"), 2, 3, 1, {{100, 500, 20}, {0, 100, 30}, {0, 50, 35}});
        Editor = std::make_unique<TScaleEditForm>();
    }
    void TearDown() override
    {
        // Reverse of SetUp: the editor was built last, on top of the base fixture, so it goes
        // before the base is torn down.
        Editor.reset();
        RepricingFixture::TearDown();
    }
    void TypeName(const QString &text)
    {
        Editor->DBEditName->setText(text);
        // setText does not emit textEdited, which Qt reserves for typing by the user, so the
        // signal is sent by hand to make the change count as typed.
        emit Editor->DBEditName->textEdited(text);
    }
    // Enter in a cell's editor ends the edit; with Next, Right and F2 open the next cell's editor.
    void EndCell(QLineEdit *Cell, bool Next)
    {
        QTest::keyClick(Cell, Qt::Key_Return);
        // What the event loop does next: the cell's value stored, its editor gone.
        QCoreApplication::sendPostedEvents();
        // Deferred deletes are asked for by their type, since the plain call above may leave them
        // queued. A finished editor still alive in the viewport could be the one the caller's next
        // findChild returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (Next) {
            QTest::keyClick(Editor->DBGridEh1, Qt::Key_Right);
            QTest::keyClick(Editor->DBGridEh1, Qt::Key_F2);
        }
    }
    // A band appended with Insert and typed into its cells, from the first one on.
    void InsertBand(double DLimit, double ULimit, double Percent)
    {
        TDBGrid *grid = Editor->DBGridEh1;
        QTest::keyClick(grid, Qt::Key_Insert);
        // A failed ASSERT here leaves the helper but not the calling test, which goes on with its
        // next statement.
        ASSERT_EQ(Editor->IBQueryScaleBody->State(), TDataSetState::dsInsert);
        // RecNo counts from 1 and model rows from 0: record 4 is row 3. The current cell must be
        // in column 0, where typing begins.
        ASSERT_EQ(grid->currentIndex(), grid->model()->index(Editor->IBQueryScaleBody->RecNo() - 1, 0));
        // In the order of the grid's columns: lower limit, upper limit, percent.
        const double values[] = {DLimit, ULimit, Percent};
        for (int i = 0; i < 3; ++i) {
            // Qt makes a cell's editor a child of the grid's viewport. The lookup takes the first
            // one found, so it relies on EndCell having removed the editor of the previous cell.
            auto *cell = grid->viewport()->findChild<QLineEdit *>();
            ASSERT_NE(cell, nullptr) << i;
            // Selected text is replaced by the first key, so a value already in the cell does not
            // mix with the typed one.
            cell->selectAll();
            QTest::keyClicks(cell, QString::number(values[i]));
            // Enter ends the cell (the last one leaves the band to post); Right and F2 edit the next one.
            EndCell(cell, i < 2);
        }
        // The band is left unposted on purpose. The caller decides what happens to it: saving,
        // another Insert, Delete or leaving the editor.
        ASSERT_EQ(Editor->IBQueryScaleBody->State(), TDataSetState::dsInsert);
    }
    // Tests that need several editors in a row, or the database as it is after the editor has
    // gone, replace or reset this one themselves.
    std::unique_ptr<TScaleEditForm> Editor;
};

TEST_F(ScaleEditTest, OpensTheScaleWithItsBandsInOrder)
{
    ASSERT_TRUE(Editor->OpenScale(5));
    EXPECT_EQ(Editor->ScaleID, 5);
    EXPECT_EQ(Editor->windowTitle(), QStringLiteral("Основная"));
    EXPECT_EQ(Editor->DBEditName->text(), QStringLiteral("Основная"));
    // The button ids are the stored codes: AddScale wrote BASEPRC 2 and BASEPRICE 3.
    EXPECT_EQ(Editor->DBRadioGroupBasePrc->checkedId(), 2);
    EXPECT_EQ(Editor->DBRadioGroupBasePrice->checkedId(), 3);
    EXPECT_TRUE(Editor->DBCheckBoxAddNds->isChecked());
    ASSERT_EQ(Editor->DBGridEh1->RowCount(), 3);
    const double expected[][2] = {{0, 50}, {0, 100}, {100, 500}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Editor->DBGridEh1->FieldValue(row, QStringLiteral("DLIMIT")).toDouble(), expected[row][0]);
        EXPECT_EQ(Editor->DBGridEh1->FieldValue(row, QStringLiteral("ULIMIT")).toDouble(), expected[row][1]);
    }
    // Filling the controls from the database must not count as an edit by the user.
    EXPECT_FALSE(Editor->IsChanged());
}

TEST_F(ScaleEditTest, MissingScaleIsReported)
{
    // SetUp stores scale 5 alone, so 99 finds no header. The failure has to give one error
    // message, a log entry naming the unit and the method, and no transaction left open.
    EXPECT_FALSE(Editor->OpenScale(99));
    EXPECT_EQ(Script.Texts(Kind::Error).size(), 1);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("ScaleEditFormUnit")));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("OpenScale")));
    EXPECT_FALSE(Editor->IBTransactionRW->Active());
}

// A scale that could give no markup is not stored: "Записать" says why and the editor stays open.
TEST_F(ScaleEditTest, AScaleWithoutBasesOrBandsIsRefusedWithTheReason)
{
    const QString head = QStringLiteral("Шкала наценки не записана:\n");
    // Each Fill brings a new scale a step further, and the expected warning loses the reasons that
    // have been dealt with: three lines at first, then the missing band, then the missing percent.
    const struct {
        const char *Name;
        std::function<void()> Fill;
        QString Warning;
    } cases[] = {
        {"new, untouched", [] {},
         head + QStringLiteral("не выбрана база расчета наценки\nне выбрана база расчета цены\n"
                               "в шкале нет ни одного диапазона (кнопка «Добавить диапазон»)")},
        {"bases without a band",
         [this] {
             Editor->DBRadioGroupBasePrc->button(2)->click();
             Editor->DBRadioGroupBasePrice->button(2)->click();
         },
         head + QStringLiteral("в шкале нет ни одного диапазона (кнопка «Добавить диапазон»)")},
        {"a band without its percent",
         [this] {
             Editor->DBRadioGroupBasePrc->button(2)->click();
             Editor->DBRadioGroupBasePrice->button(2)->click();
             InsertBand(0, 100, 20);
             // InsertBand leaves the dataset in insert state, so the typed 20 can be emptied
             // directly in the record. The warning then names row 1, the number a user would
             // count.
             Editor->IBQueryScaleBody->FieldByName(QStringLiteral("PERCENT")).Clear();
         },
         head + QStringLiteral("в строке 1 не указан процент наценки")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Editor = std::make_unique<TScaleEditForm>();
        // The warnings of the previous case would otherwise be compared with this one's.
        Script.Shown.clear();
        ASSERT_TRUE(Editor->NewScale());
        // The form is shown so that isVisible below can tell an editor left open from one that
        // closed.
        Editor->show();
        c.Fill();
        Editor->BitBtnSaveClick();
        // One message carries the reasons together, so the user is not sent back once for each of
        // them.
        EXPECT_EQ(Script.Texts(Kind::Warning), QStringList{c.Warning});
        EXPECT_NE(Editor->result(), QDialog::Accepted);
        EXPECT_TRUE(Editor->isVisible());
        // The transaction outlives the refusal, so the user can complete the scale and save it
        // from the same editor.
        EXPECT_TRUE(Editor->IBTransactionRW->InTransaction());
        EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_HEADER")), 1) << "only the fixture's scale";
    }
    // Once complete, the same editor stores it.
    Editor->IBQueryScaleBody->Edit();
    // The loop leaves the editor of its last case, with both bases chosen and a 0-100 band that
    // lacks just its percent.
    Editor->IBQueryScaleBody->FieldByName(QStringLiteral("PERCENT")).SetAsFloat(20);
    Editor->BitBtnSaveClick();
    EXPECT_EQ(Editor->result(), QDialog::Accepted);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_BODY where SCALEID = ? and \"PERCENT\" = 20"),
                    {Editor->ScaleID}),
              1);
}

// The band a user sees how to add: a button beside the grid does what Insert does.
TEST_F(ScaleEditTest, AButtonAddsABand)
{
    ASSERT_TRUE(Editor->OpenScale(5));
    Editor->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Editor->ButtonAddBand->isVisible());
    EXPECT_EQ(Editor->ButtonAddBand->text(), QStringLiteral("Добавить диапазон"));
    QTest::mouseClick(Editor->ButtonAddBand, Qt::LeftButton);
    ASSERT_EQ(Editor->IBQueryScaleBody->State(), TDataSetState::dsInsert);
    TDBGrid *grid = Editor->DBGridEh1;
    const double values[] = {600, 800, 12};
    // The same steps as in InsertBand, repeated because that helper opens its band with the Insert
    // key and here the button has done it.
    for (int i = 0; i < 3; ++i) {
        auto *cell = grid->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(cell, nullptr) << i;
        QTest::keyClicks(cell, QString::number(values[i]));
        EndCell(cell, i < 2);
    }
    // The band is still in insert state after its last cell, so saving has to post it before the
    // commit.
    Editor->BitBtnSaveClick();
    ASSERT_EQ(Editor->result(), QDialog::Accepted);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_BODY where SCALEID = 5 and DLIMIT = 600 and "
                                   "ULIMIT = 800 and \"PERCENT\" = 12")),
              1);
}

// "Записать" while a cell holds a text that is no number: the refusal is shown, the editor stays open
// and nothing is stored, neither the new band nor a changed one.
TEST_F(ScaleEditTest, ARefusedCellKeepsTheEditorOpenWithNothingStored)
{
    const struct {
        const char *Name;
        bool NewBand;
    } cases[] = {{"a new band", true}, {"a stored band", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Editor = std::make_unique<TScaleEditForm>();
        Script.Shown.clear();
        ASSERT_TRUE(Editor->OpenScale(5));
        Editor->show();
        TDBGrid *grid = Editor->DBGridEh1;
        if (c.NewBand) {
            // Both limits are typed and ended with Next, which leaves the percent cell open for
            // the bad text.
            Editor->AddBand();
            for (const char *text : {"600", "800"}) {
                auto *cell = grid->viewport()->findChild<QLineEdit *>();
                ASSERT_NE(cell, nullptr);
                QTest::keyClicks(cell, QString::fromLatin1(text));
                EndCell(cell, true);
            }
        } else {
            grid->setFocus();
            // Row 0 is the 0-50 band and column 2 its percent, stored as 35.
            grid->setCurrentIndex(grid->model()->index(0, 2));
            grid->edit(grid->currentIndex());
        }
        auto *cell = grid->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(cell, nullptr);
        cell->selectAll();
        QTest::keyClicks(cell, QStringLiteral("15%"));
        // No Enter is pressed first: the text is still in the open cell, so saving itself must
        // take it over and stop when it is refused.
        Editor->BitBtnSaveClick();
        const QStringList errors = Script.Texts(Kind::Error);
        // Exactly one error: the refused text is reported once, not again by a later step of the
        // same save.
        ASSERT_EQ(errors.size(), 1) << Script.AllTexts().join('\n').toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("15%"))) << errors[0].toStdString();
        EXPECT_NE(Editor->result(), QDialog::Accepted);
        EXPECT_TRUE(Editor->isVisible());
        // The editor is destroyed before counting, so the checks also cover what closing it might
        // still write.
        Editor.reset();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_BODY where SCALEID = 5")), 3);
        // The new band had valid limits, so a save that merely skipped the bad cell would show up
        // here as a row without a percent.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_BODY where SCALEID = 5 and \"PERCENT\" is null")), 0);
        EXPECT_EQ(Value(QStringLiteral("select \"PERCENT\" from SCALE_BODY where SCALEID = 5 and DLIMIT = 0 and ULIMIT = 50"))
                      .toDouble(),
                  35);
    }
}

TEST_F(ScaleEditTest, NewScaleKeepsItsBandsUnderTheDrawnID)
{
    ASSERT_TRUE(Editor->NewScale());
    // The ID is known before anything is stored, so bands can refer to a header that is not in the
    // table yet.
    const int id = Editor->ScaleID;
    ASSERT_GT(id, 0);
    // Someone else draws from the generator meanwhile: the header must still be stored under id.
    Value(QStringLiteral("select gen_id(GEN_SCALE_HEADER_ID, 1) from rdb$database"));
    TypeName(QStringLiteral("Розница"));
    Editor->DBRadioGroupBasePrc->button(1)->click();
    Editor->DBRadioGroupBasePrice->button(3)->click();
    Editor->DBCheckBoxAddNds->click();
    InsertBand(50, 1000, 15);
    InsertBand(0, 50, 25); // posts the first band, which stores the header first
    Editor->BitBtnSaveClick();
    ASSERT_EQ(Editor->result(), QDialog::Accepted);
    EXPECT_EQ(Value(QStringLiteral("select NAME from SCALE_HEADER where ID = ?"), {id}).toString(),
              QStringLiteral("Розница"));
    // The three codes are joined to be compared at once. In SQL a NULL in the chain makes the
    // whole result NULL, so a missing code fails the check too.
    EXPECT_EQ(Value(QStringLiteral("select BASEPRC || '/' || BASEPRICE || '/' || ADDNDS from SCALE_HEADER where ID = ?"),
                    {id})
                  .toString(),
              QStringLiteral("1/3/1"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_BODY where SCALEID = ?"), {id}), 2);
    // The fixture's three bands plus these two: none went to some other scale.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_BODY")), 5);
}

TEST_F(ScaleEditTest, BandAddedToAnOpenScaleBelongsToIt)
{
    ASSERT_TRUE(Editor->OpenScale(5));
    InsertBand(500, 900, 10);
    Editor->BitBtnSaveClick();
    // SCALEID is not among the typed cells, so the editor must have filled it in from the open
    // scale.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_BODY where SCALEID = 5 and DLIMIT = 500")), 1);

    // Reopened, the band sits by its lower limit.
    TScaleEditForm again;
    ASSERT_TRUE(again.OpenScale(5));
    // Rows 0 to 2 have the lower limits 0, 0 and 100, which puts 500 in row 3.
    EXPECT_EQ(again.DBGridEh1->FieldValue(3, QStringLiteral("DLIMIT")).toDouble(), 500);
}

TEST_F(ScaleEditTest, InsertOpensTheNewBandsFirstCellForTyping)
{
    ASSERT_TRUE(Editor->OpenScale(5));
    Editor->show();
    TDBGrid *grid = Editor->DBGridEh1;
    // Starting from another row and another column shows that Insert moves both. InsertBand checks
    // the new current cell.
    grid->setCurrentIndex(grid->model()->index(1, 2)); // the percent of another band
    InsertBand(700, 900, 10);
    Editor->BitBtnSaveClick();
    ASSERT_EQ(Editor->result(), QDialog::Accepted);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_BODY where SCALEID = 5 and DLIMIT = 700 and "
                                   "ULIMIT = 900 and \"PERCENT\" = 10")),
              1);
}

TEST_F(ScaleEditTest, TitlesAreReadableAtTheDefaultSize)
{
    ASSERT_TRUE(Editor->OpenScale(5));
    // No resize before or after: the titles are measured at the size the form gives itself.
    Editor->show();
    ExpectTitlesReadable(*Editor->DBGridEh1, "scale editor");
}

TEST_F(ScaleEditTest, LeavingWithoutSavingDropsEveryChange)
{
    for (int way = 0; way < 2; ++way) {
        Editor = std::make_unique<TScaleEditForm>();
        ASSERT_TRUE(Editor->OpenScale(5));
        TypeName(QStringLiteral("Другая"));
        Editor->DBGridEh1->setCurrentIndex(Editor->DBGridEh1->model()->index(0, 0));
        // The answer is set before the key, because the question comes up while keyClick is still
        // running.
        Script.AnswerButton(Button::Yes);
        QTest::keyClick(Editor->DBGridEh1, Qt::Key_Delete);
        EXPECT_EQ(Script.Texts(Kind::Question).last(), QStringLiteral("Удалить запись?"));
        EXPECT_EQ(Editor->DBGridEh1->RowCount(), 2);
        // Three kinds of change are now pending: a typed name, a deleted band and a band not yet
        // posted.
        InsertBand(900, 950, 1);
        if (way == 0)
            Editor->BitBtnCloseClick(); // "Закрыть"
        else
            Editor->reject();           // the window frame, Escape
        EXPECT_EQ(Editor->result(), QDialog::Rejected);
        EXPECT_FALSE(Editor->IBTransactionRW->Active());
        Editor.reset();
        EXPECT_EQ(Value(QStringLiteral("select NAME from SCALE_HEADER where ID = 5")).toString(),
                  QStringLiteral("Основная"));
        // The deleted band is back and the typed one is absent, so deleting in the grid had not
        // been committed.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_BODY where SCALEID = 5")), 3);
    }
    // Delete answered No keeps the band; a band being typed goes without touching the stored ones.
    Editor = std::make_unique<TScaleEditForm>();
    ASSERT_TRUE(Editor->OpenScale(5));
    Script.AnswerButton(Button::No);
    QTest::keyClick(Editor->DBGridEh1, Qt::Key_Delete);
    EXPECT_EQ(Editor->DBGridEh1->RowCount(), 3);
    InsertBand(900, 950, 1);
    Script.AnswerButton(Button::Yes);
    QTest::keyClick(Editor->DBGridEh1, Qt::Key_Delete);
    // Three stored bands and one being typed made four rows; Delete takes away the typed one.
    EXPECT_EQ(Editor->DBGridEh1->RowCount(), 3);
    Editor->BitBtnSaveClick();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_BODY where SCALEID = 5")), 3);
}

TEST_F(ScaleEditTest, DeleteCommitsAtOnce)
{
    EXPECT_TRUE(Editor->DeleteScale(5));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_HEADER")), 0);
    // The bands go with their header, leaving no rows that point to a deleted scale.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_BODY")), 0);
    // A scale that does not exist: nothing changes, no error.
    AddScale(6, QStringLiteral("Вторая"), 0, 0, 0);
    TScaleEditForm other;
    // Deleting what is already gone counts as success.
    EXPECT_TRUE(other.DeleteScale(77));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SCALE_HEADER")), 1);
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty());
}

// Another workstation holds the scale (its editor saving there): saving and deleting it here are refused in
// plain words, the saving editor stays open with the typed name, and nothing is stored.
TEST_F(ScaleEditTest, RefusalsOfAnotherWorkstationAreToldInPlainWords)
{
    TWorkstation other(DBPath);
    // Setting NAME to itself changes no data, but until that transaction ends the row is locked
    // against other writers.
    other.Hold("update SCALE_HEADER set NAME = NAME where ID = 5");
    // The lock does not stop reading, so the refusal comes at saving and not at opening.
    ASSERT_TRUE(Editor->OpenScale(5));
    TypeName(QStringLiteral("Главная"));
    Editor->BitBtnSaveClick();
    EXPECT_EQ(Editor->result(), 0);
    EXPECT_EQ(Editor->DBEditName->text(), QStringLiteral("Главная"));
    // The editor's own transaction must be gone before the delete, so that the other workstation
    // is the one holding the row.
    Editor.reset();
    TScaleEditForm remover;
    EXPECT_FALSE(remover.DeleteScale(5));
    const QString held = EIBError::RefusalText(EIBError::TRefusal::Held);
    // One message for the save and one for the delete, both with the same text.
    EXPECT_EQ(Script.Texts(Kind::Error), (QStringList{held, held}));
    other.Write->Rollback();
    EXPECT_EQ(Value(QStringLiteral("select trim(NAME) from SCALE_HEADER where ID = 5")).toString(),
              QStringLiteral("Основная"));
}

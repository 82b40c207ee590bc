#include "orders/OrderDocFormUnit.h"
#include "orders/OrderDataModuleUnit.h"
#include "orders/PFOrderUnit.h"
#include "orders/PriceListForOrderFormUnit.h"

#include "OrderDocFixture.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBError.h"
#include "support/TypedInputs.h"
#include "support/TypedNumbers.h"
#include "support/Workstation.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>

using Dialogs::Button;
using Dialogs::Kind;

namespace {
const QString ChangedDoc = QStringLiteral("Документ был изменен, закрыть без сохранения?");
}

class OrderDocTest : public OrderDocFixture {
protected:
    void TearDown() override
    {
        delete Doc.data();
        OrderDocFixture::TearDown();
    }
    TOrderDocForm *NewDoc()
    {
        Doc = OrderDocForm = new TOrderDocForm(nullptr, &Panel);
        return Doc;
    }
    QStringList Tabs() const
    {
        QStringList tabs;
        for (int i = 0; i < Doc->TabControl1->count(); ++i)
            tabs << Doc->TabControl1->tabText(i);
        return tabs;
    }
    // A new order of point 1 with a line of goods 10: its ID, 0 when it could not be made.
    int NewOrderWithALine()
    {
        NewDoc();
        const int id = Doc->OpenNewDoc();
        QComboBox *point = Doc->DBLookupComboboxPOINT;
        point->setCurrentIndex(point->findData(1));
        emit point->activated(point->currentIndex());
        return id > 0 && Doc->AddLine(1, 10, 2, 10) > 0 ? id : 0;
    }
    // "Записать" answered yes, "Закрыть документ?" no.
    void Save()
    {
        Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
        Doc->DocSAVEExecute();
    }
    int Committed(const QString &table, int order) { return Count("select count(*) from " + table + " where " + (table == "ORDER_SUMMARY" ? "ID" : "ORDERID") + " = :O", {order}); }

    // Order 1 of point 1: Протек (Аспирин 2 x 10, Бинт 4 x 2.5) being edited, Катрен (Цитрамон 1 x 7) sent.
    void SampleOrder()
    {
        AddOrder(1, 5, QDate(2026, 3, 2), 1, "к пятнице");
        AddPart(1, 1, 1, 1, "срочно");
        AddPart(2, 1, 2, 3);
        AddOrderLine(1, 1, 1, 10, 2, 10);
        AddOrderLine(2, 1, 1, 11, 4, 2.5);
        AddOrderLine(3, 1, 2, 20, 1, 7);
    }

    Dialogs::TScriptedDialogs Script;
    QPointer<TOrderDocForm> Doc;
};

TEST_F(OrderDocTest, NewOrderIsDiscardedWhenClosedUnsaved)
{
    NewDoc();
    const int id = Doc->OpenNewDoc();
    ASSERT_GT(id, 0);
    EXPECT_TRUE(Doc->Modified);
    EXPECT_EQ(Committed("ORDER_SUMMARY", id), 0);
    EXPECT_EQ(Tabs(), QStringList{QStringLiteral("Oбщий заказ (по всем поставщикам)")});
    EXPECT_TRUE(Doc->PanelSummary->isVisibleTo(Doc));
    EXPECT_FALSE(Doc->PanelPart->isVisibleTo(Doc));

    // No keeps it open; Yes drops it.
    Script.AnswerButton(Button::No);
    Doc->DocCLOSEExecute();
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{ChangedDoc});
    ASSERT_FALSE(Doc->IsClosing());
    Script.AnswerButton(Button::Yes);
    Doc->DocCLOSEExecute();
    EXPECT_TRUE(Doc->IsClosing());
    EXPECT_EQ(Committed("ORDER_SUMMARY", id), 0);
}

TEST_F(OrderDocTest, CommitAfterEveryChangeNumbersAndStoresAtOnce)
{
    GlobalVars->OrderDocCommitAvterAllModify = true;
    AddOrder(1, 41, QDate(2026, 3, 2), 1);
    NewDoc();
    const int id = Doc->OpenNewDoc();
    ASSERT_GT(id, 0);
    EXPECT_FALSE(Doc->Modified);
    // The sequence's first number: the stored 41 does not move it.
    EXPECT_EQ(Value("select DOCNOM from ORDER_SUMMARY where ID = :ID", {id}).toInt(), 1);

    // Every line change is visible outside at once.
    const int line = Doc->AddLine(1, 10, 3, 10);
    EXPECT_GT(line, 0);
    EXPECT_EQ(Committed("ORDER_BODY", id), 1);
    Doc->DeleteLine(line);
    EXPECT_EQ(Committed("ORDER_BODY", id), 0);
    EXPECT_FALSE(Doc->Modified);

    // Closed without lines, the order goes again (no question: nothing unsaved).
    Doc->DocCLOSEExecute();
    EXPECT_TRUE(Script.Texts(Kind::Question).isEmpty());
    EXPECT_EQ(Committed("ORDER_SUMMARY", id), 0);
}

// The first order of a new pharmacy: the receiving point is made from the order window, whose order
// stays open with its lines and is saved to the new point.
TEST_F(OrderDocTest, NewReceivingPointFromTheOrderWindowKeepsTheOrder)
{
    const auto restore = qScopeGuard([] { TOrderDocForm::HandOvers.NewPoint = nullptr; });
    NewDoc();
    EXPECT_TRUE(Doc->ButtonNewPoint->isHidden()) << "no editor to open";
    delete Doc.data();
    int asked = 0;
    TOrderDocForm::HandOvers.NewPoint = [&](QWidget *Owner) {
        ++asked;
        EXPECT_EQ(Owner, Doc.data());
        return AddPoint(3, "Аптека на Садовой");
    };
    NewDoc();
    const int id = Doc->OpenNewDoc();
    ASSERT_GT(id, 0);
    ASSERT_GT(Doc->AddLine(2, 20, 5, 7), 0);
    EXPECT_FALSE(Doc->ButtonNewPoint->isHidden());
    Doc->ButtonNewPoint->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Doc->DBLookupComboboxPOINT->currentText(), QStringLiteral("Аптека на Садовой"));
    EXPECT_EQ(Doc->LineCount(), 1);
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->DocSAVEExecute();
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join('|').toStdString();
    EXPECT_EQ(Count("select POINTID from ORDER_SUMMARY where ID = :O", {id}), 3);
    EXPECT_EQ(Committed("ORDER_BODY", id), 1);
}

// A new order takes the point ticked "Использовать по умолчанию": shown in "Получатель:", saved
// with the order, and with a commit after every change stored at once.
TEST_F(OrderDocTest, NewOrderTakesTheDefaultReceivingPoint)
{
    const struct {
        const char *Name;
        int Default; // 0: no default point
        bool CommitEveryChange;
    } cases[] = {
        {"the default point", 2, false},
        {"the default point, committed at once", 2, true},
        {"no default point", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("update POINTS set DEFAULTPOINT = iif(ID = :P, 1, 0)", {c.Default});
        GlobalVars->OrderDocCommitAvterAllModify = c.CommitEveryChange;
        NewDoc();
        const int id = Doc->OpenNewDoc();
        ASSERT_GT(id, 0);
        EXPECT_EQ(Doc->DBLookupComboboxPOINT->currentText(), c.Default ? QStringLiteral("Аптека 2") : QString());
        if (c.CommitEveryChange) {
            EXPECT_EQ(Value("select POINTID from ORDER_SUMMARY where ID = :ID", {id}).toInt(), c.Default);
        }
        ASSERT_GT(Doc->AddLine(2, 20, 5, 7), 0);
        Script.AnswerButton(Button::Yes).AnswerButton(Button::Yes);
        Doc->DocSAVEExecute();
        if (c.Default) {
            EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join('|').toStdString();
            EXPECT_EQ(Value("select POINTID from ORDER_SUMMARY where ID = :ID", {id}).toInt(), c.Default);
        } else {
            EXPECT_EQ(Script.Texts(Kind::Error), QStringList{QStringLiteral("Не указан получатель")});
            Script.AnswerButton(Button::Yes);
            Doc->DocCLOSEExecute();
        }
        delete Doc.data();
        Script.Shown.clear();
    }
}

TEST_F(OrderDocTest, SaveChecksPointThenLinesThenNumbersAndCommits)
{
    AddOrder(1, 7, QDate(2026, 3, 2), 1);
    Exec("update POINTS set DEFAULTPOINT = 0"); // a new order without a point
    NewDoc();
    const int id = Doc->OpenNewDoc();
    ASSERT_GT(id, 0);

    Script.AnswerButton(Button::Yes);
    Doc->DocSAVEExecute();
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList{QStringLiteral("Не указан получатель")});

    QComboBox *point = Doc->DBLookupComboboxPOINT;
    point->setCurrentIndex(point->findData(2));
    emit point->activated(point->currentIndex());
    Script.AnswerButton(Button::Yes);
    Doc->DocSAVEExecute();
    EXPECT_EQ(Script.Texts(Kind::Error),
              QStringList({QStringLiteral("Не указан получатель"), QStringLiteral("Нет ни одного товара")}));
    EXPECT_EQ(Committed("ORDER_SUMMARY", id), 0);

    // A line added in the window's transaction is not seen outside until saved.
    ASSERT_GT(Doc->AddLine(2, 20, 5, 7), 0);
    EXPECT_TRUE(Doc->Modified);
    EXPECT_EQ(Committed("ORDER_BODY", id), 0);
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->DocSAVEExecute();
    EXPECT_EQ(Script.Texts(Kind::Question).last(), QStringLiteral("Закрыть документ?"));
    EXPECT_FALSE(Doc->Modified);
    EXPECT_EQ(Committed("ORDER_BODY", id), 1);
    EXPECT_EQ(Value("select DOCNOM from ORDER_SUMMARY where ID = :ID", {id}).toInt(), 1); // the stored 7 passed by
    EXPECT_EQ(Value("select POINTID from ORDER_SUMMARY where ID = :ID", {id}).toInt(), 2);
    EXPECT_EQ(Value("select STATUSID from ORDER_HEADER where ORDERID = :ID", {id}).toInt(), 1);

    // "Записать документ?" answered No saves nothing.
    Doc->DBEditCOMMENT->setText(QStringLiteral("новое"));
    Script.AnswerButton(Button::No);
    Doc->DocSAVEExecute();
    EXPECT_TRUE(Value("select COMMENT from ORDER_SUMMARY where ID = :ID", {id}).toString().trimmed().isEmpty());
}

// A saved order keeps its number (the sequence's first: a number stored does not move it): the field
// shows it at once, and saving again (after a change of the summary) neither writes 0 back nor numbers
// the order anew.
TEST_F(OrderDocTest, SavedOrderKeepsItsNumber)
{
    AddOrder(1, 7, QDate(2026, 3, 2), 1);
    const int id = NewOrderWithALine();
    ASSERT_GT(id, 0);
    Save();
    EXPECT_EQ(Value("select DOCNOM from ORDER_SUMMARY where ID = :ID", {id}).toInt(), 1);
    EXPECT_EQ(Doc->DBEditDOCNOM->text(), QStringLiteral("1"));
    AddOrder(2, 9, QDate(2026, 3, 3), 1); // numbered elsewhere meanwhile

    for (const char *comment : {"к пятнице", "к понедельнику"}) {
        SCOPED_TRACE(comment);
        Doc->DBEditCOMMENT->selectAll();
        Type(Doc->DBEditCOMMENT, QString::fromUtf8(comment));
        Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
        Doc->DocSAVEExecute();
        EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join('\n').toStdString();
        EXPECT_EQ(Value("select DOCNOM from ORDER_SUMMARY where ID = :ID", {id}).toInt(), 1);
        EXPECT_EQ(Value("select COMMENT from ORDER_SUMMARY where ID = :ID", {id}).toString().trimmed(),
                  QString::fromUtf8(comment));
        EXPECT_EQ(Doc->DBEditDOCNOM->text(), QStringLiteral("1"));
    }
}

TEST_F(OrderDocTest, OpenShowsPartsAsTabsAndFiltersLinesPerPart)
{
    SampleOrder();
    // A third supplier with the same name as the first keeps its own tab.
    AddSupplier(3, "ПРОТЕК");
    AddGoods(30, 3, "E5", "Йод", "", 1);
    AddPart(3, 1, 3, 1);
    AddOrderLine(4, 1, 3, 30, 1, 1);
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 2));
    EXPECT_EQ(Tabs(), QStringList({"Oбщий заказ (по всем поставщикам)", "Протек", "Катрен", "ПРОТЕК"}));
    EXPECT_EQ(Doc->TabSupplierID(), 2);
    EXPECT_EQ(Doc->DBEditDOCNOM->text(), "5");
    EXPECT_EQ(Doc->DBEditCOMMENT->text(), "к пятнице");
    EXPECT_EQ(Doc->DBLookupComboboxPOINT->currentText(), "Аптека 1");

    // The sent part: lines shown, nothing can be changed, its status name instead of the buttons.
    EXPECT_EQ(Column(Doc->IBQueryBODY, "GOODSID"), QVariantList{20});
    EXPECT_FALSE(Doc->StrADD->isEnabled());
    EXPECT_FALSE(Doc->StrDELETE->isEnabled());
    EXPECT_FALSE(Doc->SpeedButtonEdit->isVisibleTo(Doc));
    EXPECT_TRUE(Doc->LabelStatusName->isVisibleTo(Doc));
    EXPECT_EQ(Doc->LabelStatusName->text(), "Отправлен");
    EXPECT_FALSE(Doc->PartEditable());

    Doc->TabControl1->setCurrentIndex(1);
    EXPECT_EQ(Column(Doc->IBQueryBODY, "GOODSID"), QVariantList({10, 11}));
    EXPECT_EQ(Doc->DBGridEh1->FooterSum(Doc->DBGridEh1->ColumnIndex("ORDSUM")), 30);
    EXPECT_TRUE(Doc->StrADD->isEnabled());
    EXPECT_TRUE(Doc->SpeedButtonEdit->isChecked());
    EXPECT_FALSE(Doc->SpeedButtonReady->isChecked());
    EXPECT_EQ(Doc->DBEditHeaderCOMMENT->text(), "срочно");
    Doc->TabControl1->setCurrentIndex(3);
    EXPECT_EQ(Column(Doc->IBQueryBODY, "GOODSID"), QVariantList{30});

    // The summary tab shows every line; sorted by a marked column.
    Doc->TabControl1->setCurrentIndex(0);
    EXPECT_EQ(Column(Doc->IBQueryBODY, "GOODSID").size(), 4);
    const int price = Doc->DBGridEh1->ColumnIndex("PRICE");
    Doc->DBGridEh1->SetSortMarker(price, TSortMarker::Descending);
    emit Doc->DBGridEh1->SortMarkingChanged();
    EXPECT_EQ(Column(Doc->IBQueryBODY, "GOODSID"), QVariantList({10, 20, 11, 30}));
    bool desc = false;
    EXPECT_EQ(Doc->SortField(&desc), "PRICE");
    EXPECT_TRUE(desc);
    EXPECT_EQ(Doc->TabSupplierID(), 0);
    EXPECT_FALSE(Doc->Modified);
}

TEST_F(OrderDocTest, CopyTakesTheWholeOrderOrOnePartAndIsDroppedUnsavedWithoutQuestion)
{
    SampleOrder();
    struct Case {
        int Supplier;
        int Lines;
    };
    for (const Case c : {Case{0, 3}, Case{1, 2}}) {
        SCOPED_TRACE(c.Supplier);
        NewDoc();
        const int id = Doc->OpenCopyDoc(1, c.Supplier);
        ASSERT_GT(id, 1);
        EXPECT_FALSE(Doc->Modified);
        EXPECT_EQ(Column(Doc->IBQueryBODY, "ID").size(), c.Lines);
        Doc->DocCLOSEExecute();
        EXPECT_TRUE(Script.Texts(Kind::Question).isEmpty());
        EXPECT_EQ(Committed("ORDER_SUMMARY", id), 0);
        delete Doc.data();
    }
    EXPECT_EQ(Committed("ORDER_BODY", 1), 3);
}

TEST_F(OrderDocTest, QuantityChangeAndLineDelete)
{
    SampleOrder();
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 1));
    ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 2));

    // Text that is no whole number changes nothing.
    Script.AnswerInput("два");
    Doc->StrEDITExecute();
    EXPECT_EQ(Script.Texts(Kind::Error).size(), 1);
    EXPECT_FALSE(Doc->Modified);

    // The table of typed numbers: no quantity but a whole one up to 999 999 is taken, and an empty
    // answer changes nothing.
    for (const QString &typed : TypedInputs) {
        SCOPED_TRACE(typed.toStdString());
        const int errors = Script.Texts(Kind::Error).size();
        Script.AnswerInput(typed);
        Doc->StrEDITExecute();
        const TTypedOutcome o = TypedOutcome(typed, TColumnKind::Quantity);
        EXPECT_EQ(Script.Texts(Kind::Error).mid(errors), o.Taken ? QStringList() : QStringList{o.Told});
        const int expected = o.Taken && !typed.isEmpty() ? int(o.Value()) : 4;
        EXPECT_EQ(Doc->IBQueryBODY->FieldByName("QUANTITY").AsInteger(), expected);
        EXPECT_EQ(Doc->Modified, expected != 4);
        if (expected != 4) { // taken: back to 4 for the next
            Script.AnswerInput("4");
            Doc->StrEDITExecute();
            Doc->Modified = false;
        }
    }

    Script.AnswerInput(" 6 ");
    Doc->StrEDITExecute();
    EXPECT_TRUE(Doc->Modified);
    EXPECT_EQ(Doc->IBQueryBODY->FieldByName("ID").AsInteger(), 2);
    EXPECT_EQ(Doc->IBQueryBODY->FieldByName("QUANTITY").AsInteger(), 6);
    EXPECT_DOUBLE_EQ(Doc->IBQueryBODY->FieldByName("ORDSUM").AsFloat(), 15);

    // "0" asks before deleting; No keeps the line.
    Script.AnswerInput("0").AnswerButton(Button::No);
    Doc->StrEDITExecute();
    EXPECT_EQ(Script.Texts(Kind::Question).last(), QStringLiteral("Удалить строку?"));
    EXPECT_EQ(Column(Doc->IBQueryBODY, "ID"), QVariantList({1, 2}));
    Script.AnswerButton(Button::Yes);
    Doc->StrDELETEExecute();
    EXPECT_EQ(Column(Doc->IBQueryBODY, "ID"), QVariantList{1});

    // Closing unsaved asks; Yes rolls everything back.
    Script.AnswerButton(Button::Yes);
    Doc->DocCLOSEExecute();
    EXPECT_EQ(Script.Texts(Kind::Question).last(), ChangedDoc);
    EXPECT_EQ(Value("select QUANTITY from ORDER_BODY where ID = 2").toInt(), 4);
}

// A line whose sum would pass the bound of money is refused, added or changed, naming the line and the
// limit: nothing is stored and no engine text reaches the pharmacist.
TEST_F(OrderDocTest, ALineSumPastTheBoundIsRefused)
{
    SampleOrder();
    Exec("update ORDER_BODY set PRICE = 1445695.62 where ID = 2");
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 1));
    const int errors = Script.Texts(Kind::Error).size();
    EXPECT_EQ(Doc->AddLine(1, 10, 10000, 1445695.62), 0);
    ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 1);
    EXPECT_TRUE(Script.Texts(Kind::Error).last().endsWith(": сумма по строке 14 456 956 200,00 больше 99 999 999,99"))
        << Script.Texts(Kind::Error).last().toStdString();
    EXPECT_EQ(Value("select QUANTITY from ORDER_BODY where ID = 1").toInt(), 2);

    ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 2));
    Script.AnswerInput("10000");
    Doc->StrEDITExecute();
    ASSERT_EQ(Script.Texts(Kind::Error).size(), errors + 2);
    EXPECT_TRUE(Script.Texts(Kind::Error).last().endsWith(": сумма по строке 14 456 956 200,00 больше 99 999 999,99"));
    EXPECT_TRUE(Script.Texts(Kind::Error).last().startsWith("Строка «"));
    EXPECT_EQ(Doc->IBQueryBODY->FieldByName("QUANTITY").AsInteger(), 4);
    EXPECT_EQ(Value("select QUANTITY from ORDER_BODY where ID = 2").toInt(), 4);
}

// Lines of a sent part are never added, changed or deleted, on its own tab or on the summary tab,
// where the actions follow the part of the current line: by action, key, double click or call.
TEST_F(OrderDocTest, SentLinesStayAsTheyWentFromEveryTab)
{
    SampleOrder(); // line 3 belongs to the sent part of Катрен
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 0));
    QAbstractItemView *grid = Doc->DBGridEh1;
    // Every way, with a quantity of 9 and Yes to a deletion ready; returns what was asked.
    auto tryEverything = [&] {
        Dialogs::TScriptedDialogs answers;
        answers.AnswerInput("9").AnswerButton(Button::Yes).AnswerInput("9").AnswerButton(Button::Yes);
        Doc->StrEDIT->trigger();
        Doc->StrDELETE->trigger();
        QTest::keyClick(grid, Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Delete);
        emit grid->doubleClicked(grid->currentIndex());
        Doc->StrEDITExecute();
        Doc->StrDELETEExecute();
        return answers.AllTexts();
    };
    for (int tab : {0, 2}) {
        SCOPED_TRACE(tab);
        Doc->SelectTab(tab);
        ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 3));
        EXPECT_FALSE(Doc->StrADD->isEnabled());
        EXPECT_FALSE(Doc->StrEDIT->isEnabled());
        EXPECT_FALSE(Doc->StrDELETE->isEnabled());
        EXPECT_FALSE(Doc->PartEditable());
        EXPECT_EQ(tryEverything(), QStringList());
        ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 3));
        EXPECT_FALSE(Doc->Modified);
    }
    EXPECT_EQ(Doc->IBQueryBODY->FieldByName("QUANTITY").AsInteger(), 1);

    // A line of the part being edited, on the summary tab: everything is allowed again.
    Doc->SelectTab(0);
    ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 1));
    EXPECT_TRUE(Doc->StrADD->isEnabled());
    EXPECT_TRUE(Doc->StrEDIT->isEnabled());
    EXPECT_TRUE(Doc->StrDELETE->isEnabled());
    Script.AnswerInput("9");
    Doc->StrEDIT->trigger();
    EXPECT_EQ(Doc->IBQueryBODY->FieldByName("QUANTITY").AsInteger(), 9);
    EXPECT_TRUE(Doc->Modified);
    // Back on the sent line the actions go off again.
    ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 3));
    EXPECT_FALSE(Doc->StrEDIT->isEnabled());
}

TEST_F(OrderDocTest, StatusSwitchAsksWithTheCheckText)
{
    SampleOrder();
    Exec("update SUPPLIER set MINORDERCOUNT = 5 where ID = 1");
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 1));

    // The check refuses: No keeps status 1.
    Script.AnswerButton(Button::No);
    Doc->SpeedButtonReady->click();
    ASSERT_EQ(Script.Texts(Kind::Question).size(), 1);
    EXPECT_TRUE(Script.Texts(Kind::Question)[0].startsWith("Количество позиций в заказе (2)"));
    EXPECT_TRUE(Script.Texts(Kind::Question)[0].endsWith("\r\nИзменить статус заказа?"));
    EXPECT_TRUE(Doc->SpeedButtonEdit->isChecked());
    EXPECT_FALSE(Doc->SpeedButtonReady->isChecked());
    EXPECT_FALSE(Doc->Modified);

    Script.AnswerButton(Button::Yes);
    Doc->SpeedButtonReady->click();
    EXPECT_TRUE(Doc->SpeedButtonReady->isChecked());
    EXPECT_EQ(Doc->IBQueryHEADER->FieldByName("STATUSID").AsInteger(), 2);
    EXPECT_TRUE(Doc->Modified);
    EXPECT_EQ(Value("select STATUSID from ORDER_HEADER where ID = 1").toInt(), 1); // not saved yet

    Doc->SpeedButtonEdit->click();
    EXPECT_TRUE(Doc->SpeedButtonEdit->isChecked());
    EXPECT_EQ(Doc->IBQueryHEADER->FieldByName("STATUSID").AsInteger(), 1);
}

// The part's remark typed, then a status button pressed without "Записать": the remark goes with the
// status, nothing is lost and no box speaks of another workstation. With a commit after every change
// both are stored at once; otherwise "Записать" stores both.
TEST_F(OrderDocTest, ARemarkTypedBeforeAStatusButtonGoesWithTheStatus)
{
    const auto part = [this] {
        return Value("select STATUSID || '|' || trim(COMMENT) from ORDER_HEADER where ID = 1").toString();
    };
    const struct {
        const char *Name;
        int From;
        bool CommitEach;
    } cases[] = {
        {"Подготовлен", 1, false},
        {"Подготовлен, a commit after every change", 1, true},
        {"Редактируется", 2, false},
        {"Редактируется, a commit after every change", 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("delete from ORDER_SUMMARY");
        SampleOrder();
        Exec("update ORDER_HEADER set STATUSID = :S where ID = 1", {c.From});
        GlobalVars->OrderDocCommitAvterAllModify = c.CommitEach;
        NewDoc();
        ASSERT_TRUE(Doc->OpenDoc(1, 1));
        Doc->DBEditHeaderCOMMENT->selectAll();
        Type(Doc->DBEditHeaderCOMMENT, "до обеда");
        Script.Shown.clear();
        (c.From == 1 ? Doc->SpeedButtonReady : Doc->SpeedButtonEdit)->click();
        EXPECT_TRUE(Script.Shown.isEmpty()) << Script.AllTexts().join('\n').toStdString();
        const int to = 3 - c.From;
        EXPECT_EQ(Doc->IBQueryHEADER->FieldByName("STATUSID").AsInteger(), to);
        EXPECT_EQ((to == 1 ? Doc->SpeedButtonEdit : Doc->SpeedButtonReady)->isChecked(), true);
        EXPECT_EQ(Doc->DBEditHeaderCOMMENT->text(), QStringLiteral("до обеда"));
        if (c.CommitEach) {
            EXPECT_EQ(part(), QStringLiteral("%1|до обеда").arg(to));
        } else {
            EXPECT_EQ(part(), QStringLiteral("%1|срочно").arg(c.From));
            Save();
            EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.AllTexts().join('\n').toStdString();
            EXPECT_EQ(part(), QStringLiteral("%1|до обеда").arg(to));
        }
        delete Doc.data();
    }
}

TEST_F(OrderDocTest, PrepareAllGoesOnAfterARefusedPart)
{
    AddOrder(1, 5, QDate(2026, 3, 2), 1);
    AddPart(1, 1, 1, 1);
    AddPart(2, 1, 2, 1);
    AddOrderLine(1, 1, 1, 10, 1, 10);
    AddOrderLine(2, 1, 2, 20, 1, 7);
    Exec("update SUPPLIER set MINORDERSUM = 100 where ID = 1");
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 0));
    Script.AnswerButton(Button::No);
    Doc->SetStatus2->trigger();
    ASSERT_EQ(Script.Texts(Kind::Question).size(), 1);
    EXPECT_TRUE(Script.Texts(Kind::Question)[0].contains("\r\nПротек\r\nИзменить статус заказа?"));
    Doc->IBQueryHEADER->Locate("SUPPLIERID", 1);
    EXPECT_EQ(Doc->IBQueryHEADER->FieldByName("STATUSID").AsInteger(), 1);
    Doc->IBQueryHEADER->Locate("SUPPLIERID", 2);
    EXPECT_EQ(Doc->IBQueryHEADER->FieldByName("STATUSID").AsInteger(), 2);
}

TEST_F(OrderDocTest, ClosingAnOrderWithoutLinesDeletesTheWholeOrder)
{
    GlobalVars->OrderDocCommitAvterAllModify = true;
    SampleOrder();
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 1));
    // Lines of the sent part go too, here through the procedure directly.
    for (int line : {1, 2, 3})
        Doc->DeleteLine(line);
    Doc->DocCLOSEExecute();
    EXPECT_EQ(Committed("ORDER_SUMMARY", 1), 0);
    EXPECT_EQ(Committed("ORDER_HEADER", 1), 0);
}

TEST_F(OrderDocTest, MergeTakesEveryPickedOrderOnceIntoANewOrder)
{
    SampleOrder();
    AddOrder(2, 6, QDate(2026, 3, 3), 1);
    AddPart(4, 2, 1, 1);
    AddOrderLine(4, 2, 1, 10, 3, 10);
    NewDoc();
    // Order 2 listed twice (two suppliers picked) is merged once.
    const int id = Doc->OpenUniteDoc(2, 0, {1, 2, 2});
    ASSERT_GT(id, 2);
    EXPECT_TRUE(Doc->Modified);
    EXPECT_EQ(Doc->DBLookupComboboxPOINT->currentText(), "Аптека 2");
    Doc->IBQueryBODY->Locate("GOODSID", 10);
    EXPECT_EQ(Doc->IBQueryBODY->FieldByName("QUANTITY").AsInteger(), 5);
    // The sent part of order 1 stays where it was.
    QVariantList goods = Column(Doc->IBQueryBODY, "GOODSID");
    std::sort(goods.begin(), goods.end(), [](const QVariant &a, const QVariant &b) { return a.toInt() < b.toInt(); });
    EXPECT_EQ(goods, QVariantList({10, 11}));
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->DocSAVEExecute();
    EXPECT_EQ(Committed("ORDER_SUMMARY", 2), 0);
    EXPECT_EQ(Count("select sum(QUANTITY) from ORDER_BODY where ORDERID = :O", {id}), 9);
}

TEST_F(OrderDocTest, MergedLineTakesTheNewerOrdersPrice)
{
    // Last week 2 x 10.00 (the higher ID, listed first), today 3 x 12.00; Бинт only last week.
    AddOrder(2, 6, QDate::currentDate(), 1, QString(), QTime(9, 0));
    AddPart(2, 2, 1, 1);
    AddOrderLine(2, 2, 1, 10, 3, 12);
    AddOrder(3, 7, QDate::currentDate().addDays(-7), 1, QString(), QTime(17, 0));
    AddPart(3, 3, 1, 1);
    AddOrderLine(3, 3, 1, 10, 2, 10);
    AddOrderLine(4, 3, 1, 11, 4, 2.5);
    NewDoc();
    const int id = Doc->OpenUniteDoc(1, 0, {3, 2});
    ASSERT_GT(id, 3);
    ASSERT_TRUE(Doc->IBQueryBODY->Locate("GOODSID", 10));
    EXPECT_EQ(Doc->IBQueryBODY->FieldByName("QUANTITY").AsInteger(), 5);
    EXPECT_DOUBLE_EQ(Doc->IBQueryBODY->FieldByName("PRICE").AsFloat(), 12);
    ASSERT_TRUE(Doc->IBQueryBODY->Locate("GOODSID", 11));
    EXPECT_DOUBLE_EQ(Doc->IBQueryBODY->FieldByName("PRICE").AsFloat(), 2.5);
}

TEST_F(OrderDocTest, FailuresAreLoggedAndReturnNothing)
{
    NewDoc();
    EXPECT_EQ(Doc->OpenCopyDoc(999, 0), 0);
    EXPECT_TRUE(ErrorLog().contains("SP_ORDER_NEW_COPY"));
    ASSERT_GT(Doc->OpenNewDoc(), 0);
    // A goods item that is not in the price list.
    EXPECT_EQ(Doc->AddLine(1, 999, 1, 1), 0);
    EXPECT_TRUE(ErrorLog().contains("SP_ORDER_ADD_STRING"));
    EXPECT_EQ(Script.Texts(Kind::Error).size(), 2);
}

TEST_F(OrderDocTest, PriceListTakesThePlaceOfTheDocumentAndHandsBack)
{
    SampleOrder();
    QPointer<TDockedForm> priceList;
    int created = 0;
    const auto reset = qScopeGuard([saved = TOrderDocForm::HandOvers] { TOrderDocForm::HandOvers = saved; });
    TOrderDocForm::HandOvers.CreatePriceList = [&](TOrderDocForm &doc, QWidget *parent) -> TDockedForm * {
        ++created;
        EXPECT_EQ(&doc, Doc.data());
        EXPECT_EQ(parent, &Panel);
        return priceList = new TDockedForm(&doc, parent);
    };
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 1));
    Doc->show();

    Doc->StrADD->trigger();
    ASSERT_NE(priceList, nullptr);
    EXPECT_TRUE(priceList->isVisible());
    EXPECT_FALSE(Doc->isVisible());
    // The price list picks a goods item into the order meanwhile.
    EXPECT_GT(Doc->AddLine(2, 21, 3, 3), 0);
    priceList->hide();
    EXPECT_TRUE(Doc->isVisible());
    EXPECT_EQ(Column(Doc->IBQueryBODY, "GOODSID"), QVariantList({10, 11}));
    Doc->SelectTab(2);
    EXPECT_EQ(Column(Doc->IBQueryBODY, "GOODSID"), QVariantList({20, 21}));

    // The same window is shown again; closing the document closes it.
    Doc->SelectTab(1);
    Doc->StrADD->trigger();
    EXPECT_EQ(created, 1);
    priceList->hide();
    Script.AnswerButton(Button::Yes);
    Doc->DocCLOSEExecute();
    EXPECT_EQ(priceList, nullptr);

    // The lines shown go to the label list, the current line staying current.
    delete Doc.data();
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 1));
    Doc->IBQueryBODY->Locate("ID", 2);
    const QList<TOrderLabelLine> lines = Doc->LabelLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].GoodsID, 10);
    EXPECT_EQ(lines[1].GoodsName, "Бинт");
    EXPECT_EQ(Doc->IBQueryBODY->FieldByName("ID").AsInteger(), 2);
    EXPECT_FALSE(Doc->LabelsPrint->isEnabled());
}

TEST_F(OrderDocTest, ThePriceListWindowWorksInTheDocumentsOrder)
{
    SampleOrder();
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 1));
    Doc->show();
    Doc->StrADD->trigger();
    ASSERT_NE(PriceListForOrderForm, nullptr);
    EXPECT_EQ(PriceListForOrderForm->parentWidget(), &Panel);
    EXPECT_TRUE(PriceListForOrderForm->isVisible());
    EXPECT_FALSE(Doc->isVisible());
    // A pick goes into the document's order through the document, in its transaction.
    ASSERT_TRUE(PriceListForOrderForm->OnAddLine);
    PriceListForOrderForm->OnAddLine(2, 21, 3, 3);
    PriceListForOrderForm->hide();
    EXPECT_TRUE(Doc->isVisible());
    Doc->SelectTab(2);
    EXPECT_EQ(Column(Doc->IBQueryBODY, "GOODSID"), QVariantList({20, 21}));
    Script.AnswerButton(Button::Yes);
    Doc->DocCLOSEExecute();
    EXPECT_EQ(PriceListForOrderForm, nullptr);
}

TEST_F(OrderDocTest, MoneyColumnsShowTwoDecimals)
{
    AddOrder(1, 1, QDate(2026, 4, 1), 1);
    AddPart(1, 1, 1, 1);
    AddOrderLine(1, 1, 1, 10, 1, 2252.6);
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 0));
    TDBGrid &g = *Doc->DBGridEh1;
    ASSERT_EQ(g.RowCount(), 1);
    for (const char *field : {"PRICE", "ORDSUM"})
        EXPECT_EQ(g.CellText(0, g.ColumnIndex(field)), QStringLiteral("2252,60")) << field;
    EXPECT_EQ(g.FooterText(g.ColumnIndex("ORDSUM")), QStringLiteral("2252,60"));
}

// Another workstation sends or confirms a part while the order is open here: a remark of the part
// is no longer written, the user is told in plain words and sees the part as stored. A remark changed
// on both sides is refused the same way and the stored one stays.
TEST_F(OrderDocTest, SavingARemarkKeepsWhatAnotherWorkstationDid)
{
    SampleOrder();
    TWorkstation other(DBPath);
    auto part = [&] {
        return Value("select STATUSID || '|' || coalesce(cast(SENTDATE as varchar(10)), '-') || '|' || trim(COMMENT) "
                     "from ORDER_HEADER "
                     "where ID = 1")
            .toString();
    };
    const QStringList changed{OrderConflictText(EIBError::RowChanged())};
    for (int status : {3, 4}) {
        SCOPED_TRACE(status);
        Exec("update ORDER_HEADER set STATUSID = 2, SENTDATE = null, COMMENT = 'срочно' where ID = 1");
        NewDoc();
        ASSERT_TRUE(Doc->OpenDoc(1, 1));
        ASSERT_EQ(Doc->TabSupplierID(), 1);
        other.Exec(QStringLiteral("update ORDER_HEADER set STATUSID = %1, SENTDATE = '2026-03-03' where ID = 1").arg(status));
        Doc->DBEditHeaderCOMMENT->selectAll();
        Type(Doc->DBEditHeaderCOMMENT, "до обеда");
        Script.Shown.clear();
        Script.AnswerButton(Button::Yes);
        Doc->DocSAVEExecute();
        EXPECT_EQ(Script.Texts(Kind::Error), changed);
        EXPECT_EQ(part(), QStringLiteral("%1|2026-03-03|срочно").arg(status));
        EXPECT_EQ(Doc->DBEditHeaderCOMMENT->text(), QStringLiteral("срочно"));
        EXPECT_TRUE(Doc->LabelStatusName->isVisibleTo(Doc));
        delete Doc.data();
    }

    Exec("update ORDER_HEADER set STATUSID = 2, SENTDATE = null where ID = 1");
    NewDoc();
    ASSERT_TRUE(Doc->OpenDoc(1, 1));
    other.Exec("update ORDER_HEADER set COMMENT = 'после обеда' where ID = 1");
    Doc->DBEditHeaderCOMMENT->selectAll();
    Type(Doc->DBEditHeaderCOMMENT, "вечером");
    Script.Shown.clear();
    Script.AnswerButton(Button::Yes);
    Doc->DocSAVEExecute();
    EXPECT_EQ(Script.Texts(Kind::Error), changed);
    EXPECT_EQ(part(), "2|-|после обеда");
    EXPECT_EQ(Doc->DBEditHeaderCOMMENT->text(), QStringLiteral("после обеда"));
}

// A number typed into the order's number field shows whole. One the field cannot hold is refused with a
// box when the order is saved, and nothing is written; a typed number never moves the numbering: the
// next order takes the sequence's next number, also after the field's highest number.
TEST_F(OrderDocTest, ATypedNumberNeverMovesNumbering)
{
    const int id = NewOrderWithALine();
    ASSERT_GT(id, 0);
    ExpectTypedDocNumbers(Doc->DBEditDOCNOM);
    Save();
    EXPECT_EQ(Value("select DOCNOM from ORDER_SUMMARY where ID = :ID", {id}).toInt(), 5);

    ExpectTooLargeDocNumbersRefused(Doc->DBEditDOCNOM, Script, [this] { Doc->DocSAVEExecute(); }, [&] {
        return Value("select DOCNOM from ORDER_SUMMARY where ID = :ID", {id}).toInt();
    });

    Doc->DBEditDOCNOM->selectAll();
    QTest::keyClicks(Doc->DBEditDOCNOM, QStringLiteral("999999999"));
    Script.Shown.clear();
    Save();
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join('\n').toStdString();
    EXPECT_EQ(Value("select DOCNOM from ORDER_SUMMARY where ID = :ID", {id}).toInt(), 999999999);
    delete Doc.data();
    const int next = NewOrderWithALine();
    ASSERT_GT(next, 0);
    Save();
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join('\n').toStdString();
    EXPECT_EQ(Value("select DOCNOM from ORDER_SUMMARY where ID = :ID", {next}).toInt(), 1);
}

// Lines each within their bound whose part, or whose order, passes the money bound: the save is refused
// naming the order, the part and the limit, and nothing is committed.
TEST_F(OrderDocTest, SaveRefusesAnOrderPastTheMoneyBound)
{
    Exec("update POINTS set DEFAULTPOINT = iif(ID = 1, 1, 0)");
    NewDoc();
    const int id = Doc->OpenNewDoc();
    ASSERT_GT(id, 0);
    ASSERT_GT(Doc->AddLine(1, 10, 60, 1445695.62), 0);
    const int big = Doc->AddLine(1, 11, 1, 99999999.99);
    ASSERT_GT(big, 0);
    Script.AnswerButton(Button::Yes);
    Doc->DocSAVEExecute();
    EXPECT_EQ(Script.Texts(Kind::Error),
              QStringList{"Заказ, поставщик «Протек»: сумма заказа 186 741 737,19 больше 99 999 999,99"});
    EXPECT_EQ(Committed("ORDER_BODY", id), 0);

    Doc->DeleteLine(big);
    const int other = Doc->AddLine(2, 20, 1, 50000000);
    ASSERT_GT(other, 0);
    Script.Shown.clear();
    Script.AnswerButton(Button::Yes);
    Doc->DocSAVEExecute();
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList{"Заказ: сумма заказа 136 741 737,20 больше 99 999 999,99"});
    EXPECT_EQ(Committed("ORDER_BODY", id), 0);

    Doc->DeleteLine(other);
    Script.Shown.clear();
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->DocSAVEExecute();
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.Texts(Kind::Error).join('|').toStdString();
}

TEST_F(OrderDocTest, PrintOfAnUnsavedOrderAsksToSaveItFirst)
{
    const QString ask = QStringLiteral("Документ не записан. Записать его перед печатью?");
    const QString group = QStringLiteral("Группировать по поставщикам?");
    // A new order without lines cannot be saved: printed as it is.
    NewDoc();
    ASSERT_GT(Doc->OpenNewDoc(), 0);
    Script.AnswerButton(Button::No);
    Doc->DocPRINTExecute();
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{group});
    Script.Shown.clear();
    delete Doc.data();

    const int id = NewOrderWithALine();
    ASSERT_GT(id, 0);
    ASSERT_TRUE(Doc->IsChanged());

    // No: nothing is previewed, nothing is stored.
    Script.AnswerButton(Button::No);
    Doc->DocPRINTExecute();
    EXPECT_EQ(Script.AllTexts(), QStringList{ask});
    EXPECT_EQ(Committed("ORDER_SUMMARY", id), 0);

    // Yes: saved, then the stored order with its line is printed.
    Script.Shown.clear();
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->DocPRINTExecute();
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList({ask, QStringLiteral("Группировать по поставщикам?")}));
    EXPECT_EQ(Committed("ORDER_BODY", id), 1);
    EXPECT_FALSE(Doc->IsChanged());
    ASSERT_NE(PFOrder, nullptr);
    ASSERT_EQ(PFOrder->Body.size(), 1u);
    EXPECT_EQ(PFOrder->Body[0].value("GOODSNAME").toString().trimmed(), QStringLiteral("Аспирин"));

    // Saved: printed without the question.
    Script.Shown.clear();
    Script.AnswerButton(Button::No);
    Doc->DocPRINTExecute();
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{QStringLiteral("Группировать по поставщикам?")});
}

// A save whose numbering fails stops there: nothing is committed, the window keeps what was typed and
// the caller hears it was not saved (no "Закрыть документ?", nothing printed).
TEST_F(OrderDocTest, ASaveWhoseNumberingFailsCommitsNothing)
{
    Exec("alter procedure ORDER_GET_DOCNOM (IN_ORDERID integer) as declare variable X integer; "
         "begin X = 1 / 0; end");
    const int id = NewOrderWithALine();
    ASSERT_GT(id, 0);
    Doc->DBEditCOMMENT->selectAll();
    Type(Doc->DBEditCOMMENT, "к пятнице");

    Script.AnswerButton(Button::Yes);
    Doc->DocSAVEExecute();
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{QStringLiteral("Записать документ?")});
    EXPECT_EQ(Script.Texts(Kind::Error).size(), 1);
    EXPECT_EQ(Committed("ORDER_SUMMARY", id), 0);
    EXPECT_EQ(Committed("ORDER_BODY", id), 0);
    EXPECT_TRUE(Doc->Modified);
    EXPECT_EQ(Doc->DBEditCOMMENT->text(), QStringLiteral("к пятнице"));
    EXPECT_EQ(Doc->LineCount(), 1);

    Script.Shown.clear();
    Script.AnswerButton(Button::Yes);
    Doc->DocPRINTExecute();
    EXPECT_EQ(Script.Texts(Kind::Question), QStringList{QStringLiteral("Документ не записан. Записать его перед печатью?")});
    EXPECT_EQ(Committed("ORDER_SUMMARY", id), 0);
    EXPECT_TRUE(ErrorLog().contains("SP_ORDER_GET_DOCNOM"));
}

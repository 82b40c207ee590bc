// Another workstation holds or has deleted an order while this one saves, deletes, merges or adds to
// it: the box says in plain Russian what happened and what to do (no Module, no engine text), the
// engine's text is in ErrorLog.txt, nothing of the refused write is stored, and what was typed stays.
#include "OrderDocFixture.h"

#include "orders/OrderDocFormUnit.h"
#include "orders/OrderJornalFormUnit.h"
#include "support/Workstation.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <functional>

using Dialogs::Button;
using Dialogs::Kind;

namespace {

class OrderRefusalsTest : public OrderDocFixture {
protected:
    void SetUp() override
    {
        OrderDocFixture::SetUp();
        MakeOrders();
        GlobalVars->OrderJornalBeginningDate = QDate(2026, 3, 1);
        GlobalVars->OrderJornalEndDate = QDate(2026, 3, 31);
        GlobalVars->OrderJornalMode = 0;
    }
    // Orders 1 and 2 of point 1, each with a part of Протек being edited and one line.
    void MakeOrders()
    {
        Exec("delete from ORDER_SUMMARY");
        for (int order : {1, 2}) {
            AddOrder(order, order + 4, QDate(2026, 3, 2), 1, QStringLiteral("утром"));
            AddPart(order, order, 1, 1);
            AddOrderLine(order, order, 1, 10, 2, 10);
        }
    }
    void OpenDoc(int Order)
    {
        Doc = OrderDocForm = new TOrderDocForm(nullptr, &Panel);
        ASSERT_TRUE(Doc->OpenDoc(Order, 0));
        Doc->show();
    }
    void TearDown() override
    {
        delete Doc.data();
        delete Jornal.data();
        OrderDocFixture::TearDown();
    }
    QPointer<TOrderDocForm> Doc;
    QPointer<TOrderJornalForm> Jornal;
};

} // namespace

TEST_F(OrderRefusalsTest, EachRefusedActionIsToldInPlainWordsAndKeepsWhatWasTyped)
{
    struct Case {
        const char *Name;
        QString Other;  // what the other workstation does to order 1
        bool Commit;    // false: it holds its change while this one acts
        std::function<void()> Open, Act;
        QString Shown;
        std::function<void()> Check; // what stays afterwards
    };
    const QString hold = "update ORDER_SUMMARY set COMMENT = COMMENT where ID = 1";
    const QList<Case> cases = {
        {"the journal's Удалить, the order being saved there", hold, false,
         [this] {
             Jornal = OrderJornalForm = new TOrderJornalForm(nullptr, &Panel);
             ASSERT_TRUE(Jornal->Init());
             Jornal->LocateOrder(1, 0);
         },
         [this] {
             Script.AnswerButton(Button::Yes);
             Jornal->DocDELETE->trigger();
         },
         "Заказ сейчас изменяют или отправляют в другом окне или на другом рабочем месте, он не удалён. Повторите "
         "удаление позже.",
         [this] { EXPECT_EQ(Count("select count(*) from ORDER_BODY where ORDERID = 1"), 1); }},
        {"the journal's Копировать, the order deleted there", "delete from ORDER_SUMMARY where ID = 1", true,
         [this] {
             Jornal = OrderJornalForm = new TOrderJornalForm(nullptr, &Panel);
             ASSERT_TRUE(Jornal->Init());
             Jornal->LocateOrder(1, 0);
         },
         [this] { Jornal->DocCOPY->trigger(); }, "Заказ 1 не найден. Действие не выполнено.",
         [this] { EXPECT_EQ(Count("select count(*) from ORDER_SUMMARY"), 1); }},
        {"Записать with a typed remark, the order being saved there", hold, false, [this] { OpenDoc(1); },
         [this] {
             Doc->DBEditCOMMENT->selectAll();
             Type(Doc->DBEditCOMMENT, QStringLiteral("вечером"));
             Script.AnswerButton(Button::Yes);
             Doc->DocSAVEExecute();
         },
         "Заказ сейчас изменяют или отправляют в другом окне или на другом рабочем месте, изменение не записано. "
         "Повторите его позже.",
         [this] {
             EXPECT_EQ(Doc->DBEditCOMMENT->text(), "вечером");
             EXPECT_EQ(Value("select trim(COMMENT) from ORDER_SUMMARY where ID = 1").toString(), "утром");
         }},
        {"merging orders, one being saved there", hold, false, [] {},
         [this] {
             Doc = OrderDocForm = new TOrderDocForm(nullptr, &Panel);
             EXPECT_EQ(Doc->OpenUniteDoc(1, 0, {1, 2}), 0);
         },
         "Один из объединяемых заказов сейчас изменяют или отправляют в другом окне или на другом рабочем месте, "
         "заказы не объединены. Повторите объединение позже.",
         [this] { EXPECT_EQ(Count("select count(*) from ORDER_SUMMARY"), 2); }},
        {"merging orders, one deleted there", "delete from ORDER_SUMMARY where ID = 2", true, [] {},
         [this] {
             Doc = OrderDocForm = new TOrderDocForm(nullptr, &Panel);
             EXPECT_EQ(Doc->OpenUniteDoc(1, 0, {1, 2}), 0);
         },
         "Один из объединяемых заказов удалён на другом рабочем месте, заказы не объединены.",
         [this] { EXPECT_EQ(Count("select count(*) from ORDER_SUMMARY"), 1); }},
        {"a goods item added, the order deleted there", "delete from ORDER_SUMMARY where ID = 1", true,
         [this] { OpenDoc(1); }, [this] { EXPECT_EQ(Doc->AddLine(1, 11, 3, 2.5), 0); },
         "Заказ удалён на другом рабочем месте, изменение не записано.",
         [this] { EXPECT_EQ(Count("select count(*) from ORDER_BODY where GOODSID = 11"), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        MakeOrders();
        QFile::remove(GlobalVars->AppPath + "ErrorLog.txt");
        c.Open();
        TWorkstation other(DBPath);
        other.Hold(c.Other);
        if (c.Commit)
            other.Write->Commit();
        Script.Shown.clear();
        c.Act();
        const QStringList shown = Script.Texts(Kind::Error);
        EXPECT_EQ(shown, QStringList{c.Shown}) << Script.AllTexts().join('\n').toStdString();
        for (const QString &text : shown)
            EXPECT_FALSE(text.contains(QRegularExpression("[A-Za-z]"))) << text.toStdString();
        // The engine's own report is in the error log, under the window's module and the action.
        if (c.Other.startsWith("update"))
            EXPECT_TRUE(ErrorLog().contains("concurrent transaction number")) << ErrorLog().toStdString();
        else if (c.Act && QString(c.Name).contains("added"))
            EXPECT_TRUE(ErrorLog().contains("FOREIGN KEY")) << ErrorLog().toStdString();
        if (other.Write->InTransaction())
            other.Write->Rollback();
        c.Check();
        delete Doc.data();
        delete Jornal.data();
    }
}

// A part's remark typed and not yet saved stays typed when a change of a line is refused because another
// workstation holds the part, and goes with the next save once the other is done.
TEST_F(OrderRefusalsTest, ARefusedLineChangeKeepsTheTypedRemark)
{
    OpenDoc(1);
    Doc->SelectTab(1);
    Doc->DBEditHeaderCOMMENT->selectAll();
    Type(Doc->DBEditHeaderCOMMENT, QStringLiteral("вечером"));
    TWorkstation other(DBPath);
    other.Hold("update ORDER_HEADER set STATUSID = 1 where ORDERID = 1");
    // The parts read again meanwhile (the lines sorted, the price list closed) keep it typed, told nothing.
    Doc->RefreshHEADER();
    EXPECT_TRUE(Script.Texts(Kind::Error).isEmpty()) << Script.AllTexts().join('\n').toStdString();
    EXPECT_EQ(Doc->DBEditHeaderCOMMENT->text(), QStringLiteral("вечером"));
    ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", 1));
    Script.AnswerInput("5");
    Doc->StrEDITExecute();
    EXPECT_EQ(Script.Texts(Kind::Error),
              QStringList{"Заказ сейчас изменяют или отправляют в другом окне или на другом рабочем месте, изменение "
                          "не записано. Повторите его позже."});
    EXPECT_EQ(Doc->DBEditHeaderCOMMENT->text(), QStringLiteral("вечером"));
    other.Write->Rollback();
    Script.AnswerInput("5");
    Doc->StrEDITExecute();
    EXPECT_EQ(Doc->DBEditHeaderCOMMENT->text(), QStringLiteral("вечером"));
    Script.AnswerButton(Button::Yes).AnswerButton(Button::No);
    Doc->DocSAVEExecute();
    EXPECT_EQ(Value("select trim(COMMENT) || '|' || (select QUANTITY from ORDER_BODY where ID = 1) from ORDER_HEADER "
                    "where ID = 1").toString(),
              QStringLiteral("вечером|5"));
}

// "Подготовить все" while another workstation holds the part whose remark was typed: one plain box for that
// part, the other part prepared, and the remark stays typed.
TEST_F(OrderRefusalsTest, PrepareAllRefusedForAHeldPartKeepsItsTypedRemark)
{
    AddPart(3, 1, 2, 1);
    AddOrderLine(3, 1, 2, 20, 1, 7);
    OpenDoc(1);
    Doc->SelectTab(1);
    Doc->DBEditHeaderCOMMENT->selectAll();
    Type(Doc->DBEditHeaderCOMMENT, QStringLiteral("вечером"));
    TWorkstation other(DBPath);
    other.Hold("update ORDER_HEADER set STATUSID = 1 where ORDERID = 1 and SUPPLIERID = 1");
    Script.Shown.clear();
    Doc->SetStatus2->trigger();
    EXPECT_EQ(Script.Texts(Kind::Error),
              QStringList{"Заказ сейчас изменяют или отправляют в другом окне или на другом рабочем месте, изменение "
                          "не записано. Повторите его позже."})
        << Script.AllTexts().join('\n').toStdString();
    other.Write->Rollback();
    EXPECT_EQ(Doc->DBEditHeaderCOMMENT->text(), QStringLiteral("вечером"));
    EXPECT_EQ(Value("select STATUSID from ORDER_HEADER where ID = 3", {}).toInt(), 1); // not saved yet
    Doc->IBQueryHEADER->Locate("SUPPLIERID", 2);
    EXPECT_EQ(Doc->IBQueryHEADER->FieldByName("STATUSID").AsInteger(), 2);
}

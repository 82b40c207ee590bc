// Two workstations on one order: what one of them read is changed or held by the other before it
// writes. The order window's own writes, a goods item picked from the price list and the send are
// refused in plain words, the stored rows stay as the other left them, and the window shows them.
#include "orders/OrderDocFixture.h"

#include "exchange/ExchangeOperation.h"
#include "exchange/MailServers.h"
#include "exchange/SendOrdersUnit.h"
#include "orders/OrderDocFormUnit.h"
#include "orders/PriceListForOrderFormUnit.h"
#include "support/Workstation.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <functional>

using Dialogs::Button;
using Dialogs::Kind;

namespace {

// Comes up when the other workstation has committed its change before the write; HeldText comes up
// while that change is still uncommitted. The tests compare both texts as whole strings, so a new
// wording in the program has to be repeated here.
const QString ChangedText = QStringLiteral(
    "Заказ изменён на другом рабочем месте, изменение не записано. Показан заказ, как он записан сейчас.");
const QString HeldText = QStringLiteral(
    "Заказ сейчас изменяют или отправляют в другом окне или на другом рабочем месте, изменение не записано. "
    "Повторите его позже.");

// The order window and the exchange runner act as the first workstation. The tests add a
// TWorkstation with a connection and a write transaction of its own as the second, and bring it in
// through the script's OnShow or through OnLogLine, in the middle of a command of the first.
class OrderWorkstationsTest : public OrderDocFixture {
protected:
    // The mail server has to run before the supplier is updated, because its port becomes part of
    // EMAILSMTPSRV.
    void SetUp() override
    {
        OrderDocFixture::SetUp();
        RegisterSendOperations();
        QDir().mkpath(GlobalVars->TempPath);
        Smtp = std::make_unique<TSmtpServer>(Store.path());
        ASSERT_GT(Smtp->Port, 0);
        Exec("update SUPPLIER set EMAILSMTPSRV = :S, EMAILADDR = 'shop@pharmacy.ru', ZAKAZEMAIL = 'orders@protek.ru', "
             "ADDMANUFCODE = 0, ORDEREXT = 'txt', ORDERFSEP = ',' where ID = 1",
             {QStringLiteral("127.0.0.1:%1").arg(Smtp->Port)});
    }
    // The window goes before the base class takes down what it works on. A test that has deleted
    // it already leaves Doc null, and deleting null does nothing.
    void TearDown() override
    {
        delete Doc.data();
        OrderDocFixture::TearDown();
    }

    // Order Order (document DocNom) of point 1 with a part of Протек in Status: Аспирин 2 x 10, Бинт 4 x 2.5.
    void MakeOrder(int Order, int DocNom, int Status)
    {
        AddOrder(Order, DocNom, QDate(2026, 3, 2), 1);
        AddPart(Order, Order, 1, Status, QStringLiteral("до обеда"));
        AddOrderLine(2 * Order - 1, Order, 1, 10, 2, 10);
        AddOrderLine(2 * Order, Order, 1, 11, 4, 2.5);
    }
    // The order's part and lines as a transaction sees them.
    QStringList Stored(int Order, TIBTransaction &T)
    {
        QStringList rows;
        TIBQuery q(&DBModule->IBDatabase, &T);
        // One text for each row, such as "part 2 до обеда -" for a part not sent yet. Without
        // coalesce a null remark or date would turn the whole concatenated text into null.
        q.SetSQL("select 'part ' || STATUSID || ' ' || trim(coalesce(COMMENT, '')) || ' ' || "
                 "coalesce(cast(SENTDATE as varchar(10)), '-') from ORDER_HEADER where ORDERID = :O "
                 "union all select 'line ' || ID || ' ' || QUANTITY || ' x ' || PRICE from ORDER_BODY where ORDERID = :O");
        q.ParamByName("O").SetValue(Order);
        for (q.Open(); !q.Eof(); q.Next())
            rows << q.Fields(0).AsString();
        // A union has no order of its own, and the lists are compared element by element.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    QStringList Stored(int Order)
    {
        // Read committed with rec_version gives the last committed rows and does not stumble over
        // a change another transaction still holds. While the other workstation holds its update,
        // this returns the rows as they were before it.
        TIBTransaction t(&DBModule->IBDatabase, {"read", "read_committed", "rec_version"});
        return Stored(Order, t);
    }
    void Open(int Supplier)
    {
        // Supplier 0 opens the summary, any other the part of that supplier. The window is really
        // shown because the test asks isVisible() of its buttons, which is false for the children
        // of a hidden window.
        Doc = OrderDocForm = new TOrderDocForm(nullptr, &Panel);
        ASSERT_TRUE(Doc->OpenDoc(1, Supplier));
        Doc->show();
    }
    void GoLine(int Line) { ASSERT_TRUE(Doc->IBQueryBODY->Locate("ID", Line)); }
    // Null while the window has no price list open; the checks after a write use that to skip the
    // list.
    TPriceListForOrderForm *PriceList() { return qobject_cast<TPriceListForOrderForm *>(Doc->PriceListForm.data()); }
    void Pick(int Goods, const QString &Search, const QString &Quantity)
    {
        // StrADDExecute opens the price list, so PriceList() is asked only afterwards. The answer
        // is queued before PickGoods because the quantity dialog is answered from the script
        // inside that call.
        Doc->StrADDExecute();
        TPriceListForOrderForm *list = PriceList();
        ASSERT_NE(list, nullptr);
        list->Edit1->setText(Search);
        list->OnQuery();
        ASSERT_TRUE(list->IBDataSetPrice->Locate("ID", Goods));
        Script.AnswerInput(Quantity);
        list->PickGoods(0);
    }
    std::unique_ptr<TExchangeRunner> Runner()
    {
        auto runner = std::make_unique<TExchangeRunner>(false);
        runner->Context.OnLog = [this](const QString &m, bool h, bool e) {
            // A header line gets "!" even when it is an error as well; "#" marks an error line
            // that is no header. The line is recorded first and then handed to OnLogLine, which
            // runs inside the send and can so change the database between two of its steps.
            Lines << (h ? QStringLiteral("!") : e ? QStringLiteral("#") : QString()) + m;
            if (OnLogLine)
                OnLogLine(m);
        };
        return runner;
    }
    QPointer<TOrderDocForm> Doc;
    QTemporaryDir Store;
    std::unique_ptr<TSmtpServer> Smtp;
    QStringList Lines;
    std::function<void(const QString &)> OnLogLine;
};

} // namespace

// Each row: the first workstation reads, the second changes (or holds) the order, then the first
// writes what it read.
TEST_F(OrderWorkstationsTest, WritesOfWhatTheOtherChangedAreRefused)
{
    // What the other workstation does to order %1.
    const QString sent = "update ORDER_HEADER set STATUSID = 3, SENTDATE = '2026-03-03' where ORDERID = %1";
    const QString quantity = "update ORDER_BODY set QUANTITY = 5 where ORDERID = %1 and GOODSID = 10";
    // Some cases start with status 1 already. The update then changes no value but still writes a
    // new version of the row, which is enough to hold it against the first workstation.
    const QString editing = "update ORDER_HEADER set STATUSID = 1 where ORDERID = %1";
    // BeforeWrite comes in once the window has read the order, AtDialog when the write shows its
    // first dialog, AtSend when the log names the order going first.
    enum When { BeforeWrite, AtDialog, AtSend };
    struct Case {
        const char *Name;
        int Status;     // of the part at first
        QString Meddle; // what the other workstation does
        When At;
        bool Commit;    // false: the other holds its change while the first writes
        std::function<void()> Read, Write;
        int ShownStatus;   // the part's status the window shows afterwards (0: no check)
        int ShownQuantity; // the first line's quantity the window shows afterwards (0: no check)
    };
    auto openPart = [this] { Open(1); };
    auto openSummary = [this] { Open(0); };
    // The value is captured by copy because the returned function runs long after this call. The 7
    // used in the cases differs from the stored 2 and from the other's 5, so each possible writer
    // can be told from the number.
    auto edit = [this](const QString &value) {
        return [this, value] {
            GoLine(1);
            Script.AnswerInput(value);
            Doc->StrEDITExecute();
        };
    };
    auto remove = [this] {
        GoLine(1);
        Script.AnswerButton(Button::Yes);
        Doc->StrDELETEExecute();
    };
    auto remark = [this] {
        Doc->DBEditHeaderCOMMENT->selectAll();
        Type(Doc->DBEditHeaderCOMMENT, QStringLiteral("вечером"));
        Script.AnswerButton(Button::Yes);
        Doc->DocSAVEExecute();
    };
    auto pick = [this](int goods, const QString &search, const QString &value) {
        return [=, this] { Pick(goods, search, value); };
    };
    auto send = [this] { Runner()->Run(TExchangeRequest(TExchangeAction::SendOwnMail, 1, QStringLiteral("Протек"))); };
    // As an example, "a quantity, the line changed meanwhile" reads 2, the other commits 5 while
    // the dialog is open, and the 7 is refused: the window must then show 5. Where the other only
    // holds its change, 2 is still what everyone else reads, and 2 is expected.
    const QList<Case> cases = {
        {"Редактируется, the part sent meanwhile", 2, sent, BeforeWrite, true, openPart,
         [this] { Doc->SpeedButtonEditClick(); }, 3, 0},
        {"Подготовлен, the part sent meanwhile", 1, sent, BeforeWrite, true, openPart,
         [this] { Doc->SpeedButtonReadyClick(); }, 3, 0},
        {"prepare all, the part sent meanwhile", 1, sent, BeforeWrite, true, openSummary,
         [this] { Doc->SetStatus2Execute(); }, 3, 0},
        {"Подготовлен, the part being edited there", 1, editing, BeforeWrite, false, openPart,
         [this] { Doc->SpeedButtonReadyClick(); }, 1, 0},
        {"a quantity, the part sent meanwhile", 2, sent, AtDialog, true, openPart, edit("7"), 3, 2},
        {"a quantity, the line changed meanwhile", 2, quantity, AtDialog, true, openPart, edit("7"), 2, 5},
        {"a quantity, the part being edited there", 2, editing, AtDialog, false, openSummary, edit("7"), 0, 2},
        {"a line deleted, the part sent meanwhile", 2, sent, AtDialog, true, openPart, remove, 3, 2},
        {"a line deleted, the line changed meanwhile", 2, quantity, AtDialog, true, openSummary, remove, 0, 5},
        {"the part's remark, the part sent meanwhile", 2, sent, AtDialog, true, openPart, remark, 3, 0},
        {"the part's remark, the part being edited there", 2, editing, AtDialog, false, openPart, remark, 0, 0},
        {"a goods item picked, the part sent meanwhile", 2, sent, AtDialog, true, openPart,
         pick(10, QStringLiteral("аспирин"), "7"), 0, 0},
        {"a goods item picked, its line changed meanwhile", 2, quantity, AtDialog, true, openPart,
         pick(10, QStringLiteral("аспирин"), "7"), 0, 0},
        {"a goods item dropped, the part sent meanwhile", 2, sent, AtDialog, true, openPart,
         pick(10, QStringLiteral("аспирин"), "0"), 0, 0},
        {"a goods item picked, the part being edited there", 2, editing, AtDialog, false, openPart,
         pick(10, QStringLiteral("аспирин"), "7"), 0, 0},
        {"the send, the part being edited again meanwhile", 2, editing, AtSend, true, [] {}, send, 0, 0},
        {"the send, the part being edited there", 2, editing, AtSend, false, [] {}, send, 0, 0},
        {"the send, the part sent there meanwhile", 2, sent, AtSend, true, [] {}, send, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case makes order 1 with the same line IDs again, so the orders of the case before
        // go first.
        Exec("delete from ORDER_SUMMARY");
        MakeOrder(1, 5, c.Status);
        if (c.At == AtSend)
            MakeOrder(2, 6, 2); // the other is changed while the first of the two goes
        TWorkstation other(DBPath);
        int subject = 1;
        QStringList expected;
        // The refusal is a dialog too and calls OnShow again. The filled list makes the second
        // call return, so the change is made once for each case.
        auto meddle = [&] {
            if (!expected.isEmpty())
                return;
            TIBQuery q(&other.Db, other.Write.get());
            q.SetSQL(c.Meddle.arg(subject));
            q.ExecSQL();
            if (c.Commit)
                other.Write->Commit();
            // Taken through a third transaction: the changed rows after a commit, the old ones
            // while the change is held. Both are what the refused write must leave.
            expected = Stored(subject);
        };
        Script.Shown.clear();
        Lines.clear();
        c.Read();
        if (c.At == BeforeWrite)
            meddle();
        Script.OnShow = [&](const Dialogs::TScriptedDialogs::TShown &) {
            if (c.At == AtDialog)
                meddle();
        };
        OnLogLine = [&](const QString &line) {
            if (c.At == AtSend && expected.isEmpty() && line.startsWith(QStringLiteral("Отправка заказа №"))) {
                // The test does not rely on which order goes first. If the log names document 5,
                // which is order 1, the change hits order 2, and the other way round. The blank
                // after the 5 keeps a longer number from matching.
                subject = line.startsWith(QStringLiteral("Отправка заказа №5 ")) ? 2 : 1;
                meddle();
            }
        };
        const int mailed = Smtp->Count();
        c.Write();
        // Both hooks refer to variables of this pass of the loop and must not outlive it.
        Script.OnShow = nullptr;
        OnLogLine = nullptr;
        // An empty list means the hook never fired, and the checks below would prove nothing. The
        // case fails and the loop goes on with the next.
        if (expected.isEmpty()) {
            ADD_FAILURE() << "the other workstation did not come in";
            delete Doc.data();
            continue;
        }

        if (c.At == AtSend) {
            // The first went; the other was skipped with a line that says why.
            EXPECT_EQ(Smtp->Count(), mailed + 1) << Lines.join('\n').toStdString();
            EXPECT_EQ(Lines.filter(QStringLiteral("Заказ №%1").arg(subject == 1 ? 5 : 6)).size(), 1)
                << Lines.join('\n').toStdString();
            EXPECT_EQ(Stored(subject), expected);
        } else {
            EXPECT_EQ(Script.Texts(Kind::Error), QStringList{c.Commit ? ChangedText : HeldText})
                << Script.AllTexts().join('\n').toStdString();
            // As the first workstation's own transaction sees them: nothing of the refused write.
            EXPECT_EQ(Stored(1, *Doc->IBTransactionRW), expected);
            if (c.ShownStatus != 0) {
                EXPECT_TRUE(Doc->IBQueryHEADER->Locate("SUPPLIERID", 1));
                EXPECT_EQ(Doc->IBQueryHEADER->FieldByName("STATUSID").AsInteger(), c.ShownStatus);
                // Only the tab of the part itself has a sent part's buttons to check; on the
                // summary TabSupplierID() is not 1.
                if (c.ShownStatus > 2 && Doc->TabSupplierID() == 1) {
                    EXPECT_FALSE(Doc->SpeedButtonEdit->isVisible());
                    EXPECT_TRUE(Doc->LabelStatusName->isVisible());
                }
            }
            if (c.ShownQuantity != 0) {
                EXPECT_TRUE(Doc->IBQueryBODY->Locate("ID", 1));
                EXPECT_EQ(Doc->IBQueryBODY->FieldByName("QUANTITY").AsInteger(), c.ShownQuantity);
            }
            // The price list must read the order's quantity afresh after a refusal: 5 where the
            // other changed the line, otherwise still 2.
            if (TPriceListForOrderForm *list = PriceList()) {
                EXPECT_TRUE(list->IBDataSetPrice->Locate("ID", 10));
                EXPECT_EQ(list->IBDataSetPrice->FieldByName("QUANTITY").AsInteger(), c.Meddle == quantity ? 5 : 2);
            }
        }
        // A held change is let go here so that the next case can delete the order; after a commit
        // there is no transaction left.
        if (other.Write->InTransaction())
            other.Write->Rollback();
        delete Doc.data();
    }
}

// A status change refused while another workstation holds the part keeps the remark typed for it.
TEST_F(OrderWorkstationsTest, RefusedStatusChangeKeepsWhatWasTyped)
{
    MakeOrder(1, 5, 1);
    TWorkstation other(DBPath);
    Open(1);
    // With everything selected, the typed word replaces the stored "до обеда" instead of being
    // added to it.
    Doc->DBEditHeaderCOMMENT->selectAll();
    Type(Doc->DBEditHeaderCOMMENT, QStringLiteral("вечером"));
    // The transaction stays open after this update, so the row is held until the rollback further
    // down.
    TIBQuery q(&other.Db, other.Write.get());
    q.SetSQL("update ORDER_HEADER set STATUSID = 1 where ORDERID = 1");
    q.ExecSQL();
    Script.Shown.clear();
    Doc->SpeedButtonReadyClick();
    EXPECT_EQ(Script.Texts(Kind::Error), QStringList{HeldText}) << Script.AllTexts().join('\n').toStdString();
    EXPECT_EQ(Doc->DBEditHeaderCOMMENT->text(), QStringLiteral("вечером"));
    other.Write->Rollback();
    // Let go there: the next try writes the status and the remark.
    Doc->SpeedButtonReadyClick();
    EXPECT_EQ(Doc->DBEditHeaderCOMMENT->text(), QStringLiteral("вечером"));
    EXPECT_TRUE(Stored(1, *Doc->IBTransactionRW).join(" ").contains(QStringLiteral("part 2 вечером")))
        << Stored(1, *Doc->IBTransactionRW).join(" ").toStdString() << Script.AllTexts().join(" ").toStdString();
    delete Doc.data();
}

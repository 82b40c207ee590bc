// Two workstations on one database: one reloads a supplier's price list while the other browses
// the list and edits an order, each through its own connection (on the test server in server mode).
#include "PriceFixture.h"

#include "core/ib/IBDataSet.h"
#include "core/ib/IBTransactionScope.h"
#include "support/Workstation.h"

#include <QProcess>

namespace {

// An order line through the order procedures on the workstation's write transaction, committed.
void OrderGoods(TWorkstation &w, int order, int goods, int quantity)
{
    w.Call(QStringLiteral("ORDER_ADD_STRING"), {{"IN_ORDERID", order}, {"IN_SUPPLIERID", 7}, {"IN_GOODSID", goods},
                                               {"IN_QUANTITY", quantity}, {"IN_PRICE", 1.0}});
    w.Write->Commit();
}

QStringList PriceList(const QString &header, int rows, double factor)
{
    QStringList list{header};
    for (int i = 0; i < rows; ++i)
        list << QStringLiteral("K%1;Товар %1;Завод;уп;1;%2;;;;%3").arg(i).arg(10 * factor + i % 7).arg(i % 3);
    return list;
}

const QString Later = QStringLiteral("SprPrice.Comment=20.03.2024 10:00:00");

} // namespace

using Workstations = PriceFixture;

// While the list reloads (several blocks of rows), the other workstation sees the previous list
// whole and can order from it; afterwards it sees the new list whole, with its order intact.
TEST_F(Workstations, ReloadWhileAnotherBrowsesAndOrders)
{
    const int rows = 260;
    Load(PriceList(Header, rows, 1));
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    const QString listSql = QStringLiteral(
        "select count(*), sum(PRICE) from PRICELIST where SUPPLIERID = 7 and INLASTPRICE = 1");

    TWorkstation other(Path);
    const QVariantList oldList = other.Row(listSql);
    ASSERT_EQ(oldList.value(0).toInt(), rows);
    const int goods = other.Row("select ID from PRICELIST where SUPPLIERID = 7 and GOODSCODE = 'K5'").value(0).toInt();
    const int late = other.Row("select ID from PRICELIST where SUPPLIERID = 7 and GOODSCODE = 'K250'").value(0).toInt();
    TIBStoredProc newOrder(&other.Db, other.Write.get(), QStringLiteral("ORDER_NEW"));
    newOrder.ExecProc();
    const int order = newOrder.ParamByName("OUT_ID").AsInteger();
    other.Write->Commit();
    OrderGoods(other, order, goods, 1);

    // Half-way through the reload, after blocks of rows went in.
    bool met = false;
    QStringList errors;
    Module->OnProgress = [&](int max, int pos) {
        if (max != rows || pos != 230 || met)
            return;
        met = true;
        EXPECT_EQ(other.Row(listSql), oldList);
        EXPECT_EQ(other.Row("select PRICE from PRICELIST where ID = :ID", {{"ID", goods}}).value(0), 15.0);
        // Order lines for goods the reload has already updated and for goods it has not reached yet.
        for (auto [id, quantity] : {std::pair{goods, 3}, std::pair{late, 2}}) {
            try {
                OrderGoods(other, order, id, quantity);
            } catch (const EIBError &e) {
                errors << e.Message();
                TIBTransactionScope::RollbackQuietly(*other.Write);
            }
        }
    };
    Load(PriceList(Later, rows, 2));
    ASSERT_TRUE(met);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    // The order goes on beside the reload.
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

    const QVariantList newList = other.Row(listSql);
    EXPECT_EQ(newList.value(0).toInt(), rows);
    EXPECT_GT(newList.value(1).toDouble(), oldList.value(1).toDouble());
    EXPECT_EQ(Rows("select GOODSID, QUANTITY from ORDER_BODY where ORDERID = :O order by GOODSID", {{"O", order}}),
              (QList<QVariantList>{{goods, 3}, {late, 2}}));
    EXPECT_EQ(Scalar("select PRICE from PRICELIST where ID = :ID", {{"ID", goods}}), 25.0);
}

// Two workstations edit the same order line: the second one is told in plain words and writes
// nothing over the first one's change; neither change is lost silently.
TEST_F(Workstations, SameOrderLineEditedTwice)
{
    Load(PriceList(Header, 3, 1));
    const int goods = Scalar("select ID from PRICELIST where GOODSCODE = 'K1'").toInt();
    Commit();
    TWorkstation first(Path), second(Path);
    TIBStoredProc newOrder(&first.Db, first.Write.get(), QStringLiteral("ORDER_NEW"));
    newOrder.ExecProc();
    const int order = newOrder.ParamByName("OUT_ID").AsInteger();
    first.Write->Commit();
    OrderGoods(first, order, goods, 1);

    auto editor = [order](TWorkstation &w) {
        auto ds = std::make_unique<TIBDataSet>();
        ds->SetDatabase(&w.Db);
        ds->SetTransaction(w.Write.get());
        ds->SelectSQL = "select ID, QUANTITY from ORDER_BODY where ORDERID = :ORDERID";
        ds->ModifySQL = "update ORDER_BODY set QUANTITY = :QUANTITY where ID = :OLD_ID";
        ds->RefreshSQL = "select ID, QUANTITY from ORDER_BODY where ID = :ID";
        ds->ParamByName("ORDERID").SetAsInteger(order);
        ds->Open();
        return ds;
    };
    auto one = editor(first);
    auto two = editor(second);
    one->Edit();
    one->FieldByName("QUANTITY").SetValue(5);
    one->Post();
    two->Edit();
    two->FieldByName("QUANTITY").SetValue(7);
    try {
        two->Post();
        FAIL() << "no conflict";
    } catch (const EIBError &e) {
        EXPECT_TRUE(e.IsLockConflict());
        EXPECT_TRUE(e.Message().startsWith(EIBError::LockConflictText())) << e.Message().toStdString();
    }
    // Still being edited: nothing of it is lost.
    EXPECT_EQ(two->FieldByName("QUANTITY").AsInteger(), 7);
    // Once the first has committed, the line is no longer what the second read: its edit would write
    // over the first's, so it is refused; the line shows the stored quantity, and the repeated edit
    // goes through.
    first.Write->Commit();
    EXPECT_THROW(two->Post(), EIBError);
    EXPECT_EQ(two->FieldByName("QUANTITY").AsInteger(), 5);
    two->Edit();
    two->FieldByName("QUANTITY").SetValue(7);
    two->Post();
    second.Write->Commit();
    EXPECT_EQ(Scalar("select QUANTITY from ORDER_BODY where ORDERID = :O", {{"O", order}}), 7);
}

// The supplier's row is being edited on the other workstation: the load is refused whole in plain
// words, the previous list stays, and the load goes through once the edit is saved.
TEST_F(Workstations, SupplierEditedElsewhereRefusesTheLoad)
{
    Load(PriceList(Header, 5, 1));
    const auto before = CurrentRows(7);
    Commit();
    TWorkstation other(Path);
    TIBDataSet supplier(&other.Db, other.Write.get());
    supplier.SelectSQL = "select ID, COMMENT from SUPPLIER where ID = 7";
    supplier.ModifySQL = "update SUPPLIER set COMMENT = :COMMENT where ID = :OLD_ID";
    supplier.Open();
    supplier.Edit();
    supplier.FieldByName("COMMENT").SetValue(QStringLiteral("звонить утром"));
    supplier.Post();

    Load(PriceList(Later, 5, 2));
    ASSERT_EQ(Errors().size(), 2) << Errors().join("\n").toStdString();
    EXPECT_EQ(Errors().last(), "Прайс-листа не записан в БД (" + TPriceDataModule::LoadedElsewhereText(7) + ")");
    EXPECT_EQ(CurrentRows(7), before);
    EXPECT_FALSE(DB->IBTransactionWrite.InTransaction());

    other.Write->Commit();
    Load(PriceList(Later, 5, 2));
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    EXPECT_EQ(Scalar("select sum(PRICE) from PRICELIST where SUPPLIERID = 7 and INLASTPRICE = 1").toDouble(), 110.0);
    EXPECT_EQ(Scalar("select COMMENT from SUPPLIER where ID = 7").toString().trimmed(), "звонить утром");
}

namespace {

// Runs the test server's control script (down, up); false when it failed.
bool ServerControl(const QString &command)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(qEnvironmentVariable("TOLVARO_TEST_FB_CONTROL"), {command});
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << "server " << command.toStdString() << ": " << p.readAll().toStdString();
    return ok;
}

} // namespace

// The server stops in the middle of a reload (blocks of the new list already sent): after it is
// back, the previous list is there whole, and the list loads again.
TEST_F(Workstations, ServerStopMidLoadKeepsThePreviousList)
{
    if (TestDatabase::ServerHost().isEmpty() || qEnvironmentVariable("TOLVARO_TEST_FB_CONTROL").isEmpty())
        GTEST_SKIP() << "needs the test server and its control script";
    const int rows = 260;
    Load(PriceList(Header, rows, 1));
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    const auto before = CurrentRows(7);
    const QVariantList stamp = Rows("select LASTPRICEDATE, LASTPRICETIME, LASTPRICECOUNT from SUPPLIER where ID = 7").value(0);
    Commit();
    Db.Close();

    bool stopped = false;
    Module->OnProgress = [&](int max, int pos) {
        if (max == rows && pos == 150 && !stopped)
            stopped = ServerControl(QStringLiteral("down"));
    };
    Load(PriceList(Later, rows, 2));
    const bool restarted = ServerControl(QStringLiteral("up"));
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(restarted);
    ASSERT_FALSE(Errors().isEmpty());
    EXPECT_TRUE(Errors().last().startsWith("Прайс-листа не записан в БД (")) << Errors().last().toStdString();
    EXPECT_FALSE(DB->IBTransactionWrite.InTransaction());

    TestDatabase::Connect(Db, Path);
    EXPECT_EQ(CurrentRows(7), before);
    EXPECT_EQ(Count("PRICELIST"), rows);
    EXPECT_EQ(Rows("select LASTPRICEDATE, LASTPRICETIME, LASTPRICECOUNT from SUPPLIER where ID = 7").value(0), stamp);
    Commit();

    // The program connects again and the list loads.
    Module->OnProgress = nullptr;
    DB->SetConnected(false);
    DB->SetConnected(true);
    ASSERT_TRUE(DB->IsConnected());
    Load(PriceList(Later, rows, 2));
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    EXPECT_EQ(Scalar("select sum(PRICE) from PRICELIST where SUPPLIERID = 7 and INLASTPRICE = 1").toDouble(),
              [&] {
                  double sum = 0;
                  for (int i = 0; i < rows; ++i)
                      sum += 20 + i % 7;
                  return sum;
              }());
}

// Document numbers given by two workstations at once, each on its own connection.
#include "DatabaseFixture.h"
#include "support/Workstation.h"

namespace {

class DocumentNumbers : public DatabaseFixture {
protected:
    int OrderNumber(int order)
    {
        return Scalar("select DOCNOM from ORDER_SUMMARY where ID = :O", {{"O", order}}).toInt();
    }
};

} // namespace

// Both number an order before either commits: two numbers, each above every stored one.
TEST_F(DocumentNumbers, OrdersNumberedAtOnceGetTwoNumbers)
{
    const int stored = Call("ORDER_NEW").value("OUT_ID").toInt();
    Exec("update ORDER_SUMMARY set DOCNOM = 41 where ID = :O", {{"O", stored}});
    const int a = Call("ORDER_NEW").value("OUT_ID").toInt();
    const int b = Call("ORDER_NEW").value("OUT_ID").toInt();
    Commit();

    TWorkstation other(Path);
    Call("ORDER_GET_DOCNOM", {{"IN_ORDERID", a}});
    other.Call("ORDER_GET_DOCNOM", {{"IN_ORDERID", b}});
    Commit();
    other.Write->Commit();
    const int na = OrderNumber(a), nb = OrderNumber(b);
    EXPECT_NE(na, nb);
    EXPECT_GT(na, 41);
    EXPECT_GT(nb, 41);
    // A number once given stays.
    Call("ORDER_GET_DOCNOM", {{"IN_ORDERID", a}});
    EXPECT_EQ(OrderNumber(a), na);
}

// Invoice numbers asked for and headers stored at once by both: no number twice.
TEST_F(DocumentNumbers, InvoicesNumberedAtOnceGetTwoNumbers)
{
    const int point = AddPoint(QStringLiteral("Аптека"));
    AddSupplier(3, QStringLiteral("СИА"));
    Commit();
    TWorkstation other(Path);
    const TArgs args = {{"IN_ID", 0}, {"IN_DOCNOM", 0}, {"IN_DOCDATE", QDate(2024, 5, 6)}, {"IN_POINTID", point},
                        {"IN_SUPPLIERID", 3}, {"IN_INNOM", "N"}, {"IN_INDATE", QVariant()}, {"IN_INCOMMENT", ""},
                        {"IN_COMMENT", ""}};
    const int first = Call("NAKL_GET_DOCNOM").value("OUT_DOCNOM").toInt();
    const int second = other.Call("NAKL_GET_DOCNOM").value("OUT_DOCNOM").toInt();
    EXPECT_NE(first, second);
    const int a = Call("NAKL_ADD_HEADER", args).value("OUT_ID").toInt();
    QVariantMap otherArgs;
    for (const auto &[name, value] : args)
        otherArgs.insert(QString::fromLatin1(name), value);
    const int b = other.Call("NAKL_ADD_HEADER", otherArgs).value("OUT_ID").toInt();
    Commit();
    other.Write->Commit();
    const QList<QVariantList> numbers =
        Rows("select DOCNOM from NAKL_HEADER where ID in (:A, :B)", {{"A", a}, {"B", b}});
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_NE(numbers[0][0].toInt(), numbers[1][0].toInt());
    for (const QVariantList &n : numbers)
        EXPECT_NE(n[0].toInt(), first) << "taken by the first request";
}

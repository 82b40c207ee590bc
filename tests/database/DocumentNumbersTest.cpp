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

// Numbers an older build let through (one typed at the column's limit, a generator moved past it) or
// that numbering gave after the highest number a user may type: numbering goes on from the highest
// stored number below 1 000 000 000, for orders and invoices alike, and never fails.
TEST_F(DocumentNumbers, NumberingGoesOnFromTheHighestNumberBelowTheLimit)
{
    const struct {
        const char *Name;
        QList<qint64> Stored;
        qint64 Generator; // its value before the next number
        int Next;
    } cases[] = {
        {"a number typed at the column's limit", {41, 2147483647}, 41, 42},
        {"a generator past the column's limit", {41}, 2147483648LL, 42},
        {"both, and a number above the limit", {41, 1500000000, 2147483647}, 4294967296LL, 42},
        {"the highest number a user may type", {999999999}, 999999999, 1000000000},
        {"numbers given after it", {999999999, 1000000005}, 1000000005, 1000000006},
        {"none stored", {}, 0, 1},
    };
    for (const char *table : {"ORDER_SUMMARY", "NAKL_HEADER"}) {
        const bool orders = QLatin1String(table) == QLatin1String("ORDER_SUMMARY");
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(table) + ": " + c.Name);
            Exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
            for (const qint64 number : c.Stored)
                Exec(QStringLiteral("insert into %1 (DOCNOM) values (:N)").arg(QLatin1String(table)), {{"N", number}});
            Exec(QStringLiteral("alter sequence %1 restart with %2")
                     .arg(QLatin1String(orders ? "GEN_ORDER_DOCNOM" : "GEN_NAKL_DOCNOM"))
                     .arg(c.Generator));
            Commit();
            for (int n = 0; n < 2; ++n) {
                int number = 0;
                if (orders) {
                    const int order = Call("ORDER_NEW").value("OUT_ID").toInt();
                    Call("ORDER_GET_DOCNOM", {{"IN_ORDERID", order}});
                    number = OrderNumber(order);
                } else {
                    number = Call("NAKL_GET_DOCNOM").value("OUT_DOCNOM").toInt();
                    Exec("insert into NAKL_HEADER (DOCNOM) values (:N)", {{"N", number}});
                }
                EXPECT_EQ(number, c.Next + n);
                Commit();
            }
        }
    }
}

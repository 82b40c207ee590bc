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

// Both number an order before either commits: two numbers, neither of them one already used.
TEST_F(DocumentNumbers, OrdersNumberedAtOnceGetTwoNumbers)
{
    const int stored = Call("ORDER_NEW").value("OUT_ID").toInt();
    Exec("update ORDER_SUMMARY set DOCNOM = 1 where ID = :O", {{"O", stored}});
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
    EXPECT_NE(na, 1);
    EXPECT_NE(nb, 1);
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

// Numbering follows the program's own sequence, for orders and invoices alike: a number typed into a
// document (the field's highest, one at the column's limit an older build let through) never moves it,
// numbers already used are passed by, and a sequence an older build moved to the field's highest number
// counts on from 1.
TEST_F(DocumentNumbers, NumberingFollowsItsOwnSequencePassingByUsedNumbers)
{
    const struct {
        const char *Name;
        QList<qint64> Stored;
        qint64 Generator; // its value before the next number
        int Next[2];
    } cases[] = {
        {"the field's highest number typed", {41, 999999999}, 41, {42, 43}},
        {"a number at the column's limit", {41, 2147483647}, 41, {42, 43}},
        {"numbers typed ahead of the sequence", {6, 7, 9}, 5, {8, 10}},
        {"a sequence moved to the field's highest number", {1, 2, 999999999}, 999999999, {3, 4}},
        {"none stored", {}, 0, {1, 2}},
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
                EXPECT_EQ(number, c.Next[n]);
                Commit();
            }
        }
    }
}

// Procedures of order documents: creation, lines, parts, statuses, numbering, copy and merge.
#include "DatabaseFixture.h"

#include "core/ib/IBError.h"

// Runs the order procedures of the database and reads the tables back to see what they did. An
// order is a row of ORDER_SUMMARY, with a row of ORDER_HEADER for each supplier's part and the
// goods lines in ORDER_BODY. SetUp gives every test two suppliers, a point and three goods items;
// the tests then build orders with NewOrder and AddLine, call the procedure in question and
// compare lines, statuses and row counts. A part's status is 1 while it is edited, 2 once prepared
// and 3 once sent.
class OrderProcedures : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        AddSupplier(7, QString::fromUtf8("Протек"));
        AddSupplier(12, QString::fromUtf8("Катрен"));
        Point = AddPoint(QString::fromUtf8("Аптека 1"));
        G7a = AddGoods(7, "7A", "SEVEN A", 10);
        G7b = AddGoods(7, "7B", "SEVEN B", 2.5);
        G12 = AddGoods(12, "12A", "TWELVE", 100);
    }

    // An output that is null or absent reads as 0 through toInt, here and in AddLine and Status.
    int NewOrder() { return Call("ORDER_NEW").value("OUT_ID").toInt(); }
    int AddLine(int order, int supplier, int goods, int quantity, double price)
    {
        return Call("ORDER_ADD_STRING", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", supplier}, {"IN_GOODSID", goods},
                                         {"IN_QUANTITY", quantity}, {"IN_PRICE", price}})
            .value("OUT_ID")
            .toInt();
    }
    // Gives 0 when the order has no part for the supplier, which the tests use to see that a part
    // was not created.
    int Status(int order, int supplier)
    {
        return Call("ORDER_GET_STATUS", {{"IN_SUPPLIERID", supplier}, {"IN_ORDERID", order}}).value("OUT_STATUSID").toInt();
    }
    // goods ID -> quantity of the order's lines
    QMap<int, int> Lines(int order)
    {
        // Keyed by goods ID, so comparisons do not depend on the order of the rows. The map holds
        // one entry per goods item: insert overwrites an earlier one.
        QMap<int, int> lines;
        for (const auto &r : Rows("select GOODSID, QUANTITY from ORDER_BODY where ORDERID = :O", {{"O", order}}))
            lines.insert(r[0].toInt(), r[1].toInt());
        return lines;
    }
    // An empty text means that the part passes; otherwise it holds the messages meant for the
    // user.
    QString CheckText(int order, int supplier)
    {
        return Call("ORDER_CHECK_STATUS", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", supplier}})
            .value("OUT_ERROR")
            .toString();
    }

    int Point = 0, G7a = 0, G7b = 0, G12 = 0;
};

TEST_F(OrderProcedures, NewOrderIsEmptyAndUnnumbered)
{
    const int order = NewOrder();
    const auto row = Rows("select DOCNOM, DOCDATE, DOCTIME from ORDER_SUMMARY where ID = :O", {{"O", order}}).first();
    EXPECT_EQ(0, row[0].toInt());
    EXPECT_EQ(QDate::currentDate(), row[1].toDate());
    EXPECT_TRUE(row[2].isValid());
    // Parts come only with the first line of a supplier, so a new order has no header rows.
    EXPECT_EQ(0, Count("ORDER_HEADER"));
}

TEST_F(OrderProcedures, NewOrderFromAFileHasOnePreparedPart)
{
    Call("SYSINFO_SET", {{"IN_KEY", "DEFCOMMENT"}, {"IN_VALUE", QString::fromUtf8("Срочно")}});
    const int first = Call("ORDER_NEW1", {{"IN_POINTID", Point}, {"IN_SUPPLIERID", 12}}).value("OUT_ID").toInt();
    const int second = Call("ORDER_NEW1", {{"IN_POINTID", Point}, {"IN_SUPPLIERID", 12}}).value("OUT_ID").toInt();
    EXPECT_NE(first, second);
    const auto summary = Rows("select POINTID, DOCNOM, COMMENT, DOCDATE from ORDER_SUMMARY where ID = :O", {{"O", first}}).first();
    EXPECT_EQ(Point, summary[0].toInt());
    EXPECT_EQ(0, summary[1].toInt());
    EXPECT_EQ(QString::fromUtf8("Срочно"), summary[2].toString());
    EXPECT_EQ(QDate::currentDate(), summary[3].toDate());
    const auto parts = Rows("select ID, STATUSID from ORDER_HEADER order by ID");
    // Must stop the test on failure, as the rows are indexed below.
    ASSERT_EQ(2, parts.size());
    // The part's ID carries the supplier's ID in its last three digits: an ID of 5012 would split
    // into 5 and 12. The leading digits must differ, or two orders to one supplier would share a
    // part ID.
    EXPECT_EQ(12, parts[0][0].toInt() % 1000);
    EXPECT_EQ(12, parts[1][0].toInt() % 1000);
    EXPECT_NE(parts[0][0].toInt() / 1000, parts[1][0].toInt() / 1000);
    EXPECT_EQ(2, parts[0][1].toInt());
    EXPECT_EQ(2, Status(first, 12));

    // SYSINFO_SET accepts the 101 characters; the error comes only when ORDER_NEW1 uses them as
    // the order's comment.
    Call("SYSINFO_SET", {{"IN_KEY", "DEFCOMMENT"}, {"IN_VALUE", QString(101, 'x')}});
    EXPECT_THROW(Call("ORDER_NEW1", {{"IN_POINTID", Point}, {"IN_SUPPLIERID", 12}}), EIBError);
}

TEST_F(OrderProcedures, LinesReplaceTheirGoodsItemAndCreateTheirPart)
{
    const int order = NewOrder();
    EXPECT_EQ(0, Status(order, 7));
    const int line = AddLine(order, 7, G7a, 3, 10);
    EXPECT_GT(line, 0);
    EXPECT_EQ(1, Status(order, 7)); // a new part is being edited
    // The same goods item again keeps its line and ID. Quantity and price are replaced, not added:
    // 3 then 5 gives 5, not 8.
    EXPECT_EQ(line, AddLine(order, 7, G7a, 5, 11));
    AddLine(order, 7, G7b, 0, 2.5); // quantity 0 is stored as given
    AddLine(order, 12, G12, 1, 100);
    EXPECT_EQ((QMap<int, int>{{G7a, 5}, {G7b, 0}, {G12, 1}}), Lines(order));
    // Three lines but two suppliers, hence two parts.
    EXPECT_EQ(2, Count("ORDER_HEADER", "ORDERID = :O", {{"O", order}}));
    const auto row = Rows("select PRICE, SUPPLIERNAME from ORDER_BODY where ID = :L", {{"L", line}}).first();
    EXPECT_DOUBLE_EQ(11, row[0].toDouble());
    EXPECT_EQ(QString::fromUtf8("Протек"), row[1].toString());

    Call("ORDER_DEL_STRING", {{"IN_ID", line}});
    EXPECT_EQ((QMap<int, int>{{G7b, 0}, {G12, 1}}), Lines(order));
}

TEST_F(OrderProcedures, StatusesAndSendingTime)
{
    const int order = NewOrder();
    AddLine(order, 7, G7a, 1, 10);
    // Queries afresh at each call, so it shows SENTDATE as the latest status change left it.
    auto sent = [&] { return Scalar("select SENTDATE from ORDER_HEADER where ORDERID = :O and SUPPLIERID = 7", {{"O", order}}); };
    Call("ORDER_SET_STATUS", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", 7}, {"IN_STATUSID", 2}});
    EXPECT_EQ(2, Status(order, 7));
    // Preparing leaves SENTDATE null; only status 3 stamps it.
    EXPECT_FALSE(sent().isValid());
    Call("ORDER_SET_STATUS", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", 7}, {"IN_STATUSID", 3}});
    EXPECT_EQ(3, Status(order, 7));
    EXPECT_EQ(QDate::currentDate(), sent().toDate());
    // Setting the status of one supplier's part creates none for the other.
    EXPECT_EQ(0, Status(order, 12));
}

TEST_F(OrderProcedures, CheckBeforePreparing)
{
    const int order = NewOrder();
    // Inserted directly because a part made through AddLine would already have a line.
    Exec("insert into ORDER_HEADER (ORDERID, SUPPLIERID, STATUSID) values (:O, 12, 1)", {{"O", order}});
    EXPECT_EQ(QString::fromUtf8("В заказе нет ни одной позиции."), CheckText(order, 12));

    AddLine(order, 7, G7a, 3, 10);   // 30.00
    AddLine(order, 7, G7b, 2, 2.5);  // 5.00
    // The part has 2 lines worth 3 x 10 + 2 x 2.5 = 35.00. Lines are counted, not the 5 units. A
    // minimum equal to the value passes, so 35 is accepted and 35.01 refused. When both minimums
    // fail, the count's message comes first and the sum's follows on a new line.
    struct Case {
        int minCount;
        double minSum;
        QString expected;
    } cases[] = {
        {0, 0, ""},
        {2, 35, ""},
        {3, 0, QString::fromUtf8("Количество позиций в заказе (2) меньше минимального для поставщика (3).")},
        {0, 35.01, QString::fromUtf8("Сумма заказа (35,00) меньше минимальной для поставщика (35,01).")},
        {5, 1000, QString::fromUtf8("Количество позиций в заказе (2) меньше минимального для поставщика (5).\r\n"
                                    "Сумма заказа (35,00) меньше минимальной для поставщика (1000,00).")},
    };
    for (const Case &c : cases) {
        Exec("update SUPPLIER set MINORDERCOUNT = :C, MINORDERSUM = :S where ID = 7",
             {{"C", c.minCount}, {"S", c.minSum}});
        EXPECT_EQ(c.expected, CheckText(order, 7)) << c.minCount << " " << c.minSum;
    }

    // The sum in kopecks as the program rounds money: 3 x 12.345 = 37.035 is 37.04.
    const int half = NewOrder();
    AddLine(half, 7, G7a, 3, 12.345);
    // Clears the minimums of 5 lines and 1000 left by the last case. The unrounded 37.035 would
    // fall short of 37.04, so passing shows that the rounded sum is compared.
    Exec("update SUPPLIER set MINORDERCOUNT = 0, MINORDERSUM = 37.04 where ID = 7");
    EXPECT_EQ(QString(), CheckText(half, 7));
    Exec("update SUPPLIER set MINORDERSUM = 37.05 where ID = 7");
    EXPECT_EQ(QString::fromUtf8("Сумма заказа (37,04) меньше минимальной для поставщика (37,05)."), CheckText(half, 7));
}

// Numbers come from the sequence: a number typed into an order does not move it.
TEST_F(OrderProcedures, NumbersAreGivenOnceFromTheSequence)
{
    const int a = NewOrder(), b = NewOrder();
    Call("ORDER_GET_DOCNOM", {{"IN_ORDERID", a}});
    // The repeated call must keep number 1 and use up none, so that b gets 2.
    Call("ORDER_GET_DOCNOM", {{"IN_ORDERID", a}});
    Call("ORDER_GET_DOCNOM", {{"IN_ORDERID", b}});
    EXPECT_EQ(1, Scalar("select DOCNOM from ORDER_SUMMARY where ID = :O", {{"O", a}}).toInt());
    EXPECT_EQ(2, Scalar("select DOCNOM from ORDER_SUMMARY where ID = :O", {{"O", b}}).toInt());
    Exec("update ORDER_SUMMARY set DOCNOM = 41 where ID = :O", {{"O", b}});
    const int c = NewOrder();
    Call("ORDER_GET_DOCNOM", {{"IN_ORDERID", c}});
    // The next number is 3, not 42, despite the 41 typed into b.
    EXPECT_EQ(3, Scalar("select DOCNOM from ORDER_SUMMARY where ID = :O", {{"O", c}}).toInt());
}

TEST_F(OrderProcedures, DeletingAPartOrTheWholeOrder)
{
    const int order = NewOrder();
    AddLine(order, 7, G7a, 1, 10);
    AddLine(order, 12, G12, 1, 100);
    Call("ORDER_DEL", {{"IN_ID", order}, {"IN_SUPPLIERID", 7}});
    EXPECT_EQ((QMap<int, int>{{G12, 1}}), Lines(order));
    EXPECT_EQ(1, Count("ORDER_HEADER"));
    Call("ORDER_DEL", {{"IN_ID", order}, {"IN_SUPPLIERID", 12}}); // the last part takes the order along
    EXPECT_EQ(0, Count("ORDER_SUMMARY"));

    const int whole = NewOrder();
    AddLine(whole, 7, G7a, 1, 10);
    AddLine(whole, 12, G12, 1, 100);
    // Supplier 0 stands for all parts of the order.
    Call("ORDER_DEL", {{"IN_ID", whole}, {"IN_SUPPLIERID", 0}});
    EXPECT_EQ(0, Count("ORDER_BODY"));
    EXPECT_EQ(0, Count("ORDER_HEADER"));
    EXPECT_EQ(0, Count("ORDER_SUMMARY"));
}

TEST_F(OrderProcedures, CopyOfAllPartsOrOne)
{
    const int source = NewOrder();
    Exec("update ORDER_SUMMARY set POINTID = :P, COMMENT = 'c', DOCNOM = 5 where ID = :O", {{"P", Point}, {"O", source}});
    AddLine(source, 7, G7a, 3, 10);
    AddLine(source, 12, G12, 4, 100);
    // Marks the source part as sent, so that status 1 in the copy cannot have been carried over.
    Call("ORDER_SET_STATUS", {{"IN_ORDERID", source}, {"IN_SUPPLIERID", 7}, {"IN_STATUSID", 3}});

    const int all = Call("ORDER_NEW_COPY", {{"IN_ID", source}, {"IN_SUPPIERID", 0}}).value("OUT_ID").toInt();
    EXPECT_NE(source, all);
    EXPECT_EQ((QMap<int, int>{{G7a, 3}, {G12, 4}}), Lines(all));
    EXPECT_EQ(1, Status(all, 7)); // copies are being edited
    const auto summary = Rows("select POINTID, DOCNOM from ORDER_SUMMARY where ID = :O", {{"O", all}}).first();
    EXPECT_EQ(Point, summary[0].toInt());
    // The point is copied but the number 5 is not: a copy starts unnumbered.
    EXPECT_EQ(0, summary[1].toInt());

    const int one = Call("ORDER_NEW_COPY", {{"IN_ID", source}, {"IN_SUPPIERID", 12}}).value("OUT_ID").toInt();
    EXPECT_EQ((QMap<int, int>{{G12, 4}}), Lines(one));
    EXPECT_EQ(1, Count("ORDER_HEADER", "ORDERID = :O", {{"O", one}}));
    EXPECT_EQ((QMap<int, int>{{G7a, 3}, {G12, 4}}), Lines(source)); // the source stays
    // A source order that does not exist raises an error instead of giving an empty copy.
    EXPECT_THROW(Call("ORDER_NEW_COPY", {{"IN_ID", 999}, {"IN_SUPPIERID", 0}}), EIBError);
}

TEST_F(OrderProcedures, MergeMovesUnsentPartsIntoTheNewOrder)
{
    const int a = NewOrder(), b = NewOrder();
    AddLine(a, 7, G7a, 3, 10);
    AddLine(b, 7, G7a, 2, 10);
    AddLine(b, 7, G7b, 1, 2.5);
    AddLine(b, 12, G12, 5, 100);
    Call("ORDER_SET_STATUS", {{"IN_ORDERID", b}, {"IN_SUPPLIERID", 12}, {"IN_STATUSID", 3}});

    const int target = NewOrder();
    for (int source : {a, b, b}) // the merge dialog may list one order twice
        Call("ORDER_UNITE", {{"IN_ORDER1", target}, {"IN_ORDER2", source}, {"IN_SUPPLIERID", 0}});
    // Merging adds quantities, unlike ORDER_ADD_STRING: 3 from a and 2 from b give 5. The second
    // pass over b finds its lines already moved; counting them again would give 7.
    EXPECT_EQ((QMap<int, int>{{G7a, 5}, {G7b, 1}}), Lines(target));
    EXPECT_EQ(1, Status(target, 7));
    // Its only part has moved, so order a is deleted.
    EXPECT_EQ(0, Count("ORDER_SUMMARY", "ID = :O", {{"O", a}}));
    EXPECT_EQ((QMap<int, int>{{G12, 5}}), Lines(b)); // the sent part stays where it is

    // Only one supplier's part.
    const int c = NewOrder(), d = NewOrder();
    AddLine(c, 7, G7a, 1, 10);
    AddLine(c, 12, G12, 1, 100);
    Call("ORDER_UNITE", {{"IN_ORDER1", d}, {"IN_ORDER2", c}, {"IN_SUPPLIERID", 12}});
    EXPECT_EQ((QMap<int, int>{{G12, 1}}), Lines(d));
    EXPECT_EQ((QMap<int, int>{{G7a, 1}}), Lines(c));
    // An order merged into itself must neither double its lines nor lose them.
    Call("ORDER_UNITE", {{"IN_ORDER1", d}, {"IN_ORDER2", d}, {"IN_SUPPLIERID", 0}});
    EXPECT_EQ((QMap<int, int>{{G12, 1}}), Lines(d));
}

// Procedures of invoices, confirmations, points, settings, mail IDs, shortage list and clean-up.
#include "DatabaseFixture.h"

#include "core/ib/IBError.h"

#include <QDateTime>

// Calls the database's stored procedures by name and checks what they return and what they leave
// in the tables, reading rows back with plain selects. Each test starts from a fresh database
// holding supplier 3, one point and one goods item with code K-1, whose IDs are kept in the
// fixture. Helpers build invoices, invoice lines and sent orders through the same procedures, so a
// test changes just the values it is about. Nothing here commits: calls and checks share the base
// fixture's transaction, which is how the checks see the rows just written. Steps within a test
// build on earlier ones, so their order matters.
class DocumentProcedures : public DatabaseFixture {
protected:
    // The base must run first, because it creates the database, the connection and the transaction
    // that the Add helpers write through. The supplier comes before the goods, which are entered
    // under its ID 3.
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        AddSupplier(3, QString::fromUtf8("СИА"));
        Point = AddPoint(QString::fromUtf8("Аптека"));
        Goods = AddGoods(3, "K-1", QString::fromUtf8("КОРВАЛОЛ"), 20, 44);
    }

    // The number and date are variants so that a caller can leave either one empty. The result is
    // the new header's ID, or 0 when the procedure returns no OUT_ID.
    int AddHeader(const QVariant &docNom, const QVariant &docDate)
    {
        return Call("NAKL_ADD_HEADER", {{"IN_ID", 0}, {"IN_DOCNOM", docNom}, {"IN_DOCDATE", docDate},
                                        {"IN_POINTID", Point}, {"IN_SUPPLIERID", 3}, {"IN_INNOM", "IN-77"},
                                        {"IN_INDATE", QDate(2024, 2, 1)}, {"IN_INCOMMENT", QString::fromUtf8("примечание")},
                                        {"IN_COMMENT", ""}})
            .value("OUT_ID")
            .toInt();
    }
    // The caller's price goes in as IN_PRICEPSSNDS and the other prices are derived from it, so
    // that a check can tell the columns apart. With price 11, IN_PRICEPRSNDS is 10, and dividing
    // both by 1.1, to match IN_PNDS of 10, gives 10 and about 9.09. IN_SUMSNDS is quantity times
    // price.
    int AddLine(int nakl, const QString &code, const QString &name, int quantity, double price)
    {
        return Call("NAKL_ADD_STRING",
                    {{"IN_SUPPLIERID", 3}, {"IN_NAKLID", nakl}, {"IN_CODE", code}, {"IN_NAME", name},
                     {"IN_MANUF", QString::fromUtf8("Фармстандарт")}, {"IN_COUNTRY", QString::fromUtf8("Россия")},
                     {"IN_QUANTITY", quantity}, {"IN_PRICEPSSNDS", price}, {"IN_PRICEPRSNDS", price - 1},
                     {"IN_PRICEPSNONDS", price / 1.1}, {"IN_PRICEPRNONDS", (price - 1) / 1.1},
                     {"IN_PRICEPS1NONDS", 0.0}, {"IN_GTD", "10130000/1"}, {"IN_SERY", "S01"}, {"IN_RNOM", "R"},
                     {"IN_ORGAN", "O"}, {"IN_SRTDATE", QDate(2026, 1, 1)}, {"IN_SERYPR", "SP"},
                     {"IN_WLIFE", QDate(2027, 6, 30)}, {"IN_SHCOD", "4600000000000"}, {"IN_REGDATE", QVariant()},
                     {"IN_RPRICE", 0.0}, {"IN_SUMSNDS", quantity * price}, {"IN_JVLS", 1}, {"IN_PNDS", 10},
                     {"IN_SERTURL", "http://example.org/c.pdf"}})
            .value("OUT_ID")
            .toInt();
    }
    // A sent order part of supplier 3 with one line of Goods; returns the order ID.
    int SentOrder(int docNom)
    {
        const int order = Call("ORDER_NEW1", {{"IN_POINTID", Point}, {"IN_SUPPLIERID", 3}}).value("OUT_ID").toInt();
        // The number is written straight into the row instead of being drawn from the sequence,
        // which lets a test choose it and even give two orders the same one.
        Exec("update ORDER_SUMMARY set DOCNOM = :N where ID = :O", {{"N", docNom}, {"O", order}});
        Call("ORDER_ADD_STRING", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", 3}, {"IN_GOODSID", Goods},
                                  {"IN_QUANTITY", 10}, {"IN_PRICE", 20.0}});
        // Status 3 is the sent state. Confirming the part later moves it to 4, and deleting its
        // last confirmation brings it back to 3.
        Call("ORDER_SET_STATUS", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", 3}, {"IN_STATUSID", 3}});
        return order;
    }

    // Filled by SetUp. GoogleTest builds a new fixture object for each test, so no ID carries over
    // from one test to another.
    int Point = 0, Goods = 0;
};

TEST_F(DocumentProcedures, InvoiceHeaderNumbersAndDates)
{
    // This call uses up number 1 itself. The two headers below without a usable number therefore
    // get 2 and 3, and the next request gets 4.
    EXPECT_EQ(1, Call("NAKL_GET_DOCNOM").value("OUT_DOCNOM").toInt());
    const int a = AddHeader(7, QDate(2024, 5, 6));
    const int b = AddHeader(0, QVariant());              // no number, no date
    const int c = AddHeader(QVariant(), QDate(1899, 12, 30)); // the original's zero date
    // Numbers come from the sequence: the typed 7 does not move it.
    EXPECT_EQ(4, Call("NAKL_GET_DOCNOM").value("OUT_DOCNOM").toInt());
    const auto rows = Rows("select ID, DOCNOM, DOCDATE, POINTID, INNOM, INDATE, INCOMMENT, NSUM from NAKL_HEADER order by ID");
    ASSERT_EQ(3, rows.size());
    EXPECT_EQ(a, rows[0][0].toInt());
    EXPECT_EQ(7, rows[0][1].toInt());
    EXPECT_EQ(QDate(2024, 5, 6), rows[0][2].toDate());
    EXPECT_EQ(Point, rows[0][3].toInt());
    EXPECT_EQ("IN-77", rows[0][4].toString());
    EXPECT_EQ(QDate(2024, 2, 1), rows[0][5].toDate());
    EXPECT_EQ(QString::fromUtf8("примечание"), rows[0][6].toString());
    EXPECT_DOUBLE_EQ(0, rows[0][7].toDouble());
    EXPECT_EQ(b, rows[1][0].toInt());
    EXPECT_EQ(2, rows[1][1].toInt());
    EXPECT_EQ(QDate::currentDate(), rows[1][2].toDate());
    EXPECT_EQ(c, rows[2][0].toInt());
    EXPECT_EQ(3, rows[2][1].toInt());
    EXPECT_EQ(QDate::currentDate(), rows[2][2].toDate());
}

TEST_F(DocumentProcedures, InvoiceLinesFindOrCreateTheirGoods)
{
    const int nakl = AddHeader(1, QDate::currentDate());
    // The name and manufacturer differ from those of the stored item, but the code K-1 matches, so
    // the line must link to the existing goods. A non-empty code decides, not the name.
    const int known = AddLine(nakl, "K-1", "other name", 2, 11);
    const int unknown = AddLine(nakl, "NEW-5", QString::fromUtf8("ВАЛИДОЛ"), 3, 5.5);
    // The code NEW-5 was unknown until the line before created an item for it. Repeating it must
    // reuse that item instead of adding a second.
    const int unknownAgain = AddLine(nakl, "NEW-5", QString::fromUtf8("ВАЛИДОЛ"), 1, 5.5);
    // Without a code the name decides: both БИНТ lines share one item, ВАТА gets another. The code
    // of two spaces checks that blanks count as no code.
    const int noCode1 = AddLine(nakl, "", QString::fromUtf8("БИНТ"), 1, 1);
    const int noCode2 = AddLine(nakl, "  ", QString::fromUtf8("БИНТ"), 1, 1);
    const int noCode3 = AddLine(nakl, "", QString::fromUtf8("ВАТА"), 1, 1);
    auto goodsOf = [&](int line) { return Scalar("select GOODSID from NAKL_BODY where ID = :L", {{"L", line}}).toInt(); };
    EXPECT_EQ(Goods, goodsOf(known));
    EXPECT_NE(Goods, goodsOf(unknown));
    EXPECT_EQ(goodsOf(unknown), goodsOf(unknownAgain));
    EXPECT_EQ(goodsOf(noCode1), goodsOf(noCode2));
    EXPECT_NE(goodsOf(noCode1), goodsOf(noCode3));

    // The item created for the unknown code takes its details from the invoice line. Its price is
    // 5.5, the value passed as IN_PRICEPSSNDS, and not 4.5 or 5, which the line carries in other
    // price fields.
    const auto created = Rows("select SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, INLASTPRICE, PRICE from PRICELIST "
                              "where ID = :G", {{"G", goodsOf(unknown)}}).first();
    EXPECT_EQ(3, created[0].toInt());
    EXPECT_EQ("NEW-5", created[1].toString());
    EXPECT_EQ(QString::fromUtf8("ВАЛИДОЛ"), created[2].toString());
    EXPECT_EQ(QString::fromUtf8("Фармстандарт"), created[3].toString());
    EXPECT_EQ(0, created[4].toInt()); // not part of the supplier's latest list
    EXPECT_DOUBLE_EQ(5.5, created[5].toDouble());

    const auto line = Rows("select COUNTRY, QUANTITY, PRICEPSSNDS, SERY, WLIFE, SUMSNDS, JVLS, PNDS, SERTURL, REGDATE "
                           "from NAKL_BODY where ID = :L", {{"L", known}}).first();
    EXPECT_EQ(QString::fromUtf8("Россия"), line[0].toString());
    EXPECT_EQ(2, line[1].toInt());
    EXPECT_DOUBLE_EQ(11, line[2].toDouble());
    EXPECT_EQ("S01", line[3].toString());
    EXPECT_EQ(QDate(2027, 6, 30), line[4].toDate());
    EXPECT_DOUBLE_EQ(22, line[5].toDouble());
    EXPECT_EQ(1, line[6].toInt());
    EXPECT_EQ(10, line[7].toInt());
    EXPECT_EQ("http://example.org/c.pdf", line[8].toString());
    EXPECT_FALSE(line[9].isValid());
    // The header total covers the six lines: 2 x 11 = 22, 3 x 5.5 = 16.5, 1 x 5.5, and three lines
    // of 1, which makes 47. The refused line below comes after this check.
    EXPECT_DOUBLE_EQ(22 + 16.5 + 5.5 + 3, Scalar("select NSUM from NAKL_HEADER where ID = :N", {{"N", nakl}}).toDouble());

    // An invoice line for an invoice that does not exist is refused.
    EXPECT_THROW(AddLine(nakl + 100, "K-1", "x", 1, 1), EIBError);
    // Deleting the header must take its lines along. The whole table can be counted because this
    // test has a single invoice.
    Call("NAKL_DEL", {{"IN_ID", nakl}});
    EXPECT_EQ(0, Count("NAKL_BODY"));
}

TEST_F(DocumentProcedures, ConfirmationOfASentOrder)
{
    // The ID of this first order is not needed. It exists so that number 15 is ambiguous when the
    // confirmation looks for its order.
    SentOrder(15);
    const int latest = SentOrder(15); // the same number again: the later order is meant
    // Number and supplier must both match a sent part: 16 was never given, supplier 4 has no part
    // under 15, and 0 is no number. A miss returns ID 0 instead of raising an error.
    struct Case {
        int docNom, supplier;
        bool found;
    } cases[] = {{15, 3, true}, {16, 3, false}, {15, 4, false}, {0, 3, false}};
    for (const Case &c : cases) {
        const int id = Call("REFUSALS_NEW", {{"IN_ORDERDOCNOM", c.docNom}, {"IN_SUPPLIERID", c.supplier},
                                             {"IN_ACCEPDATE", QDate(2024, 7, 1)}, {"IN_ACCEPTIME", QTime(8, 15, 0)}})
                           .value("OUT_ID")
                           .toInt();
        EXPECT_EQ(c.found, id != 0) << c.docNom << " " << c.supplier;
    }
    // One of the four cases finds an order, so a single header is expected and taking the first
    // row is enough.
    const auto header = Rows("select ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID from REFUSALS_HEADER").first();
    const int ref = header[0].toInt();
    EXPECT_EQ(15, header[1].toInt());
    EXPECT_EQ(QDate(2024, 7, 1), header[2].toDate());
    EXPECT_EQ(Point, header[3].toInt());
    EXPECT_EQ(3, header[4].toInt());
    // The acceptance is looked up on the later of the two orders numbered 15, which proves that
    // this one was chosen.
    const auto part = Rows("select ACCEPTDATE, ACCEPTTIME, STATUSID from ORDER_HEADER where ORDERID = :O", {{"O", latest}}).first();
    EXPECT_EQ(QDate(2024, 7, 1), part[0].toDate());
    EXPECT_EQ(QTime(8, 15, 0), part[1].toTime());
    EXPECT_EQ(4, part[2].toInt()); // confirmed

    // Each call confirms 8 pieces at 21 against 10 ordered at 20. The shipped and ordered figures
    // differ so that a mix-up of the columns would show.
    auto addLine = [&](const QString &code, int manufCode) {
        Call("REFUSALS_ADD_STRING", {{"IN_REFID", ref}, {"IN_SUPPLIERID", 3}, {"IN_GOODSCODE", code},
                                     {"IN_MANUFCODE", manufCode}, {"IN_REFQUANTITY", 8}, {"IN_REFPRICE", 21.0},
                                     {"IN_ORDQUANTITY", 10}, {"IN_ORDPRICE", 20.0}});
    };
    addLine("K-1", 44);
    addLine("K-1", 45); // another manufacturer code still finds the code
    EXPECT_THROW(addLine("NOPE", 0), EIBError);
    EXPECT_EQ(2, Count("REFUSALS_BODY", "GOODSID = :G and REFQUANTITY = 8 and ORDQUANTITY = 10", {{"G", Goods}}));
    // Two lines of one goods item ship together.
    const auto line = Rows("select SQUANTITY, SPRICE from ORDER_BODY where ORDERID = :O", {{"O", latest}}).first();
    // The quantities of the two lines add up, 8 + 8 = 16, while the price stays 21 and is not
    // summed.
    EXPECT_EQ(16, line[0].toInt());
    EXPECT_DOUBLE_EQ(21, line[1].toDouble());

    Call("REFUSALS_DEL", {{"IN_ID", ref}});
    EXPECT_EQ(0, Count("REFUSALS_HEADER"));
    EXPECT_EQ(0, Count("REFUSALS_BODY"));

    // A confirmation without a time (or a date) leaves the acceptance time empty.
    const struct {
        QVariant Date, Time;
    } missing[] = {{QDate(2024, 7, 2), QVariant()}, {QVariant(), QTime(9, 0)}, {QDate(1899, 12, 30), QTime(0, 0)}};
    for (const auto &m : missing) {
        Call("REFUSALS_NEW",
             {{"IN_ORDERDOCNOM", 15}, {"IN_SUPPLIERID", 3}, {"IN_ACCEPDATE", m.Date}, {"IN_ACCEPTIME", m.Time}});
        const auto accepted = Rows("select ACCEPTDATE, ACCEPTTIME from ORDER_HEADER where ORDERID = :O", {{"O", latest}}).first();
        // True for the first case alone. In the other two the expected value is an invalid QDate,
        // which is what an empty column converts to.
        const bool dated = m.Date.toDate() == QDate(2024, 7, 2);
        EXPECT_EQ(dated ? QDate(2024, 7, 2) : QDate(), accepted[0].toDate());
        EXPECT_TRUE(accepted[1].isNull()) << accepted[1].toString().toStdString();
    }
    // The order part may stay without an acceptance date, but the confirmation's own header must
    // have a date even when none was passed.
    EXPECT_EQ(0, Count("REFUSALS_HEADER", "DOCDATE is null"));
}

// Deleting a confirmation takes back what it wrote: the lines it confirmed get the part's other
// confirmation's values, or none, and the part the acceptance date and time of its latest other
// confirmation; the part without a confirmation is sent again without acceptance.
TEST_F(DocumentProcedures, DeletingAConfirmationUndoesIt)
{
    // The steps below form one chain: confirmations are added and deleted in turn, and each check
    // depends on which ones remain at that point.
    const int order = SentOrder(15);
    const int other = AddGoods(3, "K-2", QString::fromUtf8("АНАЛЬГИН"), 5);
    Call("ORDER_ADD_STRING", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", 3}, {"IN_GOODSID", other},
                              {"IN_QUANTITY", 2}, {"IN_PRICE", 5.0}});
    // No confirmation in this test names K-2, so these hand-written values must survive each
    // deletion. They would be lost if a deletion reset the whole part instead of the lines it had
    // confirmed.
    Exec("update ORDER_BODY set SQUANTITY = 1, SPRICE = 4.5 where GOODSID = :G", {{"G", other}});
    // Each call gives its own date, quantity and price, so the values found on the order show
    // which confirmation they came from. Manufacturer code 0 still finds K-1, which is stored with
    // 44.
    auto confirm = [&](const QVariant &date, const QVariant &time, int quantity, double price) {
        const int ref = Call("REFUSALS_NEW", {{"IN_ORDERDOCNOM", 15}, {"IN_SUPPLIERID", 3},
                                              {"IN_ACCEPDATE", date}, {"IN_ACCEPTIME", time}})
                            .value("OUT_ID")
                            .toInt();
        Call("REFUSALS_ADD_STRING", {{"IN_REFID", ref}, {"IN_SUPPLIERID", 3}, {"IN_GOODSCODE", "K-1"},
                                     {"IN_MANUFCODE", 0}, {"IN_REFQUANTITY", quantity}, {"IN_REFPRICE", price},
                                     {"IN_ORDQUANTITY", 10}, {"IN_ORDPRICE", 20.0}});
        return ref;
    };
    auto part = [&] {
        return Rows("select STATUSID, ACCEPTDATE, ACCEPTTIME from ORDER_HEADER where ORDERID = :O", {{"O", order}})
            .first();
    };
    // Sorted by goods ID to give a fixed order. Goods was added in SetUp, before the second item,
    // and so comes first in the expected lists.
    auto lines = [&] {
        return Rows("select GOODSID, SQUANTITY, SPRICE from ORDER_BODY where ORDERID = :O order by GOODSID",
                    {{"O", order}});
    };
    // Taken before the first confirmation. The last step compares with this copy, so the test need
    // not assume what an unconfirmed line holds.
    const QList<QVariantList> before = lines();
    const int first = confirm(QDate(2024, 7, 1), QTime(8, 15, 0), 8, 21);
    const int second = confirm(QDate(2024, 7, 2), QTime(9, 30, 0), 6, 22);
    EXPECT_EQ(part(), (QVariantList{4, QDate(2024, 7, 2), QTime(9, 30, 0)}));

    // The latest: the part is as the earlier one left it.
    Call("REFUSALS_DEL", {{"IN_ID", second}});
    EXPECT_EQ(lines(), (QList<QVariantList>{{Goods, 8, 21.0}, {other, 1, 4.5}}));
    EXPECT_EQ(part(), (QVariantList{4, QDate(2024, 7, 1), QTime(8, 15, 0)}));

    // An earlier one: the latest stays as it is.
    const int third = confirm(QDate(2024, 7, 3), QTime(10, 0, 0), 5, 23);
    Call("REFUSALS_DEL", {{"IN_ID", first}});
    EXPECT_EQ(lines(), (QList<QVariantList>{{Goods, 5, 23.0}, {other, 1, 4.5}}));
    EXPECT_EQ(part(), (QVariantList{4, QDate(2024, 7, 3), QTime(10, 0, 0)}));

    // A receipt notice without a date under a dated one: deleting the dated one leaves none.
    const int undated = confirm(QVariant(), QVariant(), 4, 24);
    const int fourth = confirm(QDate(2024, 7, 4), QTime(11, 0, 0), 3, 25);
    Call("REFUSALS_DEL", {{"IN_ID", fourth}});
    EXPECT_EQ(lines(), (QList<QVariantList>{{Goods, 4, 24.0}, {other, 1, 4.5}}));
    EXPECT_EQ(part(), (QVariantList{4, QVariant(), QVariant()}));
    // With the undated one gone the third is the latest again, and its date and time return along
    // with its quantity and price.
    Call("REFUSALS_DEL", {{"IN_ID", undated}});
    EXPECT_EQ(lines(), (QList<QVariantList>{{Goods, 5, 23.0}, {other, 1, 4.5}}));
    EXPECT_EQ(part(), (QVariantList{4, QDate(2024, 7, 3), QTime(10, 0, 0)}));

    // The only one: as before any.
    Call("REFUSALS_DEL", {{"IN_ID", third}});
    EXPECT_EQ(lines(), before);
    // With no confirmation left, the status drops from 4 back to 3 and the acceptance is empty
    // again.
    EXPECT_EQ(part(), (QVariantList{3, QVariant(), QVariant()}));
    EXPECT_EQ(0, Count("REFUSALS_HEADER"));
}

TEST_F(DocumentProcedures, DefaultPointFollowsTheCheckBox)
{
    const int second = AddPoint("Second");
    // Returns a list instead of one ID, so that two points marked as default at once would be
    // noticed.
    auto defaults = [&] {
        QList<int> ids;
        for (const auto &r : Rows("select ID from POINTS where DEFAULTPOINT = 1 order by ID"))
            ids << r[0].toInt();
        return ids;
    };
    // Gives 0 while no point is the default.
    auto getDefault = [&] { return Call("POINTS_GET_DEFAULT").value("OUT_POINTID").toInt(); };
    EXPECT_EQ(0, getDefault());
    Call("POINTS_SET_DEFAULT", {{"IN_POINTID", Point}});
    EXPECT_EQ(QList<int>{Point}, defaults());
    Call("POINTS_SET_DEFAULT", {{"IN_POINTID", second}}); // a tick moves the default
    EXPECT_EQ(QList<int>{second}, defaults());
    EXPECT_EQ(second, getDefault());
    Call("POINTS_SET_DEFAULT", {{"IN_POINTID", 999}}); // an unknown point changes nothing
    EXPECT_EQ(QList<int>{second}, defaults());
    // The same call that sets a default clears it when the point already is the default, so
    // calling it twice for one point is not the same as calling it once.
    Call("POINTS_SET_DEFAULT", {{"IN_POINTID", second}}); // clearing the box of the default
    EXPECT_TRUE(defaults().isEmpty());
    EXPECT_EQ(0, getDefault());
}

TEST_F(DocumentProcedures, PointByClientCode)
{
    const int second = AddPoint("Second");
    // This is an update, not an insert, so it relies on the database already having a POINTSCODE
    // row for the new point and supplier 3. Without that row the first three cases below would
    // fail.
    Exec("update POINTSCODE set CODE1 = 123, SACTIVE = 1 where POINTID = :P and SUPPLIERID = 3", {{"P", second}});
    // Codes are compared as numbers, so blanks around 123 or zeros before it do not matter. Zero,
    // empty text and letters match no point. The eleven-digit code is beyond a 32-bit integer and
    // must also give 0 instead of an error.
    struct Case {
        QString code;
        int supplier, expected;
    } cases[] = {{"123", 3, second}, {" 123 ", 3, second}, {"00123", 3, second}, {"123", 4, 0},
                 {"124", 3, 0},      {"0", 3, 0},          {"", 3, 0},           {"abc", 3, 0},
                 {"99999999999", 3, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, Call("POINTSCODE_GET_POINT", {{"IN_CODE", c.code}, {"IN_SUPPLIERID", c.supplier}})
                                  .value("OUT_POINTID")
                                  .toInt())
            << "'" << c.code.toStdString() << "'";
}

TEST_F(DocumentProcedures, SettingsInsertOrUpdate)
{
    Call("SYSINFO_SET", {{"IN_KEY", "MLPOP3HOST"}, {"IN_VALUE", "pop.example.org"}});
    // The first call adds the key and the second replaces its value, so one row must remain,
    // holding the later text.
    Call("SYSINFO_SET", {{"IN_KEY", "NEWKEY"}, {"IN_VALUE", QString::fromUtf8("значение")}});
    Call("SYSINFO_SET", {{"IN_KEY", "NEWKEY"}, {"IN_VALUE", QString::fromUtf8("другое")}});
    EXPECT_EQ("pop.example.org", Scalar("select AVALUE from SYSINFO where AKEY = 'MLPOP3HOST'").toString());
    EXPECT_EQ(1, Count("SYSINFO", "AKEY = 'NEWKEY'"));
    EXPECT_EQ(QString::fromUtf8("другое"), Call("SYSINFO_GET", {{"IN_KEY", "NEWKEY"}}).value("OUT_VALUE").toString());
    // A key that was never stored reads as empty text and raises no error.
    EXPECT_EQ("", Call("SYSINFO_GET", {{"IN_KEY", "MISSING"}}).value("OUT_VALUE").toString());
}

TEST_F(DocumentProcedures, MailIdsAreKeptThirtyDays)
{
    auto known = [&](const QString &id) { return Call("MAILID_GET", {{"IN_MESSAGEID", id}}).value("OUT_ID").toInt() != 0; };
    const QString longId = "<" + QString(240, 'x') + "@example.org>"; // 254 characters, cut by the caller
    Call("MAILID_ADD", {{"IN_MESSAGEID", "<a@example.org>"}});
    Call("MAILID_ADD", {{"IN_MESSAGEID", "<a@example.org>"}});
    // Cutting to 250 drops the final "org>". The lookup below has to use the same cut, or it would
    // search for a different ID.
    Call("MAILID_ADD", {{"IN_MESSAGEID", longId.left(250)}});
    EXPECT_TRUE(known("<a@example.org>"));
    EXPECT_TRUE(known(longId.left(250)));
    EXPECT_FALSE(known("<b@example.org>"));
    // Three additions leave two rows, because the repeated ID is stored once.
    EXPECT_EQ(2, Count("MAILIDS"));

    Call("MAILID_ADD", {{"IN_MESSAGEID", "<old@example.org>"}});
    Call("MAILID_ADD", {{"IN_MESSAGEID", "<month@example.org>"}});
    const QDateTime now = QDateTime::currentDateTime();
    // MAILID_ADD is given no time, so the rows are aged by hand. 31 and 29 days lie on either side
    // of the thirty-day limit, without testing the limit itself.
    Exec("update MAILIDS set RECEIVED = :T where MESSAGEID = '<old@example.org>'", {{"T", now.addDays(-31)}});
    Exec("update MAILIDS set RECEIVED = :T where MESSAGEID = '<month@example.org>'", {{"T", now.addDays(-29)}});
    Call("MAILID_CLEAR");
    EXPECT_FALSE(known("<old@example.org>"));
    EXPECT_TRUE(known("<month@example.org>"));
    EXPECT_TRUE(known("<a@example.org>"));
}

TEST_F(DocumentProcedures, ShortageListRows)
{
    // The manufacturer name of 150 characters is longer than its column. It must be shortened to
    // fit, and the row must still be stored.
    Call("DEFFECT_ADD_STRING", {{"IN_GOODSNAME", QString::fromUtf8("НО-ШПА")}, {"IN_MANUFNAME", QString(150, 'M')},
                                {"IN_REST", 1.5}, {"IN_ORDER", 10.0}, {"IN_LASTPRISE", 99.9},
                                {"IN_GCOMMENT", QString::fromUtf8("срочно")}});
    // ORDER is a reserved word in SQL, so the column name has to be quoted.
    const auto row = Rows("select ID, GOODSNAME, MANUFNAME, REST, \"ORDER\", LASTPRISE, GCOMMENT from DEFFECT").first();
    EXPECT_GT(row[0].toInt(), 0);
    EXPECT_EQ(QString::fromUtf8("НО-ШПА"), row[1].toString());
    EXPECT_EQ(QString(100, 'M'), row[2].toString()); // the column holds 100 characters
    EXPECT_DOUBLE_EQ(1.5, row[3].toDouble());
    EXPECT_DOUBLE_EQ(10, row[4].toDouble());
    EXPECT_DOUBLE_EQ(99.9, row[5].toDouble());
    EXPECT_EQ(QString::fromUtf8("срочно"), row[6].toString());
}

TEST_F(DocumentProcedures, CleanUpRemovesOldHistoryOnly)
{
    const QDate today = QDate::currentDate();
    const int oldOrder = SentOrder(1);
    const int newOrder = SentOrder(2);
    // SentOrder takes no date, so the order is aged afterwards. Forty days puts it before the
    // clean-up date, which is thirty days back.
    Exec("update ORDER_SUMMARY set DOCDATE = :D where ID = :O", {{"D", today.addDays(-40)}, {"O", oldOrder}});
    const int oldNakl = AddHeader(1, today.addDays(-40));
    AddLine(oldNakl, "K-1", "x", 1, 1);
    const int newNakl = AddHeader(2, today);
    AddLine(newNakl, "K-1", "x", 1, 1);
    // Entered while order 1 still exists, since a confirmation needs its order. Its date, 35 days
    // back, is also before the clean-up date.
    Call("REFUSALS_NEW", {{"IN_ORDERDOCNOM", 1}, {"IN_SUPPLIERID", 3}, {"IN_ACCEPDATE", today.addDays(-35)},
                          {"IN_ACCEPTIME", QTime(10, 0)}});
    // Prices: two old ones and a recent one of Goods, one old (and so current) one of another item.
    const int other = AddGoods(3, "K-2", "OTHER", 5);
    // The prices are set in turn, which makes 3 the current one. Their distinct values also serve
    // to pick out the rows to be aged below.
    for (double p : {1.0, 2.0, 3.0})
        Call("PRICE_SET", {{"IN_GOODSID", Goods}, {"IN_PRICE", p}});
    Call("PRICE_SET", {{"IN_GOODSID", other}, {"IN_PRICE", 7.0}});
    Exec("update PRICES set SETDATE = :D where PRICE in (1, 2, 7)", {{"D", QDateTime(today.addDays(-50), QTime(12, 0))}});

    // Prices 1 and 2 are old and have been replaced, so they go. Price 7 is just as old but is
    // still the current price of its item, so it must stay.
    Call("CLEAR_DB", {{"LASTDATE", today.addDays(-30)}});
    EXPECT_EQ(0, Count("ORDER_SUMMARY", "ID = :O", {{"O", oldOrder}}));
    EXPECT_EQ(0, Count("ORDER_BODY", "ORDERID = :O", {{"O", oldOrder}}));
    EXPECT_EQ(1, Count("ORDER_SUMMARY", "ID = :O", {{"O", newOrder}}));
    EXPECT_EQ(0, Count("NAKL_HEADER", "ID = :N", {{"N", oldNakl}}));
    // The old invoice's line goes with its header, which leaves the single line of the new
    // invoice.
    EXPECT_EQ(1, Count("NAKL_BODY"));
    EXPECT_EQ(0, Count("REFUSALS_HEADER"));
    EXPECT_EQ(0, Count("PRICES", "PRICE in (1, 2)"));
    EXPECT_DOUBLE_EQ(3, Call("PRICE_GET", {{"IN_GOODSID", Goods}}).value("OUT_PRICE").toDouble());
    EXPECT_DOUBLE_EQ(7, Call("PRICE_GET", {{"IN_GOODSID", other}}).value("OUT_PRICE").toDouble());
    // These are K-1 and K-2. The invoice lines named "x" used code K-1 and so added no items of
    // their own.
    EXPECT_EQ(2, Count("PRICELIST")); // goods items stay
}

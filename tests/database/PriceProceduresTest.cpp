// Procedures of price loading, goods lookup, retail prices, scales and additional information.
#include "DatabaseFixture.h"

#include "core/ib/IBError.h"
#include "orders/PriceSearchWordsUnit.h"

#include "support/GTestWait.h"
#include "support/TickGaps.h"

#include <QDateTime>
#include <QElapsedTimer>

class PriceProcedures : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        AddSupplier(1, QString::fromUtf8("Протек"));
        AddSupplier(2, QString::fromUtf8("Катрен"));
    }

    QVariantList Goods(int id)
    {
        const auto rows = Rows("select GOODSCODE, GOODSNAME, PRICE, OLD_PRICE, INLASTPRICE, FIRSTINPRICE, MANUFCODE "
                               "from PRICELIST where ID = :ID",
                               {{"ID", id}});
        return rows.isEmpty() ? QVariantList() : rows.first();
    }
};

TEST_F(PriceProcedures, ANewListKeepsKnownCodesAndEndsTheOldRows)
{
    const int aspirin = AddGoods(1, "A1", QString::fromUtf8("АСПИРИН таб."), 10.0);
    const int gone = AddGoods(1, "A2", QString::fromUtf8("АНАЛЬГИН"), 5.0);
    const int other = AddGoods(2, "A1", "OTHER", 7.0);
    // Without a new list started a code is entered once.
    EXPECT_EQ(aspirin, AddGoods(1, "A1", QString::fromUtf8("АСПИРИН таб."), 10.0));
    EXPECT_EQ(QDate::currentDate(), Goods(aspirin)[5].toDate());
    EXPECT_FALSE(Goods(aspirin)[3].isValid()); // no previous price yet

    Exec("update PRICELIST set FIRSTINPRICE = '2020-01-01' where ID = :ID", {{"ID", aspirin}});
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 1}});
    EXPECT_EQ(aspirin, AddGoods(1, "A1", QString::fromUtf8("АСПИРИН таб. 500"), 11.5));
    const int fresh = AddGoods(1, "A3", "NEW", 3.0);
    const QVariantList row = Goods(aspirin);
    EXPECT_EQ(QString::fromUtf8("АСПИРИН таб. 500"), row[1].toString());
    EXPECT_DOUBLE_EQ(11.5, row[2].toDouble());
    EXPECT_DOUBLE_EQ(10.0, row[3].toDouble()); // the earlier price
    EXPECT_EQ(1, row[4].toInt());
    EXPECT_EQ(QDate(2020, 1, 1), row[5].toDate()); // first appearance kept
    EXPECT_NE(fresh, gone);
    EXPECT_EQ(4, Count("PRICELIST"));

    // The stamp ends the rows the new list did not bring again.
    Call("SUPPLIER_SET_PRICEDATE", {{"IN_SUPPLIERID", 1}, {"IN_DATE", QDate(2024, 3, 5)}, {"IN_TIME", QTime(9, 30, 15)}});
    EXPECT_EQ(0, Goods(gone)[4].toInt());
    EXPECT_EQ(1, Goods(aspirin)[4].toInt());
    EXPECT_EQ(1, Goods(other)[4].toInt()); // another supplier's list stays
    const auto supplier = Rows("select LASTPRICEDATE, LASTPRICETIME, LASTPRICECOUNT from SUPPLIER where ID = 1").first();
    EXPECT_EQ(QDate(2024, 3, 5), supplier[0].toDate());
    EXPECT_EQ(QTime(9, 30, 15), supplier[1].toTime());
    EXPECT_EQ(2, supplier[2].toInt());

    // A stamp without a new list ends nothing.
    Call("SUPPLIER_SET_PRICEDATE", {{"IN_SUPPLIERID", 1}, {"IN_DATE", QDate(2024, 3, 6)}, {"IN_TIME", QTime(9, 0)}});
    EXPECT_EQ(2, Count("PRICELIST", "SUPPLIERID = 1 and INLASTPRICE = 1"));
}

TEST_F(PriceProcedures, TheSameCodeTwiceInOneList)
{
    // Same code and manufacturer code (another shelf life, another price): both rows stay.
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 1}});
    const int first = AddGoods(1, "X", "ONE", 1.0, 5);
    const int repeat = AddGoods(1, "X", "ONE AGAIN", 2.0, 5);
    EXPECT_NE(first, repeat);
    const int second = AddGoods(1, "X", "TWO", 3.0, 6);
    EXPECT_NE(first, second);
    Call("SUPPLIER_SET_PRICEDATE", {{"IN_SUPPLIERID", 1}, {"IN_DATE", QDate(2024, 3, 5)}, {"IN_TIME", QTime(9, 0)}});
    EXPECT_EQ(3, Count("PRICELIST", "INLASTPRICE = 1"));
    EXPECT_EQ(3, Scalar("select LASTPRICECOUNT from SUPPLIER where ID = 1").toInt());
    EXPECT_DOUBLE_EQ(1.0, Goods(first)[2].toDouble());
    EXPECT_DOUBLE_EQ(2.0, Goods(repeat)[2].toDouble());

    // The next list finds all three again, the repeated code by its order in the list.
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 1}});
    EXPECT_EQ(second, AddGoods(1, "X", "TWO", 3.5, 6));
    AddGoods(1, "X", "ONE", 2.5, 5);
    AddGoods(1, "X", "ONE AGAIN", 2.6, 5);
    Call("SUPPLIER_SET_PRICEDATE", {{"IN_SUPPLIERID", 1}, {"IN_DATE", QDate(2024, 3, 6)}, {"IN_TIME", QTime(9, 0)}});
    EXPECT_EQ(3, Count("PRICELIST"));
    EXPECT_EQ(3, Count("PRICELIST", "INLASTPRICE = 1"));
    // A shorter list ends the repeat it no longer brings; a changed manufacturer code keeps the
    // goods item when no row of this list holds it.
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 1}});
    AddGoods(1, "X", "ONE", 2.5, 5);
    AddGoods(1, "X", "TWO", 3.5, 9);
    Call("SUPPLIER_SET_PRICEDATE", {{"IN_SUPPLIERID", 1}, {"IN_DATE", QDate(2024, 3, 7)}, {"IN_TIME", QTime(9, 0)}});
    EXPECT_EQ(3, Count("PRICELIST"));
    EXPECT_EQ(2, Count("PRICELIST", "INLASTPRICE = 1"));
    EXPECT_EQ(2, Scalar("select LASTPRICECOUNT from SUPPLIER where ID = 1").toInt());
}

TEST_F(PriceProcedures, GoodsGetIdCases)
{
    const int plain = AddGoods(1, "C1", QString::fromUtf8("Но-шпа"), 100, 0);
    const int withManuf = AddGoods(1, "C2", "MANUF", 50, 77);
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 1}}); // rows of earlier lists still match

    struct Case {
        int supplier;
        QString code;
        int manufCode;
        int expected;
    } cases[] = {
        {1, "C1", 0, plain},     {1, "C2", 0, withManuf}, {1, "C2", 77, withManuf}, {1, "C2", 78, -1},
        {1, "C9", 0, -1},        {2, "C1", 0, -1},        {1, "c1", 0, -1},         {1, "", 0, -1},
    };
    for (const Case &c : cases) {
        const QVariantMap out = Call("GOODS_GET_ID", {{"IN_SUPPLIERID", c.supplier}, {"IN_GOODSCODE", c.code},
                                                      {"IN_MANUFCODE", c.manufCode}});
        EXPECT_EQ(c.expected, out.value("OUT_GOODSID").toInt()) << c.supplier << " " << c.code.toStdString();
    }
    const QVariantMap out = Call("GOODS_GET_ID", {{"IN_SUPPLIERID", 1}, {"IN_GOODSCODE", "C1"}, {"IN_MANUFCODE", 0}});
    EXPECT_EQ(QString::fromUtf8("Но-шпа"), out.value("OUT_GOODSNAME").toString());
    EXPECT_EQ(QString::fromUtf8("Завод"), out.value("OUT_MANUFNAME").toString());
}

TEST_F(PriceProcedures, WordsAreStoredOnce)
{
    for (const char *w : {"АНАЛЬГИН", "АНАЛЬГИН", " АНАЛЬГИН ", "АСПИРИН", "", "   "})
        Call("WORDS_ADD", {{"IN_WORD", QString::fromUtf8(w)}});
    const auto rows = Rows("select WORD from WORDS order by WORD");
    ASSERT_EQ(2, rows.size());
    EXPECT_EQ(QString::fromUtf8("АНАЛЬГИН"), rows[0][0].toString());
    EXPECT_EQ(QString::fromUtf8("АСПИРИН"), rows[1][0].toString());
    Call("WORDS_ADD", {{"IN_WORD", QString(50, 'W')}});
    EXPECT_THROW(Call("WORDS_ADD", {{"IN_WORD", QString(51, 'W')}}), EIBError);
}

TEST_F(PriceProcedures, TheLatestPriceIsCurrent)
{
    const int goods = AddGoods(1, "P1", "P", 10);
    EXPECT_DOUBLE_EQ(0, Call("PRICE_GET", {{"IN_GOODSID", goods}}).value("OUT_PRICE").toDouble());
    Call("PRICE_SET", {{"IN_GOODSID", goods}, {"IN_PRICE", 12.5}});
    Call("PRICE_SET", {{"IN_GOODSID", goods}, {"IN_PRICE", 13.75}});
    Call("PRICE_SET", {{"IN_GOODSID", goods}, {"IN_PRICE", 11.0}});
    EXPECT_DOUBLE_EQ(11.0, Call("PRICE_GET", {{"IN_GOODSID", goods}}).value("OUT_PRICE").toDouble());
    EXPECT_EQ(3, Count("PRICES", "GOODSID = :G", {{"G", goods}}));

    // Equal SETDATEs: the higher ID is current.
    Exec("update PRICES set SETDATE = '2024-01-01 10:00:00' where GOODSID = :G", {{"G", goods}});
    Exec("update PRICES set PRICE = 99 where ID = (select max(ID) from PRICES)");
    EXPECT_DOUBLE_EQ(99, Call("PRICE_GET", {{"IN_GOODSID", goods}}).value("OUT_PRICE").toDouble());

    // A price stamped ahead of the clock does not hide the next one.
    Exec("update PRICES set SETDATE = :D where ID = (select min(ID) from PRICES)",
         {{"D", QDateTime::currentDateTime().addDays(2)}});
    Call("PRICE_SET", {{"IN_GOODSID", goods}, {"IN_PRICE", 15.0}});
    EXPECT_DOUBLE_EQ(15.0, Call("PRICE_GET", {{"IN_GOODSID", goods}}).value("OUT_PRICE").toDouble());
    // The reports' join on the greatest SETDATE finds that one row, also for prices set at once.
    Call("PRICE_SET", {{"IN_GOODSID", goods}, {"IN_PRICE", 16.0}});
    const QString latest = "from PRICES where GOODSID = :G and SETDATE = "
                           "(select max(SETDATE) from PRICES where GOODSID = :G)";
    EXPECT_EQ(1, Scalar("select count(*) " + latest, {{"G", goods}}).toInt());
    EXPECT_DOUBLE_EQ(16.0, Scalar("select PRICE " + latest, {{"G", goods}}).toDouble());
}

TEST_F(PriceProcedures, ScalePercentByBand)
{
    Exec("insert into SCALE_HEADER (ID, NAME) values (3, 'S')");
    Exec("insert into SCALE_BODY (SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (3, 100, 500, 20)");
    Exec("insert into SCALE_BODY (SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (3, 0, 100, 30)");
    Exec("insert into SCALE_BODY (SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (3, 400, 1000, 5)");
    Exec("insert into SCALE_BODY (SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (3, 2000, 3000, 0)");
    const QVariant none; // no band encloses the price
    struct Case {
        int scale;
        double price;
        QVariant percent;
    } cases[] = {
        // overlapping bands: the first by DLIMIT, then ULIMIT, wins
        {3, 0, 30.0},   {3, 50, 30.0}, {3, 100, 30.0},   {3, 100.01, 20.0}, {3, 450, 20.0},
        {3, 500, 20.0}, {3, 700, 5.0}, {3, 1000.5, none}, {3, -1, none},    {4, 50, none},
        {3, 2500, 0.0}, // a band of no markup is not "no band"
        // bands are compared on the price in kopecks, halves up on the decimal value
        {3, 100.004, 30.0}, {3, 100.005, 20.0}, {3, 1000.004, 5.0}, {3, 999.995, 5.0}, {3, 1000.005, none},
    };
    for (const Case &c : cases) {
        const QVariant got =
            Call("SCALE_GET_PERCENT", {{"IN_SCALEID", c.scale}, {"IN_PRICE", c.price}}).value("OUT_PERCENT");
        EXPECT_EQ(c.percent.isValid(), got.isValid()) << c.price;
        if (c.percent.isValid()) {
            EXPECT_DOUBLE_EQ(c.percent.toDouble(), got.toDouble()) << c.price;
        }
    }
    Call("SCALE_DEL", {{"IN_ID", 3}});
    EXPECT_EQ(0, Count("SCALE_BODY"));
}

TEST_F(PriceProcedures, AdditionalInformationPerGoodsItem)
{
    const int goods = AddGoods(1, "D1", "DRUG", 1);
    auto add = [&](const QString &code, const QString &application) {
        return Call("DOPINFO_ADD_STRING",
                    {{"IN_GOODSCODE", code}, {"IN_SUPPLIERID", 1}, {"IN_APPLICATION", application},
                     {"IN_CONTRAINDICATIONS", QString::fromUtf8("беременность")}, {"IN_ACTION", ""},
                     {"IN_STRUCTURE", ""}, {"IN_SYNONYMS", ""}, {"IN_FGROUP", ""}, {"IN_NOTES", QString(5000, 'n')}})
            .value("OUT_GOODSID")
            .toInt();
    };
    EXPECT_EQ(goods, add("D1", QString::fromUtf8("при простуде")));
    EXPECT_EQ(goods, add(" D1 ", QString::fromUtf8("при гриппе")));
    EXPECT_EQ(0, add("D2", "x"));
    EXPECT_EQ(0, add("", "x"));
    const auto rows = Rows("select ID, GOODSID, APPLICATION, CONTRAINDICATIONS, NOTES from DOPINFO");
    ASSERT_EQ(1, rows.size());
    EXPECT_EQ(goods, rows[0][0].toInt());
    EXPECT_EQ(QString::fromUtf8("при гриппе"), rows[0][2].toString());
    EXPECT_EQ(QString::fromUtf8("беременность"), rows[0][3].toString());
    EXPECT_EQ(5000, rows[0][4].toString().size());
}

// PRICELIST_SEARCH holds exactly the current rows, whatever writes the price list: loads through the
// procedures, a list that drops rows, direct edits, deletion. Its word index holds every word of three
// characters or more of each row's upper-cased name (split at blanks), with every ending of three
// characters or more of each such word; a reload of prices writes nothing there; the words of names no
// row has had since CLEAR_DB's date go, and those of a name back in use are kept once.
TEST_F(PriceProcedures, TheSearchTableAndItsWordIndexFollowTheCurrentRows)
{
    // The words of the search rows' names that the index lacks, words it holds that are not their name's,
    // and endings it lacks; Exact: also anything beyond the search rows' words, or held twice.
    auto wordDifferences = [this](bool Exact) {
        auto words = [](const QString &Name) {
            const QStringList split = Name.toUpper().split(' ', Qt::SkipEmptyParts);
            QStringList out;
            for (const QString &w : QSet<QString>(split.begin(), split.end()))
                if (w.size() >= 3)
                    out << w;
            return out;
        };
        QStringList expected, held, wrong, lacking;
        for (const QVariantList &row : Rows("select distinct GOODSNAME from PRICELIST_SEARCH"))
            for (const QString &w : words(row[0].toString()))
                expected << row[0].toString() + '|' + w;
        for (const QVariantList &row : Rows("select GOODSNAME, WORD from PRICELIST_SEARCH_NAMES")) {
            held << row[0].toString() + '|' + row[1].toString();
            if (!words(row[0].toString()).contains(row[1].toString()))
                wrong << held.last();
            for (int i = 0; i + 3 <= row[1].toString().size(); ++i)
                if (Count("PRICELIST_SEARCH_ENDINGS", "ENDING = :E and WORD = :W",
                          {{"E", row[1].toString().mid(i)}, {"W", row[1]}}) == 0)
                    lacking << row[1].toString().mid(i) + " of " + row[1].toString();
        }
        QStringList missing;
        for (const QString &e : expected)
            if (!held.contains(e))
                missing << e;
        std::sort(expected.begin(), expected.end());
        std::sort(held.begin(), held.end());
        QString told;
        if (!missing.isEmpty() || !wrong.isEmpty() || !lacking.isEmpty())
            told = "missing " + missing.join(", ") + "\nwrong " + wrong.join(", ") + "\nno ending " + lacking.join(", ");
        if (Exact && held != expected)
            told += "\nheld " + held.join(", ") + "\nexpected " + expected.join(", ");
        return told;
    };
    // Rows of one side without the other, or with any column unlike its source.
    auto differences = [this] {
        QStringList unlike;
        for (const char *c : {"SUPPLIERID", "GOODSCODE", "GOODSNAME", "MANUFNAME", "PACKING", "REST", "PRICE", "RPRICE",
                              "WLIFE", "MINPACK", "SALEBYAMOUNT", "FIRSTINPRICE", "ACTIONID"})
            unlike << QStringLiteral("P.%1 IS DISTINCT FROM S.%1").arg(QString::fromLatin1(c));
        unlike << "UPPER(TRIM(P.GOODSNAME)) IS DISTINCT FROM S.NAMEUP"
               << "UPPER(TRIM(P.MANUFNAME)) IS DISTINCT FROM S.MANUFUP";
        return Scalar("select count(*) from (select * from PRICELIST where INLASTPRICE = 1) P "
                      "full join PRICELIST_SEARCH S on S.ID = P.ID where P.ID is null or S.ID is null or " +
                      unlike.join(" or "))
            .toInt();
    };
    auto stamp = [this](int supplier) {
        Call("SUPPLIER_SET_PRICEDATE", {{"IN_SUPPLIERID", supplier}, {"IN_DATE", QDate(2024, 3, 5)}, {"IN_TIME", QTime(9, 0)}});
    };
    // A load's words are written later, in batches of two rows, with the counts of names per word: those a
    // count made anew gives (a name changed by hand gets its words at once and is not counted).
    auto writeWords = [this](bool Counted) {
        Commit();
        TPriceSearchWords(Db, 2).WriteAll();
        EXPECT_EQ(0, Count("PRICELIST_SEARCH_PENDING"));
        if (!Counted)
            return;
        auto counts = [this] {
            QStringList out;
            for (const QVariantList &row : Rows("select WORD, NAMES from PRICELIST_SEARCH_COUNTS order by WORD"))
                out << row[0].toString() + QLatin1Char('|') + row[1].toString();
            return out;
        };
        const QStringList kept = counts();
        EXPECT_TRUE(TPriceSearchWords(Db).Recount());
        EXPECT_EQ(counts(), kept);
    };
    const QDate today = QDate::currentDate();
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 1}});
    const int aspirin = AddGoods(1, "A1", QString::fromUtf8("Аспирин таб."), 10.0);
    const int gone = AddGoods(1, "A2", QString::fromUtf8("анальгин"), 5.0);
    AddGoods(2, "B1", "OTHER", 7.0);
    // Words repeated, blanks repeated and at both ends, words of two, three and 150 characters; a name two
    // suppliers share.
    AddGoods(2, "B2", QString::fromUtf8("  таб. ТАБ.  Бинт  бинт N10 ВЕТ таб") + QString(100, QChar(0x0416)), 1.0);
    AddGoods(2, "B3", QString(150, QChar(0x0416)), 1.0);
    AddGoods(2, "B4", QString::fromUtf8("анальгин"), 5.0);
    stamp(1);
    EXPECT_EQ(6, Count("PRICELIST_SEARCH"));
    EXPECT_EQ(0, differences());
    // Until then the load's names have none (another supplier's rows brought theirs), and a walk of the
    // names finds its rows by their names.
    EXPECT_EQ(1, Count("PRICELIST_SEARCH_PENDING", "SUPPLIERID = 1"));
    EXPECT_EQ(0, Count("PRICELIST_SEARCH_NAMES", "WORD = :W", {{"W", QString::fromUtf8("АСПИРИН")}}));
    EXPECT_EQ(2, Count("PRICELIST_SEARCH_NAMES", "WORD = :W", {{"W", QString::fromUtf8("АНАЛЬГИН")}}) +
                     Count("PRICELIST_SEARCH_NAMES", "WORD = 'OTHER'"));
    for (int descending : {0, 1})
        EXPECT_EQ(Rows("select ID from PRICELIST_NAME_WALK(:W, :D, null, null, null)",
                       {{"W", QString::fromUtf8("СПИР")}, {"D", descending}}),
                  QList<QVariantList>{{aspirin}});
    writeWords(true);
    EXPECT_EQ(wordDifferences(true), QString());
    EXPECT_EQ(5, Count("PRICELIST_SEARCH_NAMES", "GOODSNAME = (select GOODSNAME from PRICELIST where GOODSCODE = 'B2')"));
    EXPECT_EQ(QString::fromUtf8("АСПИРИН ТАБ."),
              Scalar("select NAMEUP from PRICELIST_SEARCH where ID = :ID", {{"ID", aspirin}}).toString());

    // A new list: a new price and name for one row, one row dropped, one new.
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 1}});
    AddGoods(1, "A1", QString::fromUtf8("Аспирин Кардио"), 11.5);
    AddGoods(1, "A3", "NEW", 3.0);
    stamp(1);
    writeWords(true);
    EXPECT_EQ(0, Count("PRICELIST_SEARCH", "ID = :ID", {{"ID", gone}}));
    EXPECT_EQ(6, Count("PRICELIST_SEARCH"));
    EXPECT_EQ(0, differences());
    EXPECT_EQ(wordDifferences(false), QString());

    // The dropped row comes back; edits by hand; a current row deleted; another row's ID changed.
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 1}});
    EXPECT_EQ(gone, AddGoods(1, "A2", QString::fromUtf8("анальгин"), 5.5));
    Exec("update PRICELIST set MANUFNAME = ' Байер ', REST = null, WLIFE = '2026-01-31', ACTIONID = 4 where ID = :ID",
         {{"ID", aspirin}});
    Exec("update PRICELIST set ID = 900 where GOODSCODE = 'B1'");
    Exec("update PRICELIST set GOODSNAME = null where GOODSCODE = 'B3'");
    Exec("update PRICELIST set GOODSNAME = :N where GOODSCODE = 'B2'", {{"N", QString::fromUtf8("Бинт бинт стерильный")}});
    Exec("delete from PRICELIST where GOODSCODE = 'A3'");
    writeWords(false);
    EXPECT_EQ(6, Count("PRICELIST_SEARCH"));
    EXPECT_EQ(0, differences());
    EXPECT_EQ(wordDifferences(false), QString());

    // A reload that changes prices only writes nothing there.
    const QString index = "select GOODSNAME, WORD, RDB$DB_KEY from PRICELIST_SEARCH_NAMES order by 1, 2, 3";
    const QList<QVariantList> before = Rows(index);
    const int unused = Count("PRICELIST_SEARCH_UNUSED");
    Exec("update PRICELIST set PRICE = PRICE * 2, REST = 1");
    EXPECT_EQ(Rows(index), before);
    EXPECT_EQ(Count("PRICELIST_SEARCH_UNUSED"), unused);

    // A name gone two days ago comes back: its words are written again, whatever a cleaning meanwhile takes.
    Exec("update PRICELIST set INLASTPRICE = 0 where GOODSCODE = 'B1'");
    Exec("update PRICELIST_SEARCH_UNUSED set SINCE = :D", {{"D", today.addDays(-2)}});
    Exec("update PRICELIST set INLASTPRICE = 1 where GOODSCODE = 'B1'");
    EXPECT_EQ(2, Count("PRICELIST_SEARCH_NAMES", "GOODSNAME = 'OTHER'"));
    EXPECT_EQ(wordDifferences(false), QString());
    // Cleaning takes the words of the names no row has had since its date and keeps one of a name in use.
    Call("CLEAR_DB", {{"LASTDATE", today.addDays(-1)}});
    EXPECT_EQ(1, Count("PRICELIST_SEARCH_NAMES", "GOODSNAME = 'OTHER'"));
    EXPECT_EQ(0, Count("PRICELIST_SEARCH_NAMES", "GOODSNAME = 'NEW'"));
    EXPECT_EQ(wordDifferences(true), QString());
    EXPECT_EQ(0, Count("PRICELIST_SEARCH_UNUSED", "SINCE < :D", {{"D", today.addDays(-1)}}));

    Exec("update PRICELIST set INLASTPRICE = 0");
    EXPECT_EQ(0, Count("PRICELIST_SEARCH"));
    EXPECT_GT(Count("PRICELIST_SEARCH_NAMES"), 0); // taken by a later cleaning
    Call("CLEAR_DB", {{"LASTDATE", today.addDays(1)}});
    EXPECT_EQ(0, Count("PRICELIST_SEARCH_NAMES"));
    EXPECT_EQ(0, Count("PRICELIST_SEARCH_UNUSED"));
    // The words met keep their endings.
    EXPECT_EQ(1, Count("PRICELIST_SEARCH_ENDINGS", "ENDING = :E and WORD = :W",
                       {{"E", QString::fromUtf8("ИНТ")}, {"W", QString::fromUtf8("БИНТ")}}));
}

// The words of a load are written a batch at a time after it, by one workstation at a time. A load
// committed while they are written is not taken with the loads the pass holds: its names get theirs in the
// next pass, and a name a cleaning has begun to take (unused before today) gets its words again.
TEST_F(PriceProcedures, TheWordsOfALoadAreWrittenAfterItAndALaterLoadKeepsItsMark)
{
    const QStringList names{"ALPHA ONE", "BETA TWO", "GAMMA THREE", "DELTA FOUR", "EPSILON FIVE"};
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 1}});
    for (int i = 0; i < names.size(); ++i)
        AddGoods(1, QStringLiteral("C%1").arg(i), names[i], 1.0 + i);
    AddGoods(1, "C5", "GAMMA THREE", 9.0);
    Call("SUPPLIER_SET_PRICEDATE", {{"IN_SUPPLIERID", 1}, {"IN_DATE", QDate(2024, 3, 5)}, {"IN_TIME", QTime(9, 0)}});
    Commit();
    const qlonglong first = Scalar("select LOADID from PRICELIST_SEARCH_PENDING").toLongLong();
    EXPECT_EQ(0, Count("PRICELIST_SEARCH_NAMES"));

    // The names are written from the last down, two rows at a time: GAMMA THREE's two rows first.
    TPriceSearchWords words(Db, 2);
    ASSERT_TRUE(words.Step());
    EXPECT_EQ(2, Count("PRICELIST_SEARCH_NAMES"));
    EXPECT_EQ(1, Count("PRICELIST_SEARCH_NAMES", "WORD = 'THREE'"));
    // Another workstation finds the load held and leaves it.
    EXPECT_FALSE(TPriceSearchWords(Db, 100).Step());
    EXPECT_EQ(2, Count("PRICELIST_SEARCH_NAMES"));
    // Another list of the supplier comes meanwhile: a name of its own before the pass's place (above it) and
    // one after; the row of C5 ends, and GAMMA THREE was noted unused two days ago.
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 1}});
    AddGoods(1, "C0", "AARDVARK NEW", 1.0);
    for (int i = 1; i < names.size(); ++i)
        AddGoods(1, QStringLiteral("C%1").arg(i), names[i], 1.0 + i);
    AddGoods(1, "C9", "ZETA NEW", 1.0);
    Call("SUPPLIER_SET_PRICEDATE", {{"IN_SUPPLIERID", 1}, {"IN_DATE", QDate(2024, 3, 6)}, {"IN_TIME", QTime(9, 0)}});
    Exec("update PRICELIST_SEARCH_UNUSED set SINCE = :D", {{"D", QDate::currentDate().addDays(-2)}});
    Commit();
    for (int i = 0; i < 10 && Count("PRICELIST_SEARCH_PENDING", "LOADID = :L", {{"L", first}}) > 0; ++i)
        ASSERT_TRUE(words.Step());
    EXPECT_EQ(0, Count("PRICELIST_SEARCH_PENDING", "LOADID = :L", {{"L", first}}));
    EXPECT_EQ(1, Count("PRICELIST_SEARCH_PENDING"));
    EXPECT_EQ(0, Count("PRICELIST_SEARCH_NAMES", "WORD = 'ZETA'")); // before the pass's place
    EXPECT_EQ(1, Count("PRICELIST_SEARCH_NAMES", "WORD = 'AARDVARK'"));

    words.WriteAll();
    EXPECT_FALSE(words.Step());
    EXPECT_EQ(0, Count("PRICELIST_SEARCH_PENDING"));
    for (const char *word : {"AARDVARK", "BETA", "EPSILON", "ZETA"})
        EXPECT_EQ(1, Count("PRICELIST_SEARCH_NAMES", "WORD = :W", {{"W", QString::fromLatin1(word)}})) << word;
    EXPECT_EQ(2, Count("PRICELIST_SEARCH_NAMES", "WORD = 'GAMMA'"));
    // ALPHA ONE left the list before the pass came down to it: it gets no words.
    EXPECT_EQ(0, Count("PRICELIST_SEARCH_NAMES", "WORD = 'ALPHA'"));
}

// The words' writer runs on a thread of its own over a connection of its own: the thread that starts it
// goes on at once and keeps taking its events while a pass writes a list's names in one long batch, and
// the pass's end comes back to it.
TEST_F(PriceProcedures, TheWordsWriterNeverHoldsTheThreadThatStartsIt)
{
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 1}});
    TIBQuery list(&Db, Tr.get());
    list.SetParamCheck(false); // the block's own variables
    list.SetSQL(QString::fromUtf8("execute block as declare i integer = 0; begin while (i < 5000) do begin "
                                  "insert into PRICELIST (SUPPLIERID, GOODSCODE, GOODSNAME, PRICE, INLASTPRICE) "
                                  "values (1, 'C' || :i, 'ТОВАР НОМЕР ' || :i || ' ТАБ. ' || mod(:i, 97) || 'МГ', 1, 1); "
                                  "i = i + 1; end end"));
    list.ExecSQL();
    Commit();
    TPriceSearchWordsThread writer(Db.DatabaseName, Db.Params, 100000); // the whole list in one batch
    QString failure = QStringLiteral("not ended");
    QObject::connect(&writer, &TPriceSearchWordsThread::Finished, [&](const QString &Failure) { failure = Failure; });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(writer.Start());
    const double startMs = clock.nsecsElapsed() / 1e6;
    EXPECT_FALSE(writer.Start()); // one pass at a time
    // The starting thread's longest wait between two ticks of its events while the pass runs.
    TTickGaps gaps(1);
    gaps.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!writer.Running(), 120000);
    gaps.Stop();
    const double passMs = clock.nsecsElapsed() / 1e6;
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(0, Count("PRICELIST_SEARCH_PENDING"));
    EXPECT_EQ(5000, Count("PRICELIST_SEARCH_NAMES", "WORD = :W", {{"W", QString::fromUtf8("НОМЕР")}}));
    EXPECT_LT(startMs, 50);
    EXPECT_LT(gaps.LongestMs() * 2, passMs) << "the longest wait " << gaps.LongestMs() << " ms of a pass of " << passMs << " ms";
}

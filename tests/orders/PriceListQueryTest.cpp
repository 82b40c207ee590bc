// The price query: words, options, suppliers, limit and sort, run on real rows; the extended
// filter's condition; calculated fields, display texts and colours; quantity rules; suggestions.
#include "PriceListFixture.h"
#include "bench/PlainScanReference.h"
#include "orders/PriceCalkUnit.h"
#include "orders/PriceSearchWordsUnit.h"

#include <stdexcept>

using namespace PriceListQuery;
using PriceQuery = PriceListFixture;

namespace {
// Whether a statement walks an index in steps: each step binds the rows it walks.
bool HasWalkSteps(const TSqlCondition &Select)
{
    for (auto it = Select.Params.cbegin(); it != Select.Params.cend(); ++it)
        if (it.key().startsWith(QLatin1String("WALKED")))
            return true;
    return false;
}

// The rows after the first Skipped of a statement, as a window reads them after its first screen.
TSqlCondition After(TSqlCondition Select, int Skipped)
{
    Select.Params[QStringLiteral("SKIPPED")] = Skipped;
    return Select;
}
} // namespace

TEST_F(PriceQuery, WordsOptionsAndSuppliers)
{
    AddStandardRows();
    const QDate today = QDate::currentDate();
    AddRow({20, 9, QStringLiteral("СРОК ПРОШЕЛ"), {}, 5, 5, today.addDays(-1)});
    AddRow({21, 9, QStringLiteral("СРОК 10 ДНЕЙ"), {}, 5, 5, today.addDays(10)});
    AddRow({22, 9, QStringLiteral("СРОК ДАЛЕКО"), {}, 5, 5, today.addDays(400)});
    AddRow({23, 9, QStringLiteral("СРОК НЕТ")});
    AddRow({30, 7, QStringLiteral("НОВИНКА СВЕЖАЯ"), {}, 5, 5, {}, today.addDays(-3)});
    AddRow({31, 7, QStringLiteral("НОВИНКА СТАРАЯ"), {}, 5, 5, {}, today.addDays(-90)});
    AddRow({40, 7, QStringLiteral("НАЛИЧИЕ НОЛЬ"), {}, 5, 0});
    AddRow({41, 7, QStringLiteral("НАЛИЧИЕ КОПЕЙКА"), {}, 0.01, 5});
    AddRow({42, 7, QStringLiteral("НАЛИЧИЕ ЕСТЬ"), {}, 0.02, 1});
    AddRow({50, 9, QStringLiteral("АКЦИЯ ЕСТЬ"), {}, 5, 5, {}, {}, 1, 3});
    AddRow({51, 9, QStringLiteral("АКЦИЯ НЕТ")});
    Commit();

    struct Case {
        const char *Text;
        std::function<void(TPriceQueryOptions &)> Tweak;
        QList<int> Expected;
    } cases[] = {
        {"аспирин", {}, {1, 2, 3}},                                 // upper-cased; inactive and old rows never
        {"  аспирин   таб ", {}, {1, 2}},                           // every word, any order, blanks skipped
        {"!аспирин", {}, {1, 2}},                                   // whole word (a name's last word too)
        {"аспирин", [](auto &o) { o.FirstWord = true; }, {1, 3}},   // first word begins the name
        {"!аспирин", [](auto &o) { o.FirstWord = true; }, {1}},
        {"таб !аспирин", [](auto &o) { o.FirstWord = true; }, {2}},    // "!" not first: anywhere
        {"аспирин +байер", {}, {1}},
        {"аспирин +байер  озон", {}, {1, 3}},                       // any manufacturer word
        {"+озон", {}, {3}},
        {"о'нил", {}, {4}},                                         // apostrophe is plain text
        {"асп_рин", {}, {1, 2, 3}},                                 // "_" any one character
        {"мазь%нил", {}, {4}},                                      // "%" any run
        {"аспирин", [](auto &o) { o.SupplierIDs = {"9"}; }, {3}},
        {"аспирин", [](auto &o) { o.SupplierIDs = {"9", "7"}; }, {1, 2, 3}},
        {"аспирин", [](auto &o) { o.SupplierIDs = {"11"}; }, {}},   // an inactive one stays hidden
        {"ношпа", [](auto &o) { o.NoShowRejected = true; }, {}},
        {"ношпа", {}, {7}},
        {"гель", [](auto &o) { o.NoShowVetGoods = true; }, {}},
        {"срок", [](auto &o) { o.NoShowSrok = true; }, {22, 23}},   // ended and ending go, undated stay
        {"срок", {}, {20, 21, 22, 23}},
        {"новинка", [](auto &o) { o.ShowOnlyNew = true; }, {30}},
        {"наличие", [](auto &o) { o.NoShowNilQuantity = true; }, {42}},
        {"акция", [](auto &o) { o.ShowActionGoods = true; }, {50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        TPriceQueryOptions o;
        o.SearchText = QString::fromUtf8(c.Text);
        if (c.Tweak)
            c.Tweak(o);
        const TSqlCondition select = BuildSelect(o);
        EXPECT_FALSE(select.Text.contains(QStringLiteral("АСПИРИН"))) << "words are bound, never in the text";
        EXPECT_EQ(Sorted(Run(select)), c.Expected);
        // Sorted, the same rows come from the search table, through the walk and after it.
        for (int walk : {1, 2, 0}) {
            o.Sort = {{QStringLiteral("PRICE"), walk == 2}};
            o.SortWalk = walk;
            EXPECT_EQ(Sorted(Run(BuildSelect(o))), c.Expected) << walk;
        }
    }
}

TEST_F(PriceQuery, PlusAloneAddsNoLineAndEmptyTextShowsAll)
{
    AddStandardRows();
    TPriceQueryOptions o;
    o.SearchText = QStringLiteral("  +   ");
    const TSqlCondition select = BuildSelect(o);
    EXPECT_FALSE(select.Text.contains(QStringLiteral("goodsname) LIKE :")));
    EXPECT_FALSE(select.Text.contains(QStringLiteral("UPPER(pricelist.manufname)")));
    EXPECT_EQ(Sorted(Run(select)), (QList<int>{1, 2, 3, 4, 7, 8}));
}

TEST_F(PriceQuery, LimitSortAndRefresh)
{
    AddStandardRows();
    TPriceQueryOptions o;
    o.MaxRecordCount = 2;
    TSqlCondition select = BuildSelect(o);
    EXPECT_EQ(Run(select).size(), 2);
    o.MaxRecordCount = 0;

    o.Sort = {{QStringLiteral("PRICE"), true}, {QStringLiteral("GOODSNAME"), false}};
    select = BuildSelect(o);
    EXPECT_EQ(Run(select), (QList<int>{2, 1, 8, 4, 7, 3}));
    // A part of the rows: as many as MAXCOUNT after the SKIPPED first.
    select.Params[QStringLiteral("MAXCOUNT")] = 2;
    select.Params[QStringLiteral("SKIPPED")] = 3;
    EXPECT_EQ(Run(select), (QList<int>{4, 7}));
    o.Sort = {{QStringLiteral("PRIORITY"), false}, {QStringLiteral("SUPPLIERNAME"), true},
              {QStringLiteral("QUANTITY"), false}, {QStringLiteral("REST"), false}};
    EXPECT_EQ(Run(BuildSelect(o)).first(), 3); // 8 * (100 + 0) / 100 is the lowest priority price
    // With a limit the rows are chosen by their sort keys first; the same order comes out.
    o.MaxRecordCount = 3;
    o.Sort = {{QStringLiteral("PRICE"), true}, {QStringLiteral("GOODSNAME"), false}};
    EXPECT_EQ(Run(BuildSelect(o)), (QList<int>{2, 1, 8}));
    o.Sort = {{QStringLiteral("QUANTITY"), false}, {QStringLiteral("PRIORITY"), true}, {QStringLiteral("GOODSNAME"), false}};
    EXPECT_EQ(Run(BuildSelect(o)), (QList<int>{2, 1, 7})); // supplier 7 adds 10 per cent
    o.SearchText = QStringLiteral("аспирин +байер озон");
    o.Sort = {{QStringLiteral("price"), false}};
    EXPECT_EQ(Run(BuildSelect(o)), (QList<int>{3, 1}));
    o.SearchText.clear();
    o.MaxRecordCount = 0;
    o.Sort = {{QStringLiteral("GOODSNAME; drop table PRICELIST"), false}};
    EXPECT_THROW(BuildSelect(o), std::invalid_argument);
    o.Sort.clear();
    o.SupplierIDs = {QStringLiteral("7) or (1=1")};
    EXPECT_THROW(BuildSelect(o), std::invalid_argument);

    TSqlCondition refresh{RefreshSQL(), {{QStringLiteral("ID"), 2}, {QStringLiteral("INORDERID"), 0}}};
    EXPECT_TRUE(refresh.Text.startsWith(QStringLiteral("select\n")));
    EXPECT_EQ(Run(refresh), QList<int>{2});
}

// A word most rows hold may be missing from a whole stretch of a sort's order: each supplier writes its own
// abbreviations, and IDs, supplier names and retail prices keep a supplier's rows together. Walking a whole
// index (by the quantity ordered, the IDs) then reads rows only up to the first screen's, not every row, even
// where the walk's first step finds none of the word.
TEST_F(PriceQuery, AWholeIndexWalkReadsUpToItsFirstRows)
{
    AddStandardRows();
    AddSupplier(21, QStringLiteral("ЯЯ последний"));
    // Its highest IDs and retail prices without the word.
    for (int i = 1; i <= 200; ++i)
        Exec("insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, REST, PRICE, RPRICE, INLASTPRICE) "
             "values (:ID, 21, :C, :N, 'ЗАВОД', 1, 10, :RP, 1)",
             {{"ID", 5000 + i}, {"C", QStringLiteral("K%1").arg(i)},
              {"N", (i <= 150 ? QStringLiteral("ОБЩЕЕ СРЕДСТВО %1") : QStringLiteral("ДРУГОЕ %1")).arg(i)},
              {"RP", i <= 150 ? i : 1000 + i}});
    Commit();
    auto reads = [this] {
        const QVariant n = Scalar("select coalesce(sum(r.MON$RECORD_SEQ_READS + r.MON$RECORD_IDX_READS), 0) from MON$TABLE_STATS t "
                                  "join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                                  "join MON$ATTACHMENTS a on a.MON$STAT_ID = t.MON$STAT_ID "
                                  "where a.MON$ATTACHMENT_ID = current_connection and t.MON$TABLE_NAME = 'PRICELIST_SEARCH'");
        Commit(); // the next look sees the statistics anew
        return n.toLongLong();
    };
    for (const char *column : {"QUANTITY", "SUPPLIERNAME", "RPRICE"}) {
        SCOPED_TRACE(column);
        TPriceQueryOptions o;
        o.SearchText = QStringLiteral("общее");
        o.Sort = {{QString::fromLatin1(column), true}};
        o.SortWalk = 3;
        o.MaxRecordCount = 2;
        const qint64 before = reads();
        EXPECT_EQ(Run(BuildSelect(o)), (QList<int>{5150, 5149}));
        // The 50 rows without the word and the two shown (read again for their columns), not the 200.
        EXPECT_LT(reads() - before, 100);
    }
}

// Unsorted and without the word index, the rows are read as the table holds them, as the plain scan reads them:
// in the order of IDs a common word's rows up to the limit would cost a walk of the key (each row found through
// it), or a sort of every row. Every row that passes is found, the limit's rows among them.
TEST_F(PriceQuery, UnsortedRowsAreReadAsTheTableHoldsThem)
{
    AddStandardRows();
    for (int i = 1; i <= 200; ++i)
        AddRow({5000 + i, 7 + 2 * (i % 2), (i > 150 ? QStringLiteral("ОБЩЕЕ СРЕДСТВО %1") : QStringLiteral("ДРУГОЕ %1")).arg(i)});
    Commit();
    auto reads = [this](const char *Kind) {
        const QVariant n = Scalar(QStringLiteral("select coalesce(sum(r.MON$RECORD_%1_READS), 0) from MON$TABLE_STATS t "
                                                 "join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                                                 "join MON$ATTACHMENTS a on a.MON$STAT_ID = t.MON$STAT_ID "
                                                 "where a.MON$ATTACHMENT_ID = current_connection and t.MON$TABLE_NAME = 'PRICELIST_SEARCH'")
                                      .arg(QLatin1String(Kind)));
        Commit(); // the next look sees the statistics anew
        return n.toLongLong();
    };
    TPriceQueryOptions o;
    o.SearchText = QStringLiteral("общее");
    EXPECT_EQ(Sorted(Run(BuildSelect(o))).size(), 50);
    o.MaxRecordCount = 3;
    const qint64 before = reads("IDX");
    const QList<int> shown = Run(BuildSelect(o));
    // Each row shown read again for its columns; none found through the key.
    EXPECT_EQ(reads("IDX") - before, 3);
    ASSERT_EQ(shown.size(), 3);
    for (int id : shown)
        EXPECT_GT(id, 5150);
}

TEST_F(PriceQuery, ExtendedFilterConditions)
{
    AddStandardRows();
    AddRow({60, 9, QStringLiteral("АСПИРИН КАРДИО"), QStringLiteral("БАЙЕР ФАРМА")});
    Commit();
    struct Case {
        const char *A, *B, *C, *D;
        QList<int> Expected;
    } cases[] = {
        {"аспирин таб", "", "", "", {1, 2}},
        {"", "сироп кардио", "", "", {3, 60}},        // group A's empty word matches every named row
        {"", "", "байер фарма", "", {60}},            // all manufacturer words
        {"", "", "", "озон фармстандарт", {2, 3}},    // one of them
        {"аспирин", "сироп таб", "", "байер", {1}},
        {"о'нил", "", "", "", {4}},                   // apostrophe stays plain text
        {"", "сироп  таб", "", "", {1, 2, 3, 4, 7, 8, 60}}, // a run of blanks gives an empty word
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.A) + "|" + c.B + "|" + c.C + "|" + c.D);
        TPriceQueryOptions o;
        o.SearchText = QStringLiteral("ношпа"); // replaced by the condition
        o.ExtFilter = {QString::fromUtf8(c.A), QString::fromUtf8(c.B), QString::fromUtf8(c.C), QString::fromUtf8(c.D)};
        ASSERT_FALSE(o.ExtFilter.IsEmpty());
        const TSqlCondition select = BuildSelect(o);
        EXPECT_FALSE(select.Text.contains(QStringLiteral("'"))) << select.Text.toStdString();
        EXPECT_EQ(Sorted(Run(select)), c.Expected);
    }
    EXPECT_TRUE((TExtFilter{QStringLiteral(" "), {}, {}, {}}).IsEmpty());
    // Manufacturer words after "+" in the search field still apply.
    TPriceQueryOptions o;
    o.SearchText = QStringLiteral("+озон");
    o.ExtFilter = {QStringLiteral("аспирин"), {}, {}, {}};
    EXPECT_EQ(Run(BuildSelect(o)), QList<int>{3});
}

// Rows for the sorts: nulls, ties and blocks of one supplier in every column, and an order with lines of
// equal, null and no quantities.
class PriceSortRows : public PriceListFixture
{
protected:
    // The order's ID.
    int FillRows()
    {
        const char *codes[] = {"A1", "b2", nullptr, "A1", "  C3"};
        const char *names[] = {"АСПИРИН ТАБ", "аспирин таб", "Бинт", nullptr, "АНАЛЬГИН", "ЯД (ВЕТ)", "БИНТ", "АСПИРИН"};
        const char *makers[] = {"БАЙЕР", "озон", nullptr, "ОЗОН ФАРМ"};
        const char *packs[] = {"уп", nullptr, "фл", "уп", "УП"};
        const QVariant rests[] = {0, 5, {}, 5, 100};
        const QVariant prices[] = {10.0, 8.5, {}, 10.0, 0.01, 12.0, 8.5};
        const QVariant rprices[] = {0.0, {}, 3.3};
        const QDate today = QDate::currentDate();
        const QVariant wlifes[] = {{}, today.addDays(400), today.addDays(10), today.addDays(400)};
        const QVariant lots[] = {1, {}, 2, 1};
        auto text = [](const char *t) { return t ? QVariant(QString::fromUtf8(t)) : QVariant(); };
        for (int i = 1; i <= 64; ++i)
            Exec("insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PACKING, REST, PRICE, RPRICE, "
                 "WLIFE, MINPACK, SALEBYAMOUNT, JVLS, INLASTPRICE, FIRSTINPRICE, OLD_PRICE, ACTIONID) values (:ID, :S, :C, "
                 ":N, :M, :P, :R, :PR, :RP, :W, :MP, :SA, 0, :L, :F, :OP, :A)",
                 {{"ID", 1000 - 7 * i}, {"S", (i % 3 == 0) ? 11 : (i % 3 == 1 ? 7 : 9)}, {"C", text(codes[i % 5])},
                  {"N", text(names[i % 8])}, {"M", text(makers[(i / 2) % 4])}, {"P", text(packs[(i / 3) % 5])},
                  {"R", rests[i % 5]}, {"PR", prices[(i / 2) % 7]}, {"RP", rprices[(i / 4) % 3]},
                  {"W", wlifes[(i / 3) % 4]}, {"MP", lots[i % 4]}, {"SA", lots[(i / 5) % 4]}, {"L", i % 10 == 0 ? 0 : 1},
                  {"F", today.addDays(-40 * (i % 3))}, {"OP", i % 2 ? QVariant(9.0) : QVariant()}, {"A", i % 8 == 0 ? 2 : 0}});
        // Supplier 13's rows come first in most orders and tie with the others' by ID, its priority prices
        // fall as its prices rise; supplier 15 has three rows, all of priority price 0, the cheapest last;
        // supplier 9's priority prices are its prices times 1.07, which a price cannot be found from exactly.
        AddSupplier(13, QStringLiteral("Блок"));
        AddSupplier(15, QStringLiteral("Малый"));
        Exec("update SUPPLIER set SPRIORITY = -150 where ID = 13");
        Exec("update SUPPLIER set SPRIORITY = -100 where ID = 15");
        Exec("update SUPPLIER set SPRIORITY = 7 where ID = 9");
        for (int i = 1; i <= 12; ++i)
            Exec("insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PRICE, RPRICE, WLIFE, "
                 "INLASTPRICE) values (:ID, :S, :C, :N, :M, :PR, :RP, :W, 1)",
                 {{"ID", i}, {"S", i <= 9 ? 13 : 15}, {"C", text(codes[i % 5])}, {"N", text(i % 4 ? "АБВ" : names[i % 8])},
                  {"M", text(makers[i % 4])}, {"PR", i > 9 ? QVariant(0.1 * (13 - i)) : i % 3 ? QVariant(0.001 * i) : prices[i % 7]},
                  {"RP", rprices[i % 3]}, {"W", i % 2 ? QVariant(today.addDays(-i)) : wlifes[i % 4]}});
        // An order with lines of equal, null and no quantities, one of them on a row that is not current.
        const int order = Call("ORDER_NEW").value("OUT_ID").toInt();
        const QVariant quantities[] = {3, 1, 3, {}, 2, 7, 1};
        for (int i : {1, 2, 4, 5, 7, 10, 33}) {
            const QVariant q = quantities[std::size(quantities) - 1 - (i * 5) % std::size(quantities)];
            Call("ORDER_ADD_STRING", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", (i % 3 == 0) ? 11 : (i % 3 == 1 ? 7 : 9)},
                                      {"IN_GOODSID", 1000 - 7 * i}, {"IN_QUANTITY", q}, {"IN_PRICE", 1.5}});
        }
        Commit();
        return order;
    }
};

// A search sorted by a column the search table holds, or by the quantity ordered, reads the search
// table: its rows are those of the unsorted statement, their content that of the price list's rows and
// their order that of a plain ORDER BY (ties by ID), for every such column, both directions, with nulls
// and ties, wherever the walks in the asked order end: suppliers' rows interleaved, one supplier's rows
// in a block of IDs before every other's, a supplier with fewer rows than its walk, priority prices that
// fall as prices rise or are all 0.
TEST_F(PriceSortRows, SortedSearchesEqualAPlainOrderBy)
{
    const int order = FillRows();

    struct Case {
        const char *Name;
        std::function<void(TPriceQueryOptions &)> Set;
    } cases[] = {
        {"empty", [](auto &) {}},
        {"word", [](auto &o) { o.SearchText = QStringLiteral("аспирин"); }},
        {"no match", [](auto &o) { o.SearchText = QStringLiteral("зззз"); }},
        {"first word", [](auto &o) { o.SearchText = QStringLiteral("бинт"), o.FirstWord = true; }},
        {"manufacturer", [](auto &o) { o.SearchText = QStringLiteral("таб +озон байер"); }},
        {"options", [](auto &o) { o.NoShowNilQuantity = o.NoShowVetGoods = o.NoShowSrok = true; }},
        {"supplier", [](auto &o) { o.SupplierIDs = {QStringLiteral("9"), QStringLiteral("11")}; }},
        {"few", [](auto &o) { o.ShowActionGoods = true; }},
        {"extended", [](auto &o) { o.ExtFilter = {{}, QStringLiteral("бинт анальгин"), {}, {}}; }},
    };
    // Every column both ways, and a few of several columns (ties by ID in the last column's direction).
    using TSorts = QList<TPriceQueryOptions::TSort>;
    QList<TSorts> sorts;
    for (const char *column : {"GOODSCODE", "GOODSNAME", "MANUFNAME", "PACKING", "REST", "PRICE", "RPRICE", "WLIFE",
                               "MINPACK", "SALEBYAMOUNT", "PRIORITY", "SUPPLIERNAME", "QUANTITY"})
        for (bool desc : {false, true})
            sorts << TSorts{{QString::fromLatin1(column), desc}};
    sorts << TSorts{{QStringLiteral("SUPPLIERNAME"), false}, {QStringLiteral("PRIORITY"), true}}
          << TSorts{{QStringLiteral("GOODSNAME"), false}, {QStringLiteral("PRICE"), true}}
          << TSorts{{QStringLiteral("MANUFNAME"), true}, {QStringLiteral("WLIFE"), false}}
          << TSorts{{QStringLiteral("PACKING"), false}, {QStringLiteral("RPRICE"), false}, {QStringLiteral("REST"), true}};
    for (const Case &c : cases) {
        TPriceQueryOptions plain;
        plain.OrderID = order;
        c.Set(plain);
        const TSqlCondition unsorted = BuildSelect(plain);
        // Each row as the price list itself holds it.
        QMap<int, QVariantList> content;
        for (const QVariantList &row : Rows(unsorted)) {
            const QList<QVariantList> held =
                Rows({RefreshSQL(), {{QStringLiteral("ID"), row[0]}, {QStringLiteral("INORDERID"), order}}});
            ASSERT_EQ(held.size(), 1);
            EXPECT_EQ(row, held.first()) << row[0].toInt();
            content.insert(row[0].toInt(), held.first());
        }
        for (const TSorts &sort : sorts) {
            QStringList keys;
            for (const TPriceQueryOptions::TSort &s : sort)
                keys << QStringLiteral("x.") + s.FieldName + (s.Descending ? QStringLiteral(" desc") : QString());
            keys << QStringLiteral("x.ID") + (sort.last().Descending ? QStringLiteral(" desc") : QString());
            TSqlCondition reference = unsorted;
            reference.Text = QStringLiteral("select x.ID from (%1) x order by %2").arg(unsorted.Text, keys.join(QStringLiteral(", ")));
            const QList<int> expected = Run(reference);
            // Walks of every size; with words read without the word index, a sized second step or none.
            for (const auto &[walk, second] : {std::pair{1, 0}, {3, 0}, {17, 0}, {0, 0}, {1, 5}, {3, 40}}) {
                SCOPED_TRACE(std::string(c.Name) + " " + keys.join(QStringLiteral(", ")).toStdString() + " walk " +
                             std::to_string(walk) + " then " + std::to_string(second));
                TPriceQueryOptions o = plain;
                o.Sort = sort;
                o.SortWalk = walk;
                o.ScanSecondStep = second;
                const TSqlCondition sorted = BuildSelect(o);
                ASSERT_TRUE(sorted.Text.contains(QStringLiteral("pricelist_search")));
                const QList<QVariantList> got = Rows(sorted);
                QList<int> ids;
                for (const QVariantList &row : got) {
                    ids << row[0].toInt();
                    EXPECT_EQ(row, content.value(row[0].toInt())) << row[0].toInt();
                }
                EXPECT_EQ(ids, expected);
                EXPECT_EQ(WalksInSteps(o), HasWalkSteps(sorted));
                o.MaxRecordCount = 4; // the limit takes the first rows of the same order
                EXPECT_EQ(Run(BuildSelect(o)), expected.mid(0, 4));
                EXPECT_EQ(Run(After(BuildSelect(o), 4)), expected.mid(4, 4));
            }
        }
    }
}

// A supplier's walk after a row (where the step before ended) gives exactly the supplier's rows that come
// after that row in the walk's order, in that order, whatever the row: another supplier's, one with a
// null or tied value, a priority price that a price cannot be found from exactly (the rows of the same
// priority price come after it); by priority, a turned supplier gives all its rows. A walk of two rows each gives, last
// only, each supplier's second such row; after a row that is not there, nothing.
TEST_F(PriceSortRows, AWalkGoesOnAfterAnyRow)
{
    FillRows();
    struct TRow {
        int Supplier;
        QVariant Priority;
        bool Dated;
    };
    QMap<int, TRow> rows;
    for (const QVariantList &r : Rows({QStringLiteral("select w.ID, w.SUPPLIERID, w.PRIORITY, w.WLIFE from PRICELIST_SEARCH w "
                                                      "join SUPPLIER s on s.ID = w.SUPPLIERID where s.SACTIVE = 1"),
                                       {}}))
        rows.insert(r[0].toInt(), {r[1].toInt(), r[2], !r[3].isNull()});
    const QList<int> turned = Run({QStringLiteral("select ID from SUPPLIER where SACTIVE = 1 and 100 + coalesce(SPRIORITY, 0) < 0"), {}});
    const int suppliers = Rows({QStringLiteral("select count(*) from SUPPLIER where SACTIVE = 1"), {}}).first().first().toInt();
    ASSERT_FALSE(turned.isEmpty());
    const struct {
        const char *Column;
        bool Descending;
    } walks[] = {{"GOODSNAME", true}, {"PRICE", false}, {"PRICE", true},   {"WLIFE", false},
                 {"WLIFE", true},     {"PRIORITY", false}, {"PRIORITY", true}};
    for (const auto &walk : walks) {
        const QString column = QString::fromLatin1(walk.Column), dir = walk.Descending ? QStringLiteral(" desc") : QString();
        const bool priority = column == QLatin1String("PRIORITY");
        // The walk's order (a priority price's: the price's), ties by ID, nulls first ascending.
        const QList<int> order = Run({QStringLiteral("select ID from PRICELIST_SEARCH order by %1%2, ID%2")
                                          .arg(priority ? QStringLiteral("PRICE") : column, dir),
                                      {}});
        auto walked = [&](int After, int Walked, int LastOnly) {
            QMap<int, QList<int>> bySupplier;
            for (int id : Run({QStringLiteral("select ID from PRICELIST_SEARCH_WALK(:C, :D, :W, :L, :A)"),
                               {{"C", column}, {"D", walk.Descending ? 1 : 0}, {"W", Walked}, {"L", LastOnly}, {"A", After}}}))
                bySupplier[rows.value(id).Supplier] << id;
            return bySupplier;
        };
        for (auto after = rows.cbegin(); after != rows.cend(); ++after) {
            SCOPED_TRACE(column.toStdString() + dir.toStdString() + " after " + std::to_string(after.key()));
            const QVariant bound = after->Priority;
            auto comes = [&](int id) {
                const QVariant p = rows.value(id).Priority;
                if (priority && !walk.Descending)
                    return bound.isNull() || (!p.isNull() && p.toDouble() >= bound.toDouble());
                if (priority)
                    return p.isNull() || (!bound.isNull() && p.toDouble() <= bound.toDouble());
                return order.indexOf(id) > order.indexOf(after.key()) &&
                       (rows.value(id).Dated || column != QLatin1String("WLIFE") || walk.Descending);
            };
            QMap<int, QList<int>> expected;
            for (int id : order)
                if (rows.contains(id) && ((priority && turned.contains(rows.value(id).Supplier)) || comes(id)))
                    expected[rows.value(id).Supplier] << id;
            QMap<int, QList<int>> got = walked(after.key(), 1000000, 0);
            for (int s : priority ? turned : QList<int>()) // walked whole ascending whichever the direction
                std::sort(expected[s].begin(), expected[s].end()), std::sort(got[s].begin(), got[s].end());
            got.removeIf([](auto it) { return it.value().isEmpty(); });
            expected.removeIf([](auto it) { return it.value().isEmpty(); });
            EXPECT_EQ(got, expected);
            QMap<int, QList<int>> second;
            for (auto e = expected.cbegin(); e != expected.cend(); ++e)
                if (!(priority && turned.contains(e.key())) && e->size() >= 2)
                    second[e.key()] << e->at(1);
            EXPECT_EQ(walked(after.key(), 2 * suppliers, 1), second);
        }
        EXPECT_TRUE(walked(-1, 1000000, 0).isEmpty());
    }
}

// Read through the word index (sorted by the name alone, walking the names in order), every kind of search
// finds exactly the rows it finds reading every current row, in the same order, ties by ID (unsorted: by ID),
// whichever word the index gives the rows of and whether a walk gives the first rows: names of words that
// hold one another, in any case, with repeated and leading blanks, several common words, every option,
// suppliers, manufacturer words, the extended filter, sorted by each column and by several (the quantity
// ordered with another over many tied rows), with a limit and its count.
TEST_F(PriceQuery, ThroughTheWordIndexASearchFindsTheSameRows)
{
    const char *const vocabulary[] = {"аспирин", "АСПИРИНКА", "КардиоАспирин", "АСП", "таб.", "ТАБЛЕТКИ", "ТАБ",
                                      "П/О", "500МГ", "5МГ", "N10", "N100", "(ВЕТ)", "НЕКОНДИЦИЯ", "[НТВ]", "<ПТВ>",
                                      "(БОЙ", "О'НИЛ", "МАЗЬ", "ЭНАЛАПРИЛ", "ПРИЛ", "ГЕЛЬ", "ИН", "ё-моё"};
    const char *const makers[] = {"БАЙЕР", "озон", "ОЗОН ФАРМ", "ФАРМСТАНДАРТ"};
    const int size = int(std::size(vocabulary));
    const QDate today = QDate::currentDate();
    // Supplier 9's list is loaded and its words are not written yet: its rows are found by their names.
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 9}});
    for (int i = 1; i <= 300; ++i) {
        QStringList name;
        for (int k = 0; k < 2 + i % 3; ++k)
            name << QString::fromUtf8(vocabulary[(i * (k + 3) + k * k * 7) % size]);
        const QString separator = i % 11 == 0 ? QStringLiteral("  ") : QStringLiteral(" ");
        Exec("insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PACKING, REST, PRICE, RPRICE, "
             "WLIFE, MINPACK, SALEBYAMOUNT, JVLS, INLASTPRICE, FIRSTINPRICE, ACTIONID) values (:ID, :S, :C, :N, :M, :P, "
             ":R, :PR, :RP, :W, :MP, 1, 0, :L, :F, :A)",
             {{"ID", i}, {"S", i % 7 == 0 ? 11 : (i % 2 ? 7 : 9)}, {"C", QStringLiteral("K%1").arg(i % 37)},
              {"N", (i % 13 == 0 ? QStringLiteral(" ") : QString()) + name.join(separator)},
              {"M", QString::fromUtf8(makers[i % 4])}, {"P", i % 5 ? QVariant(QStringLiteral("уп")) : QVariant()},
              {"R", i % 6}, {"PR", i % 9 == 0 ? 0.01 : 1.0 + (i * 37) % 50}, {"RP", double(i % 4)},
              {"W", i % 8 == 0 ? QVariant() : QVariant(today.addDays((i * 53) % 800 - 100))}, {"MP", i % 3},
              {"L", i % 17 == 0 ? 0 : 1}, {"F", today.addDays(-(i * 11) % 120)}, {"A", i % 10 == 0 ? 3 : 0}});
    }
    const int order = Call("ORDER_NEW").value("OUT_ID").toInt();
    for (int i : {2, 3, 5, 30, 31, 64, 121})
        Call("ORDER_ADD_STRING", {{"IN_ORDERID", order}, {"IN_SUPPLIERID", i % 2 ? 7 : 9}, {"IN_GOODSID", i},
                                  {"IN_QUANTITY", 1 + i % 4}, {"IN_PRICE", 1.5}});
    Exec(PlainScanReference::WalkProcedure());
    Commit();
    ASSERT_GT(Scalar("select count(*) from PRICELIST_SEARCH P where SUPPLIERID = 9 and not exists "
                     "(select 1 from PRICELIST_SEARCH_NAMES N where N.GOODSNAME = P.GOODSNAME)").toInt(), 10);

    struct Case {
        const char *Text;
        std::function<void(TPriceQueryOptions &)> Set;
        int Indexable; // words the index can give the rows of
    } cases[] = {
        {"аспирин", {}, 1},
        {"!аспирин", {}, 1},
        {"аспирин", [](auto &o) { o.FirstWord = true; }, 1},
        {"!аспирин", [](auto &o) { o.FirstWord = true; }, 1},
        {"таб !асп", [](auto &o) { o.FirstWord = true; }, 2},
        {"!таб.", {}, 1},
        {"таб.", {}, 1}, // twice: every sort both ways
        {"таб.", {}, 1},
        {"прил таб", {}, 2},
        {"  500мг   n10 ", {}, 2},
        {"таб. п/о 500мг n10", {}, 4},
        {"аспирин таб. 5мг", {}, 3},
        {"аспирин +байер озон", {}, 1},
        {"таб +фарм", {}, 1},
        {"о'нил", {}, 1},
        {"асп_рин таб", {}, 1},
        {"мазь%нил", {}, 0},
        {"ин", {}, 0},
        {"зззз", {}, 1},
        {"аспирин", [](auto &o) { o.SupplierIDs = {QStringLiteral("9"), QStringLiteral("11")}; }, 1},
        {"таб", [](auto &o) { o.NoShowRejected = o.NoShowVetGoods = true; }, 1},
        {"таб", [](auto &o) { o.NoShowSrok = o.NoShowNilQuantity = true; }, 1},
        {"асп", [](auto &o) { o.ShowOnlyNew = o.ShowActionGoods = true; }, 1},
        {"асп", [](auto &o) { o.ExtFilter = {QStringLiteral("аспирин мг"), {}, {}, {}}; }, 1},
        {"", [](auto &o) { o.ExtFilter = {QStringLiteral("таб"), QStringLiteral("прил аспирин"), {}, {}}; }, 1},
        {"", [](auto &o) { o.ExtFilter = {QStringLiteral("ё-моё"), {}, QStringLiteral("фарм"), QStringLiteral("озон байер")}; }, 1},
        {"", [](auto &o) { o.ExtFilter = {{}, QStringLiteral("прил мазь"), {}, {}}; }, 0},
    };
    using TSorts = QList<TPriceQueryOptions::TSort>;
    int found = 0;
    for (int n = 0; n < int(std::size(cases)); ++n) {
        const Case &c = cases[n];
        TPriceQueryOptions o;
        o.OrderID = order;
        o.SearchText = QString::fromUtf8(c.Text);
        if (c.Set)
            c.Set(o);
        const QStringList words = IndexableWords(o);
        ASSERT_EQ(words.size(), c.Indexable) << c.Text << ": " << words.join(QLatin1Char('|')).toStdString();
        // Unsorted, by each column (both ways over the cases), by several of them.
        QList<TSorts> sorts{{}};
        for (int k = 0; k < SortableFields().size(); ++k)
            sorts << TSorts{{SortableFields()[k], (n + k) % 2 == 1}};
        sorts << TSorts{{QStringLiteral("SUPPLIERNAME"), n % 2 == 0}, {QStringLiteral("PRICE"), true}}
              << TSorts{{QStringLiteral("QUANTITY"), false}, {QStringLiteral("GOODSNAME"), n % 2 == 1}}
              << TSorts{{QStringLiteral("REST"), n % 2 == 1}, {QStringLiteral("QUANTITY"), false}}
              << TSorts{{QStringLiteral("QUANTITY"), true}, {QStringLiteral("REST"), false}};
        TPriceQueryOptions unsorted = o;
        const TSqlCondition rows = BuildSelect(unsorted);
        for (const TSorts &sort : sorts) {
            // The plain order by the sort columns, ties by ID in the last one's direction; unsorted, by ID.
            QStringList keys;
            for (const TPriceQueryOptions::TSort &s : sort)
                keys << QStringLiteral("x.") + s.FieldName + (s.Descending ? QStringLiteral(" desc") : QString());
            keys << QStringLiteral("x.ID") + (!sort.isEmpty() && sort.last().Descending ? QStringLiteral(" desc") : QString());
            TSqlCondition reference = rows;
            reference.Text = QStringLiteral("select x.ID from (%1) x order by %2").arg(rows.Text, keys.join(QStringLiteral(", ")));
            const QList<int> expected = Run(reference);
            TPriceQueryOptions plain = o;
            plain.Sort = sort;
            EXPECT_EQ(Run(BuildSelect(plain)), expected) << c.Text;
            found += int(expected.size());
            // The benchmark's plain scan, the statement from before the word index, finds the same rows; in the
            // same order where it breaks ties by ID (not unsorted, nor where it sorted the price list itself).
            {
                QList<int> reference = Run(PlainScanReference::BuildSelect(plain)), same = expected;
                const bool tiesById = !sort.isEmpty() && PlainScanReference::SortedInSearchTable(sort);
                if (!tiesById) {
                    std::sort(reference.begin(), reference.end());
                    std::sort(same.begin(), same.end());
                }
                EXPECT_EQ(reference, same) << c.Text << " by " << keys.join(QStringLiteral(", ")).toStdString();
            }
            for (const QString &word : words)
                // Steps, and the sizes of the first and second (the walk's steps end within the rows).
                for (const auto &[steps, first, second] : {std::tuple{0, 3, 0}, {1, 3, 0}, {2, 3, 0}, {2, 3, 7}}) {
                    SCOPED_TRACE(std::string(c.Text) + " through " + word.toStdString() + " after " + std::to_string(steps) +
                                 " steps (" + std::to_string(first) + ", " + std::to_string(second) + "), sorted by " +
                                 keys.join(QStringLiteral(", ")).toStdString());
                    TPriceQueryOptions indexed = plain;
                    indexed.IndexWord = word;
                    indexed.IndexAlso = words;
                    indexed.IndexAlso.removeAll(word);
                    indexed.IndexWalkSteps = steps;
                    indexed.SortWalk = first;
                    indexed.IndexSecondStep = second;
                    const TSqlCondition select = BuildSelect(indexed);
                    ASSERT_TRUE(select.Text.contains(QStringLiteral("pricelist_search_names")) ||
                                select.Text.contains(QStringLiteral("pricelist_name_walk")));
                    EXPECT_EQ(Run(select), expected);
                    EXPECT_EQ(Run(After(select, 3)), expected.mid(3));
                    EXPECT_EQ(WalksInSteps(indexed), HasWalkSteps(select));
                    // The limit takes the first rows of the same order, whichever way they are read.
                    plain.MaxRecordCount = indexed.MaxRecordCount = 3;
                    EXPECT_EQ(Run(BuildSelect(indexed)), expected.mid(0, 3));
                    EXPECT_EQ(Run(BuildSelect(plain)), expected.mid(0, 3));
                    // The limit's count counts the same rows.
                    if (sort.isEmpty()) {
                        EXPECT_EQ(Run(BuildOverLimitCount(indexed)), Run(BuildOverLimitCount(plain)));
                    }
                    plain.MaxRecordCount = 0;
                }
        }
    }
    EXPECT_GT(found, 3000); // the cases find rows, not nothing
}

// How a search reads its rows is chosen from the counts of names per word the words' writer keeps, in one
// statement that reads no row of the search table or of the word index: the word of the fewest names gives
// the rows and the others are held by each name; a word most names hold is read as without the index
// (except sorted by the name alone, where the names are walked), and so is every search while the names are
// not counted or every list's words wait.
TEST_F(PriceQuery, TheCountsOfNamesPerWordChooseHowTheRowsAreRead)
{
    // Forty names hold "ОБЩЕЕ", ten of them "СРЕДНЕЕ", one "РЕДКОЕ"; each name twice, at both suppliers.
    for (int i = 1; i <= 40; ++i) {
        QString name = QStringLiteral("ОБЩЕЕ %1").arg(i);
        if (i <= 10)
            name += QStringLiteral(" СРЕДНЕЕ");
        if (i == 7)
            name += QStringLiteral(" РЕДКОЕ");
        AddRow({i, 7, name});
        AddRow({100 + i, 9, name});
    }
    Commit();
    auto choose = [this](const char *Text, const QString &SortField = QString(), int Limit = 0) {
        TPriceQueryOptions o;
        o.SearchText = QString::fromUtf8(Text);
        o.MaxRecordCount = Limit;
        if (!SortField.isEmpty())
            o.Sort = {{SortField, false}};
        int statements = 0;
        ChooseIndexWord(o, [&](const TSqlCondition &Facts) {
            ++statements;
            return Rows(Facts);
        });
        EXPECT_EQ(statements, IndexableWords(o).isEmpty() ? 0 : 1) << Text;
        return o;
    };
    EXPECT_EQ(choose("редкое").IndexWord, QString()) << "the names are not counted yet";
    ASSERT_TRUE(TPriceSearchWords(Db).Recount());
    EXPECT_EQ(Scalar("select NAMES from PRICELIST_SEARCH_COUNTS where WORD = ''").toInt(), 40);
    EXPECT_EQ(Scalar("select NAMES from PRICELIST_SEARCH_COUNTS where WORD = :W", {{"W", QStringLiteral("СРЕДНЕЕ")}}).toInt(), 10);

    TPriceQueryOptions o = choose("общее редкое среднее");
    EXPECT_EQ(o.IndexWord, QStringLiteral("РЕДКОЕ"));
    EXPECT_EQ(o.IndexAlso, (QStringList{QStringLiteral("СРЕДНЕЕ"), QStringLiteral("ОБЩЕЕ")}));
    EXPECT_EQ(o.IndexWalkSteps, 0);
    EXPECT_EQ(Sorted(Run(BuildSelect(o))), (QList<int>{7, 107}));
    // The rows are tested for an active supplier only while some supplier is not active, by any sort.
    EXPECT_FALSE(o.EveryRowActive) << "supplier 11 is not active";
    Exec("update SUPPLIER set SACTIVE = 1 where ID = 11");
    o = choose("общее редкое среднее");
    EXPECT_TRUE(o.EveryRowActive);
    EXPECT_FALSE(BuildSelect(o).Text.contains(QStringLiteral("s.id = w.supplierid")));
    EXPECT_EQ(Sorted(Run(BuildSelect(o))), (QList<int>{7, 107}));
    Exec("update SUPPLIER set SACTIVE = 0 where ID = 9");
    for (const QString &sort : {QString(), QStringLiteral("MANUFNAME"), QStringLiteral("PRICE")}) {
        o = choose("общее редкое среднее", sort);
        EXPECT_FALSE(o.EveryRowActive);
        EXPECT_EQ(Run(BuildSelect(o)), (QList<int>{7})) << sort.toStdString();
        EXPECT_EQ(Run(BuildSelect(choose("общее", sort))).size(), 40) << sort.toStdString();
    }
    Exec("update SUPPLIER set SACTIVE = 1 where ID = 9");
    Exec("update SUPPLIER set SACTIVE = 0 where ID = 11");
    o = choose("реднее общ"); // a word held within the index's words
    EXPECT_EQ(o.IndexWord, QStringLiteral("РЕДНЕЕ"));
    EXPECT_EQ(Run(BuildSelect(o)).size(), 20);
    EXPECT_EQ(choose("зззз общее").IndexWord, QStringLiteral("ЗЗЗЗ"));
    EXPECT_TRUE(choose("зззз общее").IndexFindsNone);
    EXPECT_FALSE(choose("редкое").IndexFindsNone);
    EXPECT_EQ(choose("общее").IndexWord, QString()) << "held by every name";
    EXPECT_EQ(choose("общее", QStringLiteral("PRICE")).IndexWord, QString());
    EXPECT_EQ(choose("общее", QStringLiteral("GOODSNAME")).IndexWord, QStringLiteral("ОБЩЕЕ"));
    EXPECT_EQ(choose("об").IndexWord, QString()) << "too short for the index";

    // Counts as of a pharmacy's dozen lists (a name's rows at most once per supplier, as no load counted them):
    // a first screen within the first step of a walk is walked, every step of it, the word index giving the
    // rest; where the words come together too seldom for that, the word index alone gives a word of not too
    // many rows, and one of more after the walk's first step.
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 400000 where WORD = ''");
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 100000 where WORD <> ''");
    o = choose("общее");
    EXPECT_EQ(o.IndexWalkSteps, 2);
    EXPECT_EQ(o.IndexSecondStep, 2 * 10000) << "three screens of a word of a quarter of the names are fewer";
    o = choose("общее среднее редкое", QStringLiteral("PRICE"));
    EXPECT_EQ(o.IndexWalkSteps, 1);
    EXPECT_EQ(o.IndexWord, QStringLiteral("СРЕДНЕЕ")) << "of as many names, the longest";
    // Under a limit that a walk reaches reading fewer rows than the word index gives (each read by its name,
    // then sorted), the rows are read as without the index: unsorted, the walk by ID goes on to the limit;
    // sorted, what its steps do not reach is read from every row. A quarter of the names: 40,000 rows walked.
    for (const QString &sort : {QString(), QStringLiteral("PRICE"), QStringLiteral("QUANTITY")}) {
        EXPECT_EQ(choose("общее", sort, 10000).IndexWord, QString()) << sort.toStdString();
        EXPECT_EQ(choose("общее", sort, 0).IndexWord, QStringLiteral("ОБЩЕЕ")) << sort.toStdString() << ": every row";
    }
    EXPECT_EQ(choose("общее", QStringLiteral("MANUFNAME"), 10000).IndexWord, QStringLiteral("ОБЩЕЕ")) << "sorted at once";
    // Read so along merged walks under the limit, the walk's second step is sized to reach it: half as many rows
    // again as a quarter of the names needs (two suppliers' rows); not where no step is merged.
    EXPECT_EQ(choose("общее", QStringLiteral("PRICE"), 10000).ScanSecondStep, 60000);
    EXPECT_EQ(choose("общее", QStringLiteral("PRIORITY"), 10000).ScanSecondStep, 60000);
    for (const QString &sort : {QString(), QStringLiteral("QUANTITY"), QStringLiteral("RPRICE"), QStringLiteral("WLIFE")})
        EXPECT_EQ(choose("общее", sort, 10000).ScanSecondStep, 0) << sort.toStdString();
    // Beyond a quarter of the names, or at a quarter once a list's words wait (its rows read either way), the word
    // index reads more than every row costs: the rows are read as without it, by any sort, with a limit or not.
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 112000 where WORD = :W", {{"W", QStringLiteral("ОБЩЕЕ")}});
    for (const QString &sort : {QString(), QStringLiteral("MANUFNAME"), QStringLiteral("PRICE")})
        for (int limit : {0, 10000})
            EXPECT_EQ(choose("общее", sort, limit).IndexWord, QString()) << sort.toStdString() << " " << limit;
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 100000 where WORD = :W", {{"W", QStringLiteral("ОБЩЕЕ")}});
    Exec("insert into PRICELIST_SEARCH_PENDING (LOADID, SUPPLIERID) values (-1, 9)");
    EXPECT_EQ(choose("общее", QStringLiteral("MANUFNAME"), 10000).IndexWord, QString()) << "a list's words wait";
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 5000 where WORD = :W", {{"W", QStringLiteral("РЕДКОЕ")}});
    EXPECT_EQ(choose("общее редкое", QStringLiteral("MANUFNAME"), 10000).IndexWord, QStringLiteral("РЕДКОЕ"))
        << "the names tested for the other word, and the rows of those that hold it";
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 100000 where WORD = :W", {{"W", QStringLiteral("РЕДКОЕ")}});
    Exec("delete from PRICELIST_SEARCH_PENDING where LOADID = -1");
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 40000 where WORD = :W", {{"W", QStringLiteral("ОБЩЕЕ")}});
    EXPECT_EQ(choose("общее", QString(), 10000).IndexWord, QString()) << "a tenth: 100,000 rows read as the table holds them";
    // Unsorted, the rows up to the limit are read as the table holds them, each cheaper than a walked row.
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 30000 where WORD = :W", {{"W", QStringLiteral("ОБЩЕЕ")}});
    EXPECT_EQ(choose("общее", QString(), 10000).IndexWord, QString()) << "133,000 rows read, not 60,000 through the index";
    EXPECT_EQ(choose("общее", QStringLiteral("PRICE"), 10000).IndexWord, QStringLiteral("ОБЩЕЕ")) << "beyond the steps";
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 40000 where WORD = :W", {{"W", QStringLiteral("ОБЩЕЕ")}});
    EXPECT_EQ(choose("общее", QStringLiteral("PRICE"), 10000).IndexWord, QStringLiteral("ОБЩЕЕ")) << "beyond the steps";
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 2000 where WORD = :W", {{"W", QStringLiteral("ОБЩЕЕ")}});
    EXPECT_EQ(choose("общее", QString(), 10000).IndexWord, QStringLiteral("ОБЩЕЕ")) << "one name in 200";
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 100000 where WORD = :W", {{"W", QStringLiteral("ОБЩЕЕ")}});
    // Of a word whose rows are many but whose names not, and the other words held by few of them: the names
    // are tested for the other words, so the word index alone, unsorted too (a hundred rows within 10,667 by ID
    // even were the words together twice as often as by chance for each other word); alone, the word's rows
    // fill a first screen within the walk's first step.
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 15000 where WORD = :W", {{"W", QStringLiteral("РЕДКОЕ")}});
    for (const QString &sort : {QString(), QStringLiteral("PRICE")})
        EXPECT_EQ(choose("общее среднее редкое", sort).IndexWalkSteps, 0) << sort.toStdString();
    EXPECT_EQ(choose("редкое", QStringLiteral("PRICE")).IndexWalkSteps, 2);
    // The second step is sized for three screens of the word's rows: one row in 40 holds it, so 100 rows take
    // 4,000 walked.
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 10000 where WORD = :W", {{"W", QStringLiteral("РЕДКОЕ")}});
    o = choose("редкое", QStringLiteral("PRICE"));
    EXPECT_EQ(o.IndexWalkSteps, 2);
    EXPECT_EQ(o.IndexSecondStep, 12000);
    // Two words that come together twice as often as chance gives (a form and its pack) give a hundred rows
    // within 8,000 (16,000 by chance), a screen within the first step by ID or along a whole index: walked first
    // there, not along the suppliers' walks.
    for (const QString &sort : {QString(), QStringLiteral("QUANTITY"), QStringLiteral("RPRICE"), QStringLiteral("SUPPLIERNAME")})
        EXPECT_EQ(choose("общее редкое", sort).IndexWalkSteps, 1) << sort.toStdString();
    for (const QString &sort : {QStringLiteral("PRICE"), QStringLiteral("WLIFE")})
        EXPECT_EQ(choose("общее редкое", sort).IndexWalkSteps, 0) << sort.toStdString();
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 5000 where WORD = :W", {{"W", QStringLiteral("РЕДКОЕ")}});
    EXPECT_EQ(choose("общее среднее редкое", QStringLiteral("PRICE")).IndexWalkSteps, 0);
    Exec("update PRICELIST_SEARCH_COUNTS set NAMES = 1000 where WORD = :W", {{"W", QStringLiteral("РЕДКОЕ")}});
    EXPECT_EQ(choose("редкое", QStringLiteral("PRICE")).IndexWalkSteps, 0);
    EXPECT_EQ(choose("общее", QStringLiteral("PRICE")).IndexWord, QStringLiteral("ОБЩЕЕ"));
    Commit();

    // Reading the counts reads no row of the search table or of its word index.
    auto reads = [this] {
        const QVariant n = Scalar("select coalesce(sum(r.MON$RECORD_SEQ_READS + r.MON$RECORD_IDX_READS), 0) from MON$TABLE_STATS t "
                                  "join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                                  "join MON$ATTACHMENTS a on a.MON$STAT_ID = t.MON$STAT_ID "
                                  "where a.MON$ATTACHMENT_ID = current_connection and t.MON$TABLE_NAME in "
                                  "('PRICELIST_SEARCH', 'PRICELIST_SEARCH_NAMES')");
        Commit(); // the next look sees the statistics anew
        return n.toLongLong();
    };
    const qint64 before = reads();
    choose("общее редкое среднее");
    EXPECT_EQ(reads(), before);

    // While a list's words wait the index is still used; once every list's do, the rows are read.
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 9}});
    EXPECT_EQ(choose("редкое").IndexWord, QStringLiteral("РЕДКОЕ"));
    EXPECT_FALSE(choose("зззз").IndexFindsNone) << "the waiting list's rows may hold it";
    Call("PRICE_CLEAR", {{"IN_SUPPLIERID", 7}});
    EXPECT_EQ(choose("редкое").IndexWord, QString());
}

// A search word with a character the database's code page cannot hold finds nothing, never the names that
// hold "?" (as the program stores such characters), however the rows are read; among manufacturer words of
// which one must occur, the others still match.
TEST_F(PriceQuery, AWordTheCodePageCannotHoldFindsNothing)
{
    AddRow({1, 7, QStringLiteral("ВИТАМИН ? ТАБ")});
    AddRow({2, 7, QStringLiteral("?-ТОКОФЕРОЛ ? КАПС")});
    AddRow({3, 9, QStringLiteral("ОБЫЧНЫЙ ТАБ ?"), QStringLiteral("ОЗОН")});
    Commit();
    ASSERT_TRUE(TPriceSearchWords(Db).Recount());
    const struct {
        const char *Text;
        TExtFilter Ext;
        QList<int> Expected;
    } cases[] = {
        {"ü", {}, {}},
        {"α-токоферол", {}, {}},
        {"中文", {}, {}},
        {"\xF0\x9F\x92\x8A", {}, {}},
        {"таб !ü", {}, {}},
        {"таб +ü", {}, {}},
        {"таб +озон ü", {}, {3}},
        {"таб", {}, {1, 3}},
        {"", {QStringLiteral("таб ü"), {}, {}, {}}, {}},
        {"", {QStringLiteral("таб"), QStringLiteral("ü витамин"), {}, {}}, {1}},
    };
    for (const auto &c : cases)
        for (const char *sort : {"", "PRICE", "GOODSCODE", "GOODSNAME"}) {
            SCOPED_TRACE(std::string(c.Text) + " sorted by " + sort);
            TPriceQueryOptions o;
            o.SearchText = QString::fromUtf8(c.Text);
            o.ExtFilter = c.Ext;
            if (*sort)
                o.Sort = {{QString::fromLatin1(sort), false}};
            ChooseIndexWord(o, [this](const TSqlCondition &Facts) { return Rows(Facts); });
            const TSqlCondition select = BuildSelect(o);
            EXPECT_EQ(Sorted(Run(select)), c.Expected);
            EXPECT_FALSE(select.Text.contains(QLatin1Char('?')));
            o.MaxRecordCount = 1;
            EXPECT_EQ(Run(BuildOverLimitCount(o)).value(0), c.Expected.size() > 1 ? 2 : int(c.Expected.size()));
        }
}

// A distributor whose priority was never stored (NULL, as older databases hold it) counts as priority 0:
// its priority price is its price, in the rows and in the order of a sort by it, in both ways a list is read.
TEST_F(PriceQuery, SupplierWithoutAStoredPriorityCountsAsZero)
{
    Exec("update SUPPLIER set SACTIVE = 0");
    AddSupplier(13, QStringLiteral("Без приоритета"));
    AddSupplier(15, QStringLiteral("Плюс десять"));
    Exec("update SUPPLIER set SPRIORITY = null where ID = 13");
    Exec("update SUPPLIER set SPRIORITY = 10 where ID = 15");
    AddRow({1, 13, QStringLiteral("ТОВАР"), {}, 12.5});
    AddRow({2, 15, QStringLiteral("ТОВАР"), {}, 10.0}); // 11 with its priority
    AddRow({3, 13, QStringLiteral("ТОВАР"), {}, 10.5});
    Commit();
    const QMap<int, double> priced = {{1, 12.5}, {2, 11.0}, {3, 10.5}};
    using TSorts = QList<TPriceQueryOptions::TSort>;
    const struct {
        const char *Name;
        TSorts Sort;
        QList<int> Order;
    } cases[] = {
        {"by priority price", {{QStringLiteral("PRIORITY"), false}}, {3, 2, 1}},
        {"by priority price, descending", {{QStringLiteral("PRIORITY"), true}}, {1, 2, 3}},
        // A sort the search table does not hold: read from the price list itself.
        {"by quantity, then priority price", {{QStringLiteral("QUANTITY"), false}, {QStringLiteral("PRIORITY"), false}},
         {3, 2, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TPriceQueryOptions o;
        o.Sort = c.Sort;
        const TSqlCondition select = BuildSelect(o);
        EXPECT_EQ(Run(select), c.Order);
        TSqlCondition values = select;
        values.Text = QStringLiteral("select x.ID, x.PRIORITY from (%1) x").arg(select.Text);
        for (const QVariantList &row : Rows(values))
            EXPECT_DOUBLE_EQ(row[1].toDouble(), priced.value(row[0].toInt())) << row[0].toInt();
    }
}

// The priority price's sort walks each supplier's rows by price, which its priority prices follow; where
// they tie (a priority of -100 makes them all 0) the price's order is not theirs, and no row is lost where
// that supplier's walk ends first.
TEST_F(PriceQuery, PriorityPricesTiedWithinASupplierKeepEveryRow)
{
    Exec("update SUPPLIER set SACTIVE = 0");
    AddSupplier(13, QStringLiteral("Ноль"));
    AddSupplier(15, QStringLiteral("Один"));
    Exec("update SUPPLIER set SPRIORITY = -100 where ID = 13");
    Exec("update SUPPLIER set SPRIORITY = 0 where ID = 15");
    for (int i = 1; i <= 3; ++i) // the cheapest last by ID
        AddRow({i, 13, QStringLiteral("ТОВАР"), {}, 4.0 - i});
    for (int i = 4; i <= 6; ++i)
        AddRow({i, 15, QStringLiteral("ТОВАР"), {}, 1.0 * i});
    Commit();
    TPriceQueryOptions o;
    for (bool desc : {false, true})
        for (int walk : {1, 2, 4, 0}) {
            o.Sort = {{QStringLiteral("PRIORITY"), desc}};
            o.SortWalk = walk;
            EXPECT_EQ(Run(BuildSelect(o)), desc ? (QList<int>{6, 5, 4, 3, 2, 1}) : (QList<int>{1, 2, 3, 4, 5, 6}))
                << desc << " " << walk;
        }
}

TEST(PriceRowRules, CalculatedFields)
{
    TPriceCalk calk;
    calk.Scale = {{0, 1000, 20}};
    calk.ScaleJV = {{0, 1000, 10}};
    const QDate today(2024, 6, 15);
    struct Case {
        const char *Name;
        TPriceRow Row;
        int MNews, MSrok;
        QVariant OrderSum;
        int FlInfo;
        QVariant News, Srok;
        double Apt;
        int ImgAction, ImgPrice;
    } cases[] = {
        {"plain", {.SupplierID = 7, .Price = 10.0}, 1, 12, {}, 0, 0, 0, 12.0, 0, 8},
        {"ordered", {.SupplierID = 7, .Quantity = 3, .Price = 10.5, .OldPrice = 10.5, .DopInfoID = 4}, 1, 12, 31.5, 1, 0, 0, 12.6, 0, 8},
        {"vital drug", {.SupplierID = 7, .Price = 10.0, .JVLS = 1}, 1, 12, {}, 0, 0, 0, 11.0, 0, 8},
        {"price fell", {.SupplierID = 7, .Price = 9.5, .OldPrice = 10.0}, 1, 12, {}, 0, 0, 0, 11.4, 0, 7},
        {"price rose", {.SupplierID = 7, .Price = 10.0, .OldPrice = 9.5}, 1, 12, {}, 0, 0, 0, 12.0, 0, 6},
        {"same in 4 decimals", {.SupplierID = 7, .Price = 10.0, .OldPrice = 10.00001}, 1, 12, {}, 0, 0, 0, 12.0, 0, 8},
        {"new 30 days", {.Price = 1, .FirstInPrice = today.addDays(-30)}, 1, 12, {}, 0, 1, 0, 1.2, 0, 8},
        {"new 31 days", {.Price = 1, .FirstInPrice = today.addDays(-31)}, 1, 12, {}, 0, 0, 0, 1.2, 0, 8},
        {"news off", {.Price = 1, .FirstInPrice = today}, 0, 12, {}, 0, {}, 0, 1.2, 0, 8},
        {"srok passed", {.Price = 1, .WLife = today.addDays(-5)}, 1, 12, {}, 0, 0, 1, 1.2, 0, 8},
        {"srok far", {.Price = 1, .WLife = today.addDays(361)}, 1, 12, {}, 0, 0, 0, 1.2, 0, 8},
        {"srok off", {.Price = 1, .WLife = today}, 1, 0, {}, 0, 0, {}, 1.2, 0, 8},
        {"action no text", {.Price = 1, .ActionID = 2, .ImgID = 12, .Description = QStringLiteral("  ")}, 1, 12, {}, 0, 0, 0, 1.2, 5, 8},
        {"action picture", {.Price = 1, .ActionID = 2, .ImgID = 12, .Description = QStringLiteral("скидка")}, 1, 12, {}, 0, 0, 0, 1.2, 12, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const TPriceCalcFields f = CalcFields(c.Row, calk, today, c.MNews, c.MSrok);
        EXPECT_EQ(f.OrderSum.isValid(), c.OrderSum.isValid());
        if (c.OrderSum.isValid()) {
            EXPECT_DOUBLE_EQ(f.OrderSum.toDouble(), c.OrderSum.toDouble());
        }
        EXPECT_EQ(f.FlGoodsInfo, c.FlInfo);
        EXPECT_EQ(f.AutoNews, c.News);
        EXPECT_EQ(f.AutoSrok, c.Srok);
        EXPECT_NEAR(f.AptPrice, c.Apt, 1e-9);
        EXPECT_EQ(f.ImgAction, c.ImgAction);
        EXPECT_EQ(f.ImgPrice, c.ImgPrice);
    }
}

TEST(PriceRowRules, DisplayTextsAndColours)
{
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(RestText(90000000, 14), QStringLiteral("МАЛО"));
    EXPECT_EQ(RestText(90000000, 13), QStringLiteral("90000000"));
    EXPECT_EQ(RPriceText(0.0), QString());
    EXPECT_EQ(RPriceText(12.5), QStringLiteral("12,50"));
    EXPECT_EQ(WLifeText(QVariant()), QString());
    EXPECT_EQ(WLifeText(QDate(2025, 3, 1)), QStringLiteral("01.03.2025"));
    EXPECT_EQ(LotText(1), QString());
    EXPECT_EQ(LotText(2), QStringLiteral("2"));

    const QColor supplier(255, 0, 0), column(255, 255, 204), yellow(255, 255, 0), aqua(0, 255, 255),
        orange(255, 153, 0), selected(171, 196, 255);
    struct Case {
        const char *Name;
        TPriceRow Row;
        bool Rest, Selected;
        TRowColorRule Rule;
        QColor Background, Text;
    } cases[] = {
        {"plain", {.Price = 1}, false, false, {}, column, supplier},
        {"ordered", {.Quantity = 2}, false, false, {}, yellow, supplier},
        {"action shown", {.Quantity = 2, .ActionID = 4}, false, false, {true, 0}, aqua, supplier},
        {"action not shown", {.Quantity = 2, .ActionID = 4}, false, false, {false, 0}, yellow, supplier},
        {"low stock, rest cell", {.Rest = 3}, true, false, {false, 5}, orange, supplier},
        {"low stock, other cell", {.Rest = 3}, false, false, {false, 5}, column, supplier},
        {"no threshold", {.Rest = 0}, true, false, {false, 0}, column, supplier},
        {"selected", {.Quantity = 2}, false, true, {true, 5}, selected, Qt::black},
        {"selected low stock", {.Quantity = 2, .Rest = 5}, true, true, {true, 5}, orange, Qt::black},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const TCellColors colors = PriceCellColors(c.Row, supplier, column, c.Rest, c.Selected, c.Rule);
        EXPECT_EQ(colors.Background, c.Background);
        EXPECT_EQ(colors.Text, c.Text);
    }
    const QDate today(2024, 6, 15);
    EXPECT_FALSE(SupplierSumBackground(today, today).isValid());
    EXPECT_EQ(SupplierSumBackground(today.addDays(-1), today), QColor(255, 176, 176));
    EXPECT_EQ(SupplierSumBackground(today.addDays(-5), today), QColor(255, 85, 85));
    EXPECT_EQ(SupplierSumBackground(QDate(), today), QColor(255, 85, 85));
}

TEST(PriceRowRules, QuantityRules)
{
    const QString minMsg = QStringLiteral("Желаемое колличество меньше минимально разрешонной паритии.");
    const QString mulMsg = QStringLiteral("Не совпадает кратность упаковки.");
    const QString restMsg = QStringLiteral("Желаемое колличество больше имеющегося в наличии.");
    struct Case {
        int Q, MinPack, SaleBy, Rest;
        TQuantityRules Rules;
        int Expected;
        QStringList Messages;
    } cases[] = {
        {3, 10, 0, 100, {true, false, false}, 10, {minMsg}},
        {0, 10, 0, 100, {true, false, false}, 0, {}},
        {3, 10, 0, 100, {false, false, false}, 3, {}},
        {12, 0, 5, 100, {false, true, false}, 10, {mulMsg}},
        {3, 0, 5, 100, {false, true, false}, 0, {mulMsg}},
        {10, 0, 5, 100, {false, true, false}, 10, {}},
        {6, 0, 0, 4, {false, false, true}, 4, {restMsg}},
        {6, 0, 0, 0, {false, false, true}, 0, {restMsg}},
        {3, 10, 4, 100, {true, true, true}, 8, {minMsg, mulMsg}},   // each rule on the one before
        {3, 10, 0, 6, {true, true, true}, 6, {minMsg, restMsg}},    // the stock may cut below the lot
        {-2, 10, 5, 4, {true, true, true}, -2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Q << " lot " << c.MinPack << " by " << c.SaleBy << " rest " << c.Rest);
        const TQuantityResult r = ApplyQuantityRules(c.Q, c.MinPack, c.SaleBy, c.Rest, c.Rules);
        EXPECT_EQ(r.Quantity, c.Expected);
        EXPECT_EQ(r.Messages, c.Messages);
    }
}

TEST(PriceWords, EditDistanceAndSuggestions)
{
    EXPECT_EQ(EditDistance(QString(), QString()), 0);
    EXPECT_EQ(EditDistance(QStringLiteral("КОТ"), QString()), 3);
    EXPECT_EQ(EditDistance(QStringLiteral("KITTEN"), QStringLiteral("SITTING")), 3);
    EXPECT_EQ(EditDistance(QStringLiteral("АСПИРИН"), QStringLiteral("АСПЕРИН")), 1);
    EXPECT_EQ(EditDistance(QStringLiteral("а"), QStringLiteral("А")), 1); // no case folding
    EXPECT_EQ(EditDistance(QString(60, QLatin1Char('A')), QString(58, QLatin1Char('A'))), 2); // beyond 50

    const QStringList words{QStringLiteral("АНАЛЬГИН"), QStringLiteral("АСПЕРИН"), QStringLiteral("АСПИРИН"),
                            QStringLiteral("АСПИРИНКА"), QStringLiteral("ЦИТРАМОН")};
    const QString sep = SuggestionSeparator;
    EXPECT_EQ(Suggestions(words, QStringLiteral(" асп "), 3),
              (QStringList{QStringLiteral("АСПЕРИН"), QStringLiteral("АСПИРИН"), QStringLiteral("АСПИРИНКА")}));
    EXPECT_TRUE(Suggestions(words, QStringLiteral("  "), 3).isEmpty());
    // Six characters, one letter off: separator and the word; a prefix match may show twice.
    EXPECT_EQ(Suggestions(words, QStringLiteral("аспири"), 1),
              (QStringList{QStringLiteral("АСПИРИН"), QStringLiteral("АСПИРИНКА"), sep, QStringLiteral("АСПИРИН")}));
    EXPECT_EQ(Suggestions(words, QStringLiteral("цитромон"), 3), (QStringList{sep, QStringLiteral("ЦИТРАМОН")}));
    EXPECT_TRUE(Suggestions(words, QStringLiteral("цитро"), 3).isEmpty()); // five characters: no distance
    EXPECT_TRUE(Suggestions(words, QStringLiteral("цитромон"), 0).isEmpty());
    EXPECT_TRUE(Suggestions(words, QStringLiteral("ЖЖЖЖЖЖЖЖЖЖ"), 3).isEmpty()); // separator alone: hidden
    EXPECT_EQ(Suggestions(words, QStringLiteral("аспирин"), 3),
              (QStringList{QStringLiteral("АСПИРИН"), QStringLiteral("АСПИРИНКА"), sep, QStringLiteral("АСПЕРИН"),
                           QStringLiteral("АСПИРИНКА")})); // distance 0 is not a suggestion
}

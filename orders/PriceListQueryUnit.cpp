#include "orders/PriceListQueryUnit.h"

#include "core/CodePage.h"
#include "core/FormatSettings.h"
#include "core/Money.h"
#include "orders/PriceCalkUnit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

bool TExtFilter::IsEmpty() const
{
    return A.trimmed().isEmpty() && B.trimmed().isEmpty() && C.trimmed().isEmpty() && D.trimmed().isEmpty();
}

namespace PriceListQuery {

namespace {

const QStringList &SelectList()
{
    static const QStringList lines{
        QStringLiteral("    pricelist.id,"),
        QStringLiteral("    pricelist.supplierid,"),
        QStringLiteral("    pricelist.goodscode,"),
        QStringLiteral("    pricelist.goodsname,"),
        QStringLiteral("    pricelist.manufname,"),
        QStringLiteral("    pricelist.packing,"),
        QStringLiteral("    pricelist.rest,"),
        QStringLiteral("    pricelist.price,"),
        QStringLiteral("    pricelist.rprice,"),
        QStringLiteral("    pricelist.wlife,"),
        QStringLiteral("    pricelist.inlastprice,"),
        QStringLiteral("    pricelist.MinPack,"),
        QStringLiteral("    pricelist.salebyamount,"),
        QStringLiteral("    pricelist.jvls,"),
        QStringLiteral("    pricelist.firstinprice,"),
        QStringLiteral("    pricelist.old_price,"),
        QStringLiteral("    order_body.id bodyid,"),
        QStringLiteral("    order_body.orderid,"),
        QStringLiteral("    order_body.quantity,"),
        QStringLiteral("    supplier.name suppliername,"),
        QStringLiteral("    supplier.color suppliercolor,"),
        // A supplier without a stored priority counts as priority 0.
        QStringLiteral("    ((pricelist.price/100) * (100 + coalesce(supplier.spriority, 0))) priority,"),
        QStringLiteral("    dopinfo.id dopinfoid,"),
        QStringLiteral("    pricelist.actionid,"),
        QStringLiteral("    actions.imgid,"),
        QStringLiteral("    actions.description"),
    };
    return lines;
}

// The table of the order's lines: ORDER_BODY, or the copy a search's own transaction made of them.
QString OrderLines(bool Copied)
{
    return Copied ? QStringLiteral("order_body_search order_body") : QStringLiteral("order_body");
}

// From and joins; the order's lines joined by :INORDERID.
QStringList FromLines(bool CopiedLines = false)
{
    // Only rows of active suppliers are shown: joined first and inner, the engine starts from the
    // suppliers and sorts before the other joins, so that they run for the rows shown only.
    return {
        QStringLiteral("from pricelist"),
        QStringLiteral("   inner join supplier on (pricelist.supplierid = supplier.id)"),
        QStringLiteral("   left outer join %1 on ((pricelist.id = order_body.goodsid) and "
                       "(order_body.orderid = :INORDERID))")
            .arg(OrderLines(CopiedLines)),
        QStringLiteral("   left outer join dopinfo on (dopinfo.goodsid = pricelist.id)"),
        QStringLiteral("   left outer join actions on (actions.supplierid = pricelist.supplierid) and "
                       "(actions.actionid = pricelist.actionid)"),
    };
}

// The same rows for the goods IDs of a derived table u, in its order: u drives every join. The price
// row's columns come from the search table, whose pages the search has just read, not from the price
// list's, which hold the older rows too.
QStringList FromIdsLines(bool CopiedLines)
{
    const QStringList from = FromLines(CopiedLines);
    return {
        QStringLiteral("   left outer join pricelist_search pricelist on (pricelist.id = u.id)"),
        QStringLiteral("   left outer join supplier on (pricelist.supplierid = supplier.id)"),
        from[2],
        from[3],
        from[4],
    };
}

// Sortable fields (columns of PRICELIST_SEARCH, or the quantity ordered); Ascending, Descending: how a sort
// by it alone walks an index there in each direction (MergedAfterNulls: the rows without a value, which come
// first, by ID, then the others merged); Grouped: a text whose order keeps the rows of a search word together
// (names and codes begin with the substance), so that a walk in it finds them late.
enum class TWalk { None, Whole, Merged, MergedAfterNulls };
struct TSortable {
    const char *Field;
    TWalk Ascending;
    TWalk Descending;
    bool Grouped;
    TWalk Walk(bool Desc) const { return Desc ? Descending : Ascending; }
};
constexpr TSortable Sortables[] = {
    {"GOODSCODE", TWalk::None, TWalk::None, true},
    {"GOODSNAME", TWalk::Whole, TWalk::Merged, true},
    {"MANUFNAME", TWalk::None, TWalk::None, true},
    {"PACKING", TWalk::None, TWalk::None, true},
    {"REST", TWalk::None, TWalk::None, false},
    {"PRICE", TWalk::Merged, TWalk::Merged, false},
    {"RPRICE", TWalk::Whole, TWalk::Whole, false},
    {"WLIFE", TWalk::MergedAfterNulls, TWalk::Merged, false},
    {"QUANTITY", TWalk::None, TWalk::None, false},
    {"SUPPLIERNAME", TWalk::Whole, TWalk::Whole, false},
    {"MINPACK", TWalk::None, TWalk::None, false},
    {"SALEBYAMOUNT", TWalk::None, TWalk::None, false},
    {"PRIORITY", TWalk::Merged, TWalk::Merged, false},
};

// How the word index is used: a word whose names are more than this share of all names is found sooner by
// reading the rows; as many rows as FewRows are found through the word index sooner than by any walk, and as
// many as IndexedRows sooner than by a walk whose first step does not fill a screen.
constexpr double CommonNamesShare = 0.3;
constexpr double FewRows = 3000;
constexpr double IndexedRows = 20000;
// What a row the word index gives costs (read by its name, then sorted) in rows a walk reads, and in rows read in
// the table's own order (measured on a dozen lists of 50,000 rows: a word of a quarter of the names took as long
// either way).
constexpr double IndexRowCost = 2;
constexpr double IndexScanCost = 4;
// The first step of a walk with search words: by ID, and in another column's order.
constexpr int FirstStepById = 10000;
constexpr int FirstStep = 5000;
// The screens of rows a sized second step is reckoned to find.
constexpr double SecondStepScreens = 3;
// A word read without the word index: its second step is sized for this many times the limit's rows, and walks
// at most this share of all rows (a row a merged walk gives costs about as much as eight read in the table's
// order and sorted: at 12 x 50,000, 45,000 walked in 210 to 270 ms, every row read and a quarter sorted 510).
constexpr double ScanStepMargin = 1.5;
constexpr double ScanStepShare = 0.1;

const TSortable &Sortable(const QString &FieldName)
{
    const QString name = FieldName.trimmed().toUpper();
    for (const TSortable &s : Sortables)
        if (name == QLatin1String(s.Field))
            return s;
    throw std::invalid_argument("not a sortable field: " + FieldName.toStdString());
}

// The search table's row a condition reads, and its names upper-cased (trimmed, as the table holds them).
struct TRowSource {
    QString Alias;
    QString NameUp;
    QString ManufUp;
    QString Column(const char *Name) const { return Alias + QLatin1Char('.') + QLatin1String(Name); }
};
const TRowSource SearchRows{QStringLiteral("w"), QStringLiteral("w.nameup"), QStringLiteral("w.manufup")};

// Appends ":Prefix<n>" with Value to the condition's parameters and returns the reference.
QString Bind(TSqlCondition &c, const QString &Prefix, const QVariant &Value)
{
    const QString name = Prefix + QString::number(c.Params.size() + 1);
    c.Params.insert(name, Value);
    return QLatin1Char(':') + name;
}

// Whether the database's code page holds every character of a text: one it cannot hold would reach the
// statement as "?", and no name holds the character itself.
bool Holdable(const QString &Text)
{
    return CodePage::CharsNotInCp1251(Text).isEmpty();
}

// "(Column LIKE :Prefix<n>)" with Pattern bound; a pattern the names cannot hold matches nothing.
QString Like(TSqlCondition &c, const QString &Column, const QString &Prefix, const QString &Pattern)
{
    if (!Holdable(Pattern))
        return QStringLiteral("(1 = 0)");
    return QStringLiteral("(%1 LIKE %2)").arg(Column, Bind(c, Prefix, Pattern));
}

QStringList Words(const QString &Text)
{
    QStringList out;
    for (const QString &w : Text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out << w.trimmed();
    return out;
}

// The extended filter's condition on the row source; every item counts: a run of blanks gives an
// empty word, which matches every named row.
QString ExtFilterCondition(const TExtFilter &f, const TRowSource &src, TSqlCondition &c)
{
    const QString a = f.A.trimmed().toUpper(), b = f.B.trimmed().toUpper(), cc = f.C.trimmed().toUpper(),
                  d = f.D.trimmed().toUpper();
    auto group = [&c](const QString &text, const QString &column, const QString &joiner) {
        QStringList terms;
        for (const QString &w : text.split(QLatin1Char(' ')))
            terms << Like(c, column, QStringLiteral("EXT"), QLatin1Char('%') + w.trimmed() + QLatin1Char('%'));
        return QStringLiteral(" ( ") + terms.join(joiner) + QStringLiteral(" ) ");
    };
    const QString andJ = QStringLiteral(" and "), orJ = QStringLiteral(" or ");
    QString text = QStringLiteral(" ( ") + group(a, src.NameUp, andJ);
    if (!b.isEmpty())
        text += andJ + group(b, src.NameUp, orJ);
    if (!cc.isEmpty())
        text += andJ + group(cc, src.ManufUp, andJ);
    if (!d.isEmpty())
        text += andJ + group(d, src.ManufUp, orJ);
    return text + QStringLiteral(" ) ");
}

// The lines of every condition after the current-row and active-supplier ones, on the row source.
QStringList RowConditions(const TPriceQueryOptions &o, const TRowSource &src, TSqlCondition &c)
{
    QStringList sql;
    if (!o.SupplierIDs.isEmpty()) {
        QStringList refs;
        for (const QString &id : o.SupplierIDs) {
            bool ok = false;
            const int v = id.trimmed().toInt(&ok);
            if (!ok)
                throw std::invalid_argument("supplier ID is not a number: " + id.toStdString());
            refs << Bind(c, QStringLiteral("SUP"), v);
        }
        sql << QStringLiteral("      and (%1 in (").arg(src.Column("supplierid")) + refs.join(QStringLiteral(", ")) +
                   QStringLiteral("))");
    }
    if (o.NoShowNilQuantity)
        sql << QStringLiteral("      and ((%1 > 0) and (%2 >= 0.02))").arg(src.Column("rest"), src.Column("price"));
    if (o.ShowOnlyNew) {
        sql << QStringLiteral("      and ((current_date - %1) < :NEWDAYS)").arg(src.Column("firstinprice"));
        c.Params.insert(QStringLiteral("NEWDAYS"), o.MAutoNews * 30);
    }
    if (o.NoShowSrok) {
        // Undated goods stay; goods whose shelf life ends soon or has ended go.
        sql << QStringLiteral("      and ((%1 is null) or ((%1 - current_date) > :SROKDAYS))").arg(src.Column("wlife"));
        c.Params.insert(QStringLiteral("SROKDAYS"), o.MAutoSrok * 30);
    }
    if (o.ShowActionGoods)
        sql << QStringLiteral("      and (%1 <> 0)").arg(src.Column("actionid"));

    const QString padded = QStringLiteral("UPPER(%1)").arg(src.Column("goodsname"));
    const TSearchWords words = SplitSearchText(o.SearchText);
    if (!o.ExtFilter.IsEmpty()) {
        sql << QStringLiteral(" and ") + ExtFilterCondition(o.ExtFilter, src, c);
    } else {
        for (int i = 0; i < words.Name.size(); ++i) {
            QString w = words.Name[i];
            const bool first = o.FirstWord && i == 0;
            if (w.startsWith(QLatin1Char('!'))) {
                w = w.mid(1);
                if (w.isEmpty())
                    continue;
                const QString begins = Like(c, padded, QStringLiteral("W"), w + QStringLiteral(" %"));
                if (first) {
                    sql << QStringLiteral("and ") + begins;
                } else {
                    sql << QStringLiteral("and (") + begins
                        << QStringLiteral("or ") + Like(c, padded, QStringLiteral("W"), QStringLiteral("% ") + w)
                        << QStringLiteral("or ") + Like(c, padded, QStringLiteral("W"), QStringLiteral("% ") + w + QStringLiteral(" %")) +
                               QLatin1Char(')');
                }
            } else {
                const QString pattern = first ? w + QLatin1Char('%') : QLatin1Char('%') + w + QLatin1Char('%');
                sql << QStringLiteral("and ") + Like(c, src.NameUp, QStringLiteral("W"), pattern);
            }
        }
    }
    if (o.NoShowRejected)
        for (const char *mark : {"%НЕКОНДИЦИЯ%", "%[НТВ%", "%<ПТВ>%", "%(БОЙ %"})
            sql << QStringLiteral("and not((%1 LIKE '%2'))").arg(padded, QString::fromUtf8(mark));
    if (o.NoShowVetGoods)
        sql << QStringLiteral("and not((%1 LIKE '%(ВЕТ%'))").arg(padded);

    if (words.Manuf.size() == 1) {
        sql << QStringLiteral("and ") + Like(c, src.ManufUp, QStringLiteral("M"), QLatin1Char('%') + words.Manuf[0] + QLatin1Char('%'));
    } else if (words.Manuf.size() > 1) {
        sql << QStringLiteral("and  (");
        for (int i = 0; i < words.Manuf.size(); ++i) {
            if (i > 0)
                sql << QStringLiteral(" or ");
            sql << Like(c, src.ManufUp, QStringLiteral("M"), QLatin1Char('%') + words.Manuf[i] + QLatin1Char('%'));
        }
        sql << QStringLiteral("      )");
    }
    return sql;
}

// Name or manufacturer words, or the extended filter's.
bool HasWords(const TPriceQueryOptions &o)
{
    const TSearchWords words = SplitSearchText(o.SearchText);
    return !o.ExtFilter.IsEmpty() || !words.Name.isEmpty() || !words.Manuf.isEmpty();
}

// The rows of Source (lines that read the search table as w and end in its conditions; the order's
// lines as ob when a column is the quantity ordered) sorted by the asked columns, ties by ID in the
// direction of the last column. They pass through a union first: the engine then sorts records of the ID
// and the sort columns only, not the search table's whole rows, which sorts a common word's rows in about
// half the time; and no index can serve the order.
QStringList SortedIds(const TPriceQueryOptions &o, const QStringList &Source)
{
    QStringList columns{QStringLiteral("w.id")}, nulls{QStringLiteral("null")}, keys;
    for (int i = 0; i < o.Sort.size(); ++i) {
        const QString k = QStringLiteral("k%1").arg(i + 1);
        const bool id = o.Sort[i].FieldName == QLatin1String("ID"); // a walk by ID alone
        const QString field = id ? QStringLiteral("id") : QString::fromLatin1(Sortable(o.Sort[i].FieldName).Field).toLower();
        // The quantity ordered from the order's lines ob that Source joins.
        columns << (field == QLatin1String("quantity") ? QStringLiteral("ob.") : QStringLiteral("w.")) + field +
                       QLatin1Char(' ') + k;
        nulls << QStringLiteral("null");
        keys << QStringLiteral("t.") + k + (o.Sort[i].Descending ? QStringLiteral(" desc") : QString());
    }
    keys << QStringLiteral("t.id") + (o.Sort.last().Descending ? QStringLiteral(" desc") : QString());
    return QStringList{QStringLiteral("   select t.id from (select ") + columns.join(QStringLiteral(", "))}
           << Source
           << QStringLiteral("   union all select ") + nulls.join(QStringLiteral(", ")) +
                  QStringLiteral(" from rdb$database where 1 = 0) t")
           << QStringLiteral("   order by ") + keys.join(QStringLiteral(", "));
}

// The lines after Source that join the order's lines as ob, when a sort column is the quantity ordered.
QStringList OrderLinesJoin(const TPriceQueryOptions &o)
{
    for (const TPriceQueryOptions::TSort &s : o.Sort)
        if (s.FieldName != QLatin1String("ID") && QLatin1String(Sortable(s.FieldName).Field) == QLatin1String("QUANTITY"))
            return {QStringLiteral("      left outer join %1 ob on ((ob.goodsid = w.id) and (ob.orderid = :INORDERID))")
                        .arg(OrderLines(o.OrderLinesCopied).section(QLatin1Char(' '), 0, 0))};
    return {};
}

// The rows w the word index gives for the index word :IWORD: the names nw with a word that holds it (an
// ending ie of the word starts with it), and the names of the active suppliers' rows whose lists' words are
// not written yet that hold it, each name holding every word of IndexAlso as well, each name once; then the
// rows of those names, each once. Lead: a derived table the names follow (joined on nothing). Outer joins
// keep this order.
QStringList IndexedFrom(const TPriceQueryOptions &o, TSqlCondition &c, const QString &Lead = QString())
{
    c.Params.insert(QStringLiteral("IWORD"), o.IndexWord);
    QString held, heldUp;
    for (int i = 0; i < o.IndexAlso.size(); ++i) {
        const QString name = QStringLiteral("IALSO%1").arg(i + 1);
        c.Params.insert(name, o.IndexAlso[i]);
        // Trimmed first: the name is upper-cased without its padding to the column's width, which costs
        // most of the test (the words hold no blank).
        held += QStringLiteral(" and (position(:%1 in upper(trim(nw.goodsname))) > 0)").arg(name);
        heldUp += QStringLiteral(" and (position(:%1 in p.nameup) > 0)").arg(name);
    }
    const QString names = QStringLiteral("(select nw.goodsname from pricelist_search_endings ie");
    QStringList sql;
    sql << (Lead.isEmpty() ? QStringLiteral("   from ") + names
                           : QStringLiteral("   from ") + Lead + QStringLiteral(" left outer join ") + names)
        << QStringLiteral("         left outer join pricelist_search_names nw on (nw.word = ie.word)")
        << QStringLiteral("         where (ie.ending starting with :IWORD) and (nw.goodsname is not null)") + held
        << QStringLiteral("      union select p.goodsname from supplier ps")
        << QStringLiteral("         left outer join pricelist_search p on (p.supplierid = ps.id)")
        << QStringLiteral("         where (ps.sactive = 1) and exists (select 1 from pricelist_search_pending wp where wp.supplierid = ps.id)")
        << QStringLiteral("            and (position(:IWORD in p.nameup) > 0)") + heldUp +
               (Lead.isEmpty() ? QStringLiteral(") nw") : QStringLiteral(") nw on (1 = 1)"))
        << QStringLiteral("      left outer join pricelist_search w on (w.goodsname = nw.goodsname)");
    return sql;
}

// Whether a search sorted by the goods name alone walks the names that hold its index word in order.
bool WalksNames(const TPriceQueryOptions &o)
{
    return !o.IndexWord.isEmpty() && o.Sort.size() == 1 &&
           QLatin1String(Sortable(o.Sort.first().FieldName).Field) == QLatin1String("GOODSNAME");
}

// The conditions of a search on the search table's rows w.
QStringList SearchWhere(const TPriceQueryOptions &o, TSqlCondition &c)
{
    // The engine tests the conditions in their order: the one that reads SUPPLIER comes last, and only while
    // some supplier is not active.
    QStringList where{QStringLiteral("   where (w.id is not null)")};
    where << RowConditions(o, SearchRows, c);
    if (!o.EveryRowActive)
        where << QStringLiteral("      and exists (select 1 from supplier s where (s.id = w.supplierid) and (s.sactive = 1))");
    return where;
}

// The rows the word index gives that pass Where (the search's conditions when empty) and After (a
// condition on them), sorted as o asks (unsorted: by ID), each once. Lead: as IndexedFrom's.
QStringList IndexedIds(const TPriceQueryOptions &o, TSqlCondition &c, const QString &Lead = QString(),
                       const QString &After = QString(), const QStringList &Where = QStringList())
{
    QStringList rows = IndexedFrom(o, c, Lead);
    rows << OrderLinesJoin(o) << (Where.isEmpty() ? SearchWhere(o, c) : Where);
    if (!After.isEmpty())
        rows << QStringLiteral("      and ") + After;
    TPriceQueryOptions byId = o;
    if (byId.Sort.isEmpty())
        byId.Sort = {{QStringLiteral("ID"), false}};
    return SortedIds(byId, rows);
}

// Whether WalkSteps navigates a whole index from its first row on, the rows passing as they come: nothing is
// sorted, and a word whose rows lie in a few suppliers' stretch of the order (each supplier writes its own
// abbreviations) costs no sort of every row after a first step that found none. Not where the word index gives
// the rest, nor for the rows without a value (walked apart).
bool StreamsWhole(bool Merged, bool IndexRest, const QString &NullsOf)
{
    return !Merged && !IndexRest && NullsOf.isEmpty();
}

// The IDs of the search table's rows that pass Where, in the order of Key (a column of the search
// table; "id": the ID alone), ties by ID, in the direction asked. Bounded numbers of rows in that order are
// walked, one step after another: through the whole index of Key (Merged false), or through each active
// supplier's part of its supplier-led index (PRICELIST_SEARCH_WALK), and then the last walked row of the
// supplier whose walk ends first is the bound (PRICELIST_SEARCH_BOUND), which every supplier's walk
// reaches; a merged step walks on from the bound of the step before, not from the start again. The walked
// rows up to the bound pass the conditions (sorted, when merged), then those up to the next step's bound;
// the rows after the last bound pass them and are sorted: read from every row, or (IndexRest) only from the
// rows the word index gives, after o.IndexWalkSteps steps. So a word matching nothing costs one read of the search
// table (or of the word index), not a walk through a whole index. NullsOf (by ID ascending): the rows
// pass Where only without a value of that column, and the rest is read from PRICELIST_SEARCH_NULLS. Name
// tells the aliases and parameters of one walk from another's in the same statement.
QStringList WalkSteps(const TPriceQueryOptions &o, TSqlCondition &c, const QStringList &Where, const QString &Key,
                      bool Descending, bool Merged, bool IndexRest, const QString &Name = QString(),
                      const QString &NullsOf = QString())
{
    const QString dir = Descending ? QStringLiteral(" desc") : QString();
    const QString k = Key;
    const QString wk = QStringLiteral("w.") + k;
    if (StreamsWhole(Merged, IndexRest, NullsOf))
        return QStringList{QStringLiteral("   select w.id from pricelist_search w")}
               << Where
               << QStringLiteral("   order by ") +
                      (k == QLatin1String("id") ? wk + dir : wk + dir + QStringLiteral(", w.id") + dir);
    // Enough rows for a first screen of words that one row in fifty has, then for the rest of the limit of a
    // word one row in four hundred has (by ID, where a row walked costs a fraction of one of a merged walk,
    // twice as many); an unfiltered list's first screen needs few rows, then the whole limit (a second and third
    // step where most rows of each supplier's walk tie or sort before the others'). A test's SortWalk stands
    // for the first step.
    const bool few = HasWords(o) || o.ShowOnlyNew || o.ShowActionGoods;
    QList<int> walks;
    if (IndexRest && o.IndexWalkSteps >= 2 && o.IndexSecondStep > 0)
        walks = {o.SortWalk > 0 ? o.SortWalk : k == QLatin1String("id") ? FirstStepById : FirstStep, o.IndexSecondStep};
    else if (o.SortWalk > 0)
        walks = few ? QList<int>{o.SortWalk, 4 * o.SortWalk} : QList<int>{o.SortWalk, 4 * o.SortWalk, 16 * o.SortWalk};
    else if (k == QLatin1String("id"))
        walks = few ? QList<int>{FirstStepById, 8 * FirstStepById} : QList<int>{1200, 20000, 80000};
    else
        walks = few ? QList<int>{FirstStep, 8 * FirstStep} : QList<int>{1200, 20000, 80000};
    if (IndexRest && o.IndexWalkSteps < 2)
        walks = walks.mid(0, 1);
    // Words read without the word index (a common word's, or while every list's words wait): the rest after the
    // first step is sorted from every row at once, which costs less than walking on through the procedure,
    // unless the counts size a merged second step that reaches the limit (a word in a large share of rows).
    if (few && !IndexRest && o.IndexWord.isEmpty()) {
        walks = walks.mid(0, 1);
        if (Merged && o.ScanSecondStep > walks.first())
            walks << o.ScanSecondStep;
    }
    // Up to the bound b and after it, in the asked order: nulls come first ascending, last descending.
    // The priority price walks by price, whose order it follows without its ties broken the same way:
    // there the bound is the key alone, and the rows of the bound's key come after it.
    QString upToTemplate, afterTemplate;
    if (k == QLatin1String("id")) {
        upToTemplate = Descending ? QStringLiteral("(w.id >= b.id)") : QStringLiteral("(w.id <= b.id)");
        afterTemplate = Descending ? QStringLiteral("(w.id < b.id)") : QStringLiteral("(w.id > b.id)");
    } else if (Merged && k == QLatin1String("priority")) {
        upToTemplate = Descending ? QStringLiteral("((%1 > b.k) or ((%1 is not null) and (b.k is null)))")
                                  : QStringLiteral("((%1 < b.k) or ((%1 is null) and (b.k is not null)))");
        afterTemplate = Descending ? QStringLiteral("((%1 <= b.k) or (%1 is null))")
                                   : QStringLiteral("((%1 >= b.k) or (b.k is null))");
    } else if (Descending) {
        upToTemplate = QStringLiteral("((%1 > b.k) or ((%1 = b.k) and (w.id >= b.id)) or ((%1 is not null) and "
                                      "(b.k is null)) or ((%1 is null) and (b.k is null) and (w.id >= b.id)))");
        afterTemplate = QStringLiteral("((%1 < b.k) or ((%1 = b.k) and (w.id < b.id)) or ((b.k is not null) and "
                                       "(%1 is null)) or ((b.k is null) and (%1 is null) and (w.id < b.id)))");
    } else {
        upToTemplate = QStringLiteral("((%1 < b.k) or ((%1 = b.k) and (w.id <= b.id)) or ((%1 is null) and "
                                      "(b.k is not null)) or ((%1 is null) and (b.k is null) and (w.id <= b.id)))");
        afterTemplate = QStringLiteral("((%1 > b.k) or ((%1 = b.k) and (w.id > b.id))"
                                       " or ((b.k is null) and ((%1 is not null) or (w.id > b.id))))");
    }
    // The condition of a template on the bound of alias Bound: a merged walk's bound is a row of the search
    // table, a whole walk's a derived table of its key k and ID.
    const QString boundKey = Merged ? k : QStringLiteral("k");
    auto on = [&wk, &boundKey](const QString &Template, const QString &Bound) {
        QString condition = Template;
        if (condition.contains(QStringLiteral("%1")))
            condition = condition.arg(wk);
        return condition.replace(QStringLiteral("b.k"), Bound + QLatin1Char('.') + boundKey)
            .replace(QStringLiteral("b."), Bound + QLatin1Char('.'));
    };
    TPriceQueryOptions byKey = o;
    byKey.Sort = {{k == QLatin1String("id") ? QStringLiteral("ID") : Key.toUpper(), Descending}};
    QString bound, boundAlias; // what gives the last bound (read from), and its alias
    const QString order = k == QLatin1String("id") ? QStringLiteral("id") + dir : k + dir + QStringLiteral(", id") + dir;
    if (Merged) {
        c.Params.insert(QStringLiteral("WALKCOLUMN"), k.toUpper());
        c.Params.insert(QStringLiteral("WALKDESC"), Descending ? 1 : 0);
        bound = QStringLiteral("rdb$database");
    }
    QStringList sql;
    for (int i = 0; i < walks.size(); ++i) {
        const QString n = Name + QString::number(i + 1), b = QStringLiteral("b") + n,
                      walkedN = QStringLiteral(":WALKED") + n.toUpper();
        // A merged walk goes on after the last bound: its step walks the rows added.
        c.Params.insert(walkedN.mid(1), Merged && i > 0 ? walks[i] - walks[i - 1] : walks[i]);
        const QString previous = bound, previousAlias = boundAlias;
        boundAlias = b;
        QStringList rows;
        if (Merged) {
            // None when no supplier has as many rows as its walk: then every row was walked. After the last
            // bound (none there: nothing is left to walk). Each bound follows the one before.
            const QString from = i > 0 ? QStringLiteral("coalesce(%1.id, -1)").arg(previousAlias) : QStringLiteral("null");
            bound = previous +
                    QStringLiteral("\n      left outer join pricelist_search_bound(:WALKCOLUMN, :WALKDESC, %1, %2) p%3 on (1 = 1)"
                                   "\n      left outer join pricelist_search %3 on (%3.id = p%3.id)")
                        .arg(walkedN, from, b);
            rows << QStringLiteral("   from ") + bound
                 << QStringLiteral("      left outer join pricelist_search_walk(:WALKCOLUMN, :WALKDESC, %1, 0, %2) pw on (1 = 1)")
                        .arg(walkedN, from)
                 << QStringLiteral("      left outer join pricelist_search w on (w.id = pw.id)")
                 << OrderLinesJoin(byKey) << Where
                 << QStringLiteral("      and ((%1.id is null) or %2)").arg(b, on(upToTemplate, b));
        } else {
            // The walked rows are exactly those up to the bound.
            bound = QStringLiteral("(select first 1 skip (%1 - 1) %2 k, id from pricelist_search order by %3) %4")
                        .arg(walkedN, k, order, b);
            rows << QStringLiteral("   from ");
            if (i > 0)
                rows.last() += previous + QStringLiteral(" left outer join ");
            rows.last() += QStringLiteral("(select first %1 * from pricelist_search order by %2) w").arg(walkedN, order) +
                           (i > 0 ? QStringLiteral(" on (1 = 1)") : QString());
            rows << Where;
        }
        if (i > 0) {
            rows << QStringLiteral("      and (%1.id is not null) and %2").arg(previousAlias, on(afterTemplate, previousAlias));
            sql << QStringLiteral("   union all");
        }
        if (Merged)
            sql << QStringLiteral("   select p%1.id from (").arg(n) << SortedIds(byKey, rows) << QStringLiteral("   ) p") + n;
        else
            sql << QStringLiteral("   select p%1.id from (select w.id").arg(n) << rows << QStringLiteral("   ) p") + n;
    }
    // The rest: after the last bound (none: every row was walked).
    const QString after = QStringLiteral("(%1.id is not null) and %2").arg(boundAlias, on(afterTemplate, boundAlias));
    sql << QStringLiteral("   union all") << QStringLiteral("   select r%1.id from (").arg(Name);
    if (!NullsOf.isEmpty()) {
        c.Params.insert(QStringLiteral("NULLSOF"), NullsOf.toUpper());
        QStringList rest{QStringLiteral("   from ") + bound,
                         QStringLiteral("      left outer join pricelist_search_nulls(:NULLSOF, %1.id) pn on (1 = 1)").arg(boundAlias),
                         QStringLiteral("      left outer join pricelist_search w on (w.id = pn.id)")};
        rest << Where << QStringLiteral("      and ") + after;
        sql << SortedIds(byKey, rest);
    } else if (IndexRest) {
        sql << IndexedIds(byKey, c, bound, after, Where);
    } else {
        QStringList rest{QStringLiteral("   from ") + bound, QStringLiteral("      left outer join pricelist_search w on (1 = 1)")};
        rest << OrderLinesJoin(byKey) << Where << QStringLiteral("      and ") + after;
        sql << SortedIds(byKey, rest);
    }
    sql << QStringLiteral("   ) r") + Name;
    return sql;
}

// WalkSteps's rows, walked as Walk says (Whole or Merged; "id" walks whole). MergedAfterNulls (the expiry
// date ascending): the rows without one come first, by ID. Many lists give none, and their IDs put one
// supplier's rows before the next one's, where equal shares of the suppliers' walks would reach few of them.
// So they are walked by ID on their own (the rest from each supplier's rows without a date), and the
// suppliers' walks, which skip them, give the dated rows.
QStringList WalkedIds(const TPriceQueryOptions &o, TSqlCondition &c, const QStringList &Where, const QString &Key,
                      bool Descending, TWalk Walk, bool IndexRest)
{
    if (Walk != TWalk::MergedAfterNulls)
        return WalkSteps(o, c, Where, Key, Descending, Walk == TWalk::Merged, IndexRest);
    TPriceQueryOptions byId = o;
    byId.IndexSecondStep = 0; // sized for every row, not for those without a date
    // The cheap test first: the engine tests the conditions in their order.
    QStringList undated = Where, dated = Where;
    undated.insert(1, QStringLiteral("      and (w.%1 is null)").arg(Key));
    dated.insert(1, QStringLiteral("      and (w.%1 is not null)").arg(Key));
    return QStringList{QStringLiteral("   select n.id from (")}
           << WalkSteps(byId, c, undated, QStringLiteral("id"), false, false, IndexRest, QStringLiteral("n"), Key)
           << QStringLiteral("   ) n") << QStringLiteral("   union all") << QStringLiteral("   select v.id from (")
           << WalkSteps(o, c, dated, Key, false, true, IndexRest) << QStringLiteral("   ) v");
}

// Sorted by the quantity ordered: the rows without an ordered quantity (nulls, first ascending, last
// descending) walk the search table by ID; the order's lines are few and sorted. With an index word the
// rows come from the word index (IndexRest: the walk first, the rest from the word index).
QStringList QuantityIds(const TPriceQueryOptions &o, TSqlCondition &c, const QStringList &Where, bool Indexed,
                        bool IndexRest)
{
    const bool desc = o.Sort.first().Descending;
    const QString dir = desc ? QStringLiteral(" desc") : QString();
    const QString lines = OrderLines(o.OrderLinesCopied).section(QLatin1Char(' '), 0, 0);
    const QString ordered = QStringLiteral("(ob.orderid = :INORDERID) and (ob.quantity is not null)");
    const QString unordered = QStringLiteral("not exists (select 1 from %1 ob where (ob.goodsid = w.id) and %2)").arg(lines, ordered);
    QStringList without = Where;
    without << QStringLiteral("      and ") + unordered;
    QStringList with{QStringLiteral("   select q.id from (select w.id, ob.quantity from %1 ob").arg(lines),
                     QStringLiteral("      inner join pricelist_search w on (w.id = ob.goodsid)")};
    with << Where << QStringLiteral("      and ") + ordered
         << QStringLiteral("   union all select null, null from rdb$database where 1 = 0) q")
         << QStringLiteral("   order by q.quantity%1, q.id%1").arg(dir);
    TPriceQueryOptions byId = o;
    byId.Sort = {{QStringLiteral("ID"), desc}};
    const QStringList walked = Indexed && !IndexRest
                                   ? IndexedIds(byId, c, QString(), QString(), without)
                                   : WalkedIds(byId, c, without, QStringLiteral("id"), desc, TWalk::Whole, IndexRest);
    QStringList sql;
    sql << QStringLiteral("   select x.id from (") << (desc ? with : walked) << QStringLiteral("   ) x")
        << QStringLiteral("   union all") << QStringLiteral("   select y.id from (") << (desc ? walked : with)
        << QStringLiteral("   ) y");
    return sql;
}

// Whether nothing can pass the search's words: one that every row must hold has a character the database's
// code page cannot hold (its names cannot hold it), or every word of a group of which one must occur has.
bool MatchesNothing(const TPriceQueryOptions &o)
{
    auto unheld = [](const QString &w) { return !Holdable(w); };
    auto any = [&](const QStringList &words) { return std::any_of(words.begin(), words.end(), unheld); };
    auto all = [&](const QStringList &words) { return !words.isEmpty() && std::all_of(words.begin(), words.end(), unheld); };
    auto split = [](const QString &text) { return text.trimmed().split(QLatin1Char(' ')); };
    const TSearchWords words = SplitSearchText(o.SearchText);
    if (all(words.Manuf))
        return true;
    if (o.ExtFilter.IsEmpty())
        return any(words.Name);
    return any(split(o.ExtFilter.A)) || (!o.ExtFilter.B.trimmed().isEmpty() && all(split(o.ExtFilter.B))) ||
           (!o.ExtFilter.C.trimmed().isEmpty() && any(split(o.ExtFilter.C))) ||
           (!o.ExtFilter.D.trimmed().isEmpty() && all(split(o.ExtFilter.D)));
}

// Whether a sort walks an index (or reads by ID) for its first rows: unsorted, by the quantity ordered
// alone, or by one column with indexes outside a word search in a grouped text.
bool WalkedSort(const TPriceQueryOptions &o)
{
    if (o.Sort.isEmpty())
        return true;
    if (o.Sort.size() > 1)
        return false;
    const TSortable &column = Sortable(o.Sort.first().FieldName);
    return QLatin1String(column.Field) == QLatin1String("QUANTITY") ||
           (column.Walk(o.Sort.first().Descending) != TWalk::None && !(column.Grouped && HasWords(o)));
}

// The goods IDs of the search table's rows that pass, in the asked order, ties by ID in the direction
// of the last column; unsorted, by ID through the word index, else as the table holds them. One column with
// indexes walks them; words lie together in the order of a grouped text: there, for a column without indexes
// and for several columns the rows are sorted.
// With an index word the rows come from the word index: all of them (no walk steps, or a sort that reads
// every row), or those after the walk's steps.
QStringList SearchIds(const TPriceQueryOptions &o, TSqlCondition &c)
{
    if (MatchesNothing(o))
        return {QStringLiteral("   select cast(null as integer) id from rdb$database where 1 = 0")};
    const bool indexed = !o.IndexWord.isEmpty();
    if (WalksNames(o)) {
        // The names in order, each with its rows by ID, from the first row on: however many hold the word.
        c.Params.insert(QStringLiteral("IWORD"), o.IndexWord);
        c.Params.insert(QStringLiteral("IDESC"), o.Sort.first().Descending ? 1 : 0);
        QStringList also;
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("IALSO%1").arg(i + 1);
            c.Params.insert(name, i < o.IndexAlso.size() ? QVariant(o.IndexAlso[i]) : QVariant());
            also << QLatin1Char(':') + name;
        }
        return QStringList{QStringLiteral("   select w.id from pricelist_name_walk(:IWORD, :IDESC, %1) nw").arg(also.join(QStringLiteral(", "))),
                           QStringLiteral("      left outer join pricelist_search w on (w.id = nw.id)")}
               << SearchWhere(o, c);
    }
    const bool walked = WalkedSort(o);
    if (indexed && (o.IndexWalkSteps == 0 || !walked))
        return IndexedIds(o, c);
    const QStringList where = SearchWhere(o, c);
    if (o.Sort.isEmpty()) {
        if (indexed)
            return WalkedIds(o, c, where, QStringLiteral("id"), false, TWalk::Whole, true);
        // As the table holds them, as a plain scan reads them: by ID, a common word's rows up to the limit would
        // cost a walk of the key (each row found through it) or a sort of every row, dearer than the scan.
        return QStringList{QStringLiteral("   select w.id from pricelist_search w")} << where;
    }
    const TPriceQueryOptions::TSort &first = o.Sort.first();
    const TSortable &column = Sortable(first.FieldName);
    if (QLatin1String(column.Field) == QLatin1String("QUANTITY") && o.Sort.size() == 1)
        return QuantityIds(o, c, where, indexed, indexed);
    if (!walked)
        return SortedIds(o, QStringList{QStringLiteral("   from pricelist_search w")} << OrderLinesJoin(o) << where);
    return WalkedIds(o, c, where, QString::fromLatin1(column.Field).toLower(), first.Descending,
                     column.Walk(first.Descending), indexed);
}

} // namespace

// As SearchIds decides: the walks of WalkedIds and QuantityIds go in steps, the other paths read or sort
// the rows at once.
bool WalksInSteps(const TPriceQueryOptions &o)
{
    if (MatchesNothing(o) || WalksNames(o) || !WalkedSort(o))
        return false;
    if (!o.IndexWord.isEmpty())
        return o.IndexWalkSteps > 0;
    if (o.Sort.isEmpty())
        return false;
    // By the quantity ordered the rows walk the IDs, else the column's index: whole ones stream.
    const TSortable &column = Sortable(o.Sort.first().FieldName);
    const bool byId = QLatin1String(column.Field) == QLatin1String("QUANTITY");
    return !StreamsWhole(!byId && column.Walk(o.Sort.first().Descending) != TWalk::Whole, false, QString());
}

const QStringList &SortableFields()
{
    static const QStringList fields = [] {
        QStringList out;
        for (const TSortable &s : Sortables)
            out << QString::fromLatin1(s.Field);
        return out;
    }();
    return fields;
}

TSearchWords SplitSearchText(const QString &Text)
{
    const QString t = Text.trimmed().toUpper();
    const qsizetype plus = t.indexOf(QLatin1Char('+'));
    TSearchWords out;
    out.Name = Words(plus < 0 ? t : t.left(plus).trimmed());
    if (plus >= 0)
        out.Manuf = Words(t.mid(plus + 1).trimmed());
    return out;
}

TSqlCondition BuildSelect(const TPriceQueryOptions &o)
{
    TSqlCondition c;
    QStringList sql;
    // The window may read its first screen apart (WalksInSteps), then the rest after it.
    sql << QStringLiteral("select first :MAXCOUNT skip :SKIPPED");
    c.Params.insert(QStringLiteral("MAXCOUNT"), o.MaxRecordCount != 0 ? o.MaxRecordCount : std::numeric_limits<int>::max());
    c.Params.insert(QStringLiteral("SKIPPED"), 0);
    sql << SelectList();
    c.Params.insert(QStringLiteral("INORDERID"), o.OrderID);
    // Every row of the search table is current.
    sql.replaceInStrings(QStringLiteral("pricelist.inlastprice,"), QStringLiteral("cast(1 as smallint) inlastprice,"));
    sql << QStringLiteral("from (") << SearchIds(o, c) << QStringLiteral(") u") << FromIdsLines(o.OrderLinesCopied);
    c.Text = sql.join(QLatin1Char('\n'));
    return c;
}

TSqlCondition BuildRestSelect(const TPriceQueryOptions &o)
{
    if (!WalksInSteps(o) || o.IndexWord.isEmpty())
        return {};
    TPriceQueryOptions atOnce = o;
    atOnce.IndexWalkSteps = 0;
    atOnce.IndexSecondStep = 0;
    return BuildSelect(atOnce);
}

TSqlCondition BuildOverLimitCount(const TPriceQueryOptions &o)
{
    TSqlCondition c;
    QStringList sql;
    if (MatchesNothing(o)) {
        sql << QStringLiteral("select 0 from rdb$database");
    } else {
        const bool indexed = !o.IndexWord.isEmpty();
        sql << QStringLiteral("select count(*) from (select first :OVERLIMIT w.id");
        sql << (indexed ? IndexedFrom(o, c) : QStringList{QStringLiteral("   from pricelist_search w")}) << SearchWhere(o, c)
            << QStringLiteral(")");
        c.Params.insert(QStringLiteral("OVERLIMIT"), o.MaxRecordCount + 1);
    }
    c.Text = sql.join(QLatin1Char('\n'));
    return c;
}

QStringList IndexableWords(const TPriceQueryOptions &o)
{
    QStringList words;
    if (!o.ExtFilter.IsEmpty()) {
        // Those of which all must occur.
        for (const QString &w : o.ExtFilter.A.trimmed().toUpper().split(QLatin1Char(' ')))
            words << w.trimmed();
    } else {
        for (const QString &w : SplitSearchText(o.SearchText).Name)
            words << (w.startsWith(QLatin1Char('!')) ? w.mid(1) : w);
    }
    // A wildcard may stand for a blank: such a word may span words of a name. A word the names cannot hold
    // finds none.
    QStringList out;
    for (const QString &w : words)
        if (w.size() >= 3 && w.size() <= 150 && !w.contains(QLatin1Char('_')) && !w.contains(QLatin1Char('%')) &&
            CodePage::CharsNotInCp1251(w).isEmpty() && !out.contains(w))
            out << w;
    std::stable_sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return out;
}

TSqlCondition BuildIndexFacts(const QStringList &Words)
{
    QStringList sql{QStringLiteral("select 0, cast((select c.names from pricelist_search_counts c where c.word = '') as bigint) "
                                   "from rdb$database"),
                    QStringLiteral("union all select -1, count(*) from supplier s where s.sactive = 1"),
                    QStringLiteral("union all select -2, count(*) from supplier s where (s.sactive = 1) and exists "
                                   "(select 1 from pricelist_search_pending wp where wp.supplierid = s.id)"),
                    QStringLiteral("union all select -3, cast(sum(s.lastpricecount) as bigint) from supplier s where s.sactive = 1"),
                    QStringLiteral("union all select -4, count(*) from supplier s where s.sactive is distinct from 1")};
    TSqlCondition c;
    for (int i = 0; i < Words.size(); ++i) {
        sql << QStringLiteral("union all select %1, cast(coalesce(sum(c.names), 0) as bigint) from pricelist_search_endings e "
                              "left outer join pricelist_search_counts c on (c.word = e.word) where e.ending starting with %2")
                   .arg(i + 1)
                   .arg(Bind(c, QStringLiteral("W"), Words[i]));
    }
    c.Text = sql.join(QLatin1Char('\n'));
    return c;
}

namespace {

// The rows a merged walk's second step takes for a word read without the word index, sized from the counts
// to reach the limit (the words held as if by chance, half as many again for how unevenly a word's rows lie
// in a column's order); none unless sorted along merged walks under a limit, nor where the step would walk
// more than reading every row once costs (then the rest is sorted from every row).
void SizeScanSecondStep(TPriceQueryOptions &o, const QStringList &Words, const QList<qint64> &WordNames, qint64 Names,
                        qint64 Suppliers, qint64 Listed)
{
    if (o.MaxRecordCount <= 0 || o.Sort.size() != 1 || Names <= 0 || Suppliers <= 0 || !WalkedSort(o))
        return;
    const TPriceQueryOptions::TSort &sort = o.Sort.first();
    if (Sortable(sort.FieldName).Walk(sort.Descending) != TWalk::Merged)
        return;
    double share = 1;
    for (int i = 0; i < Words.size(); ++i)
        share *= std::min(1.0, double(WordNames[i]) / Names);
    const double perName = Listed > 0 ? std::min(double(Listed) / Names, double(Suppliers)) : double(Suppliers);
    const double allRows = Names * perName;
    const double step = std::ceil(ScanStepMargin * o.MaxRecordCount / std::max(share, 1e-9));
    if (step > ScanStepShare * allRows)
        return;
    o.ScanSecondStep = int(std::max(step, 2.0 * FirstStep));
}

} // namespace

void ChooseIndexWord(TPriceQueryOptions &o, const std::function<QList<QVariantList>(const TSqlCondition &)> &Read)
{
    o.IndexWord.clear();
    o.IndexAlso.clear();
    o.IndexWalkSteps = 0;
    o.IndexSecondStep = 0;
    o.IndexFindsNone = false;
    o.EveryRowActive = false;
    o.ScanSecondStep = 0;
    const QStringList words = IndexableWords(o);
    if (words.isEmpty())
        return;
    qint64 names = -1, suppliers = 0, waiting = 0, listed = 0, inactive = -1;
    QList<qint64> wordNames(words.size(), 0);
    for (const QVariantList &row : Read(BuildIndexFacts(words))) {
        const int key = row.value(0).toInt();
        const QVariant value = row.value(1);
        if (key == 0)
            names = value.isNull() ? -1 : value.toLongLong();
        else if (key == -1)
            suppliers = value.toLongLong();
        else if (key == -2)
            waiting = value.toLongLong();
        else if (key == -3)
            listed = value.toLongLong();
        else if (key == -4)
            inactive = value.toLongLong();
        else if (key <= words.size())
            wordNames[key - 1] = value.toLongLong();
    }
    o.EveryRowActive = inactive == 0;
    // Not counted yet (the words' writer counts them), or every list's words still to be written: the rows
    // are read.
    if (names < 0 || suppliers == 0 || waiting >= suppliers)
        return;
    QList<int> order(words.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return wordNames[a] < wordNames[b]; });
    const qint64 fewest = wordNames[order.first()];
    // A word most names hold is quicker found by reading the rows, except sorted by the name alone (the
    // names are walked in order, and the first screen comes from the first of them).
    const bool byName = o.Sort.size() == 1 && QLatin1String(Sortable(o.Sort.first().FieldName).Field) == QLatin1String("GOODSNAME");
    if (!byName && fewest > CommonNamesShare * names) {
        SizeScanSecondStep(o, words, wordNames, names, suppliers, listed);
        return;
    }
    o.IndexWord = words[order.first()];
    o.IndexFindsNone = fewest == 0 && waiting == 0;
    // The rows of a name as the lists count them (at most once per supplier when they do not), those of the
    // word, and those that hold every word as if the words came together by chance.
    const double perName = listed > 0 && names > 0 ? std::min(double(listed) / names, double(suppliers)) : double(suppliers);
    const double wordRows = fewest * perName;
    double rows = wordRows;
    for (int i = 1; i < order.size(); ++i) {
        o.IndexAlso << words[order[i]];
        rows *= std::min(1.0, double(wordNames[order[i]]) / std::max<qint64>(names, 1));
    }
    // The rows a walk reads for a first screen of 100 of them.
    const double walked = rows > 0 ? 100 * std::max(1.0, names * perName) / rows : 1e18;
    const int firstStep = o.Sort.isEmpty() || QLatin1String(Sortable(o.Sort.first().FieldName).Field) == QLatin1String("QUANTITY")
                              ? FirstStepById
                              : FirstStep;
    // A walk that reaches the limit's rows reading fewer rows than the word index would give costs less: the
    // rows are read as without the index (a word in a large share of rows). The walk's first step is the same.
    // Unsorted, the rows are read as the table holds them up to the limit; sorted, what its steps do not reach is
    // read from every row.
    if (o.MaxRecordCount > 0 && !byName && WalkedSort(o) && rows > 0) {
        const double wordIndexRead = o.IndexAlso.isEmpty() ? wordRows : fewest + rows;
        const double allRows = std::max(1.0, names * perName);
        double scanRead = double(o.MaxRecordCount) * allRows / rows;
        if (!o.Sort.isEmpty() && scanRead > 8.0 * firstStep)
            scanRead = allRows;
        // Unsorted, a row read as the table holds it costs less than a walked one.
        if (scanRead <= (o.Sort.isEmpty() ? IndexScanCost : IndexRowCost) * wordIndexRead) {
            o.IndexWord.clear();
            o.IndexAlso.clear();
            o.IndexFindsNone = false;
            SizeScanSecondStep(o, words, wordNames, names, suppliers, listed);
            return;
        }
    }
    // What the word index alone reads: the rows of the word's names, or where other words must be held too,
    // the names (each tested for them) and the rows of those that hold them.
    const double indexRead = o.IndexAlso.isEmpty() ? wordRows : fewest + rows;
    // Where the word index reads more than reading every row costs (the waiting lists' rows are read either way),
    // the rows are read as without it; a few thousand rows it reads sooner than anything.
    if (!byName && indexRead > FewRows) {
        const double allRows = std::max(1.0, names * perName);
        const double waitingRows = double(waiting) * (listed > 0 ? double(listed) / suppliers : perName * names / suppliers);
        if (IndexScanCost * indexRead + waitingRows > allRows) {
            o.IndexWord.clear();
            o.IndexAlso.clear();
            o.IndexFindsNone = false;
            SizeScanSecondStep(o, words, wordNames, names, suppliers, listed);
            return;
        }
    }
    // Few rows: through the word index alone; a first screen within the walk's first step: the walk, the word
    // index giving the rest; otherwise the word index alone where it reads not too much, else the walk's
    // first step for what the chance reckoning misses (words that come together), then the word index.
    if (wordRows <= FewRows) {
        o.IndexWalkSteps = 0;
    } else if (walked <= firstStep) {
        // The rows of a word lie unevenly in a column's order, and a server computes rows ahead of those read:
        // where the first step falls short, the second is sized for three screens. The first stays the plain
        // scan's, which a first screen within it does not pay more than.
        o.IndexWalkSteps = 2;
        o.IndexSecondStep = int(std::max(std::ceil(SecondStepScreens * walked), 2.0 * firstStep));
    } else {
        // Words that come together (a form and its pack, a substance and its dose) hold more rows than chance
        // gives (on a dozen real lists up to twice as many for each other word, though some fewer): by ID or
        // along a whole index, where 10,000 rows would hold a hundred of them with twice as many (a screen within
        // the first step), it is walked first, as the plain scan finds them. (A supplier's walk by price or date
        // holds too few of them.)
        const double walkedTogether = std::max(walked / std::pow(2.0, double(o.IndexAlso.size())),
                                               100 * std::max(1.0, names * perName) / std::max(wordRows, 1.0));
        const bool together = !o.IndexAlso.isEmpty() && walkedTogether <= FirstStepById &&
                              (firstStep == FirstStepById ||
                               Sortable(o.Sort.first().FieldName).Walk(o.Sort.first().Descending) == TWalk::Whole);
        o.IndexWalkSteps = indexRead <= IndexedRows && !together ? 0 : 1;
    }
}

QString RefreshSQL()
{
    QStringList sql{QStringLiteral("select")};
    sql << SelectList() << FromLines() << QStringLiteral("where") << QStringLiteral("   (")
        << QStringLiteral("      pricelist.id = :ID") << QStringLiteral("   )");
    return sql.join(QLatin1Char('\n'));
}

QString SupplierSumSQL()
{
    return QStringList{QStringLiteral("select "),
                       QStringLiteral("    supplier.name,"),
                       QStringLiteral("    supplier.lastpricedate,"),
                       QStringLiteral("    supplier.lastpricecount,"),
                       QStringLiteral("    supplier.color,"),
                       QStringLiteral("    ") + MoneySumSql(QStringLiteral("order_body.price * order_body.quantity")) +
                           QStringLiteral(" sumz"),
                       QStringLiteral("from order_body"),
                       QStringLiteral("   left outer join supplier on (order_body.supplierid = supplier.id)"),
                       QStringLiteral("where "),
                       QStringLiteral("      (order_body.orderid = :ino)"),
                       QStringLiteral("group by supplier.name, supplier.lastpricedate, "
                                      "supplier.lastpricecount,supplier.color")}
        .join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- rows

namespace {
// 1 within Months * 30 days of Today either way, 0 beyond; 0 without a date; null when Months is 0.
QVariant Recent(const QDate &Date, const QDate &Today, int Months)
{
    if (!Date.isValid())
        return 0;
    if (Months == 0)
        return QVariant();
    return std::llabs(Date.daysTo(Today)) <= static_cast<long long>(Months) * 30 ? 1 : 0;
}
} // namespace

TPriceCalcFields CalcFields(const TPriceRow &Row, const TPriceCalk &Calk, const QDate &Today, int MAutoNews,
                            int MAutoSrok)
{
    TPriceCalcFields f;
    if (!Row.Quantity.isNull() && Row.Quantity.isValid())
        f.OrderSum = LineAmount(Row.Quantity.toInt(), Row.Price);
    f.FlGoodsInfo = Row.DopInfoID.isNull() || !Row.DopInfoID.isValid() ? 0 : 1;
    f.AutoNews = Recent(Row.FirstInPrice, Today, MAutoNews);
    f.AutoSrok = Recent(Row.WLife, Today, MAutoSrok);
    f.AptPrice = Row.JVLS == 1 ? Calk.CalcJV(Row.Price) : Calk.Calc(Row.Price);
    if (Row.ActionID <= 0)
        f.ImgAction = 0;
    else
        f.ImgAction = Row.Description.trimmed().isEmpty() ? 5 : Row.ImgID;
    if (Row.OldPrice.isNull() || !Row.OldPrice.isValid()) {
        f.ImgPrice = 8;
    } else {
        const qint64 oldP = std::llround(Row.OldPrice.toDouble() * 10000);
        const qint64 newP = std::llround(Row.Price * 10000);
        f.ImgPrice = oldP == newP ? 8 : oldP > newP ? 7 : 6;
    }
    return f;
}

QString RestText(const QVariant &Rest, int SupplierID)
{
    if (Rest.isNull() || !Rest.isValid())
        return QString();
    if (Rest.toInt() == 90000000 && SupplierID == 14)
        return QStringLiteral("МАЛО");
    return QString::number(Rest.toInt());
}

QString RPriceText(const QVariant &RPrice)
{
    if (RPrice.isNull() || !RPrice.isValid() || RPrice.toDouble() == 0)
        return QString();
    return FormatSettings().MoneyToStr(RPrice.toDouble());
}

QString WLifeText(const QVariant &WLife)
{
    return FormatSettings().DateToStr(WLife.toDate());
}

QString LotText(const QVariant &Value)
{
    if (Value.isNull() || !Value.isValid() || Value.toInt() < 2)
        return QString();
    return QString::number(Value.toInt());
}

TCellColors PriceCellColors(const TPriceRow &Row, QColor SupplierColor, QColor ColumnColor, bool RestColumn,
                            bool Selected, const TRowColorRule &Rule)
{
    TCellColors c;
    if (Selected) {
        c.Text = Qt::black;
        c.Background = QColor(171, 196, 255);
    } else {
        c.Text = SupplierColor;
        c.Background = ColumnColor;
        if (Row.Quantity.isValid() && !Row.Quantity.isNull())
            c.Background = QColor(255, 255, 0);
        if (Row.ActionID > 0 && Rule.ShowActionLine)
            c.Background = QColor(0, 255, 255);
    }
    if (RestColumn && Rule.MinRest > 0 && Row.Rest <= Rule.MinRest)
        c.Background = QColor(255, 153, 0);
    return c;
}

QColor SupplierSumBackground(const QDate &LastPriceDate, const QDate &Today)
{
    const long long days = LastPriceDate.isValid() ? std::llabs(LastPriceDate.daysTo(Today)) : 2;
    if (days == 0)
        return QColor();
    return days == 1 ? QColor(255, 176, 176) : QColor(255, 85, 85);
}

// ---------------------------------------------------------------- picking

TQuantityResult ApplyQuantityRules(int Quantity, int MinPack, int SaleByAmount, int Rest, const TQuantityRules &Rules)
{
    TQuantityResult r;
    int q = Quantity;
    if (Rules.CheckMinPack && q > 0 && q < MinPack) {
        r.Messages << QStringLiteral("Желаемое колличество меньше минимально разрешонной паритии.");
        q = MinPack;
    }
    if (Rules.CheckSaleByAmount && SaleByAmount > 0 && q > 0 && q % SaleByAmount != 0) {
        r.Messages << QStringLiteral("Не совпадает кратность упаковки.");
        q = q / SaleByAmount * SaleByAmount;
    }
    if (Rules.CheckRest && q > Rest) {
        r.Messages << QStringLiteral("Желаемое колличество больше имеющегося в наличии.");
        q = std::max(Rest, 0);
    }
    r.Quantity = q;
    return r;
}

// ---------------------------------------------------------------- words

int Min3(int X, int Y, int Z)
{
    return std::min({X, Y, Z});
}

int EditDistance(const QString &A, const QString &B)
{
    // Two rows of the table suffice; texts of any length.
    std::vector<int> prev(B.size() + 1), cur(B.size() + 1);
    for (qsizetype j = 0; j <= B.size(); ++j)
        prev[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= A.size(); ++i) {
        cur[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= B.size(); ++j) {
            const int cost = A[i - 1] == B[j - 1] ? 0 : 1;
            cur[j] = Min3(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost);
        }
        std::swap(prev, cur);
    }
    return prev[B.size()];
}

QStringList Suggestions(const QStringList &Words, const QString &Text, int MaxErrors)
{
    const QString t = Text.trimmed().toUpper();
    QStringList out;
    if (!t.isEmpty())
        for (const QString &w : Words)
            if (w.startsWith(t))
                out << w;
    bool anyNear = false;
    if (MaxErrors > 0 && t.size() > 5) {
        QStringList near;
        for (const QString &w : Words) {
            const int d = EditDistance(t, w);
            if (d > 0 && d <= MaxErrors)
                near << w;
        }
        anyNear = !near.isEmpty();
        out << SuggestionSeparator << near;
    }
    if (out.isEmpty() || (!anyNear && out.size() == 1 && out[0] == SuggestionSeparator))
        return {};
    return out;
}

} // namespace PriceListQuery

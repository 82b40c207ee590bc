#include "orders/PriceListQueryUnit.h"

#include "core/FormatSettings.h"
#include "core/Money.h"
#include "orders/PriceCalkUnit.h"

#include <algorithm>
#include <cmath>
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

// Sortable fields and the expressions they sort by; Search: a column of PRICELIST_SEARCH; Walk: how a
// sort by it alone walks an index there, in each direction; Grouped: a text whose order keeps the rows of
// a search word together (names and codes begin with the substance), so that a walk in it finds them late.
enum class TWalk { None, Whole, Merged };
struct TSortable {
    const char *Field;
    const char *Expression;
    bool Search;
    TWalk Walk;
    bool Grouped;
};
constexpr TSortable Sortables[] = {
    {"GOODSCODE", "pricelist.goodscode", true, TWalk::None, true},
    {"GOODSNAME", "pricelist.goodsname", true, TWalk::Merged, true},
    {"MANUFNAME", "pricelist.manufname", true, TWalk::None, true},
    {"PACKING", "pricelist.packing", true, TWalk::None, true},
    {"REST", "pricelist.rest", true, TWalk::None, false},
    {"PRICE", "pricelist.price", true, TWalk::Merged, false},
    {"RPRICE", "pricelist.rprice", true, TWalk::Whole, false},
    {"WLIFE", "pricelist.wlife", true, TWalk::Merged, false},
    {"QUANTITY", "order_body.quantity", false, TWalk::None, false},
    {"SUPPLIERNAME", "supplier.name", true, TWalk::Whole, false},
    {"MINPACK", "pricelist.minpack", true, TWalk::None, false},
    {"SALEBYAMOUNT", "pricelist.salebyamount", true, TWalk::None, false},
    {"PRIORITY", "((pricelist.price/100) * (100 + coalesce(supplier.spriority, 0)))", true, TWalk::Merged, false},
};

const TSortable &Sortable(const QString &FieldName)
{
    const QString name = FieldName.trimmed().toUpper();
    for (const TSortable &s : Sortables)
        if (name == QLatin1String(s.Field))
            return s;
    throw std::invalid_argument("not a sortable field: " + FieldName.toStdString());
}

// The table a condition reads a price row from, and the upper-cased names there. In the price list
// patterns that end in "%" match a name the same with or without its padding blanks; the trimmed name
// is upper-cased in about half the time of the padded one. The search table holds them upper-cased.
struct TRowSource {
    QString Alias;
    QString NameUp;
    QString ManufUp;
    QString Column(const char *Name) const { return Alias + QLatin1Char('.') + QLatin1String(Name); }
};
const TRowSource PriceListRows{QStringLiteral("pricelist"), QStringLiteral("UPPER(TRIM(pricelist.goodsname))"),
                               QStringLiteral("UPPER(TRIM(pricelist.manufname))")};
const TRowSource SearchRows{QStringLiteral("w"), QStringLiteral("w.nameup"), QStringLiteral("w.manufup")};

// Appends ":Prefix<n>" with Value to the condition's parameters and returns the reference.
QString Bind(TSqlCondition &c, const QString &Prefix, const QVariant &Value)
{
    const QString name = Prefix + QString::number(c.Params.size() + 1);
    c.Params.insert(name, Value);
    return QLatin1Char(':') + name;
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
            terms << QStringLiteral("(%1 LIKE %2)")
                         .arg(column, Bind(c, QStringLiteral("EXT"), QLatin1Char('%') + w.trimmed() + QLatin1Char('%')));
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
                const QString begins = Bind(c, QStringLiteral("W"), w + QStringLiteral(" %"));
                if (first) {
                    sql << QStringLiteral("and (%1 LIKE %2)").arg(padded, begins);
                } else {
                    sql << QStringLiteral("and ((%1 LIKE %2)").arg(padded, begins)
                        << QStringLiteral("or (%1 LIKE %2)")
                               .arg(padded, Bind(c, QStringLiteral("W"), QStringLiteral("% ") + w))
                        << QStringLiteral("or (%1 LIKE %2))")
                               .arg(padded, Bind(c, QStringLiteral("W"), QStringLiteral("% ") + w + QStringLiteral(" %")));
                }
            } else {
                const QString pattern = first ? w + QLatin1Char('%') : QLatin1Char('%') + w + QLatin1Char('%');
                sql << QStringLiteral("and (%1 LIKE %2)").arg(src.NameUp, Bind(c, QStringLiteral("W"), pattern));
            }
        }
    }
    if (o.NoShowRejected)
        for (const char *mark : {"%НЕКОНДИЦИЯ%", "%[НТВ%", "%<ПТВ>%", "%(БОЙ %"})
            sql << QStringLiteral("and not((%1 LIKE '%2'))").arg(padded, QString::fromUtf8(mark));
    if (o.NoShowVetGoods)
        sql << QStringLiteral("and not((%1 LIKE '%(ВЕТ%'))").arg(padded);

    if (words.Manuf.size() == 1) {
        sql << QStringLiteral("and (%1 LIKE %2)")
                   .arg(src.ManufUp, Bind(c, QStringLiteral("M"), QLatin1Char('%') + words.Manuf[0] + QLatin1Char('%')));
    } else if (words.Manuf.size() > 1) {
        sql << QStringLiteral("and  (");
        for (int i = 0; i < words.Manuf.size(); ++i) {
            if (i > 0)
                sql << QStringLiteral(" or ");
            sql << QStringLiteral("(%1 LIKE %2)")
                       .arg(src.ManufUp, Bind(c, QStringLiteral("M"), QLatin1Char('%') + words.Manuf[i] + QLatin1Char('%')));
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
// half the time; and no index can serve the order. Distinct: Source may give a row more than once.
QStringList SortedIds(const TPriceQueryOptions &o, const QStringList &Source, bool Distinct = false)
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
    return QStringList{QStringLiteral("   select t.id from (select ") + (Distinct ? QStringLiteral("distinct ") : QString()) +
                       columns.join(QStringLiteral(", "))}
           << Source
           << QStringLiteral("   union all select ") + nulls.join(QStringLiteral(", ")) +
                  QStringLiteral(" from rdb$database where 1 = 0) t")
           << QStringLiteral("   order by ") + keys.join(QStringLiteral(", "));
}

// The rows w the word index gives for the index word :IWORD: the names nw with a word that holds it (an
// ending ie of the word starts with it), and the names of the active suppliers' rows whose lists' words are
// not written yet that hold it; then the active suppliers' rows of those names. A row comes once for each
// word of its name that holds the index word, and once more for each row of its name whose supplier's words
// are not written. Outer joins keep this order (the engine would rather read each supplier's rows whole);
// w.id is not null makes them inner.
QStringList IndexedFrom()
{
    return {QStringLiteral("   from (select nw.goodsname from pricelist_search_endings ie"),
            QStringLiteral("         left outer join pricelist_search_names nw on (nw.word = ie.word)"),
            QStringLiteral("         where (ie.ending starting with :IWORD) and (nw.goodsname is not null)"),
            QStringLiteral("      union all select p.goodsname from supplier ps"),
            QStringLiteral("         left outer join pricelist_search p on (p.supplierid = ps.id)"),
            QStringLiteral("         where (ps.sactive = 1) and exists (select 1 from pricelist_search_pending wp where wp.supplierid = ps.id)"),
            QStringLiteral("            and (position(:IWORD in p.nameup) > 0)) nw"),
            QStringLiteral("      left outer join supplier ws on (ws.sactive = 1)"),
            QStringLiteral("      left outer join pricelist_search w on ((w.supplierid = ws.id) and (w.goodsname = nw.goodsname))")};
}

// Whether the word index gives fewer rows for the index word than a search reads through it.
bool FewIndexRows(const TPriceQueryOptions &o)
{
    return !o.IndexWord.isEmpty() && o.IndexWordRows < IndexCap(o);
}

// Whether a search sorted by the goods name alone walks the names that hold its index word in order.
bool WalksNames(const TPriceQueryOptions &o)
{
    return !o.IndexWord.isEmpty() && o.Sort.size() == 1 &&
           QLatin1String(Sortable(o.Sort.first().FieldName).Field) == QLatin1String("GOODSNAME");
}

// The conditions of a search on the search table's rows w, those the word index gives when Indexed.
QStringList SearchWhere(const TPriceQueryOptions &o, TSqlCondition &c, bool Indexed = false)
{
    // The engine tests the conditions in their order: the one that reads SUPPLIER comes last.
    QStringList where{QStringLiteral("   where (w.id is not null)")};
    if (Indexed)
        c.Params.insert(QStringLiteral("IWORD"), o.IndexWord);
    where << RowConditions(o, SearchRows, c)
          << QStringLiteral("      and exists (select 1 from supplier s where (s.id = w.supplierid) and (s.sactive = 1))");
    return where;
}

// The IDs of the search table's rows that pass Where, in the order of Key (a column of the search
// table; empty: the ID alone), ties by ID, in the direction asked. A bounded number of rows in that order
// is walked: through the whole index of Key (Merged false), or through each active supplier's part of its
// supplier-led index (PRICELIST_SEARCH_WALK), and then the last walked row of the supplier whose walk ends
// first is the bound, which every supplier's walk reaches. The walked rows up to the bound pass the
// conditions (sorted, when merged), then the rows after it pass them and are sorted. Merged walks of an
// unfiltered list come in two steps: a short one for the first screen, then one for the rest of the limit.
// So a word matching nothing costs one read of the search table, not a walk through a whole index.
QStringList WalkedIds(const TPriceQueryOptions &o, TSqlCondition &c, const QStringList &Where, const QString &Key,
                      bool Descending, bool Merged)
{
    const QString dir = Descending ? QStringLiteral(" desc") : QString();
    const QString k = Key.isEmpty() ? QStringLiteral("id") : Key;
    const QString wk = QStringLiteral("w.") + k;
    // Enough rows for a first screen of words that one row in fifty has, or for the whole limit of
    // an unfiltered list.
    const bool few = HasWords(o) || o.ShowOnlyNew || o.ShowActionGoods;
    const int walked = o.SortWalk > 0 ? o.SortWalk : few ? 5000 : 20000;
    // Up to the bound b and after it, in the asked order: nulls come first ascending, last descending.
    // The priority price walks by price, whose order it follows without its ties broken the same way:
    // there the bound is the key alone, and the rows of the bound's key come after it.
    QString upToTemplate, afterTemplate;
    if (Merged && k == QLatin1String("priority")) {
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
    // The condition of a template on the bound of alias Bound.
    auto on = [&wk](const QString &Template, const QString &Bound) {
        return QString(Template).arg(wk).replace(QStringLiteral("b."), Bound + QLatin1Char('.'));
    };
    TPriceQueryOptions byKey = o;
    byKey.Sort = {{Key.isEmpty() ? QStringLiteral("ID") : Key, Descending}};
    QString bound, boundAlias = QStringLiteral("b"); // the last bound's derived table and its alias
    QStringList sql;
    if (Merged) {
        c.Params.insert(QStringLiteral("WALKCOLUMN"), k.toUpper());
        c.Params.insert(QStringLiteral("WALKDESC"), Descending ? 1 : 0);
        // An unfiltered list's first screen needs few rows: a short step first (a test's SortWalk stands for
        // it), then the rest of the limit.
        QList<int> walks{walked};
        if (!few)
            walks = o.SortWalk > 0 ? QList<int>{walked, 4 * walked} : QList<int>{1200, walked};
        for (int i = 0; i < walks.size(); ++i) {
            const QString n = QString::number(i + 1), b = QStringLiteral("b") + n, walkedN = QStringLiteral(":WALKED") + n;
            c.Params.insert(walkedN.mid(1), walks[i]);
            const QString previous = bound, previousAlias = boundAlias;
            boundAlias = b;
            // None when no supplier has as many rows as its walk: then every row was walked.
            bound = QStringLiteral("(select first 1 x.%1 k, x.id from pricelist_search_walk(:WALKCOLUMN, :WALKDESC, %3, 1) "
                                   "xw left outer join pricelist_search x on (x.id = xw.id) order by x.%1%2, x.id%2) %4")
                        .arg(k, dir, walkedN, b);
            QStringList rows{QStringLiteral("   from rdb$database")};
            if (i > 0)
                rows << QStringLiteral("      left outer join ") + previous + QStringLiteral(" on (1 = 1)");
            rows << QStringLiteral("      left outer join ") + bound + QStringLiteral(" on (1 = 1)")
                 << QStringLiteral("      left outer join pricelist_search_walk(:WALKCOLUMN, :WALKDESC, %1, 0) pw on (1 = 1)")
                        .arg(walkedN)
                 << QStringLiteral("      left outer join pricelist_search w on (w.id = pw.id)")
                 << Where << QStringLiteral("      and ((%1.id is null) or %2)").arg(b, on(upToTemplate, b));
            if (i > 0) {
                rows << QStringLiteral("      and (%1.id is not null) and %2")
                            .arg(previousAlias, on(afterTemplate, previousAlias));
                sql << QStringLiteral("   union all");
            }
            sql << QStringLiteral("   select p%1.id from (").arg(n) << SortedIds(byKey, rows) << QStringLiteral("   ) p") + n;
        }
    } else {
        const QString order = Key.isEmpty() ? QStringLiteral("id") + dir : Key + dir + QStringLiteral(", id") + dir;
        c.Params.insert(QStringLiteral("WALKED"), walked);
        c.Params.insert(QStringLiteral("WALKEDLAST"), walked - 1);
        bound = QStringLiteral("(select first 1 skip :WALKEDLAST %1 k, id from pricelist_search order by %2) b").arg(k, order);
        sql << QStringLiteral("   select w.id from (select first :WALKED * from pricelist_search order by %1) w").arg(order)
            << Where;
    }
    QStringList rest{QStringLiteral("   from ") + bound, QStringLiteral("      left outer join pricelist_search w on (1 = 1)")};
    rest << Where << QStringLiteral("      and ") + on(afterTemplate, boundAlias);
    sql << QStringLiteral("   union all") << QStringLiteral("   select r.id from (") << SortedIds(byKey, rest)
        << QStringLiteral("   ) r");
    return sql;
}

// Sorted by the quantity ordered: the rows without an ordered quantity (nulls, first ascending, last
// descending) walk the search table by ID; the order's lines are few and sorted.
QStringList QuantityIds(const TPriceQueryOptions &o, TSqlCondition &c, const QStringList &Where)
{
    const bool desc = o.Sort.first().Descending;
    const QString dir = desc ? QStringLiteral(" desc") : QString();
    const QString lines = OrderLines(o.OrderLinesCopied);
    const QString ordered = QStringLiteral("(ob.orderid = :INORDERID) and (ob.quantity is not null)");
    QStringList without = Where;
    without << QStringLiteral("      and not exists (select 1 from %1 ob where (ob.goodsid = w.id) and %2)")
                   .arg(lines.section(QLatin1Char(' '), 0, 0), ordered);
    QStringList with{QStringLiteral("   select q.id from (select w.id, ob.quantity from %1 ob").arg(lines.section(QLatin1Char(' '), 0, 0)),
                     QStringLiteral("      inner join pricelist_search w on (w.id = ob.goodsid)")};
    with << Where << QStringLiteral("      and ") + ordered
         << QStringLiteral("   union all select null, null from rdb$database where 1 = 0) q")
         << QStringLiteral("   order by q.quantity%1, q.id%1").arg(dir);
    QStringList sql;
    const QStringList walked = WalkedIds(o, c, without, QString(), desc, false);
    sql << QStringLiteral("   select x.id from (") << (desc ? with : walked) << QStringLiteral("   ) x")
        << QStringLiteral("   union all") << QStringLiteral("   select y.id from (") << (desc ? walked : with)
        << QStringLiteral("   ) y");
    return sql;
}

// The goods IDs of the search table's rows that pass, in the asked order, ties by ID in the direction
// of the last column; unsorted, as the table holds them. One column with indexes walks them; words lie
// together in the order of a grouped text: there, for a column without indexes and for several columns
// the rows are sorted.
QStringList SearchIds(const TPriceQueryOptions &o, TSqlCondition &c)
{
    if (WalksNames(o)) {
        // The names in order, each with its rows by ID, from the first row on: however many hold the word.
        c.Params.insert(QStringLiteral("IWORD"), o.IndexWord);
        c.Params.insert(QStringLiteral("IDESC"), o.Sort.first().Descending ? 1 : 0);
        return QStringList{QStringLiteral("   select w.id from pricelist_name_walk(:IWORD, :IDESC) nw"),
                           QStringLiteral("      left outer join pricelist_search w on (w.id = nw.id)")}
               << SearchWhere(o, c);
    }
    if (FewIndexRows(o)) {
        // The rows the index gives are few: sorted by any column, unsorted by ID.
        QStringList rows = IndexedFrom();
        if (!o.Sort.isEmpty() && QLatin1String(Sortable(o.Sort.first().FieldName).Field) == QLatin1String("QUANTITY"))
            rows << QStringLiteral("      left outer join %1 ob on ((ob.goodsid = w.id) and (ob.orderid = :INORDERID))")
                        .arg(OrderLines(o.OrderLinesCopied).section(QLatin1Char(' '), 0, 0));
        rows << SearchWhere(o, c, true);
        TPriceQueryOptions byId = o;
        if (byId.Sort.isEmpty())
            byId.Sort = {{QStringLiteral("ID"), false}};
        return SortedIds(byId, rows, true);
    }
    const QStringList where = SearchWhere(o, c);
    if (o.Sort.isEmpty())
        return QStringList{QStringLiteral("   select w.id from pricelist_search w")} << where;
    const TPriceQueryOptions::TSort &first = o.Sort.first();
    const TSortable &column = Sortable(first.FieldName);
    if (o.Sort.size() == 1 && QLatin1String(column.Field) == QLatin1String("QUANTITY"))
        return QuantityIds(o, c, where);
    if (o.Sort.size() > 1 || column.Walk == TWalk::None || (column.Grouped && HasWords(o)))
        return SortedIds(o, QStringList{QStringLiteral("   from pricelist_search w")} << where);
    return WalkedIds(o, c, where, QString::fromLatin1(column.Field).toLower(), first.Descending,
                     column.Walk == TWalk::Merged);
}

} // namespace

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

bool SortedInSearchTable(const QList<TPriceQueryOptions::TSort> &Sort)
{
    if (Sort.isEmpty() || (Sort.size() == 1 && Sort.first().FieldName.trimmed().toUpper() == QLatin1String("QUANTITY")))
        return true;
    for (const TPriceQueryOptions::TSort &s : Sort)
        if (!Sortable(s.FieldName).Search)
            return false;
    return true;
}

TSqlCondition BuildSelect(const TPriceQueryOptions &o)
{
    TSqlCondition c;
    QStringList sql;
    if (o.MaxRecordCount != 0) {
        sql << QStringLiteral("select first :MAXCOUNT");
        c.Params.insert(QStringLiteral("MAXCOUNT"), o.MaxRecordCount);
    } else {
        sql << QStringLiteral("select");
    }
    sql << SelectList();
    c.Params.insert(QStringLiteral("INORDERID"), o.OrderID);

    if (SortedInSearchTable(o.Sort)) {
        // Every row of the search table is current.
        sql.replaceInStrings(QStringLiteral("pricelist.inlastprice,"), QStringLiteral("cast(1 as smallint) inlastprice,"));
        sql << QStringLiteral("from (") << SearchIds(o, c) << QStringLiteral(") u") << FromIdsLines(o.OrderLinesCopied);
        c.Text = sql.join(QLatin1Char('\n'));
        return c;
    }

    QStringList from = FromLines(o.OrderLinesCopied);
    if (FewIndexRows(o)) {
        // The price rows of the goods IDs the word index gives, each once.
        c.Params.insert(QStringLiteral("IWORD"), o.IndexWord);
        QStringList ids{QStringLiteral("from (select distinct w.id")};
        ids << IndexedFrom() << QStringLiteral("   where (w.id is not null)) c")
            << QStringLiteral("   inner join pricelist on (pricelist.id = c.id)");
        from = ids + from.mid(1);
    }
    sql << from << QStringLiteral("where") << QStringLiteral("   (") << QStringLiteral("      (supplier.sactive = 1)")
        << QStringLiteral("      and (pricelist.inlastprice = 1)") << RowConditions(o, PriceListRows, c)
        << QStringLiteral("   )");
    QStringList order;
    for (const TPriceQueryOptions::TSort &s : o.Sort) {
        const QString expression = QString::fromLatin1(Sortable(s.FieldName).Expression);
        order << (s.Descending ? expression + QStringLiteral(" desc") : expression);
    }
    if (!order.isEmpty())
        sql << QStringLiteral("order by ") + order.join(QStringLiteral(", "));
    c.Text = sql.join(QLatin1Char('\n'));
    return c;
}

TSqlCondition BuildOverLimitCount(const TPriceQueryOptions &o)
{
    TSqlCondition c;
    const bool indexed = FewIndexRows(o);
    QStringList sql{QStringLiteral("select count(*) from (select first :OVERLIMIT ") +
                    (indexed ? QStringLiteral("distinct w.id") : QStringLiteral("w.id"))};
    sql << (indexed ? IndexedFrom() : QStringList{QStringLiteral("   from pricelist_search w")})
        << SearchWhere(o, c, indexed) << QStringLiteral(")");
    c.Params.insert(QStringLiteral("OVERLIMIT"), o.MaxRecordCount + 1);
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
    // A wildcard may stand for a blank: such a word may span words of a name.
    QStringList out;
    for (const QString &w : words)
        if (w.size() >= 3 && w.size() <= 150 && !w.contains(QLatin1Char('_')) && !w.contains(QLatin1Char('%')) &&
            !out.contains(w))
            out << w;
    std::stable_sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return out;
}

TSqlCondition BuildWordRowsCount(const QString &Word, int Cap)
{
    QStringList sql{QStringLiteral("select count(*) from (select first :CAP 1 x")};
    sql << IndexedFrom() << QStringLiteral("   where (w.id is not null))");
    return {sql.join(QLatin1Char('\n')), {{QStringLiteral("CAP"), Cap}, {QStringLiteral("IWORD"), Word}}};
}

int IndexCap(const TPriceQueryOptions &o)
{
    // A row read through the index costs some thirty read in the table's order. Unsorted, a word that
    // one row in three hundred holds fills a screen soon; sorted by the name alone, the names are walked
    // whatever the count (it only picks the word). A walk in one column's order (or the ordered rows
    // first) fills a screen from the first rows when the word is common; otherwise every row that
    // passes is sorted.
    if (o.Sort.isEmpty() ||
        (o.Sort.size() == 1 && QLatin1String(Sortable(o.Sort.first().FieldName).Field) == QLatin1String("GOODSNAME")))
        return 2000;
    if (o.Sort.size() == 1) {
        const TSortable &column = Sortable(o.Sort.first().FieldName);
        if (QLatin1String(column.Field) == QLatin1String("QUANTITY") || (column.Walk != TWalk::None && !column.Grouped))
            return 10000;
    }
    return 20000;
}

void ChooseIndexWord(TPriceQueryOptions &o, const std::function<int(const TSqlCondition &)> &Count)
{
    const QStringList words = IndexableWords(o);
    const int cap = IndexCap(o);
    // The longest when none has fewer rows than the cap.
    o.IndexWord = words.value(0);
    o.IndexWordRows = cap;
    for (const QString &w : words) {
        const int rows = Count(BuildWordRowsCount(w, o.IndexWordRows));
        if (rows < o.IndexWordRows) {
            o.IndexWordRows = rows;
            o.IndexWord = w;
            if (rows == 0)
                break;
        }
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

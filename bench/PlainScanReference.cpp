// The price-list window's statement from before the word index, kept as it was (see the header).
#include "PlainScanReference.h"

#include <stdexcept>

namespace PlainScanReference {

using PriceListQuery::TSearchWords;

namespace {

TSearchWords SplitSearchText(const QString &Text);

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

// The rows of Source (lines that read the search table as w and end in its conditions) sorted by the
// asked columns, ties by ID in the direction of the last column. They pass through a union first: the
// engine then sorts records of the ID and the sort columns only, not the search table's whole rows,
// which sorts a common word's rows in about half the time; and no index can serve the order.
QStringList SortedIds(const TPriceQueryOptions &o, const QStringList &Source)
{
    QStringList columns{QStringLiteral("w.id")}, nulls{QStringLiteral("null")}, keys;
    for (int i = 0; i < o.Sort.size(); ++i) {
        const QString k = QStringLiteral("k%1").arg(i + 1);
        const bool id = o.Sort[i].FieldName == QLatin1String("ID"); // a walk by ID alone
        columns << QStringLiteral("w.") +
                       (id ? QStringLiteral("id") : QString::fromLatin1(Sortable(o.Sort[i].FieldName).Field).toLower()) +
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

// The conditions of a search on the search table's rows w.
QStringList SearchWhere(const TPriceQueryOptions &o, TSqlCondition &c)
{
    // The engine tests the conditions in their order: the one that reads SUPPLIER comes last.
    QStringList where{QStringLiteral("   where (w.id is not null)")};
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
            bound = QStringLiteral("(select first 1 x.%1 k, x.id from pricelist_search_walk_plain(:WALKCOLUMN, :WALKDESC, %3, 1) "
                                   "xw left outer join pricelist_search x on (x.id = xw.id) order by x.%1%2, x.id%2) %4")
                        .arg(k, dir, walkedN, b);
            QStringList rows{QStringLiteral("   from rdb$database")};
            if (i > 0)
                rows << QStringLiteral("      left outer join ") + previous + QStringLiteral(" on (1 = 1)");
            rows << QStringLiteral("      left outer join ") + bound + QStringLiteral(" on (1 = 1)")
                 << QStringLiteral("      left outer join pricelist_search_walk_plain(:WALKCOLUMN, :WALKDESC, %1, 0) pw on (1 = 1)")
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

} // namespace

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

    sql << FromLines(o.OrderLinesCopied) << QStringLiteral("where") << QStringLiteral("   (") << QStringLiteral("      (supplier.sactive = 1)")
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

QString WalkProcedure()
{
    return QStringLiteral(R"sql(CREATE OR ALTER PROCEDURE PRICELIST_SEARCH_WALK_PLAIN (
    IN_COLUMN     VARCHAR(31),
    IN_DESCENDING SMALLINT,
    IN_WALKED     INTEGER,
    IN_LASTONLY   SMALLINT)
RETURNS (
    ID INTEGER)
AS
DECLARE VARIABLE V_COLUMN VARCHAR(31);
DECLARE VARIABLE V_SUPPLIER INTEGER;
DECLARE VARIABLE V_TURNED SMALLINT;
DECLARE VARIABLE V_EACH INTEGER;
DECLARE VARIABLE V_ROWS INTEGER;
DECLARE VARIABLE V_SKIP INTEGER;
BEGIN
  V_COLUMN = IIF(IN_COLUMN = 'PRIORITY', 'PRICE', IN_COLUMN);
  SELECT COUNT(*) FROM SUPPLIER WHERE SACTIVE = 1 INTO :V_EACH;
  IF (V_EACH = 0) THEN
    EXIT;
  V_EACH = (MAXVALUE(IN_WALKED, 1) + V_EACH - 1) / V_EACH;
  FOR SELECT ID, IIF(:IN_COLUMN = 'PRIORITY' AND 100 + COALESCE(SPRIORITY, 0) < 0, 1, 0) FROM SUPPLIER WHERE SACTIVE = 1
    INTO :V_SUPPLIER, :V_TURNED DO
  BEGIN
    /* The last row alone, or all the rows (a turned supplier's whole part). */
    V_ROWS = IIF(IN_LASTONLY = 1, 1, IIF(V_TURNED = 1, 2147483647, V_EACH));
    V_SKIP = IIF(IN_LASTONLY = 1, V_EACH - 1, 0);
    IF (IN_LASTONLY = 0 OR V_TURNED = 0) THEN
    BEGIN
      IF (V_COLUMN = 'GOODSNAME' AND IN_DESCENDING = 0) THEN
        FOR SELECT FIRST (:V_ROWS) SKIP (:V_SKIP) ID FROM PRICELIST_SEARCH WHERE SUPPLIERID = :V_SUPPLIER
         ORDER BY SUPPLIERID, GOODSNAME, ID INTO :ID DO SUSPEND;
      ELSE IF (V_COLUMN = 'GOODSNAME' AND IN_DESCENDING = 1) THEN
        FOR SELECT FIRST (:V_ROWS) SKIP (:V_SKIP) ID FROM PRICELIST_SEARCH WHERE SUPPLIERID = :V_SUPPLIER
         ORDER BY SUPPLIERID DESC, GOODSNAME DESC, ID DESC INTO :ID DO SUSPEND;
      ELSE IF (V_COLUMN = 'PRICE' AND IN_DESCENDING = 0) THEN
        FOR SELECT FIRST (:V_ROWS) SKIP (:V_SKIP) ID FROM PRICELIST_SEARCH WHERE SUPPLIERID = :V_SUPPLIER
         ORDER BY SUPPLIERID, PRICE, ID INTO :ID DO SUSPEND;
      ELSE IF (V_COLUMN = 'PRICE' AND IN_DESCENDING = 1) THEN
        FOR SELECT FIRST (:V_ROWS) SKIP (:V_SKIP) ID FROM PRICELIST_SEARCH WHERE SUPPLIERID = :V_SUPPLIER
         ORDER BY SUPPLIERID DESC, PRICE DESC, ID DESC INTO :ID DO SUSPEND;
      ELSE IF (V_COLUMN = 'WLIFE' AND IN_DESCENDING = 0) THEN
        FOR SELECT FIRST (:V_ROWS) SKIP (:V_SKIP) ID FROM PRICELIST_SEARCH WHERE SUPPLIERID = :V_SUPPLIER
         ORDER BY SUPPLIERID, WLIFE, ID INTO :ID DO SUSPEND;
      ELSE IF (V_COLUMN = 'WLIFE' AND IN_DESCENDING = 1) THEN
        FOR SELECT FIRST (:V_ROWS) SKIP (:V_SKIP) ID FROM PRICELIST_SEARCH WHERE SUPPLIERID = :V_SUPPLIER
         ORDER BY SUPPLIERID DESC, WLIFE DESC, ID DESC INTO :ID DO SUSPEND;
      ELSE
        EXCEPTION DB_ERROR 'Нет обхода прайс-листа по ' || COALESCE(IN_COLUMN, 'NULL');
    END
  END
END)sql");
}

} // namespace PlainScanReference

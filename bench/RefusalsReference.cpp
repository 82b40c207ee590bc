// The discrepancy report's statement of the earlier build, kept as it was (see the header).
#include "RefusalsReference.h"

#include "core/Money.h"
#include "core/grid/DBGrid.h"

namespace RefusalsReference {

namespace {
const QString And = QStringLiteral("   and");

// The ticked documents of one kind as rows of TICKED_DOCUMENTS, joined by key (each document once), so that a
// year of documents ticked is read from them rather than tested line by line.
QString TickedJoin(const QString &Field, int Kind, const QList<int> &IDs, TRefusalsStatement &Statement)
{
    for (const int id : IDs)
        Statement.Ticked << qMakePair(Kind, id);
    return QStringLiteral("        inner join ticked_documents ticked on ((ticked.kind = %1) and (ticked.id = %2))")
        .arg(Kind)
        .arg(Field);
}

enum { TickedOrders = 1, TickedNakls = 2 };

// The optional period, point and supplier conditions of one side, each as one line.
QStringList Conditions(const TRefusalsFilter &Filter, const QString &DateField, const QString &PointField,
                       const QStringList &SupplierFields, QVariantMap &Params)
{
    QStringList result;
    if (Filter.DateFrom.isValid()) {
        result << QStringLiteral("      (%1 >= :dat1)").arg(DateField);
        Params.insert(QStringLiteral("dat1"), Filter.DateFrom);
    }
    if (Filter.DateTo.isValid()) {
        result << QStringLiteral("      (%1 <= :dat2)").arg(DateField);
        Params.insert(QStringLiteral("dat2"), Filter.DateTo);
    }
    if (Filter.PointID != 0) {
        result << QStringLiteral("      (%1 = :pointid)").arg(PointField);
        Params.insert(QStringLiteral("pointid"), Filter.PointID);
    }
    if (Filter.SupplierID != 0) {
        for (const QString &field : SupplierFields)
            result << QStringLiteral("      (%1 = :supplierid)").arg(field);
        Params.insert(QStringLiteral("supplierid"), Filter.SupplierID);
    }
    return result;
}

// Appends each condition after a line "   and".
void AddAnded(QStringList &SQL, const QStringList &Conditions)
{
    for (const QString &c : Conditions)
        SQL << And << c;
}

} // namespace

TRefusalsStatement ReportStatement(const TRefusalsFilter &Filter)
{
    TRefusalsStatement st;
    const QString orderBy = SortOrderByClause(Filter.Sort, RefusalsSortFields());
    // Both sides are summed by point, supplier and goods item (their IDs), and only then named: the names
    // are read once per row of the report.
    QStringList sql = {
        "select * from (",
        "select",
        "    table1.pointid,",
        "    points.name pointsname,",
        "    table1.supplierid,",
        "    supplier.name suppliername,",
        "    table1.goodsid,",
        "    pricelist.goodsname goodsname,",
        "    pricelist.manufname manufname,",
        "    table1.oquantity, table1.osum, table1.nquantity, table1.nsum, table1.deltaquantity, table1.deltasum",
        "from",
        "    (",
        "    select",
        "        sides.pointid, sides.supplierid, sides.goodsid,",
        "        sum( sides.oquantity ) oquantity,",
        "        " + MoneySumSql("sides.osumm") + " osum,",
        "        sum( sides.nquantity)  nquantity,",
        "        " + MoneySumSql("sides.nsumm") + " nsum,",
        "        sum( sides.nquantity - sides.oquantity)  deltaquantity,",
        "        " + MoneySumSql("sides.nsumm - sides.osumm") + " deltasum",
        "    from",
        "    (",
        "    select",
    };
    // Ordered side: the lines of the sent parts of the period's orders, each under its own supplier's part.
    sql << (Filter.IgnorePoint ? "        0 pointid," : "        order_summary.pointid,")
        << "        order_body.supplierid,"
        << "        order_body.goodsid,"
        << "        sum( order_body.quantity) oquantity,"
        << "        " + MoneySumSql("order_body.quantity * order_body.price") + " osumm,"
        << "        0 nquantity,"
        << "        0 nsumm"
        << "    from order_summary"
        << "        left outer join order_header on (order_header.orderid = order_summary.id)";
    if (!Filter.OrderIDs.isEmpty())
        sql << TickedJoin(QStringLiteral("order_header.id"), TickedOrders, Filter.OrderIDs, st);
    sql << "        left outer join order_body on (order_body.orderid = order_header.orderid) and "
           "(order_body.supplierid = order_header.supplierid)"
        << "    where"
        << "        ("
        << "            (order_header.statusid > 2)";
    AddAnded(sql, Conditions(Filter, QStringLiteral("order_summary.docdate"), QStringLiteral("order_summary.pointid"),
                             {QStringLiteral("order_header.supplierid"), QStringLiteral("order_body.supplierid")},
                             st.Params));
    sql << "        )"
        << "    group by order_summary.pointid, order_body.supplierid, order_body.goodsid"
        << ""
        // ALL: rows of several points, parts or sides may be equal and must all count.
        << "    UNION ALL"
        << ""
        << "    select";
    // Invoiced side: the chosen orders do not restrict it.
    sql << (Filter.IgnorePoint ? "        0 pointid," : "        nakl_header.pointid,")
        << "        nakl_header.supplierid,"
        << "        nakl_body.goodsid,"
        << "        0 osumm,"
        << "        0 price,"
        << "        sum( nakl_body.quantity)  nquantity,"
        << "        " + MoneySumSql("nakl_body.sumsnds") + " nsumm"
        << "    from nakl_header";
    if (!Filter.NaklIDs.isEmpty())
        sql << TickedJoin(QStringLiteral("nakl_header.id"), TickedNakls, Filter.NaklIDs, st);
    sql << "        left outer join nakl_body on (nakl_header.id = nakl_body.naklid)";
    QStringList invoiced = Conditions(Filter, QStringLiteral("nakl_header.docdate"),
                                      QStringLiteral("nakl_header.pointid"),
                                      {QStringLiteral("nakl_header.supplierid")}, st.Params);
    if (!invoiced.isEmpty()) {
        sql << "    where" << "        (" << invoiced.first();
        AddAnded(sql, invoiced.mid(1));
        sql << "        )";
    }
    sql << "    group by nakl_header.pointid, nakl_header.supplierid, nakl_body.goodsid"
        << "    ) sides"
        << "    group by sides.pointid, sides.supplierid, sides.goodsid"
        << "    ) table1"
        << "    left outer join points on (points.id = table1.pointid)"
        << "    left outer join supplier on (supplier.id = table1.supplierid)"
        << "    left outer join pricelist on (pricelist.id = table1.goodsid)"
        << "where"
        << "    ("
        << "    (supplier.sactive = 1)"
        << "    )"
        << ")";
    if (Filter.OrderedOnly)
        sql << "where (oquantity <>0)";
    // The order applies to the outer select, where the engine keeps it.
    if (!orderBy.isEmpty())
        sql << orderBy;
    st.SQL = sql.join(QLatin1Char('\n'));
    return st;
}

} // namespace RefusalsReference

/*
 * Compares what was ordered with what was invoiced, by receiving point, supplier and goods item,
 * and shows the differences in a grid. The window gathers its date, point and supplier choices and
 * the ticked documents into a TRefusalsFilter, and free functions turn that into a
 * TRefusalsStatement: SQL text, named parameters and the ticked document IDs. The same filter
 * feeds the two tick lists and the report. The ticked IDs are not in the SQL as values: they must
 * be written to TICKED_DOCUMENTS in the transaction that then reads the report. Sorting is done by
 * the server too, so a new sort order means a new build.
 */
#include "receiving/RefusalsFormUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/Money.h"
#include "core/Strings.h"
#include "core/TabOrder.h"
#include "core/Vat.h"
#include "core/grid/DBGridPrinter.h"
#include "core/grid/DBLinksUnit.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/grid/JornalFilter.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBTransactionScope.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TRefusalsForm> RefusalsForm;

namespace {
const QString And = QStringLiteral("   and");

// The ticked documents of one kind as rows of TICKED_DOCUMENTS, joined by key (each document once), so that a
// year of documents ticked is read from them rather than tested line by line.
QString TickedJoin(const QString &Field, int Kind, const QList<int> &IDs, TRefusalsStatement &Statement)
{
    // The IDs are only collected here; the join finds them once WriteTickedDocuments has stored
    // them. As the join is an inner one, a kind without stored rows would empty its side of the
    // report, so callers add it just for a list that is not empty.
    for (const int id : IDs)
        Statement.Ticked << qMakePair(Kind, id);
    return QStringLiteral("        inner join ticked_documents ticked on ((ticked.kind = %1) and (ticked.id = %2))")
        .arg(Kind)
        .arg(Field);
}

// The kind keeps the two sorts of ID apart in one table: order part 7 is stored as (1, 7) and
// invoice 7 as (2, 7), and neither matches the other's join.
enum { TickedOrders = 1, TickedNakls = 2 };

// The optional period, point and supplier conditions of one side, each as one line.
QStringList Conditions(const TRefusalsFilter &Filter, const QString &DateField, const QString &PointField,
                       const QStringList &SupplierFields, QVariantMap &Params)
{
    // An invalid date or a zero ID means no bound, so the result may be empty and the caller must
    // cope with that. The parameter names are fixed: a second call for the other side of a
    // statement puts the same values under the same names.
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
        // The condition is repeated for each field, but all of them refer to the one parameter.
        for (const QString &field : SupplierFields)
            result << QStringLiteral("      (%1 = :supplierid)").arg(field);
        Params.insert(QStringLiteral("supplierid"), Filter.SupplierID);
    }
    return result;
}

// Appends each condition after a line "   and".
void AddAnded(QStringList &SQL, const QStringList &Conditions)
{
    // The where clause must already hold a condition, because the first line added here is an
    // "and".
    for (const QString &c : Conditions)
        SQL << And << c;
}

// These names must be output columns of the report's outer select, where the order by is placed.
// The prices are missing because the server does not know them: they are computed in the data set.
const QStringList SortFields = {"POINTSNAME", "SUPPLIERNAME", "GOODSNAME", "MANUFNAME", "OQUANTITY", "OSUM",
                                "NQUANTITY",  "NSUM",         "DELTAQUANTITY"};
} // namespace

QStringList RefusalsSortFields() { return SortFields; }

// The sent parts of the period's orders, read from the orders (the outer joins keep the engine to that order),
// each with its kept amount; a part without lines is not listed.
TRefusalsStatement RefusalsOrderListStatement(const TRefusalsFilter &Filter)
{
    TRefusalsStatement st;
    // The ID returned is that of the supplier's part (order_header), not of the whole order, so an
    // order with two suppliers gives two entries that are ticked separately. The where conditions
    // on order_header and supplier drop rows for which the outer joins found nothing, as a
    // comparison with null is not true.
    QStringList sql = {
        "select",
        "    order_header.id,",
        "    order_header.orderid,",
        "    supplier.name suppliername,",
        "    order_summary.docnom,",
        "    order_summary.docdate,",
        "    " + MoneySql("order_header.ordersum") + " osum",
        "from order_summary",
        "   left outer join order_header on (order_header.orderid = order_summary.id)",
        "   left outer join supplier on (order_header.supplierid = supplier.id)",
        "where",
        "   (",
        "      (order_header.statusid > 2)",
        "   and",
        "      exists (select 1 from order_body where (order_body.orderid = order_header.orderid)",
        "              and (order_body.supplierid = order_header.supplierid))",
        "   and",
        "      (supplier.sactive =1)",
    };
    AddAnded(sql, Conditions(Filter, QStringLiteral("order_summary.docdate"), QStringLiteral("order_summary.pointid"),
                             {QStringLiteral("order_header.supplierid")}, st.Params));
    sql << "   )"
        << "order by order_summary.docdate, order_summary.docnom";
    st.SQL = sql.join(QLatin1Char('\n'));
    return st;
}

// The invoices of the period with their kept amount (NSUM: the sum of their lines' sums).
TRefusalsStatement RefusalsNaklListStatement(const TRefusalsFilter &Filter)
{
    TRefusalsStatement st;
    // Unlike the orders, an invoice without lines is listed as well. The fixed condition on the
    // supplier comes first, which lets the optional ones follow with "and".
    QStringList sql = {
        "select",
        "    nakl_header.id,",
        "    nakl_header.docnom,",
        "    nakl_header.docdate,",
        "    supplier.name suppliername,",
        "    points.name pointsname,",
        "    " + MoneySql("nakl_header.nsum") + " nsum",
        "from nakl_header",
        "   left outer join points on (points.id = nakl_header.pointid)",
        "   left outer join supplier on (supplier.id = nakl_header.supplierid)",
        "where",
        "     (",
        "      (supplier.sactive =1)",
    };
    AddAnded(sql, Conditions(Filter, QStringLiteral("nakl_header.docdate"), QStringLiteral("nakl_header.pointid"),
                             {QStringLiteral("nakl_header.supplierid")}, st.Params));
    sql << "     )"
        << "order by nakl_header.docdate, nakl_header.docnom";
    st.SQL = sql.join(QLatin1Char('\n'));
    return st;
}

// Each side fills the other side's columns with zeros, the two are stacked and then summed again
// by the same keys. If 10 pieces are ordered for 100.00 and 8 invoiced for 80.00, the rows (10,
// 100, 0, 0) and (0, 0, 8, 80) become one row with the differences -2 and -20. Goods found on one
// side alone still get a row, which a direct join of the two sides would lose or have to treat
// specially.
TRefusalsStatement RefusalsReportStatement(const TRefusalsFilter &Filter)
{
    TRefusalsStatement st;
    const QString orderBy = SortOrderByClause(Filter.Sort, SortFields);
    // Both sides are summed by point, supplier and goods item (their IDs), and only then named: the names
    // are read once per row of the report. Each side's sums are exact decimals, rounded line by line once;
    // the rows of both sides are added up as they are and made doubles once per row of the report.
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
        "        cast(sum(sides.osumm) as double precision) osum,",
        "        sum( sides.nquantity)  nquantity,",
        "        cast(sum(sides.nsumm) as double precision) nsum,",
        "        sum( sides.nquantity - sides.oquantity)  deltaquantity,",
        "        cast(sum(sides.nsumm - sides.osumm) as double precision) deltasum",
        "    from",
        "    (",
        "    select",
    };
    // Ordered side: the lines of the sent parts of the period's orders, each under its own supplier's part.
    sql << (Filter.IgnorePoint ? "        0 pointid," : "        order_summary.pointid,")
        << "        order_body.supplierid,"
        << "        order_body.goodsid,"
        << "        sum( order_body.quantity) oquantity,"
        << "        " + MoneyDecimalSumSql("order_body.quantity * order_body.price") + " osumm,"
        << "        0 nquantity,"
        << "        cast(0 as numeric(18, 2)) nsumm"
        << "    from order_summary"
        << "        left outer join order_header on (order_header.orderid = order_summary.id)";
    // With no order ticked the join is left out and the whole period counts. It has to stand after
    // order_header, whose ID it uses, and before the lines, so that they are read for the ticked
    // parts alone.
    if (!Filter.OrderIDs.isEmpty())
        sql << TickedJoin(QStringLiteral("order_header.id"), TickedOrders, Filter.OrderIDs, st);
    // Both keys are needed: joined by orderid alone, an order with two supplier parts would count
    // each of its lines twice. A part without lines yields a row with a null supplier, which the
    // final condition on supplier.sactive removes.
    sql << "        left outer join order_body on (order_body.orderid = order_header.orderid) and "
           "(order_body.supplierid = order_header.supplierid)"
        << "    where"
        << "        ("
        << "            (order_header.statusid > 2)";
    // The supplier is tested on the part and on its lines, though the join makes the two equal
    // where a line exists.
    AddAnded(sql, Conditions(Filter, QStringLiteral("order_summary.docdate"), QStringLiteral("order_summary.pointid"),
                             {QStringLiteral("order_header.supplierid"), QStringLiteral("order_body.supplierid")},
                             st.Params));
    // The grouping stays by point even when the select gives 0 for it. Two points that ordered 5
    // and 2 of an item then give two rows with point 0, and the grouping over both sides adds them
    // up to 7.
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
        << "        0 oquantity,"
        << "        cast(0 as numeric(18, 2)) osumm,"
        << "        sum( nakl_body.quantity)  nquantity,"
        << "        " + MoneyDecimalSumSql("nakl_body.sumsnds") + " nsumm"
        << "    from nakl_header";
    if (!Filter.NaklIDs.isEmpty())
        sql << TickedJoin(QStringLiteral("nakl_header.id"), TickedNakls, Filter.NaklIDs, st);
    sql << "        left outer join nakl_body on (nakl_header.id = nakl_body.naklid)";
    // The names dat1, dat2, pointid and supplierid occur on both sides of the union, and this call
    // stores the same values again, so each name has one value for the whole statement.
    QStringList invoiced = Conditions(Filter, QStringLiteral("nakl_header.docdate"),
                                      QStringLiteral("nakl_header.pointid"),
                                      {QStringLiteral("nakl_header.supplierid")}, st.Params);
    // This side has no fixed condition, so the where clause exists only if a filter is set, and
    // its first condition goes in without an "and". With no filter and nothing ticked, the
    // invoices of the whole table are summed.
    if (!invoiced.isEmpty()) {
        sql << "    where" << "        (" << invoiced.first();
        AddAnded(sql, invoiced.mid(1));
        sql << "        )";
    }
    // The supplier's active flag is tested after the summing, once per supplier row rather than
    // per line. Points and goods are joined loosely: an item absent from pricelist keeps its row,
    // with an empty name.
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
    // Tested on the finished sums: an item with 8 invoiced and 0 ordered is dropped, while one
    // with 10 ordered and 0 invoiced stays.
    if (Filter.OrderedOnly)
        sql << "where (oquantity <>0)";
    // The order applies to the outer select, where the engine keeps it.
    if (!orderBy.isEmpty())
        sql << orderBy;
    st.SQL = sql.join(QLatin1Char('\n'));
    return st;
}

// Replaces the contents of the table with the statement's ticks. The transaction must already be
// started and must be the one the report is opened in, since uncommitted rows are visible there
// alone. With nothing ticked the table is just emptied.
void WriteTickedDocuments(TIBTransaction &Transaction, const TRefusalsStatement &Statement)
{
    TIBQuery q(Transaction.DefaultDatabase(), &Transaction);
    q.SetSQL(QStringLiteral("delete from TICKED_DOCUMENTS"));
    q.ExecSQL();
    QList<QPair<int, int>> rows;
    // A repeated pair is stored once: two equal rows would match the same document twice in the
    // join and double its sums.
    QSet<QPair<int, int>> seen;
    for (const QPair<int, int> &row : Statement.Ticked)
        if (!seen.contains(row)) {
            seen.insert(row);
            rows << row;
        }
    // Many rows a statement, bound; the statement of a full group is prepared once.
    constexpr int Group = 100;
    QString preparedFor;
    for (qsizetype start = 0; start < rows.size(); start += Group) {
        const int count = int(std::min<qsizetype>(Group, rows.size() - start));
        QStringList selects;
        // Each row is a select from rdb$database, Firebird's one-row table, joined by union all,
        // so that one insert carries many rows. The casts give the parameters a type, which a bare
        // parameter in a select list does not have.
        for (int i = 0; i < count; ++i)
            selects << QStringLiteral("select cast(:K%1 as smallint), cast(:I%1 as integer) from rdb$database").arg(i);
        const QString sql = QStringLiteral("insert into TICKED_DOCUMENTS (KIND, ID)\n") +
                            selects.join(QStringLiteral("\nunion all\n"));
        // The text depends on the number of rows alone. 250 rows go as groups of 100, 100 and 50:
        // the second reuses the prepared statement, and the shorter last one is prepared anew.
        if (sql != preparedFor) {
            q.SetSQL(sql);
            q.Prepare();
            preparedFor = sql;
        }
        for (int i = 0; i < count; ++i) {
            q.ParamByName(QStringLiteral("K%1").arg(i)).SetAsInteger(rows[start + i].first);
            q.ParamByName(QStringLiteral("I%1").arg(i)).SetAsInteger(rows[start + i].second);
        }
        q.ExecSQL();
    }
}

// ---------------------------------------------------------------- window

namespace {
// A date edit whose minimum, shown blank, stands for no bound.
QDateEdit *NewDateEdit(QWidget *Parent, const char *Name)
{
    QDateEdit *edit = NewDatePicker(Parent, Name);
    // The text is a space because Qt takes an empty special value text as none and would show the
    // minimum date itself.
    edit->setSpecialValueText(QStringLiteral(" "));
    return edit;
}

QPushButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *button = new QPushButton(Caption, Parent);
    button->setObjectName(QLatin1String(Name));
    return button;
}

// Ticking does not start a build: the ticks are read when the report is next built.
void SetAllChecked(QListWidget *List, bool Checked)
{
    for (int i = 0; i < List->count(); ++i)
        List->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

// Returns the IDs that FillList stored in the items. An empty result means no restriction for the
// report, so unticking everything gives the same report as ticking nothing.
QList<int> CheckedIDs(const QListWidget *List)
{
    QList<int> ids;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            ids << List->item(i)->data(Qt::UserRole).toInt();
    return ids;
}

void BindStatement(TIBDataSet *DataSet, const TRefusalsStatement &Statement)
{
    // The text is set before the parameters, which are looked up by the names it contains. The
    // statement's ticks are not bound here; they reach the query through the table.
    DataSet->SelectSQL = Statement.SQL;
    for (auto it = Statement.Params.begin(); it != Statement.Params.end(); ++it)
        DataSet->ParamByName(it.key()).SetValue(it.value());
}
} // namespace

// Turns the blank state of the edit into an invalid date, for which Conditions adds no bound.
QDate TRefusalsForm::DateOf(const QDateEdit *Edit) { return Edit->date() == Edit->minimumDate() ? QDate() : Edit->date(); }

TRefusalsForm::TRefusalsForm(QWidget *Owner) : QWidget(Owner, Qt::Window)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("RefusalsForm"));
    // Closing the window deletes it, so it has to be created with new, and its layout is saved in
    // the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Расхождения"));
    resize(1000, 600);
    // Holds FillLists back while the controls are being set up; FormShow clears it when the
    // filters have their first values.
    Loading = true;

    // The report has a transaction of its own because each build rolls it back and starts it
    // again, which would disturb the other reads if it were IBTransactionRead. It also stays open
    // while the grid shows the result.
    FReportTransaction = std::make_unique<TIBTransaction>(&DBModule->IBDatabase,
                                                          TIBTransactionScope::SnapshotReadParams());
    IBQueryReport = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    IBQueryReport->SetSelectTransaction(FReportTransaction.get());
    for (const char *field : {"OPRICE", "NPRICE", "DELTAPRICE"})
        IBQueryReport->AddCalcField(QLatin1String(field), TFieldType::Float);
    // Prices are averages, sum divided by quantity, with 0 for a quantity of 0. An order of 8 for
    // 100 gives 12.5 and an invoice of 7 for 105 gives 15, so the difference is 2.5. Goods that
    // were invoiced but not ordered have an order price of 0, so their whole invoice price counts
    // as the difference.
    IBQueryReport->OnCalcFields = [](TIBDataSet &ds) {
        const auto price = [&ds](const char *sum, const char *quantity) {
            const qlonglong q = ds.FieldByName(QLatin1String(quantity)).AsInt64();
            return q != 0 ? RoundFrac(100, ds.FieldByName(QLatin1String(sum)).AsFloat() / q) : 0.0;
        };
        const double o = price("OSUM", "OQUANTITY");
        const double n = price("NSUM", "NQUANTITY");
        ds.FieldByName(QStringLiteral("OPRICE")).SetAsFloat(o);
        ds.FieldByName(QStringLiteral("NPRICE")).SetAsFloat(n);
        // Rounded once more, as subtracting decimal fractions in binary leaves a residue: 0.3 -
        // 0.1 gives 0.19999999999999998.
        ds.FieldByName(QStringLiteral("DELTAPRICE")).SetAsFloat(RoundFrac(100, n - o));
    };

    auto *layout = new QVBoxLayout(this);
    auto *filters = new QGridLayout;
    DateTimePicker1 = NewDateEdit(this, "DateTimePicker1");
    DateTimePicker2 = NewDateEdit(this, "DateTimePicker2");
    DBLookupComboBoxPoints = new QComboBox(this);
    DBLookupComboBoxPoints->setObjectName(QStringLiteral("DBLookupComboBoxPoints"));
    DBLookupComboBoxSuppliers = new QComboBox(this);
    DBLookupComboBoxSuppliers->setObjectName(QStringLiteral("DBLookupComboBoxSuppliers"));
    SpeedButtonClearPoint = new QToolButton(this);
    SpeedButtonClearPoint->setText(QStringLiteral("X"));
    SpeedButtonClearSupplier = new QToolButton(this);
    SpeedButtonClearSupplier->setText(QStringLiteral("X"));
    CheckBoxOrderedOnly = new QCheckBox(QStringLiteral("Только товары из заказов"), this);
    CheckBoxOrderedOnly->setObjectName(QStringLiteral("CheckBoxOrderedOnly"));
    CheckBoxIgnorePoint = new QCheckBox(QStringLiteral("Не учитывать получателя в накладной"), this);
    CheckBoxIgnorePoint->setObjectName(QStringLiteral("CheckBoxIgnorePoint"));

    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Период с"), this));
    period->addWidget(DateTimePicker1);
    period->addWidget(new QLabel(QStringLiteral("по"), this));
    period->addWidget(DateTimePicker2);
    period->addStretch();
    filters->addLayout(period, 0, 0, 1, 3);
    filters->addWidget(new QLabel(QStringLiteral("Получатель:"), this), 1, 0);
    filters->addWidget(DBLookupComboBoxPoints, 1, 1);
    filters->addWidget(SpeedButtonClearPoint, 1, 2);
    filters->addWidget(new QLabel(QStringLiteral("Поставщик:"), this), 2, 0);
    filters->addWidget(DBLookupComboBoxSuppliers, 2, 1);
    filters->addWidget(SpeedButtonClearSupplier, 2, 2);
    filters->addWidget(CheckBoxOrderedOnly, 3, 0, 1, 3);
    filters->addWidget(CheckBoxIgnorePoint, 4, 0, 1, 3);
    filters->setColumnStretch(1, 1);

    auto *lists = new QGridLayout;
    CheckListBoxOrders = new QListWidget(this);
    CheckListBoxOrders->setObjectName(QStringLiteral("CheckListBoxOrders"));
    CheckListBoxNakl = new QListWidget(this);
    CheckListBoxNakl->setObjectName(QStringLiteral("CheckListBoxNakl"));
    ButtonCheckOrders = NewButton(this, "ButtonCheckOrders", QStringLiteral("Отметить все"));
    ButtonUncheckOrders = NewButton(this, "ButtonUncheckOrders", QStringLiteral("Снять все"));
    ButtonCheckNakl = NewButton(this, "ButtonCheckNakl", QStringLiteral("Отметить все"));
    ButtonUncheckNakl = NewButton(this, "ButtonUncheckNakl", QStringLiteral("Снять все"));
    lists->addWidget(new QLabel(QStringLiteral("Заказы:"), this), 0, 0);
    lists->addWidget(CheckListBoxOrders, 1, 0, 1, 2);
    lists->addWidget(ButtonCheckOrders, 2, 0);
    lists->addWidget(ButtonUncheckOrders, 2, 1);
    lists->addWidget(new QLabel(QStringLiteral("Накладные:"), this), 0, 2);
    lists->addWidget(CheckListBoxNakl, 1, 2, 1, 2);
    lists->addWidget(ButtonCheckNakl, 2, 2);
    lists->addWidget(ButtonUncheckNakl, 2, 3);

    auto *top = new QHBoxLayout;
    top->addLayout(filters, 1);
    top->addLayout(lists, 2);
    layout->addLayout(top);

    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->MultiSort = true;
    const QList<QPair<QString, QString>> columns = {
        {"POINTSNAME", "Получатель"},
        {"SUPPLIERNAME", "Поставщик"},
        {"GOODSNAME", "Товар"},
        {"MANUFNAME", "Производитель"},
        {"OQUANTITY", "Заказ количество"},
        {"OSUM", "Заказ сумма"},
        {"OPRICE", "Заказ цена"},
        {"NQUANTITY", "Накладная количество"},
        {"NSUM", "Накладная сумма"},
        {"NPRICE", "Накладная цена"},
        {"DELTAPRICE", "Расхождения в цене"},
        {"DELTAQUANTITY", "Расхождения в количестве"},
    };
    for (const auto &[field, title] : columns) {
        TDBGridColumn &c = DBGridEh1->AddColumn(field, title, 90);
        // Nine of the twelve columns can be sorted by clicking the title; the three computed
        // prices cannot.
        c.TitleButton = SortFields.contains(field);
    }
    DBGridEh1->SetMoneyColumns({"OSUM", "OPRICE", "NSUM", "NPRICE", "DELTAPRICE"});
    DBGridEh1->SetDataSet(IBQueryReport);
    // Any difference colours the cells of the whole row, and the differing cell itself is also red
    // and bold. With a quantity difference of 0 and a price difference of 2.5, the row is
    // highlighted but just DELTAPRICE turns red.
    DBGridEh1->OnGetCellParams = [](TDBGrid &grid, int row, const TDBGridColumn &column, TCellParams &params) {
        const bool quantity = grid.FieldValue(row, QStringLiteral("DELTAQUANTITY")).toLongLong() != 0;
        const bool price = grid.FieldValue(row, QStringLiteral("DELTAPRICE")).toDouble() != 0;
        if (quantity || price)
            params.Background = QColor(255, 204, 0);
        if ((column.FieldName == QLatin1String("DELTAPRICE") && price) ||
            (column.FieldName == QLatin1String("DELTAQUANTITY") && quantity)) {
            params.TextColor = Qt::red;
            params.Font.setBold(true);
        }
    };
    ActionClose = new QAction(QStringLiteral("Закрыть"), this);
    ActionGridSetUp = new QAction(QStringLiteral("Настройка видимости колонок"), this);
    DBGridEh1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGridEh1->addActions({ActionClose, ActionGridSetUp});
    layout->addWidget(DBGridEh1, 1);

    auto *buttons = new QHBoxLayout;
    ButtonBuild = NewButton(this, "ButtonBuild", QStringLiteral("Сформировать"));
    ButtonPrint = NewButton(this, "ButtonPrint", QStringLiteral("Печать"));
    ButtonClose = NewButton(this, "ButtonClose", QStringLiteral("Закрыть"));
    buttons->addWidget(ButtonBuild);
    buttons->addWidget(ButtonPrint);
    buttons->addStretch();
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);

    connect(ButtonBuild, &QPushButton::clicked, this, &TRefusalsForm::BuildReport);
    connect(ButtonPrint, &QPushButton::clicked, this, [this] { TDBGridPrinter(DBGridEh1).Preview(this); });
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ActionClose, &QAction::triggered, this, &QWidget::close);
    connect(ActionGridSetUp, &QAction::triggered, this, [this] { ShowGridSetup(DBGridEh1); });
    // A new sort order runs the full build, so filters and ticks changed since the last one take
    // effect at the same time.
    connect(DBGridEh1, &TDBGrid::SortMarkingChanged, this, &TRefusalsForm::BuildReport);
    connect(ButtonCheckOrders, &QPushButton::clicked, this, [this] { SetAllChecked(CheckListBoxOrders, true); });
    connect(ButtonUncheckOrders, &QPushButton::clicked, this, [this] { SetAllChecked(CheckListBoxOrders, false); });
    connect(ButtonCheckNakl, &QPushButton::clicked, this, [this] { SetAllChecked(CheckListBoxNakl, true); });
    connect(ButtonUncheckNakl, &QPushButton::clicked, this, [this] { SetAllChecked(CheckListBoxNakl, false); });
    // The dates and the two combo boxes reload the lists because the list statements depend on
    // them. The two check boxes affect the report alone and wait for the next build.
    for (QDateEdit *edit : {DateTimePicker1, DateTimePicker2})
        connect(edit, &QDateEdit::dateChanged, this, &TRefusalsForm::FillLists);
    for (QComboBox *box : {DBLookupComboBoxPoints, DBLookupComboBoxSuppliers})
        connect(box, &QComboBox::currentIndexChanged, this, &TRefusalsForm::FillLists);
    // Clearing the selection changes the index to -1, which reloads the lists through the
    // connection above, and Filter reads it as no point.
    connect(SpeedButtonClearPoint, &QToolButton::clicked, this, [this] { DBLookupComboBoxPoints->setCurrentIndex(-1); });
    connect(SpeedButtonClearSupplier, &QToolButton::clicked, this,
            [this] { DBLookupComboBoxSuppliers->setCurrentIndex(-1); });

    // Done last, when the columns exist. A failure is logged and the window opens with the columns
    // as added above.
    try {
        DBGridEh1->RestoreLayout(objectName());
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(QStringLiteral("RefusalsFormUnit"), QStringLiteral("FormCreate"), DBErrorText(e));
    }
}

// The transaction is a member and is destroyed before the child objects, so IBQueryReport would
// outlive it and has to be detached from it here.
TRefusalsForm::~TRefusalsForm()
{
    // An exception leaving a destructor would end the program, so a failed save is just logged.
    // The handler can use GlobalVars unchecked, since nothing in the try block runs without it.
    try {
        if (GlobalVars)
            DBGridEh1->SaveLayout(objectName());
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(QStringLiteral("RefusalsFormUnit"), QStringLiteral("FormClose"), DBErrorText(e));
    }
    // The global pointer is cleared only if it refers to this window, so that another one opened
    // meanwhile stays reachable.
    if (RefusalsForm == this)
        RefusalsForm = nullptr;
    // The data set lets go of the report's transaction before it ends.
    IBQueryReport->SetSelectTransaction(nullptr);
}

void TRefusalsForm::ShowError(const std::exception &e) { Dialogs::ShowError(DBErrorText(e), this); }

void TRefusalsForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event comes each time the window is shown again, but the combos and default dates are
    // set just once, so the user's choices survive hiding.
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TRefusalsForm::FormShow()
{
    // Both lookups share one try: if the points fail, the suppliers are not read either. The error
    // is shown, and the window goes on with the dates and lists.
    try {
        FillLookupCombo(DBLookupComboBoxPoints, &DBModule->IBDatabase, &DBModule->IBTransactionRead,
                        QStringLiteral("select ID, NAME \nfrom POINTS\norder by NAME"));
        FillLookupCombo(DBLookupComboBoxSuppliers, &DBModule->IBDatabase, &DBModule->IBTransactionRead,
                        QStringLiteral("select ID, NAME\nfrom SUPPLIER\nwhere (SACTIVE = 1 )\norder by NAME"));
    } catch (const std::exception &e) {
        ShowError(e);
    }
    // The dates are set while Loading is still true, so their change signals do nothing and the
    // lists are read once, below. The period starts without a lower bound and ends today.
    DateTimePicker1->setDate(DateTimePicker1->minimumDate());
    DateTimePicker2->setDate(QDate::currentDate());
    // Must come before the call, because FillLists returns at once while Loading is set.
    Loading = false;
    FillLists();
}

TRefusalsFilter TRefusalsForm::Filter() const
{
    TRefusalsFilter f;
    f.DateFrom = DateOf(DateTimePicker1);
    f.DateTo = DateOf(DateTimePicker2);
    // An index of -1 means nothing is chosen and becomes 0, the value for which no condition is
    // added.
    f.PointID = DBLookupComboBoxPoints->currentIndex() >= 0 ? DBLookupComboBoxPoints->currentData().toInt() : 0;
    f.SupplierID =
        DBLookupComboBoxSuppliers->currentIndex() >= 0 ? DBLookupComboBoxSuppliers->currentData().toInt() : 0;
    f.OrderedOnly = CheckBoxOrderedOnly->isChecked();
    f.IgnorePoint = CheckBoxIgnorePoint->isChecked();
    f.OrderIDs = CheckedIDs(CheckListBoxOrders);
    f.NaklIDs = CheckedIDs(CheckListBoxNakl);
    // Markers left on the computed prices by a stored layout do not sort.
    for (const TSortField &s : DBGridEh1->ColumnSortMarkers())
        if (SortFields.contains(s.FieldName, Qt::CaseInsensitive))
            f.Sort << s;
    return f;
}

// Reads a list statement and shows one entry per row; SumField names the amount column, which
// differs between orders and invoices. If the query fails to open, the old entries stay.
void TRefusalsForm::FillList(QListWidget *List, const TRefusalsStatement &Statement, const QString &SumField)
{
    TIBQuery q(&DBModule->IBDatabase, &DBModule->IBTransactionRead);
    q.SetSQL(Statement.SQL);
    for (auto it = Statement.Params.begin(); it != Statement.Params.end(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    q.Open();
    // The old items go only once the new ones have been read.
    QList<QListWidgetItem *> items;
    const TFormatSettings &fs = FormatSettings();
    for (; !q.Eof(); q.Next()) {
        auto *item = new QListWidgetItem(fs.MoneyToStr(q.FieldByName(SumField).AsFloat()) +
                                         QStringLiteral(" руб.") + QStringLiteral(" №:") +
                                         QString::number(q.FieldByName(QStringLiteral("DOCNOM")).AsInteger()) +
                                         QStringLiteral(" от ") + fs.DateToStr(q.FieldByName(QStringLiteral("DOCDATE")).AsDate()) +
                                         QLatin1Char(' ') + Trim(q.FieldByName(QStringLiteral("SUPPLIERNAME")).AsString()));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Qt draws a check box for an item only after a check state has been set, so the unticked
        // state is set explicitly.
        item->setCheckState(Qt::Unchecked);
        // Kept for CheckedIDs; it must be the same ID that the report's ticked join compares with.
        item->setData(Qt::UserRole, q.FieldByName(QStringLiteral("ID")).AsInteger());
        items << item;
    }
    // The ticks go with the old items. After a change of date, point or supplier nothing is
    // ticked, and the next report covers all documents that match the filter until some are ticked
    // again.
    List->clear();
    for (QListWidgetItem *item : items)
        List->addItem(item);
}

void TRefusalsForm::FillLists()
{
    if (Loading)
        return;
    // Read once, so that both lists are filled for the same period, point and supplier.
    const TRefusalsFilter f = Filter();
    const QList<std::tuple<QListWidget *, TRefusalsStatement, QString>> lists = {
        {CheckListBoxOrders, RefusalsOrderListStatement(f), QStringLiteral("OSUM")},
        {CheckListBoxNakl, RefusalsNaklListStatement(f), QStringLiteral("NSUM")},
    };
    // Errors are collected so that one failed list does not keep the other from loading, and they
    // are shown after the block, when the busy guard has ended.
    QStringList failures;
    {
        const TBusyLoad busy(this);
        for (const auto &[list, statement, sum] : lists) {
            try {
                FillList(list, statement, sum);
            } catch (const std::exception &e) {
                failures << DBErrorText(e);
            }
        }
    }
    for (const QString &failure : std::as_const(failures))
        Dialogs::ShowError(failure, this);
}

void TRefusalsForm::BuildReport() { BuildReportOf(&RefusalsReportStatement); }

// Takes the function that makes the statement, so the steps of a build do not depend on which
// report it is. The transaction is left open after a success and is ended by the next build.
void TRefusalsForm::BuildReportOf(TRefusalsStatement (*Statement)(const TRefusalsFilter &))
{
    try {
        const TBusyLoad busy(this);
        // The data set is closed before the transaction it reads in is ended.
        IBQueryReport->Close();
        // The first build finds no transaction to end. Later ones roll back, which discards the
        // ticks written for the previous report; nothing in this transaction is meant to be kept.
        if (FReportTransaction->InTransaction())
            FReportTransaction->Rollback();
        const TRefusalsStatement statement = Statement(Filter());
        FReportTransaction->StartTransaction();
        // Has to come between starting the transaction and opening the query, whose joins read
        // these rows.
        WriteTickedDocuments(*FReportTransaction, statement);
        BindStatement(IBQueryReport, statement);
        IBQueryReport->Open();
    } catch (const std::exception &e) {
        // A failed build leaves the grid without data rather than with half a result. The busy
        // guard has already ended here, as it belongs to the try block, so the message appears
        // without it.
        IBQueryReport->Close();
        ShowError(e);
    }
}

/*
 * Produces the printed form of one order in two stages: the data is read into memory first, then
 * the layout engine draws it through band callbacks. Prepare reads the title row, then either one
 * list of lines or one list per supplier part, and flattens them into a single row list. The
 * callbacks index that list and write the running number and sums back into the object's public
 * fields. The order, supplier, sort and grouping fields must therefore be set before Prepare or
 * Preview is called. Records are looked up by upper-case field names, because QVariantMap keys are
 * case sensitive.
 */
#include "orders/PFOrderUnit.h"

#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/Money.h"
#include "core/Strings.h"
#include "core/report/BandedReport.h"
#include "core/report/ReportPainter.h"

#include <QDateTime>
#include <memory>
#include <stdexcept>

TPFOrder *PFOrder = nullptr;

namespace {

// The inner join means that an order whose pointid has no match in points returns no row at all;
// Prepare then works with an empty Summary.
const QString OrderSummarySQL = QStringLiteral(
    "select\n"
    "    order_summary.id,\n"
    "    order_summary.docnom,\n"
    "    order_summary.docdate,\n"
    "    order_summary.comment,\n"
    "    order_summary.pointid,\n"
    "    points.name pointname\n"
    "from order_summary\n"
    "   inner join points on (order_summary.pointid = points.id)\n"
    "where ( order_summary.id = :OrderID)");

// The outer parenthesis of the where clause stays open here: Prepare appends the supplier
// condition when there is one and then closes it. The left join keeps a part whose supplier record
// is missing, which prints with a blank name. Without an order by, the sections come in whatever
// order the database returns.
const QString HeadersSQL = QStringLiteral(
    "  select\n"
    "    order_header.id,\n"
    "    order_header.orderid,\n"
    "    order_header.statusid,\n"
    "    order_header.supplierid,\n"
    "    supplier.name suppliername,\n"
    "    order_header.comment\n"
    "from order_header\n"
    "   left outer join supplier on (order_header.supplierid = supplier.id)\n"
    "where\n"
    "   (\n"
    "      (order_header.orderid = :orderid)");

// Left open like HeadersSQL; OpenBody adds the rest. The left join keeps lines whose goods are
// absent from pricelist, with NULL names, so their sums still count.
const QString BodySQL = QStringLiteral(
    "select\n"
    "    order_body.id,\n"
    "    order_body.orderid,\n"
    "    order_body.supplierid,\n"
    "    order_body.goodsid,\n"
    "    pricelist.goodsname,\n"
    "    pricelist.manufname,\n"
    "    pricelist.packing,\n"
    "    pricelist.wlife,\n"
    "    order_body.quantity,\n"
    "    order_body.price,\n"
    "    (order_body.quantity * order_body.price ) ordersum,\n"
    "    order_body.squantity,\n"
    "    order_body.sprice,\n"
    "    (order_body.squantity * order_body.sprice ) orderssum\n"
    "from order_body\n"
    "   left outer join pricelist on (order_body.goodsid = pricelist.id)\n"
    "where\n"
    "   (\n"
    "      (order_body.orderid = :orderid)");

struct TColumn {
    QString Title;
    // The widths must fill the page exactly: 10 + 72 + 45 + 20 + 15 + 22.6 = 184.6. Widening one
    // column means narrowing another.
    double Width; // mm
    Qt::Alignment Align;
};

// A4 portrait with 12.7 mm margins leaves 184.6 mm.
const QList<TColumn> Columns = {
    {QStringLiteral("№"), 10, Qt::AlignRight},
    {QStringLiteral("Наименование"), 72, Qt::AlignLeft},
    {QStringLiteral("Производитель"), 45, Qt::AlignLeft},
    {QStringLiteral("Цена"), 20, Qt::AlignRight},
    {QStringLiteral("Кол-во"), 15, Qt::AlignRight},
    {QStringLiteral("Сумма"), 22.6, Qt::AlignRight},
};

constexpr double RowHeight = 5;
const TReportFont LineFont{QStringLiteral("Arial"), 9, false, false};
const TReportFont Bold10{QStringLiteral("Arial"), 10, true, false};
const TReportFont Plain10{QStringLiteral("Arial"), 10, false, false};
const TReportFont Bold12{QStringLiteral("Arial"), 12, true, false};
const TReportFont Bold14{QStringLiteral("Arial"), 14, true, false};
const TReportFont Plain14{QStringLiteral("Arial"), 14, false, false};

// NULL gives an empty cell, so a missing price can be told from a price of zero.
QString Money(const QVariant &v) { return v.isNull() ? QString() : FormatSettings().MoneyToStr(v.toDouble()); }

QString Rubles(double sum) { return FormatSettings().MoneyToStr(sum) + QStringLiteral(" Руб."); }

std::vector<QVariantMap> ReadRows(const QString &sql, const QVariantMap &params)
{
    return DBModule->ReadRows(sql, params, "Заказ не прочитан");
}

// Draws the framed title row at the given height, using the same Columns widths as the detail
// cells so that both line up. Returns the lower edge of the row.
double ColumnTitles(TBandContent &band, double top)
{
    double x = 0;
    for (const TColumn &c : Columns) {
        TReportItem &cell = band.AddText(QRectF(x, top, c.Width, RowHeight), c.Title, Bold10, Qt::AlignCenter);
        cell.Frame = FrameAll;
        x += c.Width;
    }
    return top + RowHeight;
}

} // namespace

TPFOrder::TPFOrder(QObject *Owner) : QObject(Owner)
{
    setObjectName(QStringLiteral("PFOrder"));
}

TPFOrder::~TPFOrder()
{
    // Clears the global only if it points to this object, so destroying another instance leaves it
    // intact.
    if (PFOrder == this)
        PFOrder = nullptr;
}

namespace {
// The sortable line columns and what they stand for in the line statements.
const QList<QPair<QString, QString>> SortColumns = {
    {QStringLiteral("GOODSNAME"), QStringLiteral("pricelist.goodsname")},
    {QStringLiteral("MANUFNAME"), QStringLiteral("pricelist.manufname")},
    {QStringLiteral("PACKING"), QStringLiteral("pricelist.packing")},
    {QStringLiteral("QUANTITY"), QStringLiteral("order_body.quantity")},
    {QStringLiteral("PRICE"), QStringLiteral("order_body.price")},
    {QStringLiteral("WLIFE"), QStringLiteral("pricelist.wlife")},
    {QStringLiteral("ORDSUM"), QStringLiteral("(order_body.price * order_body.quantity)")},
    {QStringLiteral("GOODSCODE"), QStringLiteral("pricelist.goodscode")},
};
} // namespace

QStringList TPFOrder::SortableFields()
{
    QStringList names;
    for (const auto &c : SortColumns)
        names << c.first;
    return names;
}

// Matches the trimmed name without regard to case and returns the mapped expression, never the
// caller's text. For example, " price " with Desc set gives "order by order_body.price desc".
QString TPFOrder::LinesOrderBy(const QString &Field, bool Desc)
{
    const QString name = Trim(Field);
    if (name.isEmpty())
        return QString();
    for (const auto &[field, column] : SortColumns)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("order by ") + column + (Desc ? QStringLiteral(" desc") : QString());
    // No name from outside the fixed list reaches a statement.
    throw std::invalid_argument("Сортировка по неизвестной колонке");
}

void TPFOrder::OpenBody(int SectionSupplierID)
{
    QString sql = BodySQL;
    QVariantMap params{{QStringLiteral("orderid"), OrderID}};
    // A section's supplier is applied even when it is 0, while a SupplierID of 0 means no filter.
    // With SupplierID 7, OpenBody() reads part 7 and OpenBody(3) reads part 3; with SupplierID 0,
    // OpenBody() reads the whole order but OpenBody(0) only the lines stored under supplier 0.
    const int supplier = SectionSupplierID >= 0 ? SectionSupplierID : SupplierID;
    if (SectionSupplierID >= 0 || SupplierID != 0) {
        sql += QStringLiteral("\n   and\n      (order_body.supplierid = :supplierid)");
        params.insert(QStringLiteral("supplierid"), supplier);
    }
    sql += QStringLiteral("\n   )");
    // An unknown SortField throws here, before the query runs, so Body still holds the previous
    // lines.
    const QString order = LinesOrderBy(SortField, SortDesc);
    if (!order.isEmpty())
        sql += QStringLiteral("\n   ") + order;
    Body = ReadRows(sql, params);
}

QString TPFOrder::TitleLine() const
{
    return QStringLiteral("Заказ на поставку товара: № ") + QString::number(Summary.value("DOCNOM").toInt()) +
           QStringLiteral(" от ") + FormatSettings().DateToStr(Summary.value("DOCDATE").toDate());
}

TReportDocument TPFOrder::Prepare()
{
    // Every production reads the order again and starts its running values again.
    const std::vector<QVariantMap> summary = ReadRows(OrderSummarySQL, {{QStringLiteral("OrderID"), OrderID}});
    // An order that is not found leaves an empty map, and the title then shows number 0 with blank
    // texts.
    Summary = summary.empty() ? QVariantMap() : summary.front();

    // Rows of the report: the lines, and when grouped an empty row for a part without lines, so
    // that its section still prints. Group: the index of the section.
    struct TRow {
        int Section = -1;
        bool Empty = false;
        QVariantMap Line;
    };
    // Lines are copied here because each OpenBody call replaces Body. The callbacks hold the list
    // through a shared pointer, so they all see the same rows without copying them.
    auto rows = std::make_shared<std::vector<TRow>>();
    Headers.clear();
    if (GroupBySupplier) {
        QString sql = HeadersSQL;
        QVariantMap params{{QStringLiteral("orderid"), OrderID}};
        if (SupplierID != 0) {
            sql += QStringLiteral("\n   and\n      (order_header.supplierid = :supplierid)");
            params.insert(QStringLiteral("supplierid"), SupplierID);
        }
        sql += QStringLiteral("\n   )");
        Headers = ReadRows(sql, params);
        for (int s = 0; s < static_cast<int>(Headers.size()); ++s) {
            OpenBody(Headers[s].value("SUPPLIERID").toInt());
            if (Body.empty())
                rows->push_back({s, true, {}});
            for (const QVariantMap &line : Body)
                rows->push_back({s, false, line});
        }
    } else {
        OpenBody();
        for (const QVariantMap &line : Body)
            rows->push_back({-1, false, line});
    }
    LineNo = 1;
    GroupSum = 0;
    TotalSum = 0;

    TBandedReport report;
    report.Title = QStringLiteral("Заказ");
    report.Page = TPageSetup::A4(false, 12.7);
    const bool grouped = GroupBySupplier;
    report.TitleBand = [this, grouped](TBandContent &band, const TBandContext &ctx) {
        const QString printed = FormatSettings().DateTimeToStr(QDateTime::currentDateTime());
        band.AddText(QRectF(0, 0, ctx.Width - 45, 8), TitleLine(), Bold14);
        band.AddText(QRectF(ctx.Width - 45, 0, 45, 8), printed, Plain10, Qt::AlignRight | Qt::AlignVCenter);
        band.AddText(QRectF(0, 9, 30, 6), QStringLiteral("Заказчик:"), Plain10);
        band.AddText(QRectF(30, 9, ctx.Width - 30, 6), Trim(Summary.value("POINTNAME").toString()), Plain10);
        band.AddText(QRectF(0, 15, 30, 7), QStringLiteral("Примечание:"), Plain10);
        TReportItem &comment =
            band.AddText(QRectF(30, 15, ctx.Width - 30, 7), Trim(Summary.value("COMMENT").toString()), Plain14);
        comment.WordWrap = true;
        comment.Grow = true;
        band.AddLine(QPointF(0, 23), QPointF(ctx.Width, 23), 0.3);
        // One list: its column titles come once, before the lines.
        if (!grouped)
            ColumnTitles(band, 25);
        band.Finish();
    };
    // Tells the engine whether a row with this index exists; the first false ends the data.
    report.RowSource = [rows](int row) { return row < static_cast<int>(rows->size()); };
    // Running sums of the sections and the report come from the renderer.
    const QString sumName = QStringLiteral("ORDERSUM");
    // Placeholder rows count as 0.0, so an empty part gets a zero sum and leaves the total
    // unchanged.
    report.AddSum(
        sumName, [rows](int row) { return (*rows)[row].Empty ? 0.0 : (*rows)[row].Line.value("ORDERSUM").toDouble(); },
        true);
    if (grouped) {
        // The key is the section's index and not the supplier's ID, so two parts with the same
        // supplier stay separate sections.
        report.GroupKey = [rows](int row) { return QVariant((*rows)[row].Section); };
        report.GroupHeader = [this, rows](TBandContent &band, const TBandContext &ctx) {
            const QVariantMap &part = Headers[(*rows)[ctx.Row].Section];
            GroupSum = 0;
            LineNo = 1;
            band.AddText(QRectF(0, 1, 30, RowHeight), QStringLiteral("Поставщик:"), Bold10);
            band.AddText(QRectF(30, 1, ctx.Width - 30, RowHeight), Trim(part.value("SUPPLIERNAME").toString()), Bold10);
            band.AddText(QRectF(0, 1 + RowHeight, 30, RowHeight), QStringLiteral("Примечание:"), Bold10);
            band.AddText(QRectF(30, 1 + RowHeight, ctx.Width - 30, RowHeight), Trim(part.value("COMMENT").toString()),
                         Bold10);
            // The two text rows start at 1 mm and take 5 mm each, so they end at 11; the titles go
            // at 2 + 2 * 5 = 12.
            ColumnTitles(band, 2 + 2 * RowHeight);
            band.Finish();
        };
        report.GroupFooter = [this, sumName](TBandContent &band, const TBandContext &ctx) {
            GroupSum = ctx.GroupSum(sumName);
            band.AddText(QRectF(ctx.Width - 80, 1, 80, 6), Rubles(GroupSum), Bold12, Qt::AlignRight | Qt::AlignVCenter);
            band.Finish();
        };
    }
    report.Detail = [this, rows, sumName](TBandContent &band, const TBandContext &ctx) {
        const TRow &row = (*rows)[ctx.Row];
        // The placeholder only makes its section's header and footer appear. Its band is fixed at
        // zero height and it returns early, so no line number is used up.
        if (row.Empty) {
            band.Height = 0;
            band.FixedHeight = true;
            return;
        }
        const QVariantMap &line = row.Line;
        // The number comes from the row's zero-based position in its group and not from the
        // counter, so the first line prints 1 however often the band is called.
        LineNo = ctx.RowInGroup + 1;
        const QStringList texts = {QString::number(LineNo),
                                   Trim(line.value("GOODSNAME").toString()),
                                   Trim(line.value("MANUFNAME").toString()),
                                   Money(line.value("PRICE")),
                                   line.value("QUANTITY").isNull() ? QString() : QString::number(line.value("QUANTITY").toInt()),
                                   Money(line.value("ORDERSUM"))};
        double x = 0;
        for (int c = 0; c < Columns.size(); ++c) {
            // A long name wraps inside its own column and the line grows.
            TReportItem &cell = band.AddText(QRectF(x, 0, Columns[c].Width, RowHeight), texts[c], LineFont,
                                             Columns[c].Align | Qt::AlignVCenter);
            cell.Padding = 0.8;
            cell.Frame = FrameLeft | FrameRight;
            cell.Clip = true;
            cell.WordWrap = true;
            cell.Grow = true;
            cell.StretchToBand = true;
            x += Columns[c].Width;
        }
        // Stretching moves with the cells: when a long name makes the line taller, the rule has to
        // follow the band's height as the cell frames do.
        band.AddLine(QPointF(0, RowHeight), QPointF(ctx.Width, RowHeight), 0.1).StretchToBand = true;
        band.Height = RowHeight;
        band.Finish();
        // The line's sum is added in whole kopecks, since binary fractions such as 0.1 + 0.2 do
        // not add up exactly. Both fields are recomputed from the context's sums each time, so
        // drawing a line again cannot count it twice.
        const qint64 sum = Kopecks(line.value("ORDERSUM").toDouble());
        GroupSum = KopecksToMoney(Kopecks(ctx.GroupSum(sumName)) + sum);
        TotalSum = KopecksToMoney(Kopecks(ctx.TotalSum(sumName)) + sum);
        ++LineNo;
    };
    report.Summary = [this, sumName](TBandContent &band, const TBandContext &ctx) {
        // The printed total is the engine's own sum, which replaces the running value left by the
        // last line.
        TotalSum = ctx.TotalSum(sumName);
        band.AddText(QRectF(0, 2, 40, 6), QStringLiteral("Итого:"), Bold12);
        band.AddText(QRectF(ctx.Width - 80, 2, 80, 6), Rubles(TotalSum), Bold12, Qt::AlignRight | Qt::AlignVCenter);
        band.Finish();
    };
    // Layout runs the callbacks while this object, whose fields they use, is still alive.
    return report.Layout();
}

int TPFOrder::Preview(QWidget *Parent)
{
    return Report::Preview(Prepare(), Parent, Report::PreviewSaveText | Report::PreviewSaveCsv);
}

/*
 * Builds the printed invoice for the document whose id is in NaklID. Prepare drives the work: Load
 * fetches the header row and the lines through DBModule, then the callbacks given to TBandedReport
 * turn them into a title band, one detail band per line and a summary. The rows stay in FHeader
 * and FLines after the first reading, so NaklID and the sort settings must be set before it.
 * LineNo, SupplierSum and RetailSum are worked out anew by each production.
 */
#include "receiving/PFNaklUnit.h"

#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/Money.h"
#include "core/Strings.h"
#include "core/grid/DBGrid.h"
#include "core/report/BandedReport.h"
#include "core/report/ReportPainter.h"
#include "receiving/CurrentPriceSql.h"

// The destructor clears this pointer when it refers to the object being destroyed; the end of
// another instance leaves it alone.
TPFNakl *PFNakl = nullptr;

namespace {

// The outer joins keep the header row when its point or supplier is not found; the matching
// caption in the title band then has an empty text beside it. The aliases suppliername and
// pointsname are looked up there in upper case.
const QString HeaderSQL = QStringLiteral(
    "select \n"
    "    supplier.name suppliername,\n"
    "    points.name pointsname,\n"
    "    nakl_header.id,\n"
    "    nakl_header.docnom,\n"
    "    nakl_header.docdate,\n"
    "    nakl_header.pointid,\n"
    "    nakl_header.supplierid,\n"
    "    nakl_header.innom,\n"
    "    nakl_header.indate,\n"
    "    nakl_header.incomment,\n"
    "    nakl_header.comment\n"
    "from nakl_header\n"
    "   left outer join points on (nakl_header.pointid = points.id)\n"
    "   left outer join supplier on (nakl_header.supplierid = supplier.id)\n"
    "where \n"
    "   (\n"
    "      (nakl_header.id = :naklid)\n"
    "   )");

// Ends with the where clause so that Load can append an order by. The retail column and total use
// roznprice, taken from the prices joined by CurrentPriceJoin, not the line's own rprice.
const QString BodySQL = QStringLiteral(
    "select \n"
    "    nakl_body.id,\n"
    "    nakl_body.naklid,\n"
    "    nakl_body.goodsid,\n"
    "    pricelist.goodscode,\n"
    "    pricelist.goodsname,\n"
    "    pricelist.manufname,\n"
    "    nakl_body.country,\n"
    "    nakl_body.quantity,\n"
    "    nakl_body.pricepssnds,\n"
    "    nakl_body.priceprsnds,\n"
    "    nakl_body.pricepsnonds,\n"
    "    nakl_body.priceprnonds,\n"
    "    nakl_body.priceps1nonds,\n"
    "    nakl_body.gtd,\n"
    "    nakl_body.sery,\n"
    "    nakl_body.rnom,\n"
    "    nakl_body.organ,\n"
    "    nakl_body.srtdate,\n"
    "    nakl_body.serypr,\n"
    "    nakl_body.wlife,\n"
    "    nakl_body.shcod,\n"
    "    nakl_body.regdate,\n"
    "    nakl_body.rprice,\n"
    "    nakl_body.sumsnds,\n"
    "    nakl_body.jvls,\n"
    "    nakl_body.pnds,\n"
    "    prices.price roznprice\n"
    "from nakl_body\n"
    "   left outer join pricelist on (nakl_body.goodsid = pricelist.id)\n"
    "   ") + CurrentPriceJoin(QStringLiteral("nakl_body.goodsid")) + QStringLiteral("\n"
    "where \n"
    "   (\n"
    "      (nakl_body.naklid = :inn)\n"
    "   )");

// One column of the printed table. The title row and the detail rows both go by position in
// Columns, so a change of order there must be repeated in the texts built by Detail and in the
// column indexes used by the summary.
struct TColumn {
    QString Title;
    double Width; // mm
    Qt::Alignment Align;
};

// A4 landscape with 12.7 mm margins leaves 271.6 mm.
const QList<TColumn> Columns = {
    {QStringLiteral("№ п/п"), 10, Qt::AlignRight},
    {QStringLiteral("Наименование"), 70, Qt::AlignLeft},
    {QStringLiteral("Производитель"), 45, Qt::AlignLeft},
    {QStringLiteral("Страна"), 25, Qt::AlignLeft},
    {QStringLiteral("Розн.Цена"), 20, Qt::AlignRight},
    {QStringLiteral("Цена"), 20, Qt::AlignRight},
    {QStringLiteral("Кол.во"), 15, Qt::AlignRight},
    {QStringLiteral("Сумма"), 22, Qt::AlignRight},
    {QStringLiteral("Серия"), 25, Qt::AlignLeft},
    {QStringLiteral("Годен до"), 19.6, Qt::AlignLeft},
};

// Height in mm that a row starts with; cells marked Grow may make it taller.
constexpr double RowHeight = 5;
const TReportFont NaklFont{QStringLiteral("Arial"), 8, false, false};
const TReportFont NaklBold{QStringLiteral("Arial"), 8, true, false};
const TReportFont NaklTitleFont{QStringLiteral("Arial"), 11, true, false};

// A value that is absent prints as an empty cell, while a real zero still prints as an amount.
QString NaklMoney(const QVariant &v) { return v.isValid() ? FormatSettings().MoneyToStr(v.toDouble()) : QString(); }

// A row of cells: each text wraps at blanks inside its column and the row grows to the tallest (a word
// too wide for its column prints smaller).
void AddRow(TBandContent &band, double top, const QStringList &texts, const TReportFont &font, bool framed)
{
    // Left edge of the current cell, moved on by each width: the first three columns start at 0,
    // 10 and 80 mm.
    double x = 0;
    for (int c = 0; c < Columns.size(); ++c) {
        // texts.value(c) gives an empty string past the end, so a list shorter than Columns leaves
        // blank cells. Framed rows are the titles and are centred; the others follow their
        // column's alignment.
        TReportItem &cell = band.AddText(QRectF(x, top, Columns[c].Width, RowHeight), texts.value(c), font,
                                         (framed ? Qt::AlignHCenter : Columns[c].Align) | Qt::AlignVCenter);
        cell.Padding = 0.8;
        cell.WordWrap = true;
        cell.Grow = true;
        // Cells of one row end at the same height even when only one of them has wrapped.
        cell.StretchToBand = true;
        if (framed)
            cell.Frame = FrameAll;
        x += Columns[c].Width;
    }
}

// Sums the widths before the column, counted from 0: column 4 starts at 10 + 70 + 45 + 25 = 150
// mm.
double ColumnLeft(int column)
{
    double x = 0;
    for (int c = 0; c < column; ++c)
        x += Columns[c].Width;
    return x;
}

} // namespace

TPFNakl::TPFNakl(QObject *Owner) : QObject(Owner)
{
    setObjectName(QStringLiteral("PFNakl"));
}

TPFNakl::~TPFNakl()
{
    if (PFNakl == this)
        PFNakl = nullptr;
}

// Names are spelled as BodySQL returns them. GOODSCODE, JVLS and PNDS can order the lines although
// no printed column shows them.
QStringList TPFNakl::SortableFields()
{
    return {QStringLiteral("GOODSCODE"), QStringLiteral("GOODSNAME"), QStringLiteral("MANUFNAME"),
            QStringLiteral("COUNTRY"),   QStringLiteral("QUANTITY"),  QStringLiteral("PRICEPSSNDS"),
            QStringLiteral("SUMSNDS"),   QStringLiteral("JVLS"),      QStringLiteral("SERY"),
            QStringLiteral("WLIFE"),     QStringLiteral("PNDS")};
}

// The sort clause is built before anything is read, so a refused SortField leaves the object as it
// was.
void TPFNakl::Load()
{
    QString body = BodySQL;
    if (!Trim(SortField).isEmpty()) {
        // Checked against the fixed list: no outside name reaches the statement.
        QString order = SortOrderByClause({{Trim(SortField), SortDesc}}, SortableFields());
        body += QStringLiteral("\n   ") + order;
    }
    const std::vector<QVariantMap> header =
        DBModule->ReadRows(HeaderSQL, {{QStringLiteral("naklid"), NaklID}}, "Накладная не прочитана");
    // An invoice that is not found gives an empty map; the title then shows number 0 and the
    // captions stay without text.
    FHeader = header.empty() ? QVariantMap() : header.front();
    FLines = DBModule->ReadRows(body, {{QStringLiteral("inn"), NaklID}}, "Строки накладной не прочитаны");
    // Set last: if a read throws, the next Prepare tries again.
    FLoaded = true;
}

QString TPFNakl::DocumentLine() const
{
    const TFormatSettings &fs = FormatSettings();
    // The supplier's own number and date follow the document's, but only when INNOM holds more
    // than blanks.
    QString s = QStringLiteral("Накладная поставки товара №:") + QString::number(FHeader.value("DOCNOM").toInt()) +
                QStringLiteral(" от ") + fs.DateToStr(FHeader.value("DOCDATE").toDate());
    const QString inNom = Trim(FHeader.value("INNOM").toString());
    if (!inNom.isEmpty())
        s += QStringLiteral(" / Входящий номер С/Ф: ") + inNom + QStringLiteral(" от ") +
             fs.DateToStr(FHeader.value("INDATE").toDate());
    return s;
}

TReportDocument TPFNakl::Prepare()
{
    // Detail advances LineNo, so without this reset a second production would go on numbering
    // where the first one ended.
    LineNo = 1;
    SupplierSum = 0;
    RetailSum = 0;
    if (!FLoaded)
        Load();

    TBandedReport report;
    report.Title = QStringLiteral("Накладная");
    report.Page = TPageSetup::A4(true, 12.7);
    report.TitleBand = [this](TBandContent &band, const TBandContext &ctx) {
        TReportItem &doc = band.AddText(QRectF(0, 0, ctx.Width, 6), DocumentLine(), NaklTitleFont);
        doc.WordWrap = true;
        doc.Grow = true;
        // Captions start below the 6 mm title, at 7 mm. Four rows of 5 mm bring top to 27, and the
        // column titles go 1 mm lower, at 28.
        double top = 7;
        const QList<QPair<QString, QString>> captions = {
            {QStringLiteral("Поставщик:"), QStringLiteral("SUPPLIERNAME")},
            {QStringLiteral("Получатель:"), QStringLiteral("POINTSNAME")},
            {QStringLiteral("Примечание:"), QStringLiteral("COMMENT")},
            {QStringLiteral("Примечание (от поставщика):"), QStringLiteral("INCOMMENT")},
        };
        for (const auto &[caption, field] : captions) {
            band.AddText(QRectF(0, top, 50, RowHeight), caption, NaklBold);
            band.AddText(QRectF(50, top, ctx.Width - 50, RowHeight), Trim(FHeader.value(field).toString()), NaklFont);
            top += RowHeight;
        }
        QStringList titles;
        for (const TColumn &c : Columns)
            titles << c.Title;
        AddRow(band, top + 1, titles, NaklBold, true);
        band.Finish();
    };
    // Rows are counted from 0; with no lines the first question is answered false and no detail is
    // printed.
    report.RowSource = [this](int row) { return row < static_cast<int>(FLines.size()); };
    // The totals are the sums of the printed lines' amounts, in kopecks.
    const QString supplierSum = QStringLiteral("SUMSNDS"), retailSum = QStringLiteral("RETAIL");
    report.AddSum(supplierSum, [this](int row) { return FLines[row].value("SUMSNDS").toDouble(); }, true);
    // The retail amount is not stored with the line, so it is worked out from quantity and current
    // price. A line without a current price enters with price 0.
    report.AddSum(
        retailSum,
        [this](int row) {
            return LineAmount(FLines[row].value("QUANTITY").toInt(), FLines[row].value("ROZNPRICE").toDouble());
        },
        true);
    report.Detail = [this](TBandContent &band, const TBandContext &ctx) {
        const QVariantMap &line = FLines[ctx.Row];
        const TFormatSettings &fs = FormatSettings();
        // Ten texts in the order of Columns. A missing quantity stays blank instead of printing as
        // 0.
        AddRow(band, 0,
               {QString::number(LineNo), Trim(line.value("GOODSNAME").toString()),
                Trim(line.value("MANUFNAME").toString()), Trim(line.value("COUNTRY").toString()),
                NaklMoney(line.value("ROZNPRICE")), NaklMoney(line.value("PRICEPSSNDS")),
                line.value("QUANTITY").isValid() ? QString::number(line.value("QUANTITY").toInt()) : QString(),
                NaklMoney(line.value("SUMSNDS")), Trim(line.value("SERY").toString()),
                fs.DateToStr(line.value("WLIFE").toDate())},
               NaklFont, false);
        // The rule under the row is tied to the band's height, so it moves down when a long name
        // makes the row grow.
        band.AddLine(QPointF(0, RowHeight), QPointF(ctx.Width, RowHeight), 0.1).StretchToBand = true;
        band.Height = RowHeight;
        ++LineNo;
    };
    report.Summary = [this, supplierSum, retailSum](TBandContent &band, const TBandContext &ctx) {
        // Kept in the object as well, so the totals can be read after the production.
        SupplierSum = ctx.TotalSum(supplierSum);
        RetailSum = ctx.TotalSum(retailSum);
        const TFormatSettings &fs = FormatSettings();
        const QString suffix = QStringLiteral(" руб.");
        band.AddText(QRectF(0, 1, 40, RowHeight), QStringLiteral("Итого:"), NaklBold);
        // The box reaches 20 mm further left than its column to make room for the currency suffix,
        // while its right edge stays on the column's: 130 to 170 mm here, 185 to 227 mm for the
        // supplier total.
        band.AddText(QRectF(ColumnLeft(4) - 20, 1, Columns[4].Width + 20, RowHeight),
                     fs.MoneyToStr(RetailSum) + suffix, NaklBold, Qt::AlignRight | Qt::AlignVCenter);
        band.AddText(QRectF(ColumnLeft(7) - 20, 1, Columns[7].Width + 20, RowHeight),
                     fs.MoneyToStr(SupplierSum) + suffix, NaklBold, Qt::AlignRight | Qt::AlignVCenter);
        band.Finish();
    };
    // The callbacks refer to this object and its rows, so the layout is made here, while both are
    // at hand.
    return report.Layout();
}

// Nothing is caught here: a failed read or a refused sort field reaches the caller.
int TPFNakl::Preview(QWidget *Parent)
{
    return Report::Preview(Prepare(), Parent);
}

/*
 * Builds the goods arrival report from the database and shows it. Prepare first fills
 * CURRENT_PRICES with the retail prices, then reads one row per invoice group against those prices
 * in the same transaction, and copies the rows into FRows. After the commit the layout works from
 * FRows alone: its bands are lambdas that run while the report is laid out and use the filters and
 * rows of this object. The grand totals come out of the summary band, so they are filled in as a
 * by-product of the layout.
 */
#include "receiving/PFGoodsArrivalFormUnit.h"

#include "core/BusyGuard.h"
#include "core/DBUnit.h"
#include "core/FormatSettings.h"
#include "core/Money.h"
#include "core/Strings.h"
#include "core/Vat.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBTransactionScope.h"
#include "core/report/BandedReport.h"
#include "core/report/ReportPainter.h"
#include "receiving/CurrentPriceSql.h"

#include <cmath>

namespace {
const TReportFont Font{QStringLiteral("Arial"), 8, false, false};
const TReportFont Bold{QStringLiteral("Arial"), 8, true, false};
const TReportFont TitleFont{QStringLiteral("Arial"), 12, true, false};
// Column widths in mm across the 190 mm of the page.
const QList<double> Widths = {44, 18, 44, 21, 21, 21, 21};
// One heading for each entry of Widths, in the same order; the cells of the detail rows follow it
// too.
const QStringList Headings = {"Дата и номер счета-фактуры продавца", "Рег. номер", "Наименование поставщика",
                              "Сумма пост.", "Сумма розницы", "Наценка", "Процент наценки"};

QString Money(const QVariant &v)
{
    // A null sum prints as an empty cell, which keeps "no value" apart from a real zero amount.
    return v.isValid() && !v.isNull() ? FormatSettings().MoneyToStr(v.toDouble()) : QString();
}

void AddRow(TBandContent &band, double top, const QStringList &texts, const TReportFont &font, int first = 0)
{
    // x advances over the skipped columns as well, so a row that starts at a later column still
    // lines up with the rows above it. The summary passes first = 3 and draws only the four money
    // columns.
    double x = 0;
    for (int c = 0; c < Widths.size(); ++c) {
        if (c >= first) {
            // value(c) yields an empty string when texts is shorter than Widths, so a short list
            // gives blank cells. Columns from the fourth on hold amounts and are aligned right.
            TReportItem &cell = band.AddText(QRectF(x, top, Widths[c], 5), texts.value(c), font,
                                             (c >= 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            cell.Frame = FrameAll;
            cell.Padding = 0.8;
            cell.WordWrap = true;
            cell.Grow = true;
        }
        x += Widths[c];
    }
}

double Sum(const QVariantMap &Row, const char *Name) { return Row.value(QLatin1String(Name)).toDouble(); }
} // namespace

double TPFGoodsArrivalForm::Percent(double Markup, double Base)
{
    // Tested before the division: an invoice without a purchase sum has no meaningful percent.
    if (Base == 0)
        return 0;
    // A markup of 30 on a base of 120 gives 30 / 1.2 = 25. A result that is infinite or not a
    // number, as from a tiny base, becomes 0 instead of reaching the page.
    const double p = Markup / (Base / 100);
    return std::isfinite(p) ? RoundFrac(100, p) : 0;
}

TPFGoodsArrivalForm::TPFGoodsArrivalForm(QObject *Owner) : QObject(Owner) {}

namespace {
// The invoices the report takes.
const QStringList Period = {"((nakl_header.supplierid = :ins) or (:ins = 0))",
                            "and ((nakl_header.pointid = :inp) or (:inp = 0))", "and ( nakl_header.docdate >= :d1)",
                            "and ( nakl_header.docdate <= :d2)"};
} // namespace

// The current price of each goods item of the period's invoices, read from the invoices (the outer join keeps the
// engine to the index of their date).
QString TPFGoodsArrivalForm::PricesSQL()
{
    // The distinct matters: ReportSQL joins invoice lines to this table by goods, so a goods item
    // stored twice would count its lines twice. The not null test drops the empty row that the
    // outer join gives for an invoice without lines. Period brings its own "and" between
    // conditions but none in front, hence the trailing "and" before it.
    return (QStringList{"insert into CURRENT_PRICES (GOODSID, PRICE)",
                        "select goods.goodsid, " + CurrentPriceSql(QStringLiteral("goods.goodsid")),
                        "from (select distinct nakl_body.goodsid from nakl_header",
                        "      left outer join nakl_body on (nakl_body.naklid = nakl_header.id)",
                        "      where (nakl_body.goodsid is not null) and"} +
            Period + QStringList{") goods"})
        .join(QLatin1Char('\n'));
}

// Filters by the same Period text as PricesSQL, so both statements must be given the same
// parameter values. Outer joins keep invoices without lines and lines whose goods have no price.
// The outer grouping is by supplier name, numbers and dates, not by invoice id, so invoices alike
// in all five share one row.
QString TPFGoodsArrivalForm::ReportSQL()
{
    // Summed per invoice first (in the order of its key, without sorting the lines), then named and summed per
    // row of the report.
    return (QStringList{
                "select",
                "    supplier.name,",
                "    nakl_header.docnom,",
                "    nakl_header.docdate,",
                "    nakl_header.innom,",
                "    nakl_header.indate,",
                "    " + MoneySumSql("invoice.sum1") + " sum1,",
                "    " + MoneySumSql("invoice.sum2") + " sum2,",
                "    " + MoneySumSql("invoice.nac") + " nac",
                "from",
                "  (select",
                "    nakl_header.id,",
                // The invoice's own amount: its lines' sums as the supplier gave them.
                "    " + MoneySumSql("nakl_body.sumsnds") + " sum1,",
                "    " + MoneySumSql("current_prices.price * nakl_body.quantity") + " sum2,",
                // The markup of each line with a retail price: its retail amount less its own sum.
                "    " + MoneyDifferenceSumSql("current_prices.price * nakl_body.quantity",
                                               "coalesce(nakl_body.sumsnds, 0)") + " nac",
                "  from nakl_header",
                "   left outer join nakl_body on (nakl_body.naklid = nakl_header.id)",
                "   left outer join current_prices on (current_prices.goodsid = nakl_body.goodsid)",
                "  where"} +
            Period +
            QStringList{"  group by nakl_header.id) invoice",
                        "   left outer join nakl_header on (nakl_header.id = invoice.id)",
                        "   left outer join supplier on (nakl_header.supplierid = supplier.id)",
                        "group by supplier.name, nakl_header.docnom, nakl_header.docdate, nakl_header.innom, "
                        "nakl_header.indate"})
        .join(QLatin1Char('\n'));
}

TReportDocument TPFGoodsArrivalForm::Prepare()
{
    // Emptied before the database work, so a failure there does not leave the rows of an earlier
    // run behind.
    FRows.clear();
    const TBusyLoad busy(this);
    // The prices go with the transaction that looked them up, and the sums are read in its snapshot: an invoice
    // saved meanwhile is left out whole, never read without its prices.
    TIBTransaction transaction(&DBModule->IBDatabase, TIBTransactionScope::SnapshotReadParams());
    TIBTransactionScope scope(transaction);
    TIBQuery q(&DBModule->IBDatabase, &transaction);
    // Runs once after each SetSQL, giving the price lookup and the report query the same supplier,
    // point and dates.
    const auto bind = [this, &q] {
        q.ParamByName(QStringLiteral("ins")).SetAsInteger(SupplierID);
        q.ParamByName(QStringLiteral("inp")).SetAsInteger(PointID);
        q.ParamByName(QStringLiteral("d1")).SetAsDate(DateFrom);
        q.ParamByName(QStringLiteral("d2")).SetAsDate(DateTo);
    };
    q.SetSQL(PricesSQL());
    bind();
    q.ExecSQL();
    // Optional hook; it is called with the transaction still open, after the prices are written
    // and before the rows are read.
    if (AfterPrices)
        AfterPrices();
    q.SetSQL(ReportSQL());
    bind();
    q.Open();
    for (; !q.Eof(); q.Next()) {
        QVariantMap row;
        // The names are the keys that Sum and the detail band look up later. Map keys are case
        // sensitive, so the upper case spelling must match there.
        for (const char *f : {"NAME", "DOCNOM", "DOCDATE", "INNOM", "INDATE", "SUM1", "SUM2", "NAC"})
            row.insert(QLatin1String(f), q.FieldByName(QLatin1String(f)).Value());
        FRows.push_back(row);
    }
    q.Close();
    // The rows are already in FRows and the query is closed, so nothing below needs the
    // transaction.
    scope.Commit();
    // Cleared here and set again by the summary band during Layout; they are not running sums in
    // the reading loop.
    TotalPurchase = 0;
    TotalRetail = 0;

    const TFormatSettings &fs = FormatSettings();
    TBandedReport r;
    r.Title = QStringLiteral("Отчет по приходу товаров");
    r.Page = TPageSetup::A4(false, 10);
    r.SetRowCount(static_cast<int>(FRows.size()));
    // Totals in kopecks: the sums of the printed rows.
    r.AddSum(QStringLiteral("SUM1"), [this](int row) { return Sum(FRows[row], "SUM1"); }, true);
    r.AddSum(QStringLiteral("SUM2"), [this](int row) { return Sum(FRows[row], "SUM2"); }, true);
    // The lambdas hold fs by reference, which is sound only because Layout is called before this
    // function returns.
    r.TitleBand = [this, &fs](TBandContent &band, const TBandContext &c) {
        band.AddText(QRectF(0, 0, c.Width, 7), QStringLiteral("Отчет по приходу товаров"), TitleFont,
                     Qt::AlignHCenter | Qt::AlignVCenter);
        band.AddText(QRectF(0, 7, c.Width, 6),
                     QStringLiteral("За период с ") + fs.DateToStr(DateFrom) + QStringLiteral(" по ") +
                         fs.DateToStr(DateTo),
                     Bold, Qt::AlignHCenter | Qt::AlignVCenter);
        // The column headings are part of the title band, at 15 mm, below the two title lines that
        // end at 13 mm.
        AddRow(band, 15, Headings, Bold);
    };
    r.Detail = [this, &fs](TBandContent &band, const TBandContext &c) {
        const QVariantMap &row = FRows[c.Row];
        // Sum turns a null into 0, so a row without a purchase sum shows 0 percent while its
        // amount cell stays blank.
        const double sum1 = Sum(row, "SUM1");
        AddRow(band, 0,
               {Trim(row.value("INNOM").toString()) + QStringLiteral(" от ") + fs.DateToStr(row.value("INDATE").toDate()),
                row.value("DOCNOM").toString(), row.value("NAME").toString(), Money(row.value("SUM1")),
                Money(row.value("SUM2")), Money(row.value("NAC")),
                fs.FloatToStrGeneral(Percent(Sum(row, "NAC"), sum1))},
               Font);
    };
    r.Summary = [this, &fs](TBandContent &band, const TBandContext &c) {
        TotalPurchase = c.TotalSum(QStringLiteral("SUM1"));
        TotalRetail = c.TotalSum(QStringLiteral("SUM2"));
        // Subtracting whole kopecks avoids binary fractions in the difference. The total percent
        // is taken from the totals, not averaged over the rows: 1500 retail on 1200 purchase gives
        // a markup of 300 and 25 percent.
        const double markup = KopecksToMoney(Kopecks(TotalRetail) - Kopecks(TotalPurchase));
        band.AddText(QRectF(0, 1, Widths[0], 5), QStringLiteral("Итого:"), Bold);
        AddRow(band, 1,
               {QString(), QString(), QString(), fs.MoneyToStr(TotalPurchase), fs.MoneyToStr(TotalRetail),
                fs.MoneyToStr(markup), fs.FloatToStrGeneral(Percent(TotalRetail - TotalPurchase, TotalPurchase))},
               Bold, 3);
    };
    return r.Layout();
}

int TPFGoodsArrivalForm::Preview(QWidget *Parent) { return Report::Preview(Prepare(), Parent); }

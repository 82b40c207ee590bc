#include "core/report/GridPrinter.h"

#include <memory>

namespace {

constexpr double HeaderGap = 2;  // mm under the page header

// One framed row of cells; texts beyond the columns are ignored, missing ones are empty.
void AddCells(TBandContent &band, const TGridPrint &grid, const QList<double> &widths, const QStringList &texts,
              const TReportFont &font, bool titles)
{
    double x = 0;
    for (int c = 0; c < widths.size(); ++c) {
        const Qt::Alignment horizontal =
            titles ? Qt::AlignHCenter : (grid.Columns[c].Align & Qt::AlignHorizontal_Mask);
        const double lineHeight = Report::TextHeight(QString(), font, widths[c]) + 2 * grid.CellPadding;
        TReportItem &cell = band.AddText(QRectF(x, 0, widths[c], lineHeight), texts.value(c), font,
                                         horizontal | Qt::AlignVCenter);
        cell.Frame = FrameAll;
        cell.Padding = grid.CellPadding;
        cell.WordWrap = titles || grid.WordWrap;
        cell.Grow = cell.WordWrap;
        cell.StretchToBand = true;
        x += widths[c];
    }
}

} // namespace

namespace Report {

QList<double> GridColumnWidths(const TGridPrint &grid)
{
    QList<double> widths;
    double total = 0;
    for (const TGridPrintColumn &column : grid.Columns) {
        widths << qMax(column.Width, 0.0);
        total += widths.last();
    }
    if (grid.FitToPageWidth && total > 0) {
        const double scale = grid.Page.PrintableRect().width() / total;
        for (double &w : widths)
            w *= scale;
    }
    return widths;
}

TBandedReport GridReport(const TGridPrint &source)
{
    auto grid = std::make_shared<const TGridPrint>(source);
    const QList<double> widths = GridColumnWidths(*grid);

    TBandedReport report;
    report.Title = grid->Title;
    report.Page = grid->Page;
    if (!grid->CenterHeader.isEmpty() || !grid->LeftHeader.isEmpty()) {
        report.PageHeader = [grid](TBandContent &band, const TBandContext &ctx) {
            const QRectF rect(0, 0, ctx.Width, 0);
            for (const auto &[lines, align, font] :
                 {std::tuple{grid->LeftHeader, Qt::AlignLeft, grid->Font},
                  std::tuple{grid->CenterHeader, Qt::AlignHCenter, grid->TitleFont}}) {
                if (lines.isEmpty())
                    continue;
                TReportItem &text = band.AddText(rect, lines.join(QLatin1Char('\n')), font, align | Qt::AlignTop);
                text.WordWrap = true;
                text.Grow = true;
            }
            band.Finish();
            band.Height += HeaderGap;
        };
    }
    report.ColumnHeader = [grid, widths](TBandContent &band, const TBandContext &) {
        QStringList titles;
        for (const TGridPrintColumn &column : grid->Columns)
            titles << column.Title;
        AddCells(band, *grid, widths, titles, grid->HeaderFont, true);
    };
    report.SetRowCount(grid->Rows.size());
    report.Detail = [grid, widths](TBandContent &band, const TBandContext &ctx) {
        AddCells(band, *grid, widths, grid->Rows.at(ctx.Row), grid->Font, false);
    };
    if (!grid->Footer.isEmpty()) {
        report.Summary = [grid, widths](TBandContent &band, const TBandContext &) {
            AddCells(band, *grid, widths, grid->Footer, grid->HeaderFont, false);
        };
    }
    if (!grid->PageFooter.isEmpty()) {
        report.PageFooter = [grid](TBandContent &band, const TBandContext &ctx) {
            const double height = TextHeight(grid->PageFooter, grid->Font, ctx.Width);
            TReportItem &text = band.AddText(QRectF(0, HeaderGap, ctx.Width, height), grid->PageFooter, grid->Font,
                                             Qt::AlignRight | Qt::AlignVCenter);
            text.Fields = true;
        };
    }
    return report;
}

TReportDocument LayoutGrid(const TGridPrint &grid)
{
    return GridReport(grid).Layout();
}

} // namespace Report

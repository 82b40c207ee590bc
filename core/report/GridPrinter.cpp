#include "core/report/GridPrinter.h"

#include <QHash>
#include <memory>

namespace {

constexpr double HeaderGap = 2;        // mm under the page header
constexpr double MinFontScale = 0.75;  // the cell fonts shrink no further

TReportFont Scaled(TReportFont font, double scale)
{
    font.Size *= scale;
    return font;
}

bool HasPicture(const TGridPrint &grid, int row, int column)
{
    return row >= 0 && row < grid.Pictures.size() && !grid.Pictures[row].value(column).isNull();
}

// One framed row of cells (row -1: the titles, -2: the footer); texts beyond the columns are
// ignored, missing ones are empty.
void AddCells(TBandContent &band, const TGridPrint &grid, const QList<double> &widths, const QStringList &texts,
              const TReportFont &font, int row)
{
    const bool titles = row == -1;
    double x = 0;
    for (int c = 0; c < widths.size(); ++c) {
        const Qt::Alignment horizontal =
            titles ? Qt::AlignHCenter : (grid.Columns[c].Align & Qt::AlignHorizontal_Mask);
        const double inner = widths[c] - 2 * grid.CellPadding;
        const double lineHeight = Report::LineHeight(font) + 2 * grid.CellPadding;
        const bool picture = HasPicture(grid, row, c);
        TReportItem &cell = band.AddText(QRectF(x, 0, widths[c], lineHeight), picture ? QString() : texts.value(c),
                                         font, horizontal | Qt::AlignVCenter);
        cell.Frame = FrameAll;
        cell.Padding = grid.CellPadding;
        cell.Clip = true;
        cell.WordWrap = titles || grid.WordWrap;
        cell.Grow = true;
        cell.StretchToBand = true;
        // A column too narrow for its title's words and for two lines of it: the title on its side.
        if (titles && inner < 2 * Report::LineHeight(font) && Report::WidestWord(cell.Text, font) > inner) {
            cell.Vertical = true;
            cell.WordWrap = false;
        }
        if (picture) {
            TReportItem &image = band.AddPicture(
                QRectF(x + grid.CellPadding, grid.CellPadding, inner, lineHeight - 2 * grid.CellPadding),
                grid.Pictures[row][c]);
            image.KeepAspect = true;
        }
        x += widths[c];
    }
}

// A column squeezed narrower than its longest word at the smallest font takes the width it lacks
// from columns wider than their own words need, as far as they have it to spare; no column gives away
// what its title's words need at the smallest font.
void KeepWordsWhole(const TGridPrint &grid, QList<double> &widths, double least)
{
    const TReportFont font = Scaled(grid.Font, MinFontScale);
    const TReportFont headerFont = Scaled(grid.HeaderFont, MinFontScale); // the footer's and the titles'
    QList<double> need(widths.size(), 0.0), keep(widths.size(), least);
    QHash<QString, double> known, headerKnown;
    for (int c = 0; c < widths.size(); ++c) {
        double widest = Report::WidestWord(grid.Footer.value(c), headerFont, &headerKnown);
        for (int r = 0; r < grid.Rows.size(); ++r)
            if (!HasPicture(grid, r, c))
                widest = qMax(widest, Report::WidestWord(grid.Rows[r].value(c), font, &known));
        need[c] = widest > 0 ? widest + 2 * grid.CellPadding : 0;
        const double title = Report::WidestWord(grid.Columns[c].Title, headerFont, &headerKnown);
        keep[c] = std::max({least, need[c], title + 2 * grid.CellPadding});
    }
    double lacking = 0, spare = 0;
    for (int c = 0; c < widths.size(); ++c) {
        if (widths[c] < need[c])
            lacking += need[c] - widths[c];
        else
            spare += qMax(0.0, widths[c] - keep[c]);
    }
    if (lacking <= 0 || spare <= 0)
        return;
    const double moved = qMin(lacking, spare);
    for (int c = 0; c < widths.size(); ++c) {
        if (widths[c] < need[c])
            widths[c] += (need[c] - widths[c]) * moved / lacking;
        else
            widths[c] -= qMax(0.0, widths[c] - keep[c]) * moved / spare;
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
    if (!grid.FitToPageWidth || total <= 0)
        return widths;
    const double page = grid.Page.PrintableRect().width();
    // Each column a share of the page, but none narrower than a line of the titles.
    const double least = qMin(LineHeight(grid.HeaderFont) + 2 * grid.CellPadding, page / widths.size());
    double raised = 0, rest = 0;
    for (double w : widths) {
        const double share = w * page / total;
        if (share < least)
            raised += least - share;
        else
            rest += share;
    }
    const double squeeze = rest > 0 ? (rest - raised) / rest : 1;
    for (double &w : widths) {
        const double share = w * page / total;
        w = share < least ? least : share * squeeze;
    }
    KeepWordsWhole(grid, widths, least);
    return widths;
}

double GridFontScale(const TGridPrint &grid)
{
    const QList<double> widths = GridColumnWidths(grid);
    // The longest word of each column, of the cells and the footer.
    QList<double> widest(widths.size(), 0.0);
    QList<QString> word(widths.size());
    QList<TReportFont> wordFont(widths.size());
    QHash<QString, double> cellWords, footerWords; // widths of words measured already
    auto take = [&](const QStringList &texts, int row, const TReportFont &font) {
        QHash<QString, double> &known = row == -2 ? footerWords : cellWords;
        for (int c = 0; c < widths.size(); ++c) {
            if (HasPicture(grid, row, c))
                continue;
            const double w = Report::WidestWord(texts.value(c), font, &known);
            if (w > widest[c]) {
                widest[c] = w;
                word[c] = texts.value(c);
                wordFont[c] = font;
            }
        }
    };
    for (int r = 0; r < grid.Rows.size(); ++r)
        take(grid.Rows[r], r, grid.Font);
    take(grid.Footer, -2, grid.HeaderFont);
    double scale = 1;
    for (int c = 0; c < widths.size(); ++c)
        if (widest[c] > 0)
            scale = qMin(scale, (widths[c] - 2 * grid.CellPadding) / widest[c]);
    scale = qBound(MinFontScale, scale, 1.0);
    // Text widths do not follow the size exactly: smaller until every longest word fits.
    for (bool fits = false; !fits && scale > MinFontScale;) {
        fits = true;
        for (int c = 0; c < widths.size() && fits; ++c)
            fits = word[c].isEmpty() ||
                   Report::WidestWord(word[c], Scaled(wordFont[c], scale)) <= widths[c] - 2 * grid.CellPadding;
        if (!fits)
            scale = qMax(MinFontScale, scale - 0.01);
    }
    return scale;
}

TBandedReport GridReport(const TGridPrint &source)
{
    auto grid = std::make_shared<const TGridPrint>(source);
    const QList<double> widths = GridColumnWidths(*grid);
    const double scale = GridFontScale(*grid);
    const TReportFont font = Scaled(grid->Font, scale);
    const TReportFont headerFont = Scaled(grid->HeaderFont, scale);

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
    report.ColumnHeader = [grid, widths, headerFont](TBandContent &band, const TBandContext &) {
        QStringList titles;
        for (const TGridPrintColumn &column : grid->Columns)
            titles << column.Title;
        AddCells(band, *grid, widths, titles, headerFont, -1);
    };
    report.SetRowCount(grid->Rows.size());
    report.Detail = [grid, widths, font](TBandContent &band, const TBandContext &ctx) {
        AddCells(band, *grid, widths, grid->Rows.at(ctx.Row), font, ctx.Row);
    };
    if (!grid->Footer.isEmpty()) {
        report.Summary = [grid, widths, headerFont](TBandContent &band, const TBandContext &) {
            AddCells(band, *grid, widths, grid->Footer, headerFont, -2);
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

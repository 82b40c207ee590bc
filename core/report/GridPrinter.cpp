#include "core/report/GridPrinter.h"

#include <QHash>
#include <algorithm>
#include <memory>

namespace {

constexpr double HeaderGap = 2;        // mm under the page header
constexpr double MinFontScale = 0.75;  // the cell fonts shrink no further
constexpr qsizetype KnownWords = 20000; // widths of words kept while the longest are sought

TReportFont Scaled(TReportFont font, double scale)
{
    font.Size *= scale;
    return font;
}

// One framed row of cells (row -1: the titles, -2: the footer); texts beyond the columns are
// ignored, missing ones are empty; a cell with a picture prints it.
void AddCells(TBandContent &band, const TGridPrint &grid, const QList<double> &widths, const QStringList &texts,
              const TReportFont &font, int row, const QList<QImage> &pictures = {})
{
    const bool titles = row == -1;
    double x = 0;
    for (int c = 0; c < widths.size(); ++c) {
        const Qt::Alignment horizontal =
            titles ? Qt::AlignHCenter : (grid.Columns[c].Align & Qt::AlignHorizontal_Mask);
        const double inner = widths[c] - 2 * grid.CellPadding;
        const double lineHeight = Report::LineHeight(font) + 2 * grid.CellPadding;
        const bool picture = !pictures.value(c).isNull();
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
                pictures[c]);
            image.KeepAspect = true;
        }
        x += widths[c];
    }
}

// The page, the column widths and the factor of the cell fonts a grid prints with.
struct TGridFit {
    TPageSetup Page;
    QList<double> Widths;
    double Scale = 1;
};

// The longest word of a column among its cells and footer, and of its title, each with its font.
struct TColumnWords {
    QString Value, Title;
    TReportFont ValueFont, TitleFont;
};

QList<TColumnWords> LongestWords(const TGridPrint &grid, const TProgressEvent &progress = {})
{
    QList<TColumnWords> words(grid.Columns.size());
    QList<double> widest(grid.Columns.size(), 0.0);
    QHash<QString, double> cellWords, headerWords; // widths of words measured already
    auto take = [&](const QStringList &texts, int row, const TReportFont &font, const QList<QImage> &pictures) {
        QHash<QString, double> &known = row == -2 ? headerWords : cellWords;
        if (known.size() > KnownWords) // a long list's words are many: the memory stays bounded
            known.clear();
        for (int c = 0; c < words.size(); ++c) {
            if (!pictures.value(c).isNull() || texts.value(c).isEmpty())
                continue;
            const double w = Report::WidestWord(texts.value(c), font, &known);
            if (w > widest[c]) {
                widest[c] = w;
                words[c].Value = texts.value(c);
                words[c].ValueFont = font;
            }
        }
    };
    TThrottledProgress told(progress);
    const int rows = grid.RowCount();
    told.Start(rows);
    for (int r = 0; r < rows; ++r) {
        take(grid.Row(r), r, grid.Font, grid.RowImages(r));
        told.Step(r);
    }
    told.Finish();
    take(grid.Footer, -2, grid.HeaderFont, {});
    for (int c = 0; c < words.size(); ++c) {
        words[c].Title = grid.Columns[c].Title;
        words[c].TitleFont = grid.HeaderFont;
    }
    return words;
}

// The width a column needs for its longest words whole at the fonts scaled by scale.
double Need(const TGridPrint &grid, const TColumnWords &words, double scale, double least)
{
    const double value = Report::WidestWord(words.Value, Scaled(words.ValueFont, scale));
    const double title = Report::WidestWord(words.Title, Scaled(words.TitleFont, scale));
    return qMax(least, qMax(value, title) + 2 * grid.CellPadding);
}

double Sum(const QList<double> &widths)
{
    double total = 0;
    for (double w : widths)
        total += w;
    return total;
}

// The screen's widths as shares of the page, none narrower than least.
QList<double> Shares(const TGridPrint &grid, double page, double least)
{
    QList<double> widths;
    for (const TGridPrintColumn &column : grid.Columns)
        widths << qMax(column.Width, 0.0);
    const double total = Sum(widths);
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
    return widths;
}

// The widths the words need, at the largest scale (down to MinFontScale) at which they fit the page
// together; the fraction of a millimetre left over goes to columns the screen shows wider than their
// words need. At the smallest scale the widest columns give way so that the narrow ones stay whole.
TGridFit FitPage(const TGridPrint &grid, const QList<TColumnWords> &words, const TPageSetup &page)
{
    TGridFit fit;
    fit.Page = page;
    const double width = page.PrintableRect().width();
    const int n = words.size();
    const double least = qMin(Report::LineHeight(grid.HeaderFont) + 2 * grid.CellPadding, width / n);
    auto needs = [&](double scale) {
        QList<double> need;
        for (const TColumnWords &w : words)
            need << Need(grid, w, scale, least);
        return need;
    };
    double scale = 1;
    QList<double> need = needs(scale);
    if (Sum(need) > width) {
        // Widths less the padding follow the fonts: start where they would fit, then step down.
        const double fixed = 2 * grid.CellPadding * n;
        scale = qBound(MinFontScale, (width - fixed) / qMax(Sum(need) - fixed, 1e-9), 1.0);
        need = needs(scale);
        while (Sum(need) > width && scale > MinFontScale) {
            scale = qMax(MinFontScale, scale - 0.01);
            need = needs(scale);
        }
    }
    fit.Scale = scale;
    if (Sum(need) > width) {
        // A level no column is wider than, so that the rest fill the page exactly.
        QList<double> sorted = need;
        std::sort(sorted.begin(), sorted.end());
        double below = 0, level = width / n;
        for (int i = 0; i < n; ++i) {
            const double candidate = (width - below) / (n - i);
            if (candidate <= sorted[i]) {
                level = candidate;
                break;
            }
            below += sorted[i];
        }
        for (double &w : need)
            w = qMin(w, level);
        fit.Widths = need;
        return fit;
    }
    const QList<double> shares = Shares(grid, width, least);
    QList<double> excess;
    for (int c = 0; c < n; ++c)
        excess << qMax(0.0, shares[c] - need[c]);
    const double spare = width - Sum(need), wanted = Sum(excess);
    for (int c = 0; c < n; ++c)
        need[c] += wanted > 0 ? spare * excess[c] / wanted : spare / n;
    fit.Widths = need;
    return fit;
}

// Columns at the screen's widths when their words fit so; else at the widths their words and titles
// need, on a page turned to landscape when a portrait one is too narrow for them, and the whole print
// smaller when even that is too narrow.
TGridFit Fit(const TGridPrint &grid, const TProgressEvent &progress = {})
{
    TGridFit fit;
    fit.Page = grid.Page;
    for (const TGridPrintColumn &column : grid.Columns)
        fit.Widths << qMax(column.Width, 0.0);
    if (!grid.FitToPageWidth || Sum(fit.Widths) <= 0)
        return fit;
    const QList<TColumnWords> words = LongestWords(grid, progress);
    fit = FitPage(grid, words, grid.Page);
    if (fit.Scale < 1 && !grid.Page.Landscape()) {
        TPageSetup turned = grid.Page;
        turned.Size.transpose();
        turned.Margins = QMarginsF(grid.Page.Margins.top(), grid.Page.Margins.left(), grid.Page.Margins.bottom(),
                                   grid.Page.Margins.right());
        fit = FitPage(grid, words, turned);
    }
    return fit;
}

} // namespace

namespace Report {

TPageSetup GridPage(const TGridPrint &grid)
{
    return Fit(grid).Page;
}

QList<double> GridColumnWidths(const TGridPrint &grid)
{
    return Fit(grid).Widths;
}

double GridFontScale(const TGridPrint &grid)
{
    return Fit(grid).Scale;
}

namespace {

TBandedReport GridReport(const TGridPrint &source, const TProgressEvent &progress)
{
    auto grid = std::make_shared<const TGridPrint>(source);
    const TGridFit fit = Fit(*grid, progress);
    const QList<double> widths = fit.Widths;
    const double scale = fit.Scale;
    const TReportFont font = Scaled(grid->Font, scale);
    const TReportFont headerFont = Scaled(grid->HeaderFont, scale);

    TBandedReport report;
    report.Title = grid->Title;
    report.Page = fit.Page;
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
    report.SetRowCount(grid->RowCount());
    report.Detail = [grid, widths, font](TBandContent &band, const TBandContext &ctx) {
        AddCells(band, *grid, widths, grid->Row(ctx.Row), font, ctx.Row, grid->RowImages(ctx.Row));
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

} // namespace

TBandedReport GridReport(const TGridPrint &grid)
{
    return GridReport(grid, {});
}

TReportDocument LayoutGrid(const TGridPrint &grid)
{
    return GridReport(grid).Layout();
}

TReportDocument LayoutGridPaged(const TGridPrint &grid, const TProgressEvent &progress)
{
    // The words first, then the pages: one bar over both.
    const TProgressEvent words = [&progress](int Max, int Position) {
        if (progress)
            progress(2 * Max, Position);
    };
    const TProgressEvent pages = [&progress](int Max, int Position) {
        if (progress)
            progress(2 * Max, Max + Position);
    };
    return GridReport(grid, words).LayoutPaged(pages);
}

} // namespace Report

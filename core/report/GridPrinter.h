// Tabular report of rows of strings: page header texts, column titles repeated on every page,
// framed cells, an optional footer row of sums. Independent of any grid widget.
#pragma once
#include "core/report/BandedReport.h"

#include <functional>

struct TGridPrintColumn {
    QString Title;
    double Width = 20;  // mm; with FitToPageWidth a share of the page width
    Qt::Alignment Align = Qt::AlignLeft;
};

// Every text stays inside its cell, and no word of it is cut: texts wrap at blanks, titles always
// wrap. A grid whose columns at the screen's widths (shares of the page) leave a word or a title's word
// too narrow a cell prints each column as wide as its longest word and its title's longest word need,
// the rest of the page shared as on the screen; when the page is too narrow for that, the print turns
// to landscape, and when that too is narrow, the fonts and the widths shrink together (down to three
// quarters). Should the columns still not fit, the widest give way and their words print smaller, down
// to the smallest readable size; only a word too wide even so is cut with "…".
// A title of a column too narrow for it reads bottom to top.
struct TGridPrint {
    QString Title;             // document name
    QStringList CenterHeader;  // page header lines, centred, bold
    QStringList LeftHeader;    // page header lines at the left
    QList<TGridPrintColumn> Columns;
    QList<QStringList> Rows;   // cell texts, one list per row, in column order
    QList<QList<QImage>> Pictures; // per row in column order; a cell with a picture prints it, not its text
    // Rows read as they are laid out, instead of Rows and Pictures: their count, the texts of one and its
    // pictures (none: no pictures).
    int SourceRows = 0;
    std::function<QStringList(int row)> RowTexts;
    std::function<QList<QImage>(int row)> RowPictures;
    int RowCount() const { return RowTexts ? SourceRows : int(Rows.size()); }
    QStringList Row(int row) const { return RowTexts ? RowTexts(row) : Rows.at(row); }
    QList<QImage> RowImages(int row) const
    {
        return RowTexts ? (RowPictures ? RowPictures(row) : QList<QImage>()) : Pictures.value(row);
    }
    QStringList Footer;        // footer row (sums) after the last row; empty = none
    bool FitToPageWidth = true; // no column narrower than a line of the title font then
    bool WordWrap = true;      // long texts wrap and their row grows; otherwise they are cut
    QString PageFooter;        // e.g. "Страница [PAGE] из [PAGES]"; empty = none
    TPageSetup Page = TPageSetup::A4();
    TReportFont Font{QStringLiteral("Arial"), 8, false, false};
    TReportFont HeaderFont{QStringLiteral("Arial"), 8, true, false};
    TReportFont TitleFont{QStringLiteral("Arial"), 12, true, false};
    double CellPadding = 0.8;  // mm
};

namespace Report {
// The page the grid prints on: its own, or that turned to landscape when its columns need it.
TPageSetup GridPage(const TGridPrint &grid);
// Column widths in mm as printed on the page.
QList<double> GridColumnWidths(const TGridPrint &grid);
// The factor (0.75 to 1) the fonts of the cells and titles are printed at.
double GridFontScale(const TGridPrint &grid);
// The banded report of the grid (to change further before laying it out).
TBandedReport GridReport(const TGridPrint &grid);
TReportDocument LayoutGrid(const TGridPrint &grid);
// The same laid out a page at a time when the page is painted or shown (TBandedReport::LayoutPaged); progress
// is told over two passes of the rows (the columns' words, then the pages).
TReportDocument LayoutGridPaged(const TGridPrint &grid, const TProgressEvent &progress = {});
}

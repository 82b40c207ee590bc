// Tabular report of rows of strings: page header texts, column titles repeated on every page,
// framed cells, an optional footer row of sums. Independent of any grid widget.
#pragma once
#include "core/report/BandedReport.h"

struct TGridPrintColumn {
    QString Title;
    double Width = 20;  // mm; with FitToPageWidth a share of the page width
    Qt::Alignment Align = Qt::AlignLeft;
};

// Every text stays inside its cell: texts wrap at blanks, titles always wrap, and the cell fonts
// shrink (down to three quarters) so that the longest word of every column fits on one line. A column
// squeezed narrower than its words takes width from columns that have it to spare (none gives away
// what its title's words need); a cell whose word fits not even then is printed smaller, down to the
// smallest readable size, and a word too wide even so is cut with "…", never split over two lines.
// A title of a column too narrow for it reads bottom to top.
struct TGridPrint {
    QString Title;             // document name
    QStringList CenterHeader;  // page header lines, centred, bold
    QStringList LeftHeader;    // page header lines at the left
    QList<TGridPrintColumn> Columns;
    QList<QStringList> Rows;   // cell texts, one list per row, in column order
    QList<QList<QImage>> Pictures; // per row in column order; a cell with a picture prints it, not its text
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
// Column widths in mm as printed on the page.
QList<double> GridColumnWidths(const TGridPrint &grid);
// The factor (0.75 to 1) the fonts of the cells are printed at.
double GridFontScale(const TGridPrint &grid);
// The banded report of the grid (to change further before laying it out).
TBandedReport GridReport(const TGridPrint &grid);
TReportDocument LayoutGrid(const TGridPrint &grid);
}

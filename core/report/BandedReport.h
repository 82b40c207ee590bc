// A banded report: bands built by callbacks per data row, laid out into pages (ReportLayout.h).
//
// Page order: page header, title (first page), column header (every page), then for each row
// group header (when the group key changes), detail; group footer after a group's last row;
// summary after the last row; page footer at the bottom of every page.
// A band that does not fit above the page footer starts a new page; a group header is kept with
// its first row. Each builder runs once per band printed (running values may be kept in it);
// the page footer runs once more before layout to reserve its height.
#pragma once
#include "core/LogProgress.h"
#include "core/report/ReportLayout.h"

#include <QMap>
#include <QVariant>
#include <functional>

class QAbstractItemModel;

// What a band builder knows when it is called.
struct TBandContext {
    TBandKind Band = TBandKind::None;
    int Page = 1;           // current page number; exact for page header, title, column header and page
                            // footer (a body band is built before it is known whether it fits; use ReportPageField)
    int Row = -1;           // data row: the current one for detail and group header, the group's
                            // last row for a group footer, the last row for the summary; -1 when none
    int RowInGroup = -1;    // 0-based number of the detail row within its group (within the report without groups)
    int Group = -1;         // 0-based number of the current group
    int GroupRows = 0;      // detail rows printed in the current group so far
    int TotalRows = 0;      // detail rows printed so far
    double Width = 0;       // band width in mm (a cell's width in multi-column layouts)
    QMap<QString, double> GroupSums;  // running sums of the current group
    QMap<QString, double> TotalSums;  // running sums of the whole report

    double GroupSum(const QString &name) const { return GroupSums.value(name); }
    double TotalSum(const QString &name) const { return TotalSums.value(name); }
};

// The content a builder fills; coordinates in mm relative to the band's top-left corner.
struct TBandContent {
    double Height = 0;        // minimum height; with FixedHeight the exact height
    bool FixedHeight = false; // false: grows to the items (wrapped texts with Grow included)
    QList<TReportItem> Items;

    TReportItem &AddText(const QRectF &rect, const QString &text, const TReportFont &font = {},
                         Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    TReportItem &AddLine(const QPointF &from, const QPointF &to, double width = 0.2);
    TReportItem &AddFrame(const QRectF &rect, double width = 0.2, int sides = FrameAll);
    TReportItem &AddPicture(const QRectF &rect, const QImage &image);
    TReportItem &Add(const TReportItem &item);
    TReportItem &Add(TReportItem &&item);
    // Shrinks wrapped texts whose widest word is wider than their rect (ShrinkWords), grows texts with
    // Grow, computes the height, stretches items with StretchToBand; returns the height.
    double Finish();
};

using TBandBuilder = std::function<void(TBandContent &band, const TBandContext &context)>;

class TBandedReport {
public:
    QString Title;                 // document name
    TPageSetup Page = TPageSetup::A4();

    // Bands; an empty builder means the band is absent.
    TBandBuilder PageHeader;
    TBandBuilder TitleBand;
    TBandBuilder ColumnHeader;
    TBandBuilder GroupHeader;
    TBandBuilder Detail;
    TBandBuilder GroupFooter;
    TBandBuilder Summary;
    TBandBuilder PageFooter;

    bool PageHeaderOnFirstPage = true;
    bool SummaryOnNewPage = false;

    // Rows: RowSource(row) is called with 0, 1, 2... and answers whether that row exists
    // (a cursor may move to it here). Without a source the report has no rows.
    std::function<bool(int row)> RowSource;
    void SetRowCount(int count);
    void SetModel(const QAbstractItemModel *model);  // rows of the model's root (the model must outlive Layout)

    // Groups: a new group starts where the key of a row differs from the previous row's.
    std::function<QVariant(int row)> GroupKey;

    // Running sums: after each detail row value(row) is added to the group's and the report's sum.
    // A money sum adds each value rounded to the kopeck, in kopecks: the sum of the amounts printed.
    void AddSum(const QString &name, std::function<double(int row)> value, bool money = false);

    // Multi-column detail (labels): Columns cells across, filled left to right, then top to bottom.
    int Columns = 1;
    double ColumnGap = 0;   // mm between cells across
    double RowGap = 0;      // mm between rows of cells
    int RowsPerPage = 0;    // rows of cells per page; 0 = as many as fit

    TReportDocument Layout() const;
    // The report for a long list: one pass over the rows finds where each page starts (progress told by
    // row, of the count SetRowCount gave), keeping no page; each page is laid out again when it is painted
    // or shown, from where it starts. Its builders must make a band from their context alone (no running
    // values kept in them). The document keeps the report (and what its builders hold).
    TReportDocument LayoutPaged(const TProgressEvent &progress = {}) const;
    // Pages of paged documents laid out and kept for painting again, over all such documents alive.
    static int PagesHeld();

private:
    struct TSum {
        QString Name;
        std::function<double(int)> Value;
        bool Money = false;
    };
    QList<TSum> Sums;
    int RowTotal = 0; // the rows of SetRowCount, for progress
    friend class TReportLayoutEngine;
};

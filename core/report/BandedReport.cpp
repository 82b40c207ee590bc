/*
 * Turns the band builders of a report into pages. For each row the engine builds a band, measures
 * it with Finish, opens a new page if it does not fit and moves its items to page coordinates. The
 * same pass serves three uses: keeping all pages, counting pages while noting the state before the
 * row that opens each one, and laying out one page again from such a state. A paged report counts
 * in its constructor and then rebuilds pages on request, so its callbacks must give the same
 * answers on each pass.
 */
#include "core/report/BandedReport.h"

#include "core/Money.h"

#include <QAbstractItemModel>
#include <atomic>
#include <deque>

namespace {
// Slack in mm for rounding in sums of doubles, so a band that exactly fills the page is not pushed
// to the next.
constexpr double Epsilon = 1e-6;
}

TReportItem &TBandContent::AddText(const QRectF &rect, const QString &text, const TReportFont &font,
                                   Qt::Alignment align)
{
    return Add(TReportItem::MakeText(rect, text, font, align));
}

TReportItem &TBandContent::AddLine(const QPointF &from, const QPointF &to, double width)
{
    return Add(TReportItem::MakeLine(from, to, width));
}

TReportItem &TBandContent::AddFrame(const QRectF &rect, double width, int sides)
{
    return Add(TReportItem::MakeFrame(rect, width, sides));
}

TReportItem &TBandContent::AddPicture(const QRectF &rect, const QImage &image)
{
    return Add(TReportItem::MakePicture(rect, image));
}

TReportItem &TBandContent::Add(const TReportItem &item)
{
    Items.append(item);
    // The reference points into Items; finish with it before adding another item, which may
    // reallocate the list.
    return Items.last();
}

TReportItem &TBandContent::Add(TReportItem &&item)
{
    Items.append(std::move(item));
    return Items.last();
}

double TBandContent::Finish()
{
    // The order matters: shrinking changes the text height, grown texts change the band height,
    // and stretching needs the final height.
    for (TReportItem &item : Items) {
        // A word too wide for a wrapped text prints smaller rather than split or cut.
        if (item.Type == TReportItem::Kind::Text && item.WordWrap && !item.Vertical &&
            Report::WidestWord(item.Text, item.Font) > item.Rect.width() - 2 * item.Padding)
            Report::ShrinkWords(item);
        if (item.Type == TReportItem::Kind::Text && item.Grow) {
            const double needed = Report::TextHeight(item);
            if (needed > item.Rect.height())
                item.Rect.setHeight(needed);
        }
    }
    // Height is a minimum here: with Height 5 and an item reaching down to 8 the band becomes 8,
    // but with FixedHeight it stays 5.
    double height = qMax(Height, 0.0);
    if (!FixedHeight)
        for (const TReportItem &item : Items)
            height = qMax(height, item.Bounds().bottom());
    for (TReportItem &item : Items) {
        if (!item.StretchToBand)
            continue;
        if (item.Type != TReportItem::Kind::Line) {
            item.Rect.setBottom(height);
        } else if (qFuzzyCompare(item.From.y(), item.To.y())) {
            // A horizontal line moves to the band's bottom as a whole; for any other line the
            // lower end is pulled down, whichever end that is.
            item.From.setY(height);
            item.To.setY(height);
        } else if (item.From.y() > item.To.y()) {
            item.From.setY(height);
        } else {
            item.To.setY(height);
        }
    }
    Height = height;
    return height;
}

void TBandedReport::SetRowCount(int count)
{
    RowSource = [count](int row) { return row < count; };
    RowTotal = count;
}

void TBandedReport::SetModel(const QAbstractItemModel *model)
{
    // The model is held by pointer and its row count is asked anew for each row; a null model
    // gives no rows.
    RowSource = [model](int row) { return model && row < model->rowCount(); };
}

void TBandedReport::AddSum(const QString &name, std::function<double(int row)> value, bool money)
{
    Sums.append({name, std::move(value), money});
}

// Where a run of the layout stands before a row is placed: enough to lay out the rest again from there.
struct TLayoutPoint {
    TBandContext Ctx;
    // Saved along with the sums in Ctx, because the next money value is added to these and the
    // result overwrites the sums there.
    QMap<QString, TMoneySum> GroupMoney, TotalMoney;
    double Y = 0;
    bool PageHasBody = false;
    int Column = 0;
    int CellRows = 0;
    double RowTop = 0;
    double RowHeight = 0;
    QVariant PreviousKey;
    int LastRow = -1;
    // The next row to place, while LastRow is the one already placed.
    int Row = 0;
    // Pages opened so far: a point that starts page 3 holds 2, and replaying it opens page 3.
    int Page = 0;
};

// Places the bands of one report run onto pages. Keep lays out every page; Count only finds where each page
// starts (the point before the row whose bands open it); One lays out a single page from where it starts.
class TReportLayoutEngine {
public:
    enum class TMode { Keep, Count, One };

    TReportLayoutEngine(const TBandedReport &report, TMode mode = TMode::Keep)
        : R(report), Area(report.Page.PrintableRect()), Mode(mode)
    {
    }

    const TProgressEvent *Progress = nullptr; // Count: told by row
    // Starts[0] belongs to page 2. Pages opened by the same row share equal points.
    QList<TLayoutPoint> Starts;               // Count: where page 2, 3... start (page 1 at the beginning)

    TReportDocument Run()
    {
        Begin();
        OpenPage();
        Rows();
        // The total number of pages is known only after the last row, so page fields are filled at
        // the end.
        Doc.FillPageFields();
        return std::move(Doc);
    }

    // Count: the pages; Starts filled.
    int CountPages()
    {
        Begin();
        TThrottledProgress progress(Progress ? *Progress : NoProgress);
        Throttle = &progress;
        progress.Start(R.RowTotal);
        OpenPage();
        Rows();
        progress.Finish();
        Throttle = nullptr;
        return PageNo;
    }

    // One: page number (1-based) of count pages, laid out from where it starts (nullptr: the beginning).
    TReportPage Page(int number, int count, const TLayoutPoint *from)
    {
        // Replays the rows from the saved point, dropping items until the target page opens.
        // OpenPage throws TStop when the page after it is due; the last page ends without a throw.
        // Rows are asked for from the middle of the report, so RowSource and GroupKey must be able
        // to answer without the earlier rows being visited first.
        Target = number;
        Begin();
        try {
            if (!from) {
                OpenPage();
            } else {
                Restore(*from);
            }
            Rows();
        } catch (const TStop &) {
        }
        // If the target page was not reached, the result is an empty page with the report's setup.
        TReportPage page = Doc.Pages.isEmpty() ? TReportPage{R.Page, {}} : std::move(Doc.Pages.last());
        Report::FillPageFields(page, number, count);
        return page;
    }

private:
    // Thrown as an exception because the end of the page is found deep inside the placing calls.
    struct TStop {}; // One: the page asked for is whole
    const TBandedReport &R;
    const QRectF Area;
    const TMode Mode;
    int Target = 0;
    int PageNo = 0;
    TReportDocument Doc;
    TBandContext Ctx;
    QMap<QString, TMoneySum> GroupMoney, TotalMoney; // money sums in kopecks
    double FooterReserve = 0;
    double Bottom = 0;   // lowest y for body bands on a page
    double Y = 0;        // top of the next band
    bool PageHasBody = false;
    // Multi-column state: the current row of cells.
    int Column = 0;
    int CellRows = 0;
    double RowTop = 0;
    double RowHeight = 0;
    // The rows: the next one, the last placed and its group key; the point before the row being placed.
    int NextRow = 0;
    int LastRow = -1;
    QVariant PreviousKey;
    TLayoutPoint RowStart;
    TThrottledProgress *Throttle = nullptr;
    const TProgressEvent NoProgress;

    bool Keeps() const { return Mode == TMode::Keep || (Mode == TMode::One && PageNo == Target); }

    TLayoutPoint Point() const
    {
        // Aggregate initialization: the values must follow the field order of TLayoutPoint, and a
        // new field has to be added here and in Restore.
        return {Ctx, GroupMoney, TotalMoney, Y, PageHasBody, Column, CellRows, RowTop, RowHeight,
                PreviousKey, LastRow, NextRow, PageNo};
    }

    void Restore(const TLayoutPoint &p)
    {
        // FooterReserve and Bottom are not part of the point, so Begin must run first; the sums it
        // zeroed are replaced here.
        Ctx = p.Ctx;
        GroupMoney = p.GroupMoney;
        TotalMoney = p.TotalMoney;
        Y = p.Y;
        PageHasBody = p.PageHasBody;
        Column = p.Column;
        CellRows = p.CellRows;
        RowTop = p.RowTop;
        RowHeight = p.RowHeight;
        PreviousKey = p.PreviousKey;
        LastRow = p.LastRow;
        NextRow = p.Row;
        PageNo = p.Page;
    }

    void Begin()
    {
        Doc.Title = R.Title;
        for (const TBandedReport::TSum &sum : R.Sums) {
            // Each name gets an entry up front, so builders find all sums at zero before the first
            // row.
            Ctx.GroupSums[sum.Name] = 0;
            Ctx.TotalSums[sum.Name] = 0;
        }
        // A trial build that is only measured: with the area ending at 280 and a footer of 10,
        // body bands must end by 270.
        if (R.PageFooter)
            FooterReserve = Build(R.PageFooter, TBandKind::PageFooter, Area.width()).Height;
        Bottom = Area.bottom() - FooterReserve;
    }

    // The rows from NextRow on, then what follows the last.
    void Rows()
    {
        const bool grouping = bool(R.GroupKey);
        for (; R.RowSource && R.RowSource(NextRow); ++NextRow) {
            const int row = NextRow;
            if (Mode == TMode::Count) {
                // Taken before anything of this row is placed, so that a page opened by its group
                // footer, header or detail can be replayed from here.
                RowStart = Point();
                if (Throttle)
                    Throttle->Step(row);
            }
            // The first row starts a group even without GroupKey, which makes Ctx.Group 0. On a
            // replay LastRow is restored, so a group running across the page break is not started
            // again.
            bool newGroup = LastRow < 0;
            QVariant key;
            if (grouping) {
                key = R.GroupKey(row);
                newGroup = newGroup || key != PreviousKey;
            }
            // The old group's footer reads its sums and row count, so it must be placed before
            // they are reset.
            if (newGroup && LastRow >= 0 && grouping)
                PlaceGroupFooter(LastRow);
            if (newGroup) {
                ++Ctx.Group;
                Ctx.GroupRows = 0;
                for (auto it = Ctx.GroupSums.begin(); it != Ctx.GroupSums.end(); ++it)
                    it.value() = 0;
                // Without this the next money value would be added to the previous group's amount.
                for (auto it = GroupMoney.begin(); it != GroupMoney.end(); ++it)
                    it.value().Clear();
            }
            Ctx.Row = row;
            Ctx.RowInGroup = Ctx.GroupRows;
            // Built before the group header, which needs the detail's height to stay on one page
            // with it.
            TBandContent detail;
            if (R.Detail)
                detail = Build(R.Detail, TBandKind::Detail, CellWidth());
            if (newGroup && grouping && R.GroupHeader) {
                TBandContent header = Build(R.GroupHeader, TBandKind::GroupHeader, Area.width());
                PlaceBand(header, TBandKind::GroupHeader, detail.Height);  // kept with its first row
            }
            if (R.Detail) {
                if (R.Columns > 1)
                    PlaceCell(detail);
                else
                    PlaceBand(detail, TBandKind::Detail);
            }
            // The row is added after its detail was built, so a detail sees the sums up to the
            // previous row. With values 10, 20 and 30 the third detail sees 30 and the group
            // footer 60.
            for (const TBandedReport::TSum &sum : R.Sums) {
                const double value = sum.Value ? sum.Value(row) : 0.0;
                if (sum.Money) {
                    // In kopecks: the sum of the amounts as printed.
                    GroupMoney[sum.Name].Add(value);
                    TotalMoney[sum.Name].Add(value);
                    Ctx.GroupSums[sum.Name] = GroupMoney[sum.Name].Value();
                    Ctx.TotalSums[sum.Name] = TotalMoney[sum.Name].Value();
                } else {
                    Ctx.GroupSums[sum.Name] += value;
                    Ctx.TotalSums[sum.Name] += value;
                }
            }
            ++Ctx.GroupRows;
            ++Ctx.TotalRows;
            PreviousKey = key;
            LastRow = row;
        }
        // NextRow is now past the end, so a replay from this point skips the loop and goes
        // straight to the last group footer and the summary.
        if (Mode == TMode::Count)
            RowStart = Point(); // pages opened after the last row start here
        CloseCellRow();
        if (LastRow >= 0 && grouping)
            PlaceGroupFooter(LastRow);
        // Stays -1 for a report without rows.
        Ctx.Row = LastRow;
        if (R.Summary) {
            if (R.SummaryOnNewPage)
                NewPage();
            TBandContent summary = Build(R.Summary, TBandKind::Summary, Area.width());
            PlaceBand(summary, TBandKind::Summary);
        }
        // NewPage has closed the earlier pages; the last one gets its footer here.
        ClosePage();
    }

    double CellWidth() const
    {
        if (R.Columns <= 1)
            return Area.width();
        // Gaps lie only between cells: a width of 190 with 3 columns and a gap of 5 gives (190 -
        // 10) / 3 = 60.
        return (Area.width() - (R.Columns - 1) * R.ColumnGap) / R.Columns;
    }

    TBandContent Build(const TBandBuilder &builder, TBandKind kind, double width)
    {
        // Finish runs here, so callers can rely on content.Height being final.
        TBandContent content;
        Ctx.Band = kind;
        Ctx.Width = width;
        builder(content, Ctx);
        content.Finish();
        return content;
    }

    // The band's items move onto the page (or go, on a page not kept).
    void Put(TBandContent &content, TBandKind kind, double x, double y)
    {
        // Bands of dropped pages are still built and measured, because their heights decide where
        // pages break.
        if (!Keeps()) {
            content.Items.clear();
            return;
        }
        QList<TReportItem> &items = Doc.Pages.last().Items;
        for (TReportItem &item : content.Items) {
            item.Band = kind;
            item.Translate(x, y);
            items.append(std::move(item));
        }
        content.Items.clear();
    }

    void PutHeader(const TBandBuilder &builder, TBandKind kind)
    {
        // Headers are placed without a check for room and leave PageHasBody as it is.
        TBandContent content = Build(builder, kind, Area.width());
        Put(content, kind, Area.left(), Y);
        Y += content.Height;
    }

    void OpenPage()
    {
        // Checked before PageNo grows, when NewPage has already put the footer on the target page,
        // so that page is complete.
        if (Mode == TMode::One && PageNo >= Target)
            throw TStop{};
        ++PageNo;
        // Page 1 needs no point, as it is laid out from the beginning.
        if (Mode == TMode::Count && PageNo > 1)
            Starts.append(RowStart);
        if (Keeps()) {
            TReportPage page;
            page.Setup = R.Page;
            Doc.Pages.append(page);
        }
        Ctx.Page = PageNo;
        Y = Area.top();
        PageHasBody = false;
        CellRows = 0;
        if (R.PageHeader && (Ctx.Page > 1 || R.PageHeaderOnFirstPage))
            PutHeader(R.PageHeader, TBandKind::PageHeader);
        if (Ctx.Page == 1 && R.TitleBand) {
            PutHeader(R.TitleBand, TBandKind::Title);
            // The title counts as body, so a first band that does not fit below it moves to page
            // 2.
            PageHasBody = true;
        }
        if (R.ColumnHeader)
            PutHeader(R.ColumnHeader, TBandKind::ColumnHeader);
    }

    void ClosePage()
    {
        if (!R.PageFooter)
            return;
        // Built when the page is finished, so it sees the sums up to that moment, and set against
        // the bottom by its own height.
        TBandContent footer = Build(R.PageFooter, TBandKind::PageFooter, Area.width());
        Put(footer, TBandKind::PageFooter, Area.left(), Area.bottom() - footer.Height);
    }

    void NewPage()
    {
        // The cell row is closed while the old page is still current, because OpenPage then resets
        // Y and CellRows for the new one.
        CloseCellRow();
        ClosePage();
        OpenPage();
    }

    // A band that does not fit goes to a new page, unless the page has nothing but headers yet.
    void PlaceBand(TBandContent &content, TBandKind kind, double keepWith = 0)
    {
        CloseCellRow();
        // With Y at 260, a group header of 8, a detail of 12 and Bottom at 270, the header moves
        // on although it would fit alone. On a page with only headers the band is placed whatever
        // its height, as a new page would offer no more room.
        if (PageHasBody && Y + content.Height + keepWith > Bottom + Epsilon)
            NewPage();
        Put(content, kind, Area.left(), Y);
        Y += content.Height;
        PageHasBody = true;
    }

    void PlaceGroupFooter(int lastRow)
    {
        if (!R.GroupFooter)
            return;
        Ctx.Row = lastRow;
        TBandContent footer = Build(R.GroupFooter, TBandKind::GroupFooter, Area.width());
        PlaceBand(footer, TBandKind::GroupFooter);
    }

    void PlaceCell(TBandContent &content)
    {
        // A page break is considered only at the first cell, so a row of cells is not split
        // between pages.
        if (Column == 0) {
            const bool rowsFull = R.RowsPerPage > 0 && CellRows >= R.RowsPerPage;
            if (rowsFull || (PageHasBody && Y + content.Height > Bottom + Epsilon))
                NewPage();
            RowTop = Y;
            RowHeight = 0;
        }
        // With cells of 60 and a gap of 5 the third cell (Column 2) starts 130 from the left edge.
        Put(content, TBandKind::Detail, Area.left() + Column * (CellWidth() + R.ColumnGap), RowTop);
        RowHeight = qMax(RowHeight, content.Height);
        PageHasBody = true;
        if (++Column >= R.Columns)
            CloseCellRow();
    }

    void CloseCellRow()
    {
        // Column 0 means no row is open, so calling this again changes nothing.
        if (Column == 0)
            return;
        // The tallest cell sets the row's height: a top of 50, a height of 30 and a gap of 2 put
        // the next band at 82.
        Y = RowTop + RowHeight + R.RowGap;
        ++CellRows;
        Column = 0;
    }
};

namespace {

// Shared by all paged reports; it must change together with each Kept list.
std::atomic<int> HeldPages{0};

// A paged report's pages: where each starts, and the last few laid out (painting asks for a page again and again).
class TPagedReport : public TReportPageSource {
public:
    TPagedReport(const TBandedReport &report, const TProgressEvent &progress) : Report(report)
    {
        // The whole counting pass runs in the constructor, so the progress callback is used only
        // during this call.
        TReportLayoutEngine engine(Report, TReportLayoutEngine::TMode::Count);
        engine.Progress = &progress;
        Count = engine.CountPages();
        Starts = std::move(engine.Starts);
    }
    ~TPagedReport() override { HeldPages -= int(Kept.size()); }

    int PageCount() const override { return Count; }
    TPageSetup PageSetup(int) const override { return Report.Page; }
    TReportPage Page(int index) const override
    {
        // Painting the same page again is answered from here without running the builders.
        for (const auto &[number, page] : Kept)
            if (number == index)
                return page;
        TReportLayoutEngine engine(Report, TReportLayoutEngine::TMode::One);
        // The index is 0-based: index 2 is page 3 and starts at Starts[1], while index 0 passes
        // null to begin at the first row.
        TReportPage page = engine.Page(index + 1, Count, index > 0 && index - 1 < Starts.size() ? &Starts[index - 1] : nullptr);
        // The page laid out longest ago goes first; being asked for again does not move a page
        // back in the queue.
        if (Kept.size() >= KeptPages) {
            Kept.pop_front();
            --HeldPages;
        }
        Kept.push_back({index, page});
        ++HeldPages;
        return page;
    }

private:
    static constexpr size_t KeptPages = 3;
    // A copy, so later changes to the caller's report have no effect. Objects its callbacks point
    // to, such as the model, must live as long as the document.
    const TBandedReport Report;
    int Count = 0;
    QList<TLayoutPoint> Starts;
    // Mutable because Page is const yet keeps what it laid out.
    mutable std::deque<std::pair<int, TReportPage>> Kept;
};

} // namespace

TReportDocument TBandedReport::Layout() const
{
    // Run moves the document out of the engine, so an engine serves for one run.
    return TReportLayoutEngine(*this).Run();
}

TReportDocument TBandedReport::LayoutPaged(const TProgressEvent &progress) const
{
    TReportDocument doc;
    doc.Title = Title;
    // Counting finishes before this returns; pages are laid out later, when asked for.
    doc.Source = std::make_shared<const TPagedReport>(*this, progress);
    return doc;
}

int TBandedReport::PagesHeld()
{
    return HeldPages;
}

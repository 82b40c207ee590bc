#include "core/report/BandedReport.h"

#include "core/Money.h"

#include <QAbstractItemModel>

namespace {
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
    return Items.last();
}

TReportItem &TBandContent::Add(TReportItem &&item)
{
    Items.append(std::move(item));
    return Items.last();
}

double TBandContent::Finish()
{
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
}

void TBandedReport::SetModel(const QAbstractItemModel *model)
{
    RowSource = [model](int row) { return model && row < model->rowCount(); };
}

void TBandedReport::AddSum(const QString &name, std::function<double(int row)> value, bool money)
{
    Sums.append({name, std::move(value), money});
}

// Places the bands of one report run onto pages.
class TReportLayoutEngine {
public:
    explicit TReportLayoutEngine(const TBandedReport &report)
        : R(report), Area(report.Page.PrintableRect())
    {
    }

    TReportDocument Run()
    {
        Doc.Title = R.Title;
        for (const TBandedReport::TSum &sum : R.Sums) {
            Ctx.GroupSums[sum.Name] = 0;
            Ctx.TotalSums[sum.Name] = 0;
        }
        if (R.PageFooter)
            FooterReserve = Build(R.PageFooter, TBandKind::PageFooter, Area.width()).Height;
        Bottom = Area.bottom() - FooterReserve;
        OpenPage();

        const bool grouping = bool(R.GroupKey);
        QVariant previousKey;
        int lastRow = -1;
        for (int row = 0; R.RowSource && R.RowSource(row); ++row) {
            bool newGroup = lastRow < 0;
            QVariant key;
            if (grouping) {
                key = R.GroupKey(row);
                newGroup = newGroup || key != previousKey;
            }
            if (newGroup && lastRow >= 0 && grouping)
                PlaceGroupFooter(lastRow);
            if (newGroup) {
                ++Ctx.Group;
                Ctx.GroupRows = 0;
                for (auto it = Ctx.GroupSums.begin(); it != Ctx.GroupSums.end(); ++it)
                    it.value() = 0;
                for (auto it = GroupMoney.begin(); it != GroupMoney.end(); ++it)
                    it.value().Clear();
            }
            Ctx.Row = row;
            Ctx.RowInGroup = Ctx.GroupRows;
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
            previousKey = key;
            lastRow = row;
        }
        CloseCellRow();
        if (lastRow >= 0 && grouping)
            PlaceGroupFooter(lastRow);
        Ctx.Row = lastRow;
        if (R.Summary) {
            if (R.SummaryOnNewPage)
                NewPage();
            TBandContent summary = Build(R.Summary, TBandKind::Summary, Area.width());
            PlaceBand(summary, TBandKind::Summary);
        }
        ClosePage();
        Doc.FillPageFields();
        return std::move(Doc);
    }

private:
    const TBandedReport &R;
    const QRectF Area;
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

    double CellWidth() const
    {
        if (R.Columns <= 1)
            return Area.width();
        return (Area.width() - (R.Columns - 1) * R.ColumnGap) / R.Columns;
    }

    TBandContent Build(const TBandBuilder &builder, TBandKind kind, double width)
    {
        TBandContent content;
        Ctx.Band = kind;
        Ctx.Width = width;
        builder(content, Ctx);
        content.Finish();
        return content;
    }

    // The band's items move onto the page.
    void Put(TBandContent &content, TBandKind kind, double x, double y)
    {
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
        TBandContent content = Build(builder, kind, Area.width());
        Put(content, kind, Area.left(), Y);
        Y += content.Height;
    }

    void OpenPage()
    {
        TReportPage page;
        page.Setup = R.Page;
        Doc.Pages.append(page);
        Ctx.Page = Doc.Pages.size();
        Y = Area.top();
        PageHasBody = false;
        CellRows = 0;
        if (R.PageHeader && (Ctx.Page > 1 || R.PageHeaderOnFirstPage))
            PutHeader(R.PageHeader, TBandKind::PageHeader);
        if (Ctx.Page == 1 && R.TitleBand) {
            PutHeader(R.TitleBand, TBandKind::Title);
            PageHasBody = true;
        }
        if (R.ColumnHeader)
            PutHeader(R.ColumnHeader, TBandKind::ColumnHeader);
    }

    void ClosePage()
    {
        if (!R.PageFooter)
            return;
        TBandContent footer = Build(R.PageFooter, TBandKind::PageFooter, Area.width());
        Put(footer, TBandKind::PageFooter, Area.left(), Area.bottom() - footer.Height);
    }

    void NewPage()
    {
        CloseCellRow();
        ClosePage();
        OpenPage();
    }

    // A band that does not fit goes to a new page, unless the page has nothing but headers yet.
    void PlaceBand(TBandContent &content, TBandKind kind, double keepWith = 0)
    {
        CloseCellRow();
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
        if (Column == 0) {
            const bool rowsFull = R.RowsPerPage > 0 && CellRows >= R.RowsPerPage;
            if (rowsFull || (PageHasBody && Y + content.Height > Bottom + Epsilon))
                NewPage();
            RowTop = Y;
            RowHeight = 0;
        }
        Put(content, TBandKind::Detail, Area.left() + Column * (CellWidth() + R.ColumnGap), RowTop);
        RowHeight = qMax(RowHeight, content.Height);
        PageHasBody = true;
        if (++Column >= R.Columns)
            CloseCellRow();
    }

    void CloseCellRow()
    {
        if (Column == 0)
            return;
        Y = RowTop + RowHeight + R.RowGap;
        ++CellRows;
        Column = 0;
    }
};

TReportDocument TBandedReport::Layout() const
{
    return TReportLayoutEngine(*this).Run();
}

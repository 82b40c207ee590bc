/*
 * Lays out banded reports and checks where each band lands, in millimetres from the top left
 * corner of the page, and what text it carries. A report is a set of callbacks that each fill one
 * band; Layout calls them and returns a document whose pages list the placed items. GroupedReport
 * builds a sample with three groups, and ExpectedBody works out its texts separately, so the two
 * have to change together. Body leaves out the repeating bands so that a page's own content can be
 * compared. The later tests build small reports of their own.
 */
#include "core/report/BandedReport.h"

#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

// With FixedHeight set, the tests can add up positions from the heights given here, without
// depending on font metrics. The added item is returned by reference so that a caller can set more
// on it, as the page footer does with Fields.
TReportItem &FixedText(TBandContent &band, double height, const QString &text)
{
    band.Height = height;
    band.FixedHeight = true;
    return band.AddText(QRectF(0, 0, 60, height), text);
}

// Body bands of a page (everything but the page header, column header and page footer), in placement order.
QList<const TReportItem *> Body(const TReportPage &page)
{
    // The pointers lead into page.Items, so the page has to outlive the list and its items must
    // not change meanwhile. The tests keep their documents const for as long as they use the
    // result.
    QList<const TReportItem *> items;
    // The loop variable is a reference because its address is stored; a copy would leave dangling
    // pointers behind.
    for (const TReportItem &item : page.Items)
        if (item.Band != TBandKind::PageHeader && item.Band != TBandKind::ColumnHeader &&
            item.Band != TBandKind::PageFooter)
            items << &item;
    return items;
}

// 100 x 120 mm page, margins 10: body from the headers down to 104 mm (page footer of 6 mm above 110).
// Rows 0..19 in groups A (0-6), B (7-14), C (15-19); each row's amount is row + 1.
TBandedReport GroupedReport()
{
    TBandedReport report;
    report.Title = QStringLiteral("Отчет");
    // The printable height runs from 10 to 110. On page 1 the page header, title and column header
    // take 8 + 10 + 6 mm, so the body starts at 34; later pages have no title and start at 24.
    report.Page = TPageSetup::Custom(100, 120, QMarginsF(10, 10, 10, 10));
    report.PageHeader = [](TBandContent &b, const TBandContext &) { FixedText(b, 8, QStringLiteral("Шапка")); };
    report.TitleBand = [](TBandContent &b, const TBandContext &) { FixedText(b, 10, QStringLiteral("Заголовок")); };
    report.ColumnHeader = [](TBandContent &b, const TBandContext &) { FixedText(b, 6, QStringLiteral("Колонки")); };
    report.SetRowCount(20);
    // Rows with equal keys lie next to each other, so the key changes twice, at rows 7 and 15, and
    // gives three groups.
    report.GroupKey = [](int row) { return QVariant(row < 7 ? "A" : row < 15 ? "B" : "C"); };
    report.AddSum(QStringLiteral("Сумма"), [](int row) { return row + 1.0; });
    report.GroupHeader = [](TBandContent &b, const TBandContext &ctx) {
        // Group counts from 0, so groups 0, 1 and 2 become the letters A, B and C.
        FixedText(b, 6, QStringLiteral("Группа %1").arg(QChar(u'A' + ctx.Group)));
    };
    report.Detail = [](TBandContent &b, const TBandContext &ctx) {
        // Row runs through the whole report while RowInGroup restarts at 0 in each group: row 7
        // prints as "7/1".
        FixedText(b, 8, QStringLiteral("Строка %1/%2").arg(ctx.Row).arg(ctx.RowInGroup + 1));
    };
    report.GroupFooter = [](TBandContent &b, const TBandContext &ctx) {
        // In a group footer Row is the last row of the group just closed, not the first of the
        // next one: 6 for group A, whose sum is 1 + ... + 7 = 28 over 7 rows.
        FixedText(b, 6, QStringLiteral("Итого по группе: %1 (%2 стр., последняя %3)")
                            .arg(ctx.GroupSum(QStringLiteral("Сумма")))
                            .arg(ctx.GroupRows)
                            .arg(ctx.Row));
    };
    report.Summary = [](TBandContent &b, const TBandContext &ctx) {
        FixedText(b, 6, QStringLiteral("Всего: %1").arg(ctx.TotalSum(QStringLiteral("Сумма"))));
    };
    report.PageFooter = [](TBandContent &b, const TBandContext &) {
        // The two fields are placeholders that turn into numbers because Fields is set. The page
        // total is known only once all pages are laid out, so the callback cannot print it itself.
        FixedText(b, 6, QStringLiteral("Стр. ") + ReportPageField + QStringLiteral(" из ") + ReportPagesField)
            .Fields = true;
    };
    return report;
}

// Works out the expected texts with plain loops and none of the report's grouping or summing. The
// sums are integers here and doubles in the report, but QString::arg prints both alike for whole
// values, such as "28".
QStringList ExpectedBody()
{
    QStringList texts{QStringLiteral("Заголовок")};
    // Group g covers the rows from starts[g] up to, but not including, starts[g + 1]; the closing
    // 20 is the row count and ends the last group. For g = 1 that is rows 7 to 14: 8 rows with the
    // sum 8 + ... + 15 = 92.
    const int starts[] = {0, 7, 15, 20};
    int total = 0;
    for (int g = 0; g < 3; ++g) {
        texts << QStringLiteral("Группа %1").arg(QChar(u'A' + g));
        int sum = 0;
        for (int row = starts[g]; row < starts[g + 1]; ++row) {
            texts << QStringLiteral("Строка %1/%2").arg(row).arg(row - starts[g] + 1);
            sum += row + 1;
        }
        texts << QStringLiteral("Итого по группе: %1 (%2 стр., последняя %3)")
                     .arg(sum)
                     .arg(starts[g + 1] - starts[g])
                     .arg(starts[g + 1] - 1);
        // The three groups give 28 + 92 + 90 = 210, the total that the tests below look for.
        total += sum;
    }
    texts << QStringLiteral("Всего: %1").arg(total);
    return texts;
}

} // namespace

TEST(BandedReport, GroupsSumsAndPageBreaks)
{
    // The report is a temporary and is gone after this statement; the checks work on the returned
    // document alone.
    const TReportDocument doc = GroupedReport().Layout();
    ASSERT_EQ(doc.Pages.size(), 3);
    EXPECT_EQ(doc.Title, QStringLiteral("Отчет"));

    // Collects the body over all pages, so that a row lost or printed twice at a page break shows
    // up in the final comparison.
    QStringList body;
    for (int p = 0; p < doc.Pages.size(); ++p) {
        const TReportPage &page = doc.Pages[p];
        SCOPED_TRACE(p + 1);
        // Page header on top of every page, column header under it (under the title on page 1).
        const TReportItem *header = page.FindText(QStringLiteral("Шапка"));
        ASSERT_TRUE(header);
        EXPECT_DOUBLE_EQ(header->Rect.top(), 10);
        const TReportItem *columns = page.FindText(QStringLiteral("Колонки"));
        ASSERT_TRUE(columns);
        // On page 1 the title pushes the column header down: 10 + 8 + 10 = 28. Elsewhere it
        // follows the page header at 10 + 8 = 18.
        EXPECT_DOUBLE_EQ(columns->Rect.top(), p == 0 ? 28 : 18);
        // Page footer at the bottom with "N of M".
        EXPECT_EQ(page.Texts(TBandKind::PageFooter), QStringList{QStringLiteral("Стр. %1 из 3").arg(p + 1)});
        EXPECT_DOUBLE_EQ(page.BandItems(TBandKind::PageFooter).first()->Rect.bottom(), 110);

        // Bands under the page header follow each other without gaps or overlap and stay above the page footer.
        double y = 18;
        // y is the bottom of the previous band. The items come in placement order with one item
        // per band, so each top has to equal the y left by the item before it.
        for (const TReportItem &item : page.Items) {
            if (item.Band == TBandKind::PageHeader || item.Band == TBandKind::PageFooter)
                continue;
            EXPECT_DOUBLE_EQ(item.Rect.top(), y) << item.Text.toStdString();
            y = item.Rect.bottom();
            // Column headers take part in the position check but repeat on each page, so they stay
            // out of the collected body.
            if (item.Band != TBandKind::ColumnHeader)
                body << item.Text;
        }
        EXPECT_LE(y, 104);
        const QList<const TReportItem *> items = Body(page);
        ASSERT_FALSE(items.isEmpty());
        // A group header is kept with its first row.
        EXPECT_NE(items.last()->Band, TBandKind::GroupHeader);
        // The page broke only because the next band (a group header with its row) did not fit.
        if (p + 1 < doc.Pages.size()) {
            // A break is justified only if the content that opens the next page would have run
            // past 104. Page 1 ends at 102 and the next group needs 6 + 8 = 14, which would reach
            // 116.
            const QList<const TReportItem *> next = Body(doc.Pages[p + 1]);
            double needed = next.first()->Rect.height();
            // A group header moves together with its first row, so both heights count; the header
            // alone would understate the room needed.
            if (next.first()->Band == TBandKind::GroupHeader)
                needed += next[1]->Rect.height();
            EXPECT_GT(y + needed, 104);
        }
    }
    EXPECT_EQ(body, ExpectedBody());
    // 34 for the start of the body, 6 for the group header and 7 rows of 8 mm: 34 + 6 + 56 = 96.
    EXPECT_EQ(doc.Pages[0].FindText(QStringLiteral("Итого по группе: 28 (7 стр., последняя 6)"))->Rect.top(), 96);
    // Page 3 starts at 24 and holds a group header, 5 rows and a group footer: 24 + 6 + 40 + 6 =
    // 76.
    EXPECT_EQ(doc.Pages[2].FindText(QStringLiteral("Всего: 210"))->Rect.top(), 76);
    // The title is printed on the first page only.
    EXPECT_FALSE(doc.Pages[1].FindText(QStringLiteral("Заголовок")));
}

// Without the page header the first page's body starts 8 mm higher, at 26, and group A ends at 94.
// Group B's header and first row would reach 108, past 104, so the breaks stay where they were and
// the summary adds a fourth page.
TEST(BandedReport, SummaryOnNewPageAndPageHeaderOptions)
{
    TBandedReport report = GroupedReport();
    report.SummaryOnNewPage = true;
    report.PageHeaderOnFirstPage = false;
    const TReportDocument doc = report.Layout();
    ASSERT_EQ(doc.Pages.size(), 4);
    EXPECT_FALSE(doc.Pages[0].FindText(QStringLiteral("Шапка")));
    EXPECT_EQ(doc.Pages[0].FindText(QStringLiteral("Заголовок"))->Rect.top(), 10);
    const QList<const TReportItem *> last = Body(doc.Pages[3]);
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0]->Text, QStringLiteral("Всего: 210"));
    // The summary's page still gets its page header and column header: 10 + 8 + 6 = 24.
    EXPECT_DOUBLE_EQ(last[0]->Rect.top(), 24);
    EXPECT_EQ(doc.Pages[3].Texts(TBandKind::PageFooter), QStringList{QStringLiteral("Стр. 4 из 4")});
    EXPECT_FALSE(doc.Pages[2].FindText(QStringLiteral("Всего: 210")));
}

// With no rows there is no group to open or close, so the group callbacks leave nothing on the
// page. The total is then 0, and the page still gets its number.
TEST(BandedReport, NoRowsStillPrintsTitleAndSummary)
{
    TBandedReport report = GroupedReport();
    report.SetRowCount(0);
    const TReportDocument doc = report.Layout();
    ASSERT_EQ(doc.Pages.size(), 1);
    // The two body bands are the title and the summary.
    EXPECT_EQ(Body(doc.Pages[0]).size(), 2);
    EXPECT_TRUE(doc.Pages[0].FindText(QStringLiteral("Заголовок")));
    EXPECT_TRUE(doc.Pages[0].FindText(QStringLiteral("Всего: 0")));
    EXPECT_TRUE(doc.Pages[0].Texts(TBandKind::GroupHeader).isEmpty());
    EXPECT_TRUE(doc.Pages[0].Texts(TBandKind::GroupFooter).isEmpty());
    EXPECT_EQ(doc.Pages[0].Texts(TBandKind::PageFooter), QStringList{QStringLiteral("Стр. 1 из 1")});
}

TEST(BandedReport, BandTallerThanPageGetsItsOwnPage)
{
    TBandedReport report;
    report.Page = TPageSetup::Custom(100, 100, QMarginsF(10, 10, 10, 10));
    report.SetRowCount(3);
    // Each band is 150 mm high while the page has 80 mm to print on. Layout has to place such a
    // band anyway, neither looking for a page where it fits nor leaving an empty page before it.
    report.Detail = [](TBandContent &b, const TBandContext &ctx) { FixedText(b, 150, QString::number(ctx.Row)); };
    const TReportDocument doc = report.Layout();
    ASSERT_EQ(doc.Pages.size(), 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(doc.Pages[p].Texts(), QStringList{QString::number(p)});
}

TEST(BandedReport, WrappedTextGrowsTheBandAndStretchesItsCells)
{
    const QString longText = QStringLiteral("Парацетамол таблетки 500 мг 10 шт. блистер в картонной пачке, "
                                            "производитель Фармстандарт-Лексредства, Россия");
    TBandedReport report;
    report.Page = TPageSetup::A4();
    report.SetRowCount(2);
    // Each row adds four items: a growing name, a price, a line under the row and a line at its
    // right edge. Only the name grows; the other three follow the final band height through
    // StretchToBand.
    report.Detail = [&](TBandContent &b, const TBandContext &ctx) {
        TReportItem &name = b.AddText(QRectF(0, 0, 30, 5), ctx.Row == 0 ? longText : QStringLiteral("Аспирин"));
        name.WordWrap = true;
        name.Grow = true;
        name.Frame = FrameAll;
        b.AddText(QRectF(30, 0, 20, 5), QStringLiteral("12,50"), {}, Qt::AlignRight | Qt::AlignVCenter)
            .StretchToBand = true;
        b.AddLine(QPointF(0, 5), QPointF(50, 5)).StretchToBand = true;
        b.AddLine(QPointF(50, 0), QPointF(50, 5)).StretchToBand = true;
    };
    const TReportDocument doc = report.Layout();
    ASSERT_EQ(doc.Pages.size(), 1);
    const TReportPage &page = doc.Pages[0];
    // Items keep the order in which they were added: 0 to 3 belong to the long row, 4 to 7 to the
    // short one.
    ASSERT_EQ(page.Items.size(), 8);
    const double oneLine = Report::TextHeight(QStringLiteral("Аспирин"), TReportFont{}, 30);
    const TReportItem &name = page.Items[0];
    // More than two and a half single lines means that the name really wrapped and made the band
    // grow past its given 5 mm.
    EXPECT_GT(name.Rect.height(), 2.5 * oneLine);
    EXPECT_DOUBLE_EQ(name.Rect.top(), 10);
    const double bottom = name.Rect.bottom();
    EXPECT_DOUBLE_EQ(page.Items[1].Rect.bottom(), bottom);  // the price cell stretched with the row
    EXPECT_DOUBLE_EQ(page.Items[2].From.y(), bottom);       // the rule moved under the row
    EXPECT_DOUBLE_EQ(page.Items[2].To.y(), bottom);
    // Only the line's end at the old bottom of the band moves; the end at the top stays at 10.
    // Both ends of the horizontal line lay at the bottom, so both moved.
    EXPECT_DOUBLE_EQ(page.Items[3].From.y(), 10);           // the separator reaches down to it
    EXPECT_DOUBLE_EQ(page.Items[3].To.y(), bottom);
    // The short row keeps its given height and starts right under the long one.
    EXPECT_DOUBLE_EQ(page.Items[4].Rect.top(), bottom);
    EXPECT_DOUBLE_EQ(page.Items[4].Rect.height(), 5);
}

// A wrapped text whose word is wider than its cell prints smaller, down to the smallest readable size,
// and a word too wide even then is cut with a mark: no word is ever split over two lines.
TEST(BandedReport, AWordTooWideForItsCellShrinksOrIsCutWithAMark)
{
    // One text for each outcome: it fits at size 10, it fits after shrinking, or its first word is
    // too wide even at the smallest size.
    const QStringList texts = {QStringLiteral("Бинт стерильный"), QStringLiteral("Фармацевтическая компания"),
                               QStringLiteral("Амоксициллин+клавулановая+кислота+таблетки Бинт")};
    TBandedReport report;
    report.SetRowCount(int(texts.size()));
    report.Detail = [&](TBandContent &b, const TBandContext &ctx) {
        TReportItem &cell = b.AddText(QRectF(0, 0, 22, 5), texts[ctx.Row], TReportFont{QStringLiteral("Arial"), 10});
        cell.WordWrap = true;
        cell.Grow = true;
        cell.Padding = 0.8;
    };
    const TReportDocument doc = report.Layout();
    ASSERT_EQ(doc.Pages.size(), 1);
    const QList<const TReportItem *> cells = doc.Pages[0].BandItems(TBandKind::Detail);
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0]->Font.Size, 10);
    EXPECT_TRUE(Report::FitsWhole(*cells[0]));
    EXPECT_LT(cells[1]->Font.Size, 10);
    EXPECT_GE(cells[1]->Font.Size, Report::MinReadableSize);
    // Joining the lines with blanks gives back the whole text, so the shrunken cell broke between
    // words and lost no letter.
    EXPECT_EQ(Report::TextLines(*cells[1]).join(QLatin1Char(' ')), texts[1]);
    EXPECT_EQ(cells[2]->Font.Size, Report::MinReadableSize);
    const QStringList cut = Report::TextLines(*cells[2]);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut[0].endsWith(QChar(0x2026)));
    // Without the mark, the cut line has to be the beginning of the original text. The short word
    // after it still gets a line of its own, uncut.
    EXPECT_TRUE(texts[2].startsWith(cut[0].chopped(1)));
    EXPECT_EQ(cut[1], QStringLiteral("Бинт"));
    // The row has to grow enough for the text at its final font size; the tiny allowance absorbs
    // floating-point rounding.
    for (const TReportItem *cell : cells)
        EXPECT_LE(Report::TextHeight(*cell), cell->Rect.height() + 1e-9);
}

TEST(BandedReport, RowsFromAModel)
{
    QStandardItemModel model;
    for (const char *name : {"Анальгин", "Бинт", "Вата"})
        model.appendRow(new QStandardItem(QString::fromUtf8(name)));
    TBandedReport report;
    // The model supplies the number of rows; the Detail callback reads the texts itself, so the
    // model has to live until Layout returns.
    report.SetModel(&model);
    report.Detail = [&](TBandContent &b, const TBandContext &ctx) {
        b.AddText(QRectF(0, 0, ctx.Width, 5), model.index(ctx.Row, 0).data().toString());
    };
    const TReportDocument doc = report.Layout();
    ASSERT_EQ(doc.Pages.size(), 1);
    EXPECT_EQ(doc.Pages[0].Texts(TBandKind::Detail),
              (QStringList{QStringLiteral("Анальгин"), QStringLiteral("Бинт"), QStringLiteral("Вата")}));
    // No band height is set, so each row takes the 5 mm of its text: the third starts at 10 + 2 *
    // 5 = 20. The width of 190 is the default page less its margins.
    EXPECT_DOUBLE_EQ(doc.Pages[0].Items[2].Rect.top(), 20);
    EXPECT_DOUBLE_EQ(doc.Pages[0].Items[2].Rect.width(), 190);
}

TEST(BandedReport, LabelsFillCellsAcrossThenDown)
{
    struct Case {
        int rowsPerPage;
        int labels;
        int perPage;
        int pages;
    };
    // A4 landscape, margins 10: 277 x 190 mm; cells 89 mm wide (gaps 5), 30 mm high (gaps 4).
    for (const Case &c : {Case{2, 14, 6, 3}, Case{0, 16, 15, 2}}) {
        SCOPED_TRACE(c.rowsPerPage);
        TBandedReport report;
        report.Page = TPageSetup::A4(true, 10);
        report.Columns = 3;
        report.ColumnGap = 5;
        report.RowGap = 4;
        report.RowsPerPage = c.rowsPerPage;
        report.SetRowCount(c.labels);
        QList<double> widths;
        report.Detail = [&](TBandContent &b, const TBandContext &ctx) {
            widths << ctx.Width;
            b.Height = 30;
            b.FixedHeight = true;
            b.AddFrame(QRectF(0, 0, ctx.Width, 30));
            b.AddText(QRectF(2, 2, ctx.Width - 4, 8), QStringLiteral("Ценник %1").arg(ctx.Row));
        };
        const TReportDocument doc = report.Layout();
        ASSERT_EQ(doc.Pages.size(), c.pages);
        // Width is that of a cell, (277 - 2 * 5) / 3 = 89, not of the page. The list length also
        // shows that Layout calls Detail exactly once for each label.
        EXPECT_EQ(widths, QList<double>(c.labels, 89.0));
        for (int i = 0; i < c.labels; ++i) {
            const int page = i / c.perPage;
            const int col = i % 3;
            // The remainder is taken before the division. With 6 labels a page, label 10 is on
            // page 1 at column 1 and row (10 % 6) / 3 = 1, so its text starts at 10 + 94 + 2 = 106
            // and 10 + 34 + 2 = 46.
            const int row = i % c.perPage / 3;
            const TReportItem *text = doc.Pages[page].FindText(QStringLiteral("Ценник %1").arg(i));
            ASSERT_TRUE(text) << i;
            EXPECT_DOUBLE_EQ(text->Rect.left(), 10 + col * 94 + 2) << i;
            EXPECT_DOUBLE_EQ(text->Rect.top(), 10 + row * 34 + 2) << i;
        }
        EXPECT_EQ(doc.Pages.last().Texts().size(), c.labels - (c.pages - 1) * c.perPage);
    }
}

// The first group has one row, which leaves its line of two cells half filled. The next group
// header has to start below that line, at 10 + 5 + 10 = 25, and the next row begins again in the
// left column.
TEST(BandedReport, MultiColumnDetailClosesItsRowBeforeGroupBands)
{
    TBandedReport report;
    report.Page = TPageSetup::A4(false, 10);
    report.Columns = 2;
    report.SetRowCount(3);
    report.GroupKey = [](int row) { return row < 1 ? 1 : 2; };
    report.GroupHeader = [](TBandContent &b, const TBandContext &ctx) { FixedText(b, 5, QStringLiteral("Г%1").arg(ctx.Group)); };
    report.Detail = [](TBandContent &b, const TBandContext &ctx) { FixedText(b, 10, QString::number(ctx.Row)); };
    const TReportDocument doc = report.Layout();
    ASSERT_EQ(doc.Pages.size(), 1);
    const TReportPage &page = doc.Pages[0];
    EXPECT_EQ(page.Texts(), (QStringList{"Г0", "0", "Г1", "1", "2"}));
    EXPECT_DOUBLE_EQ(page.FindText("Г1")->Rect.top(), 25);
    EXPECT_DOUBLE_EQ(page.FindText("1")->Rect.top(), 30);
    EXPECT_DOUBLE_EQ(page.FindText("2")->Rect.top(), 30);
    // Columns are 190 / 2 = 95 mm wide with no gap set, so the second one starts at 10 + 95 = 105.
    EXPECT_DOUBLE_EQ(page.FindText("2")->Rect.left(), 105);
}

// A money sum adds each amount rounded to the kopeck, in kopecks: the total of the printed amounts,
// with no binary drift; a plain sum adds the values as they are.
TEST(BandedReport, MoneySumsAddThePrintedKopecks)
{
    TBandedReport report;
    report.Page = TPageSetup::Custom(100, 2000, QMarginsF(10, 10, 10, 10));
    // 1,001 rows of 0,335 in groups of 500: each printed as 0,34.
    report.SetRowCount(1001);
    report.GroupKey = [](int row) { return QVariant(row / 500); };
    // The last argument makes this a money sum: 0.335 counts as 34 kopecks, so 500 rows give
    // exactly 170 and all 1001 rows give 340.34. The sum after it has the same values without that
    // rounding and comes to 335.335.
    report.AddSum(QStringLiteral("Деньги"), [](int) { return 0.335; }, true);
    report.AddSum(QStringLiteral("Число"), [](int) { return 0.335; });
    QList<double> groups;
    // No Detail is set, and the rows are summed all the same. The footer notes each group's sum as
    // it is printed: two full groups and one of a single row.
    report.GroupFooter = [&groups](TBandContent &b, const TBandContext &ctx) {
        groups << ctx.GroupSum(QStringLiteral("Деньги"));
        FixedText(b, 1, QString());
    };
    double money = 0, plain = 0;
    report.Summary = [&](TBandContent &b, const TBandContext &ctx) {
        money = ctx.TotalSum(QStringLiteral("Деньги"));
        plain = ctx.TotalSum(QStringLiteral("Число"));
        FixedText(b, 1, QString());
    };
    report.Layout();
    EXPECT_EQ(groups, QList<double>({170, 170, 0.34}));
    // The money total is compared exactly, since it is counted in whole kopecks; the plain sum
    // gathers binary rounding and needs a tolerance.
    EXPECT_EQ(money, 340.34);
    EXPECT_NEAR(plain, 335.335, 1e-9);
}

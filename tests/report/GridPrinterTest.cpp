#include "core/report/GridPrinter.h"

#include <gtest/gtest.h>

namespace {

TGridPrint Register(int rows)
{
    TGridPrint grid;
    grid.Title = QStringLiteral("Реестр накладных");
    grid.CenterHeader = {QStringLiteral("Реестр накладных")};
    grid.LeftHeader = {QString(), QStringLiteral("Поставщик:     Протек"), QStringLiteral("За период с  01.03.2024 по 31.03.2024")};
    grid.Columns = {{QStringLiteral("№"), 1, Qt::AlignRight},
                    {QStringLiteral("Наименование"), 3, Qt::AlignLeft},
                    {QStringLiteral("Сумма"), 1, Qt::AlignRight}};
    for (int i = 0; i < rows; ++i)
        grid.Rows << QStringList{QString::number(i + 1), QStringLiteral("Товар %1").arg(i + 1), QStringLiteral("%1,50").arg(i)};
    grid.Footer = {QString(), QStringLiteral("Итого:"), QStringLiteral("1234,50")};
    grid.PageFooter = QStringLiteral("Страница [PAGE] из [PAGES]");
    return grid;
}

} // namespace

TEST(GridPrinter, RepeatsColumnTitlesOnEveryPage)
{
    TGridPrint grid = Register(120);
    grid.Rows[4][1] = QStringLiteral("Очень длинное наименование товара, которое не помещается в одну строку ячейки "
                                     "и переносится на следующие строки, увеличивая высоту строки таблицы");
    const TReportDocument doc = Report::LayoutGrid(grid);
    ASSERT_GE(doc.Pages.size(), 3);
    const double bottom = grid.Page.PrintableRect().bottom();

    int nextRow = 0;
    double titlesTop = -1;
    for (int p = 0; p < doc.Pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const TReportPage &page = doc.Pages[p];
        const QStringList header = page.Texts(TBandKind::PageHeader);
        EXPECT_TRUE(header.contains(QStringLiteral("Реестр накладных")));
        EXPECT_TRUE(header.contains(QStringLiteral("\nПоставщик:     Протек\nЗа период с  01.03.2024 по 31.03.2024")));
        EXPECT_EQ(page.Texts(TBandKind::ColumnHeader),
                  (QStringList{QStringLiteral("№"), QStringLiteral("Наименование"), QStringLiteral("Сумма")}));
        const QList<const TReportItem *> titles = page.BandItems(TBandKind::ColumnHeader);
        if (titlesTop < 0)
            titlesTop = titles[0]->Rect.top();
        EXPECT_DOUBLE_EQ(titles[0]->Rect.top(), titlesTop);  // same place on every page
        EXPECT_GT(titlesTop, page.BandItems(TBandKind::PageHeader)[0]->Rect.bottom());
        EXPECT_EQ(page.Texts(TBandKind::PageFooter),
                  QStringList{QStringLiteral("Страница %1 из %2").arg(p + 1).arg(doc.Pages.size())});

        // Rows continue in order, three framed cells each, under the titles and above the page footer.
        const QList<const TReportItem *> cells = page.BandItems(TBandKind::Detail);
        ASSERT_EQ(cells.size() % 3, 0);
        double y = titles[0]->Rect.bottom();
        for (int c = 0; c < cells.size(); c += 3) {
            EXPECT_EQ(cells[c]->Text, QString::number(nextRow + 1));
            EXPECT_EQ(cells[c + 2]->Text, QStringLiteral("%1,50").arg(nextRow));
            EXPECT_DOUBLE_EQ(cells[c]->Rect.top(), y);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(cells[c + k]->Frame, FrameAll);
                EXPECT_DOUBLE_EQ(cells[c + k]->Rect.height(), cells[c]->Rect.height());
            }
            if (nextRow == 4) {
                EXPECT_GT(cells[c]->Rect.height(), 2 * cells[0]->Rect.height());
            }
            y = cells[c]->Rect.bottom();
            ++nextRow;
        }
        EXPECT_LT(y, page.BandItems(TBandKind::PageFooter)[0]->Rect.top());
        EXPECT_LE(y, bottom);
    }
    EXPECT_EQ(nextRow, 120);

    // Footer sums after the last row, on the last page only.
    for (int p = 0; p + 1 < doc.Pages.size(); ++p)
        EXPECT_TRUE(doc.Pages[p].Texts(TBandKind::Summary).isEmpty());
    const TReportPage &last = doc.Pages.last();
    EXPECT_EQ(last.Texts(TBandKind::Summary), (QStringList{QString(), QStringLiteral("Итого:"), QStringLiteral("1234,50")}));
    EXPECT_DOUBLE_EQ(last.BandItems(TBandKind::Summary)[0]->Rect.top(), last.BandItems(TBandKind::Detail).last()->Rect.bottom());
}

TEST(GridPrinter, ColumnWidthsAndAlignment)
{
    TGridPrint grid = Register(2);
    EXPECT_EQ(Report::GridColumnWidths(grid), (QList<double>{38, 114, 38}));  // shares of 190 mm
    grid.FitToPageWidth = false;
    grid.Columns[0].Width = 10;
    grid.Columns[1].Width = 60;
    grid.Columns[2].Width = 25;
    EXPECT_EQ(Report::GridColumnWidths(grid), (QList<double>{10, 60, 25}));

    const TReportDocument doc = Report::LayoutGrid(grid);
    ASSERT_EQ(doc.Pages.size(), 1);
    const QList<const TReportItem *> cells = doc.Pages[0].BandItems(TBandKind::Detail);
    ASSERT_EQ(cells.size(), 6);
    EXPECT_DOUBLE_EQ(cells[0]->Rect.left(), 10);
    EXPECT_DOUBLE_EQ(cells[1]->Rect.left(), 20);
    EXPECT_DOUBLE_EQ(cells[2]->Rect.left(), 80);
    EXPECT_DOUBLE_EQ(cells[2]->Rect.right(), 105);
    EXPECT_EQ(cells[0]->Align & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(cells[1]->Align & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    for (const TReportItem *title : doc.Pages[0].BandItems(TBandKind::ColumnHeader))
        EXPECT_TRUE(title->Font.Bold);
}

TEST(GridPrinter, ShortRowsAndNoHeaderTexts)
{
    TGridPrint grid = Register(1);
    grid.CenterHeader.clear();
    grid.LeftHeader.clear();
    grid.Footer.clear();
    grid.PageFooter.clear();
    grid.Rows = {{QStringLiteral("1")}};
    const TReportDocument doc = Report::LayoutGrid(grid);
    ASSERT_EQ(doc.Pages.size(), 1);
    EXPECT_TRUE(doc.Pages[0].BandItems(TBandKind::PageHeader).isEmpty());
    EXPECT_DOUBLE_EQ(doc.Pages[0].BandItems(TBandKind::ColumnHeader)[0]->Rect.top(), 10);
    EXPECT_EQ(doc.Pages[0].Texts(TBandKind::Detail), (QStringList{QStringLiteral("1"), QString(), QString()}));
}

/*
 * Lays out tables for printing and checks their pages, column widths and line fitting. The checks
 * look at the document that LayoutGrid returns; two tests also write it to a PDF and read the
 * words back, which covers the painted result too. Register supplies a small three-column table,
 * and WindowPrints supplies wider column sets with ordinary and very large values. The last test
 * lays out the same rows whole and page by page, requires equal pages and watches how many are
 * held at once.
 */
#include "core/report/GridPrinter.h"
#include "core/report/ReportExport.h"
#include "core/report/ReportPainter.h"
#include "support/PdfWords.h"

#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <numeric>

namespace {

// The row number and name count from 1 but the amount counts from 0, so the first row reads 1,
// "Товар 1", "0,50". The checks rely on this to tell which row a cell came from.
TGridPrint Register(int rows)
{
    TGridPrint grid;
    grid.Title = QStringLiteral("Реестр накладных");
    grid.CenterHeader = {QStringLiteral("Реестр накладных")};
    // The empty first line is kept and shows up in the laid out text as a leading line break; the
    // repeated blanks inside the lines are kept as well.
    grid.LeftHeader = {QString(), QStringLiteral("Поставщик:     Протек"), QStringLiteral("За период с  01.03.2024 по 31.03.2024")};
    // The widths 1, 3 and 1 are shares of the page width as long as FitToPageWidth is on, and
    // millimetres once it is off.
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
    // Row 4 gets a name that needs more than two lines, so that one row of the first page is
    // taller than its neighbours.
    grid.Rows[4][1] = QStringLiteral("Очень длинное наименование товара, которое не помещается в одну строку ячейки "
                                     "и переносится на следующие строки, увеличивая высоту строки таблицы, "
                                     "пока не займёт больше двух строк");
    const TReportDocument doc = Report::LayoutGrid(grid);
    // Three pages or more give a first, a middle and a last one, so the repeated parts are also
    // checked away from both ends.
    ASSERT_GE(doc.Pages.size(), 3);
    const double bottom = grid.Page.PrintableRect().bottom();

    // Runs on across the pages, so a row skipped or repeated at a page break throws off all the
    // numbers after it.
    int nextRow = 0;
    // A negative value means not yet set; the first page supplies the position that the others
    // have to match.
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
        // The loop below reads cells in threes, so an incomplete row has to stop the test before
        // an index runs past the end.
        ASSERT_EQ(cells.size() % 3, 0);
        double y = titles[0]->Rect.bottom();
        for (int c = 0; c < cells.size(); c += 3) {
            EXPECT_EQ(cells[c]->Text, QString::number(nextRow + 1));
            EXPECT_EQ(cells[c + 2]->Text, QStringLiteral("%1,50").arg(nextRow));
            // Each row starts exactly where the one above ended, and the first one at the bottom
            // of the titles.
            EXPECT_DOUBLE_EQ(cells[c]->Rect.top(), y);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(cells[c + k]->Frame, FrameAll);
                // All cells of a row share the height of the tallest one, otherwise their frames
                // would not line up.
                EXPECT_DOUBLE_EQ(cells[c + k]->Rect.height(), cells[c]->Rect.height());
            }
            // The first cell on the page belongs to a row of one line, so it serves as the measure
            // for the wrapped row.
            if (nextRow == 4) {
                EXPECT_GT(cells[c]->Rect.height(), 2 * cells[0]->Rect.height());
            }
            y = cells[c]->Rect.bottom();
            ++nextRow;
        }
        EXPECT_LT(y, page.BandItems(TBandKind::PageFooter)[0]->Rect.top());
        EXPECT_LE(y, bottom);
    }
    // Together with the order check in the loop, this proves that each of the 120 rows was printed
    // once.
    EXPECT_EQ(nextRow, 120);

    // Footer sums after the last row, on the last page only.
    for (int p = 0; p + 1 < doc.Pages.size(); ++p)
        EXPECT_TRUE(doc.Pages[p].Texts(TBandKind::Summary).isEmpty());
    const TReportPage &last = doc.Pages.last();
    // The empty first footer text still makes a cell, so the sums stay under their own columns.
    EXPECT_EQ(last.Texts(TBandKind::Summary), (QStringList{QString(), QStringLiteral("Итого:"), QStringLiteral("1234,50")}));
    EXPECT_DOUBLE_EQ(last.BandItems(TBandKind::Summary)[0]->Rect.top(), last.BandItems(TBandKind::Detail).last()->Rect.bottom());
}

TEST(GridPrinter, ColumnWidthsAndAlignment)
{
    TGridPrint grid = Register(2);
    // The shares add up to 5, so one share is 190 / 5 = 38 mm and the middle column gets 3 * 38 =
    // 114.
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
    // The columns follow each other from the left margin: 10, then 10 + 10 = 20, then 20 + 60 =
    // 80, and the last ends at 80 + 25 = 105. The table keeps this width and is not stretched to
    // the page.
    EXPECT_DOUBLE_EQ(cells[0]->Rect.left(), 10);
    EXPECT_DOUBLE_EQ(cells[1]->Rect.left(), 20);
    EXPECT_DOUBLE_EQ(cells[2]->Rect.left(), 80);
    EXPECT_DOUBLE_EQ(cells[2]->Rect.right(), 105);
    // Align also carries the vertical placement, so the mask leaves just the horizontal part to
    // compare.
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
    // The row has one text for three columns; the missing ones are laid out as empty cells, so the
    // table keeps its shape.
    grid.Rows = {{QStringLiteral("1")}};
    const TReportDocument doc = Report::LayoutGrid(grid);
    ASSERT_EQ(doc.Pages.size(), 1);
    EXPECT_TRUE(doc.Pages[0].BandItems(TBandKind::PageHeader).isEmpty());
    // With no header texts nothing is reserved above the table, and the titles start right at the
    // 10 mm margin.
    EXPECT_DOUBLE_EQ(doc.Pages[0].BandItems(TBandKind::ColumnHeader)[0]->Rect.top(), 10);
    EXPECT_EQ(doc.Pages[0].Texts(TBandKind::Detail), (QStringList{QStringLiteral("1"), QString(), QString()}));
}

TEST(GridPrinter, FitLinesWrapsAtBlanksOnlyAndCutsAWordTooWideWithAMark)
{
    const TReportFont font{QStringLiteral("Arial"), 8, false, false};
    // The case widths are multiples of measured words rather than fixed millimetres, so the
    // expected breaks hold whichever font the machine puts in place of the one named.
    const double word = Report::TextWidth(QStringLiteral("Анальгин"), font);
    const double compound = Report::TextWidth(QStringLiteral("Катрен-Поволжье"), font);
    const QString mark(QChar(0x2026));
    struct Case {
        QString Text;
        double Width;
        bool Wrap;
        // The list being empty is what skips the exact comparison. The last case lists one empty
        // string and so is compared: an empty text gives one empty line, not none.
        QStringList Lines; // empty: checked by the rules only
    };
    // In the second case 2.2 word widths hold two words and a blank, and the run of blanks at the
    // break disappears. In the third there is room for both words on one line, but the line break
    // in the text still splits them.
    const QList<Case> cases = {
        {QStringLiteral("Анальгин"), word + 0.01, true, {QStringLiteral("Анальгин")}},
        {QStringLiteral("Анальгин Анальгин   Анальгин"), word * 2.2, true,
         {QStringLiteral("Анальгин Анальгин"), QStringLiteral("Анальгин")}},
        {QStringLiteral("Анальгин\nБинт"), word * 3, true, {QStringLiteral("Анальгин"), QStringLiteral("Бинт")}},
        // A hyphen is no place to break: the compound word goes whole to the next line.
        {QStringLiteral("Аптека Катрен-Поволжье"), compound + 0.01, true,
         {QStringLiteral("Аптека"), QStringLiteral("Катрен-Поволжье")}},
        {QStringLiteral("12345678,90"), word * 0.6, true, {}},          // cut, marked
        {QStringLiteral("Бинт Амоксициллин+клавулановая Бинт"), word * 1.5, true, {}},
        {QStringLiteral("Анальгин таблетки"), word * 1.6, false, {}}, // one line, cut, marked
        {QString(), 5, true, {QString()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const QStringList lines = Report::FitLines(c.Text, font, c.Width, c.Wrap);
        if (!c.Lines.isEmpty()) {
            EXPECT_EQ(lines, c.Lines);
        }
        // Splits at runs of white space, line breaks included, so that the words match those of
        // the fitted lines however the text was broken.
        const QStringList words = c.Text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            EXPECT_LE(Report::TextWidth(line, font), c.Width + 1e-9) << line.toStdString();
            // Every word of a line is a word of the text, or its beginning marked as cut.
            if (!c.Wrap)
                continue;
            for (const QString &w : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                EXPECT_TRUE(words.contains(w) ||
                            (w.endsWith(mark) && std::any_of(words.begin(), words.end(), [&](const QString &t) {
                                 // Taking off the mark leaves the part of the word that was kept,
                                 // which has to be the beginning of a word in the text.
                                 return t.startsWith(w.chopped(1));
                             })))
                    << w.toStdString();
        }
        // Without wrapping the text gives one line whatever its length, and the cut falls between
        // letters: at 1.6 word widths the first word and part of the second remain.
        if (!c.Wrap) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].endsWith(mark));
            EXPECT_TRUE(c.Text.startsWith(lines[0].chopped(1)));
            EXPECT_GT(lines[0].size(), QStringLiteral("Анальгин").size()); // cut inside the second word
        }
    }
}

// A register too wide even for a landscape page, printed into a PDF: every word that poppler finds
// lies inside its own cell, whole, figures are whole, the fonts shrink no further than three quarters,
// a narrow column's title keeps its width and its pictures stay inside it; only the code too long for
// the page gives way.
TEST(GridPrinter, EveryWordOfAPrintedGridStaysInsideItsCell)
{
    // A code longer than a landscape page: cut with a mark.
    const QString kLongCode = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").repeated(8);
    TGridPrint grid;
    grid.Title = QStringLiteral("Реестр");
    grid.CenterHeader = {QStringLiteral("Реестр")};
    // The widths are shares again, here adding up to 786, so they set the proportions and not the
    // size in millimetres.
    grid.Columns = {{QStringLiteral("Номер"), 90, Qt::AlignRight},      {QStringLiteral("Дата создания"), 90},
                    {QStringLiteral("Статус"), 16},                      {QStringLiteral("Получатель"), 90},
                    {QStringLiteral("Сумма"), 90, Qt::AlignRight},       {QStringLiteral("Дата подтверждения"), 90},
                    {QStringLiteral("Время подтверждения"), 90},         {QStringLiteral("Примечание (для поставщика)"), 200},
                    {QStringLiteral("Код"), 30}};
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    for (int r = 0; r < 3; ++r) {
        grid.Rows << QStringList{QString::number(1000 + r), QStringLiteral("01.03.2026"), QString(),
                                 QStringLiteral("Аптека на Садовой улице дом 15"), QStringLiteral("1234567,89"),
                                 QStringLiteral("05.03.2026"), QStringLiteral("16:05:00"),
                                 QStringLiteral("Доставить до обеда, пожалуйста"), kLongCode};
        // A row's pictures are matched to its columns by position and may be fewer than the
        // columns: the two empty images skip the first two columns and the third puts the picture
        // under "Статус", whose text is empty.
        grid.Pictures << QList<QImage>{QImage(), QImage(), picture};
    }
    // The sum is 3 * 1234567,89. The footer stops after the fifth column and has no texts for the
    // remaining four.
    grid.Footer = {QString(), QString(), QString(), QString(), QStringLiteral("3703703,67")};

    const QList<double> widths = Report::GridColumnWidths(grid);
    // The page is turned by the layout, as nothing here asks for landscape. The columns then share
    // the 297 - 2 * 10 = 277 mm between the margins.
    EXPECT_TRUE(Report::GridPage(grid).Landscape());
    EXPECT_NEAR(std::accumulate(widths.begin(), widths.end(), 0.0), 277, 1e-6);
    // However small its share, the column keeps room for one line of its title font plus the
    // padding on both sides.
    EXPECT_GE(widths[2], Report::LineHeight(grid.HeaderFont) + 2 * grid.CellPadding - 1e-9);
    EXPECT_DOUBLE_EQ(Report::GridFontScale(grid), 0.75); // the code column wants more

    const TReportDocument doc = Report::LayoutGrid(grid);
    ASSERT_EQ(doc.Pages.size(), 1);
    const QList<const TReportItem *> titles = doc.Pages[0].BandItems(TBandKind::ColumnHeader);
    ASSERT_EQ(titles.size(), 9);
    for (const TReportItem *title : titles)
        EXPECT_FALSE(title->Vertical);
    // The title size of 6 is 8 * 0.75, so the titles shrink by the same factor as the scale
    // checked above.
    EXPECT_DOUBLE_EQ(titles[0]->Font.Size, 6);
    int pictures = 0;
    for (const TReportItem &item : doc.Pages[0].Items)
        if (item.Type == TReportItem::Kind::Picture) {
            ++pictures;
            // Pictures are compared with the title of their column, because titles and cells share
            // the same left and right edges.
            EXPECT_GE(item.Rect.left(), titles[2]->Rect.left());
            EXPECT_LE(item.Rect.right(), titles[2]->Rect.right());
        }
    EXPECT_EQ(pictures, 3);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grid.pdf"));
    ASSERT_TRUE(Report::WritePdf(doc, file));
    const TPdfText pdf = PdfWords(file);
    ASSERT_TRUE(pdf.Error.isEmpty()) << pdf.Error.toStdString();
    // The left and right edges of each column, turned from millimetres into points, the unit in
    // which the words' boxes are compared.
    QList<QPair<double, double>> columns;
    double x = grid.Page.PrintableRect().left();
    for (double w : widths) {
        columns.append({MmToPt(x), MmToPt(x + w)});
        x += w;
    }
    const double titlesTop = MmToPt(titles[0]->Rect.top());
    // Maps rather than lists, because a word outside all columns is filed under -1; the test can
    // then go on and report the other words too.
    QMap<int, QString> text;
    QMap<int, QStringList> words;
    for (const TPdfWord &w : pdf.Words) {
        // The centred header above the table belongs to no column, so words that end above the
        // titles are passed over.
        if (w.Box.bottom() < titlesTop)
            continue;
        int column = -1;
        // A word belongs to a column only if its whole box lies between the edges, with 0.3 points
        // allowed for rounding. A word that crosses an edge finds no column and fails the check
        // below.
        for (int c = 0; c < columns.size(); ++c)
            if (w.Box.left() >= columns[c].first - 0.3 && w.Box.right() <= columns[c].second + 0.3)
                column = c;
        EXPECT_GE(column, 0) << w.Text.toStdString() << " at " << w.Box.left() << ".." << w.Box.right();
        // The pieces are joined without blanks, so a date or figure is found even if the reader
        // returned it as several words.
        text[column] += w.Text;
        words[column] << w.Text;
    }
    EXPECT_TRUE(text[1].contains(QStringLiteral("01.03.2026"))) << text[1].toStdString();
    EXPECT_TRUE(text[4].contains(QStringLiteral("1234567,89"))) << text[4].toStdString();
    EXPECT_TRUE(text[4].contains(QStringLiteral("3703703,67"))) << text[4].toStdString();
    EXPECT_TRUE(text[6].contains(QStringLiteral("16:05:00"))) << text[6].toStdString();
    // The code, too long for any column, is never split over lines: its start, cut with a mark.
    const QStringList codes = words[8].filter(QStringLiteral("ABC"));
    ASSERT_EQ(codes.size(), 3) << words[8].join(' ').toStdString();
    for (const QString &code : codes) {
        EXPECT_TRUE(code.endsWith(QChar(0x2026))) << code.toStdString();
        EXPECT_TRUE(kLongCode.startsWith(code.chopped(1))) << code.toStdString();
        // A mark after one or two letters would satisfy the checks above, so a useful part of the
        // code has to remain.
        EXPECT_GT(code.size(), 10);
    }
    // The other texts are whole.
    QStringList texts;
    for (const TGridPrintColumn &c : grid.Columns)
        texts << c.Title;
    // Takes the first 8 texts of the row and leaves out the ninth, the code, which is meant to be
    // cut.
    for (const QStringList &row : grid.Rows)
        texts << row.mid(0, 8);
    texts << grid.Footer;
    // The helper returns the words that it did not find whole, so an empty list is a pass and a
    // failure names the words.
    EXPECT_EQ(WordsNotWhole(pdf, texts), QStringList());
}

namespace {

// A grid print as the windows make it: titles at the screen's widths (pixels), one row of ordinary
// values and one at the largest figures.
struct TPrintCase {
    const char *Name;
    QList<TGridPrintColumn> Columns;
    QStringList Ordinary, Largest;
};

// Each case needs as many ordinary and largest values as it has columns, except that texts missing
// at the end of a row print as empty cells. The screen widths serve as shares of the page.
QList<TPrintCase> WindowPrints()
{
    // The no-break spaces keep the amount in one piece, so it may not be wrapped at a thousands'
    // space. An escape of this kind takes exactly four digits, so the nines after it are ordinary
    // text.
    const QString big = QStringLiteral("99\u00A0999\u00A0999,99");
    const QString money = QStringLiteral("100,50");
    const QString date = QStringLiteral("01.01.2028");
    const QString series = QStringLiteral("СЕРИЯ123");
    const auto R = Qt::AlignRight;
    const auto L = Qt::AlignLeft;
    return {
        {"price list",
         {{QStringLiteral("Наименование"), 260, L}, {QStringLiteral("Производитель"), 120, L},
          {QStringLiteral("Поставщик"), 80, L}, {QStringLiteral("Цена"), 45, R}, {QStringLiteral("Упаковка"), 35, R},
          {QStringLiteral("Остаток"), 35, R}, {QStringLiteral("Р.Цена"), 40, R}, {QStringLiteral("Кол-во"), 30, R},
          {QStringLiteral("Сумма"), 40, R}, {QStringLiteral("Мин.Заказ"), 35, R}, {QStringLiteral("Срок годности"), 50, L},
          {QStringLiteral("Код"), 40, L}},
         {QStringLiteral("Анальгин таб. 500мг №10"), QStringLiteral("Фармстандарт"), QStringLiteral("Протек"), money,
          QStringLiteral("10"), QStringLiteral("125"), money, QStringLiteral("3"), QStringLiteral("301,50"),
          QStringLiteral("1"), date, QStringLiteral("КТ-000123")},
         {QStringLiteral("Анальгин"), QStringLiteral("Фармстандарт"), QStringLiteral("Протек"), big,
          QStringLiteral("99999"), QStringLiteral("99999"), big, QStringLiteral("99999"), big, QStringLiteral("99999"),
          date, QStringLiteral("КТ-0001234567")}},
        {"series list",
         {{QStringLiteral("Серия"), 50, L}, {QStringLiteral("Наименование"), 200, L},
          {QStringLiteral("Производитель"), 90, L}, {QStringLiteral("Дата накладной"), 40, L},
          {QStringLiteral("Номер накладной"), 40, L}, {QStringLiteral("Поставщик"), 60, L},
          {QStringLiteral("Цена"), 35, R}, {QStringLiteral("Кол-во"), 25, R}, {QStringLiteral("Годен до"), 40, L},
          {QStringLiteral("Каталог"), 35, L}, {QStringLiteral("Код"), 30, L}},
         {series, QStringLiteral("Анальгин"), QStringLiteral("Фармстандарт"), QStringLiteral("18.12.2026"),
          QStringLiteral("КТ-0012"), QStringLiteral("Протек"), money, QStringLiteral("5"), date,
          QStringLiteral("Катрен"), QStringLiteral("625012")},
         {series, QStringLiteral("Анальгин"), QStringLiteral("Фармстандарт"), QStringLiteral("18.12.2026"),
          QStringLiteral("КТ-0012345678"), QStringLiteral("Протек"), big, QStringLiteral("99999"), date,
          QStringLiteral("Катрен"), QStringLiteral("6250123456")}},
        {"repricing list",
         {{QStringLiteral("Наименование"), 250, L}, {QStringLiteral("Серия"), 40, L}, {QStringLiteral("Годен до"), 40, L},
          {QStringLiteral("Старая цена"), 45, R}, {QStringLiteral("Новая цена"), 45, R}, {QStringLiteral("Остаток"), 30, R},
          {QStringLiteral("Разница"), 45, R}},
         {QStringLiteral("Анальгин"), series, date, money, money, QStringLiteral("2"), QStringLiteral("0,00")},
         {QStringLiteral("Анальгин"), series, date, big, QStringLiteral("90\u00A0909\u00A0090,90"), QStringLiteral("99999"),
          big}},
        {"discrepancy report",
         {{QStringLiteral("Наименование"), 220, L}, {QStringLiteral("Поставщик"), 40, L},
          {QStringLiteral("Заказ кол-во"), 35, R}, {QStringLiteral("Заказ цена"), 40, R},
          {QStringLiteral("Накладная кол-во"), 35, R}, {QStringLiteral("Накладная цена"), 40, R},
          {QStringLiteral("Дата"), 40, L}},
         {QStringLiteral("Анальгин"), QStringLiteral("Протек"), QStringLiteral("3"), money, QStringLiteral("3"), money,
          date},
         {QStringLiteral("Анальгин"), QStringLiteral("Протек"), QStringLiteral("99999"), big, QStringLiteral("99999"),
          big, date}},
        {"journal lines",
         {{QStringLiteral("Номер"), 40, R}, {QStringLiteral("Дата"), 45, L}, {QStringLiteral("Поставщик"), 90, L},
          {QStringLiteral("Сумма"), 50, R}, {QStringLiteral("Сумма с НДС"), 50, R}, {QStringLiteral("Статус"), 30, L},
          {QStringLiteral("Примечание"), 120, L}},
         {QStringLiteral("3001"), date, QStringLiteral("Протек"), money, money, QStringLiteral("Отправлен"),
          QStringLiteral("до обеда")},
         {QStringLiteral("99999999"), date, QStringLiteral("Протек"), big, big, QStringLiteral("Отправлен"),
          QString()}},
        {"goods directory, shortage and deferred demand",
         {{QStringLiteral("Код"), 30, L}, {QStringLiteral("Наименование"), 250, L},
          {QStringLiteral("Производитель"), 100, L}, {QStringLiteral("Штрих-код"), 60, L},
          {QStringLiteral("Кол-во"), 25, R}, {QStringLiteral("Цена"), 35, R}, {QStringLiteral("Дата"), 35, L}},
         {QStringLiteral("12345"), QStringLiteral("Анальгин"), QStringLiteral("Фармстандарт"),
          QStringLiteral("4601234567890"), QStringLiteral("1"), money, date},
         {QStringLiteral("1234567890"), QStringLiteral("Анальгин"), QStringLiteral("Фармстандарт"),
          QStringLiteral("4601234567890"), QStringLiteral("99999"), big, date}},
    };
}

} // namespace

// Every window's grid print, at the screen's widths, read back from its PDF: every number, date,
// code and title prints whole, the long maker and name words too, never with a mark.
TEST(GridPrinter, WindowPrintsCutNoValueNorTitle)
{
    const QString longWord = QStringLiteral("Фармацевтическаякомпанияпроизводительлекарственныхпрепаратов"); // 60 letters
    for (const TPrintCase &c : WindowPrints()) {
        SCOPED_TRACE(c.Name);
        TGridPrint grid;
        grid.Title = QString::fromUtf8(c.Name);
        grid.CenterHeader = {grid.Title};
        grid.Columns = c.Columns;
        // The widths have to suit both rows at once: the largest values set the room that the
        // figures need, whatever share the screen gave their columns.
        grid.Rows = {c.Ordinary, c.Largest};
        // The long word in every name and maker column.
        QStringList longRow = c.Ordinary;
        // Columns are found by title, so a case without a maker column simply gets the long word
        // in the name alone. The short word before it gives the cell a blank to break at.
        for (int col = 0; col < c.Columns.size(); ++col)
            if (c.Columns[col].Title == QStringLiteral("Наименование") ||
                c.Columns[col].Title == QStringLiteral("Производитель"))
                longRow[col] = QStringLiteral("Мазь ") + longWord;
        grid.Rows << longRow;
        grid.PageFooter = QStringLiteral("Страница [PAGE] из [PAGES]");

        const TReportDocument doc = Report::LayoutGrid(grid);
        ASSERT_FALSE(doc.Pages.isEmpty());
        // Three quarters is the least the fonts may shrink to, the same limit that the register
        // above reaches.
        EXPECT_GE(Report::GridFontScale(grid), 0.75);
        const QList<double> widths = Report::GridColumnWidths(grid);
        // Whatever widths the texts call for, the columns together have to fill the page that was
        // chosen, neither overrunning the margin nor leaving a gap.
        EXPECT_NEAR(std::accumulate(widths.begin(), widths.end(), 0.0),
                    Report::GridPage(grid).PrintableRect().width(), 1e-6);
        for (const TReportItem &item : doc.Pages[0].Items)
            if (item.Type == TReportItem::Kind::Text && item.Band == TBandKind::Detail) {
                const QStringList lines = Report::TextLines(item);
                for (const QString &line : lines)
                    EXPECT_FALSE(line.contains(QChar(0x2026))) << line.toStdString();
                // A no-break space is not the blank tested here, so the large amounts count as
                // single words and have to stay on one line, as do dates and codes.
                if (!item.Text.contains(QLatin1Char(' ')))
                    EXPECT_EQ(lines, QStringList{item.Text}); // a figure, a date or a code on one line
            }

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("grid.pdf"));
        ASSERT_TRUE(Report::WritePdf(doc, file));
        const TPdfText pdf = PdfWords(file);
        ASSERT_TRUE(pdf.Error.isEmpty()) << pdf.Error.toStdString();
        QStringList texts;
        for (const TGridPrintColumn &col : grid.Columns)
            texts << col.Title;
        for (const QStringList &row : grid.Rows)
            texts << row;
        texts.replaceInStrings(QStringLiteral("\u00A0"), QStringLiteral(" ")); // the PDF's words end at a thousands' space
        EXPECT_EQ(WordsNotWhole(pdf, texts), QStringList());
        // Looks at the whole PDF, titles and page texts included, whereas the loop above covers
        // the table's cells in the document.
        for (const TPdfWord &w : pdf.Words)
            EXPECT_FALSE(w.Text.contains(QChar(0x2026))) << w.Text.toStdString();
    }
}

// A long list is laid out a page at a time: the same pages as laid out whole, only a few of them held at
// any time, the progress told through both passes, nothing held once the document goes.
TEST(GridPrinter, ALongListIsLaidOutAPageAtATime)
{
    // Rows of one line and of several (a long name wraps), so that the page breaks differ from page to page.
    const auto text = [](int r) {
        // Rows 3, 10, 17 and so on get the long name, so taller rows fall at different places on
        // different pages.
        return QStringList{QString::number(r + 1),
                           r % 7 == 3 ? QStringLiteral("Анальгин таблетки 500 мг №10 блистер в пачке картонной, "
                                                       "производитель Фармстандарт-Томскхимфарм, серия %1").arg(r)
                                      : QStringLiteral("Товар %1").arg(r + 1),
                           QStringLiteral("%1,50").arg(r)};
    };
    TGridPrint eager = Register(0);
    const int rows = 3000;
    for (int r = 0; r < rows; ++r)
        eager.Rows << text(r);
    TGridPrint lazy = Register(0);
    lazy.SourceRows = rows;
    int asked = 0;
    // Rows are fetched again whenever a page is built, so the counter and the text function have
    // to outlive the paged document; both are declared before it.
    lazy.RowTexts = [&](int r) {
        ++asked;
        return text(r);
    };
    const TReportDocument whole = Report::LayoutGrid(eager);
    QList<QPair<int, int>> told;
    const TProgressEvent progress = [&](int Max, int Position) { told.append({Max, Position}); };
    {
        const TReportDocument paged = Report::LayoutGridPaged(lazy, progress);
        // A paged document leaves Pages empty; its pages are reached through PageCount and Page.
        EXPECT_TRUE(paged.Pages.isEmpty());
        ASSERT_EQ(paged.PageCount(), whole.Pages.size());
        // More than 60 pages guarantee that pages 37 and 38 exist and that the last two are
        // different from them.
        ASSERT_GT(whole.Pages.size(), 60);
        EXPECT_EQ(TBandedReport::PagesHeld(), 0) << "finding the pages keeps none";
        // Pages in any order, each as laid out whole, items in their places.
        for (int p : {int(whole.Pages.size()) - 1, 0, 37, 38, 5, int(whole.Pages.size()) - 2, 37}) {
            SCOPED_TRACE(p + 1);
            // Kept in a local object, so the comparison does not depend on the page staying among
            // those held.
            const TReportPage page = paged.Page(p);
            ASSERT_EQ(page.Items.size(), whole.Pages[p].Items.size());
            EXPECT_EQ(page.Texts(), whole.Pages[p].Texts());
            for (int i = 0; i < page.Items.size(); ++i)
                EXPECT_EQ(page.Items[i].Rect, whole.Pages[p].Items[i].Rect) << i;
            EXPECT_LE(TBandedReport::PagesHeld(), 3);
        }
        // The export walks through the whole document, and even then the number of pages held
        // stays within three.
        EXPECT_EQ(Report::ExportText(paged), Report::ExportText(whole));
        EXPECT_LE(TBandedReport::PagesHeld(), 3);
    }
    EXPECT_EQ(TBandedReport::PagesHeld(), 0);
    ASSERT_FALSE(told.isEmpty());
    // The progress scale counts each row twice, once for each pass: 2 * 3000 = 6000, starting from
    // 0.
    EXPECT_EQ(told.first(), qMakePair(2 * rows, 0));
    EXPECT_GE(told.last().second, 2 * rows - 1);
    // Compares positions alone and allows equal neighbours: the progress may stand still but not
    // go back when the second pass begins.
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end(), [](const auto &a, const auto &b) { return a.second < b.second; }));
    // Two passes over the rows account for 6000 calls; building the pages asked for above adds
    // more.
    EXPECT_GT(asked, 2 * rows);
}

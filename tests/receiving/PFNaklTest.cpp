/*
 * Checks the printed invoice, first as a prepared report document and finally as a PDF. Each test
 * stores an invoice, gives its ID to TPFNakl and calls Prepare(), then reads the texts back by
 * band: title, detail lines and summary. The running values LineNo and RetailSum stay readable on
 * the report object after preparing. The cases cover price selection, totals, sorting, an empty
 * invoice and long texts.
 */
#include "receiving/PFNaklUnit.h"

#include "NaklFixture.h"
#include "core/report/ReportPainter.h"
#include "support/PdfWords.h"

#include <QTemporaryDir>

using PFNaklTest = NaklFixture;

namespace {
// Returns a reference into the document, so the caller has to keep the document in a variable
// while using the page.
const TReportPage &Only(const TReportDocument &doc)
{
    EXPECT_EQ(doc.Pages.size(), 1);
    return doc.Pages.first();
}
} // namespace

TEST_F(PFNaklTest, TitleColumnsLinesAndTotals)
{
    AddGoods(10, 1, "A1", "Аспирин", "Байер");
    AddGoods(11, 1, "B2", "Бинт", "Навтекс");
    AddGoods(12, 1, "C3", "Цитрамон", "Фармстандарт");
    // Retail prices: latest SETDATE wins; of two with the same SETDATE the higher ID.
    const QDateTime t(QDate(2026, 3, 1), QTime(10, 0));
    // Goods 10 tests the date: 100 is newer than 50. Goods 11 tests the tie: both prices have the
    // same date, and 8.25 has the higher ID.
    AddRetailPrice(1, 10, t.addDays(-5), 50);
    AddRetailPrice(2, 10, t, 100);
    AddRetailPrice(3, 11, t, 7);
    AddRetailPrice(4, 11, t, 8.25);
    // The incoming number has blanks around it, which must be gone in the printed title.
    AddNakl(5, 17, QDate(2026, 3, 2), 1, 1, "  СФ-99 ", QDate(2026, 3, 1), "своё", "от поставщика");
    AddLine(1, 5, 10, 10, 100.05, 1000.5, "S1");
    AddLine(2, 5, 11, 2, 117, 234, "S2");
    AddLine(3, 5, 12, 1, 0, 0); // no retail price

    TPFNakl pf;
    pf.NaklID = 5;
    const TReportDocument doc = pf.Prepare();
    const TReportPage &page = Only(doc);
    EXPECT_TRUE(page.Setup.Landscape());
    EXPECT_DOUBLE_EQ(page.Setup.Margins.left(), 12.7);

    const QStringList title = page.Texts(TBandKind::Title);
    EXPECT_TRUE(title.contains("Накладная поставки товара №:17 от 02.03.2026 / Входящий номер С/Ф: СФ-99 от 01.03.2026"));
    for (const char *s : {"Поставщик:", "Протек", "Получатель:", "Аптека 1", "Примечание:", "своё",
                          "Примечание (от поставщика):", "от поставщика"})
        EXPECT_TRUE(title.contains(QString::fromUtf8(s))) << s;
    QStringList headings;
    // In the title band the column headings are the items framed on all sides, which separates
    // them from the other title texts.
    for (const TReportItem *item : page.BandItems(TBandKind::Title))
        if (item->Frame == FrameAll)
            headings << item->Text;
    EXPECT_EQ(headings, QStringList({"№ п/п", "Наименование", "Производитель", "Страна", "Розн.Цена", "Цена", "Кол.во",
                                     "Сумма", "Серия", "Годен до"}));

    const QStringList detail = page.Texts(TBandKind::Detail);
    // One row per line even with two current prices of the same date; retail price of the newest.
    EXPECT_EQ(detail.count("Аспирин"), 1);
    EXPECT_EQ(detail.count("Бинт"), 1);
    EXPECT_TRUE(detail.contains("8,25"));
    EXPECT_TRUE(detail.contains("100,00"));
    EXPECT_FALSE(detail.contains("50,00"));
    EXPECT_TRUE(detail.contains("3")); // running line number
    // 10 x 100 + 2 x 8.25 = 1016.5; supplier total 1234.5.
    EXPECT_EQ(page.Texts(TBandKind::Summary), QStringList({"Итого:", "1016,50 руб.", "1234,50 руб."}));
    // The counter is left at the next number, so it is 4 after three lines.
    EXPECT_EQ(pf.LineNo, 4);
    EXPECT_DOUBLE_EQ(pf.RetailSum, 1016.5);

    // A second production reuses what was read and starts its running values again.
    Exec("delete from NAKL_BODY where ID = 3");
    const TReportDocument again = pf.Prepare();
    EXPECT_EQ(Only(again).Texts(TBandKind::Summary), QStringList({"Итого:", "1016,50 руб.", "1234,50 руб."}));
    // The deleted line had zero sums, so the totals alone could not show whether it was read
    // again. The counter does: two lines would leave it at 3.
    EXPECT_EQ(pf.LineNo, 4);
}

// The goods have no retail prices here, so the retail total is zero.
TEST_F(PFNaklTest, RoundTotalsBlankIncomingNumberAndSortOrder)
{
    AddGoods(10, 1, "A1", "Аспирин");
    AddGoods(11, 1, "B2", "Бинт");
    AddGoods(12, 1, "C3", "Цитрамон");
    // With a number of blanks alone, the incoming part is left out of the title even though its
    // date is set.
    AddNakl(5, 3, QDate(2026, 3, 2), 0, 1, "   ", QDate(2026, 3, 1));
    // The stored sums add up to exactly 100, but each prints as 33,33, so the expected total of
    // 99,99 shows that lines are rounded before they are added. The goods are also entered in
    // neither ascending nor descending name order, so the sort has to do its work.
    AddLine(1, 5, 11, 1, 33.333, 33.333);
    AddLine(2, 5, 12, 1, 33.333, 33.333);
    AddLine(3, 5, 10, 1, 33.334, 33.334);

    TPFNakl pf;
    pf.NaklID = 5;
    pf.SortField = "GOODSNAME";
    pf.SortDesc = true;
    const TReportDocument doc = pf.Prepare();
    const TReportPage &page = Only(doc);
    EXPECT_TRUE(page.Texts(TBandKind::Title).contains("Накладная поставки товара №:3 от 02.03.2026"));
    const QStringList detail = page.Texts(TBandKind::Detail);
    EXPECT_LT(detail.indexOf("Цитрамон"), detail.indexOf("Бинт"));
    EXPECT_LT(detail.indexOf("Бинт"), detail.indexOf("Аспирин"));
    // The total is the sum of the printed lines: 33,33 + 33,33 + 33,33.
    EXPECT_EQ(page.Texts(TBandKind::Summary), QStringList({"Итого:", "0,00 руб.", "99,99 руб."}));
}

TEST_F(PFNaklTest, SortFieldOutsideTheColumnsIsRefusedAndNoLinesStillPrint)
{
    AddNakl(5, 3, QDate(2026, 3, 2), 0, 1);
    TPFNakl pf;
    pf.NaklID = 5;
    pf.SortField = "GOODSNAME; delete from NAKL_HEADER";
    // The sort field must name a column of the report; other text raises an exception, and the
    // invoice header is still there afterwards.
    EXPECT_THROW(pf.Prepare(), std::invalid_argument);
    EXPECT_EQ(Count("NAKL_HEADER"), 1);

    // An invoice without lines still gives one page, with zero totals and no detail texts.
    TPFNakl empty;
    empty.NaklID = 5;
    const TReportDocument doc = empty.Prepare();
    const TReportPage &page = Only(doc);
    EXPECT_TRUE(page.Texts(TBandKind::Detail).isEmpty());
    EXPECT_EQ(page.Texts(TBandKind::Summary), QStringList({"Итого:", "0,00 руб.", "0,00 руб."}));
}

// Names and makers as distributors write them, longer than their columns: each wraps at blanks inside
// its row, the row growing with it; printed, every word of every line is whole.
TEST_F(PFNaklTest, LongNamesAndMakersWrapInsideTheirRows)
{
    const QString name = QStringLiteral("Амоксициллин+клавулановая кислота таблетки покрытые пленочной оболочкой "
                                        "875мг+125мг №14 (блистеры) для проверки переноса длинного наименования");
    const QString maker = QStringLiteral("Сандоз д.д./Лек Фармацевтическая компания д.д. (Словения) для ЗАО Сандоз Россия");
    AddGoods(10, 1, "A1", name, maker);
    AddGoods(11, 1, "B2", "Бинт", "Навтекс");
    AddGoods(12, 1, "C3", "Натрия хлорид раствор для инфузий 0,9% 500мл бутылки полимерные", "Гематек, Россия");
    AddNakl(5, 17, QDate(2026, 3, 2), 1, 1);
    AddLine(1, 5, 10, 10, 1234567.89, 12345678.9, "BN-2026-0001/А");
    AddLine(2, 5, 11, 2, 117, 234, "S2");
    AddLine(3, 5, 12, 1, 50, 50, "S3");
    // AddLine sets no country, so it is filled in here for all three lines, giving that column a
    // long text as well.
    Exec("update NAKL_BODY set COUNTRY = :C", {QStringLiteral("Словения/Россия")});

    TPFNakl pf;
    pf.NaklID = 5;
    const TReportDocument doc = pf.Prepare();
    ASSERT_EQ(doc.Pages.size(), 1);
    const TReportPage &page = doc.Pages[0];
    // Each text of a line lies whole inside its cell, and the cells of a row inside its rules.
    QList<const TReportItem *> cells, rules;
    // The detail band mixes texts with drawn rules, and just the texts can be tested for fit.
    for (const TReportItem *item : page.BandItems(TBandKind::Detail))
        (item->Type == TReportItem::Kind::Text ? cells : rules) << item;
    for (const TReportItem *cell : cells)
        EXPECT_TRUE(Report::FitsWhole(*cell)) << cell->Text.toStdString() << " in " << cell->Rect.width() << "x"
                                              << cell->Rect.height();
    // Finds a cell by its exact text and gives null when there is none, which the ASSERTs below
    // check before the cells are used.
    const auto cellOf = [&](const QString &text) {
        const auto it = std::find_if(cells.begin(), cells.end(), [&](const TReportItem *c) { return c->Text == text; });
        return it == cells.end() ? nullptr : *it;
    };
    ASSERT_NE(cellOf(name), nullptr);
    ASSERT_NE(cellOf(maker), nullptr);
    // The one-word name fills a single-line row, so more than twice its height means that the long
    // name really wrapped.
    EXPECT_GT(cellOf(name)->Rect.height(), cellOf(QStringLiteral("Бинт"))->Rect.height() * 2);
    // The next row starts at or below the end of the tall one; the small tolerance allows for
    // floating-point error in the positions.
    EXPECT_LE(cellOf(name)->Rect.bottom(), cellOf(QStringLiteral("Бинт"))->Rect.top() + 1e-6);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("invoice.pdf"));
    ASSERT_TRUE(Report::WritePdf(doc, file));
    const TPdfText pdf = PdfWords(file);
    ASSERT_TRUE(pdf.Error.isEmpty()) << pdf.Error.toStdString();
    QStringList texts;
    for (const TReportItem *cell : cells)
        texts << cell->Text;
    // Compares the words read back from the PDF with the cell texts. A failure lists the words
    // that were not whole.
    EXPECT_EQ(WordsNotWhole(pdf, texts), QStringList());
}

/*
 * Checks the print of a supplier order made by TPFOrder against a small order stored in a test
 * database. SetUp stores the order before each test; the test then fills in the fields of a
 * TPFOrder and calls Prepare, and the texts in the bands of the returned page are compared with
 * sums worked out from the stored lines. The preview test goes through scripted dialogs instead
 * and reads the saved files back from disk. An extra line added by a test raises the totals it
 * expects, so a change to the stored lines touches the expected sums of several tests.
 */
#include "orders/PFOrderUnit.h"

#include "OrderDocFixture.h"
#include "core/TextLines.h"

#include <QAction>
#include <QDialog>
#include <QRegularExpression>

class PFOrderTest : public OrderDocFixture {
protected:
    // Order 1 of point 1 with three parts: Протек (2 lines), Катрен (1 line), Аптечный склад (none).
    void SetUp() override
    {
        OrderDocFixture::SetUp();
        AddSupplier(3, "Аптечный склад");
        AddOrder(1, 12, QDate(2026, 3, 2), 1, "к пятнице");
        AddPart(1, 1, 1, 1, "срочно");
        AddPart(2, 1, 2, 2);
        AddPart(3, 1, 3, 1);
        // Quantity comes before price: 2 x 10.10 = 20.20 and 3 x 2.50 = 7.50 make 27.70 for
        // supplier 1. With the 1 x 7.00 of supplier 2 the order comes to 34.70.
        AddOrderLine(1, 1, 1, 10, 2, 10.1);
        AddOrderLine(2, 1, 1, 11, 3, 2.5);
        AddOrderLine(3, 1, 2, 20, 1, 7);
    }
    // The result refers into doc, so callers keep the document in a named local for as long as
    // they use the page.
    static const TReportPage &Only(const TReportDocument &doc)
    {
        EXPECT_EQ(doc.Pages.size(), 1);
        return doc.Pages.first();
    }
};

TEST_F(PFOrderTest, GroupedPrintHasASectionPerPartWithItsOwnNumbersAndSums)
{
    TPFOrder pf;
    pf.OrderID = 1;
    pf.GroupBySupplier = true;
    const TReportDocument doc = pf.Prepare();
    const TReportPage &page = Only(doc);
    EXPECT_FALSE(page.Setup.Landscape());
    EXPECT_DOUBLE_EQ(page.Setup.Margins.top(), 12.7);
    const QStringList title = page.Texts(TBandKind::Title);
    EXPECT_TRUE(title.contains("Заказ на поставку товара: № 12 от 02.03.2026"));
    for (const char *s : {"Заказчик:", "Аптека 1", "Примечание:", "к пятнице"})
        EXPECT_TRUE(title.contains(QString::fromUtf8(s))) << s;

    const QStringList sections = page.Texts(TBandKind::GroupHeader);
    EXPECT_EQ(sections.count("Поставщик:"), 3);
    EXPECT_EQ(sections.count("№"), 3);
    EXPECT_TRUE(sections.contains("срочно"));
    // The part without lines still has its section and a sum of 0.
    EXPECT_TRUE(sections.contains("Аптечный склад"));
    // The footers follow the order of the parts: 20.20 + 7.50, then 7.00, then the part without
    // lines.
    EXPECT_EQ(page.Texts(TBandKind::GroupFooter), QStringList({"27,70 Руб.", "7,00 Руб.", "0,00 Руб."}));
    EXPECT_EQ(page.Texts(TBandKind::Summary), QStringList({"Итого:", "34,70 Руб."}));
    // Numbered from 1 in each section.
    QStringList numbers;
    // The number column is recognised by position: a text whose left edge lies less than 1 unit
    // beyond the left margin. Two lines in the first part and one in the second give 1, 2, 1.
    for (const TReportItem *item : page.BandItems(TBandKind::Detail))
        if (item->Type == TReportItem::Kind::Text && item->Rect.left() < page.Setup.Margins.left() + 1)
            numbers << item->Text;
    EXPECT_EQ(numbers, QStringList({"1", "2", "1"}));
    EXPECT_TRUE(page.Texts(TBandKind::Detail).contains("20,20"));
    EXPECT_DOUBLE_EQ(pf.TotalSum, 34.7);

    // A second production repeats the same numbers.
    const TReportDocument again = pf.Prepare();
    // Prepare has to start its sums afresh; a total carried over from the first run would print
    // 69,40.
    EXPECT_EQ(Only(again).Texts(TBandKind::Summary), QStringList({"Итого:", "34,70 Руб."}));
}

TEST_F(PFOrderTest, UngroupedPrintIsOneListWithTheTotal)
{
    // A line whose goods row is gone prints without name but with its sum.
    Exec("alter table ORDER_BODY drop constraint FK_ORDER_BODY_GOODS");
    // Goods 999 does not exist, so the foreign key has to be dropped before this insert. The line
    // adds 2 x 1.50 = 3.00, which lifts the total from 34.70 to 37.70.
    AddOrderLine(4, 1, 2, 999, 2, 1.5);
    // Supplier 0 prints the lines of all suppliers; another value keeps the lines of that supplier
    // only.
    struct Case {
        int Supplier;
        QString Field;
        bool Desc;
        QStringList Names;
        QString Total;
    };
    // Ascending ORDSUM runs 3.00, 7.00, 7.50, 20.20, so the nameless line comes first there, while
    // it comes last when names are sorted descending.
    const std::vector<Case> cases = {
        {0, "", false, {"Аспирин", "Бинт", "Цитрамон", ""}, "37,70 Руб."},
        {0, "GOODSNAME", true, {"Цитрамон", "Бинт", "Аспирин", ""}, "37,70 Руб."},
        {0, "ORDSUM", false, {"", "Цитрамон", "Бинт", "Аспирин"}, "37,70 Руб."},
        {1, "PRICE", true, {"Аспирин", "Бинт"}, "27,70 Руб."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Field.toStdString());
        TPFOrder pf;
        pf.OrderID = 1;
        pf.SupplierID = c.Supplier;
        pf.SortField = c.Field;
        pf.SortDesc = c.Desc;
        const TReportDocument doc = pf.Prepare();
        const TReportPage &page = Only(doc);
        EXPECT_TRUE(page.Texts(TBandKind::GroupHeader).isEmpty());
        EXPECT_TRUE(page.Texts(TBandKind::GroupFooter).isEmpty());
        // Without sections the column titles are found in the title band.
        EXPECT_TRUE(page.Texts(TBandKind::Title).contains("Наименование"));
        QStringList names;
        for (const QVariantMap &line : pf.Body)
            names << line.value("GOODSNAME").toString().trimmed();
        // With no sort field the row order is not fixed, so both lists are sorted and only their
        // contents are compared.
        if (c.Field.isEmpty())
            names.sort(); // the database's order
        QStringList expected = c.Names;
        if (c.Field.isEmpty())
            expected.sort();
        EXPECT_EQ(names, expected);
        EXPECT_EQ(page.Texts(TBandKind::Summary), QStringList({"Итого:", c.Total}));
        // LineNo is left at the next free number: 5 after four lines, 3 after two.
        EXPECT_EQ(pf.LineNo, c.Names.size() + 1);
        EXPECT_TRUE(page.Texts(TBandKind::Detail).contains(QString::number(c.Names.size())));
    }
}

// Prepare throws on a sort field that is not a column, and the three lines stored by SetUp are
// still there afterwards.
TEST_F(PFOrderTest, SortFieldOutsideTheColumnsIsRefused)
{
    TPFOrder pf;
    pf.OrderID = 1;
    pf.SortField = "GOODSNAME; delete from ORDER_BODY";
    EXPECT_THROW(pf.Prepare(), std::invalid_argument);
    EXPECT_EQ(Count("select count(*) from ORDER_BODY"), 3);
}

// The preview saves the order as plain text and as CSV with ";" under the names typed, with the
// extension of their format; both files read back with the title, the column titles, every line
// and the total, money with two decimals.
TEST_F(PFOrderTest, PreviewSavesTheOrderAsTextAndAsCsv)
{
    // The semicolon and the quotes in the name force quoting in the CSV. The line adds 4.00, so
    // the total becomes 38.70.
    AddGoods(12, 1, "E5", "Анальгин; таблетки \"500\"", "Фармстандарт", 4);
    AddOrderLine(4, 1, 1, 12, 1, 4);
    Dialogs::TScriptedDialogs script;
    const QString text = Dir.filePath(QStringLiteral("order1.txt"));
    const QString csv = Dir.filePath(QStringLiteral("order1.csv"));
    QStringList actions;
    script.AnswerDialog([&](QDialog &dialog) {
        // The order matters: the text file is saved first. An action that is not found is passed
        // over here and shows up as a missing title in the comparison of actions below.
        for (const char *name : {"SaveText", "SaveCsv"})
            if (auto *action = dialog.findChild<QAction *>(QLatin1String(name))) {
                actions << action->text();
                action->trigger();
            }
        return int(QDialog::Accepted);
    });
    // One answer for each save, queued before Preview runs. The names have no extension, so
    // finding order1.txt and order1.csv proves that it was added.
    script.AnswerFile(Dir.filePath(QStringLiteral("order1"))).AnswerFile(Dir.filePath(QStringLiteral("order1")));
    TPFOrder pf;
    pf.OrderID = 1;
    pf.SortField = "GOODSNAME";
    EXPECT_EQ(pf.Preview(), int(QDialog::Accepted));
    EXPECT_EQ(actions, QStringList({"Сохранить как текст", "Сохранить как CSV"}));
    EXPECT_EQ(script.Unanswered, 0);

    const QStringList csvLines = LoadTextLines(csv);
    EXPECT_TRUE(csvLines.value(0).startsWith("Заказ на поставку товара: № 12 от 02.03.2026;")) << csvLines.value(0).toStdString();
    // A field holding the separator or a quote is enclosed in quotes, and its inner quotes are
    // doubled. The numbering follows the sort by GOODSNAME.
    for (const char *line : {"Заказчик:;Аптека 1", "Примечание:;к пятнице", "№;Наименование;Производитель;Цена;Кол-во;Сумма",
                             "1;\"Анальгин; таблетки \"\"500\"\"\";Фармстандарт;4,00;1;4,00", "2;Аспирин;Байер;10,10;2;20,20",
                             "3;Бинт;Навтекс;2,50;3;7,50", "4;Цитрамон;Фармстандарт;7,00;1;7,00", "Итого:;38,70 Руб."})
        EXPECT_TRUE(csvLines.contains(QString::fromUtf8(line))) << line << "\n" << csvLines.join('\n').toStdString();

    const QStringList textLines = LoadTextLines(text);
    ASSERT_EQ(textLines.size(), csvLines.size());
    EXPECT_TRUE(textLines.value(0).startsWith("Заказ на поставку товара: № 12 от 02.03.2026 ")) << textLines.value(0).toStdString();
    // simplified() reduces each run of blanks to one, so the words can be compared whatever the
    // padding. The indexes stay those of textLines, which still has the padding for the position
    // checks.
    QStringList words;
    for (const QString &line : textLines)
        words << line.simplified();
    for (const char *line : {"№ Наименование Производитель Цена Кол-во Сумма", "2 Аспирин Байер 10,10 2 20,20",
                             "Итого: 38,70 Руб."})
        EXPECT_TRUE(words.contains(QString::fromUtf8(line))) << line << "\n" << textLines.join('\n').toStdString();
    // Texts keep their places across the page: the sums end in one column.
    const QString sum = textLines.value(words.indexOf(QStringLiteral("2 Аспирин Байер 10,10 2 20,20")));
    const QString total = textLines.value(words.indexOf(QStringLiteral("Итого: 38,70 Руб.")));
    // The name has 7 letters, so a distance above 10 is possible only with padding between the
    // columns.
    EXPECT_GT(sum.indexOf(QStringLiteral("Байер")), sum.indexOf(QStringLiteral("Аспирин")) + 10);
    EXPECT_NEAR(sum.size(), total.size(), 3);
}

// A name longer than its column wraps inside it and the line grows; the next column keeps its text.
TEST_F(PFOrderTest, LongNamesWrapInsideTheirColumn)
{
    const QString name = QStringLiteral("Амоксициллин+Клавулановая кислота таблетки покрытые пленочной оболочкой "
                                        "875 мг+125 мг 14 шт блистер");
    AddGoods(12, 1, "E5", name, "Сандоз", 4);
    AddOrderLine(4, 1, 1, 12, 1, 4);
    TPFOrder pf;
    pf.OrderID = 1;
    pf.SupplierID = 1;
    const TReportDocument doc = pf.Prepare();
    const TReportPage &page = Only(doc);
    const TReportItem *cell = page.FindText(name);
    ASSERT_NE(cell, nullptr);
    // Joining the wrapped lines with one blank must give the name back: breaks fall at blanks and
    // no text is lost.
    const QStringList lines = Report::TextLines(*cell);
    EXPECT_GE(lines.size(), 2);
    EXPECT_EQ(lines.join(' '), name);
    // The padding is taken off on both sides; 1e-9 absorbs floating-point error.
    for (const QString &line : lines)
        EXPECT_LE(Report::TextWidth(line, cell->Font), cell->Rect.width() - 2 * cell->Padding + 1e-9);
    EXPECT_GE(cell->Rect.height(), Report::TextHeight(*cell) - 1e-9);
    const TReportItem *manufacturer = page.FindText(QStringLiteral("Сандоз"));
    ASSERT_NE(manufacturer, nullptr);
    // The neighbour starts exactly where the name column ends and shares the height of the grown
    // line.
    EXPECT_DOUBLE_EQ(manufacturer->Rect.left(), cell->Rect.right());
    EXPECT_DOUBLE_EQ(manufacturer->Rect.height(), cell->Rect.height());
}

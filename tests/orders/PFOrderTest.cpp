#include "orders/PFOrderUnit.h"

#include "OrderDocFixture.h"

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
        AddOrderLine(1, 1, 1, 10, 2, 10.1);
        AddOrderLine(2, 1, 1, 11, 3, 2.5);
        AddOrderLine(3, 1, 2, 20, 1, 7);
    }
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
    EXPECT_EQ(page.Texts(TBandKind::GroupFooter), QStringList({"27,7 Руб.", "7 Руб.", "0 Руб."}));
    EXPECT_EQ(page.Texts(TBandKind::Summary), QStringList({"Итого:", "34,7 Руб."}));
    // Numbered from 1 in each section.
    QStringList numbers;
    for (const TReportItem *item : page.BandItems(TBandKind::Detail))
        if (item->Type == TReportItem::Kind::Text && item->Rect.left() < page.Setup.Margins.left() + 1)
            numbers << item->Text;
    EXPECT_EQ(numbers, QStringList({"1", "2", "1"}));
    EXPECT_TRUE(page.Texts(TBandKind::Detail).contains("20,2"));
    EXPECT_DOUBLE_EQ(pf.TotalSum, 34.7);

    // A second production repeats the same numbers.
    const TReportDocument again = pf.Prepare();
    EXPECT_EQ(Only(again).Texts(TBandKind::Summary), QStringList({"Итого:", "34,7 Руб."}));
}

TEST_F(PFOrderTest, UngroupedPrintIsOneListWithTheTotal)
{
    // A line whose goods row is gone prints without name but with its sum.
    Exec("alter table ORDER_BODY drop constraint FK_ORDER_BODY_GOODS");
    AddOrderLine(4, 1, 2, 999, 2, 1.5);
    struct Case {
        int Supplier;
        QString Field;
        bool Desc;
        QStringList Names;
        QString Total;
    };
    const std::vector<Case> cases = {
        {0, "", false, {"Аспирин", "Бинт", "Цитрамон", ""}, "37,7 Руб."},
        {0, "GOODSNAME", true, {"Цитрамон", "Бинт", "Аспирин", ""}, "37,7 Руб."},
        {0, "ORDSUM", false, {"", "Цитрамон", "Бинт", "Аспирин"}, "37,7 Руб."},
        {1, "PRICE", true, {"Аспирин", "Бинт"}, "27,7 Руб."},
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
        EXPECT_TRUE(page.Texts(TBandKind::Title).contains("Наименование"));
        QStringList names;
        for (const QVariantMap &line : pf.Body)
            names << line.value("GOODSNAME").toString().trimmed();
        if (c.Field.isEmpty())
            names.sort(); // the database's order
        QStringList expected = c.Names;
        if (c.Field.isEmpty())
            expected.sort();
        EXPECT_EQ(names, expected);
        EXPECT_EQ(page.Texts(TBandKind::Summary), QStringList({"Итого:", c.Total}));
        EXPECT_EQ(pf.LineNo, c.Names.size() + 1);
        EXPECT_TRUE(page.Texts(TBandKind::Detail).contains(QString::number(c.Names.size())));
    }
}

TEST_F(PFOrderTest, SortFieldOutsideTheColumnsIsRefused)
{
    TPFOrder pf;
    pf.OrderID = 1;
    pf.SortField = "GOODSNAME; delete from ORDER_BODY";
    EXPECT_THROW(pf.Prepare(), std::invalid_argument);
    EXPECT_EQ(Count("select count(*) from ORDER_BODY"), 3);
}

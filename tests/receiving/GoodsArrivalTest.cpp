/*
 * Tests the goods arrival report and the window that sets it up. The report is prepared for a
 * fixed period in March 2026 and its printed texts are compared with sums worked out by hand, or
 * with an oracle statement that joins every invoice line to its current price. Other tests check
 * that prices and sums come from one snapshot, how the markup percent is rounded, and how the
 * set-up window passes its settings on and then closes.
 */
#include "receiving/PFGoodsArrivalFormUnit.h"
#include "receiving/PFSetUpGoodsArrivalFormUnit.h"

#include "NaklFixture.h"
#include "core/Money.h"
#include "core/grid/DBLinksUnit.h"
#include "core/ib/IBQuery.h"
#include "receiving/CurrentPriceSql.h"
#include "support/EngineReads.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>

// Run and Rows carry most tests: the first prepares a report for the same five days, the second
// turns its detail band into lines that can be compared.
class GoodsArrivalTest : public NaklFixture {
protected:
    void SetUp() override
    {
        NaklFixture::SetUp();
        AddPoint(2, "Аптека 2");
        AddGoods(10, 1, "A1", "Аспирин", "Байер");
        AddGoods(11, 1, "A2", "Бинт", "Навтекс");
        const QDateTime t(QDate(2026, 3, 1), QTime(10, 0));
        AddRetailPrice(901, 10, t.addDays(-1), 120);
        AddRetailPrice(902, 10, t, 140);
        AddRetailPrice(903, 10, t, 150); // the same moment twice: counted once, the higher ID
        // The blanks around the number are there to be trimmed: the report must print "СФ-1 от
        // 01.03.2026".
        AddNakl(1, 11, QDate(2026, 3, 2), 1, 1, " СФ-1 ", QDate(2026, 3, 1));
        AddLine(1, 1, 10, 2, 100, 200);
        AddLine(2, 1, 11, 1, 50, 50); // no retail price
        AddNakl(2, 12, QDate(2026, 3, 5), 2, 2, "СФ-2", QDate(2026, 3, 4)); // no lines
        // Dated one day before the period, so its purchase sum of 10 must not appear in any total.
        AddNakl(3, 13, QDate(2026, 2, 28), 1, 1, "СФ-3", QDate(2026, 2, 28));
        AddLine(3, 3, 10, 1, 10, 10);
    }

    // Zero for the supplier or the point means no filter. The caller keeps the form, so its totals
    // can be read afterwards and the same form can be run again.
    TReportDocument Run(TPFGoodsArrivalForm &r, int supplier = 0, int point = 0)
    {
        r.SupplierID = supplier;
        r.PointID = point;
        r.DateFrom = QDate(2026, 3, 1);
        r.DateTo = QDate(2026, 3, 5);
        return r.Prepare();
    }
    // Detail rows as their seven texts joined by "|".
    static QStringList Rows(const TReportDocument &doc)
    {
        QStringList rows;
        // value(0) gives an empty page when the report has none, so an empty report yields an
        // empty list and not an invalid access.
        QStringList texts = doc.Pages.value(0).Texts(TBandKind::Detail);
        // Detail texts come as one flat list with seven to an invoice; an incomplete group at the
        // end is dropped.
        for (int i = 0; i + 7 <= texts.size(); i += 7)
            rows << texts.mid(i, 7).join("|");
        return rows;
    }
};

TEST_F(GoodsArrivalTest, SumsPercentAndTotals)
{
    TPFGoodsArrivalForm r;
    const TReportDocument doc = Run(r);
    ASSERT_EQ(doc.Pages.size(), 1);
    const QStringList title = doc.Pages[0].Texts(TBandKind::Title);
    EXPECT_TRUE(title.contains("Отчет по приходу товаров"));
    EXPECT_TRUE(title.contains("За период с 01.03.2026 по 05.03.2026"));
    EXPECT_TRUE(title.contains("Дата и номер счета-фактуры продавца"));
    EXPECT_TRUE(title.contains("Процент наценки"));
    // The line without a retail price adds to the purchase sum only; the invoice without lines has
    // empty sums and the percent 0.
    QStringList rows = Rows(doc);
    // The rows are sorted because this test checks their content and not their order.
    rows.sort();
    EXPECT_EQ(rows, QStringList({"СФ-1 от 01.03.2026|11|Протек|250,00|300,00|100,00|40",
                                 "СФ-2 от 04.03.2026|12|Катрен||||0"}));
    // Purchases are 200 + 50 = 250 and retail is 2 × 150 = 300. The row's markup is 300 - 200 =
    // 100, as the line without a price is left out of it, which gives 100 / 250 = 40%. The summary
    // takes 300 - 250 = 50 instead, so its percent is 20.
    EXPECT_DOUBLE_EQ(r.TotalPurchase, 250);
    EXPECT_DOUBLE_EQ(r.TotalRetail, 300);
    // The total markup is retail minus purchase.
    EXPECT_EQ(doc.Pages[0].Texts(TBandKind::Summary), QStringList({"Итого:", "250,00", "300,00", "50,00", "20"}));

    // Produced again: the totals start from 0; the retail price is the current one.
    AddRetailPrice(904, 11, QDateTime(QDate(2026, 3, 10), QTime(9, 0)), 80);
    const TReportDocument again = Run(r);
    EXPECT_DOUBLE_EQ(r.TotalRetail, 380);
    EXPECT_TRUE(Rows(again).contains("СФ-1 от 01.03.2026|11|Протек|250,00|380,00|130,00|52"));
}

TEST_F(GoodsArrivalTest, SupplierAndPointFilters)
{
    TPFGoodsArrivalForm r;
    EXPECT_EQ(Rows(Run(r, 1)).size(), 1);
    EXPECT_EQ(Rows(Run(r, 0, 2)), QStringList({"СФ-2 от 04.03.2026|12|Катрен||||0"}));
    // Supplier 2 has no invoice at point 1, so no row is printed.
    EXPECT_TRUE(Rows(Run(r, 2, 1)).isEmpty());
    // The first run on this form summed 250; a total carried over would show here.
    EXPECT_EQ(r.TotalPurchase, 0);
}

// An invoice saved elsewhere after the prices are looked up and before the sums are read is left out whole:
// both statements read one snapshot. Produced again, it shows with its retail sum and markup.
TEST_F(GoodsArrivalTest, PricesAndSumsReadInOneSnapshot)
{
    AddGoods(12, 1, "A3", "Вата", "Навтекс");
    AddRetailPrice(905, 12, QDateTime(QDate(2026, 3, 1), QTime(9, 0)), 150); // of no invoice yet
    TPFGoodsArrivalForm r;
    // The hook runs after the prices are looked up and before the sums are read. An invoice that
    // slipped in between would show its purchase sum without a retail sum, because goods item 12
    // had not been looked up.
    r.AfterPrices = [this] {
        AddNakl(4, 14, QDate(2026, 3, 3), 1, 1, "СФ-4", QDate(2026, 3, 3));
        AddLine(4, 4, 12, 1, 100, 100);
    };
    QStringList rows = Rows(Run(r));
    rows.sort();
    EXPECT_EQ(rows, QStringList({"СФ-1 от 01.03.2026|11|Протек|250,00|300,00|100,00|40",
                                 "СФ-2 от 04.03.2026|12|Катрен||||0"}));
    EXPECT_DOUBLE_EQ(r.TotalRetail, 300);

    // The hook must be removed before the second run, or it would add invoice 4 and its line again
    // under the same IDs.
    r.AfterPrices = nullptr;
    EXPECT_TRUE(Rows(Run(r)).contains("СФ-4 от 03.03.2026|14|Протек|100,00|150,00|50,00|50"));
    EXPECT_DOUBLE_EQ(r.TotalRetail, 450);
}

// The report as it read its invoices before: each line joined to its goods item's current retail price. The
// oracle of the rows the report prints now.
static QString ArrivalByLinesSQL()
{
    // The left joins keep invoices without lines and lines without a price. A missing price makes
    // both the retail product and the markup of that line NULL, so SUM skips them, while coalesce
    // lets a line with no purchase sum still count its full retail as markup.
    return QStringList{
        "select supplier.name, nakl_header.docnom, nakl_header.docdate, nakl_header.innom, nakl_header.indate,",
        "    " + MoneySumSql("nakl_body.sumsnds") + " sum1,",
        "    " + MoneySumSql("prices.price * nakl_body.quantity") + " sum2,",
        "    " + MoneySumSql(MoneySql("prices.price * nakl_body.quantity") + " - " +
                             MoneySql("coalesce(nakl_body.sumsnds, 0)")) + " nac",
        "from nakl_header",
        "   left outer join supplier on (nakl_header.supplierid = supplier.id)",
        "   left outer join nakl_body on (nakl_body.naklid = nakl_header.id)",
        "   " + CurrentPriceJoin("nakl_body.goodsid"),
        "where ((nakl_header.supplierid = :ins) or (:ins = 0)) and ((nakl_header.pointid = :inp) or (:inp = 0))",
        "   and ( nakl_header.docdate >= :d1) and ( nakl_header.docdate <= :d2)",
        "group by supplier.name, nakl_header.docnom, nakl_header.docdate, nakl_header.innom, nakl_header.indate"}
        .join('\n');
}

// Invoices of many lines of the same goods at prices of tenths of kopecks: the report prints the rows the
// line-by-line statement gave, each current price looked up once per goods item of the period.
TEST_F(GoodsArrivalTest, TodaysRowsWithOnePriceLookUpPerGoods)
{
    // A fixed seed gives the same prices, quantities and sums on every run, so a failure can be
    // repeated.
    QRandomGenerator random(81);
    for (int g = 0; g < 6; ++g) {
        AddGoods(20 + g, 1 + g % 2, QStringLiteral("G%1").arg(g), QStringLiteral("Товар %1").arg(g), "Завод");
        // The three prices of a goods item fall on different days, so the one with p = 2 is
        // current. They have up to three decimals, which makes the place where the rounding
        // happens visible.
        if (g != 5) // one goods item never priced
            for (int p = 0; p < 3; ++p)
                AddRetailPrice(920 + 3 * g + p, 20 + g, QDateTime(QDate(2026, 2, 1 + p), QTime(9, g % 2 ? 0 : p)),
                               double(random.bounded(100000)) / 1000);
    }
    int line = 100;
    // The dates run from 1 to 5 March and then start again, so all six invoices are in the period,
    // its first and last days included.
    for (int n = 0; n < 6; ++n) {
        AddNakl(10 + n, 20 + n, QDate(2026, 3, 1 + n % 5), 1 + n % 2, 1 + n % 2, QStringLiteral("СФ-%1").arg(n),
                QDate(2026, 3, 1));
        // Fifteen lines share at most six goods, so some goods must repeat within each invoice.
        for (int l = 0; l < 15; ++l)
            AddLine(++line, 10 + n, 20 + int(random.bounded(6)), 1 + int(random.bounded(9)), 1,
                    double(random.bounded(500000)) / 1000);
    }
    // Supplier and point are equal on every invoice here, so {2, 1} matches none: the report must
    // be empty and no price may be read.
    for (const auto &[supplier, point] : QList<QPair<int, int>>{{0, 0}, {1, 0}, {0, 2}, {2, 1}}) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(supplier).arg(point).toStdString());
        TPFGoodsArrivalForm r;
        // The oracle reads PRICES too, so both counts are taken around the report before the
        // oracle runs.
        const qint64 before = EngineReads::Records(DBModule->IBDatabase, "PRICES");
        QStringList printed = Rows(Run(r, supplier, point));
        const qint64 pricesRead = EngineReads::Records(DBModule->IBDatabase, "PRICES") - before;
        TIBTransaction t(&DBModule->IBDatabase, {"read", "read_committed", "rec_version"});
        TIBQuery q(&DBModule->IBDatabase, &t);
        q.SetSQL(ArrivalByLinesSQL());
        q.ParamByName("ins").SetAsInteger(supplier);
        q.ParamByName("inp").SetAsInteger(point);
        q.ParamByName("d1").SetAsDate(QDate(2026, 3, 1));
        q.ParamByName("d2").SetAsDate(QDate(2026, 3, 5));
        const TFormatSettings &fs = FormatSettings();
        // A NULL sum prints as empty text, which keeps an invoice without lines apart from one
        // whose sum is zero.
        const auto money = [&fs](const TIBField &f) { return f.IsNull() ? QString() : fs.MoneyToStr(f.AsFloat()); };
        QStringList oracle;
        for (q.Open(); !q.Eof(); q.Next())
            oracle << QStringList{q.Fields(3).AsString().trimmed() + " от " + fs.DateToStr(q.Fields(4).AsDate()),
                                  q.Fields(1).AsString(), q.Fields(0).AsString(), money(q.Fields(5)),
                                  money(q.Fields(6)), money(q.Fields(7)),
                                  fs.FloatToStrGeneral(TPFGoodsArrivalForm::Percent(q.Fields(7).AsFloat(),
                                                                                    q.Fields(5).AsFloat()))}
                          .join('|');
        // The statement has no ORDER BY, so both lists are sorted and the comparison covers
        // content only.
        printed.sort();
        oracle.sort();
        EXPECT_EQ(printed, oracle);
        // Counts the different goods on the lines that pass the same period and filters. Each may
        // cost one price record; goods without a price cost none, so the reads can be fewer.
        const int goods = Value("select count(distinct B.GOODSID) from NAKL_BODY B join NAKL_HEADER H on H.ID = B.NAKLID "
                                "where H.DOCDATE between '2026-03-01' and '2026-03-05' and (H.SUPPLIERID = :S or :S = 0) "
                                "and (H.POINTID = :P or :P = 0)",
                                {supplier, point})
                              .toInt();
        EXPECT_LE(pricesRead, goods);
    }
}

// The result has two decimals: 1 / 3 gives 33.33, and -0.00005 gives -0.005%, which rounds away
// from zero to -0.01. A base of zero gives 0 and not a division error.
TEST(GoodsArrivalPercent, RoundsHalvesAwayFromZero)
{
    const QList<std::tuple<double, double, double>> cases = {
        {100, 250, 40}, {1, 3, 33.33}, {2, 3, 66.67}, {-1, 8, -12.5}, {5, 0, 0}, {0.005, 1, 0.5}, {-0.00005, 1, -0.01}};
    for (const auto &[markup, base, percent] : cases)
        EXPECT_DOUBLE_EQ(TPFGoodsArrivalForm::Percent(markup, base), percent) << markup << "/" << base;
}

TEST_F(GoodsArrivalTest, SetUpWindow)
{
    Dialogs::TScriptedDialogs dialogs;
    // The window is created with new and not deleted here, because it removes itself after the
    // report; guard shows whether that has happened.
    TPFSetUpGoodsArrivalForm *f = new TPFSetUpGoodsArrivalForm(nullptr);
    PFSetUpGoodsArrivalForm = f;
    QPointer<TPFSetUpGoodsArrivalForm> guard(f);
    f->show();
    EXPECT_EQ(f->windowTitle(), "Отчет по приходу товаров");
    EXPECT_EQ(f->DateTimePicker2->date(), QDate::currentDate());
    // The default period runs from 30 days ago to today.
    EXPECT_EQ(f->DateTimePicker1->date(), QDate::currentDate().addDays(-30));
    // Index -1 means that nothing is chosen, which leaves the filter off.
    EXPECT_EQ(f->DBLookupComboBoxPoints->currentIndex(), -1);
    EXPECT_EQ(f->DBLookupComboBoxSuppliers->count(), 2);
    SelectLookupID(f->DBLookupComboBoxSuppliers, 2);
    f->ClearSupplier->click();
    EXPECT_EQ(f->DBLookupComboBoxSuppliers->currentIndex(), -1);
    SelectLookupID(f->DBLookupComboBoxPoints, 2);
    f->DateTimePicker1->setDate(QDate(2026, 3, 1));
    f->DateTimePicker2->setDate(QDate(2026, 3, 5));
    // Starts at a value that no point has, so the check below fails if the report window was not
    // shown.
    int point = -1;
    QDate from;
    // The settings are read while the report window is open. The set-up window must already be
    // hidden then, but still exist, since it holds the report form.
    dialogs.AnswerDialog([&](QDialog &) {
        point = f->PFGoodsArrivalForm->PointID;
        from = f->PFGoodsArrivalForm->DateFrom;
        EXPECT_FALSE(f->isVisible());
        return 0;
    });
    f->ButtonBuild->click();
    EXPECT_EQ(point, 2);
    EXPECT_EQ(from, QDate(2026, 3, 1));
    EXPECT_EQ(dialogs.Shown.value(0).caption, "Отчет по приходу товаров");
    // Delivers the deferred delete by hand, as no event loop runs; after it both the guard and the
    // global pointer must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_FALSE(PFSetUpGoodsArrivalForm);
}

// An order's amount is the sum of its lines' amounts rounded to the kopeck: one figure in the order
// window, the journal, the print, the letter and its subject, and the check before sending; texts
// carry kopecks, never a float tail. Beside an oracle in whole kopecks.
#include "OrderDocFixture.h"

#include "core/grid/DBGrid.h"
#include "core/ib/IBQuery.h"
#include "orders/OrderDataModuleUnit.h"
#include "orders/OrderDocFormUnit.h"
#include "orders/OrderJornalFormUnit.h"
#include "orders/PFOrderUnit.h"
#include "support/GridTexts.h"
#include "support/MoneyOracle.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdint>

class OrderSumsTest : public OrderDocFixture {
protected:
    void TearDown() override
    {
        delete OrderDocForm.data();
        delete OrderJornalForm.data();
        OrderDocFixture::TearDown();
    }

    // Order 1 of point 1, Протек's part being edited, with these lines of Аспирин.
    void AddSampleOrder(const std::vector<MoneyOracle::TLine> &Lines)
    {
        Exec("delete from ORDER_BODY");
        Exec("delete from ORDER_HEADER");
        Exec("delete from ORDER_SUMMARY");
        AddOrder(1, 7, Day, 1);
        AddPart(1, 1, 1, 1);
        TIBTransaction t(&DBModule->IBDatabase, {"read_committed", "rec_version", "nowait"});
        TIBQuery goods(&DBModule->IBDatabase, &t), q(&DBModule->IBDatabase, &t);
        // An order takes each goods item once: every line its own goods item.
        goods.SetSQL("update or insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, INLASTPRICE) "
                     "values (:G, 1, :G, :G, 1) matching (ID)");
        q.SetSQL("insert into ORDER_BODY (ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) values (1, 1, :G, :Q, :P)");
        int id = 1000;
        for (const MoneyOracle::TLine &l : Lines) {
            goods.ParamByName("G").SetAsInteger(++id);
            goods.ExecSQL();
            q.ParamByName("G").SetAsInteger(id);
            q.ParamByName("Q").SetAsInteger(l.Quantity);
            q.ParamByName("P").SetAsFloat(double(l.Price) / 1000);
            q.ExecSQL();
        }
        t.Commit();
    }


    // Every place order 1 is shown with two decimals, and its letter's total and subject.
    QMap<QString, QString> EveryPlace()
    {
        QMap<QString, QString> shown;
        {
            QPointer<TOrderDocForm> doc = OrderDocForm = new TOrderDocForm(nullptr, &Panel);
            EXPECT_TRUE(doc->OpenDoc(1, 0));
            shown["окно заказа, итог"] = FooterText(*doc->DBGridEh1, "ORDSUM");
            delete doc.data();
        }
        {
            GlobalVars->OrderJornalBeginningDate = GlobalVars->OrderJornalEndDate = Day;
            GlobalVars->OrderJornalPointID = GlobalVars->OrderJornalSupplierID = GlobalVars->FOrderJornalStatusID = 0;
            QPointer<TOrderJornalForm> jornal = OrderJornalForm = new TOrderJornalForm(nullptr, &Panel);
            EXPECT_TRUE(jornal->Init());
            jornal->show();
            jornal->SetView(TOrderJornalForm::SummaryView);
            shown["журнал заказов"] = ShownCellText(*jornal->CurrentGrid(), "ZSUM");
            shown["журнал заказов, итог"] = FooterText(*jornal->CurrentGrid(), "ZSUM");
            jornal->SetView(TOrderJornalForm::SupplierView);
            shown["журнал заказов по поставщикам"] = ShownCellText(*jornal->CurrentGrid(), "ORDERSUM");
            delete jornal.data();
        }
        for (const bool grouped : {false, true}) {
            TPFOrder pf;
            pf.OrderID = 1;
            pf.GroupBySupplier = grouped;
            const TReportDocument doc = pf.Prepare();
            shown[grouped ? "печать заказа, поставщик" : "печать заказа"] =
                (grouped ? doc.Pages.last().Texts(TBandKind::GroupFooter).value(0)
                         : doc.Pages.last().Texts(TBandKind::Summary).value(1))
                    .remove(QStringLiteral(" Руб."));
        }
        return shown;
    }

    const QDate Day{2026, 3, 2};
};

TEST_F(OrderSumsTest, TheLongOrderShowsOneFigureEverywhere)
{
    const MoneyOracle::TLine line{1, 335};
    AddSampleOrder(std::vector<MoneyOracle::TLine>(1001, line));
    const std::int64_t kopecks = MoneyOracle::Kopecks(std::vector<MoneyOracle::TLine>(1001, line));
    ASSERT_EQ(MoneyOracle::TwoDecimals(kopecks), QStringLiteral("340,34"));
    const QMap<QString, QString> shown = EveryPlace();
    for (auto it = shown.begin(); it != shown.end(); ++it)
        EXPECT_EQ(it.value(), MoneyOracle::TwoDecimals(kopecks)) << it.key().toStdString();

    TOrder order;
    ASSERT_TRUE(order.LoadOrder(1, 1));
    EXPECT_TRUE(order.GetOrderText().endsWith(QStringLiteral("Итого на сумму: 340,34 руб.\r\n")));
    EXPECT_TRUE(order.GetOrderSubject().endsWith(QStringLiteral(") 340,34")));

    // The check before sending compares the same figure with the supplier's minimum.
    Exec("update SUPPLIER set MINORDERSUM = 340.35 where ID = 1");
    QPointer<TOrderDocForm> doc = OrderDocForm = new TOrderDocForm(nullptr, &Panel);
    ASSERT_TRUE(doc->OpenDoc(1, 0));
    Script.AnswerButton(Dialogs::Button::No);
    doc->SetStatus2->trigger();
    ASSERT_EQ(Script.Texts(Dialogs::Kind::Question).size(), 1);
    EXPECT_TRUE(Script.Texts(Dialogs::Kind::Question)[0].startsWith(
        QStringLiteral("Сумма заказа (340,34) меньше минимальной для поставщика (340,35).")));
}

TEST_F(OrderSumsTest, PrintedLinesAddUpToThePrintedTotal)
{
    const std::vector<MoneyOracle::TLine> lines{{3, 335}, {5, 2675}, {7, 1015}};
    AddSampleOrder(lines);
    const std::int64_t kopecks = MoneyOracle::Kopecks(lines);
    ASSERT_EQ(MoneyOracle::TwoDecimals(kopecks), QStringLiteral("21,50"));
    const QMap<QString, QString> shown = EveryPlace();
    for (auto it = shown.begin(); it != shown.end(); ++it)
        EXPECT_EQ(it.value(), MoneyOracle::TwoDecimals(kopecks)) << it.key().toStdString();

    TPFOrder pf;
    pf.OrderID = 1;
    const QStringList detail = pf.Prepare().Pages.last().Texts(TBandKind::Detail);
    for (const char *sum : {"1,01", "13,38", "7,11"})
        EXPECT_TRUE(detail.contains(QString::fromLatin1(sum))) << sum;
}

TEST_F(OrderSumsTest, LettersCarryKopecksNeverAFloatTail)
{
    // Orders of 150 to 300 lines at kopeck prices. Added as doubles, a few percent of such sums carry a
    // float tail in the general number format: the first such order of a fixed series is taken, with
    // two more. The letter and the subject carry the oracle's kopecks, and no money text of the
    // letter has more than two decimals.
    QRandomGenerator random(80510);
    auto randomOrder = [&random] {
        std::vector<MoneyOracle::TLine> lines(150 + random.bounded(150));
        for (MoneyOracle::TLine &l : lines)
            l = {1 + int(random.bounded(20)), std::int64_t(random.bounded(300000)) * 10};
        return lines;
    };
    auto naiveText = [](const std::vector<MoneyOracle::TLine> &Lines) {
        double sum = 0;
        for (const MoneyOracle::TLine &l : Lines)
            sum += l.Quantity * (double(l.Price) / 1000);
        return FormatSettings().FloatToStrGeneral(sum);
    };
    std::vector<std::vector<MoneyOracle::TLine>> orders;
    for (int attempt = 0; attempt < 5000 && orders.empty(); ++attempt) {
        std::vector<MoneyOracle::TLine> lines = randomOrder();
        if (naiveText(lines) != MoneyOracle::General(MoneyOracle::Kopecks(lines)))
            orders.push_back(lines);
    }
    ASSERT_EQ(orders.size(), 1u) << "no order with a tail in the series";
    orders.push_back(randomOrder());
    orders.push_back(randomOrder());

    const QRegularExpression longFraction(QStringLiteral("\\d+,\\d{3,}"));
    for (const std::vector<MoneyOracle::TLine> &lines : orders) {
        AddSampleOrder(lines);
        const std::int64_t kopecks = MoneyOracle::Kopecks(lines);
        TOrder order;
        ASSERT_TRUE(order.LoadOrder(1, 1));
        const QString letter = order.GetOrderText();
        EXPECT_TRUE(letter.endsWith(QStringLiteral("Итого на сумму: ") + MoneyOracle::TwoDecimals(kopecks) + " руб.\r\n"))
            << letter.right(60).toStdString();
        EXPECT_EQ(order.GetOrderSubject(), QStringLiteral("Заказ от Аптека 1 (Протек) ") + MoneyOracle::TwoDecimals(kopecks));
        EXPECT_FALSE(longFraction.match(letter).hasMatch()) << longFraction.match(letter).captured().toStdString();
        EXPECT_EQ(order.TotalSum, double(kopecks) / 100);
    }
}

// An order's amount is the sum of its lines' amounts rounded to the kopeck: one figure in the order
// window, the journal, the print, the letter and its subject, and the check before sending; texts
// carry kopecks, never a float tail. Beside an oracle in whole kopecks.
#include "OrderDocFixture.h"

#include "core/Money.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBStoredProc.h"
#include "orders/OrderDataModuleUnit.h"
#include "orders/OrderDocFormUnit.h"
#include "orders/OrderJornalFormUnit.h"
#include "orders/PFOrderUnit.h"
#include "support/GridTexts.h"
#include "support/MoneyOracle.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdint>

namespace {

// The journal's two views as they summed every line of the period's orders before the parts kept their
// amount: the oracle of what the views show now.
QString LineSumsSQL(bool Parts)
{
    const QString filters = QStringLiteral(
        "where ( order_summary.docdate between :ind1 and :ind2)\n"
        "   and ((order_summary.pointid = :inp) or (:inp = 0))\n"
        "   and ((order_header.supplierid = :ins) or (:ins = 0))\n"
        "   and ((order_header.statusid = :inst) or (:inst = 0))\n");
    const QString amount = MoneySumSql(QStringLiteral("order_body.quantity * order_body.price"));
    if (Parts)
        return QStringLiteral("select order_header.id, ") + amount +
               QStringLiteral(" ordersum\nfrom order_header\n"
                              "   left outer join order_summary on (order_header.orderid = order_summary.id)\n"
                              "   inner join order_body on (order_body.orderid = order_header.orderid) and "
                              "(order_body.supplierid = order_header.supplierid)\n") +
               filters + QStringLiteral("group by order_header.id");
    return QStringLiteral("select order_summary.id, ") + amount +
           QStringLiteral(" zsum\nfrom order_summary\n"
                          "   left outer join order_body on (order_summary.id = order_body.orderid)\n"
                          "   inner join order_header on (order_body.orderid = order_header.orderid) and "
                          "(order_body.supplierid = order_header.supplierid)\n") +
           filters + QStringLiteral("group by order_summary.id");
}

// Rows as "ID amount", the amount empty when it is null.
QString AmountText(const QVariant &ID, const QVariant &Amount)
{
    return ID.toString() + QLatin1Char(' ') + (Amount.isNull() ? QString() : QString::number(Amount.toDouble(), 'g', 17));
}

} // namespace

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

    // What both views of the journal show for Day, with each filter of Filters (point, supplier, status),
    // beside what summing the lines gives.
    void ExpectTheLinesSums(const QList<std::tuple<int, int, int>> &Filters, const std::string &Step)
    {
        for (const auto &[point, supplier, status] : Filters)
            for (const bool parts : {false, true}) {
                SCOPED_TRACE(Step + " " + std::to_string(point) + "/" + std::to_string(supplier) + "/" +
                             std::to_string(status) + (parts ? " по поставщикам" : " общие"));
                GlobalVars->OrderJornalBeginningDate = GlobalVars->OrderJornalEndDate = Day;
                GlobalVars->OrderJornalPointID = point;
                GlobalVars->OrderJornalSupplierID = supplier;
                GlobalVars->FOrderJornalStatusID = status;
                GlobalVars->OrderJornalMode = parts ? TOrderJornalForm::SupplierView : TOrderJornalForm::SummaryView;
                QPointer<TOrderJornalForm> jornal = OrderJornalForm = new TOrderJornalForm(nullptr, &Panel);
                ASSERT_TRUE(jornal->Init());
                TIBDataSet *q = parts ? jornal->IBQueryHeader : jornal->IBQuerySummary;
                q->FetchAll();
                QStringList shown, summed;
                for (int row = 0; row < q->RecordCount(); ++row)
                    shown << AmountText(q->Value(row, q->FieldIndex("ID")),
                                        q->Value(row, q->FieldIndex(parts ? "ORDERSUM" : "ZSUM")));
                delete jornal.data();
                TIBTransaction t(&DBModule->IBDatabase, {"read", "read_committed", "rec_version"});
                TIBQuery lines(&DBModule->IBDatabase, &t);
                lines.SetSQL(LineSumsSQL(parts));
                lines.ParamByName("ind1").SetAsDate(Day);
                lines.ParamByName("ind2").SetAsDate(Day);
                lines.ParamByName("inp").SetAsInteger(point);
                lines.ParamByName("ins").SetAsInteger(supplier);
                lines.ParamByName("inst").SetAsInteger(status);
                for (lines.Open(); !lines.Eof(); lines.Next())
                    summed << AmountText(lines.Fields(0).Value(), lines.Fields(1).Value());
                shown.sort();
                summed.sort();
                EXPECT_EQ(shown, summed);
            }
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

// Every way an order's lines change keeps its parts' amounts: the journal shows what summing the lines gave,
// to the kopeck, in both views and with every filter, and each part's kept amount is its lines' sum.
TEST_F(OrderSumsTest, KeptAmountsFollowEveryChangeOfTheLines)
{
    Exec("delete from ORDER_BODY");
    Exec("delete from ORDER_HEADER");
    Exec("delete from ORDER_SUMMARY");
    for (int g = 0; g < 30; ++g)
        for (int supplier : {1, 2})
            AddGoods(1000 * supplier + g, supplier, QStringLiteral("K%1-%2").arg(supplier).arg(g), "Товар", "Завод", 1);
    AddOrder(1, 1, Day, 1);
    AddOrder(2, 2, Day, 2);
    AddOrder(3, 3, Day, 1);
    AddPart(11, 1, 1, 1);
    AddPart(12, 1, 2, 2);
    AddPart(21, 2, 1, 1);
    AddPart(22, 2, 2, 1);
    AddPart(31, 3, 1, 3);
    const QList<std::tuple<int, int, int>> filters = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 1}, {2, 1, 1}};
    auto partSums = [this] {
        QStringList kept, summed;
        TIBTransaction t(&DBModule->IBDatabase, {"read", "read_committed", "rec_version"});
        TIBQuery q(&DBModule->IBDatabase, &t);
        q.SetSQL("select H.ID, " + MoneySql("H.ORDERSUM") + ", (select " + MoneySumSql("B.QUANTITY * B.PRICE") +
                 " from ORDER_BODY B where B.ORDERID = H.ORDERID and B.SUPPLIERID = H.SUPPLIERID) from ORDER_HEADER H");
        for (q.Open(); !q.Eof(); q.Next()) {
            kept << AmountText(q.Fields(0).Value(), q.Fields(1).Value());
            summed << AmountText(q.Fields(0).Value(), q.Fields(2).Value());
        }
        return std::make_pair(kept, summed);
    };

    // Lines added, changed, moved to the other supplier's part, confirmed and deleted, at prices of tenths of
    // kopecks, as the order window and the procedures write them.
    QRandomGenerator random(81);
    TIBTransaction t(&DBModule->IBDatabase, {"read_committed", "rec_version", "nowait"});
    TIBStoredProc add(&DBModule->IBDatabase, &t, "ORDER_ADD_STRING");
    TIBStoredProc remove(&DBModule->IBDatabase, &t, "ORDER_DEL_STRING");
    TIBQuery change(&DBModule->IBDatabase, &t), lines(&DBModule->IBDatabase, &t);
    lines.SetSQL("select ID from ORDER_BODY where ORDERID = :O order by ID");
    const int orders[] = {1, 2, 3};
    for (int step = 1; step <= 240; ++step) {
        const int order = orders[random.bounded(3)];
        QList<int> ids;
        lines.ParamByName("O").SetAsInteger(order);
        for (lines.Open(); !lines.Eof(); lines.Next())
            ids << lines.Fields(0).AsInteger();
        lines.Close();
        const int kind = ids.isEmpty() ? 0 : int(random.bounded(6));
        const int line = ids.isEmpty() ? 0 : ids[random.bounded(int(ids.size()))];
        const double price = double(random.bounded(300000)) / 1000;
        switch (kind) {
        case 0:
        case 4: { // a goods item picked (again: its quantity and price, maybe from the other supplier)
            const int supplier = order == 3 ? 1 : 1 + int(random.bounded(2));
            add.ExecProc({{"IN_ORDERID", order}, {"IN_SUPPLIERID", supplier},
                          {"IN_GOODSID", 1000 * (1 + int(random.bounded(2))) + int(random.bounded(30))},
                          {"IN_QUANTITY", 1 + int(random.bounded(20))}, {"IN_PRICE", price}});
            break;
        }
        case 1:
            change.SetSQL("update ORDER_BODY set QUANTITY = :Q where ID = :I");
            change.ParamByName("Q").SetAsInteger(1 + int(random.bounded(20)));
            change.ParamByName("I").SetAsInteger(line);
            change.ExecSQL();
            break;
        case 2:
            change.SetSQL("update ORDER_BODY set PRICE = :P where ID = :I");
            change.ParamByName("P").SetAsDouble(price);
            change.ParamByName("I").SetAsInteger(line);
            change.ExecSQL();
            break;
        case 3:
            remove.ExecProc({{"IN_ID", line}});
            break;
        default: // a confirmation's quantity and price
            change.SetSQL("update ORDER_BODY set SQUANTITY = 1, SPRICE = :P where ID = :I");
            change.ParamByName("P").SetAsDouble(price);
            change.ParamByName("I").SetAsInteger(line);
            change.ExecSQL();
        }
        if (step % 60 == 0) {
            t.Commit();
            const auto [kept, summed] = partSums();
            EXPECT_EQ(kept, summed) << step;
            ExpectTheLinesSums(filters, "step " + std::to_string(step));
        }
    }

    // Orders copied, merged and a part deleted.
    TIBStoredProc copy(&DBModule->IBDatabase, &t, "ORDER_NEW_COPY"), unite(&DBModule->IBDatabase, &t, "ORDER_UNITE"),
        drop(&DBModule->IBDatabase, &t, "ORDER_DEL");
    copy.ExecProc({{"IN_ID", 1}, {"IN_SUPPIERID", 0}});
    unite.ExecProc({{"IN_ORDER1", 2}, {"IN_ORDER2", 1}, {"IN_SUPPLIERID", 0}});
    drop.ExecProc({{"IN_ID", 2}, {"IN_SUPPLIERID", 2}});
    t.Commit();
    Exec("update ORDER_SUMMARY set DOCDATE = :D", {Day});
    const auto [kept, summed] = partSums();
    EXPECT_EQ(kept, summed);
    ExpectTheLinesSums(filters, "copied, merged, a part deleted");

    // Lines of an older build: without a price, and one whose amount no kopecks can hold, which empties the
    // sums it is part of as summing the lines did.
    Exec("update ORDER_BODY set PRICE = null where ORDERID = 3");
    ASSERT_TRUE(Value("select ORDERSUM from ORDER_HEADER where ORDERID = 3").isNull());
    Exec("update ORDER_BODY set PRICE = 1e14, QUANTITY = 1000 where ID = (select min(ID) from ORDER_BODY where ORDERID = 2)");
    const auto [keptOld, summedOld] = partSums();
    EXPECT_EQ(keptOld, summedOld);
    ExpectTheLinesSums(filters, "lines of an older build");
}

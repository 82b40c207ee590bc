// A document's amount is the sum of its lines' amounts rounded to the kopeck, the same figure in
// every window, footer, journal and print, beside an oracle in whole kopecks.
#include "RefusalsFixture.h"

#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"
#include "receiving/NaklDocFormUnit.h"
#include "receiving/NaklJornalFormUnit.h"
#include "receiving/PFGoodsArrivalFormUnit.h"
#include "receiving/PFNaklUnit.h"
#include "receiving/RefusalsFormUnit.h"
#include "support/GridTexts.h"
#include "support/MoneyOracle.h"

#include <QListWidget>
#include <QPushButton>
#include <cstdint>

namespace {

// A printed money text ("1 234,50", "13,38 руб.") in kopecks.
std::int64_t PrintedKopecks(QString Text)
{
    Text.remove(QStringLiteral(" руб.")).remove(QLatin1Char(' ')).remove(QChar(0x00A0));
    const QStringList parts = Text.split(QLatin1Char(','));
    return parts.size() == 2 ? parts[0].toLongLong() * 100 + parts[1].toLongLong() : -1;
}

} // namespace

class DocumentSumsTest : public RefusalsFixture {
protected:
    // Invoice Nakl and a sent order of the same day with these lines of Аспирин: quantity, price,
    // and the sum as an older program stored it (quantity × price, with its binary tail) or, where
    // SupplierSums gives them, the supplier's own line sums.
    void AddDocuments(int Nakl, const std::vector<MoneyOracle::TLine> &Lines, const std::vector<double> &SupplierSums = {})
    {
        AddNakl(Nakl, Nakl, Day, 1, 1, QStringLiteral("СФ-%1").arg(Nakl), Day);
        AddOrder(Nakl, Nakl, Day, 1);
        AddPart(Nakl, Nakl, 1, 3);
        TIBTransaction t(&DBModule->IBDatabase, {"read_committed", "rec_version", "nowait"});
        TIBQuery goods(&DBModule->IBDatabase, &t), nakl(&DBModule->IBDatabase, &t), order(&DBModule->IBDatabase, &t);
        goods.SetSQL("insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME) values (:G, 1, :G, :G)");
        nakl.SetSQL("insert into NAKL_BODY (NAKLID, GOODSID, QUANTITY, PRICEPSSNDS, SUMSNDS, PNDS) "
                    "values (:N, :G, :Q, :P, :S, 10)");
        order.SetSQL("insert into ORDER_BODY (ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) values (:N, 1, :G, :Q, :P)");
        int id = 1000;
        for (const MoneyOracle::TLine &l : Lines) {
            const double price = double(l.Price) / 1000;
            // An order takes each goods item once: every line its own goods item.
            goods.ParamByName("G").SetAsInteger(++id);
            goods.ExecSQL();
            for (TIBQuery *q : {&nakl, &order}) {
                q->ParamByName("N").SetAsInteger(Nakl);
                q->ParamByName("G").SetAsInteger(id);
                q->ParamByName("Q").SetAsInteger(l.Quantity);
                q->ParamByName("P").SetAsFloat(price);
            }
            const size_t n = size_t(id - 1001);
            nakl.ParamByName("S").SetAsFloat(n < SupplierSums.size() ? SupplierSums[n] : l.Quantity * price);
            nakl.ExecSQL();
            order.ExecSQL();
        }
        t.Commit();
    }


    // Every place the invoice and the order of that day are shown, each with the figure it shows.
    QMap<QString, QString> EveryPlace(int Nakl)
    {
        QMap<QString, QString> shown;
        {
            TNaklDocForm doc(nullptr, &Panel);
            EXPECT_TRUE(doc.EditNakl(Nakl));
            shown["окно накладной, итог"] = FooterText(*doc.DBGridEh1, "SUMSNDS");
            Script.AnswerButton(Dialogs::Button::Yes);
        }
        // The stored sum is the very double of the kopecks: its shortest text has no tail.
        shown["NSUM"] = FormatSettings().FloatToStr(Value("select NSUM from NAKL_HEADER where ID = :ID", {Nakl}).toDouble(), 2);
        NsumExact = Value("select NSUM from NAKL_HEADER where ID = :ID", {Nakl}).toDouble();
        {
            GlobalVars->NaklJornalBeginningDate = GlobalVars->NaklJornalEndDate = Day;
            QPointer<TNaklJornalForm> jornal = NaklJornalForm = new TNaklJornalForm(nullptr, &Panel);
            EXPECT_TRUE(jornal->Init());
            shown["журнал накладных"] = ShownCellText(*jornal->DBGridEh1, "NAKLSUM");
            shown["журнал накладных, итог"] = FooterText(*jornal->DBGridEh1, "NAKLSUM");
            delete jornal.data();
        }
        {
            TPFNakl pf;
            pf.NaklID = Nakl;
            const QStringList summary = pf.Prepare().Pages.last().Texts(TBandKind::Summary);
            shown["печать накладной"] = summary.value(2).remove(QStringLiteral(" руб."));
        }
        {
            TPFGoodsArrivalForm arrival;
            arrival.DateFrom = arrival.DateTo = Day;
            const TReportDocument doc = arrival.Prepare();
            shown["приход товаров"] = doc.Pages.value(0).Texts(TBandKind::Detail).value(3);
            shown["приход товаров, итог"] = doc.Pages.last().Texts(TBandKind::Summary).value(1);
        }
        {
            // The discrepancy window's lists of sent orders and of invoices, by their sums.
            QPointer<TRefusalsForm> form = RefusalsForm = new TRefusalsForm(nullptr);
            form->show();
            shown["расхождения, заказы"] = form->CheckListBoxOrders->item(0)->text().section(QLatin1Char(' '), 0, 0);
            shown["расхождения, накладные"] = form->CheckListBoxNakl->item(0)->text().section(QLatin1Char(' '), 0, 0);
            delete form.data();
        }
        return shown;
    }

    const QDate Day{2026, 4, 1};
    double NsumExact = 0;
};

TEST_F(DocumentSumsTest, TheLongDocumentShowsOneFigureEverywhere)
{
    // 1,001 lines of 0,335: each line 0,34.
    const MoneyOracle::TLine line{1, 335};
    AddDocuments(1, std::vector<MoneyOracle::TLine>(1001, line));
    const QString expected = MoneyOracle::TwoDecimals(MoneyOracle::Kopecks(std::vector<MoneyOracle::TLine>(1001, line)));
    ASSERT_EQ(expected, QStringLiteral("340,34"));
    const QMap<QString, QString> shown = EveryPlace(1);
    for (auto it = shown.begin(); it != shown.end(); ++it)
        EXPECT_EQ(it.value(), expected) << it.key().toStdString();
    EXPECT_EQ(NsumExact, 340.34);
}

TEST_F(DocumentSumsTest, PrintedLinesAddUpToThePrintedTotal)
{
    // 3 × 0,335 + 5 × 2,675 + 7 × 1,015: lines 1,01 + 13,38 + 7,11.
    const std::vector<MoneyOracle::TLine> lines{{3, 335}, {5, 2675}, {7, 1015}};
    AddDocuments(1, lines);
    const QString expected = MoneyOracle::TwoDecimals(MoneyOracle::Kopecks(lines));
    ASSERT_EQ(expected, QStringLiteral("21,50"));
    const QMap<QString, QString> shown = EveryPlace(1);
    for (auto it = shown.begin(); it != shown.end(); ++it)
        EXPECT_EQ(it.value(), expected) << it.key().toStdString();
    EXPECT_EQ(NsumExact, 21.5);

    // The printed invoice: the line sums as printed add up to its total.
    TPFNakl pf;
    pf.NaklID = 1;
    const TReportDocument doc = pf.Prepare();
    double column = -1; // left edge of the "Сумма" column
    for (const TReportItem *item : doc.Pages.first().BandItems(TBandKind::Title))
        if (item->Text == QStringLiteral("Сумма"))
            column = item->Rect.left();
    std::int64_t printed = 0;
    QStringList sums;
    for (const TReportPage &page : doc.Pages)
        for (const TReportItem *item : page.BandItems(TBandKind::Detail))
            if (qAbs(item->Rect.left() - column) < 0.01)
                sums << item->Text;
    EXPECT_EQ(sums, QStringList({"1,01", "13,38", "7,11"}));
    for (const QString &s : sums)
        printed += PrintedKopecks(s);
    EXPECT_EQ(printed, PrintedKopecks(doc.Pages.last().Texts(TBandKind::Summary).value(2)));
}

// The supplier's own line sums are the invoice's amount: the invoice window, the journal, the
// goods-arrival report and the discrepancy window's list all show it, not quantity × price.
TEST_F(DocumentSumsTest, TheSuppliersOwnLineSumsAreTheInvoicesAmount)
{
    // 7 × 30,95 = 216,65, invoiced as 216,64; 3 × 0,335 = 1,005, invoiced as 1,00.
    AddDocuments(1, {{7, 30950}, {3, 335}}, {216.64, 1.0});
    const QMap<QString, QString> shown = EveryPlace(1);
    for (const char *place : {"окно накладной, итог", "NSUM", "журнал накладных", "журнал накладных, итог",
                              "печать накладной", "приход товаров", "приход товаров, итог", "расхождения, накладные"})
        EXPECT_EQ(shown.value(QString::fromUtf8(place)), QStringLiteral("217,64")) << place;
    // The order side stays quantity × price.
    EXPECT_EQ(shown.value("расхождения, заказы"), QStringLiteral("217,66"));

    // The report's markup is its retail sum minus the invoice's amount: 7 × 35 + 3 × 0,5 − 217,64.
    AddRetailPrice(1, 1001, QDateTime(Day, QTime(9, 0)), 35);
    AddRetailPrice(2, 1002, QDateTime(Day, QTime(9, 0)), 0.5);
    TPFGoodsArrivalForm arrival;
    arrival.DateFrom = arrival.DateTo = Day;
    const TReportDocument doc = arrival.Prepare();
    EXPECT_EQ(doc.Pages.value(0).Texts(TBandKind::Detail).mid(3), QStringList({"217,64", "246,50", "28,86", "13,26"}));
    EXPECT_EQ(doc.Pages.last().Texts(TBandKind::Summary).mid(1), QStringList({"217,64", "246,50", "28,86", "13,26"}));

    // The discrepancy report: each goods item's invoiced sum is the supplier's, beside the ordered one.
    QPointer<TRefusalsForm> form = RefusalsForm = new TRefusalsForm(nullptr);
    form->show();
    form->ButtonBuild->click();
    QStringList rows;
    TIBDataSet *q = form->IBQueryReport;
    const auto n = [q](const char *f) { return QString::number(q->FieldByName(f).AsFloat()); };
    for (q->First(); !q->Eof(); q->Next())
        rows << QStringLiteral("%1: %2 %3 | %4 %5").arg(n("GOODSID"), n("OSUM"), n("OPRICE"), n("NSUM"), n("NPRICE"));
    rows.sort();
    EXPECT_EQ(rows, QStringList({"1001: 216.65 30.95 | 216.64 30.95", "1002: 1.01 0.34 | 1 0.33"}));
    delete form.data();
}

// Every statement limited to a period reads by that period: what a month costs (the records the engine
// reads, of every table) does not grow when a year of history is added before it.
#include "NaklFixture.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "orders/OrderJornalFormUnit.h"
#include "orders/SearchGoodsInOrdersFormUnit.h"
#include "receiving/GoodgDirectoryFormUnit.h"
#include "receiving/PFGoodsArrivalFormUnit.h"
#include "receiving/RefusalsFormUnit.h"
#include "support/EngineReads.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <functional>

namespace {

// Measures how many records the engine reads for each period-bound window over March 2026, then
// adds twelve earlier months and expects the same rows and the same reads. SetUp stores the goods,
// AddMonth writes the documents, and Cases wraps each window in a function that opens it and
// passes its statement to Counted. The running numbers are shared by all AddMonth calls, so the
// history never collides with the month. The month has to be measured before the history goes in.
class PeriodStatementsTest : public NaklFixture {
protected:
    void SetUp() override
    {
        NaklFixture::SetUp();
        AddPoint(2, "Аптека 2");
        const char *const names[] = {"Аспирин таб. 500мг №10", "Нурофен таб. п/о 200мг №10", "Бинт стерильный 7х14",
                                     "Аспирин кардио таб. 100мг №28"};
        // Eight goods share four names, so each name occurs twice. Goods with even numbers get 1
        // as second argument and odd ones 2, the same split AddMonth uses for its suppliers.
        for (int g = 0; g < 8; ++g) {
            AddGoods(100 + g, 1 + g % 2, QStringLiteral("G%1").arg(g), QString::fromUtf8(names[g % 4]), "Байер", 10 + g);
            AddRetailPrice(900 + g, 100 + g, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), 20 + g);
        }
    }
    void TearDown() override
    {
        // The order journal is held in a global and outlives the case that opened it, so the last
        // one is deleted here, before the base fixture cleans up.
        delete OrderJornalForm.data();
        NaklFixture::TearDown();
    }

    // The documents of the month of First: on every fifth day an order of two parts (one sent, one prepared)
    // of three lines each, and an invoice of each supplier of four lines.
    void AddMonth(const QDate &First)
    {
        // From the 1st, a month of 31 days gives seven dates (1, 6, 11, 16, 21, 26, 31) and a
        // shorter one six. The loop stops as soon as the date leaves the month.
        for (QDate day = First; day.month() == First.month(); day = day.addDays(5)) {
            ++FOrder;
            Exec("insert into ORDER_SUMMARY (ID, DOCNOM, DOCDATE, DOCTIME, POINTID) values (:I, :N, :D, '10:00', :P)",
                 {FOrder, FOrder, day, 1 + FOrder % 2});
            for (int supplier : {1, 2}) {
                Exec("insert into ORDER_HEADER (ORDERID, SUPPLIERID, STATUSID) values (:O, :S, :ST)",
                     {FOrder, supplier, supplier == 1 ? 3 : 2});
                // Supplier 1 gets goods 100, 102, 104 and supplier 2 gets 101, 103, 105.
                for (int l = 0; l < 3; ++l)
                    Exec("insert into ORDER_BODY (ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) values (:O, :S, :G, :Q, :P)",
                         {FOrder, supplier, 100 + supplier - 1 + 2 * l, 1 + l, 10.5 + l});
                ++FNakl;
                AddNakl(FNakl, FNakl, day, 1 + FOrder % 2, supplier, QStringLiteral("СФ-%1").arg(FNakl), day);
                // The remainder makes the fourth line repeat the goods of the first: for supplier
                // 1 the lines are 100, 102, 104, 100, and the last has quantity 4 and amount
                // 46.20.
                for (int l = 0; l < 4; ++l) {
                    ++FLine;
                    AddLine(FLine, FNakl, 100 + supplier - 1 + 2 * (l % 3), 1 + l, 11.55, 11.55 * (1 + l),
                            QStringLiteral("S%1").arg(FLine));
                }
            }
        }
    }

    // One window's statement over March 2026, once its window is open: the rows it found and the records
    // the engine read for it.
    struct TResult {
        int Rows = 0;
        qint64 Read = 0;
    };
    // Only what Statement does is counted, so opening a window and setting its dates stay outside.
    // Statement has to fetch all its rows itself, since rows left unfetched would not show up in
    // the reads.
    static TResult Counted(const std::function<int()> &Statement)
    {
        const qint64 before = EngineReads::Records(DBModule->IBDatabase);
        const int rows = Statement();
        return {rows, EngineReads::Records(DBModule->IBDatabase) - before};
    }
    struct TCase {
        const char *Name;
        std::function<TResult()> Run;
    };
    // The functions run after this method has returned, so the dates, the view and the inner
    // function are captured by value.
    QList<TCase> Cases()
    {
        const QDate from(2026, 3, 1), to(2026, 3, 31);
        // Each run replaces the previous journal. The globals are set before the new form is
        // constructed, and Init is part of the measured statement because it opens the query.
        const auto journal = [this, from, to](int View) {
            return [this, from, to, View] {
                delete OrderJornalForm.data();
                GlobalVars->OrderJornalMode = View;
                GlobalVars->OrderJornalBeginningDate = from;
                GlobalVars->OrderJornalEndDate = to;
                GlobalVars->OrderJornalID = 0;
                OrderJornalForm = new TOrderJornalForm(nullptr, &Panel);
                // The supplier view is measured on its own dataset, every other view on the
                // summary one.
                TIBDataSet *q = View == TOrderJornalForm::SupplierView ? OrderJornalForm->IBQueryHeader
                                                                       : OrderJornalForm->IBQuerySummary;
                return Counted([q] {
                    EXPECT_TRUE(OrderJornalForm->Init());
                    q->FetchAll();
                    return q->RecordCount();
                });
            };
        };
        const auto refusals = [from, to](const std::function<int(TRefusalsForm &)> &Run) {
            return [from, to, Run] {
                TRefusalsForm form(nullptr);
                form.show();
                form.DateTimePicker1->setDate(from);
                form.DateTimePicker2->setDate(to);
                return Counted([&] { return Run(form); });
            };
        };
        return {
            {"order journal, \"Общие заказы\"", journal(TOrderJornalForm::SummaryView)},
            {"order journal, \"Заказы по поставщикам\"", journal(TOrderJornalForm::SupplierView)},
            {"\"Поиск в заказах\"",
             [from, to] {
                 TSearchGoodsInOrders search(nullptr);
                 search.show();
                 // Of the goods AddMonth orders, 100, 103 and 104 have this word in their names,
                 // there with a capital letter.
                 search.Edit1->setText(QStringLiteral("аспирин"));
                 search.DateTimePicker1->setDate(from);
                 search.DateTimePicker2->setDate(to);
                 return Counted([&] {
                     search.SearchExecute();
                     search.IBQuery1->FetchAll();
                     return search.IBQuery1->RecordCount();
                 });
             }},
            {"discrepancy lists", refusals([](TRefusalsForm &form) {
                 form.FillLists();
                 return form.CheckListBoxOrders->count() + form.CheckListBoxNakl->count();
             })},
            {"discrepancy report", refusals([](TRefusalsForm &form) {
                 form.BuildReport();
                 form.IBQueryReport->FetchAll();
                 return form.IBQueryReport->RecordCount();
             })},
            {"goods-arrival report",
             [from, to] {
                 TPFGoodsArrivalForm report;
                 report.DateFrom = from;
                 report.DateTo = to;
                 return Counted([&] {
                     const TReportDocument document = report.Prepare();
                     // Rows are taken from the first page only. With no pages, value(0) gives a
                     // default page instead of reading out of range.
                     return int(document.Pages.value(0).Texts(TBandKind::Detail).size() / 7);
                 });
             }},
            {"goods directory from a cut-off date",
             [from] {
                 // There is no end date here; the added history lies wholly before the cut-off, so
                 // it must not change the result.
                 TGoodgDirectoryForm directory(nullptr);
                 directory.show();
                 directory.DateTimePickerCut->setDate(from);
                 return Counted([&] {
                     directory.Find();
                     directory.IBQueryGoods->FetchAll();
                     return directory.IBQueryGoods->RecordCount();
                 });
             }},
        };
    }

    // Raised before use, so numbering starts at 1; FOrder also alternates the two points.
    int FOrder = 0, FNakl = 0, FLine = 0;
};

} // namespace

TEST_F(PeriodStatementsTest, AMonthCostsTheSameAfterAYearOfHistory)
{
    AddMonth(QDate(2026, 3, 1));
    const int monthOrders = FOrder;
    const QList<TCase> cases = Cases();
    QList<TResult> month;
    for (const TCase &c : cases) {
        c.Run(); // statements prepared, pages read
        // The second run is the one kept. The later runs with history need no warm-up, as each
        // case has already run twice.
        month << c.Run();
        // A statement that finds nothing could read the same both times and prove nothing.
        EXPECT_GT(month.last().Rows, 0) << c.Name;
    }
    // March 2025 to February 2026, ending the day before the measured month.
    for (int m = 1; m <= 12; ++m)
        AddMonth(QDate(2025, 2, 1).addMonths(m));
    // Guards the test data: the month has 7 orders and the history adds 79, so 86 must exceed 70.
    ASSERT_GT(Value("select count(*) from ORDER_SUMMARY").toInt(), 10 * monthOrders);
    for (int i = 0; i < cases.size(); ++i) {
        const TResult withYear = cases[i].Run();
        EXPECT_EQ(withYear.Rows, month[i].Rows) << cases[i].Name;
        EXPECT_EQ(withYear.Read, month[i].Read) << cases[i].Name;
    }
    // No window may have shown a message on the way; any text is printed with the failure.
    EXPECT_TRUE(Script.AllTexts().isEmpty()) << Script.AllTexts().join(QLatin1Char('\n')).toStdString();
}

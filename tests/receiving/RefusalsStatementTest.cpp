// The discrepancy report's statement gives, on every filter, the rows and figures of the earlier build's
// statement, to the last bit of every sum.
#include "../../bench/RefusalsReference.h"
#include "RefusalsFixture.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBTransactionScope.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

class RefusalsStatementTest : public RefusalsFixture {
protected:
    // Three months of orders and invoices of both points and all three suppliers, every status, odd kopecks
    // and fractions of a kopeck, lines without a price or a sum, documents without a date, an invoice without
    // lines, one goods item of another supplier's price list invoiced.
    void SetUp() override
    {
        RefusalsFixture::SetUp();
        QRandomGenerator rnd(101);
        const double prices[] = {10, 0.335, 12.345, 1.0 / 3, 99.995, 1234567.89, 0.005, 7.1};
        const auto price = [&] { return prices[rnd.bounded(int(std::size(prices)))]; };
        const auto date = [&](int i) { return i % 11 == 0 ? QVariant(QMetaType::fromType<QDate>()) : QVariant(From.addDays(i % 90)); };
        int line = 0;
        for (int order = 1; order <= 40; ++order) {
            Exec("insert into ORDER_SUMMARY (ID, DOCNOM, DOCDATE, POINTID) values (:ID, :N, :D, :P)",
                 {order, order, date(order * 7), 1 + order % 2});
            // Each goods item once an order, under one of its parts.
            int goods = 10 + int(rnd.bounded(5));
            for (int supplier = 1; supplier <= 3; ++supplier) {
                if (rnd.bounded(4) == 0)
                    continue;
                AddPart(order * 10 + supplier, order, supplier, 1 + int(rnd.bounded(4)));
                for (int l = int(rnd.bounded(3)); l > 0 && goods <= 14; --l) {
                    const QVariant p = rnd.bounded(15) == 0 ? QVariant(QMetaType::fromType<double>()) : QVariant(price());
                    Exec("insert into ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) "
                         "values (:ID, :O, :S, :G, :Q, :P)",
                         {++line, order, supplier, goods++, 1 + int(rnd.bounded(30)), p});
                }
            }
        }
        for (int nakl = 1; nakl <= 50; ++nakl) {
            Exec("insert into NAKL_HEADER (ID, DOCNOM, DOCDATE, POINTID, SUPPLIERID) values (:ID, :N, :D, :P, :S)",
                 {nakl, nakl, date(nakl * 5 + 3), 1 + nakl % 2, 1 + int(rnd.bounded(3))});
            for (int l = nakl == 7 ? 0 : 1 + int(rnd.bounded(4)); l > 0; --l) {
                const int quantity = 1 + int(rnd.bounded(30));
                const double p = price();
                const QVariant sum = rnd.bounded(15) == 0 ? QVariant(QMetaType::fromType<double>())
                                                          : QVariant(quantity * p + (rnd.bounded(3) == 0 ? 0.01 : 0));
                Exec("insert into NAKL_BODY (ID, NAKLID, GOODSID, QUANTITY, PRICEPSSNDS, SUMSNDS) "
                     "values (:ID, :N, :G, :Q, :P, :S)",
                     {++line, nakl, 10 + int(rnd.bounded(5)), quantity, p, sum});
            }
        }
    }

    // Every row and column of Statement, each value as its exact text (a double by all its digits).
    QStringList Rows(const TRefusalsStatement &Statement)
    {
        TIBTransaction t(&DBModule->IBDatabase, TIBTransactionScope::SnapshotReadParams());
        TIBTransactionScope scope(t);
        WriteTickedDocuments(t, Statement);
        TIBDataSet q(&DBModule->IBDatabase, &t);
        q.SelectSQL = Statement.SQL;
        for (auto it = Statement.Params.begin(); it != Statement.Params.end(); ++it)
            q.ParamByName(it.key()).SetValue(it.value());
        q.Open();
        QStringList rows;
        ReadFields = q.FieldCount();
        for (q.First(); !q.Eof(); q.Next())
            rows << RowText(q, ReadFields);
        return rows;
    }
    // The current row's first Count fields.
    static QString RowText(TIBDataSet &q, int Count)
    {
        QStringList values;
        for (int i = 0; i < Count; ++i) {
            const QVariant v = q.Fields(i).Value();
            values << q.Fields(i).FieldName() + QLatin1Char('=') +
                          (v.isNull() ? QStringLiteral("null")
                           : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17)
                                                             : v.toString().trimmed());
        }
        return values.join(QLatin1Char(' '));
    }

    const QDate From{2026, 1, 1};
    int ReadFields = 0; // of the statement Rows read last
};

} // namespace

TEST_F(RefusalsStatementTest, EveryFilterGivesTheEarlierStatementsRowsAndSums)
{
    const auto ids = [](int first, int last, int step) {
        QList<int> list;
        for (int i = first; i <= last; i += step)
            list << i;
        return list;
    };
    const struct {
        const char *Name;
        std::function<void(TRefusalsFilter &)> Set;
    } cases[] = {
        {"the whole history", [](TRefusalsFilter &) {}},
        {"a period", [this](TRefusalsFilter &f) { f.DateFrom = From.addDays(20); f.DateTo = From.addDays(50); }},
        {"up to a day", [this](TRefusalsFilter &f) { f.DateTo = From.addDays(35); }},
        {"a point", [](TRefusalsFilter &f) { f.PointID = 2; }},
        {"a supplier", [](TRefusalsFilter &f) { f.SupplierID = 1; }},
        {"an inactive supplier", [](TRefusalsFilter &f) { f.SupplierID = 3; }},
        {"ordered goods only", [](TRefusalsFilter &f) { f.OrderedOnly = true; }},
        {"points together", [](TRefusalsFilter &f) { f.IgnorePoint = true; }},
        {"points together, one point, ordered only",
         [](TRefusalsFilter &f) { f.IgnorePoint = true; f.PointID = 1; f.OrderedOnly = true; }},
        {"ticked parts and invoices",
         [&](TRefusalsFilter &f) { f.OrderIDs = ids(11, 403, 3); f.NaklIDs = ids(1, 50, 4); }},
        {"ticked invoices, a supplier, a period",
         [&](TRefusalsFilter &f) { f.NaklIDs = ids(2, 50, 2); f.SupplierID = 2; f.DateFrom = From.addDays(10); }},
        {"sorted by sums and names",
         [](TRefusalsFilter &f) { f.Sort = {{"NSUM", true}, {"GOODSNAME", false}, {"POINTSNAME", false}}; }},
        {"sorted by the difference, points together",
         [](TRefusalsFilter &f) { f.IgnorePoint = true; f.Sort = {{"DELTAQUANTITY", false}, {"OSUM", true}}; }},
    };
    for (const auto &c : cases) {
        TRefusalsFilter f;
        c.Set(f);
        const QStringList earlier = Rows(RefusalsReference::ReportStatement(f));
        EXPECT_EQ(Rows(RefusalsReportStatement(f)), earlier) << c.Name;
        if (QLatin1String(c.Name) != QLatin1String("an inactive supplier"))
            EXPECT_FALSE(earlier.isEmpty()) << c.Name;
    }
}

// Ctrl+End in the window's grid makes the report's last row current: the last row of the earlier statement.
TEST_F(RefusalsStatementTest, CtrlEndShowsTheLastRowOfTheEarlierStatement)
{
    const QStringList earlier = Rows(RefusalsReference::ReportStatement(TRefusalsFilter()));
    QPointer<TRefusalsForm> form = RefusalsForm = new TRefusalsForm(nullptr);
    form->IBQueryReport->FetchBatch = 3; // the report opens on its first rows; the rest is left to read
    ASSERT_GT(earlier.size(), 3 * form->IBQueryReport->FetchBatch);
    form->show();
    form->DateTimePicker2->setDate(form->DateTimePicker2->minimumDate()); // no bound, as the reference
    form->ButtonBuild->click();
    TIBDataSet *report = form->IBQueryReport;
    ASSERT_TRUE(report->Active());
    ASSERT_FALSE(report->AllFetched());
    form->DBGridEh1->setFocus();
    QTest::keyClick(form->DBGridEh1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(form->DBGridEh1->currentIndex().row(), earlier.size() - 1);
    EXPECT_EQ(report->RecordCount(), earlier.size());
    EXPECT_EQ(RowText(*report, ReadFields), earlier.last());
    delete form.data();
}

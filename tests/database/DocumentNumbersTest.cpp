// Document numbers given by two workstations at once, each on its own connection.
#include "DatabaseFixture.h"

namespace {

class DocumentNumbers : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        TestDatabase::Connect(OtherDb, Path);
        OtherTr = std::make_unique<TIBTransaction>(&OtherDb, QStringList{"read_committed", "rec_version", "nowait"});
    }
    void TearDown() override
    {
        if (OtherTr->Active())
            OtherTr->Rollback();
        OtherTr.reset();
        OtherDb.Close();
        DatabaseFixture::TearDown();
    }

    // A procedure on the other workstation's connection; its outputs by upper-case name.
    QVariantMap CallOther(const QString &proc, TArgs args = {})
    {
        TIBStoredProc sp(&OtherDb, OtherTr.get(), proc);
        sp.Prepare();
        for (const auto &[name, value] : args)
            sp.ParamByName(QString::fromLatin1(name)).SetValue(value);
        sp.ExecProc();
        QVariantMap out;
        for (const QString &name : sp.OutputNames())
            out.insert(name.toUpper(), sp.ParamByName(name).Value());
        return out;
    }
    int OrderNumber(int order)
    {
        return Scalar("select DOCNOM from ORDER_SUMMARY where ID = :O", {{"O", order}}).toInt();
    }

    TIBDatabase OtherDb;
    std::unique_ptr<TIBTransaction> OtherTr;
};

} // namespace

// Both number an order before either commits: two numbers, each above every stored one.
TEST_F(DocumentNumbers, OrdersNumberedAtOnceGetTwoNumbers)
{
    const int stored = Call("ORDER_NEW").value("OUT_ID").toInt();
    Exec("update ORDER_SUMMARY set DOCNOM = 41 where ID = :O", {{"O", stored}});
    const int a = Call("ORDER_NEW").value("OUT_ID").toInt();
    const int b = Call("ORDER_NEW").value("OUT_ID").toInt();
    Commit();

    Call("ORDER_GET_DOCNOM", {{"IN_ORDERID", a}});
    CallOther("ORDER_GET_DOCNOM", {{"IN_ORDERID", b}});
    Commit();
    OtherTr->Commit();
    const int na = OrderNumber(a), nb = OrderNumber(b);
    EXPECT_NE(na, nb);
    EXPECT_GT(na, 41);
    EXPECT_GT(nb, 41);
    // A number once given stays.
    Call("ORDER_GET_DOCNOM", {{"IN_ORDERID", a}});
    EXPECT_EQ(OrderNumber(a), na);
}

// Invoice numbers asked for and headers stored at once by both: no number twice.
TEST_F(DocumentNumbers, InvoicesNumberedAtOnceGetTwoNumbers)
{
    const int point = AddPoint(QStringLiteral("Аптека"));
    AddSupplier(3, QStringLiteral("СИА"));
    Commit();
    const TArgs args = {{"IN_ID", 0}, {"IN_DOCNOM", 0}, {"IN_DOCDATE", QDate(2024, 5, 6)}, {"IN_POINTID", point},
                        {"IN_SUPPLIERID", 3}, {"IN_INNOM", "N"}, {"IN_INDATE", QVariant()}, {"IN_INCOMMENT", ""},
                        {"IN_COMMENT", ""}};
    const int first = Call("NAKL_GET_DOCNOM").value("OUT_DOCNOM").toInt();
    const int second = CallOther("NAKL_GET_DOCNOM").value("OUT_DOCNOM").toInt();
    EXPECT_NE(first, second);
    const int a = Call("NAKL_ADD_HEADER", args).value("OUT_ID").toInt();
    const int b = CallOther("NAKL_ADD_HEADER", args).value("OUT_ID").toInt();
    Commit();
    OtherTr->Commit();
    const QList<QVariantList> numbers =
        Rows("select DOCNOM from NAKL_HEADER where ID in (:A, :B)", {{"A", a}, {"B", b}});
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_NE(numbers[0][0].toInt(), numbers[1][0].toInt());
    for (const QVariantList &n : numbers)
        EXPECT_NE(n[0].toInt(), first) << "taken by the first request";
}

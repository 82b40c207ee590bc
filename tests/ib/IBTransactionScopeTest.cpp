/*
 * Checks what TIBTransactionScope does with the transaction handed to it: work stays after
 * Commit(), goes when the scope is left by an exception, and a transaction already active is
 * refused. Each test starts with a new table T. Insert() writes through the shared Tr while
 * Count() reads in a read-committed transaction of its own, so it counts only committed rows.
 */
#include "core/ib/IBTransactionScope.h"
#include "tests/ib/IBFixture.h"

class IBTransactionScopeTest : public IBFixture {
protected:
    void SetUp() override
    {
        IBFixture::SetUp();
        Exec(QStringLiteral("create table T (N integer)"));
    }
    int Count()
    {
        TIBTransaction r(&Db, {"read", "read_committed", "rec_version"});
        TIBQuery q(&Db, &r);
        q.SetSQL(QStringLiteral("select count(*) from T"));
        q.Open();
        return q.Fields(0).AsInteger();
    }
    void Insert()
    {
        TIBQuery q(&Db, Tr.get());
        q.SetSQL(QStringLiteral("insert into T values (1)"));
        q.ExecSQL();
    }
};

TEST_F(IBTransactionScopeTest, CommitKeepsLeavingRollsBack)
{
    {
        TIBTransactionScope scope(*Tr);
        Insert();
        scope.Commit();
    }
    EXPECT_FALSE(Tr->InTransaction());
    try {
        TIBTransactionScope scope(*Tr);
        Insert();
        throw std::runtime_error("fails midway");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(Tr->InTransaction());
    // One row: the first block's insert; the second was undone as the exception left the scope.
    EXPECT_EQ(Count(), 1);
}

TEST_F(IBTransactionScopeTest, BusyTransactionIsRefusedAndLeftAlone)
{
    Tr->StartTransaction();
    Insert();
    EXPECT_THROW(TIBTransactionScope scope(*Tr), EIBError);
    EXPECT_TRUE(Tr->InTransaction()); // the other work is not rolled back
    Tr->Commit();
    EXPECT_EQ(Count(), 1);
}

TEST_F(IBTransactionScopeTest, LeavingAfterConnectionLossDoesNotThrow)
{
    // Held by pointer so that the destructor runs inside EXPECT_NO_THROW below.
    auto scope = std::make_unique<TIBTransactionScope>(*Tr);
    Insert();
    Db.Close(); // rolls back active transactions
    EXPECT_NO_THROW(scope.reset());
}

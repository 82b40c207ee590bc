/*
 * Ties a transaction to a C++ scope: the constructor starts it, and the destructor rolls it back
 * unless Commit or Rollback has set FDone.
 */
#include "core/ib/IBTransactionScope.h"
#include "core/ib/IBError.h"

TIBTransactionScope::TIBTransactionScope(TIBTransaction &transaction) : FTransaction(transaction)
{
    // Throwing from the constructor means the destructor will not run, so the other work's
    // transaction is left alone.
    if (FTransaction.InTransaction())
        throw EIBError(QStringLiteral("Транзакция уже активна"));
    FTransaction.StartTransaction();
}

TIBTransactionScope::~TIBTransactionScope() noexcept
{
    if (!FDone)
        RollbackQuietly(FTransaction);
}

void TIBTransactionScope::Commit()
{
    FTransaction.Commit();
    // Set after Commit returns, so a commit that raises is still rolled back by the destructor.
    FDone = true;
}

void TIBTransactionScope::CommitRetaining()
{
    FTransaction.CommitRetaining();
}

void TIBTransactionScope::Rollback()
{
    // Set first, so a rollback that raises is not tried again by the destructor.
    FDone = true;
    if (FTransaction.InTransaction())
        FTransaction.Rollback();
}

void TIBTransactionScope::RollbackQuietly(TIBTransaction &transaction) noexcept
{
    try {
        if (transaction.InTransaction())
            transaction.Rollback();
    } catch (...) {
        // The connection is gone: the server drops the transaction itself.
    }
}

QStringList TIBTransactionScope::SnapshotReadParams()
{
    return {QStringLiteral("read"), QStringLiteral("concurrency"), QStringLiteral("nowait")};
}

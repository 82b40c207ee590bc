// One unit of work on a transaction: started on entry, rolled back on leaving unless committed.
#pragma once
#include "core/ib/IBDatabase.h"

#include <QStringList>

class TIBTransactionScope {
public:
    // Starts the transaction; raises EIBError ("Транзакция уже активна") when it is busy with other work.
    explicit TIBTransactionScope(TIBTransaction &transaction);
    // Rolls back when the work was not committed; never throws (a lost connection is ignored).
    ~TIBTransactionScope() noexcept;
    TIBTransactionScope(const TIBTransactionScope &) = delete;
    TIBTransactionScope &operator=(const TIBTransactionScope &) = delete;

    void Commit();          // ends the transaction
    void CommitRetaining(); // keeps it (and its cursors) open; the scope still rolls back what follows
    void Rollback();        // ends it now; raises on failure
    bool Active() const { return FTransaction.InTransaction() && !FDone; }
    TIBTransaction &Transaction() const { return FTransaction; }

    // A read-only transaction of one snapshot: a report's statements all see the same committed figures.
    static QStringList SnapshotReadParams();

    // Rolls a transaction back without throwing, for destructors and error paths.
    static void RollbackQuietly(TIBTransaction &transaction) noexcept;

private:
    TIBTransaction &FTransaction;
    bool FDone = false;
};

// The words of the names a price list's load brought: a load leaves them (a row of
// PRICELIST_SEARCH_PENDING per load) and they are written here later, a batch of rows at a time, each
// batch in a transaction of its own, so that the program stays responsive meanwhile.
#pragma once
#include <QList>
#include <QString>
#include <memory>

class TIBDatabase;
class TIBTransaction;

class TPriceSearchWords {
public:
    explicit TPriceSearchWords(TIBDatabase &Database, int BatchRows = 1000);
    ~TPriceSearchWords(); // a pass cut short leaves its loads to the next

    // One batch. True when there may be more to do: words of another batch, or the loads to take once
    // their suppliers' names are all written; false when no load is left, or another workstation is
    // writing them. Raises EIBError.
    bool Step();
    // Steps until no load is left (or another workstation holds them).
    void WriteAll();

private:
    TIBDatabase &FDatabase;
    int FBatchRows;
    // Starts a pass: holds the loads there are (a load committed later is seen by the next pass); false
    // when there are none or another workstation holds them.
    bool Claim();

    // The pass under way: the transaction that holds its loads and takes them at its end, the loads, their
    // suppliers whose names are still to be read, and the last name written of the first of them.
    std::unique_ptr<TIBTransaction> FClaim;
    QList<qlonglong> FLoads;
    QList<int> FSuppliers;
    QString FAfter;
};

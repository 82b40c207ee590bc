// The words of the names a price list's load brought: a load leaves them (a row of
// PRICELIST_SEARCH_PENDING per load) and they are written here later, a batch of rows at a time, each
// batch in a transaction of its own, with the counts of names per word the searches read
// (PRICELIST_SEARCH_COUNTS). The program runs the writer on a thread of its own with a connection of its
// own, so that its window stays responsive meanwhile.
#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>

class QThread;
class TIBDatabase;
class TIBTransaction;

class TPriceSearchWords {
public:
    explicit TPriceSearchWords(TIBDatabase &Database, int BatchRows = 1000);
    ~TPriceSearchWords(); // a pass cut short leaves its loads to the next

    // One batch. True when there may be more to do: words of another batch, or the loads to take once
    // their suppliers' names are all written; false when no load is left, or another workstation is
    // writing them. Without a load it counts the names of every word when they are not counted. Raises
    // EIBError.
    bool Step();
    // Steps until no load is left (or another workstation holds them).
    void WriteAll();
    // Counts the names of every word anew, in a transaction of its own; false when another workstation
    // does it meanwhile. Raises EIBError.
    bool Recount();

private:
    TIBDatabase &FDatabase;
    int FBatchRows;
    // Starts a pass: holds the loads there are (a load committed later is seen by the next pass); false
    // when there are none or another workstation holds them.
    bool Claim();
    // Whether the names of the words are counted (the row of all names is there).
    bool Counted();

    // The pass under way: the transaction that holds its loads and takes them at its end, the loads, their
    // suppliers whose names are still to be read, and the last name written of the first of them (its names
    // are written from the last down; invalid: none yet).
    std::unique_ptr<TIBTransaction> FClaim;
    QList<qlonglong> FLoads;
    QList<int> FSuppliers;
    QVariant FBefore;
};

// The writer on a thread of its own over a connection of its own (the program's database name and
// parameters): the thread that starts it is never held by a batch. It touches no widget; the end of a pass
// comes back as Finished on the starting thread.
class TPriceSearchWordsThread : public QObject {
    Q_OBJECT
public:
    TPriceSearchWordsThread(const QString &DatabaseName, const QStringList &Params, int BatchRows = 1000,
                            QObject *Parent = nullptr);
    ~TPriceSearchWordsThread() override; // Stop()

    // Starts a pass (TPriceSearchWords::Step until it has nothing more); false while one runs.
    bool Start();
    bool Running() const { return FThread != nullptr; }
    // Asks the pass to end after its batch at hand and waits for it; no Finished follows.
    void Stop();

signals:
    // The pass ended: Failure is empty, or the error that ended it.
    void Finished(const QString &Failure);

private:
    void Run();
    void Ended();
    QString FDatabaseName;
    QStringList FParams;
    int FBatchRows;
    QThread *FThread = nullptr;
    std::atomic<bool> FStop{false};
    QString FFailure; // written by the thread, read once it has ended
};

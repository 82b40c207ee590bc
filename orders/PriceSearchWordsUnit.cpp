/*
 * Turns the names of newly loaded price lists into rows of the word index, and keeps the counts of
 * names per word in line with them. A pass holds the pending loads in one long transaction, while
 * each batch of names commits in a short transaction of its own. The suppliers still to do and the
 * last name reached carry the pass from one step to the next, and the loads are deleted only after
 * every supplier is done. The thread class repeats these steps over its own connection and reports
 * the end through a queued signal.
 */
#include "orders/PriceSearchWordsUnit.h"

#include "core/UpdateModuleUnit.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBError.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBTransactionScope.h"

#include <QThread>
#include <algorithm>
#include <array>

namespace {

// The range of one batch of a supplier's names, walked from the last name down (the supplier-led index of
// the names descending): below :BEFORE unless the batch is the first, down to :DOWNTO unless it is the last.
QString BatchRange(const QString &Alias, bool Before, bool DownTo)
{
    // The bounds are half-open, so neighbouring batches neither overlap nor leave a gap: one batch
    // takes names >= M, the next takes names < M.
    return (Before ? QStringLiteral(" AND %1.GOODSNAME < :BEFORE").arg(Alias) : QString()) +
           (DownTo ? QStringLiteral(" AND %1.GOODSNAME >= :DOWNTO").arg(Alias) : QString());
}

// The statement that writes the words of one supplier's names of a batch's range that have none, or whose
// words a cleaning may be taking (noted unused before today): the columns and values of the trigger that
// keeps the word index, the condition of its own.
QString WordsStatement(bool Before, bool DownTo)
{
    // Looked up once and kept for later calls. If the lookup throws, the static stays
    // uninitialised and the next call tries again.
    static const TUpdateModule::TSchemaObject trigger = [] {
        const QList<TUpdateModule::TSchemaObject> needed = TUpdateModule::NeededObjects();
        const auto it = std::find_if(needed.begin(), needed.end(),
                                     [](const auto &o) { return o.Name == QLatin1String("PRICELIST_SEARCH_AIUD_NAMES"); });
        if (it == needed.end())
            throw EIBError(QStringLiteral("Не найден объект базы данных PRICELIST_SEARCH_AIUD_NAMES"));
        return *it;
    }();
    TUpdateModule::TSchemaObject names{TUpdateModule::TSchemaObject::Table, QStringLiteral("PRICELIST_SEARCH_NAMES"), {}};
    // DISTINCT sorts the names before the first word is written.
    names.Rows = QStringLiteral("FROM (SELECT DISTINCT P.GOODSNAME, P.NAMEUP FROM PRICELIST_SEARCH P WHERE P.SUPPLIERID = :SUPPLIER%1 "
                                "AND (NOT EXISTS (SELECT 1 FROM PRICELIST_SEARCH_NAMES N WHERE N.GOODSNAME = P.GOODSNAME) "
                                "OR EXISTS (SELECT 1 FROM PRICELIST_SEARCH_UNUSED U WHERE U.GOODSNAME = P.GOODSNAME "
                                "AND U.SINCE < CURRENT_DATE))) NEW CROSS JOIN PRICELIST_NAME_WORDS(NEW.NAMEUP) W WHERE 1 = 1")
                     .arg(BatchRange(QStringLiteral("P"), Before, DownTo));
    names.Part = QStringLiteral("1 = 1");
    const QString statement = TUpdateModule::FillStatement(names, trigger);
    // An empty statement would write no words, yet the pass would go on to delete its loads, so it
    // is raised as an error.
    if (statement.isEmpty())
        throw EIBError(QStringLiteral("Не найдено заполнение таблицы ") + names.Name);
    return statement;
}

// The statement that adds the names this transaction has just written within a batch's range to the
// counts of their words and of all names.
QString CountsStatement(bool Before, bool DownTo)
{
    // The record version of a row this transaction wrote carries its own number, so this finds the
    // new rows only while the transaction that wrote them is still open.
    const QString written = QStringLiteral("FROM PRICELIST_SEARCH_NAMES N WHERE N.RDB$RECORD_VERSION = CURRENT_TRANSACTION%1")
                                .arg(BatchRange(QStringLiteral("N"), Before, DownTo));
    // A new name with three different words adds 1 to each word's row and 1, not 3, to the row of
    // all names, hence the DISTINCT there.
    return QStringLiteral("MERGE INTO PRICELIST_SEARCH_COUNTS C USING (SELECT N.WORD, COUNT(*) NAMES %1 GROUP BY N.WORD "
                          "UNION ALL SELECT '', COUNT(DISTINCT N.GOODSNAME) %1) B ON C.WORD = B.WORD "
                          "WHEN MATCHED THEN UPDATE SET NAMES = C.NAMES + B.NAMES "
                          "WHEN NOT MATCHED THEN INSERT (WORD, NAMES) VALUES (B.WORD, B.NAMES)")
        .arg(written);
}

// With nowait a row held by another transaction raises a lock conflict at once. Claim and Recount
// turn that into false; in a batch it reaches the caller.
const QStringList WriteParams{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};

} // namespace

// At least one row a batch keeps the SKIP value in Step, FBatchRows - 1, from going negative.
TPriceSearchWords::TPriceSearchWords(TIBDatabase &Database, int BatchRows)
    : FDatabase(Database), FBatchRows(std::max(1, BatchRows))
{
}

// Defined here because the header only declares TIBTransaction, and the unique_ptr needs the
// complete type to delete it.
TPriceSearchWords::~TPriceSearchWords() = default;

bool TPriceSearchWords::Claim()
{
    auto claim = std::make_unique<TIBTransaction>(&FDatabase, WriteParams); // rolls back unless kept
    claim->StartTransaction();
    QList<QPair<qlonglong, int>> loads;
    TIBQuery q(&FDatabase, claim.get());
    q.SetSQL(QStringLiteral("SELECT LOADID, SUPPLIERID FROM PRICELIST_SEARCH_PENDING ORDER BY LOADID"));
    for (q.Open(); !q.Eof(); q.Next())
        loads << qMakePair(q.Fields(0).AsInt64(), q.Fields(1).AsInteger());
    q.Close();
    // Also drops what an earlier attempt collected before it met a lock conflict.
    FLoads.clear();
    FSuppliers.clear();
    FBefore = QVariant();
    try {
        for (const auto &[load, supplier] : std::as_const(loads)) {
            if (!IBHoldRow(&FDatabase, claim.get(), QStringLiteral("PRICELIST_SEARCH_PENDING"),
                           {{QStringLiteral("LOADID"), load}}))
                continue; // taken meanwhile
            FLoads << load;
            // Two loads of one supplier are both held, but the supplier's names are walked once.
            if (!FSuppliers.contains(supplier))
                FSuppliers << supplier;
        }
    } catch (const EIBError &e) {
        if (!e.IsLockConflict())
            throw;
        return false; // another workstation writes them
    }
    if (FLoads.isEmpty())
        return false;
    // Kept open through all batches: the holds on the loads last only as long as this transaction.
    FClaim = std::move(claim);
    return true;
}

bool TPriceSearchWords::Counted()
{
    TIBTransaction transaction(&FDatabase, {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")});
    TIBTransactionScope scope(transaction);
    TIBQuery q(&FDatabase, &transaction);
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM PRICELIST_SEARCH_COUNTS WHERE WORD = ''"));
    q.Open();
    const bool counted = q.Fields(0).AsInteger() > 0;
    q.Close();
    scope.Commit();
    return counted;
}

// All four statements commit together, so readers of committed data see either the old counts or
// the complete new ones.
bool TPriceSearchWords::Recount()
{
    TIBTransaction transaction(&FDatabase, WriteParams);
    TIBTransactionScope scope(transaction);
    TIBQuery q(&FDatabase, &transaction);
    try {
        // The row of all names first: a second workstation counting meanwhile meets it held.
        for (const char *statement :
             {"UPDATE OR INSERT INTO PRICELIST_SEARCH_COUNTS (WORD, NAMES) VALUES ('', 0) MATCHING (WORD)",
              "DELETE FROM PRICELIST_SEARCH_COUNTS WHERE WORD <> ''",
              "INSERT INTO PRICELIST_SEARCH_COUNTS (WORD, NAMES) SELECT WORD, COUNT(*) FROM PRICELIST_SEARCH_NAMES GROUP BY WORD",
              "UPDATE PRICELIST_SEARCH_COUNTS SET NAMES = (SELECT COUNT(DISTINCT GOODSNAME) FROM PRICELIST_SEARCH_NAMES) "
              "WHERE WORD = ''"}) {
            q.SetSQL(QString::fromLatin1(statement));
            q.ExecSQL();
        }
        q.SetSQL(QString());
        scope.Commit();
    } catch (const EIBError &e) {
        q.SetSQL(QString());
        if (!e.IsLockConflict())
            throw;
        return false;
    }
    return true;
}

// Each call does one thing: starts a pass if none is open and writes a batch, or, with no supplier
// left, deletes the loads and ends the pass.
bool TPriceSearchWords::Step()
{
    if (!FClaim) {
        if (!Claim()) {
            if (!Counted())
                Recount();
            return false;
        }
        // The batches add to the counts.
        if (!Counted())
            Recount();
    }
    if (!FSuppliers.isEmpty()) {
        TIBTransaction transaction(&FDatabase, WriteParams);
        TIBTransactionScope scope(transaction);
        TIBQuery q(&FDatabase, &transaction);
        const int supplier = FSuppliers.first();
        const bool before = FBefore.isValid();
        // The batch ends with the name of its last row.
        q.SetSQL(QStringLiteral("SELECT FIRST 1 SKIP :SKIP GOODSNAME FROM PRICELIST_SEARCH WHERE SUPPLIERID = :SUPPLIER%1 "
                                "ORDER BY SUPPLIERID DESC, GOODSNAME DESC")
                     .arg(before ? QStringLiteral(" AND GOODSNAME < :BEFORE") : QString()));
        // With 1000 rows a batch this skips 999 and reads the 1000th name. Further rows of that
        // same name still fall in the batch, as its lower bound is inclusive. With fewer rows left
        // nothing is read, and the batch runs to the supplier's end.
        q.ParamByName(QStringLiteral("SKIP")).SetValue(FBatchRows - 1);
        q.ParamByName(QStringLiteral("SUPPLIER")).SetValue(supplier);
        if (before)
            q.ParamByName(QStringLiteral("BEFORE")).SetValue(FBefore);
        q.Open();
        const QVariant downTo = q.Eof() ? QVariant() : q.Fields(0).Value();
        q.Close();
        // The words go first and in the same transaction, since the counts statement picks out the
        // rows just written.
        for (const QString &statement : {WordsStatement(before, downTo.isValid()), CountsStatement(before, downTo.isValid())}) {
            q.SetSQL(statement);
            if (statement.contains(QStringLiteral(":SUPPLIER")))
                q.ParamByName(QStringLiteral("SUPPLIER")).SetValue(supplier);
            if (before)
                q.ParamByName(QStringLiteral("BEFORE")).SetValue(FBefore);
            if (downTo.isValid())
                q.ParamByName(QStringLiteral("DOWNTO")).SetValue(downTo);
            q.ExecSQL();
        }
        q.SetSQL(QString());
        scope.Commit();
        // The position moves only after the commit, so a batch that failed is done again by the
        // next step.
        if (downTo.isValid()) {
            FBefore = downTo;
        } else {
            FSuppliers.removeFirst();
            FBefore = QVariant();
        }
        return true;
    }
    // Every name of the held loads' suppliers has its words.
    TIBQuery q(&FDatabase, FClaim.get());
    // Runs in the transaction that holds these rows. A pass that ends before this commit leaves
    // them pending, and a later pass skips names already written, apart from those noted unused.
    q.SetSQL(QStringLiteral("DELETE FROM PRICELIST_SEARCH_PENDING WHERE LOADID = :LOADID"));
    for (qlonglong load : std::as_const(FLoads)) {
        q.ParamByName(QStringLiteral("LOADID")).SetValue(load);
        q.ExecSQL();
    }
    q.SetSQL(QString());
    FClaim->Commit();
    FClaim.reset();
    return true;
}

void TPriceSearchWords::WriteAll()
{
    while (Step()) {
    }
}

// ---------------------------------------------------------------- on a thread of its own

TPriceSearchWordsThread::TPriceSearchWordsThread(const QString &DatabaseName, const QStringList &Params, int BatchRows,
                                                 QObject *Parent)
    : QObject(Parent), FDatabaseName(DatabaseName), FParams(Params), FBatchRows(BatchRows)
{
}

TPriceSearchWordsThread::~TPriceSearchWordsThread()
{
    Stop();
}

// The flag and the failure text are reset before the thread exists, so they cannot overwrite
// anything the new run sets.
bool TPriceSearchWordsThread::Start()
{
    if (FThread)
        return false;
    FStop = false;
    FFailure.clear();
    FThread = QThread::create([this] { Run(); });
    connect(FThread, &QThread::finished, this, &TPriceSearchWordsThread::Ended, Qt::QueuedConnection);
    FThread->start(QThread::LowPriority);
    return true;
}

// Exceptions are caught here because one leaving the thread's function would end the program.
void TPriceSearchWordsThread::Run()
{
    try {
        TIBDatabase database;
        database.DatabaseName = FDatabaseName;
        database.Params = FParams;
        database.Open();
        {
            // The inner block destroys the writer, and with it a claim still open, before the
            // connection closes.
            TPriceSearchWords words(database, FBatchRows);
            // The flag is read between steps, so a batch under way is finished first.
            while (!FStop && words.Step()) {
            }
        }
        database.Close();
    } catch (const std::exception &e) {
        const auto *ib = dynamic_cast<const EIBError *>(&e);
        FFailure = ib ? ib->Message() : QString::fromLocal8Bit(e.what());
        // An empty text means success to the receiver of Finished, so a failure without a message
        // gets one.
        if (FFailure.isEmpty())
            FFailure = QStringLiteral("Ошибка записи слов прайс-листов");
    }
}

void TPriceSearchWordsThread::Ended()
{
    // The queued signal can arrive after Stop has deleted the thread, or when a newer one is
    // already running; both are left alone.
    if (!FThread || !FThread->isFinished())
        return; // stopped meanwhile
    FThread->wait();
    delete FThread;
    // Cleared before the signal, so a slot connected to Finished can call Start again.
    FThread = nullptr;
    emit Finished(FFailure);
}

// Blocks the caller until the batch at hand ends. Clearing FThread makes a late call of Ended
// return without a signal.
void TPriceSearchWordsThread::Stop()
{
    if (!FThread)
        return;
    FStop = true;
    FThread->wait();
    delete FThread;
    FThread = nullptr;
}

/*
 * Sums the monitoring tables' read counters over the same connection that is being measured. The
 * count is cumulative, so the cost of a statement is the difference between a call before it and
 * one after.
 */
#include "support/EngineReads.h"

#include "core/ib/IBQuery.h"

namespace EngineReads {

qint64 Records(TIBDatabase &Db, const QString &Table)
{
    // The monitoring tables are a snapshot per transaction: a transaction of its own for each count.
    TIBTransaction transaction(&Db, {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")});
    TIBQuery q(&Db, &transaction);
    // The join to the attachments keeps other connections' reads out. Without a table name the
    // engine's own RDB$ and MON$ tables are left out of the sum.
    q.SetSQL(QStringLiteral("select sum(R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS) from MON$TABLE_STATS T "
                            "join MON$RECORD_STATS R on R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
                            "join MON$ATTACHMENTS A on A.MON$STAT_ID = T.MON$STAT_ID "
                            "where A.MON$ATTACHMENT_ID = current_connection and ") +
             (Table.isEmpty() ? QStringLiteral("T.MON$TABLE_NAME not starting with 'RDB$' and T.MON$TABLE_NAME not "
                                               "starting with 'MON$'")
                              : QStringLiteral("T.MON$TABLE_NAME = :T")));
    // The parameter exists only in the named-table form of the statement. Unquoted names are
    // stored in upper case, so "orders" is looked up as "ORDERS".
    if (!Table.isEmpty())
        q.ParamByName(QStringLiteral("T")).SetAsString(Table.toUpper());
    q.Open();
    const qint64 records = q.Eof() ? 0 : q.Fields(0).AsInt64();
    q.Close();
    transaction.Commit();
    return records;
}

} // namespace EngineReads

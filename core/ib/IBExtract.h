// Text of a database for a diagnostic report, read from the system tables: the rows of a table as
// INSERT statements and the metadata (generators, tables, keys, views, procedures, triggers) as DDL.
#pragma once
#include "core/ib/IBDatabase.h"

#include <QStringList>
#include <QVariantMap>

class TIBExtract {
public:
    TIBExtract(TIBDatabase *Database, TIBTransaction *Transaction);

    // One INSERT statement per row of Table; the columns of SkipColumns (secrets) are left out.
    // Raises EIBError when the table does not exist.
    QStringList TableData(const QString &Table, const QStringList &SkipColumns = {});
    // DDL of the user objects.
    QStringList Metadata();

    // A literal of a stored value for an SQL text ("NULL", numbers, quoted texts and dates).
    static QString SqlLiteral(const QVariant &Value);
    // "NAME" with inner quotes doubled.
    static QString QuoteName(const QString &Name);

private:
    QList<QStringList> Rows(const QString &SQL, const QVariantMap &Params = {});
    QString ColumnType(const QStringList &Row, int TypeColumn);

    TIBDatabase *FDatabase;
    TIBTransaction *FTransaction;
};

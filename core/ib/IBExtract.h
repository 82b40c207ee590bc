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

    // The statements that make an object again as the catalogue holds it, to give back what a failed
    // change dropped: a table with its columns (types, defaults, nullity), keys, indexes (inactive ones
    // made inactive again) and comment; a trigger with its head; a procedure with its parameters. Empty
    // when the object does not exist.
    QStringList TableStatements(const QString &Table);
    QString TriggerStatement(const QString &Trigger);
    QString ProcedureStatement(const QString &Procedure);

    // A literal of a stored value for an SQL text ("NULL", numbers, quoted texts and dates).
    static QString SqlLiteral(const QVariant &Value);
    // "NAME" with inner quotes doubled.
    static QString QuoteName(const QString &Name);

private:
    QList<QStringList> Rows(const QString &SQL, const QVariantMap &Params = {});
    QString ColumnType(const QStringList &Row, int TypeColumn);
    // The type of a column or parameter whose RDB$FIELDS row is read from TypeColumn on, followed by its
    // domain (RDB$FIELD_SOURCE) and character set: a domain of the user's by its name, a character set
    // other than the database's by its name.
    QString DeclaredType(const QStringList &Row, int TypeColumn);
    // The columns of a key's or an index's segments, quoted and joined.
    QString Segments(const QString &Index);

    TIBDatabase *FDatabase;
    TIBTransaction *FTransaction;
};

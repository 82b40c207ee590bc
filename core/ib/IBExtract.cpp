/*
 * Rebuilds SQL text from a live database by reading the Firebird system tables. Metadata lists the
 * whole schema as a script with semicolons, while TableStatements, TriggerStatement and
 * ProcedureStatement each describe one object, without a closing semicolon and in more detail.
 * TableData writes a table's rows as INSERT statements. The system tables are read through Rows,
 * which returns trimmed strings, so the callers address columns by position and take an empty
 * string as "not set". The column order in each SELECT and the offsets given to ColumnType and
 * DeclaredType must therefore change together.
 */
#include "core/ib/IBExtract.h"

#include "core/ib/IBError.h"
#include "core/ib/IBQuery.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

// RDB$FIELDS columns read for a column's type, in this order.
const QString TypeColumns = QStringLiteral(
    "F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, "
    "F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH, F.RDB$SEGMENT_LENGTH");

} // namespace

// Nothing is opened or started here. Both pointers are used again by each query, so the database
// and the transaction must stay alive as long as the extractor is used.
TIBExtract::TIBExtract(TIBDatabase *Database, TIBTransaction *Transaction)
    : FDatabase(Database), FTransaction(Transaction)
{
}

// Trims the blanks that pad names in the system tables, then doubles inner quotes: A"B becomes
// "A""B". A quoted name is case-sensitive, so methods that take a name from the caller convert it
// to upper case first.
QString TIBExtract::QuoteName(const QString &Name)
{
    QString n = Name.trimmed();
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString TIBExtract::SqlLiteral(const QVariant &Value)
{
    // Tested before the type, because a null QVariant can still carry a type and would otherwise
    // print as an empty or zero value.
    if (!Value.isValid() || Value.isNull())
        return QStringLiteral("NULL");
    switch (Value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        return Value.toString();
    case QMetaType::Double:
        // 17 significant digits bring back exactly the same double when read again; 0.1 is written
        // as 0.10000000000000001.
        return QString::number(Value.toDouble(), 'g', 17);
    case QMetaType::Bool:
        return Value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDate:
        return QLatin1Char('\'') + Value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    case QMetaType::QTime:
        return QLatin1Char('\'') + Value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char('\'');
    case QMetaType::QDateTime:
        return QLatin1Char('\'') + Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
               QLatin1Char('\'');
    case QMetaType::QByteArray:
        // A hexadecimal literal takes two digits for each byte: the bytes 01 AB become x'01ab'.
        return QStringLiteral("x'") + QString::fromLatin1(Value.toByteArray().toHex()) + QLatin1Char('\'');
    default: {
        // Strings, and types without a case of their own, go out as quoted text with apostrophes
        // doubled: O'Neil becomes 'O''Neil'.
        QString s = Value.toString();
        return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
    }
}

// Runs one query to its end and returns all rows in memory. Params keys are parameter names
// without the colon; the values are bound, not pasted into the SQL, so names from the system
// tables need no escaping here.
QList<QStringList> TIBExtract::Rows(const QString &SQL, const QVariantMap &Params)
{
    TIBQuery q(FDatabase, FTransaction);
    q.SetSQL(SQL);
    for (auto it = Params.cbegin(); it != Params.cend(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    QList<QStringList> rows;
    for (q.Open(); !q.Eof(); q.Next()) {
        // Trimming removes the padding of fixed-length columns, so names can be compared and
        // passed on to the next query. It also strips blanks and line breaks around source texts
        // and comments.
        QStringList row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row << q.Fields(i).AsString().trimmed();
        rows << row;
    }
    q.Close();
    return rows;
}

QStringList TIBExtract::TableData(const QString &Table, const QStringList &SkipColumns)
{
    // Firebird stores names written without quotes in upper case, so the caller may use either
    // case for such a table.
    const QString table = Table.trimmed().toUpper();
    QStringList columns;
    for (const QStringList &row :
         Rows(QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                             "ORDER BY RDB$FIELD_POSITION"),
              {{QStringLiteral("T"), table}})) {
        // A column is left out when its name matches an entry of SkipColumns in either case.
        bool skip = false;
        for (const QString &s : SkipColumns)
            skip = skip || s.compare(row[0], Qt::CaseInsensitive) == 0;
        if (!skip)
            columns << row[0];
    }
    // Reached for an unknown table and also when SkipColumns covers all its columns; either way
    // there is nothing to select.
    if (columns.isEmpty())
        throw EIBError(QStringLiteral("Таблица не найдена: ") + table);
    QStringList quoted;
    for (const QString &c : std::as_const(columns))
        quoted << QuoteName(c);
    // The same list serves the SELECT and each INSERT, which keeps the values in step with the
    // column names.
    const QString list = quoted.join(QStringLiteral(", "));
    QStringList lines;
    TIBQuery q(FDatabase, FTransaction);
    // The names come from the system tables and are quoted.
    q.SetSQL(QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ") + QuoteName(table));
    for (q.Open(); !q.Eof(); q.Next()) {
        QStringList values;
        // Reads the typed Value() and not the text that Rows would give, since SqlLiteral picks
        // the form of the literal by type and needs to tell NULL from an empty string.
        for (int i = 0; i < q.FieldCount(); ++i)
            values << SqlLiteral(q.Fields(i).Value());
        lines << QStringLiteral("INSERT INTO ") + QuoteName(table) + QStringLiteral(" (") + list +
                     QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + QStringLiteral(");");
    }
    q.Close();
    return lines;
}

// Spells out the type from seven consecutive entries of Row, starting at At and in the order of
// TypeColumns. A row that is too short reads as zeros and empty strings through value(), not as a
// failure.
QString TIBExtract::ColumnType(const QStringList &Row, int At)
{
    const int type = Row.value(At).toInt();
    const int subType = Row.value(At + 1).toInt();
    const int scale = Row.value(At + 2).toInt();
    const int precision = Row.value(At + 3).toInt();
    // Prefers the length in characters; the length in bytes is the fallback when the former is not
    // set. In UTF8 they differ: VARCHAR(10) takes 40 bytes but has to be declared with 10.
    const int chars = Row.value(At + 4).isEmpty() ? Row.value(At + 5).toInt() : Row.value(At + 4).toInt();
    // NUMERIC and DECIMAL are stored as integers with a negative scale. Type 16 with subtype 1,
    // precision 15 and scale -2 gives NUMERIC(15,2). NUMERIC(9,0) has scale 0 and is recognised by
    // its subtype; with both at zero the column is a plain integer.
    const auto numeric = [&](const char *plain) {
        if (scale < 0 || subType > 0)
            return QStringLiteral("%1(%2,%3)")
                .arg(subType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC"))
                .arg(precision)
                .arg(-scale);
        return QString::fromLatin1(plain);
    };
    switch (type) {
    case 7: return numeric("SMALLINT");
    case 8: return numeric("INTEGER");
    case 16: return numeric("BIGINT");
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 23: return QStringLiteral("BOOLEAN");
    case 14: return QStringLiteral("CHAR(%1)").arg(chars);
    case 37: return QStringLiteral("VARCHAR(%1)").arg(chars);
    case 261: return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    // An unlisted type becomes an SQL comment with its code, so it shows in the listing instead of
    // stopping it.
    default: return QStringLiteral("/* type %1 */").arg(type);
    }
}

QStringList TIBExtract::Metadata()
{
    QStringList ddl;
    // COALESCE counts an unset system flag as 0, so such objects are treated as the user's own.
    for (const QStringList &row : Rows(QStringLiteral(
             "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
             "ORDER BY RDB$GENERATOR_NAME")))
        ddl << QStringLiteral("CREATE GENERATOR ") + QuoteName(row[0]) + QStringLiteral(";");

    const QList<QStringList> relations = Rows(QStringLiteral(
        "SELECT RDB$RELATION_NAME, RDB$VIEW_SOURCE FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
        "ORDER BY RDB$RELATION_NAME"));
    for (const QStringList &rel : relations) {
        const QString name = rel[0];
        // Name, null flag and default take positions 0 to 2, so the type columns start at 3, the
        // offset passed to ColumnType below.
        const QList<QStringList> columns = Rows(
            QStringLiteral("SELECT RF.RDB$FIELD_NAME, RF.RDB$NULL_FLAG, RF.RDB$DEFAULT_SOURCE, ") + TypeColumns +
                QStringLiteral(" FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                               "WHERE RF.RDB$RELATION_NAME = :R ORDER BY RF.RDB$FIELD_POSITION"),
            {{QStringLiteral("R"), name}});
        ddl << QString();
        // A view is told from a table by its stored source. It needs just its column names, and
        // the continue skips the column types and keys, which belong to tables.
        if (!rel[1].isEmpty()) {
            QStringList names;
            for (const QStringList &c : columns)
                names << QuoteName(c[0]);
            ddl << QStringLiteral("CREATE VIEW ") + QuoteName(name) + QStringLiteral(" (") +
                       names.join(QStringLiteral(", ")) + QStringLiteral(") AS");
            ddl << rel[1] + QStringLiteral(";");
            continue;
        }
        ddl << QStringLiteral("CREATE TABLE ") + QuoteName(name) + QStringLiteral(" (");
        for (int i = 0; i < columns.size(); ++i) {
            const QStringList &c = columns[i];
            QString line = QStringLiteral("    ") + QuoteName(c[0]) + QLatin1Char(' ') + ColumnType(c, 3);
            // The stored default source already includes the word DEFAULT, so it is appended
            // unchanged. It has to stand before NOT NULL.
            if (!c[2].isEmpty())
                line += QLatin1Char(' ') + c[2];
            if (c[1] == QLatin1String("1"))
                line += QStringLiteral(" NOT NULL");
            // The last column gets no comma, because the keys follow as separate ALTER TABLE
            // statements and not inside the parentheses.
            ddl << line + (i + 1 < columns.size() ? QStringLiteral(",") : QString());
        }
        ddl << QStringLiteral(");");
        for (const QStringList &key : Rows(QStringLiteral(
                 "SELECT RC.RDB$CONSTRAINT_TYPE, RC.RDB$INDEX_NAME FROM RDB$RELATION_CONSTRAINTS RC "
                 "WHERE RC.RDB$RELATION_NAME = :R AND RC.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE') "
                 "ORDER BY RC.RDB$CONSTRAINT_NAME"),
                 {{QStringLiteral("R"), name}})) {
            // A constraint names just its index; the key's columns are the segments of that index,
            // in position order, which matters for keys of several columns.
            QStringList segs;
            for (const QStringList &s : Rows(QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE "
                                                            "RDB$INDEX_NAME = :I ORDER BY RDB$FIELD_POSITION"),
                                             {{QStringLiteral("I"), key[1]}}))
                segs << QuoteName(s[0]);
            ddl << QStringLiteral("ALTER TABLE ") + QuoteName(name) + QStringLiteral(" ADD ") + key[0] +
                       QStringLiteral(" (") + segs.join(QStringLiteral(", ")) + QStringLiteral(");");
        }
    }

    for (const QStringList &proc : Rows(QStringLiteral(
             "SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
             "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$PROCEDURE_NAME"))) {
        // Parameter type 0 is an input, otherwise it is an output. The query sorts by type and
        // number, so each list keeps the declared order, which callers of the procedure rely on.
        // Name and type come first, hence offset 2 for ColumnType.
        QStringList in, out;
        for (const QStringList &p : Rows(
                 QStringLiteral("SELECT P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, ") + TypeColumns +
                     QStringLiteral(" FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                                    "P.RDB$FIELD_SOURCE WHERE P.RDB$PROCEDURE_NAME = :P ORDER BY "
                                    "P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER"),
                 {{QStringLiteral("P"), proc[0]}}))
            (p[1] == QLatin1String("0") ? in : out) << QuoteName(p[0]) + QLatin1Char(' ') + ColumnType(p, 2);
        ddl << QString();
        QString head = QStringLiteral("CREATE PROCEDURE ") + QuoteName(proc[0]);
        if (!in.isEmpty())
            head += QStringLiteral(" (") + in.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (!out.isEmpty())
            head += QStringLiteral(" RETURNS (") + out.join(QStringLiteral(", ")) + QLatin1Char(')');
        // A procedure's stored source starts after the word AS, so it is added here. A trigger's
        // source contains it already, and the trigger loop below adds none.
        ddl << head + QStringLiteral(" AS");
        ddl << proc[1] + QStringLiteral(";");
    }

    for (const QStringList &trg : Rows(QStringLiteral(
             "SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
             "RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
             "ORDER BY RDB$RELATION_NAME, RDB$TRIGGER_NAME"))) {
        // The index is the engine's code for a trigger with a single event: 3 gives BEFORE UPDATE.
        // The empty first entry keeps the codes and positions equal.
        static const QStringList kinds = {QString(), QStringLiteral("BEFORE INSERT"), QStringLiteral("AFTER INSERT"),
                                          QStringLiteral("BEFORE UPDATE"), QStringLiteral("AFTER UPDATE"),
                                          QStringLiteral("BEFORE DELETE"), QStringLiteral("AFTER DELETE")};
        const int type = trg[2].toInt();
        // Codes outside 1 to 6, such as 17 for a trigger on two events, are written as a comment;
        // TriggerStatement decodes those.
        const QString kind = type > 0 && type < kinds.size() ? kinds[type] : QStringLiteral("/* type %1 */").arg(type);
        ddl << QString();
        ddl << QStringLiteral("CREATE TRIGGER ") + QuoteName(trg[0]) + QStringLiteral(" FOR ") + QuoteName(trg[1]) +
                   QLatin1Char(' ') + kind + QStringLiteral(" POSITION ") + trg[3];
        ddl << trg[4] + QStringLiteral(";");
    }
    return ddl;
}

// Gives the type as it was declared: the domain if the column has one, else the plain type with
// its character set. Row must hold the TypeColumns entries from At, followed by the domain name at
// At + 7 and the character set number at At + 8.
QString TIBExtract::DeclaredType(const QStringList &Row, int At)
{
    // A column declared with a plain type still gets a domain, which the engine creates and names
    // RDB$ with a number. Such a name means nothing in another database, so the type is spelled
    // out instead.
    const QString domain = Row.value(At + 7);
    if (!domain.isEmpty() && !domain.startsWith(QLatin1String("RDB$")))
        return QuoteName(domain);
    QString type = ColumnType(Row, At);
    const int code = Row.value(At).toInt();
    // Character sets apply to CHAR, VARCHAR and text blobs; a blob is text when its subtype is 1.
    const bool text = code == 14 || code == 37 || (code == 261 && Row.value(At + 1).toInt() == 1);
    const QString charSet = Row.value(At + 8);
    if (text && !charSet.isEmpty()) {
        // RDB$DATABASE has a single row, so the cross join puts the database's default set beside
        // the column's. The set is written just when they differ: with default WIN1251, a WIN1252
        // column becomes VARCHAR(20) CHARACTER SET WIN1252.
        const QList<QStringList> names = Rows(
            QStringLiteral("SELECT C.RDB$CHARACTER_SET_NAME, D.RDB$CHARACTER_SET_NAME FROM RDB$CHARACTER_SETS C "
                           "CROSS JOIN RDB$DATABASE D WHERE C.RDB$CHARACTER_SET_ID = :C"),
            {{QStringLiteral("C"), charSet.toInt()}});
        if (!names.isEmpty() && names[0][0] != names[0][1])
            type += QStringLiteral(" CHARACTER SET ") + names[0][0];
    }
    return type;
}

// Returns the index's columns quoted and in key order, ready to go between parentheses. An index
// built on an expression has no segments and gives an empty string.
QString TIBExtract::Segments(const QString &Index)
{
    QStringList segments;
    for (const QStringList &s : Rows(QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE "
                                                    "RDB$INDEX_NAME = :I ORDER BY RDB$FIELD_POSITION"),
                                     {{QStringLiteral("I"), Index}}))
        segments << QuoteName(s[0]);
    return segments.join(QStringLiteral(", "));
}

// The CREATE TABLE comes first, since the keys, indices and comment after it refer to the table.
// An unknown table gives an empty list, where TableData raises an error.
QStringList TIBExtract::TableStatements(const QString &Table)
{
    const QString table = Table.trimmed().toUpper();
    const QVariantMap r{{QStringLiteral("R"), table}};
    // Positions 0 to 4 are name, null flag, default, computed source and identity; the seven type
    // columns take 5 to 11, the domain 12 and the character set 13. That is why DeclaredType is
    // called with 5.
    const QList<QStringList> columns = Rows(
        QStringLiteral("SELECT RF.RDB$FIELD_NAME, RF.RDB$NULL_FLAG, RF.RDB$DEFAULT_SOURCE, F.RDB$COMPUTED_SOURCE, "
                       "RF.RDB$IDENTITY_TYPE, ") +
            TypeColumns +
            QStringLiteral(", F.RDB$FIELD_NAME, F.RDB$CHARACTER_SET_ID FROM RDB$RELATION_FIELDS RF "
                           "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                           "WHERE RF.RDB$RELATION_NAME = :R ORDER BY RF.RDB$FIELD_POSITION"),
        r);
    if (columns.isEmpty())
        return {};
    QStringList defined;
    for (const QStringList &c : columns) {
        QString line = QuoteName(c[0]) + QLatin1Char(' ');
        // A computed column takes its type from the expression and can have neither a default nor
        // NOT NULL, so the rest is skipped. The stored source brings its own parentheses.
        if (!c[3].isEmpty()) {
            defined << line + QStringLiteral("COMPUTED BY ") + c[3];
            continue;
        }
        line += DeclaredType(c, 5);
        if (!c[4].isEmpty())
            line += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
        if (!c[2].isEmpty())
            line += QLatin1Char(' ') + c[2];
        // An identity column is NOT NULL by itself, so the clause is left out for it.
        if (c[1] == QLatin1String("1") && c[4].isEmpty())
            line += QStringLiteral(" NOT NULL");
        defined << line;
    }
    QStringList ddl{QStringLiteral("CREATE TABLE ") + QuoteName(table) + QStringLiteral(" (") +
                    defined.join(QStringLiteral(", ")) + QLatin1Char(')')};

    // Keys, then the references to other tables; names the engine gave are left to it.
    for (const QStringList &key : Rows(
             QStringLiteral("SELECT RC.RDB$CONSTRAINT_NAME, RC.RDB$CONSTRAINT_TYPE, RC.RDB$INDEX_NAME, I.RDB$INDEX_TYPE, "
                            "REF.RDB$CONST_NAME_UQ, REF.RDB$UPDATE_RULE, REF.RDB$DELETE_RULE FROM RDB$RELATION_CONSTRAINTS RC "
                            "JOIN RDB$INDICES I ON I.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                            "LEFT JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
                            "WHERE RC.RDB$RELATION_NAME = :R AND RC.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', "
                            "'FOREIGN KEY') ORDER BY IIF(RC.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY', 1, 0), "
                            "RC.RDB$CONSTRAINT_NAME"),
             r)) {
        // The query sorts foreign keys last, so a table that refers to itself already has the key
        // that the reference needs.
        QString line = QStringLiteral("ALTER TABLE ") + QuoteName(table) + QStringLiteral(" ADD ");
        // INTEG_ with a number is the engine's own name for an unnamed constraint. Leaving it out
        // lets the target database number its own and avoids a clash with a name in use there.
        if (!key[0].startsWith(QLatin1String("INTEG_")))
            line += QStringLiteral("CONSTRAINT ") + QuoteName(key[0]) + QLatin1Char(' ');
        line += key[1] + QStringLiteral(" (") + Segments(key[2]) + QLatin1Char(')');
        if (key[1] == QLatin1String("FOREIGN KEY")) {
            // The reference stores the name of the key it points to, not the table. This looks up
            // that key's table and index, and Segments then turns the index into the referenced
            // columns.
            const QList<QStringList> unique = Rows(QStringLiteral("SELECT RDB$RELATION_NAME, RDB$INDEX_NAME FROM "
                                                                  "RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = :U"),
                                                   {{QStringLiteral("U"), key[4]}});
            // Without the key referred to, the statement can't be completed, so this foreign key
            // is left out of the result and the loop goes on.
            if (unique.isEmpty())
                continue;
            line += QStringLiteral(" REFERENCES ") + QuoteName(unique[0][0]) + QStringLiteral(" (") +
                    Segments(unique[0][1]) + QLatin1Char(')');
            // RESTRICT is what the engine records when no rule was given, so it needs no clause;
            // CASCADE, for instance, becomes ON DELETE CASCADE.
            if (key[5] != QLatin1String("RESTRICT"))
                line += QStringLiteral(" ON UPDATE ") + key[5];
            if (key[6] != QLatin1String("RESTRICT"))
                line += QStringLiteral(" ON DELETE ") + key[6];
        }
        // By default the index is named after its constraint, or RDB$ and so on for an unnamed
        // one. USING is needed just for an index with a name of its own, and for that index the
        // direction is stated too.
        if (key[2] != key[0] && !key[2].startsWith(QLatin1String("RDB$")))
            line += QStringLiteral(" USING ") + (key[3] == QLatin1String("1") ? QStringLiteral("DESCENDING ") : QString()) +
                    QStringLiteral("INDEX ") + QuoteName(key[2]);
        ddl << line;
    }

    // The outer join with the IS NULL test leaves the indices that belong to no constraint. The
    // others come into being with the ALTER TABLE statements above, and creating them again would
    // fail.
    for (const QStringList &index : Rows(
             QStringLiteral("SELECT I.RDB$INDEX_NAME, I.RDB$UNIQUE_FLAG, I.RDB$INDEX_TYPE, I.RDB$INDEX_INACTIVE, "
                            "I.RDB$EXPRESSION_SOURCE FROM RDB$INDICES I LEFT JOIN RDB$RELATION_CONSTRAINTS C ON "
                            "C.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE I.RDB$RELATION_NAME = :R AND "
                            "C.RDB$CONSTRAINT_NAME IS NULL ORDER BY I.RDB$INDEX_NAME"),
             r)) {
        // An index has either columns or an expression; a non-empty expression source selects
        // COMPUTED BY.
        ddl << QStringLiteral("CREATE ") + (index[1] == QLatin1String("1") ? QStringLiteral("UNIQUE ") : QString()) +
                   (index[2] == QLatin1String("1") ? QStringLiteral("DESCENDING ") : QString()) + QStringLiteral("INDEX ") +
                   QuoteName(index[0]) + QStringLiteral(" ON ") + QuoteName(table) +
                   (index[4].isEmpty() ? QStringLiteral(" (") + Segments(index[0]) + QLatin1Char(')')
                                       : QStringLiteral(" COMPUTED BY ") + index[4]);
        // CREATE INDEX makes an active index, so switching it off takes a second statement after
        // it.
        if (index[3] == QLatin1String("1"))
            ddl << QStringLiteral("ALTER INDEX ") + QuoteName(index[0]) + QStringLiteral(" INACTIVE");
    }

    const QList<QStringList> comment =
        Rows(QStringLiteral("SELECT RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :R"), r);
    // The comment is free text, so it passes through SqlLiteral, which doubles its apostrophes.
    if (!comment.isEmpty() && !comment[0][0].isEmpty())
        ddl << QStringLiteral("COMMENT ON TABLE ") + QuoteName(table) + QStringLiteral(" IS ") + SqlLiteral(comment[0][0]);
    return ddl;
}

QString TIBExtract::TriggerStatement(const QString &Trigger)
{
    const QList<QStringList> rows = Rows(
        QStringLiteral("SELECT RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_INACTIVE, "
                       "RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :T"),
        {{QStringLiteral("T"), Trigger.trimmed().toUpper()}});
    // Triggers on the database itself belong to no table. They give an empty string, just as an
    // unknown name does.
    if (rows.isEmpty() || rows[0][0].isEmpty())
        return QString();
    const QStringList &t = rows[0];
    // The type as the engine numbers a table's trigger: its phase, and each event in a slot of two bits.
    const int type = t[1].toInt() + 1;
    // The null entry stands for an unused slot. The loop skips code 0, so it is never turned into
    // a string.
    static const char *const events[] = {nullptr, "INSERT", "UPDATE", "DELETE"};
    QStringList on;
    // Stored type 17 becomes 18, binary 10010. Bit 0 is 0, so the phase is BEFORE; slot 0 holds 1
    // and slot 1 holds 2, giving INSERT OR UPDATE, and slot 2 is empty. Stored type 2 becomes 3:
    // bit 0 is set and slot 0 holds 1, so AFTER INSERT.
    for (int slot = 0; slot < 3; ++slot)
        if (const int code = (type >> (2 * slot + 1)) & 3)
            on << QString::fromLatin1(events[code]);
    // The stored source follows on a new line without an added AS, as it begins with its own.
    return QStringLiteral("CREATE TRIGGER ") + QuoteName(Trigger.trimmed().toUpper()) + QStringLiteral(" FOR ") +
           QuoteName(t[0]) + (t[3] == QLatin1String("1") ? QStringLiteral(" INACTIVE ") : QStringLiteral(" ACTIVE ")) +
           ((type & 1) ? QStringLiteral("AFTER ") : QStringLiteral("BEFORE ")) + on.join(QStringLiteral(" OR ")) +
           QStringLiteral(" POSITION ") + QString::number(t[2].toInt()) + QLatin1Char('\n') + t[4];
}

QString TIBExtract::ProcedureStatement(const QString &Procedure)
{
    const QString name = Procedure.trimmed().toUpper();
    const QVariantMap p{{QStringLiteral("P"), name}};
    // A procedure inside a package may have the same name, so both queries accept just those
    // outside packages. Without the condition, parameters of the two could mix.
    const QList<QStringList> source = Rows(QStringLiteral("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE "
                                                          "RDB$PROCEDURE_NAME = :P AND RDB$PACKAGE_NAME IS NULL"),
                                           p);
    if (source.isEmpty())
        return QString();
    QStringList in, out;
    // Seven entries precede the type columns, so these take 7 to 13, the domain 14 and the
    // character set 15, matching DeclaredType with offset 7.
    for (const QStringList &param : Rows(
             QStringLiteral("SELECT P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, P.RDB$NULL_FLAG, P.RDB$DEFAULT_SOURCE, "
                            "P.RDB$PARAMETER_MECHANISM, P.RDB$RELATION_NAME, P.RDB$FIELD_NAME, ") +
                 TypeColumns +
                 QStringLiteral(", F.RDB$FIELD_NAME, F.RDB$CHARACTER_SET_ID FROM RDB$PROCEDURE_PARAMETERS P "
                                "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE WHERE P.RDB$PROCEDURE_NAME = :P "
                                "AND P.RDB$PACKAGE_NAME IS NULL ORDER BY P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER"),
             p)) {
        QString type;
        // A parameter tied to a table column is tested first and keeps that tie. The next form,
        // TYPE OF, takes a domain's base type without its checks and default, while a domain name
        // alone, from DeclaredType, brings them along; mixing them up would change which values
        // the procedure accepts.
        if (!param[5].isEmpty())
            type = QStringLiteral("TYPE OF COLUMN ") + QuoteName(param[5]) + QLatin1Char('.') + QuoteName(param[6]);
        else if (param[4] == QLatin1String("1") && !param[14].startsWith(QLatin1String("RDB$")))
            type = QStringLiteral("TYPE OF ") + QuoteName(param[14]);
        else
            type = DeclaredType(param, 7);
        QString line = QuoteName(param[0]) + QLatin1Char(' ') + type;
        // For parameters NOT NULL stands before the default, the reverse of table columns. The
        // stored default keeps its own leading = or DEFAULT.
        if (param[2] == QLatin1String("1"))
            line += QStringLiteral(" NOT NULL");
        if (!param[3].isEmpty())
            line += QLatin1Char(' ') + param[3];
        (param[1] == QLatin1String("0") ? in : out) << line;
    }
    QString head = QStringLiteral("CREATE PROCEDURE ") + QuoteName(name);
    // Empty parentheses are not valid here, so a procedure without inputs or outputs gets no list
    // at all.
    if (!in.isEmpty())
        head += QStringLiteral(" (") + in.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!out.isEmpty())
        head += QStringLiteral(" RETURNS (") + out.join(QStringLiteral(", ")) + QLatin1Char(')');
    return head + QStringLiteral("\nAS\n") + source[0][0];
}

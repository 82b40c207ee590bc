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

TIBExtract::TIBExtract(TIBDatabase *Database, TIBTransaction *Transaction)
    : FDatabase(Database), FTransaction(Transaction)
{
}

QString TIBExtract::QuoteName(const QString &Name)
{
    QString n = Name.trimmed();
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString TIBExtract::SqlLiteral(const QVariant &Value)
{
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
        return QStringLiteral("x'") + QString::fromLatin1(Value.toByteArray().toHex()) + QLatin1Char('\'');
    default: {
        QString s = Value.toString();
        return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
    }
}

QList<QStringList> TIBExtract::Rows(const QString &SQL, const QVariantMap &Params)
{
    TIBQuery q(FDatabase, FTransaction);
    q.SetSQL(SQL);
    for (auto it = Params.cbegin(); it != Params.cend(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    QList<QStringList> rows;
    for (q.Open(); !q.Eof(); q.Next()) {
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
    const QString table = Table.trimmed().toUpper();
    QStringList columns;
    for (const QStringList &row :
         Rows(QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                             "ORDER BY RDB$FIELD_POSITION"),
              {{QStringLiteral("T"), table}})) {
        bool skip = false;
        for (const QString &s : SkipColumns)
            skip = skip || s.compare(row[0], Qt::CaseInsensitive) == 0;
        if (!skip)
            columns << row[0];
    }
    if (columns.isEmpty())
        throw EIBError(QStringLiteral("Таблица не найдена: ") + table);
    QStringList quoted;
    for (const QString &c : std::as_const(columns))
        quoted << QuoteName(c);
    const QString list = quoted.join(QStringLiteral(", "));
    QStringList lines;
    TIBQuery q(FDatabase, FTransaction);
    // The names come from the system tables and are quoted.
    q.SetSQL(QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ") + QuoteName(table));
    for (q.Open(); !q.Eof(); q.Next()) {
        QStringList values;
        for (int i = 0; i < q.FieldCount(); ++i)
            values << SqlLiteral(q.Fields(i).Value());
        lines << QStringLiteral("INSERT INTO ") + QuoteName(table) + QStringLiteral(" (") + list +
                     QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + QStringLiteral(");");
    }
    q.Close();
    return lines;
}

QString TIBExtract::ColumnType(const QStringList &Row, int At)
{
    const int type = Row.value(At).toInt();
    const int subType = Row.value(At + 1).toInt();
    const int scale = Row.value(At + 2).toInt();
    const int precision = Row.value(At + 3).toInt();
    const int chars = Row.value(At + 4).isEmpty() ? Row.value(At + 5).toInt() : Row.value(At + 4).toInt();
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
    default: return QStringLiteral("/* type %1 */").arg(type);
    }
}

QStringList TIBExtract::Metadata()
{
    QStringList ddl;
    for (const QStringList &row : Rows(QStringLiteral(
             "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
             "ORDER BY RDB$GENERATOR_NAME")))
        ddl << QStringLiteral("CREATE GENERATOR ") + QuoteName(row[0]) + QStringLiteral(";");

    const QList<QStringList> relations = Rows(QStringLiteral(
        "SELECT RDB$RELATION_NAME, RDB$VIEW_SOURCE FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
        "ORDER BY RDB$RELATION_NAME"));
    for (const QStringList &rel : relations) {
        const QString name = rel[0];
        const QList<QStringList> columns = Rows(
            QStringLiteral("SELECT RF.RDB$FIELD_NAME, RF.RDB$NULL_FLAG, RF.RDB$DEFAULT_SOURCE, ") + TypeColumns +
                QStringLiteral(" FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                               "WHERE RF.RDB$RELATION_NAME = :R ORDER BY RF.RDB$FIELD_POSITION"),
            {{QStringLiteral("R"), name}});
        ddl << QString();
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
            if (!c[2].isEmpty())
                line += QLatin1Char(' ') + c[2];
            if (c[1] == QLatin1String("1"))
                line += QStringLiteral(" NOT NULL");
            ddl << line + (i + 1 < columns.size() ? QStringLiteral(",") : QString());
        }
        ddl << QStringLiteral(");");
        for (const QStringList &key : Rows(QStringLiteral(
                 "SELECT RC.RDB$CONSTRAINT_TYPE, RC.RDB$INDEX_NAME FROM RDB$RELATION_CONSTRAINTS RC "
                 "WHERE RC.RDB$RELATION_NAME = :R AND RC.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE') "
                 "ORDER BY RC.RDB$CONSTRAINT_NAME"),
                 {{QStringLiteral("R"), name}})) {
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
        ddl << head + QStringLiteral(" AS");
        ddl << proc[1] + QStringLiteral(";");
    }

    for (const QStringList &trg : Rows(QStringLiteral(
             "SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
             "RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
             "ORDER BY RDB$RELATION_NAME, RDB$TRIGGER_NAME"))) {
        static const QStringList kinds = {QString(), QStringLiteral("BEFORE INSERT"), QStringLiteral("AFTER INSERT"),
                                          QStringLiteral("BEFORE UPDATE"), QStringLiteral("AFTER UPDATE"),
                                          QStringLiteral("BEFORE DELETE"), QStringLiteral("AFTER DELETE")};
        const int type = trg[2].toInt();
        const QString kind = type > 0 && type < kinds.size() ? kinds[type] : QStringLiteral("/* type %1 */").arg(type);
        ddl << QString();
        ddl << QStringLiteral("CREATE TRIGGER ") + QuoteName(trg[0]) + QStringLiteral(" FOR ") + QuoteName(trg[1]) +
                   QLatin1Char(' ') + kind + QStringLiteral(" POSITION ") + trg[3];
        ddl << trg[4] + QStringLiteral(";");
    }
    return ddl;
}

/*
 * Builds test databases in the state of earlier builds and reads their contents back as text for
 * comparison. The write path goes through Execute, which commits statement by statement, or
 * through an isql process for whole scripts. The read path goes through Lines, which turns query
 * rows into plain strings, so two databases can be compared as string lists. Older bodies are
 * derived from the current scripts in database/: ScriptStatement finds the statement,
 * GiveOlderBodies keeps its header and swaps the body. Failures found here are raised as
 * std::runtime_error.
 */
#include "OlderBuilds.h"

#include "TestDatabase.h"
#include "core/ib/IBDatabase.h"
#include "core/ib/IBQuery.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <stdexcept>

namespace OlderBuilds {

namespace {

const QString Scripts = QStringLiteral(TOLVARO_SOURCE_DIR "/tests/support/older-builds");

// Statements on a connection of their own, each committed; procedure bodies sent as written.
void Execute(const QString &Location, const QStringList &Statements)
{
    // Declared in the order database, transaction, query, so that destruction runs the other way
    // round and nothing outlives what it points to.
    TIBDatabase db;
    TestDatabase::Connect(db, Location);
    // With nowait a lock held by another connection fails the statement at once instead of hanging
    // the test; rec_version reads the last committed version of a row that someone else is
    // changing.
    TIBTransaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    for (const QString &sql : Statements) {
        // Firebird carries out much of its DDL work at commit, so one transaction per statement
        // lets each statement build on the finished result of those before it. A failure leaves
        // the earlier statements committed.
        tr.StartTransaction();
        TIBQuery q(&db, &tr);
        // A colon in a procedure body marks a variable, as in :ID, and must not be taken for a
        // query parameter.
        q.SetParamCheck(false);
        q.SetSQL(sql);
        q.ExecSQL();
        tr.Commit();
    }
}

// Every row of each statement, its columns joined by "|", blanks folded.
QStringList Lines(const QString &Location, const QStringList &Statements)
{
    TIBDatabase db;
    TestDatabase::Connect(db, Location);
    TIBTransaction tr(&db, {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")});
    QStringList lines;
    // Results are appended in the order of the statements with nothing between them, so a
    // comparison needs the same statements in the same order on both sides.
    for (const QString &sql : Statements) {
        TIBQuery q(&db, &tr);
        q.SetSQL(sql);
        for (q.Open(); !q.Eof(); q.Next()) {
            // simplified() trims the padding of CHAR columns and turns line breaks into single
            // blanks, so a whole procedure source fits on one line. A row of 'A1 ' and ' Аспирин
            // таб ' becomes "A1|Аспирин таб". Differences in white space alone therefore do not
            // show.
            QStringList columns;
            for (int i = 0; i < q.FieldCount(); ++i)
                columns << q.Fields(i).AsString().simplified();
            lines << columns.join(QLatin1Char('|'));
        }
    }
    // No transaction is started explicitly above, and with an empty statement list no query runs,
    // hence the test before the commit.
    if (tr.InTransaction())
        tr.Commit();
    return lines;
}

// The statement of database/'s scripts that makes the object.
QString ScriptStatement(const QString &Name)
{
    const QDir dir(QStringLiteral(TOLVARO_SOURCE_DIR "/database"));
    // The match starts at the beginning of a line and runs to the first ^, the terminator of the
    // scripts, which is left out. The \b after the name keeps PRICE_SET from matching a longer
    // name such as PRICE_SET_ALL, since an underscore counts as a word character. Name goes into
    // the pattern unescaped, so it must be a plain identifier.
    const QRegularExpression made(
        QStringLiteral("^CREATE\\s+(?:OR\\s+ALTER\\s+)?(?:PROCEDURE|TRIGGER)\\s+%1\\b[^^]*?(?=\\^)").arg(Name),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // Files are taken in name order and the first match wins; a file that cannot be opened is
    // passed over.
    for (const QString &file : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QRegularExpressionMatch m = made.match(QString::fromUtf8(f.readAll()));
        if (m.hasMatch())
            return m.captured(0);
    }
    throw std::runtime_error("database/ makes no procedure or trigger " + Name.toStdString());
}

} // namespace

// The connection is made here and held by Db until the object dies; if Connect throws, Db is
// already built and frees the database object.
TKeepOpen::TKeepOpen(const QString &Location) : Db(std::make_unique<TIBDatabase>())
{
    TestDatabase::Connect(*Db, Location);
}

// Defined here because the header only declares TIBDatabase, and unique_ptr needs the complete
// type to delete it.
TKeepOpen::~TKeepOpen() = default;

QStringList MidHistoryBodies()
{
    return {"SCALE_GET_PERCENT", "ORDER_GET_DOCNOM", "ORDER_CHECK_STATUS", "NAKL_GET_DOCNOM", "REFUSALS_NEW",
            "REFUSALS_DEL", "NAKL_BODY_AIUD_SUM", "CLEAR_DB"};
}

QStringList FirstBuildBodies()
{
    // A database of the first build lacks the later changes too, so its list is these four names
    // followed by the whole mid-history list.
    return QStringList{"PRICE_CLEAR", "PRICE_ADD_STRING", "SUPPLIER_SET_PRICEDATE", "PRICE_SET"} + MidHistoryBodies();
}

void GiveOlderBodies(const QString &Location, const QStringList &Names)
{
    // The header ends at the first word AS: parameters and trigger heads hold none.
    static const QRegularExpression header(QStringLiteral("^CREATE\\s+(?:OR\\s+ALTER\\s+)?(.*?)\\bAS\\b"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    // All statements are built before the first one is executed, so an unknown name or a missing
    // header throws while the database is still untouched.
    QStringList statements;
    for (const QString &name : Names) {
        const QRegularExpressionMatch m = header.match(ScriptStatement(name));
        if (!m.hasMatch())
            throw std::runtime_error("no header in the statement of " + name.toStdString());
        // For "CREATE PROCEDURE CLEAR_DB AS ..." the capture is "PROCEDURE CLEAR_DB ", with its
        // blank before AS. Keeping the header keeps the parameters and the table of a trigger, and
        // CREATE OR ALTER replaces the body without dropping an object that others depend on.
        statements << QStringLiteral("CREATE OR ALTER ") + m.captured(1) +
                          QStringLiteral("AS\nBEGIN\n  /* an earlier build's body */\nEND");
    }
    Execute(Location, statements);
}

void RunScript(const QString &Location, const QString &Name)
{
    QProcess isql;
    // Errors and normal output arrive in one stream, so the exception text shows them together.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // Relative file names inside a script resolve against the folder of the scripts.
    isql.setWorkingDirectory(Scripts);
    // With a server host set, isql gets the shared environment; otherwise it inherits that of the
    // test process.
    if (!TestDatabase::ServerHost().isEmpty())
        isql.setProcessEnvironment(TestDatabase::SharedEnvironment());
    // The scripts are UTF-8; -bail stops at the first failing statement.
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-ch"),
                                           QStringLiteral("UTF8"), QStringLiteral("-i"), Scripts + QLatin1Char('/') + Name +
                                               QStringLiteral(".sql"), Location});
    // False after two minutes without an end and also when isql could not be started; a process
    // still running is killed when isql goes out of scope.
    const bool ended = isql.waitForFinished(120000);
    const QString output = QString::fromUtf8(isql.readAll());
    // The output is searched as well, so a reported statement error counts even if the exit code
    // is 0.
    if (!ended || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 ||
        output.contains(QStringLiteral("Statement failed")))
        throw std::runtime_error(("isql failed on " + Name + ".sql: " + output).toStdString());
}

void AddPriceRows(const QString &Location)
{
    // Suppliers are committed before the price rows that name them. The rows cover the edge cases:
    // a NULL and a negative priority, an inactive supplier, names with outer blanks, a row with
    // INLASTPRICE 0, one without a price and one that leaves INLASTPRICE out. IDs are fixed, so
    // the rows are meant for a database that does not hold them yet.
    Execute(Location, {
        QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SPRIORITY, SACTIVE) VALUES (12, 'Искра-мед', 10, 1)"),
        QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SPRIORITY, SACTIVE) VALUES (13, 'Катрен', NULL, 1)"),
        QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SPRIORITY, SACTIVE) VALUES (14, 'СИА', -5, 0)"),
        QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, MANUFCODE, PACKING, REST, "
                       "PRICE, RPRICE, WLIFE, MINPACK, SALEBYAMOUNT, JVLS, INLASTPRICE, FIRSTINPRICE, OLD_PRICE, ACTIONID) "
                       "VALUES (1, 12, 'A1', ' Аспирин таб ', ' Байер ', 7, '10 шт', 25, 12.5, 11.2, DATE '2027-03-01', "
                       "2, 10, 1, 1, DATE '2024-01-15', 12, 3)"),
        QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PRICE, INLASTPRICE) "
                       "VALUES (2, 12, 'A2', 'Бинт', 'Ортекс', 30, 1)"),
        QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, PRICE, INLASTPRICE, OLD_PRICE) "
                       "VALUES (3, 12, 'A3', 'Снятый с продажи', 5, 0, 4)"),
        QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PRICE, REST, INLASTPRICE) "
                       "VALUES (4, 13, 'K1', 'Йод', 'Фармстандарт', 17.35, 4, 1)"),
        QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, INLASTPRICE) "
                       "VALUES (5, 14, 'S1', 'Вата', 1)"),
        QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, PRICE) "
                       "VALUES (6, 14, 'S2', 'Без отметки', 3)"),
    });
}

QStringList Catalogue(const QString &Location)
{
    // Each query sorts its rows, so the order in which objects were created does not matter. Types
    // are read through the join to RDB$FIELDS because a column declared without a domain gets a
    // generated domain name, which can differ between two otherwise equal databases.
    return Lines(Location, {
        QStringLiteral("SELECT RDB$RELATION_NAME, RDB$RELATION_TYPE, RDB$DESCRIPTION FROM RDB$RELATIONS "
                       "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
        QStringLiteral("SELECT F.RDB$RELATION_NAME, F.RDB$FIELD_POSITION, F.RDB$FIELD_NAME, S.RDB$FIELD_TYPE, "
                       "S.RDB$FIELD_SUB_TYPE, S.RDB$FIELD_LENGTH, S.RDB$FIELD_SCALE, S.RDB$CHARACTER_LENGTH, "
                       "S.RDB$CHARACTER_SET_ID, F.RDB$NULL_FLAG, F.RDB$DEFAULT_SOURCE, F.RDB$IDENTITY_TYPE, "
                       "F.RDB$DESCRIPTION "
                       "FROM RDB$RELATION_FIELDS F JOIN RDB$FIELDS S ON S.RDB$FIELD_NAME = F.RDB$FIELD_SOURCE "
                       "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = F.RDB$RELATION_NAME "
                       "WHERE R.RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2"),
        // Keys by name (the names of NOT NULL constraints are the engine's own).
        QStringLiteral("SELECT C.RDB$CONSTRAINT_NAME, C.RDB$RELATION_NAME, C.RDB$CONSTRAINT_TYPE, C.RDB$INDEX_NAME, "
                       "R.RDB$CONST_NAME_UQ, R.RDB$UPDATE_RULE, R.RDB$DELETE_RULE FROM RDB$RELATION_CONSTRAINTS C "
                       "LEFT JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
                       "WHERE C.RDB$CONSTRAINT_TYPE <> 'NOT NULL' ORDER BY 1"),
        // An index made active again holds 0 where a new one holds NULL: both are active.
        QStringLiteral("SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, I.RDB$INDEX_TYPE, I.RDB$UNIQUE_FLAG, "
                       "COALESCE(I.RDB$INDEX_INACTIVE, 0), S.RDB$FIELD_POSITION, S.RDB$FIELD_NAME FROM RDB$INDICES I "
                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                       "WHERE I.RDB$SYSTEM_FLAG = 0 ORDER BY 1, 6"),
        QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
                       "RDB$TRIGGER_INACTIVE, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
        QStringLiteral("SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_TYPE, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                       "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
        QStringLiteral("SELECT P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER, P.RDB$PARAMETER_NAME, "
                       "S.RDB$FIELD_TYPE, S.RDB$FIELD_LENGTH, S.RDB$FIELD_SCALE, S.RDB$CHARACTER_LENGTH "
                       "FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS S ON S.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
                       "WHERE P.RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2, 3"),
        QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
        QStringLiteral("SELECT RDB$EXCEPTION_NAME, RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
    });
}

QStringList SearchRows(const QString &Location)
{
    // SELECT * takes in the columns in their stored order, so an extra, missing or moved column
    // changes the lines too.
    return Lines(Location, {QStringLiteral("SELECT * FROM PRICELIST_SEARCH ORDER BY ID")});
}

QStringList WordRows(const QString &Location)
{
    // Pairs of name and word come first, endings after them. Only the second query is DISTINCT, so
    // a pair stored twice shows as two lines.
    return Lines(Location, {QStringLiteral("SELECT GOODSNAME, WORD FROM PRICELIST_SEARCH_NAMES ORDER BY 1, 2"),
                            QStringLiteral("SELECT DISTINCT WORD, ENDING FROM PRICELIST_SEARCH_ENDINGS ORDER BY 1, 2")});
}

} // namespace OlderBuilds

/*
 * Brings the database to the schema of the scripts and to the program's version number.
 * UpDateExecute locks the version row; MakeSchema then compares the needed objects with the
 * catalogue, drops outdated derived tables with what mentions them, makes what is absent or
 * different and fills derived tables and columns. RestoreFailedRebuilds puts back dropped objects
 * whose successors could not be made. The version step comes last, in the lock's own transaction,
 * and only when no failure was noted. The steps share IBQuery and the write transaction of
 * DBModule, so they run one after another, and their failures gather in one ordered list.
 */
#include "core/UpdateModuleUnit.h"
#include "core/DBUnit.h"
#include "core/GlobalVarsUnit.h"
#include "core/SchemaScript.h"
#include "core/ib/IBExtract.h"
#include "core/ib/IBTransactionScope.h"

#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <ibase.h>
#include <optional>

TUpdateModule::TUpdateModule(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("UpdateModule"));
    // The statements run through IBQuery hold procedure bodies, where ":OUT_ID" is a variable of
    // the procedure and must reach the engine as written. Statements with real parameters, such as
    // the fill of a table, use queries of their own.
    IBQuery.SetParamCheck(false);
    if (DBModule) {
        IBQuery.SetDatabase(&DBModule->IBDatabase);
        IBQuery.SetTransaction(&DBModule->IBTransactionWrite);
    }
}

namespace {

// The page cache the search table's upkeep needs while a price list is loaded beside a dozen others
// (as database/create-db.sh sets it): in the program's own memory when it opens the file itself.
constexpr int PageBuffers = 16384;
// Through a server, in the server's memory, where other workstations load lists while this one searches:
// one that holds nearly the whole database of two dozen lists, so that a load's pages do not push a search's
// out; under the 65,536 pages from which the engine reads past the file system's cache.
constexpr int ServerPageBuffers = 60000;

// Failures told in full; the names of the others are still listed.
constexpr int ToldFailures = 10;

// Whether Text names Name as a word.
bool Mentions(const QStringList &Text, const QString &Name)
{
    // The underscore is a word character, so PRICELIST is not found in PRICELIST_SEARCH, nor
    // PRICELIST_SEARCH in PRICELIST_SEARCH_NAMES. The name is escaped because a "$" in it would
    // mean the end of the text. The text is searched as it stands, its comments and literals
    // included.
    const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(Name)),
                                  QRegularExpression::CaseInsensitiveOption);
    return word.match(Text.join(QLatin1Char('\n'))).hasMatch();
}

// The head of a trigger as compared: table, type, position, inactive.
QString HeadText(const QString &Relation, int Type, int Position, bool Inactive)
{
    // Both sides of the comparison, the catalogue's in ReadCatalogue and the script's in Current,
    // are made here, so a change of the format cannot make them differ. Relation ORDER_BODY, type
    // 2, position 0, active gives "ORDER_BODY|2|0|0".
    return QStringLiteral("%1|%2|%3|%4").arg(Relation).arg(Type).arg(Position).arg(Inactive ? 1 : 0);
}

// The statement that makes the object, or remakes a procedure or trigger the catalogue holds with
// another body: "CREATE" becomes "CREATE OR ALTER".
QStringList MakingLines(const TUpdateModule::TSchemaObject &Object, bool Present)
{
    // "CREATE TRIGGER X" becomes "CREATE OR ALTER TRIGGER X"; a statement that starts with "CREATE
    // OR ALTER" is left as it is.
    static const QRegularExpression create(QStringLiteral("^(\\s*CREATE)\\s+(?!OR\\s+ALTER\\s)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList lines = Object.Lines;
    // Only these two kinds are remade in place. The others count as current once the catalogue has
    // them, so MakeSchema does not make them a second time.
    if (Present && !lines.isEmpty() &&
        (Object.Kind == TUpdateModule::TSchemaObject::Procedure || Object.Kind == TUpdateModule::TSchemaObject::Trigger))
        lines.first().replace(create, QStringLiteral("\\1 OR ALTER "));
    return lines;
}

// The text of a COMMENT statement of the scripts: a derived table's or column's mark.
QString CommentText(const TSchemaStatement &Comment)
{
    // The literal may hold doubled quotes, which are undone after the match: 'It''s two' gives
    // "It's two". A comment of another form, such as IS NULL, gives an empty mark.
    static const QRegularExpression literal(QStringLiteral("\\sIS\\s+'((?:[^']|'')*)'\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return literal.match(Comment.Text).captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
}

// Why each derived table was left as it was at the last check.
QHash<QString, QString> &UnmadeTables()
{
    // Kept outside the module objects, because RunDatabaseUpgrade's module is gone when it
    // returns, while Unmade may be asked later.
    static QHash<QString, QString> tables;
    return tables;
}

// Whether database/'s type of a column holds every value of the type the catalogue has and more: a
// longer text, a wider whole number, a floating point number of more digits. Other types (and scaled
// numbers) are left as they are.
bool WiderType(const TSchemaColumnParts &Script, int Type, int Scale, int Chars)
{
    if (Scale != 0)
        return false;
    auto text = [](int Code) { return Code == 14 || Code == 37; };
    // Binary digits of a whole number's range, or of a floating point number's mantissa.
    static const QHash<int, int> whole = {{7, 16}, {8, 32}, {16, 64}};
    static const QHash<int, int> floating = {{10, 24}, {27, 53}};
    // Only the length counts between the two text types: a change from 14 to 37 at the same length
    // is no widening and is not made.
    if (text(Script.TypeCode) && text(Type))
        return Script.Chars > Chars;
    if (whole.contains(Script.TypeCode) && whole.contains(Type))
        return whole.value(Script.TypeCode) > whole.value(Type);
    // A whole number goes into a floating type only if the mantissa holds all its digits. Type 27
    // with 53 digits takes type 8 with 32, but not type 16 with 64; type 10 with 24 takes type 7
    // alone.
    if (floating.contains(Script.TypeCode) && whole.contains(Type))
        return floating.value(Script.TypeCode) >= whole.value(Type);
    if (floating.contains(Script.TypeCode) && floating.contains(Type))
        return floating.value(Script.TypeCode) > floating.value(Type);
    return false;
}

// A default clause as compared: blanks folded, the keyword in capitals.
QString DefaultText(const QString &Clause)
{
    static const QRegularExpression keyword(QStringLiteral("^DEFAULT\\b"), QRegularExpression::CaseInsensitiveOption);
    // "default  0" and "DEFAULT 0" compare equal, so they cause no ALTER. The value after the
    // keyword keeps its letter case, because in a literal it matters.
    return Clause.simplified().replace(keyword, QStringLiteral("DEFAULT"));
}

} // namespace

QList<TUpdateModule::TSchemaObject> TUpdateModule::SchemaObjects()
{
    // The current price rows, each with its supplier, named as PRICELIST_AIUD_SEARCH names them; filled
    // one supplier at a time.
    TSchemaObject table{TSchemaObject::Table, QStringLiteral("PRICELIST_SEARCH"), {}};
    table.Derived = true;
    // The trigger's VALUES list reads its row as NEW, so giving that alias to the source table
    // lets FillStatement use the same expressions as a SELECT list. The text must end inside a
    // WHERE clause, since Part is joined to it with AND.
    table.Rows = QStringLiteral("FROM PRICELIST NEW JOIN SUPPLIER S ON S.ID = NEW.SUPPLIERID WHERE NEW.INLASTPRICE = 1");
    // Fill runs its statement once for each key this query gives, with the key as :PART. Every row
    // of Rows has to fall under exactly one key: under none it would be left out, under two it
    // would be inserted twice.
    table.PartKeys = QStringLiteral("SELECT ID FROM SUPPLIER ORDER BY ID");
    table.Part = QStringLiteral("NEW.SUPPLIERID = :PART");
    TSchemaObject trigger{TSchemaObject::Trigger, QStringLiteral("PRICELIST_AIUD_SEARCH"), {}};
    // Ties the trigger to the table it keeps: the fill is made from this trigger's text and runs
    // right after the trigger is made.
    trigger.Fills = table.Name;
    // The word index of the search rows' names: each name with its words, named as
    // PRICELIST_SEARCH_AIUD_NAMES names them. Made anew, its words are left to the program's words writer,
    // as after a load of every supplier's list (a pending load noted for each supplier with rows), and the
    // counts of its words go with them.
    TSchemaObject names{TSchemaObject::Table, QStringLiteral("PRICELIST_SEARCH_NAMES"), {}};
    names.Derived = true;
    names.PartKeys = table.PartKeys;
    names.Part = table.Part;
    // Used in place of a statement made from the trigger. It reads PRICELIST_SEARCH, so that table
    // must be filled before; a supplier without rows there gets no pending load.
    names.Later = QStringLiteral("INSERT INTO PRICELIST_SEARCH_PENDING (LOADID, SUPPLIERID) SELECT GEN_ID(GEN_PRICELOAD_ID, 1), "
                                 "S.ID FROM SUPPLIER S WHERE S.ID = :PART AND EXISTS (SELECT 1 FROM PRICELIST_SEARCH P "
                                 "WHERE P.SUPPLIERID = S.ID)");
    // Emptied in the same transaction as the table itself, so that counts of words that are gone
    // do not outlive them.
    names.Clears = QStringList{QStringLiteral("PRICELIST_SEARCH_COUNTS")};
    TSchemaObject namesTrigger{TSchemaObject::Trigger, QStringLiteral("PRICELIST_SEARCH_AIUD_NAMES"), {}};
    namesTrigger.Fills = names.Name;
    // The goods items of the invoice lines, each once, named as NAKL_BODY_AIU_GOODS names them; one part.
    TSchemaObject invoiceGoods{TSchemaObject::Table, QStringLiteral("NAKL_GOODS"), {}};
    invoiceGoods.Derived = true;
    invoiceGoods.Rows = QStringLiteral("FROM (SELECT DISTINCT GOODSID FROM NAKL_BODY) NEW WHERE NEW.GOODSID IS NOT NULL");
    // One row with the value 1, so the fill runs once and its condition becomes 1 = 1, which holds
    // for every row.
    invoiceGoods.PartKeys = QStringLiteral("SELECT 1 FROM RDB$DATABASE");
    invoiceGoods.Part = QStringLiteral("1 = :PART");
    TSchemaObject invoiceGoodsTrigger{TSchemaObject::Trigger, QStringLiteral("NAKL_BODY_AIU_GOODS"), {}};
    invoiceGoodsTrigger.Fills = invoiceGoods.Name;
    return {table, trigger, names, namesTrigger, invoiceGoods, invoiceGoodsTrigger};
}

QList<TUpdateModule::TDerivedColumn> TUpdateModule::DerivedColumns()
{
    // Each column comes with the statement that computes it for all rows and the objects that keep
    // it afterwards. If one of those was absent or different, the values may have gone stale, and
    // MakeSchema fills the column again.
    QList<TDerivedColumn> columns = {
        {QStringLiteral("ORDER_HEADER"), QStringLiteral("ORDERSUM"),
         QStringLiteral("UPDATE ORDER_HEADER H SET H.ORDERSUM = (SELECT OUT_SUM FROM ORDER_PART_SUM(H.ORDERID, "
                        "H.SUPPLIERID))"),
         {QStringLiteral("ORDER_PART_SUM"), QStringLiteral("ORDER_BODY_AIUD_SUM")}},
        // An order line's upper-cased goods name: the renames noted from then on cover what changes later.
        {QStringLiteral("ORDER_BODY"), QStringLiteral("GOODSNAMEUP"),
         QStringLiteral("UPDATE ORDER_BODY B SET B.GOODSNAMEUP = (SELECT UPPER(P.GOODSNAME) FROM PRICELIST P WHERE P.ID = "
                        "B.GOODSID)"),
         {QStringLiteral("ORDER_BODY_BIU_NAME"), QStringLiteral("PRICELIST_AU_RENAMED")}},
    };
    // The mark is the text of the script's comment on TABLE.COLUMN, such as
    // ORDER_BODY.GOODSNAMEUP. A column without one keeps an empty mark, which equals a column
    // without a comment in the catalogue.
    for (const TSchemaStatement &s : SchemaScriptStatements())
        for (TDerivedColumn &c : columns)
            if (s.Kind == QLatin1String("COMMENT") && s.Name == c.Table + QLatin1Char('.') + c.Column)
                c.Mark = CommentText(s);
    return columns;
}

QList<TUpdateModule::TSchemaObject> TUpdateModule::NeededObjects()
{
    static const QHash<QString, TSchemaObject::TKind> kinds = {
        {QStringLiteral("TABLE"), TSchemaObject::Table},         {QStringLiteral("INDEX"), TSchemaObject::Index},
        {QStringLiteral("TRIGGER"), TSchemaObject::Trigger},     {QStringLiteral("PROCEDURE"), TSchemaObject::Procedure},
        {QStringLiteral("SEQUENCE"), TSchemaObject::Generator},  {QStringLiteral("EXCEPTION"), TSchemaObject::Exception},
    };
    // The objects with special handling. Each is taken out of this list when the scripts name it,
    // and what remains is added at the end.
    QList<TSchemaObject> own = SchemaObjects();
    QList<TSchemaObject> objects;
    QHash<QString, QString> marks;
    for (const TSchemaStatement &s : SchemaScriptStatements()) {
        if (s.Kind == QLatin1String("COMMENT")) {
            marks.insert(s.Name, CommentText(s));
            continue;
        }
        // A statement for one of these gives its text and its place in the order, while Derived,
        // Rows, Fills and the rest come from SchemaObjects. Lines already set there would win over
        // the script's.
        auto it = std::find_if(own.begin(), own.end(), [&](const TSchemaObject &o) { return o.Name == s.Name; });
        const QStringList lines = s.Text.split(QLatin1Char('\n'));
        if (it != own.end()) {
            objects << *it;
            if (objects.last().Lines.isEmpty())
                objects.last().Lines = lines;
            own.erase(it);
        } else {
            objects << TSchemaObject{kinds.value(s.Kind), s.Name, lines};
        }
    }
    objects += own;
    // Only after the whole pass, because a COMMENT stands apart from the statement of its table.
    for (TSchemaObject &o : objects)
        if (o.Derived)
            o.Mark = marks.value(o.Name);

    static const QRegularExpression indexOn(QStringLiteral("\\sON\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption);
    // The indexes of a filled table move behind the trigger whose step fills it. They are then
    // built once over the finished rows, instead of being kept up at every insert of the fill.
    for (int i = 0; i < objects.size(); ++i) {
        const QString filled = objects[i].Fills;
        if (filled.isEmpty())
            continue;
        QList<TSchemaObject> indexes;
        // Taking an object out moves the rest down, so j stays where it is and i steps back to
        // keep pointing at the trigger. With the trigger at 5 and its indexes at 3 and 4, i ends
        // at 3 and they go back in at 4 and 5, in their old order.
        for (int j = 0; j < i;) {
            const TSchemaObject &o = objects[j];
            if (o.Kind == TSchemaObject::Index &&
                indexOn.match(o.Lines.join(QLatin1Char(' '))).captured(1).compare(filled, Qt::CaseInsensitive) == 0) {
                indexes << objects.takeAt(j);
                --i;
            } else {
                ++j;
            }
        }
        for (int k = 0; k < indexes.size(); ++k)
            objects.insert(i + 1 + k, indexes[k]);
    }
    return objects;
}

QString TUpdateModule::FillStatement(const TSchemaObject &Table, const TSchemaObject &Trigger)
{
    static const QRegularExpression upsert(QStringLiteral("(?:UPDATE\\s+OR\\s+)?INSERT\\s+INTO\\s+\"?(\\w+)\"?\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression values(QStringLiteral("^\\s*VALUES\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    // A table with a Later statement needs nothing from the trigger, so its text is not looked at.
    if (!Table.Later.isEmpty())
        return Table.Later;
    const QString text = SchemaBody(Trigger.Lines.join(QLatin1Char('\n')));
    // A trigger may write to several tables; the search goes on until the INSERT whose target is
    // this table.
    for (QRegularExpressionMatch m = upsert.match(text); m.hasMatch(); m = upsert.match(text, m.capturedEnd())) {
        if (m.captured(1).compare(Table.Name, Qt::CaseInsensitive) != 0)
            continue;
        int end = -1;
        // The match ends with the opening bracket, so the column list is read from one character
        // before its end. SchemaBracketed also gives the place after the closing bracket, where
        // VALUES is looked for.
        const QString columns = SchemaBracketed(text, m.capturedEnd() - 1, &end);
        const QRegularExpressionMatch v = end < 0 ? QRegularExpressionMatch() : values.match(text.mid(end));
        // An INSERT fed by a SELECT has no value list to reuse, so no statement comes out of it.
        if (!v.hasMatch())
            break;
        const QString read = SchemaBracketed(text, end + v.capturedEnd() - 1);
        if (read.isEmpty())
            break;
        // A trigger with INSERT INTO T (A, B) VALUES (NEW.X, NEW.Y) gives INSERT INTO T (A, B)
        // SELECT NEW.X, NEW.Y, then Rows, AND and Part. All five texts go in with one arg call, so
        // a "%1" inside one of them is not taken for a place to fill.
        return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 %4 AND %5")
            .arg(Table.Name, columns.simplified(), read.simplified(), Table.Rows, Table.Part);
    }
    // An empty result makes Fill report a failure, while Restore leaves the table unfilled.
    return QString();
}

QList<QStringList> TUpdateModule::Statements(int Version)
{
    // Each inner list is one statement in lines; a failure is told by the first of them. All run
    // in one transaction with the version number last, so the number is stored only together with
    // the objects. UpDateExecute gathers the names made here and MakeSchema leaves them alone, so
    // they are not made twice in one run.
    return {
        {
            QStringLiteral("CREATE OR ALTER procedure GOODS_GET_ID ("),
            QStringLiteral("    IN_SUPPLIERID integer,"),
            QStringLiteral("    IN_GOODSCODE char(50),"),
            QStringLiteral("    IN_MANUFCODE integer)"),
            QStringLiteral("returns ("),
            QStringLiteral("    OUT_GOODSID integer,"),
            QStringLiteral("    OUT_GOODSNAME char(150),"),
            QStringLiteral("    OUT_MANUFNAME char(100))"),
            QStringLiteral("as"),
            QStringLiteral("begin"),
            QStringLiteral("    OUT_GOODSID = -1;"),
            QStringLiteral("    if (IN_MANUFCODE = 0 ) then"),
            QStringLiteral("        begin"),
            QStringLiteral("          SELECT FIRST 1 ID, GOODSNAME,MANUFNAME FROM PRICELIST"),
            QStringLiteral("          WHERE ((SUPPLIERID = :IN_SUPPLIERID) AND (GOODSCODE = :IN_GOODSCODE))"),
            QStringLiteral("          INTO :OUT_GOODSID, :OUT_GOODSNAME, :OUT_MANUFNAME;"),
            QStringLiteral("        end"),
            QStringLiteral("    else"),
            QStringLiteral("        begin"),
            QStringLiteral("          SELECT FIRST 1 ID, GOODSNAME,MANUFNAME FROM PRICELIST"),
            QStringLiteral("          WHERE ((SUPPLIERID = :IN_SUPPLIERID) AND (GOODSCODE = :IN_GOODSCODE) AND "
                           "(MANUFCODE = :IN_MANUFCODE))"),
            QStringLiteral("          INTO :OUT_GOODSID, :OUT_GOODSNAME, :OUT_MANUFNAME;"),
            QStringLiteral("        end"),
            QStringLiteral("  suspend;"),
            QStringLiteral("end"),
        },
        {
            QStringLiteral("CREATE OR ALTER procedure ORDER_NEW1 ("),
            QStringLiteral("    IN_POINTID integer,"),
            QStringLiteral("    IN_SUPPLIERID integer)"),
            QStringLiteral("returns ("),
            QStringLiteral("    OUT_ID integer)"),
            QStringLiteral("as"),
            QStringLiteral("declare variable TMP_DEFCOMMENT char(100);"),
            QStringLiteral("declare variable TMP_HEADERID integer;"),
            QStringLiteral("begin"),
            QStringLiteral("    /* ORDER_SUMMARY */"),
            QStringLiteral("    SELECT FIRST 1 AVALUE FROM sysinfo WHERE (AKEY = 'DEFCOMMENT') INTO :TMP_DEFCOMMENT;"),
            QStringLiteral("    OUT_ID = GEN_ID(GEN_ORDER_SUMMARY_ID,1);"),
            QStringLiteral("    INSERT INTO ORDER_SUMMARY (ID,POINTID,DOCNOM,COMMENT,DOCDATE,DOCTIME)"),
            QStringLiteral("    VALUES (:out_id,:IN_POINTID,0,:TMP_DEFCOMMENT,CURRENT_DATE,CURRENT_TIME);"),
            QStringLiteral("    /* ORDER_HEADER */"),
            QStringLiteral("    TMP_HEADERID = GEN_ID(GEN_ORDER_HEADER_ID, 1)*1000 + IN_SUPPLIERID;"),
            QStringLiteral("    INSERT INTO ORDER_HEADER (ID,ORDERID,SUPPLIERID,STATUSID)"),
            QStringLiteral("    VALUES (:TMP_HEADERID,:OUT_ID,:IN_SUPPLIERID,2);"),
            QStringLiteral("    suspend;"),
            QStringLiteral("end"),
        },
        // As in database/04-procedures.sql: a confirmation without a time leaves the acceptance time empty;
        // only a sent part is confirmed.
        {
            QStringLiteral("CREATE OR ALTER PROCEDURE REFUSALS_NEW ("),
            QStringLiteral("    IN_ORDERDOCNOM INTEGER,"),
            QStringLiteral("    IN_SUPPLIERID  INTEGER,"),
            QStringLiteral("    IN_ACCEPDATE   DATE,"),
            QStringLiteral("    IN_ACCEPTIME   TIME)"),
            QStringLiteral("RETURNS ("),
            QStringLiteral("    OUT_ID INTEGER)"),
            QStringLiteral("AS"),
            QStringLiteral("DECLARE VARIABLE V_ORDERID INTEGER;"),
            QStringLiteral("DECLARE VARIABLE V_POINTID INTEGER;"),
            QStringLiteral("DECLARE VARIABLE V_DATE DATE;"),
            QStringLiteral("DECLARE VARIABLE V_TIME TIME;"),
            QStringLiteral("BEGIN"),
            QStringLiteral("  OUT_ID = 0;"),
            QStringLiteral("  IF (COALESCE(IN_ORDERDOCNOM, 0) <= 0) THEN"),
            QStringLiteral("    EXIT;"),
            QStringLiteral("  /* Only a part that was sent is confirmed: a same-numbered part not sent is passed by. */"),
            QStringLiteral("  SELECT FIRST 1 S.ID, S.POINTID FROM ORDER_SUMMARY S"),
            QStringLiteral("    JOIN ORDER_HEADER H ON H.ORDERID = S.ID AND H.SUPPLIERID = :IN_SUPPLIERID "
                           "AND H.STATUSID >= 3"),
            QStringLiteral("   WHERE S.DOCNOM = :IN_ORDERDOCNOM"),
            QStringLiteral("   ORDER BY S.ID DESC"),
            QStringLiteral("    INTO :V_ORDERID, :V_POINTID;"),
            QStringLiteral("  IF (V_ORDERID IS NULL) THEN"),
            QStringLiteral("    EXIT;"),
            QStringLiteral(""),
            QStringLiteral("  V_DATE = IIF(IN_ACCEPDATE = DATE '1899-12-30', NULL, IN_ACCEPDATE);"),
            QStringLiteral("  V_TIME = IIF(V_DATE IS NULL, NULL, IN_ACCEPTIME);"),
            QStringLiteral("  INSERT INTO REFUSALS_HEADER (DOCNOM, DOCDATE, POINTID, SUPPLIERID)"),
            QStringLiteral("  VALUES (:IN_ORDERDOCNOM, COALESCE(:V_DATE, CURRENT_DATE), :V_POINTID, :IN_SUPPLIERID)"),
            QStringLiteral("  RETURNING ID INTO :OUT_ID;"),
            QStringLiteral(""),
            QStringLiteral("  UPDATE ORDER_HEADER SET"),
            QStringLiteral("      ACCEPTDATE = :V_DATE,"),
            QStringLiteral("      ACCEPTTIME = :V_TIME,"),
            QStringLiteral("      STATUSID = IIF(STATUSID = 3, 4, STATUSID)"),
            QStringLiteral("   WHERE ORDERID = :V_ORDERID AND SUPPLIERID = :IN_SUPPLIERID;"),
            QStringLiteral("END"),
        },
        // As in database/03-triggers.sql: the invoice sum kept line by line (an older body summed the
        // whole invoice at every insert), in kopecks without binary drift.
        {
            QStringLiteral("CREATE OR ALTER TRIGGER NAKL_BODY_AIUD_SUM FOR NAKL_BODY ACTIVE AFTER INSERT OR UPDATE "
                           "OR DELETE POSITION 0 AS"),
            QStringLiteral("BEGIN"),
            QStringLiteral("  IF (INSERTING) THEN"),
            QStringLiteral("    UPDATE NAKL_HEADER H"),
            QStringLiteral("       SET H.NSUM = CAST(ROUND(CAST(COALESCE(H.NSUM, 0) AS NUMERIC(18, 6)), 2)"),
            QStringLiteral("                         + ROUND(CAST(COALESCE(NEW.SUMSNDS, 0) AS NUMERIC(18, 6)), 2) AS "
                           "DOUBLE PRECISION)"),
            QStringLiteral("     WHERE H.ID = NEW.NAKLID;"),
            QStringLiteral("  ELSE IF (UPDATING AND (NEW.SUMSNDS IS DISTINCT FROM OLD.SUMSNDS OR NEW.NAKLID IS "
                           "DISTINCT FROM OLD.NAKLID)) THEN"),
            QStringLiteral("    UPDATE NAKL_HEADER H"),
            QStringLiteral("       SET H.NSUM = (SELECT CAST(COALESCE(SUM(ROUND(CAST(B.SUMSNDS AS NUMERIC(18, 6)), 2)), "
                           "0) AS DOUBLE PRECISION)"),
            QStringLiteral("                       FROM NAKL_BODY B WHERE B.NAKLID = NEW.NAKLID)"),
            QStringLiteral("     WHERE H.ID = NEW.NAKLID;"),
            QStringLiteral("  IF (DELETING OR (UPDATING AND NEW.NAKLID IS DISTINCT FROM OLD.NAKLID)) THEN"),
            QStringLiteral("    UPDATE NAKL_HEADER H"),
            QStringLiteral("       SET H.NSUM = (SELECT CAST(COALESCE(SUM(ROUND(CAST(B.SUMSNDS AS NUMERIC(18, 6)), 2)), "
                           "0) AS DOUBLE PRECISION)"),
            QStringLiteral("                       FROM NAKL_BODY B WHERE B.NAKLID = OLD.NAKLID)"),
            QStringLiteral("     WHERE H.ID = OLD.NAKLID;"),
            QStringLiteral("END"),
        },
        // The version is the program's own number, not outside input.
        {QStringLiteral("UPDATE SYSINFO SET AVALUE = '") + QString::number(Version) +
         QStringLiteral("' WHERE AKEY='DBVERSION'")},
    };
}

QString TUpdateModule::Unmade(const QString &Table)
{
    // The names are stored in capitals. An empty answer means that no failure is noted for the
    // table.
    return UnmadeTables().value(Table.toUpper());
}

void TUpdateModule::ForgetUnmade() { UnmadeTables().clear(); }

QList<QStringList> TUpdateModule::ColumnChanges(const QString &Table, const TSchemaColumn &Column,
                                                const TCatalogue::TColumnState &State)
{
    const TSchemaColumnParts script = SchemaColumnParts(Column);
    // An identity column is left as it is on either side: none of the changes below is tried on
    // it.
    if (script.Identity || State.Identity)
        return {};
    const QString alter = QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 ").arg(Table, Column.Written);
    // Each change is a list of its own and so runs in a transaction of its own. A script's INTEGER
    // DEFAULT 0 NOT NULL against a nullable SMALLINT without a default gives three: TYPE INTEGER,
    // SET DEFAULT 0 and SET NOT NULL.
    QList<QStringList> changes;
    // Types only grow. A narrower or unrelated type in the script leaves the column alone, so no
    // stored value has to be cut or converted with loss.
    if (WiderType(script, State.Type, State.Scale, State.Chars))
        changes << QStringList{alter + QStringLiteral("TYPE ") + script.Type};
    if (DefaultText(script.Default) != DefaultText(State.Default))
        changes << QStringList{alter + (script.Default.isEmpty() ? QStringLiteral("DROP DEFAULT")
                                                                 : QStringLiteral("SET ") + script.Default)};
    if (script.NotNull != State.NotNull)
        changes << QStringList{alter + (script.NotNull ? QStringLiteral("SET NOT NULL") : QStringLiteral("DROP NOT NULL"))};
    return changes;
}

bool TUpdateModule::TCatalogue::Has(const TSchemaObject &Object) const
{
    return Objects[Object.Kind].contains(Object.Name);
}

bool TUpdateModule::TCatalogue::Current(const TSchemaObject &Object) const
{
    if (!Has(Object))
        return false;
    // For the other kinds being there is enough. MakeSchema compares the columns of a table one by
    // one, and Stale judges the derived tables.
    if (Object.Kind != TSchemaObject::Procedure && Object.Kind != TSchemaObject::Trigger)
        return true;
    // The catalogue keeps the body as it was sent, a trigger's from the AS on.
    static const QRegularExpression as(QStringLiteral("^AS\\s"), QRegularExpression::CaseInsensitiveOption);
    const QString statement = Object.Lines.join(QLatin1Char('\n'));
    // Blanks are folded on both sides, so new indentation or line breaks do not remake the object;
    // a change of letter case does.
    if (Objects[Object.Kind].value(Object.Name).simplified().remove(as) != SchemaBody(statement).simplified())
        return false;
    // The body does not contain the parameters, so they are compared apart: the names in their
    // order, inputs first, then outputs.
    if (Object.Kind == TSchemaObject::Procedure)
        return Parameters[0].value(Object.Name) == SchemaParameters(statement, false) &&
               Parameters[1].value(Object.Name) == SchemaParameters(statement, true);
    // The catalogue holds a trigger's table, type, position and state outside its source. A head
    // that could not be parsed is no reason to remake the trigger: its body, already found equal,
    // decides.
    const TTriggerHead head = SchemaTriggerHead(statement);
    return !head.Valid ||
           TriggerHeads.value(Object.Name) == HeadText(head.Relation, head.Type, head.Position, head.Inactive);
}

TUpdateModule::TCatalogue TUpdateModule::ReadCatalogue()
{
    // The place of a query is the kind of object it reads: its rows go into Objects at that index,
    // where Has looks by Kind. The order must therefore match TSchemaObject's kinds. The second
    // column is the source of a trigger or procedure, the table of an index, or nothing.
    static const char *const queries[] = {
        "SELECT RDB$RELATION_NAME, NULL FROM RDB$RELATIONS",
        // The table of an index made by CREATE INDEX (not of a key's).
        "SELECT I.RDB$INDEX_NAME, IIF(C.RDB$CONSTRAINT_NAME IS NULL, I.RDB$RELATION_NAME, NULL) FROM RDB$INDICES I "
        "LEFT JOIN RDB$RELATION_CONSTRAINTS C ON C.RDB$INDEX_NAME = I.RDB$INDEX_NAME",
        "SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS",
        "SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES",
        "SELECT RDB$GENERATOR_NAME, NULL FROM RDB$GENERATORS",
        "SELECT RDB$EXCEPTION_NAME, NULL FROM RDB$EXCEPTIONS",
    };
    TCatalogue catalogue;
    // One transaction on DBModule's write connection serves all the queries, so the catalogue is
    // read between the steps, not while one of them holds that transaction.
    TIBTransactionScope scope(DBModule->IBTransactionWrite);
    TIBQuery q(IBQuery.Database(), IBQuery.Transaction());
    // The system tables pad names with blanks, and the lookups elsewhere compare whole strings.
    // Without the trim no name would be found.
    auto name = [&q](int i) { return q.Fields(i).AsString().trimmed().toUpper(); };
    for (int kind = 0; kind < 6; ++kind) {
        q.SetSQL(QLatin1String(queries[kind]));
        for (q.Open(); !q.Eof(); q.Next())
            catalogue.Objects[kind].insert(name(0), q.Fields(1).AsString());
        q.Close();
    }
    // In the order of their positions: Stale compares the whole list, so a moved column counts as
    // a difference as well as an absent one.
    q.SetSQL(QStringLiteral("SELECT RDB$RELATION_NAME, RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
                            "ORDER BY RDB$RELATION_NAME, RDB$FIELD_POSITION"));
    for (q.Open(); !q.Eof(); q.Next())
        catalogue.Columns[name(0)] << q.Fields(1).AsString().trimmed();
    q.Close();
    q.SetSQL(QStringLiteral("SELECT RDB$RELATION_NAME, RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$DESCRIPTION IS NOT NULL"));
    for (q.Open(); !q.Eof(); q.Next())
        catalogue.Comments.insert(name(0), q.Fields(1).AsString());
    q.Close();
    // Column comments share the hash with table comments. The dot in TABLE.COLUMN keeps their keys
    // apart.
    q.SetSQL(QStringLiteral("SELECT RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$DESCRIPTION FROM RDB$RELATION_FIELDS "
                            "WHERE RDB$DESCRIPTION IS NOT NULL"));
    for (q.Open(); !q.Eof(); q.Next())
        catalogue.Comments.insert(name(0) + QLatin1Char('.') + q.Fields(1).AsString().trimmed(), q.Fields(2).AsString());
    q.Close();
    q.SetSQL(QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
                            "RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS"));
    for (q.Open(); !q.Eof(); q.Next())
        catalogue.TriggerHeads.insert(name(0), HeadText(name(1), q.Fields(2).AsInteger(), q.Fields(3).AsInteger(),
                                                        q.Fields(4).AsInteger() != 0));
    q.Close();
    // Type 0 is an input and goes to the first list, the rest are outputs and go to the second.
    // The numbering within each keeps the order that Current compares.
    q.SetSQL(QStringLiteral("SELECT RDB$PROCEDURE_NAME, RDB$PARAMETER_TYPE, RDB$PARAMETER_NAME FROM RDB$PROCEDURE_PARAMETERS "
                            "ORDER BY RDB$PROCEDURE_NAME, RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER"));
    for (q.Open(); !q.Eof(); q.Next())
        catalogue.Parameters[q.Fields(1).AsInteger() == 0 ? 0 : 1][name(0)] << q.Fields(2).AsString().trimmed();
    q.Close();
    q.SetSQL(QStringLiteral("SELECT R.RDB$RELATION_NAME, R.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$FIELD_SCALE, "
                            "F.RDB$CHARACTER_LENGTH, R.RDB$NULL_FLAG, R.RDB$DEFAULT_SOURCE, R.RDB$IDENTITY_TYPE "
                            "FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE"));
    // The values go in by the order of TColumnState's members, not of the query: the null flag
    // (5), then the identity type (7), then the default (6). A new member or query column has to
    // keep this mapping.
    for (q.Open(); !q.Eof(); q.Next())
        catalogue.ColumnStates.insert(name(0) + QLatin1Char('.') + q.Fields(1).AsString().trimmed(),
                                      {q.Fields(2).AsInteger(), q.Fields(3).AsInteger(), q.Fields(4).AsInteger(),
                                       q.Fields(5).AsInteger() == 1, !q.Fields(7).IsNull(),
                                       q.Fields(6).AsString().trimmed()});
    q.Close();
    q.SetSQL(QStringLiteral("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_INACTIVE = 1"));
    for (q.Open(); !q.Eof(); q.Next())
        catalogue.InactiveIndexes.insert(name(0));
    q.Close();
    scope.Commit();
    return catalogue;
}

int TUpdateModule::LockSchema(TIBTransaction &Lock)
{
    TIBQuery q(IBQuery.Database(), &Lock);
    // WITH LOCK holds the version row for as long as Lock's transaction lives. That transaction is
    // left open on return, and the caller ends it with the version step or a rollback.
    q.SetSQL(QStringLiteral("SELECT AVALUE FROM SYSINFO WHERE AKEY = 'DBVERSION' WITH LOCK"));
    for (;;) {
        Lock.StartTransaction();
        try {
            q.Open();
            bool number = false;
            // No row, or a value that is not a number, reads as version 0.
            const int version = q.Eof() ? 0 : q.Fields(0).AsString().trimmed().toInt(&number);
            q.Close();
            return number ? version : 0;
        } catch (const EIBError &e) {
            // The failed try is closed and rolled back in full, because the next round starts the
            // transaction anew. The new one also sees the version the other workstation has stored
            // meanwhile.
            q.Close();
            TIBTransactionScope::RollbackQuietly(Lock);
            // Only a row held by someone else is waited for; any other error goes up to the
            // caller. The number of tries has no bound.
            if (!e.IsLockConflict() && !e.HasGDSCode(isc_lock_timeout))
                throw;
        }
        // Another workstation brings the database up to date: this one waits for it with its window painted
        // (never inside the engine's lock wait) and tries again.
        if (OnProgress)
            OnProgress(0, 0);
        PumpEventsFor(250);
    }
}

bool TUpdateModule::UpDateExecute()
{
    if (!DBModule || !GlobalVars || !DBModule->IsConnected())
        return false;
    // Only a database at this version or the one before is touched. For version 12, one at 11 gets
    // the schema and the version step, one at 12 has its schema checked, and one at 10 or 13 is
    // left alone with the result false.
    const int version = GlobalVars->Version;
    int dbVersion = DBModule->GetDBVersion();
    if (dbVersion != version - 1 && dbVersion != version)
        return false;
    // Tried without waiting, so that the window is painted between the tries.
    TIBTransaction lock(IBQuery.Database(), {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                             QStringLiteral("nowait")});
    // Read again under the lock: another workstation may have finished the same step since the
    // first read. The first read spares a database of an unsuitable version the lock.
    dbVersion = LockSchema(lock);
    if (dbVersion != version - 1 && dbVersion != version)
        return false;
    const bool behind = dbVersion == version - 1;

    // The version step makes its own objects in its transaction, with the version.
    QSet<QString> skip;
    // The names these statements make are left out of MakeSchema, which would otherwise make them
    // before the version step does. With the version already reached, nothing is skipped and they
    // are checked like the rest.
    if (behind)
        for (const QStringList &lines : Statements(version)) {
            const QList<TSchemaStatement> s = ParseSchemaScript(lines.join(QLatin1Char('\n')));
            if (!s.isEmpty())
                skip.insert(s.first().Name);
        }
    QList<TFailure> failures;
    // The order counts. The restoring needs the failures and rebuilds MakeSchema noted, and the
    // version step looks at the failures of all steps before it: one failure keeps the old number,
    // so the next run tries again.
    MakeSchema(skip, failures);
    RestoreFailedRebuilds(failures);
    DropRetiredConstraints(failures);
    SetPageBuffers();
    QString versionFailure;
    // The version row is the lock: the version step ends the lock's transaction.
    if (behind && failures.isEmpty() && !RunStatements(Statements(version), &versionFailure, &lock))
        failures << TFailure{QString(), versionFailure};
    // Frees the version row when the version step did not run. Workstations waiting in LockSchema
    // get no further until the lock's transaction ends.
    TIBTransactionScope::RollbackQuietly(lock);
    if (failures.isEmpty()) {
        // Only a real change of version counts as news, not a repair of the schema at the same
        // version.
        if (behind)
            GlobalVars->ShowNews = true;
        return true;
    }
    // An empty name marks the version step. It runs only when nothing else failed, so its failure
    // is alone in the list.
    if (failures.first().Name.isEmpty()) {
        // The statement and the engine's words after a Russian reading.
        ReportFailure(
            QStringLiteral("Не удалось обновить базу данных до версии %1, команда не выполнена:\r\n").arg(version) +
            failures.first().Text);
        return false;
    }
    // All names are listed, but only the first texts: 13 failures give 13 names, 10 texts and "...
    // и ещё 3".
    QStringList names, told;
    for (const TFailure &f : failures) {
        names << f.Name;
        if (told.size() < ToldFailures)
            told << f.Text;
    }
    if (failures.size() > told.size())
        told << QStringLiteral("... и ещё %1").arg(failures.size() - told.size());
    ReportFailure(QStringLiteral("Не удалось обновить структуру базы данных (") + names.join(QStringLiteral(", ")) +
                  QStringLiteral(").\r\n") + told.join(QStringLiteral("\r\n")));
    return false;
}

bool TUpdateModule::Stale(const TSchemaObject &Table, const QList<TSchemaObject> &Needed, const TCatalogue &Catalogue) const
{
    // A table that is not there is not stale: it is made as an absent object, with nothing to drop
    // first.
    if (!Table.Derived || !Catalogue.Has(Table))
        return false;
    QStringList columns;
    for (const TSchemaColumn &c : SchemaTableColumns(Table.Lines.join(QLatin1Char('\n'))))
        columns << c.Name;
    // Names and order must both agree. A derived table holds nothing of its own, so it is made
    // anew rather than altered column by column.
    if (Catalogue.Columns.value(Table.Name) != columns)
        return true;
    // Fill writes the mark together with the rows, so a fill cut short leaves a difference here.
    // Changing the table's COMMENT in the scripts has the same effect and is the way to have its
    // rows computed again.
    if (Catalogue.Comments.value(Table.Name) != Table.Mark)
        return true;
    // A trigger that fills another derived table (one on this table's rows) leaves this one's rows as they are.
    for (const TSchemaObject &o : Needed)
        if (o.Kind == TSchemaObject::Trigger && (o.Fills.isEmpty() || o.Fills == Table.Name) && Mentions(o.Lines, Table.Name) &&
            !Catalogue.Current(o))
            return true;
    return false;
}

void TUpdateModule::MakeSchema(const QSet<QString> &Skip, QList<TFailure> &Failures)
{
    const QList<TSchemaObject> needed = NeededObjects();
    TCatalogue catalogue = ReadCatalogue();
    UnmadeTables().clear();
    // Objects left alone at this start: those of a derived table that could not be made anew.
    QSet<QString> held;
    QHash<QString, QString> heldWhy; // an object held: why its table could not be made anew
    // Takes the whole set of a table out of this run: the steps pass over held names, so no new
    // trigger or index is made for a table left in its old shape.
    auto hold = [&](const TRebuild &Rebuild, const QString &Failure) {
        for (const QString &name : Rebuild.Set) {
            held.insert(name);
            heldWhy.insert(name, Failure);
        }
        UnmadeTables().insert(Rebuild.Table, Failure);
        Failures << TFailure{Rebuild.Set.join(QStringLiteral(", ")), Failure};
    };
    FRebuilt.clear();
    // First pass, the derived tables only. An outdated one is dropped here with its set, and the
    // steps below then make those objects like any others the catalogue does not have.
    for (const TSchemaObject &o : needed) {
        if (!o.Derived)
            continue;
        const QStringList set = RebuildSet(o, needed);
        // Filled with the table and its set at once, so that hold can name them even if the
        // reading of the previous objects throws.
        TRebuild rebuild{o.Name, set, {}, {}};
        // A table that shares objects with one held (its trigger on that table, say) is held with it.
        if (const auto shared = std::find_if(set.begin(), set.end(), [&](const QString &name) { return held.contains(name); });
            shared != set.end()) {
            // One cause is told once: the failure with the same text gets the new names added,
            // instead of a second entry with the same words.
            const QString why = heldWhy.value(*shared);
            for (TFailure &f : Failures)
                if (f.Text == why)
                    for (const QString &name : set)
                        if (!held.contains(name))
                            f.Name += QStringLiteral(", ") + name;
            for (const QString &name : set) {
                held.insert(name);
                heldWhy.insert(name, why);
            }
            UnmadeTables().insert(o.Name, why);
            continue;
        }
        if (!Stale(o, needed, catalogue))
            continue;
        // Looked for before anything is dropped: what the program did not make stays, and so does the table.
        QStringList blockers;
        QString failure;
        try {
            blockers = Blockers(set, needed, catalogue);
        } catch (const std::exception &e) {
            failure = DBErrorText(e);
        }
        if (!blockers.isEmpty())
            failure = QStringLiteral("Таблица %1 не обновлена: от неё зависят объекты, созданные не программой: %2. "
                                     "Удалите их, и при следующем запуске программа обновит таблицу.")
                          .arg(o.Name, blockers.join(QStringLiteral(", ")));
        if (failure.isEmpty()) {
            try {
                // The old definitions are read before the drop, since they exist only in the
                // database; after it there would be nothing to restore from.
                rebuild = Previous(o, set, catalogue);
            } catch (const std::exception &e) {
                failure = DBErrorText(e);
            }
        }
        if (failure.isEmpty()) {
            if (DropOlder(set, needed, catalogue, &failure)) {
                // Noted only when the drop went through. RestoreFailedRebuilds comes back to it if
                // one of the new objects fails.
                FRebuilt << rebuild;
                // The next table's set may share objects with this one's, gone now.
                catalogue = ReadCatalogue();
                continue;
            }
            // What went is made again.
            QString restored;
            // A drop that stopped halfway has made nothing new, so only what went has to be put
            // back.
            failure += Restore(rebuild, needed, false, &restored)
                           ? QStringLiteral("\r\nПрежние объекты восстановлены.")
                           : QStringLiteral("\r\nПрежние объекты не восстановлены: ") + restored;
        }
        hold(rebuild, failure);
    }
    DropRetiredIndexes(needed, catalogue, held);
    // The failures so far have had their restoring already. RestoreFailedRebuilds starts its
    // search at this index, so that it handles only what the steps add.
    FStepFailures = int(Failures.size());

    // The steps: a table's missing columns, an existing column's changes, an inactive index to make
    // active, or an object to make; a trigger that fills a table, with one step for each part of the fill.
    struct TStep {
        // Points into needed, which must stay unchanged while the steps exist; null in the step of
        // a derived column, which has no object of its own.
        const TSchemaObject *Object;
        QList<TSchemaColumn> Columns;
        QString Fill;
        int Parts = 0;
        QString Name{};                 // of the changes
        QList<QStringList> Statements{}; // changes, each in a transaction of its own
        const TDerivedColumn *Column = nullptr; // a derived column to fill
    };
    QList<TStep> steps;
    int count = 0;
    for (const TSchemaObject &o : needed) {
        if (Skip.contains(o.Name) || held.contains(o.Name))
            continue;
        // A table that is there is only brought into line, column by column. One dropped by the
        // first pass is absent from the catalogue read after the drop, so it goes on to be
        // created.
        if (o.Kind == TSchemaObject::Table && catalogue.Has(o)) {
            QList<TSchemaColumn> missing;
            const QStringList present = catalogue.Columns.value(o.Name);
            for (const TSchemaColumn &c : SchemaTableColumns(o.Lines.join(QLatin1Char('\n')))) {
                if (!present.contains(c.Name)) {
                    missing << c;
                    continue;
                }
                const QList<QStringList> changes =
                    ColumnChanges(o.Name, c, catalogue.ColumnStates.value(o.Name + QLatin1Char('.') + c.Name));
                if (!changes.isEmpty()) {
                    // One step for each differing column, with its own name, so that a refusal
                    // tells which column it was.
                    steps << TStep{&o, {}, {}, 0, o.Name + QLatin1Char('.') + c.Name, changes};
                    ++count;
                }
            }
            if (!missing.isEmpty()) {
                // All absent columns of a table go into one step and one transaction: they are
                // added together or not at all.
                steps << TStep{&o, missing, {}, {}};
                ++count;
            }
            continue;
        }
        if (o.Kind == TSchemaObject::Index && catalogue.Has(o) && catalogue.InactiveIndexes.contains(o.Name)) {
            steps << TStep{&o, {}, {}, 0, o.Name, {{QStringLiteral("ALTER INDEX %1 ACTIVE").arg(o.Name)}}};
            ++count;
            continue;
        }
        if (catalogue.Current(o))
            continue;
        TStep step{&o, {}, {}, {}};
        if (!o.Fills.isEmpty()) {
            const auto table = std::find_if(needed.begin(), needed.end(), [&](const TSchemaObject &t) { return t.Name == o.Fills; });
            // The fill belongs to the trigger's step, since it is made from the trigger's text and
            // must wait until the trigger is there.
            if (table != needed.end()) {
                step.Fill = FillStatement(*table, o);
                // How many parts the fill will take, for the progress; the fill reads its keys again.
                step.Parts = PartCount(*table);
            }
        }
        // One for the object and one for each part: a trigger that fills a table for 24 suppliers
        // counts as 25.
        count += 1 + step.Parts;
        steps << step;
    }
    // A derived column is filled after the objects that keep it are made.
    static const QList<TDerivedColumn> columns = DerivedColumns();
    for (const TDerivedColumn &c : columns) {
        const QString name = c.Table + QLatin1Char('.') + c.Column;
        bool fill = catalogue.Comments.value(name) != c.Mark;
        // The catalogue is the one read before the steps, so an object about to be made in this
        // run still counts as not current. The rows changed while it was absent are what the fill
        // puts right.
        for (const TSchemaObject &o : needed)
            if (c.KeptBy.contains(o.Name) && !catalogue.Current(o))
                fill = true;
        if (fill && !Skip.contains(c.Table) && !held.contains(c.Table)) {
            steps << TStep{nullptr, {}, {}, 0, name, {}, &c};
            ++count;
        }
    }
    if (steps.isEmpty())
        return;

    // Filling the search table and indexing it take a while at a pharmacy's scale: every step is shown.
    TThrottledProgress progress(OnProgress, 0);
    progress.Start(count);
    int done = 0;
    for (const TStep &step : steps) {
        QString failure;
        if (step.Column) {
            // The values with their mark: a fill cut short leaves the column unmarked.
            const QString mark = step.Column->Mark.isEmpty() ? QStringLiteral("NULL")
                                                             : TIBExtract::SqlLiteral(step.Column->Mark);
            // Two statements in one transaction: if the comment is refused, the values are undone
            // too, and the next run fills the column again.
            if (!RunStatements({{step.Column->Fill}, {QStringLiteral("COMMENT ON COLUMN %1 IS %2").arg(step.Name, mark)}},
                               &failure))
                Failures << TFailure{step.Name, failure};
            progress.Step(++done);
            continue;
        }
        const TSchemaObject &o = *step.Object;
        if (!step.Statements.isEmpty()) {
            // Each change on its own: one the engine refuses leaves the others made.
            QStringList refused;
            for (const QStringList &statement : step.Statements)
                if (!RunStatements({statement}, &failure))
                    refused << failure;
            if (!refused.isEmpty())
                Failures << TFailure{step.Name, refused.join(QStringLiteral("\r\n"))};
            progress.Step(++done);
            continue;
        }
        if (!step.Columns.isEmpty()) {
            // Added with the script's definitions, each at its place among the columns.
            const QList<TSchemaColumn> all = SchemaTableColumns(o.Lines.join(QLatin1Char('\n')));
            QList<QStringList> statements;
            QStringList names;
            for (const TSchemaColumn &c : step.Columns) {
                // Positions count from 1 in the script's list. ADD puts a column at the end, so it
                // is moved at once. With A and D present and B and C absent, B goes to 2 and then
                // C to 3; the order of the script makes each place right when it is used.
                const int position = int(std::find_if(all.begin(), all.end(), [&](const TSchemaColumn &a) {
                                             return a.Name == c.Name;
                                         }) - all.begin()) + 1;
                statements << QStringList{QStringLiteral("ALTER TABLE %1 ADD %2").arg(o.Name, c.Definition)}
                           << QStringList{QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 POSITION %3").arg(o.Name, c.Written).arg(position)};
                names << o.Name + QLatin1Char('.') + c.Name;
            }
            if (!RunStatements(statements, &failure))
                Failures << TFailure{names.join(QStringLiteral(", ")), failure};
            progress.Step(++done);
            continue;
        }
        bool made = RunStatements({MakingLines(o, catalogue.Has(o))}, &failure);
        if (!made) {
            // Another workstation of an older build may have made it meanwhile.
            const TCatalogue now = ReadCatalogue();
            made = now.Current(o);
            if (!made)
                Failures << TFailure{o.Name, failure};
        }
        progress.Step(++done);
        if (!o.Fills.isEmpty()) {
            // The fill gets this number as its end, so it cannot run into the count of later steps
            // even if it finds more parts than were counted.
            const int last = done + step.Parts;
            const auto table = std::find_if(needed.begin(), needed.end(), [&](const TSchemaObject &t) { return t.Name == o.Fills; });
            // Without the trigger the table is not filled; the next start makes it anew.
            if (made && table != needed.end() && !Fill(*table, step.Fill, progress, done, last, &failure))
                Failures << TFailure{o.Fills, failure};
            // Parts not filled count as passed.
            if (done != last)
                progress.Step(done = last);
        }
    }
    progress.Finish();
}

void TUpdateModule::RestoreFailedRebuilds(QList<TFailure> &Failures)
{
    // Made anew, because the objects hold the order in which Restore drops and makes things.
    const QList<TSchemaObject> needed = NeededObjects();
    for (const TRebuild &rebuild : std::as_const(FRebuilt)) {
        // A failure belongs to this rebuild when one of its names is in the set. A name may be a
        // list with commas or a TABLE.COLUMN; the part before the dot is the object, so
        // "ORDER_BODY.GOODSNAMEUP" is looked up as ORDER_BODY.
        auto failed = std::find_if(Failures.begin() + FStepFailures, Failures.end(), [&](const TFailure &f) {
            for (const QString &name : f.Name.split(QStringLiteral(", ")))
                if (rebuild.Set.contains(name.section(QLatin1Char('.'), 0, 0)))
                    return true;
            return false;
        });
        // No failure touches the set: the new table and its objects stand.
        if (failed == Failures.end())
            continue;
        QString restored;
        // The new objects made before the failure are dropped first, for they hold the names the
        // previous ones need. The outcome is added to the failure's own text, so the user reads
        // cause and result together.
        failed->Text += Restore(rebuild, needed, true, &restored)
                            ? QStringLiteral("\r\nПрежние объекты восстановлены.")
                            : QStringLiteral("\r\nПрежние объекты не восстановлены: ") + restored;
        UnmadeTables().insert(rebuild.Table, failed->Text);
    }
    // These definitions serve one run only: kept longer, they could bring back a state that is no
    // longer the previous one.
    FRebuilt.clear();
}

int TUpdateModule::PartCount(const TSchemaObject &Table)
{
    try {
        const std::vector<QVariantMap> keys = DBModule->ReadRows(Table.PartKeys, {}, "PartKeys");
        return int(keys.size());
    } catch (const std::exception &) {
        // Zero parts only makes the progress coarser.
        return 0; // the fill tells it
    }
}

bool TUpdateModule::Fill(const TSchemaObject &Table, const QString &Statement, TThrottledProgress &Progress, int &Done,
                         int Last, QString *Failure)
{
    TIBTransactionScope scope(DBModule->IBTransactionWrite);
    // Names the statement under way; the handler puts its first line before the engine's words, so
    // it is set anew before each step.
    QString current = QStringLiteral("DELETE FROM ") + Table.Name;
    try {
        // Thrown here to take the same way as an error of the engine: rolled back, and told in
        // Failure.
        if (Statement.isEmpty())
            throw EIBError(QStringLiteral("Не найдено заполнение таблицы ") + Table.Name);
        // A query of its own, since the statement has the parameter :PART, which IBQuery does not
        // look for.
        TIBQuery q(IBQuery.Database(), IBQuery.Transaction());
        // The trigger is in place before the fill, so it may have written rows already. They go
        // first, or the fill would insert them a second time.
        q.SetSQL(current);
        q.ExecSQL();
        for (const QString &cleared : Table.Clears) {
            current = QStringLiteral("DELETE FROM ") + cleared;
            q.SetSQL(current);
            q.ExecSQL();
        }
        // The keys as this transaction sees them: a part added since the count is filled too.
        current = Table.PartKeys;
        // All keys are read before the first insert, because the same query object then runs the
        // statement for each of them.
        QVariantList keys;
        q.SetSQL(current);
        for (q.Open(); !q.Eof(); q.Next())
            keys << q.Fields(0).Value();
        q.Close();
        current = Statement;
        q.SetSQL(Statement);
        for (const QVariant &key : keys) {
            q.ParamByName(QStringLiteral("PART")).SetValue(key);
            q.ExecSQL();
            // The parts were counted earlier: with 24 counted and 25 found, the last one is filled
            // without moving the progress.
            if (Done < Last)
                Progress.Step(++Done);
        }
        // The mark goes with the rows: a fill cut short leaves the table unmarked.
        current = QStringLiteral("COMMENT ON TABLE ") + Table.Name;
        // Through IBQuery, where a colon in the mark's text is not taken for a parameter. It works
        // in the same transaction as q, which is what binds the mark to the rows.
        IBQuery.SetSQL(QStringLiteral("COMMENT ON TABLE %1 IS %2")
                           .arg(Table.Name, Table.Mark.isEmpty() ? QStringLiteral("NULL") : TIBExtract::SqlLiteral(Table.Mark)));
        IBQuery.ExecSQL();
        IBQuery.SetSQL(QString());
        scope.Commit();
    } catch (const std::exception &e) {
        IBQuery.SetSQL(QString());
        // Takes back the deletes, the rows and the mark together, so the table is as it was before
        // the call.
        TIBTransactionScope::RollbackQuietly(scope.Transaction());
        *Failure = current.section(QLatin1Char('\n'), 0, 0) + QStringLiteral("...\r\n") + DBErrorText(e);
        return false;
    }
    return true;
}

QStringList TUpdateModule::RebuildSet(const TSchemaObject &Table, const QList<TSchemaObject> &Needed)
{
    QStringList set{Table.Name};
    // Repeated until a pass adds nothing. An object joins when its text mentions a member of the
    // set, so a trigger that calls a procedure reading the table comes in through the procedure.
    // One that stands before the object it mentions joins on the next pass. What the members
    // themselves mention does not join.
    for (bool grown = true; grown;) {
        grown = false;
        for (const TSchemaObject &o : Needed) {
            if (set.contains(o.Name))
                continue;
            if (std::any_of(set.begin(), set.end(), [&](const QString &name) { return Mentions(o.Lines, name); })) {
                set << o.Name;
                grown = true;
            }
        }
    }
    return set;
}

QString TUpdateModule::OwnIndexPrefix(const QString &Table, const QList<TSchemaObject> &Needed)
{
    static const QRegularExpression indexOn(QStringLiteral("\\sON\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption);
    QString prefix;
    bool first = true;
    for (const TSchemaObject &o : Needed) {
        if (o.Kind != TSchemaObject::Index ||
            indexOn.match(o.Lines.join(QLatin1Char(' '))).captured(1).compare(Table, Qt::CaseInsensitive) != 0)
            continue;
        if (first) {
            prefix = o.Name;
            first = false;
        }
        // The start that all index names of the table share. With IX_T_NAME and IX_T_NUM it is
        // "IX_T_N", cut back to the last underscore on return: "IX_T_". A table without indexes,
        // or names without an underscore, give an empty prefix, which both callers take as
        // unknown.
        int same = 0;
        while (same < prefix.size() && same < o.Name.size() && prefix[same] == o.Name[same])
            ++same;
        prefix.truncate(same);
    }
    // Up to a whole word of the names.
    return prefix.left(prefix.lastIndexOf(QLatin1Char('_')) + 1);
}

QStringList TUpdateModule::Blockers(const QStringList &Set, const QList<TSchemaObject> &Needed, const TCatalogue &Catalogue)
{
    QStringList blockers;
    // An object may use several columns of the set and come back in more than one row; it is named
    // once.
    auto add = [&blockers](const QString &Text) {
        if (!blockers.contains(Text))
            blockers << Text;
    };
    TIBTransactionScope scope(DBModule->IBTransactionWrite);
    TIBQuery uses(IBQuery.Database(), IBQuery.Transaction());
    // What uses an object of the set: a view, a trigger (a check of a table's is its constraint), a
    // procedure, a function, a package, a computed column.
    uses.SetSQL(QStringLiteral(
        "SELECT DISTINCT D.RDB$DEPENDENT_NAME, D.RDB$DEPENDENT_TYPE, C.RDB$CONSTRAINT_NAME, F.RDB$RELATION_NAME, "
        "F.RDB$FIELD_NAME FROM RDB$DEPENDENCIES D "
        "LEFT JOIN RDB$CHECK_CONSTRAINTS C ON D.RDB$DEPENDENT_TYPE = 2 AND C.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME "
        "LEFT JOIN RDB$RELATION_FIELDS F ON D.RDB$DEPENDENT_TYPE = 3 AND F.RDB$FIELD_SOURCE = D.RDB$DEPENDENT_NAME "
        "WHERE D.RDB$DEPENDED_ON_NAME = :NAME"));
    TIBQuery keys(IBQuery.Database(), IBQuery.Transaction());
    // Keys of other tables that refer to a table of the set.
    keys.SetSQL(QStringLiteral("SELECT C.RDB$CONSTRAINT_NAME, C.RDB$RELATION_NAME FROM RDB$REF_CONSTRAINTS R "
                               "JOIN RDB$RELATION_CONSTRAINTS C ON C.RDB$CONSTRAINT_NAME = R.RDB$CONSTRAINT_NAME "
                               "JOIN RDB$RELATION_CONSTRAINTS U ON U.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ "
                               "WHERE U.RDB$RELATION_NAME = :NAME"));
    TIBQuery indexes(IBQuery.Database(), IBQuery.Transaction());
    // Indexes of a table of the set, besides its keys'.
    indexes.SetSQL(QStringLiteral("SELECT I.RDB$INDEX_NAME FROM RDB$INDICES I LEFT JOIN RDB$RELATION_CONSTRAINTS C ON "
                                  "C.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE I.RDB$RELATION_NAME = :NAME AND "
                                  "C.RDB$CONSTRAINT_NAME IS NULL"));
    auto name = [](TIBQuery &q, int i) { return q.Fields(i).AsString().trimmed(); };
    for (const QString &object : Set) {
        uses.ParamByName(QStringLiteral("NAME")).SetValue(object);
        for (uses.Open(); !uses.Eof(); uses.Next()) {
            const QString dependent = name(uses, 0);
            // What is in the set is dropped and made again with the table, so it does not stand in
            // the way.
            if (Set.contains(dependent.toUpper()))
                continue;
            switch (uses.Fields(1).AsInteger()) {
            case 1: add(QStringLiteral("представление ") + dependent); break;
            case 2:
                // The engine keeps a check constraint as triggers. The user can remove only the
                // constraint, so that is the name to tell.
                add(uses.Fields(2).IsNull() ? QStringLiteral("триггер ") + dependent
                                            : QStringLiteral("ограничение ") + name(uses, 2));
                break;
            case 3: add(QStringLiteral("вычисляемый столбец ") + name(uses, 3) + QLatin1Char('.') + name(uses, 4)); break;
            case 5: add(QStringLiteral("процедура ") + dependent); break;
            case 15: add(QStringLiteral("функция ") + dependent); break;
            case 18:
            case 19: add(QStringLiteral("пакет ") + dependent); break;
            default: add(QStringLiteral("объект ") + dependent); break;
            }
        }
        uses.Close();
        // Only a table can have keys referring to it or indexes; for procedures and triggers the
        // dependencies above are all there is.
        if (Catalogue.Objects[TSchemaObject::Table].contains(object)) {
            keys.ParamByName(QStringLiteral("NAME")).SetValue(object);
            for (keys.Open(); !keys.Eof(); keys.Next())
                if (!Set.contains(name(keys, 1)))
                    add(QStringLiteral("внешний ключ ") + name(keys, 0) + QStringLiteral(" таблицы ") + name(keys, 1));
            keys.Close();
            // An index with the program's own prefix that the scripts no longer name is an old one
            // of the program, not someone else's, and may go with the table. With no prefix known,
            // every index outside the set counts as foreign.
            const QString own = OwnIndexPrefix(object, Needed);
            indexes.ParamByName(QStringLiteral("NAME")).SetValue(object);
            for (indexes.Open(); !indexes.Eof(); indexes.Next()) {
                const QString index = name(indexes, 0);
                if (!Set.contains(index) && (own.isEmpty() || !index.startsWith(own)))
                    add(QStringLiteral("индекс ") + index);
            }
            indexes.Close();
        }
    }
    scope.Commit();
    return blockers;
}

TUpdateModule::TRebuild TUpdateModule::Previous(const TSchemaObject &Table, const QStringList &Set, const TCatalogue &Catalogue)
{
    // The old mark goes along, so that a restored table carries it and not the new one: it then
    // still differs from the script, and a later run tries the rebuild again.
    TRebuild rebuild{Table.Name, Set, {}, Catalogue.Comments.value(Table.Name)};
    TIBTransactionScope scope(DBModule->IBTransactionWrite);
    // Writes the definitions out of the live database, which may be of an older shape than the
    // scripts; the script's text would not bring that shape back.
    TIBExtract extract(IBQuery.Database(), IBQuery.Transaction());
    // Tables first, then the procedures, then the triggers that may call them.
    QList<QPair<QString, QStringList>> procedures, triggers;
    // Members of the set that the catalogue does not have are passed over. An index gets no entry
    // of its own.
    for (const QString &name : Set) {
        if (Catalogue.Objects[TSchemaObject::Table].contains(name))
            rebuild.Previous << qMakePair(name, extract.TableStatements(name));
        else if (Catalogue.Objects[TSchemaObject::Procedure].contains(name))
            procedures << qMakePair(name, QStringList{extract.ProcedureStatement(name)});
        else if (Catalogue.Objects[TSchemaObject::Trigger].contains(name))
            triggers << qMakePair(name, QStringList{extract.TriggerStatement(name)});
    }
    rebuild.Previous << procedures << triggers;
    scope.Commit();
    return rebuild;
}

bool TUpdateModule::DropOlder(const QStringList &Set, const QList<TSchemaObject> &Needed, const TCatalogue &Catalogue,
                              QString *Failure)
{
    QList<QStringList> drops, tables;
    // The list is in the order of making, so backwards a dependent object goes before what it
    // uses. Tables are collected apart and go after all triggers and procedures. An index needs no
    // statement, as the engine drops it with its table.
    for (auto o = Needed.crbegin(); o != Needed.crend(); ++o) {
        if (!Set.contains(o->Name) || !Catalogue.Has(*o))
            continue;
        if (o->Kind == TSchemaObject::Trigger)
            drops << QStringList{QStringLiteral("DROP TRIGGER ") + o->Name};
        else if (o->Kind == TSchemaObject::Procedure)
            drops << QStringList{QStringLiteral("DROP PROCEDURE ") + o->Name};
        else if (o->Kind == TSchemaObject::Table)
            tables << QStringList{QStringLiteral("DROP TABLE ") + o->Name};
    }
    // Each in its own transaction: a table goes once nothing refers to it any more.
    for (const QStringList &drop : drops + tables)
        if (!RunStatements({drop}, Failure))
            return false;
    return true;
}

bool TUpdateModule::Restore(const TRebuild &Rebuild, const QList<TSchemaObject> &Needed, bool DropMade, QString *Failure)
{
    // The catalogue is read anew, since the steps have made objects since the caller's copy.
    if (DropMade && !DropOlder(Rebuild.Set, Needed, ReadCatalogue(), Failure))
        return false;
    // The previous objects that are not there, each statement in a transaction of its own; one that
    // needs an object made after it is tried again.
    const TCatalogue present = ReadCatalogue();
    QStringList left, remade;
    for (const auto &[name, statements] : Rebuild.Previous) {
        // An object of this name, of whatever kind, is left as it is. After a drop that stopped
        // halfway, these are the ones that did not go.
        if (std::any_of(std::begin(present.Objects), std::end(present.Objects),
                        [&name](const QHash<QString, QString> &kind) { return kind.contains(name); }))
            continue;
        for (const QString &statement : statements)
            if (!statement.isEmpty())
                left << statement;
        remade << name;
    }
    // Rounds over what is left: if P needs Q and stands before it, the first round makes Q and the
    // second P. A round that makes nothing ends the work, so the loop cannot run for ever. Failure
    // may keep the text of a try that later succeeded; it counts only when the result is false.
    while (!left.isEmpty()) {
        bool progress = false;
        for (auto it = left.begin(); it != left.end();) {
            // Split into lines so that a failure quotes the statement's first line, not the whole
            // of it.
            if (RunStatements({it->split(QLatin1Char('\n'))}, Failure)) {
                it = left.erase(it);
                progress = true;
            } else {
                ++it;
            }
        }
        if (!progress)
            return false;
    }
    // A derived table made again is filled by its previous trigger, with its previous mark.
    for (const TSchemaObject &table : Needed) {
        if (!table.Derived || !remade.contains(table.Name))
            continue;
        // The trigger is found through today's Fills, but its text is taken from the previous
        // definitions: that text has the columns of the table as it was.
        for (const TSchemaObject &trigger : Needed) {
            const auto previous = std::find_if(Rebuild.Previous.begin(), Rebuild.Previous.end(),
                                               [&](const auto &p) { return p.first == trigger.Name; });
            if (trigger.Fills != table.Name || previous == Rebuild.Previous.end() || previous->second.isEmpty())
                continue;
            // A copy with the old mark, because Fill writes whatever mark the table it is given
            // carries.
            TSchemaObject filled = table;
            filled.Mark = Rebuild.PreviousComment;
            const QString statement = FillStatement(
                table, TSchemaObject{TSchemaObject::Trigger, trigger.Name, previous->second.first().split(QLatin1Char('\n'))});
            const TProgressEvent none;
            // Restoring is not among the counted steps, so the progress has no receiver, and with
            // a Last of 0 Fill does not move it.
            TThrottledProgress progress(none, 0);
            int done = 0;
            if (!statement.isEmpty() && !Fill(filled, statement, progress, done, 0, Failure))
                return false;
        }
    }
    return true;
}

void TUpdateModule::DropRetiredIndexes(const QList<TSchemaObject> &Needed, const TCatalogue &Catalogue,
                                       const QSet<QString> &Held)
{
    QSet<QString> made;
    QHash<QString, QString> derived; // table: the start of the names of its indexes
    // Held tables are left out: their old indexes belong to the old shape that stays in use.
    for (const TSchemaObject &o : Needed) {
        if (o.Kind == TSchemaObject::Index)
            made.insert(o.Name);
        else if (o.Kind == TSchemaObject::Table && o.Derived && !Held.contains(o.Name))
            derived.insert(o.Name, OwnIndexPrefix(o.Name, Needed));
    }
    const QHash<QString, QString> &indexes = Catalogue.Objects[TSchemaObject::Index];
    for (auto it = indexes.cbegin(); it != indexes.cend(); ++it) {
        // The catalogue keeps the table's name only for indexes made by CREATE INDEX. The index of
        // a key has none here, matches no derived table and is left alone.
        const QString table = it.value().trimmed().toUpper();
        // Dropped only when the scripts do not name it, it lies on a derived table, and its name
        // starts with that table's own prefix. An empty prefix would match every name, so it rules
        // the table out.
        if (made.contains(it.key()) || !derived.contains(table) || derived.value(table).isEmpty() ||
            !it.key().startsWith(derived.value(table)))
            continue;
        // An index in use by another workstation stays until a later start: it only slows loading.
        QString failure;
        RunStatements({{QStringLiteral("DROP INDEX ") + it.key()}}, &failure);
    }
}

QList<QPair<QString, QString>> TUpdateModule::RetiredConstraints()
{
    // Pairs of table and constraint. One that is no longer in the database is passed over, so an
    // entry costs one lookup and may stay in the list.
    return {
        // The record of a stored order file outlives its order (merged, deleted): its key on the order
        // deleted it with the order.
        {QStringLiteral("ORDER_FILES"), QStringLiteral("FK_ORDER_FILES_ORDER")},
    };
}

void TUpdateModule::DropRetiredConstraints(QList<TFailure> &Failures)
{
    QList<QPair<QString, QString>> present;
    for (const auto &[table, constraint] : RetiredConstraints()) {
        // Looked up one by one: a lookup that fails is noted under its own name and the others go
        // on. The drops come after, when their number is known for the progress.
        try {
            TIBTransactionScope scope(DBModule->IBTransactionWrite);
            TIBQuery q(IBQuery.Database(), IBQuery.Transaction());
            q.SetSQL(QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = :T AND "
                                    "RDB$CONSTRAINT_NAME = :C"));
            q.ParamByName(QStringLiteral("T")).SetAsString(table);
            q.ParamByName(QStringLiteral("C")).SetAsString(constraint);
            q.Open();
            if (!q.Eof())
                present << qMakePair(table, constraint);
            q.Close();
            scope.Commit();
        } catch (const std::exception &e) {
            Failures << TFailure{table + QLatin1Char('.') + constraint, DBErrorText(e)};
        }
    }
    if (present.isEmpty())
        return;
    // Each drop a step shown, as the schema's steps are.
    TThrottledProgress progress(OnProgress, 0);
    progress.Start(int(present.size()));
    int done = 0;
    for (const auto &[table, constraint] : std::as_const(present)) {
        // Names of the program's own, never outside input.
        QString failure;
        if (!RunStatements({{QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(table, constraint)}}, &failure))
            Failures << TFailure{table + QLatin1Char('.') + constraint, failure};
        progress.Step(++done);
    }
    progress.Finish();
}

void TUpdateModule::SetPageBuffers()
{
    // Set in the database's header by a connection of its own; the cache takes it when the database
    // is opened next. A refusal (a user who does not own the database) leaves the engine's default.
    try {
        auto q = DBModule->ReadQuery(
            QStringLiteral("SELECT MON$PAGE_BUFFERS, RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') FROM MON$DATABASE"));
        if (!q)
            return;
        // The protocol is null when the program opens the file itself, and has a value for a
        // connection through a server.
        const int wanted = q->Fields(1).IsNull() ? PageBuffers : ServerPageBuffers;
        // The cache is only ever raised: a database set to 60000 keeps it when the program later
        // opens it directly and would want 16384.
        if (q->Fields(0).AsInteger() >= wanted)
            return;
        q.reset();
        TIBDatabase db;
        // The same database and login as the main connection, with the one parameter added.
        // Opening is all that is needed to store the value, so the connection is closed at once.
        db.DatabaseName = DBModule->IBDatabase.DatabaseName;
        db.Params = DBModule->IBDatabase.Params;
        db.Params << QStringLiteral("set_page_buffers=%1").arg(wanted);
        db.Open();
        db.Close();
    } catch (const std::exception &e) {
        // Only logged, not added to the failures: a cache of the default size makes the work
        // slower but does not keep the version step from running.
        GlobalVars->WriteErrorLog(QStringLiteral("UpdateModuleUnit"), QStringLiteral("UpDateExecute"), DBErrorText(e));
    }
}

bool TUpdateModule::RunStatements(const QList<QStringList> &Statements, QString *Failure, TIBTransaction *Transaction)
{
    // The write transaction is started here (refused while other work is pending on it); the lock's
    // transaction is under way already.
    std::optional<TIBTransactionScope> scope;
    if (!Transaction)
        scope.emplace(DBModule->IBTransactionWrite);
    TIBTransaction &transaction = Transaction ? *Transaction : DBModule->IBTransactionWrite;
    // IBQuery serves both transactions: the caller's, when one is given, or the write transaction.
    IBQuery.SetTransaction(&transaction);
    QString current;
    bool done = true;
    try {
        // All statements share the transaction, so one that fails takes back those before it. A
        // caller that wants them independent calls once for each. A statement must have at least
        // one line, as the first is kept for the failure text.
        for (const QStringList &lines : Statements) {
            current = lines.first();
            IBQuery.SetSQL(lines.join(QStringLiteral("\r\n")));
            IBQuery.ExecSQL();
            IBQuery.Close();
        }
        // Either way the transaction is over on return. For the version step this commit also
        // releases the version row.
        if (scope)
            scope->Commit();
        else
            transaction.Commit();
    } catch (const std::exception &e) {
        // Undone before the message is shown.
        TIBTransactionScope::RollbackQuietly(transaction);
        *Failure = current + QStringLiteral("...\r\n") + DBErrorText(e);
        done = false;
    }
    // Reached after success and failure alike. The query must be back on the write transaction,
    // because Fill, ReadCatalogue and others take theirs from IBQuery.Transaction().
    IBQuery.SetSQL(QString());
    IBQuery.SetTransaction(&DBModule->IBTransactionWrite);
    return done;
}

void TUpdateModule::ReportFailure(const QString &Text)
{
    // The work has failed already and the caller is told so by the result; an error while writing
    // the log must not replace that with an exception.
    try {
        GlobalVars->WriteErrorLog(QStringLiteral("UpdateModuleUnit"), QStringLiteral("UpDateExecute"), Text, ShowFailures);
    } catch (const std::exception &) {
    }
}

bool RunDatabaseUpgrade(QObject *Owner, const TProgressEvent &Progress, bool ShowFailures)
{
    // Lives for this call only and leaves Owner again when it is destroyed on return. Why a
    // derived table was left as it was can still be asked through Unmade.
    TUpdateModule module(Owner);
    module.OnProgress = Progress;
    module.ShowFailures = ShowFailures;
    return module.UpDateExecute();
}

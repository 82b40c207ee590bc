#include "core/UpdateModuleUnit.h"
#include "core/DBUnit.h"
#include "core/GlobalVarsUnit.h"
#include "core/SchemaScript.h"
#include "core/ib/IBTransactionScope.h"

#include <QRegularExpression>
#include <algorithm>
#include <exception>

TUpdateModule::TUpdateModule(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("UpdateModule"));
    IBQuery.SetParamCheck(false);
    if (DBModule) {
        IBQuery.SetDatabase(&DBModule->IBDatabase);
        IBQuery.SetTransaction(&DBModule->IBTransactionWrite);
    }
}

namespace {

// The search table's columns as PRICELIST holds them.
const QString SearchColumns = QStringLiteral("P.ID, P.SUPPLIERID, P.GOODSCODE, P.GOODSNAME, P.MANUFNAME, P.PACKING, P.REST, "
                                             "P.PRICE, P.RPRICE, P.WLIFE, P.MINPACK, P.SALEBYAMOUNT, P.FIRSTINPRICE, "
                                             "P.ACTIONID, P.JVLS, P.OLD_PRICE");

// The page cache the search table's upkeep needs while a price list is loaded beside a dozen others
// (as database/create-db.sh sets it).
constexpr int PageBuffers = 16384;

} // namespace

QList<TUpdateModule::TSchemaObject> TUpdateModule::SchemaObjects()
{
    TSchemaObject table{TSchemaObject::Table, QStringLiteral("PRICELIST_SEARCH"), {}, {}};
    table.Derived = true;
    // From now on the trigger keeps the table: it gets every current row (again, when an earlier
    // attempt failed after making it).
    TSchemaObject trigger{
        TSchemaObject::Trigger,
        QStringLiteral("PRICELIST_AIUD_SEARCH"),
        {},
        {{QStringLiteral("DELETE FROM PRICELIST_SEARCH")},
         {QStringLiteral("INSERT INTO PRICELIST_SEARCH (") + QString(SearchColumns).remove(QStringLiteral("P.")) +
              QStringLiteral(", NAMEUP, MANUFUP, PRIORITY, SUPPLIERNAME)"),
          QStringLiteral("  SELECT ") + SearchColumns + QStringLiteral(", UPPER(TRIM(P.GOODSNAME)), UPPER(TRIM(P.MANUFNAME)),"),
          QStringLiteral("    (P.PRICE / 100) * (100 + COALESCE(S.SPRIORITY, 0)), S.NAME"),
          QStringLiteral("  FROM PRICELIST P LEFT JOIN SUPPLIER S ON S.ID = P.SUPPLIERID WHERE P.INLASTPRICE = 1")}}};
    return {table, trigger};
}

QList<TUpdateModule::TSchemaObject> TUpdateModule::NeededObjects()
{
    static const QHash<QString, TSchemaObject::TKind> kinds = {
        {QStringLiteral("TABLE"), TSchemaObject::Table},         {QStringLiteral("INDEX"), TSchemaObject::Index},
        {QStringLiteral("TRIGGER"), TSchemaObject::Trigger},     {QStringLiteral("PROCEDURE"), TSchemaObject::Procedure},
        {QStringLiteral("SEQUENCE"), TSchemaObject::Generator},  {QStringLiteral("EXCEPTION"), TSchemaObject::Exception},
    };
    QList<TSchemaObject> own = SchemaObjects();
    QList<TSchemaObject> objects;
    for (const TSchemaStatement &s : SchemaScriptStatements()) {
        auto it = std::find_if(own.begin(), own.end(), [&](const TSchemaObject &o) { return o.Name == s.Name; });
        const QStringList lines = s.Text.split(QLatin1Char('\n'));
        if (it != own.end()) {
            objects << *it;
            if (objects.last().Lines.isEmpty())
                objects.last().Lines = lines;
            own.erase(it);
        } else {
            objects << TSchemaObject{kinds.value(s.Kind), s.Name, lines, {}};
        }
    }
    objects += own;

    static const QRegularExpression insertInto(QStringLiteral("^\\s*INSERT\\s+INTO\\s+(\\w+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression indexOn(QStringLiteral("\\sON\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < objects.size(); ++i) {
        // A copy: the list moves its items while the indexes are taken out.
        const QList<QStringList> fills = objects[i].Fill;
        for (const QStringList &fill : fills) {
            const QRegularExpressionMatch filled = insertInto.match(fill.join(QLatin1Char(' ')));
            if (!filled.hasMatch())
                continue;
            QList<TSchemaObject> indexes;
            for (int j = 0; j < i;) {
                const TSchemaObject &o = objects[j];
                if (o.Kind == TSchemaObject::Index &&
                    indexOn.match(o.Lines.join(QLatin1Char(' '))).captured(1).compare(filled.captured(1), Qt::CaseInsensitive) == 0) {
                    indexes << objects.takeAt(j);
                    --i;
                } else {
                    ++j;
                }
            }
            for (int k = 0; k < indexes.size(); ++k)
                objects.insert(i + 1 + k, indexes[k]);
        }
    }
    return objects;
}

QList<QStringList> TUpdateModule::Statements(int Version)
{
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
        // As in database/04-procedures.sql: a confirmation without a time leaves the acceptance time empty.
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
            QStringLiteral("  SELECT FIRST 1 S.ID, S.POINTID FROM ORDER_SUMMARY S"),
            QStringLiteral("    JOIN ORDER_HEADER H ON H.ORDERID = S.ID AND H.SUPPLIERID = :IN_SUPPLIERID"),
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

namespace {

bool IsCreateOrAlter(const QStringList &Lines)
{
    static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+OR\\s+ALTER\\s"),
                                         QRegularExpression::CaseInsensitiveOption);
    return !Lines.isEmpty() && head.match(Lines.first()).hasMatch();
}

// The object a statement makes ("CREATE OR ALTER procedure GOODS_GET_ID (" gives GOODS_GET_ID).
QString CreatedName(const QStringList &Lines)
{
    const QList<TSchemaStatement> s = ParseSchemaScript(Lines.join(QLatin1Char('\n')));
    return s.isEmpty() ? QString() : s.first().Name;
}

const char *const KindWords[] = {"TABLE", "INDEX", "TRIGGER", "PROCEDURE", "SEQUENCE", "EXCEPTION"};

// The columns a CREATE TABLE statement makes (upper case), one a line as the scripts write them.
QSet<QString> TableColumns(const QStringList &Lines)
{
    static const QRegularExpression word(QStringLiteral("^\\s*(\\w+)"));
    static const QSet<QString> constraints = {QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"),
                                              QStringLiteral("UNIQUE"), QStringLiteral("FOREIGN"), QStringLiteral("CHECK")};
    const QString text = Lines.join(QLatin1Char('\n'));
    QSet<QString> columns;
    for (const QString &line : text.mid(text.indexOf(QLatin1Char('(')) + 1).split(QLatin1Char('\n'))) {
        const QString name = word.match(line).captured(1).toUpper();
        if (!name.isEmpty() && !constraints.contains(name))
            columns.insert(name);
    }
    return columns;
}

} // namespace

bool TUpdateModule::TCatalogue::Current(const TSchemaObject &Object) const
{
    const QHash<QString, QString> &names = Objects[Object.Kind];
    if (!names.contains(Object.Name))
        return false;
    if (!IsCreateOrAlter(Object.Lines))
        return true;
    // The catalogue keeps the body as it was sent: the statement ends with it.
    const QString body = names.value(Object.Name).simplified();
    return !body.isEmpty() && Object.Lines.join(QLatin1Char(' ')).simplified().endsWith(body);
}

bool TUpdateModule::TCatalogue::Older(const TSchemaObject &Object) const
{
    if (Object.Kind != TSchemaObject::Table || !Object.Derived || !Objects[Object.Kind].contains(Object.Name))
        return false;
    return Columns.value(Object.Name) != TableColumns(Object.Lines);
}

TUpdateModule::TCatalogue TUpdateModule::ReadCatalogue()
{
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
    TIBTransactionScope scope(DBModule->IBTransactionWrite);
    TIBQuery q(IBQuery.Database(), IBQuery.Transaction());
    for (int kind = 0; kind < 6; ++kind) {
        q.SetSQL(QLatin1String(queries[kind]));
        for (q.Open(); !q.Eof(); q.Next())
            catalogue.Objects[kind].insert(q.Fields(0).AsString().trimmed().toUpper(), q.Fields(1).AsString());
        q.Close();
    }
    q.SetSQL(QStringLiteral("SELECT RDB$RELATION_NAME, RDB$FIELD_NAME FROM RDB$RELATION_FIELDS"));
    for (q.Open(); !q.Eof(); q.Next())
        catalogue.Columns[q.Fields(0).AsString().trimmed().toUpper()].insert(q.Fields(1).AsString().trimmed().toUpper());
    q.Close();
    scope.Commit();
    return catalogue;
}

bool TUpdateModule::UpDateExecute()
{
    if (!DBModule || !GlobalVars || !DBModule->IsConnected())
        return false;
    const int version = GlobalVars->Version;
    const int dbVersion = DBModule->GetDBVersion();
    if (dbVersion != version - 1 && dbVersion != version)
        return false;
    const bool behind = dbVersion == version - 1;

    // The version step makes its own objects in its transaction, with the version.
    QSet<QString> skip;
    if (behind)
        for (const QStringList &lines : Statements(version))
            skip.insert(CreatedName(lines));
    if (!MakeMissingObjects(skip))
        return false;
    SetPageBuffers();
    if (!behind)
        return true;
    QString failure;
    if (!RunStatements(Statements(version), &failure)) {
        ReportFailure(failure);
        return false;
    }
    GlobalVars->ShowNews = true;
    return true;
}

bool TUpdateModule::MakeMissingObjects(const QSet<QString> &Skip)
{
    const QList<TSchemaObject> needed = NeededObjects();
    TCatalogue catalogue = ReadCatalogue();
    bool dropped = false;
    for (const TSchemaObject &o : needed) {
        if (!catalogue.Older(o))
            continue;
        if (!DropOlder(o))
            return false;
        dropped = true;
    }
    if (dropped)
        catalogue = ReadCatalogue();
    DropRetiredIndexes(needed, catalogue);
    QList<TSchemaObject> missing;
    for (const TSchemaObject &o : needed)
        if (!Skip.contains(o.Name) && !catalogue.Current(o))
            missing << o;
    if (missing.isEmpty())
        return true;

    // Each object is a step: filling the search table and indexing it take a while at a pharmacy's scale.
    TThrottledProgress progress(OnProgress, 0);
    progress.Start(static_cast<int>(missing.size()));
    for (int i = 0; i < missing.size(); ++i) {
        const TSchemaObject &o = missing[i];
        QString failure;
        bool made = RunStatements({o.Lines}, &failure);
        if (!made) {
            // Another workstation may have made it meanwhile.
            catalogue = ReadCatalogue();
            made = catalogue.Current(o);
        } else if (!o.Fill.isEmpty() && !RunStatements(o.Fill, &failure)) {
            QString notDropped;
            RunStatements({{QStringLiteral("DROP %1 %2").arg(QLatin1String(KindWords[o.Kind]), o.Name)}}, &notDropped);
            made = false;
        }
        if (!made) {
            ReportFailure(QStringLiteral("Не удалось обновить структуру базы данных (") + o.Name +
                          QStringLiteral(").\r\n") + failure);
            return false;
        }
        progress.Step(i + 1);
    }
    progress.Finish();
    return true;
}

bool TUpdateModule::DropOlder(const TSchemaObject &Table)
{
    QList<QStringList> drops;
    {
        TIBTransactionScope scope(DBModule->IBTransactionWrite);
        TIBQuery q(IBQuery.Database(), IBQuery.Transaction());
        // Its triggers (type 2) and the procedures that read it (type 5); the procedures are made again with
        // the other missing objects.
        q.SetSQL(QStringLiteral("SELECT DISTINCT RDB$DEPENDENT_NAME, RDB$DEPENDENT_TYPE FROM RDB$DEPENDENCIES WHERE "
                                "RDB$DEPENDED_ON_NAME = :NAME AND RDB$DEPENDENT_TYPE IN (2, 5)"));
        q.ParamByName(QStringLiteral("NAME")).SetValue(Table.Name);
        for (q.Open(); !q.Eof(); q.Next())
            drops << QStringList{(q.Fields(1).AsInteger() == 2 ? QStringLiteral("DROP TRIGGER ") : QStringLiteral("DROP PROCEDURE ")) +
                                 q.Fields(0).AsString().trimmed()};
        q.Close();
        scope.Commit();
    }
    drops << QStringList{QStringLiteral("DROP TABLE ") + Table.Name};
    // Each in its own transaction: the table goes once nothing refers to it any more.
    for (const QStringList &drop : drops) {
        QString failure;
        if (!RunStatements({drop}, &failure)) {
            ReportFailure(QStringLiteral("Не удалось обновить структуру базы данных (") + Table.Name +
                          QStringLiteral(").\r\n") + failure);
            return false;
        }
    }
    return true;
}

void TUpdateModule::DropRetiredIndexes(const QList<TSchemaObject> &Needed, const TCatalogue &Catalogue)
{
    QSet<QString> made, derived;
    for (const TSchemaObject &o : Needed) {
        if (o.Kind == TSchemaObject::Index)
            made.insert(o.Name);
        else if (o.Kind == TSchemaObject::Table && o.Derived)
            derived.insert(o.Name);
    }
    const QHash<QString, QString> &indexes = Catalogue.Objects[TSchemaObject::Index];
    for (auto it = indexes.cbegin(); it != indexes.cend(); ++it) {
        if (made.contains(it.key()) || !derived.contains(it.value().trimmed().toUpper()))
            continue;
        // An index in use by another workstation stays until a later start: it only slows loading.
        QString failure;
        RunStatements({{QStringLiteral("DROP INDEX ") + it.key()}}, &failure);
    }
}

void TUpdateModule::SetPageBuffers()
{
    // Set in the database's header by a connection of its own; the cache takes it when the database
    // is opened next. A refusal (a user who does not own the database) leaves the engine's default.
    try {
        auto q = DBModule->ReadQuery(QStringLiteral("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE"));
        if (!q || q->Fields(0).AsInteger() >= PageBuffers)
            return;
        q.reset();
        TIBDatabase db;
        db.DatabaseName = DBModule->IBDatabase.DatabaseName;
        db.Params = DBModule->IBDatabase.Params;
        db.Params << QStringLiteral("set_page_buffers=%1").arg(PageBuffers);
        db.Open();
        db.Close();
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(QStringLiteral("UpdateModuleUnit"), QStringLiteral("UpDateExecute"), DBErrorText(e));
    }
}

bool TUpdateModule::RunStatements(const QList<QStringList> &Statements, QString *Failure)
{
    TIBTransactionScope scope(DBModule->IBTransactionWrite);
    QString current;
    try {
        for (const QStringList &lines : Statements) {
            current = lines.first();
            IBQuery.SetSQL(lines.join(QStringLiteral("\r\n")));
            IBQuery.ExecSQL();
            IBQuery.Close();
        }
        scope.Commit();
    } catch (const std::exception &e) {
        IBQuery.SetSQL(QString());
        // Undone before the message is shown.
        TIBTransactionScope::RollbackQuietly(scope.Transaction());
        *Failure = current + QStringLiteral("...\r\n") + DBErrorText(e);
        return false;
    }
    IBQuery.SetSQL(QString());
    return true;
}

void TUpdateModule::ReportFailure(const QString &Text)
{
    try {
        GlobalVars->WriteErrorLog(QStringLiteral("UpdateModuleUnit"), QStringLiteral("UpDateExecute"), Text, true);
    } catch (const std::exception &) {
    }
}

bool RunDatabaseUpgrade(QObject *Owner, const TProgressEvent &Progress)
{
    TUpdateModule module(Owner);
    module.OnProgress = Progress;
    return module.UpDateExecute();
}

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

// Columns of the search table a sorted search walks; each has an ascending and a descending index.
const char *const SortColumns[] = {"GOODSCODE", "GOODSNAME", "MANUFNAME", "PACKING", "REST",
                                   "PRICE",     "RPRICE",    "WLIFE",     "MINPACK", "SALEBYAMOUNT"};

const QString SearchColumns = QStringLiteral("ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PACKING, REST, PRICE, "
                                             "RPRICE, WLIFE, MINPACK, SALEBYAMOUNT, FIRSTINPRICE, ACTIONID");

} // namespace

QList<TUpdateModule::TSchemaObject> TUpdateModule::SchemaObjects()
{
    QList<TSchemaObject> objects{
        {TSchemaObject::Table,
         QStringLiteral("PRICELIST_SEARCH"),
         {QStringLiteral("CREATE TABLE PRICELIST_SEARCH ("),
          QStringLiteral("    ID           INTEGER NOT NULL,"),
          QStringLiteral("    SUPPLIERID   INTEGER NOT NULL,"),
          QStringLiteral("    GOODSCODE    CHAR(50),"),
          QStringLiteral("    GOODSNAME    CHAR(150),"),
          QStringLiteral("    MANUFNAME    CHAR(100),"),
          QStringLiteral("    PACKING      CHAR(50),"),
          QStringLiteral("    REST         INTEGER,"),
          QStringLiteral("    PRICE        DOUBLE PRECISION,"),
          QStringLiteral("    RPRICE       DOUBLE PRECISION,"),
          QStringLiteral("    WLIFE        DATE,"),
          QStringLiteral("    MINPACK      INTEGER,"),
          QStringLiteral("    SALEBYAMOUNT INTEGER,"),
          QStringLiteral("    FIRSTINPRICE DATE,"),
          QStringLiteral("    ACTIONID     INTEGER,"),
          QStringLiteral("    NAMEUP       VARCHAR(150),"),
          QStringLiteral("    MANUFUP      VARCHAR(100),"),
          QStringLiteral("    CONSTRAINT PK_PRICELIST_SEARCH PRIMARY KEY (ID)"),
          QStringLiteral(")")}},
    };
    for (const char *column : SortColumns) {
        const QString c = QString::fromLatin1(column);
        objects.append({TSchemaObject::Index, QStringLiteral("IDX_PLSEARCH_") + c,
                        {QStringLiteral("CREATE INDEX IDX_PLSEARCH_%1 ON PRICELIST_SEARCH (%1, ID)").arg(c)}});
        objects.append({TSchemaObject::Index, QStringLiteral("IDX_PLSEARCH_%1_D").arg(c),
                        {QStringLiteral("CREATE DESCENDING INDEX IDX_PLSEARCH_%1_D ON PRICELIST_SEARCH (%1, ID)").arg(c)}});
    }
    objects.append(
        {TSchemaObject::Trigger,
         QStringLiteral("PRICELIST_AIUD_SEARCH"),
         {QStringLiteral("CREATE TRIGGER PRICELIST_AIUD_SEARCH FOR PRICELIST ACTIVE AFTER INSERT OR UPDATE OR DELETE "
                         "POSITION 0 AS"),
          QStringLiteral("BEGIN"),
          QStringLiteral("  IF (NOT DELETING AND NEW.INLASTPRICE = 1) THEN"),
          QStringLiteral("    IF (INSERTING OR OLD.INLASTPRICE IS DISTINCT FROM 1 OR NEW.ID <> OLD.ID OR NEW.SUPPLIERID <> "
                         "OLD.SUPPLIERID"),
          QStringLiteral("        OR NEW.GOODSCODE IS DISTINCT FROM OLD.GOODSCODE OR NEW.GOODSNAME IS DISTINCT FROM "
                         "OLD.GOODSNAME"),
          QStringLiteral("        OR NEW.MANUFNAME IS DISTINCT FROM OLD.MANUFNAME OR NEW.PACKING IS DISTINCT FROM OLD.PACKING"),
          QStringLiteral("        OR NEW.REST IS DISTINCT FROM OLD.REST OR NEW.PRICE IS DISTINCT FROM OLD.PRICE"),
          QStringLiteral("        OR NEW.RPRICE IS DISTINCT FROM OLD.RPRICE OR NEW.WLIFE IS DISTINCT FROM OLD.WLIFE"),
          QStringLiteral("        OR NEW.MINPACK IS DISTINCT FROM OLD.MINPACK OR NEW.SALEBYAMOUNT IS DISTINCT FROM "
                         "OLD.SALEBYAMOUNT"),
          QStringLiteral("        OR NEW.FIRSTINPRICE IS DISTINCT FROM OLD.FIRSTINPRICE OR NEW.ACTIONID IS DISTINCT FROM "
                         "OLD.ACTIONID) THEN"),
          QStringLiteral("      UPDATE OR INSERT INTO PRICELIST_SEARCH (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, "
                         "PACKING, REST, PRICE,"),
          QStringLiteral("          RPRICE, WLIFE, MINPACK, SALEBYAMOUNT, FIRSTINPRICE, ACTIONID, NAMEUP, MANUFUP)"),
          QStringLiteral("        VALUES (NEW.ID, NEW.SUPPLIERID, NEW.GOODSCODE, NEW.GOODSNAME, NEW.MANUFNAME, NEW.PACKING, "
                         "NEW.REST, NEW.PRICE,"),
          QStringLiteral("          NEW.RPRICE, NEW.WLIFE, NEW.MINPACK, NEW.SALEBYAMOUNT, NEW.FIRSTINPRICE, NEW.ACTIONID,"),
          QStringLiteral("          UPPER(TRIM(NEW.GOODSNAME)), UPPER(TRIM(NEW.MANUFNAME)))"),
          QStringLiteral("        MATCHING (ID);"),
          QStringLiteral("  IF (DELETING OR (OLD.INLASTPRICE = 1 AND (NEW.INLASTPRICE IS DISTINCT FROM 1 OR NEW.ID <> "
                         "OLD.ID))) THEN"),
          QStringLiteral("    DELETE FROM PRICELIST_SEARCH WHERE ID = OLD.ID;"),
          QStringLiteral("END")},
         // From now on the trigger keeps the table: it gets every current row (again, when an earlier
         // attempt failed after making it).
         {{QStringLiteral("DELETE FROM PRICELIST_SEARCH")},
          {QStringLiteral("INSERT INTO PRICELIST_SEARCH (") + SearchColumns + QStringLiteral(", NAMEUP, MANUFUP)"),
           QStringLiteral("  SELECT ") + SearchColumns +
               QStringLiteral(", UPPER(TRIM(GOODSNAME)), UPPER(TRIM(MANUFNAME))"),
           QStringLiteral("  FROM PRICELIST WHERE INLASTPRICE = 1")}}});
    return objects;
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
        if (it != own.end()) {
            objects << *it;
            own.erase(it);
        } else {
            objects << TSchemaObject{kinds.value(s.Kind), s.Name, s.Text.split(QLatin1Char('\n')), {}};
        }
    }
    return objects + own;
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
        // The invoice sum kept line by line: an older body summed the whole invoice at every insert.
        {
            QStringLiteral("CREATE OR ALTER TRIGGER NAKL_BODY_AIUD_SUM FOR NAKL_BODY ACTIVE AFTER INSERT OR UPDATE "
                           "OR DELETE POSITION 0 AS"),
            QStringLiteral("BEGIN"),
            QStringLiteral("  IF (INSERTING) THEN"),
            QStringLiteral("    UPDATE NAKL_HEADER H"),
            QStringLiteral("       SET H.NSUM = COALESCE(H.NSUM, 0) + COALESCE(NEW.SUMSNDS, 0)"),
            QStringLiteral("     WHERE H.ID = NEW.NAKLID;"),
            QStringLiteral("  ELSE IF (UPDATING AND (NEW.SUMSNDS IS DISTINCT FROM OLD.SUMSNDS OR NEW.NAKLID IS "
                           "DISTINCT FROM OLD.NAKLID)) THEN"),
            QStringLiteral("    UPDATE NAKL_HEADER H"),
            QStringLiteral("       SET H.NSUM = (SELECT COALESCE(SUM(B.SUMSNDS), 0) FROM NAKL_BODY B WHERE B.NAKLID = "
                           "NEW.NAKLID)"),
            QStringLiteral("     WHERE H.ID = NEW.NAKLID;"),
            QStringLiteral("  IF (DELETING OR (UPDATING AND NEW.NAKLID IS DISTINCT FROM OLD.NAKLID)) THEN"),
            QStringLiteral("    UPDATE NAKL_HEADER H"),
            QStringLiteral("       SET H.NSUM = (SELECT COALESCE(SUM(B.SUMSNDS), 0) FROM NAKL_BODY B WHERE B.NAKLID = "
                           "OLD.NAKLID)"),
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

TUpdateModule::TCatalogue TUpdateModule::ReadCatalogue()
{
    static const char *const queries[] = {
        "SELECT RDB$RELATION_NAME, NULL FROM RDB$RELATIONS",
        "SELECT RDB$INDEX_NAME, NULL FROM RDB$INDICES",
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
    TCatalogue catalogue = ReadCatalogue();
    for (const TSchemaObject &o : NeededObjects()) {
        if (Skip.contains(o.Name) || catalogue.Current(o))
            continue;
        QString failure;
        if (!RunStatements({o.Lines}, &failure)) {
            // Another workstation may have made it meanwhile.
            catalogue = ReadCatalogue();
            if (catalogue.Current(o))
                continue;
        } else if (!o.Fill.isEmpty() && !RunStatements(o.Fill, &failure)) {
            QString dropped;
            RunStatements({{QStringLiteral("DROP %1 %2").arg(QLatin1String(KindWords[o.Kind]), o.Name)}}, &dropped);
        } else {
            continue;
        }
        ReportFailure(QStringLiteral("Не удалось обновить структуру базы данных (") + o.Name +
                      QStringLiteral(").\r\n") + failure);
        return false;
    }
    return true;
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

bool RunDatabaseUpgrade(QObject *Owner)
{
    TUpdateModule module(Owner);
    return module.UpDateExecute();
}

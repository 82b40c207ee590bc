#include "core/UpdateModuleUnit.h"
#include "core/DBUnit.h"
#include "core/GlobalVarsUnit.h"
#include "core/ib/IBTransactionScope.h"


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
const char *const SortColumns[] = {"GOODSNAME", "MANUFNAME", "REST",     "PRICE",
                                   "RPRICE",    "WLIFE",     "PRIORITY", "SUPPLIERNAME"};

const QString SearchColumns = QStringLiteral("ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PACKING, REST, PRICE, "
                                             "RPRICE, WLIFE, MINPACK, SALEBYAMOUNT, FIRSTINPRICE, ACTIONID");

// The page cache the search table's upkeep needs while a price list is loaded beside a dozen others.
constexpr int PageBuffers = 16384;

} // namespace

QList<TUpdateModule::TSchemaObject> TUpdateModule::SchemaObjects()
{
    // The table in its latest shape: a table without the last column added is made anew.
    QList<TSchemaObject> objects{
        {TSchemaObject::Column,
         QStringLiteral("PRICELIST_SEARCH.SUPPLIERNAME"),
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
          QStringLiteral("    PRIORITY     DOUBLE PRECISION,"),
          QStringLiteral("    SUPPLIERNAME CHAR(150),"),
          QStringLiteral("    CONSTRAINT PK_PRICELIST_SEARCH PRIMARY KEY (ID)"),
          QStringLiteral(")")}},
        {TSchemaObject::Trigger,
         QStringLiteral("PRICELIST_AIUD_SEARCH"),
         {QStringLiteral("CREATE TRIGGER PRICELIST_AIUD_SEARCH FOR PRICELIST ACTIVE AFTER INSERT OR UPDATE OR DELETE "
                         "POSITION 0 AS"),
          QStringLiteral("DECLARE VARIABLE PRIORITY DOUBLE PRECISION;"),
          QStringLiteral("DECLARE VARIABLE SUPPLIERNAME CHAR(150);"),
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
          QStringLiteral("    BEGIN"),
          QStringLiteral("      SELECT (NEW.PRICE / 100) * (100 + S.SPRIORITY), S.NAME FROM SUPPLIER S WHERE S.ID = "
                         "NEW.SUPPLIERID"),
          QStringLiteral("        INTO :PRIORITY, :SUPPLIERNAME;"),
          QStringLiteral("      UPDATE OR INSERT INTO PRICELIST_SEARCH (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, "
                         "PACKING, REST, PRICE,"),
          QStringLiteral("          RPRICE, WLIFE, MINPACK, SALEBYAMOUNT, FIRSTINPRICE, ACTIONID, NAMEUP, MANUFUP, "
                         "PRIORITY, SUPPLIERNAME)"),
          QStringLiteral("        VALUES (NEW.ID, NEW.SUPPLIERID, NEW.GOODSCODE, NEW.GOODSNAME, NEW.MANUFNAME, NEW.PACKING, "
                         "NEW.REST, NEW.PRICE,"),
          QStringLiteral("          NEW.RPRICE, NEW.WLIFE, NEW.MINPACK, NEW.SALEBYAMOUNT, NEW.FIRSTINPRICE, NEW.ACTIONID,"),
          QStringLiteral("          UPPER(TRIM(NEW.GOODSNAME)), UPPER(TRIM(NEW.MANUFNAME)), :PRIORITY, :SUPPLIERNAME)"),
          QStringLiteral("        MATCHING (ID);"),
          QStringLiteral("    END"),
          QStringLiteral("  IF (DELETING OR (OLD.INLASTPRICE = 1 AND (NEW.INLASTPRICE IS DISTINCT FROM 1 OR NEW.ID <> "
                         "OLD.ID))) THEN"),
          QStringLiteral("    DELETE FROM PRICELIST_SEARCH WHERE ID = OLD.ID;"),
          QStringLiteral("END")}},
        {TSchemaObject::Trigger,
         QStringLiteral("SUPPLIER_AU_SEARCH"),
         {QStringLiteral("CREATE TRIGGER SUPPLIER_AU_SEARCH FOR SUPPLIER ACTIVE AFTER UPDATE POSITION 1 AS"),
          QStringLiteral("BEGIN"),
          QStringLiteral("  IF (NEW.NAME IS DISTINCT FROM OLD.NAME OR NEW.SPRIORITY IS DISTINCT FROM OLD.SPRIORITY) THEN"),
          QStringLiteral("    UPDATE PRICELIST_SEARCH SET PRIORITY = (PRICE / 100) * (100 + NEW.SPRIORITY), SUPPLIERNAME = "
                         "NEW.NAME"),
          QStringLiteral("     WHERE SUPPLIERID = NEW.ID;"),
          QStringLiteral("END")}},
        {TSchemaObject::Table,
         QStringLiteral("ORDER_BODY_SEARCH"),
         {QStringLiteral("CREATE GLOBAL TEMPORARY TABLE ORDER_BODY_SEARCH ("),
          QStringLiteral("    ID       INTEGER,"),
          QStringLiteral("    ORDERID  INTEGER,"),
          QStringLiteral("    GOODSID  INTEGER,"),
          QStringLiteral("    QUANTITY INTEGER"),
          QStringLiteral(") ON COMMIT DELETE ROWS")}},
        {TSchemaObject::Index,
         QStringLiteral("IDX_ORDER_BODY_SEARCH"),
         {QStringLiteral("CREATE INDEX IDX_ORDER_BODY_SEARCH ON ORDER_BODY_SEARCH (GOODSID)")}},
    };
    // Made after the rows are in: one pass per index instead of a random write per row and index.
    for (const char *column : SortColumns) {
        const QString c = QString::fromLatin1(column);
        objects.append({TSchemaObject::Index, QStringLiteral("IDX_PLSEARCH_") + c,
                        {QStringLiteral("CREATE INDEX IDX_PLSEARCH_%1 ON PRICELIST_SEARCH (%1, ID)").arg(c)}});
        objects.append({TSchemaObject::Index, QStringLiteral("IDX_PLSEARCH_%1_D").arg(c),
                        {QStringLiteral("CREATE DESCENDING INDEX IDX_PLSEARCH_%1_D ON PRICELIST_SEARCH (%1, ID)").arg(c)}});
    }
    objects.append({TSchemaObject::Index, QStringLiteral("IDX_PLSEARCH_ID_D"),
                    {QStringLiteral("CREATE DESCENDING INDEX IDX_PLSEARCH_ID_D ON PRICELIST_SEARCH (ID)")}});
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

bool TUpdateModule::UpDateExecute()
{
    if (!DBModule || !GlobalVars || !DBModule->IsConnected())
        return false;
    const int version = GlobalVars->Version;
    if (DBModule->GetDBVersion() != version - 1)
        return false;

    // Each step raises when the write transaction is busy: someone else's work is pending. A table
    // made in a transaction takes rows only after it is committed: the missing schema objects first.
    if (!MakeMissingSchema() || !RunStatements(Statements(version)))
        return false;
    GlobalVars->ShowNews = true;
    return true;
}

bool TUpdateModule::Exists(const TSchemaObject &o)
{
    static const QString catalogue[] = {
        QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME"),
        QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :NAME"),
        QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :NAME"),
        QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :NAME AND "
                       "RDB$FIELD_NAME = :FIELD"),
    };
    TIBQuery q(IBQuery.Database(), IBQuery.Transaction());
    q.SetSQL(catalogue[o.Kind]);
    q.ParamByName(QStringLiteral("NAME")).SetValue(o.Name.section(QLatin1Char('.'), 0, 0));
    if (o.Kind == TSchemaObject::Column)
        q.ParamByName(QStringLiteral("FIELD")).SetValue(o.Name.section(QLatin1Char('.'), 1));
    q.Open();
    const bool exists = q.Fields(0).AsInteger() != 0;
    q.Close();
    return exists;
}

bool TUpdateModule::MakeMissingSchema()
{
    struct TStep {
        QString Name;
        std::function<void()> Work;
    };
    QList<TStep> steps;
    auto statement = [this](const QStringList &Lines) {
        return TStep{Lines.first(), [this, Lines] {
                         IBQuery.SetSQL(Lines.join(QStringLiteral("\r\n")));
                         IBQuery.ExecSQL();
                         IBQuery.Close();
                     }};
    };
    {
        TIBTransactionScope scope(DBModule->IBTransactionWrite);
        const QList<TSchemaObject> objects = SchemaObjects();
        // A search table of an older shape goes with its trigger and indexes, and is made anew.
        const bool remake = !Exists(objects.first());
        bool fill = remake;
        if (remake) {
            if (Exists({TSchemaObject::Trigger, QStringLiteral("PRICELIST_AIUD_SEARCH"), {}}))
                steps << statement({QStringLiteral("DROP TRIGGER PRICELIST_AIUD_SEARCH")});
            if (Exists({TSchemaObject::Table, QStringLiteral("PRICELIST_SEARCH"), {}}))
                steps << statement({QStringLiteral("DROP TABLE PRICELIST_SEARCH")});
        }
        QList<TStep> indexes;
        for (const TSchemaObject &o : objects) {
            const bool searchIndex = o.Kind == TSchemaObject::Index && o.Name.startsWith(QStringLiteral("IDX_PLSEARCH_"));
            if (!(remake && (searchIndex || o.Name == QStringLiteral("PRICELIST_AIUD_SEARCH"))) && Exists(o))
                continue;
            // An index missing means the rows may have come with a failed attempt: they are read again.
            fill = fill || searchIndex;
            (searchIndex ? indexes : steps) << statement(o.Lines);
        }
        if (fill) {
            if (!remake)
                steps << statement({QStringLiteral("DELETE FROM PRICELIST_SEARCH")});
            // Supplier by supplier, so that the progress moves.
            TIBQuery q(IBQuery.Database(), IBQuery.Transaction());
            q.SetSQL(QStringLiteral("SELECT DISTINCT SUPPLIERID FROM PRICELIST WHERE INLASTPRICE = 1"));
            for (q.Open(); !q.Eof(); q.Next()) {
                const int supplier = q.Fields(0).AsInteger();
                const QString sql = QStringLiteral("INSERT INTO PRICELIST_SEARCH (") + SearchColumns +
                                    QStringLiteral(", NAMEUP, MANUFUP, PRIORITY, SUPPLIERNAME)\r\n  SELECT P.") +
                                    QString(SearchColumns).replace(QStringLiteral(", "), QStringLiteral(", P.")) +
                                    QStringLiteral(", UPPER(TRIM(P.GOODSNAME)), UPPER(TRIM(P.MANUFNAME)),\r\n"
                                                   "    (P.PRICE / 100) * (100 + S.SPRIORITY), S.NAME\r\n"
                                                   "  FROM PRICELIST P JOIN SUPPLIER S ON S.ID = P.SUPPLIERID\r\n"
                                                   "  WHERE P.INLASTPRICE = 1 AND P.SUPPLIERID = :SUPPLIERID");
                steps << TStep{sql.section(QStringLiteral("\r\n"), 0, 0), [this, sql, supplier] {
                                   TIBQuery fillQuery(IBQuery.Database(), IBQuery.Transaction());
                                   fillQuery.SetSQL(sql);
                                   fillQuery.ParamByName(QStringLiteral("SUPPLIERID")).SetValue(supplier);
                                   fillQuery.ExecSQL();
                               }};
            }
            q.Close();
        }
        steps << indexes;
        scope.Commit();
    }
    if (!steps.isEmpty()) {
        TThrottledProgress progress(OnProgress, 0);
        progress.Start(static_cast<int>(steps.size()));
        for (int i = 0; i < steps.size(); ++i) {
            if (!RunStep(steps[i].Name, steps[i].Work))
                return false;
            progress.Step(i + 1);
        }
        progress.Finish();
    }
    SetPageBuffers();
    return true;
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

bool TUpdateModule::RunStatements(const QList<QStringList> &Statements)
{
    QString current;
    return RunStep(current, [this, &Statements, &current] {
        for (const QStringList &lines : Statements) {
            current = lines.first();
            IBQuery.SetSQL(lines.join(QStringLiteral("\r\n")));
            IBQuery.ExecSQL();
            IBQuery.Close();
        }
    });
}

bool TUpdateModule::RunStep(const QString &Current, const std::function<void()> &Work)
{
    TIBTransactionScope scope(DBModule->IBTransactionWrite);
    try {
        Work();
        scope.Commit();
    } catch (const std::exception &e) {
        IBQuery.SetSQL(QString());
        // Undone before the message is shown.
        TIBTransactionScope::RollbackQuietly(scope.Transaction());
        try {
            GlobalVars->WriteErrorLog(QStringLiteral("UpdateModuleUnit"), QStringLiteral("UpDateExecute"),
                                      Current + QStringLiteral("...\r\n") + DBErrorText(e), true);
        } catch (const std::exception &) {
        }
        return false;
    }
    IBQuery.SetSQL(QString());
    return true;
}

bool RunDatabaseUpgrade(QObject *Owner, const TProgressEvent &Progress)
{
    TUpdateModule module(Owner);
    module.OnProgress = Progress;
    return module.UpDateExecute();
}

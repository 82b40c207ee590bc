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
          QStringLiteral("END")}});
    // The files of the stored invoices, forgotten with their invoice.
    objects.append({TSchemaObject::Table,
                    QStringLiteral("NAKL_FILES"),
                    {QStringLiteral("CREATE TABLE NAKL_FILES ("), QStringLiteral("    DIGEST CHAR(64) NOT NULL,"),
                     QStringLiteral("    NAKLID INTEGER NOT NULL,"),
                     QStringLiteral("    CONSTRAINT PK_NAKL_FILES PRIMARY KEY (DIGEST)"), QStringLiteral(")")}});
    objects.append({TSchemaObject::Index, QStringLiteral("IDX_NAKL_FILES_NAKLID"),
                    {QStringLiteral("CREATE INDEX IDX_NAKL_FILES_NAKLID ON NAKL_FILES (NAKLID)")}});
    objects.append({TSchemaObject::Trigger,
                    QStringLiteral("NAKL_HEADER_AD_FILES"),
                    {QStringLiteral("CREATE TRIGGER NAKL_HEADER_AD_FILES FOR NAKL_HEADER ACTIVE AFTER DELETE POSITION 0 AS"),
                     QStringLiteral("BEGIN"), QStringLiteral("  DELETE FROM NAKL_FILES WHERE NAKLID = OLD.ID;"),
                     QStringLiteral("END")}});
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
        // The search table gets every current row (again, when an earlier attempt failed after making it).
        {QStringLiteral("DELETE FROM PRICELIST_SEARCH")},
        {QStringLiteral("INSERT INTO PRICELIST_SEARCH (") + SearchColumns + QStringLiteral(", NAMEUP, MANUFUP)"),
         QStringLiteral("  SELECT ") + SearchColumns + QStringLiteral(", UPPER(TRIM(GOODSNAME)), UPPER(TRIM(MANUFNAME))"),
         QStringLiteral("  FROM PRICELIST WHERE INLASTPRICE = 1")},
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
    if (!RunStep([this] { return MissingSchemaStatements(); }) || !RunStep([version] { return Statements(version); }))
        return false;
    GlobalVars->ShowNews = true;
    return true;
}

QList<QStringList> TUpdateModule::MissingSchemaStatements()
{
    static const QString catalogue[] = {
        QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME"),
        QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :NAME"),
        QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :NAME"),
    };
    TIBQuery q(IBQuery.Database(), IBQuery.Transaction());
    QList<QStringList> statements;
    for (const TSchemaObject &o : SchemaObjects()) {
        q.SetSQL(catalogue[o.Kind]);
        q.ParamByName(QStringLiteral("NAME")).SetValue(o.Name);
        q.Open();
        if (q.Fields(0).AsInteger() == 0)
            statements << o.Lines;
        q.Close();
    }
    return statements;
}

bool TUpdateModule::RunStep(const std::function<QList<QStringList>()> &Statements)
{
    TIBTransactionScope scope(DBModule->IBTransactionWrite);
    QString current;
    try {
        for (const QStringList &lines : Statements()) {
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
        try {
            GlobalVars->WriteErrorLog(QStringLiteral("UpdateModuleUnit"), QStringLiteral("UpDateExecute"),
                                      current + QStringLiteral("...\r\n") + DBErrorText(e), true);
        } catch (const std::exception &) {
        }
        return false;
    }
    IBQuery.SetSQL(QString());
    return true;
}

bool RunDatabaseUpgrade(QObject *Owner)
{
    TUpdateModule module(Owner);
    return module.UpDateExecute();
}

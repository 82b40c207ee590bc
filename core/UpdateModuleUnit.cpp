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

    // Raises when the write transaction is busy: someone else's work is pending.
    TIBTransactionScope scope(DBModule->IBTransactionWrite);

    QString current;
    try {
        for (const QStringList &lines : Statements(version)) {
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
    GlobalVars->ShowNews = true;
    return true;
}

bool RunDatabaseUpgrade(QObject *Owner)
{
    TUpdateModule module(Owner);
    return module.UpDateExecute();
}

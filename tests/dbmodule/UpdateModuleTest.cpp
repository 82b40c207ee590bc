#include "DBModuleFixture.h"
#include "core/UpdateModuleUnit.h"

namespace {

// A database of version 100 whose procedures and invoice-sum trigger still have an older body.
class UpdateModuleTest : public DBModuleFixture {
protected:
    void SetUp() override
    {
        DBModuleFixture::SetUp();
        ExecDDL(QStringLiteral("CREATE OR ALTER procedure GOODS_GET_ID (IN_SUPPLIERID integer, IN_GOODSCODE char(50), "
                               "IN_MANUFCODE integer) returns (OUT_GOODSID integer, OUT_GOODSNAME char(150), "
                               "OUT_MANUFNAME char(100)) as begin OUT_GOODSID = 42; suspend; end"));
        ExecDDL(QStringLiteral("CREATE OR ALTER procedure ORDER_NEW1 (IN_POINTID integer, IN_SUPPLIERID integer) "
                               "returns (OUT_ID integer) as begin OUT_ID = -7; suspend; end"));
        ExecDDL(QStringLiteral("CREATE OR ALTER PROCEDURE REFUSALS_NEW (IN_ORDERDOCNOM INTEGER, IN_SUPPLIERID INTEGER, "
                               "IN_ACCEPDATE DATE, IN_ACCEPTIME TIME) RETURNS (OUT_ID INTEGER) AS "
                               "BEGIN OUT_ID = -3; END"));
        // The invoice-sum trigger as a version-100 database has it: the invoice summed at every line.
        ScriptTrigger = TriggerSource();
        ExecDDL(QStringLiteral(
            "CREATE OR ALTER TRIGGER NAKL_BODY_AIUD_SUM FOR NAKL_BODY ACTIVE AFTER INSERT OR UPDATE OR DELETE "
            "POSITION 0 AS BEGIN "
            "IF (INSERTING OR UPDATING) THEN UPDATE NAKL_HEADER H SET H.NSUM = (SELECT COALESCE(SUM(B.SUMSNDS), 0) "
            "FROM NAKL_BODY B WHERE B.NAKLID = NEW.NAKLID) WHERE H.ID = NEW.NAKLID; "
            "IF (DELETING OR UPDATING) THEN UPDATE NAKL_HEADER H SET H.NSUM = (SELECT COALESCE(SUM(B.SUMSNDS), 0) "
            "FROM NAKL_BODY B WHERE B.NAKLID = OLD.NAKLID) WHERE H.ID = OLD.NAKLID; END"));
        PutSysInfo(QStringLiteral("DBVERSION"), QStringLiteral("100"));
        Vars->ShowNews = false;
        Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME) VALUES (12, 'S')"));
        Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE) VALUES (5, 12, 'A1')"));
        CloseCheck();
    }

    // Read from the catalogue: running a procedure would keep it in use and block its replacement.
    QString Source(const QString &procedure)
    {
        return Value(QStringLiteral("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :P"),
                     {{QStringLiteral("P"), procedure}})
            .toString();
    }
    int GoodsID(const QString &code)
    {
        return Value(QStringLiteral("SELECT OUT_GOODSID FROM GOODS_GET_ID(12, :C, 0)"), {{QStringLiteral("C"), code}})
            .toInt();
    }
    // The trigger's body with its blanks and line breaks folded.
    QString TriggerSource()
    {
        return Value(QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = "
                                    "'NAKL_BODY_AIUD_SUM'"))
            .toString()
            .simplified();
    }
    int NewOrder()
    {
        return Value(QStringLiteral("SELECT OUT_ID FROM ORDER_NEW1(1, 12)")).toInt();
    }

    QString ScriptTrigger; // as database/ creates it
};

} // namespace

TEST_F(UpdateModuleTest, Version100IsUpgraded)
{
    Module->SetConnected(true);
    ASSERT_TRUE(Source(QStringLiteral("GOODS_GET_ID")).contains(QStringLiteral("42")));
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(SysInfo(QStringLiteral("DBVERSION")), QStringLiteral("101"));
    EXPECT_EQ(Module->GetDBVersion(), 101);
    EXPECT_TRUE(Vars->ShowNews);
    EXPECT_FALSE(Module->IBTransactionWrite.InTransaction());
    // The new bodies work.
    EXPECT_EQ(GoodsID(QStringLiteral("A1")), 5);
    EXPECT_EQ(GoodsID(QStringLiteral("B2")), -1);
    const int order = NewOrder();
    EXPECT_GT(order, 0);
    EXPECT_EQ(Value(QStringLiteral("SELECT MOD(ID, 1000) FROM ORDER_HEADER WHERE ORDERID = :O"),
                    {{QStringLiteral("O"), order}}).toInt(),
              12);
    // A confirmation without a time leaves the acceptance time empty.
    const QString refusals = Source(QStringLiteral("REFUSALS_NEW"));
    EXPECT_TRUE(refusals.contains(QStringLiteral("ACCEPTTIME"))) << refusals.toStdString();
    EXPECT_FALSE(refusals.contains(QStringLiteral("CURRENT_TIME"))) << refusals.toStdString();
    // The invoice sum is kept line by line, as in a database built from database/.
    EXPECT_EQ(TriggerSource(), ScriptTrigger);
    EXPECT_EQ(ErrorLogEntries(), 0);
    EXPECT_TRUE(Script->Shown.isEmpty());
    // The suppliers are the user's: none added, none changed.
    EXPECT_EQ(Value(QStringLiteral("SELECT LIST(ID || ' ' || TRIM(NAME)) FROM SUPPLIER")).toString(),
              QStringLiteral("12 S"));
    // Now at the program's version: a second run does nothing.
    EXPECT_FALSE(RunDatabaseUpgrade());
}

TEST_F(UpdateModuleTest, OtherVersionsAndNoConnectionChangeNothing)
{
    EXPECT_FALSE(RunDatabaseUpgrade()); // not connected
    Module->SetConnected(true);
    for (const char *version : {"99", "101", "0", ""}) {
        SCOPED_TRACE(version);
        PutSysInfo(QStringLiteral("DBVERSION"), QString::fromLatin1(version));
        EXPECT_FALSE(RunDatabaseUpgrade());
        EXPECT_EQ(SysInfo(QStringLiteral("DBVERSION")), QString::fromLatin1(version));
        EXPECT_EQ(GoodsID(QStringLiteral("A1")), 42);
    }
    EXPECT_FALSE(Vars->ShowNews);
    EXPECT_EQ(ErrorLogEntries(), 0);
    EXPECT_TRUE(Script->Shown.isEmpty());
}

TEST_F(UpdateModuleTest, AFailureLeavesTheDatabaseAsItWas)
{
    // The version statement fails after both procedures were replaced in the same transaction.
    ExecDDL(QStringLiteral("CREATE EXCEPTION E_NO_UPGRADE 'upgrade refused'"));
    ExecDDL(QStringLiteral("CREATE TRIGGER SYSINFO_NO_UPGRADE FOR SYSINFO BEFORE UPDATE AS "
                           "BEGIN IF (NEW.AKEY = 'DBVERSION') THEN EXCEPTION E_NO_UPGRADE; END"));
    Module->SetConnected(true);
    EXPECT_FALSE(RunDatabaseUpgrade());
    EXPECT_EQ(SysInfo(QStringLiteral("DBVERSION")), QStringLiteral("100"));
    EXPECT_EQ(GoodsID(QStringLiteral("A1")), 42);
    EXPECT_EQ(NewOrder(), -7);
    EXPECT_NE(TriggerSource(), ScriptTrigger);
    EXPECT_FALSE(Vars->ShowNews);
    EXPECT_FALSE(Module->IBTransactionWrite.InTransaction());
    EXPECT_EQ(ErrorLogEntries(), 1);
    const QString log = ErrorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Module:   UpdateModuleUnit\r\nFunction: UpDateExecute\r\n"
                                            "Message:  UPDATE SYSINFO SET AVALUE = '101' WHERE AKEY='DBVERSION'...\r\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("upgrade refused")));
    ASSERT_EQ(Script->Shown.size(), 1);
    EXPECT_EQ(Script->Shown[0].kind, Dialogs::Kind::Error);
}

TEST_F(UpdateModuleTest, AFailingFirstStatementIsNamedByItsFirstLine)
{
    Module->SetConnected(true);
    // Another connection is changing the same procedure and has not committed yet.
    Check();
    TIBQuery other(CheckDb.get(), CheckTr.get());
    other.SetParamCheck(false);
    other.SetSQL(QStringLiteral("CREATE OR ALTER procedure GOODS_GET_ID (IN_SUPPLIERID integer, IN_GOODSCODE char(50), "
                                "IN_MANUFCODE integer) returns (OUT_GOODSID integer, OUT_GOODSNAME char(150), "
                                "OUT_MANUFNAME char(100)) as begin OUT_GOODSID = 43; suspend; end"));
    other.ExecSQL();
    EXPECT_FALSE(RunDatabaseUpgrade());
    CheckTr->Rollback();
    EXPECT_FALSE(Module->IBTransactionWrite.InTransaction());
    EXPECT_EQ(SysInfo(QStringLiteral("DBVERSION")), QStringLiteral("100"));
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Message:  CREATE OR ALTER procedure GOODS_GET_ID (...\r\n")))
        << ErrorLog().toStdString();
    EXPECT_EQ(ErrorLogEntries(), 1);
}

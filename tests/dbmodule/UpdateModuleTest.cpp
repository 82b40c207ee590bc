#include "DBModuleFixture.h"
#include "core/SchemaScript.h"
#include "core/UpdateModuleUnit.h"
#include "orders/PriceSearchWordsUnit.h"

#include <QRegularExpression>
#include <QSet>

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
        return Value(QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :T"),
                     {{QStringLiteral("T"), QStringLiteral("NAKL_BODY_AIUD_SUM")}})
            .toString()
            .simplified();
    }
    int NewOrder()
    {
        return Value(QStringLiteral("SELECT OUT_ID FROM ORDER_NEW1(1, 12)")).toInt();
    }

    QString ScriptTrigger; // as database/ creates it
    // Every row of a statement, its columns joined by "|", blanks squeezed.
    QStringList Rows(const QString &sql)
    {
        Check();
        TIBQuery q(CheckDb.get(), CheckTr.get());
        q.SetSQL(sql);
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList columns;
            for (int i = 0; i < q.FieldCount(); ++i)
                columns << q.Fields(i).AsString().simplified();
            rows << columns.join(QLatin1Char('|'));
        }
        q.Close();
        CheckTr->Commit();
        return rows;
    }
    // The search table of the current price rows gone, as in a database of an older build: with the
    // walks that read it and the triggers that write into it, and CLEAR_DB of an older body.
    void DropSearchTable()
    {
        ExecDDL(QStringLiteral("CREATE OR ALTER PROCEDURE CLEAR_DB (LASTDATE DATE) AS BEGIN END"));
        ExecDDL(QStringLiteral("DROP PROCEDURE PRICELIST_SEARCH_BOUND"));
        ExecDDL(QStringLiteral("DROP PROCEDURE PRICELIST_SEARCH_WALK"));
        ExecDDL(QStringLiteral("DROP PROCEDURE PRICELIST_SEARCH_NULLS"));
        ExecDDL(QStringLiteral("DROP PROCEDURE PRICELIST_NAME_WALK"));
        ExecDDL(QStringLiteral("DROP TRIGGER PRICELIST_AIUD_SEARCH"));
        ExecDDL(QStringLiteral("DROP TRIGGER SUPPLIER_AU_SEARCH"));
        ExecDDL(QStringLiteral("DROP TABLE PRICELIST_SEARCH"));
    }
    // The search table of the current price rows as the catalogue describes it: columns, indexes
    // with their segments, the trigger that keeps it.
    QStringList SearchTableSchema()
    {
        return Rows(QStringLiteral(
                   "SELECT F.RDB$FIELD_POSITION, F.RDB$FIELD_NAME, S.RDB$FIELD_TYPE, S.RDB$FIELD_LENGTH, "
                   "S.RDB$CHARACTER_LENGTH, S.RDB$CHARACTER_SET_ID, F.RDB$NULL_FLAG FROM RDB$RELATION_FIELDS F "
                   "JOIN RDB$FIELDS S ON S.RDB$FIELD_NAME = F.RDB$FIELD_SOURCE "
                   "WHERE F.RDB$RELATION_NAME = 'PRICELIST_SEARCH' ORDER BY F.RDB$FIELD_POSITION")) +
               Rows(QStringLiteral(
                   "SELECT I.RDB$INDEX_NAME, I.RDB$INDEX_TYPE, I.RDB$UNIQUE_FLAG, S.RDB$FIELD_POSITION, S.RDB$FIELD_NAME "
                   "FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                   "WHERE I.RDB$RELATION_NAME = 'PRICELIST_SEARCH' ORDER BY 1, 4")) +
               Rows(QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_INACTIVE, "
                                   "RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME IN ('PRICELIST', "
                                   "'SUPPLIER') AND RDB$SYSTEM_FLAG = 0 ORDER BY 1")) +
               Rows(QStringLiteral("SELECT R.RDB$RELATION_TYPE, F.RDB$FIELD_POSITION, F.RDB$FIELD_NAME, I.RDB$INDEX_NAME "
                                   "FROM RDB$RELATIONS R JOIN RDB$RELATION_FIELDS F ON F.RDB$RELATION_NAME = "
                                   "R.RDB$RELATION_NAME LEFT JOIN RDB$INDICES I ON I.RDB$RELATION_NAME = "
                                   "R.RDB$RELATION_NAME WHERE R.RDB$RELATION_NAME = 'ORDER_BODY_SEARCH' ORDER BY 2"));
    }
    QStringList SearchRows()
    {
        return Rows(QStringLiteral("SELECT ID, SUPPLIERID, GOODSNAME, PRICE, NAMEUP, MANUFUP FROM PRICELIST_SEARCH ORDER BY ID"));
    }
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
    // Now at the program's version and up to date: a second run finds nothing to do.
    EXPECT_TRUE(RunDatabaseUpgrade());
    EXPECT_EQ(ErrorLogEntries(), 0);
    EXPECT_TRUE(Script->Shown.isEmpty());
}

// A database of the older schema lacks the search table of the current price rows: the upgrade makes
// it as database/ does, with the current rows in it, and the trigger keeps it from then on.
TEST_F(UpdateModuleTest, Version100GetsTheSearchTable)
{
    const QStringList schema = SearchTableSchema();
    // Five indexes of two segments (supplier name, register price, goods name), one by ID, five led by the
    // supplier of three; the copied order lines' table of 4 columns.
    ASSERT_EQ(schema.filter(QStringLiteral("IDX_PLSEARCH_")).size(), 26);
    ASSERT_EQ(schema.filter(QStringLiteral("IDX_ORDER_BODY_SEARCH")).size(), 4);
    DropSearchTable();
    ExecDDL(QStringLiteral("DROP TABLE ORDER_BODY_SEARCH"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PRICE, INLASTPRICE) "
                        "VALUES (6, 12, 'A2', 'Аспирин таб', ' Байер ', 9, 1)"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, INLASTPRICE) "
                        "VALUES (7, 12, 'A3', 'Старый', 0)"));

    Module->SetConnected(true);
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(SysInfo(QStringLiteral("DBVERSION")), QStringLiteral("101"));
    EXPECT_EQ(SearchTableSchema(), schema);
    EXPECT_EQ(SearchRows(), QStringList{"6|12|Аспирин таб|9|АСПИРИН ТАБ|БАЙЕР"}); // row 5 is not current
    Exec(QStringLiteral("UPDATE PRICELIST SET INLASTPRICE = 1 WHERE ID = 7"));
    Exec(QStringLiteral("UPDATE PRICELIST SET INLASTPRICE = 0 WHERE ID = 6"));
    EXPECT_EQ(SearchRows(), QStringList{"7|12|Старый||СТАРЫЙ|"});
    // The sorted searches' walk is made with it.
    Exec(QStringLiteral("UPDATE SUPPLIER SET SACTIVE = 1"));
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID FROM PRICELIST_SEARCH_WALK('GOODSNAME', 1, 10, 0)")), QStringList{"7"});
    EXPECT_EQ(ErrorLogEntries(), 0);
}

// A database of the older schema lacks the table of the stored invoices' files: the upgrade makes it as
// database/ does, and deleting an invoice forgets its files from then on.
TEST_F(UpdateModuleTest, Version100GetsTheTableOfInvoiceFiles)
{
    auto schema = [this] {
        return Rows(QStringLiteral(
                   "SELECT F.RDB$FIELD_POSITION, F.RDB$FIELD_NAME, S.RDB$FIELD_TYPE, S.RDB$FIELD_LENGTH, "
                   "S.RDB$CHARACTER_SET_ID, F.RDB$NULL_FLAG FROM RDB$RELATION_FIELDS F "
                   "JOIN RDB$FIELDS S ON S.RDB$FIELD_NAME = F.RDB$FIELD_SOURCE "
                   "WHERE F.RDB$RELATION_NAME = 'NAKL_FILES' ORDER BY F.RDB$FIELD_POSITION")) +
               Rows(QStringLiteral("SELECT I.RDB$INDEX_NAME, I.RDB$UNIQUE_FLAG, S.RDB$FIELD_NAME FROM RDB$INDICES I "
                                   "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                   "WHERE I.RDB$RELATION_NAME = 'NAKL_FILES' ORDER BY 1")) +
               Rows(QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_INACTIVE, RDB$TRIGGER_SOURCE "
                                   "FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'NAKL_HEADER_AD_FILES'"));
    };
    const QStringList made = schema();
    ASSERT_EQ(made.size(), 5) << made.join("\n").toStdString(); // two columns, two indexes, the trigger
    ExecDDL(QStringLiteral("DROP TRIGGER NAKL_HEADER_AD_FILES"));
    ExecDDL(QStringLiteral("DROP TABLE NAKL_FILES"));
    Module->SetConnected(true);
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(schema(), made);
    Exec(QStringLiteral("INSERT INTO NAKL_HEADER (ID, SUPPLIERID) VALUES (3, 12)"));
    Exec(QStringLiteral("INSERT INTO NAKL_FILES (DIGEST, NAKLID) VALUES ('ab', 3)"));
    Exec(QStringLiteral("DELETE FROM NAKL_HEADER WHERE ID = 3"));
    EXPECT_EQ(Rows(QStringLiteral("SELECT DIGEST FROM NAKL_FILES")), QStringList{});
    EXPECT_EQ(ErrorLogEntries(), 0);
}

// A database of the build whose record of a stored order file was deleted with its order: the start
// drops that key, and the record outlives its order's deletion and merge from then on.
TEST_F(UpdateModuleTest, TheRecordOfAStoredOrderFileOutlivesItsOrder)
{
    ExecDDL(QStringLiteral("ALTER TABLE ORDER_FILES ADD CONSTRAINT FK_ORDER_FILES_ORDER FOREIGN KEY (ORDERID) "
                           "REFERENCES ORDER_SUMMARY (ID) ON DELETE CASCADE ON UPDATE CASCADE"));
    Module->SetConnected(true);
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SELECT RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS WHERE "
                                  "RDB$RELATION_NAME = 'ORDER_FILES' AND RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'")),
              QStringList{});
    for (int id : {1, 2, 3})
        Exec(QStringLiteral("INSERT INTO ORDER_SUMMARY (ID, DOCNOM) VALUES (%1, %1)").arg(id));
    Exec(QStringLiteral("INSERT INTO ORDER_HEADER (ORDERID, SUPPLIERID, STATUSID) VALUES (2, 12, 2)"));
    Exec(QStringLiteral("INSERT INTO ORDER_HEADER (ORDERID, SUPPLIERID, STATUSID) VALUES (3, 12, 2)"));
    Exec(QStringLiteral("INSERT INTO ORDER_FILES (TAKEN, ORDERID) VALUES ('deleted', 1)"));
    Exec(QStringLiteral("INSERT INTO ORDER_FILES (TAKEN, ORDERID) VALUES ('merged', 2)"));
    Exec(QStringLiteral("EXECUTE PROCEDURE ORDER_DEL(1, 0)"));
    Exec(QStringLiteral("EXECUTE PROCEDURE ORDER_UNITE(3, 2, 0)"));
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID FROM ORDER_SUMMARY")), QStringList{QStringLiteral("3")});
    EXPECT_EQ(Rows(QStringLiteral("SELECT TRIM(TAKEN) || ' ' || ORDERID FROM ORDER_FILES ORDER BY 1")),
              (QStringList{QStringLiteral("deleted 1"), QStringLiteral("merged 2")}));
    // The next start finds nothing to drop.
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(ErrorLogEntries(), 0);
}

// A failed upgrade keeps the schema objects it made, the search table filled; the next attempt passes
// over them.
TEST_F(UpdateModuleTest, ARetriedUpgradePassesOverTheMadeObjects)
{
    DropSearchTable();
    ExecDDL(QStringLiteral("CREATE EXCEPTION E_NO_UPGRADE 'upgrade refused'"));
    ExecDDL(QStringLiteral("CREATE TRIGGER SYSINFO_NO_UPGRADE FOR SYSINFO BEFORE UPDATE AS "
                           "BEGIN IF (NEW.AKEY = 'DBVERSION') THEN EXCEPTION E_NO_UPGRADE; END"));
    Module->SetConnected(true);
    CloseCheck();
    EXPECT_FALSE(RunDatabaseUpgrade());
    EXPECT_EQ(SysInfo(QStringLiteral("DBVERSION")), QStringLiteral("100"));
    EXPECT_EQ(SearchRows(), QStringList{}); // made and filled before the failed step: row 5 is not current
    Exec(QStringLiteral("UPDATE PRICELIST SET GOODSNAME = 'Новое', INLASTPRICE = 1 WHERE ID = 5")); // the trigger is there
    EXPECT_EQ(SearchRows(), QStringList{"5|12|Новое||НОВОЕ|"});

    ExecDDL(QStringLiteral("DROP TRIGGER SYSINFO_NO_UPGRADE"));
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(SysInfo(QStringLiteral("DBVERSION")), QStringLiteral("101"));
    EXPECT_EQ(SearchRows(), QStringList{"5|12|Новое||НОВОЕ|"});
    EXPECT_EQ(ErrorLogEntries(), 1);
}

// A database of a build before the order parts kept their amount: the first start adds the column, the
// procedure and the trigger, and fills every part's amount with its mark in one step; the trigger keeps it
// from then on. A fill cut short (no mark) is done again at the next start, and a start that finds the
// amounts filled leaves them.
TEST_F(UpdateModuleTest, OrderPartsGetTheirAmountsAtTheFirstStart)
{
    ExecDDL(QStringLiteral("DROP TRIGGER ORDER_BODY_AIUD_SUM"));
    ExecDDL(QStringLiteral("DROP PROCEDURE ORDER_PART_SUM"));
    ExecDDL(QStringLiteral("ALTER TABLE ORDER_HEADER DROP ORDERSUM"));
    Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME) VALUES (13, 'T')"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE) VALUES (6, 12, 'A2')"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE) VALUES (7, 13, 'B1')"));
    Exec(QStringLiteral("INSERT INTO ORDER_SUMMARY (ID, DOCNOM, DOCDATE) VALUES (1, 1, '2026-03-01')"));
    for (const int supplier : {12, 13})
        Exec(QStringLiteral("INSERT INTO ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) VALUES (:I, 1, :S, 1)"),
             {{QStringLiteral("I"), supplier}, {QStringLiteral("S"), supplier}});
    // Half kopecks: 3 × 0,335 + 2 × 1,005 rounds line by line to 1,01 + 2,01.
    Exec(QStringLiteral("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) VALUES "
                        "(1, 1, 12, 5, 3, 0.335)"));
    Exec(QStringLiteral("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) VALUES "
                        "(2, 1, 12, 6, 2, 1.005)"));
    Exec(QStringLiteral("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) VALUES "
                        "(3, 1, 13, 7, 1, null)"));
    auto amounts = [this] { return Rows(QStringLiteral("SELECT ID, ORDERSUM FROM ORDER_HEADER ORDER BY ID")); };
    auto mark = [this] {
        return Value(QStringLiteral("SELECT RDB$DESCRIPTION FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                                    "AND RDB$FIELD_NAME = :F"),
                     {{QStringLiteral("T"), QStringLiteral("ORDER_HEADER")}, {QStringLiteral("F"), QStringLiteral("ORDERSUM")}});
    };
    Module->SetConnected(true);
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(amounts(), QStringList({"12|3,02", "13|"}));
    EXPECT_EQ(mark().toString(), QStringLiteral("The amount of the part's lines; null past what the exact sum holds"));
    Exec(QStringLiteral("UPDATE ORDER_BODY SET PRICE = 4 WHERE ID = 3"));
    EXPECT_EQ(amounts(), QStringList({"12|3,02", "13|4"}));

    // A fill cut short: values of no kind and no mark.
    Exec(QStringLiteral("UPDATE ORDER_HEADER SET ORDERSUM = -1"));
    ExecDDL(QStringLiteral("COMMENT ON COLUMN ORDER_HEADER.ORDERSUM IS NULL"));
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(amounts(), QStringList({"12|3,02", "13|4"}));
    EXPECT_FALSE(mark().isNull());

    // Filled and marked: left as it is.
    Exec(QStringLiteral("UPDATE ORDER_HEADER SET ORDERSUM = -1 WHERE ID = 13"));
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(amounts(), QStringList({"12|3,02", "13|-1"}));
    EXPECT_EQ(ErrorLogEntries(), 0);
}

// A database of a build before the order lines kept their goods' names and the invoices' goods were kept: the
// first start makes the triggers and fills both, each with its mark; the triggers keep them from then on. A fill
// cut short (no mark) is done again at the next start.
TEST_F(UpdateModuleTest, OrderLinesGetTheirNamesAndInvoicesTheirGoodsAtTheFirstStart)
{
    for (const char *drop : {"DROP TRIGGER ORDER_BODY_BIU_NAME", "DROP TRIGGER PRICELIST_AU_RENAMED",
                             "DROP TRIGGER NAKL_BODY_AIU_GOODS", "DROP TABLE ORDER_GOODS_RENAMED", "DROP TABLE NAKL_GOODS",
                             "ALTER TABLE ORDER_BODY DROP GOODSNAMEUP"})
        ExecDDL(QString::fromLatin1(drop));
    Exec(QStringLiteral("UPDATE PRICELIST SET GOODSNAME = 'Аспирин' WHERE ID = 5"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME) VALUES (6, 12, 'A2', 'Бинт №5')"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE) VALUES (7, 12, 'A3')"));
    Exec(QStringLiteral("INSERT INTO ORDER_SUMMARY (ID, DOCNOM, DOCDATE) VALUES (1, 1, '2026-03-01')"));
    Exec(QStringLiteral("INSERT INTO ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) VALUES (1, 1, 12, 1)"));
    for (const int goods : {5, 6, 7})
        Exec(QStringLiteral("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) VALUES "
                            "(:G, 1, 12, :G, 1, 1)"),
             {{QStringLiteral("G"), goods}});
    Exec(QStringLiteral("INSERT INTO NAKL_HEADER (ID, DOCNOM, DOCDATE) VALUES (1, 1, '2026-03-02')"));
    for (const auto &[line, goods] : {std::pair{1, 5}, std::pair{2, 5}, std::pair{3, 6}})
        Exec(QStringLiteral("INSERT INTO NAKL_BODY (ID, NAKLID, GOODSID) VALUES (:L, 1, :G)"),
             {{QStringLiteral("L"), line}, {QStringLiteral("G"), goods}});
    const auto names = [this] { return Rows(QStringLiteral("SELECT ID, GOODSNAMEUP FROM ORDER_BODY ORDER BY ID")); };
    const auto goods = [this] { return Rows(QStringLiteral("SELECT GOODSID FROM NAKL_GOODS ORDER BY GOODSID")); };
    const auto marks = [this] {
        return Rows(QStringLiteral("SELECT RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NAKL_GOODS' "
                                   "UNION ALL SELECT RDB$DESCRIPTION FROM RDB$RELATION_FIELDS WHERE "
                                   "RDB$RELATION_NAME = 'ORDER_BODY' AND RDB$FIELD_NAME = 'GOODSNAMEUP'"));
    };
    Module->SetConnected(true);
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(names(), QStringList({"5|АСПИРИН", "6|БИНТ №5", "7|"}));
    EXPECT_EQ(goods(), QStringList({"5", "6"}));
    EXPECT_EQ(marks(), QStringList({"Every goods item of the invoice lines",
                                    "The upper-cased name of the line's price row as the line got it"}));
    // Kept from then on: a new line gets its name, a renamed price row is noted, a new goods item is kept.
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME) VALUES (8, 12, 'A4', 'Йод')"));
    Exec(QStringLiteral("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY) VALUES (8, 1, 12, 8, 1)"));
    Exec(QStringLiteral("UPDATE PRICELIST SET GOODSNAME = 'Бинт №7' WHERE ID = 6"));
    Exec(QStringLiteral("INSERT INTO NAKL_BODY (ID, NAKLID, GOODSID) VALUES (4, 1, 8)"));
    EXPECT_EQ(names(), QStringList({"5|АСПИРИН", "6|БИНТ №5", "7|", "8|ЙОД"}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT GOODSID FROM ORDER_GOODS_RENAMED")), QStringList{"6"});
    EXPECT_EQ(goods(), QStringList({"5", "6", "8"}));

    // Fills cut short: rows of no kind and no marks.
    Exec(QStringLiteral("DELETE FROM NAKL_GOODS"));
    ExecDDL(QStringLiteral("COMMENT ON TABLE NAKL_GOODS IS NULL"));
    Exec(QStringLiteral("UPDATE ORDER_BODY SET SUPPLIERNAME = 'x'")); // the names stay
    ExecDDL(QStringLiteral("COMMENT ON COLUMN ORDER_BODY.GOODSNAMEUP IS NULL"));
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(names(), QStringList({"5|АСПИРИН", "6|БИНТ №7", "7|", "8|ЙОД"}));
    EXPECT_EQ(goods(), QStringList({"5", "6", "8"}));
    EXPECT_EQ(marks().size(), 2);
    EXPECT_FALSE(marks().contains(QString()));
    EXPECT_EQ(ErrorLogEntries(), 0);
}

// An older database where one part holds lines of an older build beyond what an exact sum holds: the
// start fills every other part's amount and leaves that one blank, for itself only, and a change of
// either part's lines never fails.
TEST_F(UpdateModuleTest, APartBeyondTheRangeIsBlankForItselfOnly)
{
    Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME) VALUES (13, 'T')"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE) VALUES (6, 12, 'A2')"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE) VALUES (7, 13, 'B1')"));
    Exec(QStringLiteral("INSERT INTO ORDER_SUMMARY (ID, DOCNOM, DOCDATE) VALUES (1, 1, '2026-03-01')"));
    for (const int supplier : {12, 13})
        Exec(QStringLiteral("INSERT INTO ORDER_HEADER (ID, ORDERID, SUPPLIERID, STATUSID) VALUES (:I, 1, :S, 1)"),
             {{QStringLiteral("I"), supplier}, {QStringLiteral("S"), supplier}});
    const struct {
        int ID, Supplier, Goods;
        double Price;
    } lines[] = {{1, 12, 5, 5e16}, {2, 12, 6, 5e16}, {3, 13, 7, 2.5}};
    for (const auto &l : lines)
        Exec(QStringLiteral("INSERT INTO ORDER_BODY (ID, ORDERID, SUPPLIERID, GOODSID, QUANTITY, PRICE) VALUES "
                            "(:I, 1, :S, :G, 1, :P)"),
             {{QStringLiteral("I"), l.ID}, {QStringLiteral("S"), l.Supplier}, {QStringLiteral("G"), l.Goods},
              {QStringLiteral("P"), l.Price}});
    auto amounts = [this] { return Rows(QStringLiteral("SELECT ID, ORDERSUM FROM ORDER_HEADER ORDER BY ID")); };
    EXPECT_EQ(amounts(), QStringList({"12|", "13|2,5"}));
    // The fill of an older build's start: every part at once, no mark.
    Exec(QStringLiteral("UPDATE ORDER_HEADER SET ORDERSUM = NULL"));
    ExecDDL(QStringLiteral("COMMENT ON COLUMN ORDER_HEADER.ORDERSUM IS NULL"));
    Module->SetConnected(true);
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(amounts(), QStringList({"12|", "13|2,5"}));
    Exec(QStringLiteral("UPDATE ORDER_BODY SET QUANTITY = 2 WHERE ID IN (1, 3)"));
    EXPECT_EQ(amounts(), QStringList({"12|", "13|5"}));
    Exec(QStringLiteral("DELETE FROM ORDER_BODY WHERE ID = 2"));
    Exec(QStringLiteral("UPDATE ORDER_BODY SET PRICE = 10 WHERE ID = 1"));
    EXPECT_EQ(amounts(), QStringList({"12|20", "13|5"}));
    EXPECT_EQ(ErrorLogEntries(), 0);
}

// Sort indexes of the search table that this build no longer makes (by rest: it changes in nearly every
// row of a daily reload) go at the start; the table keeps its rows, an index of another table stays.
TEST_F(UpdateModuleTest, SortIndexesNoLongerMadeAreDropped)
{
    const QStringList schema = SearchTableSchema();
    Exec(QStringLiteral("UPDATE PRICELIST SET GOODSNAME = 'Аспирин', REST = 3, INLASTPRICE = 1 WHERE ID = 5"));
    ExecDDL(QStringLiteral("CREATE INDEX IDX_PLSEARCH_REST ON PRICELIST_SEARCH (REST, ID)"));
    ExecDDL(QStringLiteral("CREATE DESCENDING INDEX IDX_PLSEARCH_REST_D ON PRICELIST_SEARCH (REST, ID)"));
    ExecDDL(QStringLiteral("CREATE INDEX IDX_PRICELIST_OWN ON PRICELIST (REST)"));
    Module->SetConnected(true);
    CloseCheck();
    EXPECT_TRUE(RunDatabaseUpgrade()) << ErrorLog().toStdString();
    EXPECT_EQ(SearchTableSchema(), schema);
    EXPECT_EQ(SearchRows(), QStringList{"5|12|Аспирин||АСПИРИН|"});
    EXPECT_EQ(Rows(QStringLiteral("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_NAME IN "
                                  "('IDX_PLSEARCH_REST', 'IDX_PLSEARCH_REST_D', 'IDX_PRICELIST_OWN')")),
              QStringList{"IDX_PRICELIST_OWN"});
    EXPECT_EQ(ErrorLogEntries(), 0);
}

// A search table of an older shape (no supplier columns, indexes of other columns, an older trigger
// writing into it, the walk of the sorted searches reading it) is made anew: made, filled, then indexed,
// with each object made shown as progress.
TEST_F(UpdateModuleTest, AnOlderSearchTableIsMadeAnewFilledThenIndexed)
{
    const QStringList schema = SearchTableSchema();
    const QList<TUpdateModule::TSchemaObject> needed = TUpdateModule::NeededObjects();
    auto position = [&needed](const QString &Name) {
        return std::find_if(needed.begin(), needed.end(), [&](const auto &o) { return o.Name == Name; }) - needed.begin();
    };
    const auto walk = position(QStringLiteral("PRICELIST_SEARCH_WALK"));
    ASSERT_LT(walk, needed.size());
    DropSearchTable();
    ExecDDL(QStringLiteral("CREATE TABLE PRICELIST_SEARCH (ID INTEGER NOT NULL PRIMARY KEY, SUPPLIERID INTEGER, "
                           "GOODSCODE CHAR(50), GOODSNAME CHAR(150), NAMEUP VARCHAR(150), PRICE DOUBLE PRECISION, "
                           "RPRICE DOUBLE PRECISION, WLIFE DATE, PRIORITY DOUBLE PRECISION)"));
    ExecDDL(QStringLiteral("CREATE INDEX IDX_PLSEARCH_GOODSCODE ON PRICELIST_SEARCH (GOODSCODE, ID)"));
    ExecDDL(QStringLiteral("CREATE INDEX IDX_PLSEARCH_PRICE ON PRICELIST_SEARCH (GOODSNAME, ID)"));
    ExecDDL(QStringLiteral("CREATE TRIGGER PRICELIST_AIUD_SEARCH FOR PRICELIST ACTIVE AFTER INSERT POSITION 0 AS BEGIN "
                           "UPDATE OR INSERT INTO PRICELIST_SEARCH (ID, SUPPLIERID, GOODSNAME) "
                           "VALUES (NEW.ID, NEW.SUPPLIERID, NEW.GOODSNAME) MATCHING (ID); END"));
    ExecDDL(needed[walk].Lines.join(QLatin1Char('\n')));
    Exec(QStringLiteral("INSERT INTO PRICELIST_SEARCH (ID, SUPPLIERID, GOODSNAME) VALUES (99, 12, 'Устаревшая')"));
    Exec(QStringLiteral("INSERT INTO SUPPLIER (ID, NAME, SPRIORITY) VALUES (13, 'Второй', 10)"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PRICE, INLASTPRICE) "
                        "VALUES (6, 12, 'A2', 'Аспирин таб', ' Байер ', 9, 1)"));
    Exec(QStringLiteral("INSERT INTO PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, PRICE, INLASTPRICE) "
                        "VALUES (8, 13, 'B1', 'Бинт', 50, 1)"));
    // An older database's supplier without a stored priority counts as priority 0.
    Exec(QStringLiteral("UPDATE SUPPLIER SET SPRIORITY = NULL WHERE ID = 12"));

    CloseCheck();
    {
        // An older database has the engine's page cache.
        TIBDatabase older;
        older.DatabaseName = DbPath;
        older.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=WIN1251"),
                        QStringLiteral("password=") + Vars->DBPassword, QStringLiteral("set_page_buffers=2048")};
        older.Open();
    }
    EXPECT_EQ(Value(QStringLiteral("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE")).toInt(), 2048);
    CloseCheck();
    Module->SetConnected(true);
    QList<QPair<int, int>> progress;
    {
        TUpdateModule module;
        module.OnProgress = [&progress](int Max, int Position) { progress << qMakePair(Max, Position); };
        EXPECT_TRUE(module.UpDateExecute()) << ErrorLog().toStdString();
    }
    EXPECT_EQ(SysInfo(QStringLiteral("DBVERSION")), QStringLiteral("101"));
    EXPECT_EQ(SearchTableSchema(), schema);
    const QString rows = QStringLiteral("SELECT ID, SUPPLIERID, GOODSNAME, NAMEUP, MANUFUP, PRIORITY, SUPPLIERNAME "
                                        "FROM PRICELIST_SEARCH ORDER BY ID");
    EXPECT_EQ(Rows(rows), (QStringList{"6|12|Аспирин таб|АСПИРИН ТАБ|БАЙЕР|9|S", "8|13|Бинт|БИНТ||55|Второй"}));
    // The word index, whose trigger went with the older table, is made anew and its words left to the words'
    // writer, as after a load of each supplier's list.
    EXPECT_EQ(Rows(QStringLiteral("SELECT SUPPLIERID FROM PRICELIST_SEARCH_PENDING ORDER BY 1")), (QStringList{"12", "13"}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM PRICELIST_SEARCH_NAMES")), QStringList{"0"});
    TPriceSearchWords(Module->IBDatabase).WriteAll();
    EXPECT_EQ(Rows(QStringLiteral("SELECT GOODSNAME, WORD FROM PRICELIST_SEARCH_NAMES ORDER BY 1, 2")),
              (QStringList{"Аспирин таб|АСПИРИН", "Аспирин таб|ТАБ", "Бинт|БИНТ"}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT WORD, NAMES FROM PRICELIST_SEARCH_COUNTS ORDER BY 1")),
              (QStringList{"|2", "АСПИРИН|1", "БИНТ|1", "ТАБ|1"}));
    // The table, its trigger and the fill of each of the two suppliers' rows, its 11 indexes, the supplier
    // trigger; its word index, whose trigger went with the older table, made anew: the table, the trigger
    // of its words' endings, its trigger and each supplier's names noted for the writer, its two indexes;
    // CLEAR_DB, which reads it, the two walks, the bound of a walk and the reading of the undated rows: every
    // step shown, the last one too.
    QList<QPair<int, int>> steps;
    for (int step = 0; step <= 28; ++step)
        steps << qMakePair(28, step);
    EXPECT_EQ(progress, steps);
    Exec(QStringLiteral("UPDATE SUPPLIER SET SACTIVE = 1"));
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID FROM PRICELIST_SEARCH_WALK('PRICE', 1, 10, 0)")), (QStringList{"6", "8"}));
    // The rows come in before the indexes are made, and the walk after them.
    const auto filled = position(QStringLiteral("PRICELIST_AIUD_SEARCH"));
    EXPECT_LT(position(QStringLiteral("PRICELIST_SEARCH")), filled);
    for (const char *index : {"IDX_PLSEARCH_GOODSNAME", "IDX_PLSEARCH_S_PRICE_D", "IDX_PLSEARCH_ID_D"}) {
        EXPECT_GT(position(QString::fromLatin1(index)), filled) << index;
        EXPECT_LT(position(QString::fromLatin1(index)), walk) << index;
    }
    // The supplier's name and priority follow into the search table.
    Exec(QStringLiteral("UPDATE SUPPLIER SET NAME = 'Третий', SPRIORITY = 50 WHERE ID = 13"));
    EXPECT_EQ(Rows(rows).last(), QStringLiteral("8|13|Бинт|БИНТ||75|Третий"));
    EXPECT_EQ(ErrorLogEntries(), 0);
    // The page cache the search table needs, from the next opening on: larger in a server's memory than
    // in the program's.
    CloseCheck();
    Module->SetConnected(false);
    EXPECT_EQ(Value(QStringLiteral("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE")).toInt(),
              TestDatabase::ServerHost().isEmpty() ? 16384 : 60000);
}

TEST_F(UpdateModuleTest, OtherVersionsAndNoConnectionChangeNothing)
{
    EXPECT_FALSE(RunDatabaseUpgrade()); // not connected
    Module->SetConnected(true);
    for (const char *version : {"99", "102", "0", ""}) {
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
                                            "Message:  Не удалось обновить базу данных до версии 101, команда не "
                                            "выполнена:\r\nUPDATE SYSINFO SET AVALUE = '101' WHERE AKEY='DBVERSION'...\r\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("upgrade refused")));
    ASSERT_EQ(Script->Shown.size(), 1);
    EXPECT_EQ(Script->Shown[0].kind, Dialogs::Kind::Error);
    // The box reads in Russian before the statement and the engine's words.
    const QStringList box = Script->Shown[0].text.split(QStringLiteral("\r\n"));
    ASSERT_GE(box.size(), 4) << Script->Shown[0].text.toStdString();
    EXPECT_EQ(box[2], QStringLiteral("Не удалось обновить базу данных до версии 101, команда не выполнена:"));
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
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("Message:  Не удалось обновить базу данных до версии 101, команда не "
                                                   "выполнена:\r\nCREATE OR ALTER procedure GOODS_GET_ID (...\r\n")))
        << ErrorLog().toStdString();
    EXPECT_EQ(ErrorLogEntries(), 1);
}

// The search table's columns are one list, the statement that writes a row in the trigger that keeps
// the table: it names every column the table has, the trigger's change test looks at every price-list
// column it copies, and the start-up check fills the table with the same columns and values.
TEST(SearchTableColumns, TheTableTheTriggerAndTheFillShareOneList)
{
    const QList<TUpdateModule::TSchemaObject> needed = TUpdateModule::NeededObjects();
    auto object = [&needed](const char *Name) {
        const auto it = std::find_if(needed.begin(), needed.end(), [&](const auto &o) { return o.Name == QLatin1String(Name); });
        return it == needed.end() ? TUpdateModule::TSchemaObject{} : *it;
    };
    const TUpdateModule::TSchemaObject table = object("PRICELIST_SEARCH"), trigger = object("PRICELIST_AIUD_SEARCH");
    ASSERT_TRUE(table.Derived);
    ASSERT_EQ(trigger.Fills, table.Name);
    EXPECT_EQ(table.Mark, QStringLiteral("Every current price row"));

    const QString fill = TUpdateModule::FillStatement(table, trigger);
    ASSERT_TRUE(fill.startsWith(QStringLiteral("INSERT INTO PRICELIST_SEARCH ("))) << fill.toStdString();
    int end = 0;
    QStringList filled;
    for (const QString &c : SchemaBracketed(fill, fill.indexOf(QLatin1Char('(')), &end).split(QLatin1Char(',')))
        filled << c.trimmed();
    QStringList columns;
    for (const TSchemaColumn &c : SchemaTableColumns(table.Lines.join(QLatin1Char('\n'))))
        columns << c.Name;
    EXPECT_EQ(filled, columns);
    EXPECT_TRUE(fill.endsWith(QStringLiteral("FROM PRICELIST NEW JOIN SUPPLIER S ON S.ID = NEW.SUPPLIERID "
                                             "WHERE NEW.INLASTPRICE = 1 AND NEW.SUPPLIERID = :PART")))
        << fill.toStdString();

    const QString body = trigger.Lines.join(QLatin1Char(' ')).simplified();
    static const QRegularExpression copied(QStringLiteral("\\bNEW\\.(\\w+)"));
    QSet<QString> read;
    for (auto m = copied.globalMatch(fill.mid(end)); m.hasNext();)
        read.insert(m.next().captured(1));
    read.remove(QStringLiteral("INLASTPRICE")); // the rows' condition, not a column
    EXPECT_GE(read.size(), 16);
    for (const QString &c : read)
        EXPECT_TRUE(body.contains(QStringLiteral("NEW.%1 IS DISTINCT FROM OLD.%1").arg(c)) ||
                    body.contains(QStringLiteral("NEW.%1 <> OLD.%1").arg(c)))
            << c.toStdString();
}

// Rows and metadata of a database as SQL text.
#include "IBFixture.h"
#include "core/ib/IBError.h"
#include "core/ib/IBExtract.h"

namespace {

// Fills one table through the fixture, turns it back into SQL text with TIBExtract, and compares
// that text with what is expected. SetUp commits each statement before the next one uses its
// objects. One test takes the rows as INSERT statements and runs them again to prove that they
// load; the other takes the schema as DDL. Row 2 gives nothing but its ID, so it shows defaults
// and NULLs beside the full row 1.
class IBExtractTest : public IBFixture {
protected:
    void SetUp() override
    {
        IBFixture::SetUp();
        Exec(QStringLiteral("CREATE TABLE ACCOUNT (ID INTEGER NOT NULL, NAME VARCHAR(40) DEFAULT 'x', PASS CHAR(10), "
                            "AMOUNT NUMERIC(15,2), D DATE, T TIME, W DOUBLE PRECISION, CONSTRAINT PK_ACCOUNT PRIMARY KEY (ID))"));
        Exec(QStringLiteral("CREATE GENERATOR GEN_ACCOUNT"));
        Exec(QStringLiteral("CREATE PROCEDURE ACCOUNT_GET (IN_ID INTEGER) RETURNS (OUT_NAME VARCHAR(40)) AS "
                            "BEGIN SELECT NAME FROM ACCOUNT WHERE ID = :IN_ID INTO :OUT_NAME; SUSPEND; END"));
        Exec(QStringLiteral("INSERT INTO ACCOUNT (ID, NAME, PASS, AMOUNT, D, T, W) VALUES "
                            "(1, 'O''Brien', 'hidden', 12.5, '2026-12-01', '09:05:00', 0.1)"));
        Exec(QStringLiteral("INSERT INTO ACCOUNT (ID) VALUES (2)"));
    }
};

TEST_F(IBExtractTest, RowsBecomeInsertStatementsWithoutTheSkippedColumns)
{
    // The lower-case "account" and "pass" must find ACCOUNT and PASS. W was given as 0.1 and comes
    // out with 17 significant digits, enough to read back the same double.
    TIBExtract extract(&Db, Tr.get());
    const QStringList rows = extract.TableData(QStringLiteral("account"), {QStringLiteral("pass")});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringLiteral("INSERT INTO \"ACCOUNT\" (\"ID\", \"NAME\", \"AMOUNT\", \"D\", \"T\", \"W\") VALUES "
                                      "(1, 'O''Brien', 12.5, '2026-12-01', '09:05:00.000', 0.10000000000000001);"));
    EXPECT_EQ(rows[1], QStringLiteral("INSERT INTO \"ACCOUNT\" (\"ID\", \"NAME\", \"AMOUNT\", \"D\", \"T\", \"W\") VALUES "
                                      "(2, 'x', NULL, NULL, NULL, NULL);"));
    // An unknown table is an error, so a misspelt name can't pass for an empty table.
    EXPECT_THROW(extract.TableData(QStringLiteral("NO_SUCH")), EIBError);
    // The statements run: the table filled anew from them gives the same rows.
    Exec(QStringLiteral("DELETE FROM ACCOUNT"));
    // The closing semicolon belongs to the script text, not to the statement, so it is cut before
    // execution.
    for (const QString &row : rows)
        Exec(row.chopped(1));
    QStringList again = extract.TableData(QStringLiteral("ACCOUNT"), {QStringLiteral("PASS")});
    // Rows read without a promised order; sorting the texts puts "(1," before "(2,", the order of
    // the first reading.
    again.sort();
    EXPECT_EQ(again, rows);
}

TEST_F(IBExtractTest, MetadataNamesTheObjects)
{
    TIBExtract extract(&Db, Tr.get());
    // One joined text lets a search span the line breaks inside a statement.
    const QString ddl = extract.Metadata().join(QLatin1Char('\n'));
    EXPECT_TRUE(ddl.contains(QStringLiteral("CREATE GENERATOR \"GEN_ACCOUNT\";")));
    EXPECT_TRUE(ddl.contains(QStringLiteral("CREATE TABLE \"ACCOUNT\" (\n    \"ID\" INTEGER NOT NULL,\n"
                                            "    \"NAME\" VARCHAR(40) DEFAULT 'x',\n    \"PASS\" CHAR(10),\n"
                                            "    \"AMOUNT\" NUMERIC(15,2),")))
        << ddl.toStdString();
    EXPECT_TRUE(ddl.contains(QStringLiteral("ALTER TABLE \"ACCOUNT\" ADD PRIMARY KEY (\"ID\");")));
    EXPECT_TRUE(ddl.contains(QStringLiteral("CREATE PROCEDURE \"ACCOUNT_GET\" (\"IN_ID\" INTEGER) RETURNS "
                                            "(\"OUT_NAME\" VARCHAR(40)) AS")));
    // System objects, and the RDB$ domains the engine makes for plain column types, must stay out.
    EXPECT_FALSE(ddl.contains(QStringLiteral("RDB$")));
    // 'hidden' is a value of PASS in row 1: the schema carries no row data.
    EXPECT_FALSE(ddl.contains(QStringLiteral("hidden")));
}

} // namespace

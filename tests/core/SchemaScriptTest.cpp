// Statements of the schema scripts as isql reads them.
#include "core/SchemaScript.h"

#include <gtest/gtest.h>

// Checks how schema scripts are cut into CREATE statements. The first test parses a script held in
// the code and compares kind, name, flag, beginning and end of each statement, in script order,
// with a table. The second looks up known objects among the built-in statements and compares their
// number with that of the scripts in the source folder.
TEST(SchemaScript, StatementsEndAtTheTerminatorOutsideStringsAndComments)
{
    // Between the two SET TERM lines the terminator is ^, so the semicolons inside the procedure
    // and trigger bodies end nothing.
    const QString script = QStringLiteral(
        "/* a table; with a comment */\n"
        "CREATE TABLE T1 (A CHAR(5) DEFAULT ';', B INTEGER); -- line comment;\n"
        "CREATE DESCENDING INDEX IDX_T1 ON T1 (A);\n"
        "create generator G1;\n"
        "CREATE EXCEPTION E1 'Ошибка; текст';\n"
        "INSERT INTO T1 (A) VALUES ('x');\n"
        "SET TERM ^ ;\n"
        "CREATE OR ALTER PROCEDURE P1 (X INTEGER) AS\n"
        "BEGIN\n"
        "  /* ^ inside a comment */\n"
        "  X = 1;\n"
        "END^\n"
        "CREATE TRIGGER TR1 FOR T1 ACTIVE BEFORE INSERT AS BEGIN NEW.B = 1; END^\n"
        "SET TERM ; ^\n"
        "CREATE UNIQUE INDEX IDX_T2 ON T1 (B);\n"
        "CREATE GLOBAL TEMPORARY TABLE T2 (C INTEGER) ON COMMIT DELETE ROWS;\n"
        "COMMIT;\n");
    struct TExpected {
        const char *Kind, *Name;
        bool CreateOrAlter;
        // The tail of the statement's text without its terminator: "END^" must end in "END".
        const char *Ends;
    };
    // INSERT, SET TERM and COMMIT have no row here, as only CREATE statements are returned. A
    // generator is reported as SEQUENCE, and words such as DESCENDING or GLOBAL TEMPORARY do not
    // become the kind.
    const TExpected expected[] = {
        {"TABLE", "T1", false, "B INTEGER)"},
        {"INDEX", "IDX_T1", false, "ON T1 (A)"},
        {"SEQUENCE", "G1", false, "G1"},
        {"EXCEPTION", "E1", false, "'Ошибка; текст'"},
        {"PROCEDURE", "P1", true, "X = 1;\nEND"},
        {"TRIGGER", "TR1", false, "NEW.B = 1; END"},
        {"INDEX", "IDX_T2", false, "ON T1 (B)"},
        {"TABLE", "T2", false, "ON COMMIT DELETE ROWS"},
    };
    const QList<TSchemaStatement> statements = ParseSchemaScript(script);
    // Must stop the test on a mismatch, because the loop indexes both lists with one counter.
    ASSERT_EQ(statements.size(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < statements.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(statements[i].Kind, QLatin1String(expected[i].Kind));
        EXPECT_EQ(statements[i].Name, QLatin1String(expected[i].Name));
        EXPECT_EQ(statements[i].CreateOrAlter, expected[i].CreateOrAlter);
        // The comments standing before a statement may not be part of its text.
        EXPECT_TRUE(statements[i].Text.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive));
        EXPECT_TRUE(statements[i].Text.endsWith(QString::fromUtf8(expected[i].Ends))) << statements[i].Text.toStdString();
    }
}

// The program carries database/'s scripts: every table and procedure of them is there.
TEST(SchemaScript, TheBuiltInScriptsHoldTheSchema)
{
    const QList<TSchemaStatement> statements = SchemaScriptStatements();
    auto has = [&](const char *kind, const char *name) {
        return std::any_of(statements.begin(), statements.end(), [&](const TSchemaStatement &s) {
            return s.Kind == QLatin1String(kind) && s.Name == QLatin1String(name);
        });
    };
    EXPECT_TRUE(has("TABLE", "PRICELIST_SEARCH"));
    EXPECT_TRUE(has("TRIGGER", "PRICELIST_AIUD_SEARCH"));
    EXPECT_TRUE(has("TABLE", "ORDER_BODY_SEARCH"));
    EXPECT_TRUE(has("PROCEDURE", "REFUSALS_DEL"));
    EXPECT_TRUE(has("SEQUENCE", "GEN_NAKL_DOCNOM"));
    EXPECT_TRUE(has("EXCEPTION", "DB_ERROR"));
    // A script left out of the program would show as a difference in number.
    EXPECT_EQ(SchemaScriptStatements(QStringLiteral(TOLVARO_SOURCE_DIR "/database")).size(), statements.size());
}

// The schema scripts of database/ as built into the program: the CREATE statements of its tables,
// indexes, generators, exceptions, triggers and procedures, in the order isql runs them, and the
// parts of a statement the start-up check compares with the catalogue.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>

struct TSchemaStatement {
    // TABLE, INDEX, SEQUENCE, EXCEPTION, TRIGGER or PROCEDURE (GENERATOR reads as SEQUENCE); COMMENT for
    // "COMMENT ON TABLE", Name being the table's, and for "COMMENT ON COLUMN", Name being "TABLE.COLUMN"
    QString Kind;
    QString Name; // upper case
    QString Text; // from CREATE (or COMMENT) to the end of the statement, without its terminator
    bool CreateOrAlter = false;
};

// Every CREATE statement of the scripts in Folder (files "NN-*.sql" in name order; the built-in copy
// by default), and every comment on a table or a column. Statements end at the terminator that SET TERM sets
// (";" at first), outside strings and comments.
QList<TSchemaStatement> SchemaScriptStatements(const QString &Folder = QStringLiteral(":/database"));

// The statements of one script text (for the parts that read a single file).
QList<TSchemaStatement> ParseSchemaScript(const QString &Script);

// A column of a CREATE TABLE statement: its name as the catalogue holds it, as written (quoted when it
// is), and its definition from the name on (type, default, constraints), which ALTER TABLE ADD takes.
struct TSchemaColumn {
    QString Name;
    QString Written;
    QString Definition;
};
// The columns in the order the statement gives them; table constraints are left out.
QList<TSchemaColumn> SchemaTableColumns(const QString &CreateTable);

// What a column's definition holds besides its name: its type as written ("VARCHAR(250)"), its default
// clause ("DEFAULT 0", empty when none), whether it is NOT NULL and whether it is an identity column;
// and the type as the catalogue numbers it (RDB$FIELD_TYPE; 0 for a type not read here) with a text
// type's length in characters.
struct TSchemaColumnParts {
    QString Type;
    QString Default;
    bool NotNull = false;
    bool Identity = false;
    int TypeCode = 0;
    int Chars = 0;
};
TSchemaColumnParts SchemaColumnParts(const TSchemaColumn &Column);

// The body of a CREATE TRIGGER or PROCEDURE statement: what follows the AS that ends its header (the
// catalogue keeps a trigger's with that AS, a procedure's without). Empty when the statement has none.
QString SchemaBody(const QString &Statement);
// The statement before its body.
QString SchemaHeader(const QString &Statement);

// The parameter names of a CREATE PROCEDURE statement (upper case): its inputs, or with Outputs the
// list after RETURNS.
QStringList SchemaParameters(const QString &CreateProcedure, bool Outputs);

// The head of a CREATE TRIGGER statement as the catalogue keeps it: the table, the type number of its
// phase and events (RDB$TRIGGER_TYPE), its position and whether it is inactive. Valid is false for a
// head of another form (a database trigger, say).
struct TTriggerHead {
    bool Valid = false;
    QString Relation;
    int Type = 0;
    int Position = 0;
    bool Inactive = false;
};
TTriggerHead SchemaTriggerHead(const QString &CreateTrigger);

// The text between the bracket at Open and the bracket that closes it, outside strings and comments;
// *End (when given) is set past the closing bracket. Empty, and *End -1, when it is not closed.
QString SchemaBracketed(const QString &Text, int Open, int *End = nullptr);

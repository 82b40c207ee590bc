// The schema scripts of database/ as built into the program: the CREATE statements of its tables,
// indexes, generators, exceptions, triggers and procedures, in the order isql runs them.
#pragma once
#include <QList>
#include <QString>

struct TSchemaStatement {
    QString Kind; // TABLE, INDEX, SEQUENCE, EXCEPTION, TRIGGER or PROCEDURE (GENERATOR reads as SEQUENCE)
    QString Name; // upper case
    QString Text; // from CREATE to the end of the statement, without its terminator
    bool CreateOrAlter = false;
};

// Every CREATE statement of the scripts in Folder (files "NN-*.sql" in name order; the built-in copy
// by default). Statements end at the terminator that SET TERM sets (";" at first), outside strings
// and comments.
QList<TSchemaStatement> SchemaScriptStatements(const QString &Folder = QStringLiteral(":/database"));

// The statements of one script text (for the parts that read a single file).
QList<TSchemaStatement> ParseSchemaScript(const QString &Script);

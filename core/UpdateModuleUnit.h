// The start-up upgrade. Every start brings the schema up to date: each object this build needs
// (NeededObjects: database/'s scripts, built in, with the entries of SchemaObjects in their place)
// that the catalogue lacks, or holds with another body, is made in a transaction of its own and
// filled in the next. A database one version behind then gets the version step: three procedures,
// the invoice-sum trigger and DBVERSION in one transaction.
#pragma once
#include "core/ib/IBQuery.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

class TUpdateModule : public QObject {
    Q_OBJECT
public:
    explicit TUpdateModule(QObject *parent = nullptr);

    // On DBModule's connection and write transaction; ":name" inside procedure bodies is sent as written.
    TIBQuery IBQuery;

    // Brings a database of the program's version or one behind up to date; true when it is. Not
    // connected or another version: false, nothing written. A failure is rolled back (objects already
    // made stay and are passed over next time), logged and shown, and gives false.
    // Raises EIBError when the write transaction is already active.
    bool UpDateExecute();

    // A schema object this build needs. Present when the catalogue has Name, and, for a statement
    // "CREATE OR ALTER", holds its body; otherwise Lines make it, then Fill runs in a transaction of
    // its own. A failed Fill drops the object again, so that the next start makes and fills it anew.
    struct TSchemaObject {
        enum TKind { Table, Index, Trigger, Procedure, Generator, Exception } Kind;
        QString Name;
        QStringList Lines;
        QList<QStringList> Fill;
    };
    // Entries of their own: the search table of the current price rows, its indexes and its trigger,
    // which fills the table when it is made.
    static QList<TSchemaObject> SchemaObjects();
    // Every object of the built-in scripts in their order, an entry of SchemaObjects in place of the
    // script's statement of that name.
    static QList<TSchemaObject> NeededObjects();
    // The statements of the version step, each as its lines.
    static QList<QStringList> Statements(int Version);

private:
    // Names and bodies in the catalogue, per kind (names upper case).
    struct TCatalogue {
        QHash<QString, QString> Objects[6];
        bool Current(const TSchemaObject &Object) const;
    };
    TCatalogue ReadCatalogue();
    // Makes what the catalogue lacks, passing over Skip (objects the version step makes).
    bool MakeMissingObjects(const QSet<QString> &Skip);
    // Runs the statements in one write transaction; a failure is rolled back and its text kept in
    // *Failure ("first line...", line break, error text).
    bool RunStatements(const QList<QStringList> &Statements, QString *Failure);
    void ReportFailure(const QString &Text);
};

// Creates the module, runs the upgrade and frees it.
bool RunDatabaseUpgrade(QObject *Owner = nullptr);

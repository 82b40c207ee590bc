// The start-up upgrade. Every start brings the schema up to date: each object this build needs
// (NeededObjects: database/'s scripts, built in, with the entries of SchemaObjects in their place)
// that the catalogue lacks, or holds with another body, is made in a transaction of its own and
// filled in the next, with the steps shown as progress. A database one version behind then gets the
// version step: three procedures, the invoice-sum trigger and DBVERSION in one transaction. Last, the
// page cache the search table needs is set in the database's header.
#pragma once
#include "core/LogProgress.h"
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

    // Objects made so far of those missing: (number of objects, objects made).
    TProgressEvent OnProgress;

    // A schema object this build needs. Present when the catalogue has Name, and, for a statement
    // "CREATE OR ALTER", holds its body; otherwise Lines make it, then Fill runs in a transaction of
    // its own. A failed Fill drops the object again, so that the next start makes and fills it anew.
    // A Derived table holds rows read from other tables: held with other columns than Lines make, it
    // is dropped with the triggers that write into it and the procedures that read it, and made anew.
    struct TSchemaObject {
        enum TKind { Table, Index, Trigger, Procedure, Generator, Exception } Kind;
        QString Name;
        QStringList Lines; // empty in SchemaObjects: the script's statement
        QList<QStringList> Fill;
        bool Derived = false;
    };
    // Entries of their own: the search table of the current price rows, derived, and its trigger,
    // which fills the table when it is made.
    static QList<TSchemaObject> SchemaObjects();
    // Every object of the built-in scripts in their order, an entry of SchemaObjects in place of the
    // script's statement of that name. The indexes of a table that an entry fills come right after
    // that entry: one pass per index over the rows instead of a random write per row and index.
    static QList<TSchemaObject> NeededObjects();
    // The statements of the version step, each as its lines.
    static QList<QStringList> Statements(int Version);

private:
    // Names and bodies in the catalogue, per kind (names upper case), and the tables' columns.
    struct TCatalogue {
        QHash<QString, QString> Objects[6];
        QHash<QString, QSet<QString>> Columns;
        bool Current(const TSchemaObject &Object) const;
        // A Derived table held with other columns than its statement makes.
        bool Older(const TSchemaObject &Object) const;
    };
    TCatalogue ReadCatalogue();
    // Makes what the catalogue lacks, passing over Skip (objects the version step makes).
    bool MakeMissingObjects(const QSet<QString> &Skip);
    // Drops an older Derived table, the triggers that write into it and the procedures that read it.
    bool DropOlder(const TSchemaObject &Table);
    // Drops the indexes of a Derived table that no statement of Needed makes: each costs every load.
    void DropRetiredIndexes(const QList<TSchemaObject> &Needed, const TCatalogue &Catalogue);
    // Sets the page cache in the database's header where it is smaller.
    void SetPageBuffers();
    // Runs the statements in one write transaction; a failure is rolled back and its text kept in
    // *Failure ("first line...", line break, error text).
    bool RunStatements(const QList<QStringList> &Statements, QString *Failure);
    void ReportFailure(const QString &Text);
};

// Creates the module, runs the upgrade with Progress and frees it.
bool RunDatabaseUpgrade(QObject *Owner = nullptr, const TProgressEvent &Progress = {});

// Upgrade of a database one version behind the program: the search table of the current price rows
// where missing (made, filled, then indexed, each step in its own transaction, with progress), then
// three procedures, the invoice-sum trigger and DBVERSION in one transaction.
#pragma once
#include "core/LogProgress.h"
#include "core/ib/IBQuery.h"

#include <QObject>
#include <functional>
#include <QStringList>

class TUpdateModule : public QObject {
    Q_OBJECT
public:
    explicit TUpdateModule(QObject *parent = nullptr);

    // On DBModule's connection and write transaction; ":name" inside procedure bodies is sent as written.
    TIBQuery IBQuery;

    // Upgrades a database of version Version - 1; true when done. Not connected or another version:
    // false, nothing written. A failure rolls its transaction back (the schema objects already made
    // stay and are passed over next time), is logged with a dialog, and gives false.
    // Raises EIBError when the write transaction is already active.
    bool UpDateExecute();

    // Steps of the schema objects made: (number of steps, steps done).
    TProgressEvent OnProgress;

    // A schema object the database may lack; made by Lines when the catalogue has no Name (a Column:
    // "TABLE.COLUMN", which makes its table).
    struct TSchemaObject {
        enum TKind { Table, Index, Trigger, Column } Kind;
        QString Name;
        QStringList Lines;
    };
    // The search table of the current price rows, its triggers, the order lines a search reads and the
    // search table's indexes, in the order they are made (as database/ makes them).
    static QList<TSchemaObject> SchemaObjects();
    // The statements of the upgrade's own transaction, each as its lines.
    static QList<QStringList> Statements(int Version);

private:
    bool Exists(const TSchemaObject &Object);
    // Makes what the catalogue lacks, each step in its own transaction; the search table's rows come
    // after the table and before its indexes. Then the page cache the search table needs.
    bool MakeMissingSchema();
    void SetPageBuffers();
    bool RunStatements(const QList<QStringList> &Statements);
    // Runs Work in one write transaction; a failure is rolled back and logged with a dialog, named by
    // Current (read when the failure is logged).
    bool RunStep(const QString &Current, const std::function<void()> &Work);
};

// Creates the module, runs the upgrade with Progress and frees it.
bool RunDatabaseUpgrade(QObject *Owner = nullptr, const TProgressEvent &Progress = {});

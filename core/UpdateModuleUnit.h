// Upgrade of a database one version behind the program: the search table of the current price rows
// with its indexes and trigger and the table of the stored invoices' files where missing, then three procedures, the invoice-sum trigger, the
// table's rows and DBVERSION in one transaction.
#pragma once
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

    // A schema object the database may lack; made by Lines when the catalogue has no Name.
    struct TSchemaObject {
        enum TKind { Table, Index, Trigger } Kind;
        QString Name;
        QStringList Lines;
    };
    // The search table of the current price rows, its indexes and its trigger, and the table of the
    // stored invoices' files with its index and trigger (as database/ makes them).
    static QList<TSchemaObject> SchemaObjects();
    // The statements of the upgrade's own transaction, each as its lines.
    static QList<QStringList> Statements(int Version);

private:
    // The statements of the schema objects the catalogue lacks, read in the write transaction.
    QList<QStringList> MissingSchemaStatements();
    // Runs the statements in one write transaction; a failure is rolled back and logged with a dialog.
    bool RunStep(const std::function<QList<QStringList>()> &Statements);
};

// Creates the module, runs the upgrade and frees it.
bool RunDatabaseUpgrade(QObject *Owner = nullptr);

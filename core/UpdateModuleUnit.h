// Upgrade of a database one version behind the program: three procedures, the invoice-sum trigger and
// DBVERSION in one transaction.
#pragma once
#include "core/ib/IBQuery.h"

#include <QObject>
#include <QStringList>

class TUpdateModule : public QObject {
    Q_OBJECT
public:
    explicit TUpdateModule(QObject *parent = nullptr);

    // On DBModule's connection and write transaction; ":name" inside procedure bodies is sent as written.
    TIBQuery IBQuery;

    // Upgrades a database of version Version - 1; true when done. Not connected or another version:
    // false, nothing written. A failure rolls everything back, is logged with a dialog, and gives false.
    // Raises EIBError when the write transaction is already active.
    bool UpDateExecute();

    // The statements of the upgrade, each as its lines.
    static QList<QStringList> Statements(int Version);
};

// Creates the module, runs the upgrade and frees it.
bool RunDatabaseUpgrade(QObject *Owner = nullptr);

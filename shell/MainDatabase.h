// What the main window needs of the database module: create and connect it, its state, the
// database version, the version upgrade step, disconnect and release.
#pragma once
#include <QString>

class QObject;

namespace MainDatabase {
// Creates the database module owned by Owner and connects it (errors of the connect are logged
// by the module; a raised error reaches the caller).
void CreateAndConnect(QObject *Owner);
bool IsConnected();
// SYSINFO DBVERSION; 0 when not connected, missing or not a whole number.
int GetDBVersion();
// The one version step of the upgrade; true when the database has been upgraded.
bool RunUpgrade();
// Disconnects and frees the module.
void Release();
} // namespace MainDatabase

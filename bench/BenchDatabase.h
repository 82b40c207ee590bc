// The benchmarks' databases: embedded files, or databases on a Firebird server named as the program names
// them ("host:path", "host/port:path", "inet://host/path"), SYSDBA's password taken from ISC_PASSWORD as
// the Firebird tools take it.
#pragma once
#include <QString>

class TIBDatabase;

namespace BenchDatabase {

// Whether Location names a database on a server (the rule of database/create-db.sh).
bool OnServer(const QString &Location);
// SYSDBA's password for a server: ISC_PASSWORD, empty without it.
QString Password();
// A new database at Location made by database/create-db.sh (through the server for a server's); false
// with the script's output in *Output.
bool Create(const QString &Location, QString *Output);
// Opens Db on Location as SYSDBA with the program's connection character set. Raises EIBError.
void Connect(TIBDatabase &Db, const QString &Location);

} // namespace BenchDatabase

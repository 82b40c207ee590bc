// Fresh Tolvaro databases for tests, built from database/ by database/create-db.sh.
#pragma once
#include <QProcessEnvironment>
#include <QString>

class TIBDatabase;
struct TSetupSettings;

namespace TestDatabase {
// Server mode: the environment variable TOLVARO_TEST_FB_HOST names a Firebird server (e.g.
// "localhost") and ISC_PASSWORD its SYSDBA password (tools/firebird-server.sh run-tests sets both).
// Test databases are then files the server's user can open, named "host:path".
QString ServerHost(); // empty: the embedded engine
QString Password();   // SYSDBA's password on the server; empty for the embedded engine

// The name to open the database file with: file itself, or "host:file" in server mode, where the
// file's folder is opened to the server's group (group TOLVARO_TEST_FB_GROUP, default firebird).
QString Location(const QString &file);

// Creates a new database file in folder (e.g. a QTemporaryDir) and returns its location.
// The scripts run once for each version of database/ (the result is kept in the temp
// folder, without the seeded supplier rows); every call copies that pristine file.
// Raises std::runtime_error with the script's output when it fails.
QString Create(const QString &folder);

// Copies a database file to to and has the copy on disk before it returns, so that what is timed on the
// copy does not share the disk with its write-back. Raises std::runtime_error when it fails.
void CopyToDisk(const QString &from, const QString &to);

// The environment of processes that open one test database at once (workstations started together):
// in server mode the server's user, else an engine root of its own in the temp folder whose engine
// shares database files between processes (the default engine opens a file for one process only).
// While such processes run, this process keeps its own connections to that database closed.
QProcessEnvironment SharedEnvironment();

// Opens db on a location with the program's connection character set.
void Connect(TIBDatabase &db, const QString &path);
// The program's settings for the database at location (connection string and password).
void UseDatabase(TSetupSettings &settings, const QString &location);

// Runs database/create-db.sh on path (a file or "host:path"); returns its exit code, with its
// output in *output.
int RunCreateScript(const QString &path, QString *output = nullptr);
int RunCreateScript(const QString &path, const QString &scripts, QString *output);
} // namespace TestDatabase

// Fresh Tolvaro databases for tests, built from database/ by database/create-db.sh.
#pragma once
#include <QString>

class TIBDatabase;

namespace TestDatabase {
// Creates a new database file in folder (e.g. a QTemporaryDir) and returns its path.
// The scripts run once for each version of database/ (the result is kept in the temp
// folder, without the seeded supplier rows); every call copies that pristine file.
// Raises std::runtime_error with the script's output when it fails.
QString Create(const QString &folder);

// Opens db on path through the embedded engine with the program's connection character set.
void Connect(TIBDatabase &db, const QString &path);

// Runs database/create-db.sh on path; returns its exit code, with its output in *output.
int RunCreateScript(const QString &path, QString *output = nullptr);
} // namespace TestDatabase

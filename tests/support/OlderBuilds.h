// Databases as earlier builds of the program left them, for the start-up schema check: a database made
// from database/ now, taken back to such a build by a small script of what that build lacked or held
// otherwise (tests/support/older-builds/), its procedures and triggers of other bodies given a body of
// their own. And the views of a database that tell whether the check made it whole.
#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class TIBDatabase;

namespace OlderBuilds {
// A connection kept open while it lives, so that the calls below find the database open instead of
// opening it anew each (an embedded open sets up the whole page cache). None may live while RunScript
// runs: isql opens an embedded database alone.
class TKeepOpen {
public:
    explicit TKeepOpen(const QString &Location);
    ~TKeepOpen();

private:
    std::unique_ptr<TIBDatabase> Db;
};

// The procedures and triggers whose body changed since the first build, and those changed since the
// build that first kept a search table of the current price rows (older-builds/mid-history.sql).
QStringList FirstBuildBodies();
QStringList MidHistoryBodies();

// Gives each procedure or trigger named a body of an earlier build: the header database/ makes it
// with, an empty body.
void GiveOlderBodies(const QString &Location, const QStringList &Names);
// Runs older-builds/NAME.sql on the database with isql. Raises std::runtime_error with isql's output
// when a statement fails.
void RunScript(const QString &Location, const QString &Name);
// Three suppliers and their price rows, current and older, with every column a search shows, as every
// build stored them.
void AddPriceRows(const QString &Location);
// The catalogue line by line: tables with their type, comment, columns (type, length, default,
// nullity, position, comment) and keys; indexes with their segments; triggers with their heads and bodies;
// procedures with their parameters and bodies; generators and exceptions.
QStringList Catalogue(const QString &Location);
// Every row of the search table, all its columns, by ID.
QStringList SearchRows(const QString &Location);
// Every name of the search table's word index with each of its words, and each word's endings once.
QStringList WordRows(const QString &Location);
} // namespace OlderBuilds

// The start-up upgrade. Every start brings the schema to what database/'s scripts (built in) make,
// whatever happened to the database before. One workstation at a time: the others wait for it. Each
// table lacking columns gets them; each object this build needs (NeededObjects: the scripts' objects,
// the entries of SchemaObjects in their place) that the catalogue lacks, or holds with another body,
// is made in a transaction of its own; every object is tried, and what could not be made is told once.
// Existing columns take database/'s default and nullity, and its type where that is wider (never a
// narrower one); the scripts' inactive indexes are made active.
// A derived table (the search table of the current price rows) holds exactly its rows after every
// start: one made but not filled, of another shape, or written by an older trigger is made anew with
// the scripts' objects that name it, and filled with its mark in one transaction, with the fill shown
// as progress. A derived column (an order part's amount) is filled with its mark after the objects
// that keep it are made, where it lacks the mark or one of them was made anew. An object the program did not make that depends on them (a user's view) blocks that:
// nothing of it is changed and the object is named. DDL cannot share a transaction with the statements
// that use it, so a rebuild that fails midway makes the previous objects again. A database one version
// behind then gets the version step: three procedures, the invoice-sum trigger and DBVERSION in one
// transaction. Last, the page cache the search table needs is set in the database's header.
#pragma once
#include "core/LogProgress.h"
#include "core/ib/IBQuery.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>

struct TSchemaColumn;

class TUpdateModule : public QObject {
    Q_OBJECT
public:
    explicit TUpdateModule(QObject *parent = nullptr);

    // On DBModule's connection and write transaction; ":name" inside procedure bodies is sent as written.
    TIBQuery IBQuery;

    // Brings a database of the program's version or one behind up to date; true when it is. Not
    // connected or another version: false, nothing written. While another workstation does it, waits
    // for it (progress (0, 0)) and then checks again. Failures are logged and shown once, after every
    // object was tried; what was made stays. Raises EIBError when the write transaction is already active.
    bool UpDateExecute();

    // Failures are shown in a box as well as logged; a run without a user (a command-line mode) only logs.
    bool ShowFailures = true;

    // Steps done so far of those to do: (number of steps, steps done); a step is an object made, a
    // table's columns added or a part of a derived table's fill. (0, 0) while waiting for another
    // workstation.
    TProgressEvent OnProgress;

    // A schema object this build needs. Current when the catalogue has Name, and for a procedure or
    // trigger the same head and body as Lines make; otherwise Lines make it (a procedure or trigger of
    // another body with CREATE OR ALTER).
    struct TSchemaObject {
        enum TKind { Table, Index, Trigger, Procedure, Generator, Exception } Kind;
        QString Name;
        QStringList Lines; // empty in SchemaObjects: the script's statement
        // A table whose rows are derived from other tables: Rows is the FROM ... WHERE of those rows,
        // named as the trigger that keeps the table names them; the fill takes them in parts, one for
        // each key PartKeys selects, Part being the condition of one (with :PART). Mark is the text of
        // the script's comment on the table: a table without it has not been filled.
        bool Derived = false;
        QString Rows{};
        QString PartKeys{};
        QString Part{};
        QString Mark{};
        // A trigger that keeps the derived table of that name: made, it fills the table.
        QString Fills{};
        // A derived table whose rows the program writes later: the statement its fill runs for each part
        // instead (noting the part for the program, with :PART), and the tables it empties with it
        // (derived from it in turn).
        QString Later{};
        QStringList Clears{};
    };
    // Entries of their own: the search table of the current price rows and its word index, and the goods
    // of the invoice lines, derived, and the trigger of each, which fills the table when it is made.
    static QList<TSchemaObject> SchemaObjects();
    // A column whose values are derived from other tables and kept by triggers (an order part's amount,
    // from its lines; an order line's upper-cased goods name, from its price row). A start fills it where the catalogue lacks its Mark (the script's comment on the
    // column, written with the fill: a column just added, or a fill cut short) or where it makes one of
    // KeptBy anew, in one transaction with the mark.
    struct TDerivedColumn {
        QString Table, Column;
        QString Fill;       // sets every row's value
        QStringList KeptBy; // the procedures and triggers that compute it
        QString Mark{};
    };
    static QList<TDerivedColumn> DerivedColumns();
    // Every object of the built-in scripts in their order, an entry of SchemaObjects in place of the
    // script's statement of that name. The indexes of a table that a trigger fills come right after
    // that trigger: one pass per index over the rows instead of a random write per row and index.
    static QList<TSchemaObject> NeededObjects();
    // The statement that fills a derived table with one part of its rows: the columns and values of
    // Trigger's (UPDATE OR) INSERT INTO the table, read from the table's rows (or the table's Later). Empty
    // when it has none.
    static QString FillStatement(const TSchemaObject &Table, const TSchemaObject &Trigger);
    // The statements of the version step, each as its lines.
    static QList<QStringList> Statements(int Version);
    // Keys earlier builds made that this one no longer has: (table, constraint).
    static QList<QPair<QString, QString>> RetiredConstraints();
    // Why the last check left a derived table as it was or gave back its previous objects (in Russian);
    // empty when it is made whole.
    static QString Unmade(const QString &Table);
    // Forgets what the last check left undone: another database is opened without a check.
    static void ForgetUnmade();

private:
    // What the catalogue holds: names and bodies per kind (names upper case), the tables' columns in
    // order and their comments, the triggers' heads and the procedures' parameters.
    struct TCatalogue {
        QHash<QString, QString> Objects[6];
        QHash<QString, QStringList> Columns;
        QHash<QString, QString> Comments;
        QHash<QString, QString> TriggerHeads;
        QHash<QString, QStringList> Parameters[2];
        // A column ("TABLE.COLUMN") as the catalogue holds it.
        struct TColumnState {
            int Type = 0;
            int Scale = 0;
            int Chars = 0;
            bool NotNull = false;
            bool Identity = false;
            QString Default;
        };
        QHash<QString, TColumnState> ColumnStates;
        QSet<QString> InactiveIndexes;
        bool Has(const TSchemaObject &Object) const;
        bool Current(const TSchemaObject &Object) const;
    };
    // A derived table made anew: the scripts' objects that go with it and the statements that make
    // again those of them that were there before.
    struct TRebuild {
        QString Table;
        QStringList Set;
        QList<QPair<QString, QStringList>> Previous; // name: statements, in the order they are made
        QString PreviousComment;
    };
    struct TFailure {
        QString Name;
        QString Text;
    };
    TCatalogue ReadCatalogue();
    // Waits until this workstation holds the schema lock (the version row, locked in Lock) and gives
    // the version then stored.
    int LockSchema(TIBTransaction &Lock);
    // Brings the schema up to date, passing over Skip (objects the version step makes); what failed
    // is added to Failures.
    void MakeSchema(const QSet<QString> &Skip, QList<TFailure> &Failures);
    // Gives back the previous objects of each derived table MakeSchema made anew with a failure.
    void RestoreFailedRebuilds(QList<TFailure> &Failures);
    // A derived table that is there but must be made anew: of other columns, without its mark, or
    // kept by a trigger missing or of another body.
    bool Stale(const TSchemaObject &Table, const QList<TSchemaObject> &Needed, const TCatalogue &Catalogue) const;
    // The objects of Needed made anew with a derived table: the table and every object whose statement
    // names one of them.
    static QStringList RebuildSet(const TSchemaObject &Table, const QList<TSchemaObject> &Needed);
    // The start of the names of the indexes the program makes on Table (older builds' ones included).
    static QString OwnIndexPrefix(const QString &Table, const QList<TSchemaObject> &Needed);
    // The objects the program did not make that a rebuild of Set would drop or break, as the user reads
    // them ("представление V_MY_PRICES").
    QStringList Blockers(const QStringList &Set, const QList<TSchemaObject> &Needed, const TCatalogue &Catalogue);
    // The objects of Set the catalogue holds, as statements that make them again.
    TRebuild Previous(const TSchemaObject &Table, const QStringList &Set, const TCatalogue &Catalogue);
    // Drops the objects of Set the catalogue holds, each in a transaction of its own: triggers and
    // procedures first, then the tables (their indexes with them).
    bool DropOlder(const QStringList &Set, const QList<TSchemaObject> &Needed, const TCatalogue &Catalogue,
                   QString *Failure);
    // Makes again the previous objects that are not there, a derived table filled by its previous
    // trigger; with DropMade, what the failed rebuild made goes first.
    bool Restore(const TRebuild &Rebuild, const QList<TSchemaObject> &Needed, bool DropMade, QString *Failure);
    // Drops the indexes of a Derived table (not one of Held) that no statement of Needed makes and that
    // the program made (by their names): each costs every load.
    void DropRetiredIndexes(const QList<TSchemaObject> &Needed, const TCatalogue &Catalogue, const QSet<QString> &Held);
    // The statements that give an existing column database/'s type (where it is wider), default and
    // nullity.
    static QList<QStringList> ColumnChanges(const QString &Table, const TSchemaColumn &Column,
                                            const TCatalogue::TColumnState &State);
    // The parts a derived table's fill takes (0 when they cannot be read: the fill tells why).
    int PartCount(const TSchemaObject &Table);
    // Empties Table and fills it part by part with Statement, then writes its mark, in one transaction;
    // each part a step of Progress, up to Last.
    bool Fill(const TSchemaObject &Table, const QString &Statement, TThrottledProgress &Progress, int &Done, int Last,
              QString *Failure);
    // Drops the keys of earlier builds that this one no longer has (RetiredConstraints), each where the
    // catalogue holds it, in a transaction of its own; what failed is added to Failures.
    void DropRetiredConstraints(QList<TFailure> &Failures);
    // Sets the page cache in the database's header where it is smaller.
    void SetPageBuffers();
    // Runs the statements in one transaction (the write transaction by default); a failure is rolled
    // back and its text kept in *Failure ("first line...", line break, error text).
    bool RunStatements(const QList<QStringList> &Statements, QString *Failure, TIBTransaction *Transaction = nullptr);
    void ReportFailure(const QString &Text);

    // The derived tables MakeSchema made anew, and the failures before its steps.
    QList<TRebuild> FRebuilt;
    int FStepFailures = 0;
};

// Creates the module, runs the upgrade with Progress and frees it.
bool RunDatabaseUpgrade(QObject *Owner = nullptr, const TProgressEvent &Progress = {}, bool ShowFailures = true);

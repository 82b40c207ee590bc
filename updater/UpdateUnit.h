// The updater: installs the downloaded update archive of the next version in place of the main
// program and starts the new version. Nothing is replaced unless the archive carries a valid
// detached Ed25519 signature ("<archive>.sig"), unpacks whole into a staging folder and holds a list of
// its files (ManifestName) whose version is the one its name gives, newer than the running one, and
// whose digests are those of the files unpacked: the version believed is the signed one.
//
// The program folder never lacks a program: the files to be replaced are copied into update.backup
// first, a journal lists them, and each new file takes the place of the old one in a single rename.
// An update interrupted at any moment is rolled back from the journal by the next run, or by the
// main program's start, before anything is deleted. The update counts as installed only once the new
// program tells (update.ready) that it has opened its database and its main window; a new program
// that ends before, tells a failure or keeps silent too long is ended and taken back the same way,
// and the previous version is started again. An embedded database is copied before the new version
// first opens it and is put back with the previous version; a check cut short is made again.
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class TSingleInstance;

struct TUpdateSettings {
    QString Dir;            // program folder, with a trailing slash
    QString LockFolder;     // folder of the main program's single-instance lock; empty: the user's own (TSingleInstance::UserFolder)
    QByteArray PublicKey;   // Ed25519 public key of the update archives (32 bytes)
    int WaitSeconds = 1001; // how long the main program may take to end
    int ReadySeconds = 600; // how long the new program may take to open its database and window
    // A message for the user; also written to UpdateLog.txt. Empty: standard error only.
    std::function<void(const QString &Text)> ShowMessage;
};

class TUpdater {
public:
    static constexpr const char *MainProgram = "Tolvaro";
    static constexpr const char *LogFileName = "UpdateLog.txt";
    // The messages of the runs that failed, until the main program has shown them at a start with a window.
    static constexpr const char *FailureFileName = "UpdateFailure.txt";
    static constexpr const char *JournalFileName = "update.journal";
    static constexpr const char *StageFolder = "update.stage";
    static constexpr const char *BackupFolder = "update.backup";
    // Written by the new program once it has opened its database and its main window: empty, or why it could not.
    static constexpr const char *ReadyFileName = "update.ready";
    // The embedded database as it was before the new version first opened it.
    static constexpr const char *DatabaseCopyName = "update.database";
    // A running Update holds this lock in the program folder.
    static constexpr const char *RunLockName = "update.lock";
    // The archive's list of its files: "Version=<n>", then one line per file as sha256sum writes it
    // ("<64 hexadecimal digits>  <name>"). It is checked and not installed.
    static constexpr const char *ManifestName = "update.manifest";

    explicit TUpdater(TUpdateSettings Settings);

    // The whole installation; the exit code of the program (always 0).
    int Run();

    enum TRecovery {
        rcNone,       // no update was interrupted
        rcLeft,       // an update being checked by a running Update, left to it
        rcFinished,   // the new version told that it works: what was left of the update is removed
        rcRolledBack, // the previous version is back
        rcFailed,     // a file could not be put back: the backup and the journal stay
        rcCheck       // the check of the new version was cut before it told anything: Update checks it again
    };
    // Finishes or rolls back an update that was interrupted; one cut while its new version was being
    // checked goes by the new version's word, and without one the check is made again (rcCheck).
    // ByMainProgram: the main program's start, which leaves alone an update whose new version a running
    // Update checks. MainProgramRestored tells whether the main program's file was put back (the process
    // running may be the other version).
    TRecovery Recover(bool ByMainProgram, bool *MainProgramRestored = nullptr);
    // An update whose check was cut and cannot be made again (no Update to make it): the previous
    // version and its database are put back.
    TRecovery GiveUpCheck(bool *MainProgramRestored = nullptr);

    // The failure that Update wrote last, taken once: its text, and the file is gone. "" when none.
    static QString TakeFailure(const QString &Dir);
    // The main program's word to an Update that waits for it (nothing when none does): Failure empty,
    // the database and the main window are open; otherwise why the program cannot work.
    static void SignalStarted(const QString &Dir, const QString &Failure);
    // An update of the program in Dir is being checked and keeps a copy of the database to put back:
    // the new version may change the database before it tells that it works.
    static bool DatabaseKept(const QString &Dir);
    // The file of a database opened by the embedded engine (a plain path; relative to Dir), when it
    // exists; empty for a server's database ("host:path").
    static QString DatabaseFile(const QString &ConnectionString, const QString &Dir);

    // "tolvaro1." + (setup.ini [GLOBAL] Version + 1) + ".zip" and the data folder's "updates/" path of it.
    QString ArchiveName() const { return FArchiveName; }
    QString SourceArchive() const { return FSource; }

    // True when Signature is a valid detached signature of the file's bytes under PublicKey;
    // otherwise false with the reason.
    static bool VerifySignature(const QString &FileName, const QByteArray &Signature, const QByteArray &PublicKey,
                                QString &Reason);

private:
    // A file the update replaces ("=": the old one is in the backup) or adds ("+").
    struct TJournalEntry {
        QString Name;
        bool Existed = false;
    };

    void ReadSetup();
    // The staged files are those the archive's list names, with its digests, and its version is the
    // one this update installs; otherwise false with the reason.
    bool CheckManifest(const QString &Stage, QString &Reason) const;
    void Message(const QString &Text);
    void Log(const QString &Text);
    bool Install(QString &Error);
    // Copies the embedded database before the new version opens it; false (logged) when it cannot.
    bool KeepDatabase();
    // Puts every file of the journal that was replaced back from the backup and removes the added ones,
    // and the database from its copy; on success the journal, the staging folder and the backup go.
    bool RollBack();
    // The journal, the word of the new version and the backup go: the new version is installed.
    void Finish();
    // The roll-back of a new version that does not work, with its reasons; ends with the previous
    // version started.
    int TakeBack(TSingleInstance &Lock, const QStringList &Reasons);
    // The new version runs under check (the journal says so): installed once it tells that it works,
    // otherwise taken back. Preface: what comes before the reason in the messages.
    int CheckNewVersion(TSingleInstance &Lock, const QString &Preface);
    // The roll-back of Recover with its messages; Reasons first.
    TRecovery RollBackInterrupted(const QStringList &Reasons, bool *MainProgramRestored);
    // The staging folder, the backup and the copy of the database.
    void RemoveUpdateFolders();
    bool WriteJournal(const QString &Phase);
    bool ReadJournal(QString &Phase);
    // The new version's word: false when it has told nothing; Failure empty when it works.
    bool ReadReady(QString &Failure) const;
    void RemoveArchives();
    // Starts the main program; with Check, true only once it has told that it works. Otherwise
    // Reason says why, and a program still running has been ended. The word stays in update.ready.
    bool StartMainProgram(bool Check, QString *Reason = nullptr);
    // Ends a started program that does not work: a termination request, then a kill.
    static void EndProgram(qint64 Pid);
    // Another Update holds its lock in the program folder.
    bool UpdateRunning() const;

    TUpdateSettings FSettings;
    QString FArchiveName;
    QString FUpdates; // the data folder's "updates/"
    QString FSource;
    QString FDatabase; // the embedded database of setup.ini, empty for a server's
    QList<TJournalEntry> FEntries;
    QString FDatabaseKept; // the database whose copy the journal lists
    QDateTime FDatabaseCopied; // when the copy was taken, after a roll-back that put it back
    bool FNoMainProgram = false;
    int FRunning = 0;   // setup.ini's version of the running program
    QString FRefused;   // why the archive's contents are not believed
};

// The built-in key of the update archives, decoded from hexadecimal; empty when malformed or all zeros.
QByteArray UpdatePublicKey(const char *Hex);

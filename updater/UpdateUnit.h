// The updater: installs the downloaded update archive of the next version in place of the main
// program and starts the new version. Nothing is replaced unless the archive carries a valid
// detached Ed25519 signature ("<archive>.sig") and unpacks whole into a staging folder.
//
// The program folder never lacks a program: the files to be replaced are copied into update.backup
// first, a journal lists them, and each new file takes the place of the old one in a single rename.
// An update interrupted at any moment is rolled back from the journal by the next run, or by the
// main program's start, before anything is deleted. The update counts as installed only once the new
// program tells (update.ready) that it has opened its database and its main window; a new program
// that ends before, tells a failure or keeps silent too long is ended and taken back the same way,
// and the previous version is started again.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

struct TUpdateSettings {
    QString Dir;            // program folder, with a trailing slash
    QString LockFolder;     // folder of the main program's single-instance lock; empty: the temp folder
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
    // The messages of the last run that failed; the main program shows them once at its next start.
    static constexpr const char *FailureFileName = "UpdateFailure.txt";
    static constexpr const char *JournalFileName = "update.journal";
    static constexpr const char *StageFolder = "update.stage";
    static constexpr const char *BackupFolder = "update.backup";
    // Written by the new program once it has opened its database and its main window: empty, or why it could not.
    static constexpr const char *ReadyFileName = "update.ready";
    // A running Update holds this lock in the program folder.
    static constexpr const char *RunLockName = "update.lock";

    explicit TUpdater(TUpdateSettings Settings);

    // The whole installation; the exit code of the program (always 0).
    int Run();

    enum TRecovery {
        rcNone,       // no update was interrupted
        rcLeft,       // an update being checked by a running Update, left to it
        rcFinished,   // the new version was running: what was left of the update is removed
        rcRolledBack, // the previous version is back
        rcFailed      // a file could not be put back: the backup and the journal stay
    };
    // Finishes or rolls back an update that was interrupted. ByMainProgram: the main program's start,
    // which leaves alone an update whose new version is being checked. MainProgramRestored tells
    // whether the main program's file was put back (the process running may be the other version).
    TRecovery Recover(bool ByMainProgram, bool *MainProgramRestored = nullptr);

    // The failure that Update wrote last, taken once: its text, and the file is gone. "" when none.
    static QString TakeFailure(const QString &Dir);
    // The main program's word to an Update that waits for it (nothing when none does): Failure empty,
    // the database and the main window are open; otherwise why the program cannot work.
    static void SignalStarted(const QString &Dir, const QString &Failure);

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
    void Message(const QString &Text);
    void Log(const QString &Text);
    bool Install(QString &Error);
    // Puts every file of the journal that was replaced back from the backup and removes the added ones;
    // on success the journal, the staging folder and the backup go.
    bool RollBack();
    void RemoveUpdateFolders();
    bool WriteJournal(const QString &Phase);
    bool ReadJournal(QString &Phase);
    void RemoveArchives();
    // Starts the main program; with Check, true only once it has told that it works. Otherwise
    // Reason says why, and a program still running has been ended.
    bool StartMainProgram(bool Check, QString *Reason = nullptr);
    // Ends a started program that does not work: a termination request, then a kill.
    static void EndProgram(qint64 Pid);
    // Another Update holds its lock in the program folder.
    bool UpdateRunning() const;

    TUpdateSettings FSettings;
    QString FArchiveName;
    QString FSource;
    QList<TJournalEntry> FEntries;
    bool FNoMainProgram = false;
    bool FFailureWritten = false;
};

// The built-in key of the update archives, decoded from hexadecimal; empty when malformed or all zeros.
QByteArray UpdatePublicKey(const char *Hex);

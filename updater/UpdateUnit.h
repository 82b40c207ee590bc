// The updater: installs the downloaded update archive of the next version in place of the main
// program and starts the new version. Nothing is replaced unless the archive carries a valid
// detached Ed25519 signature ("<archive>.sig") and unpacks whole into a staging folder.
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
    // A message for the user; also written to UpdateLog.txt. Empty: standard error only.
    std::function<void(const QString &Text)> ShowMessage;
};

class TUpdater {
public:
    static constexpr const char *MainProgram = "Tolvaro";
    static constexpr const char *LogFileName = "UpdateLog.txt";
    static constexpr const char *StageFolder = "update.stage";
    static constexpr const char *BackupFolder = "update.backup";

    explicit TUpdater(TUpdateSettings Settings);

    // The whole installation; the exit code of the program (always 0).
    int Run();

    // "tolvaro1." + (setup.ini [GLOBAL] Version + 1) + ".zip" and the data folder's "updates/" path of it.
    QString ArchiveName() const { return FArchiveName; }
    QString SourceArchive() const { return FSource; }

    // True when Signature is a valid detached signature of the file's bytes under PublicKey;
    // otherwise false with the reason.
    static bool VerifySignature(const QString &FileName, const QByteArray &Signature, const QByteArray &PublicKey,
                                QString &Reason);

private:
    void ReadSetup();
    void Message(const QString &Text);
    void Log(const QString &Text);
    bool Install(QString &Error);
    void RollBack();
    void RemoveArchives();
    bool StartMainProgram();

    TUpdateSettings FSettings;
    QString FArchiveName;
    QString FSource;
    QStringList FInstalled; // staged names moved into the program folder
    QStringList FBackedUp;  // names moved into the backup folder
    bool FNoMainProgram = false;
};

// The built-in key of the update archives, decoded from hexadecimal; empty when malformed or all zeros.
QByteArray UpdatePublicKey(const char *Hex);

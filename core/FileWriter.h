// Whole-file writing. Every file the program writes goes through TFileWriter: the bytes go to a new
// file beside the target, which is flushed and synced to the disk and only then put in place of the
// old one. A failure at any step (a full disk, a file-size limit, a missing folder) throws
// EFileWriteError naming the file and the system's reason in Russian, and leaves the old file as it
// was. (QSaveFile::commit() alone reports success after a failed small write on a full disk.)
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <stdexcept>

// The system's reason for a failed call (an errno value), in Russian: "нет места на диске".
QString SystemErrorText(int Errno);
// A file error text of Qt (QFileDevice::errorString() and the like) in Russian where it is one of
// the system's or Qt's known texts (also a text that ends in one); another text without Russian words
// becomes "ошибка файла"; a Russian one comes back as it is.
QString FileErrorText(const QString &Text);

class EFileWriteError : public std::runtime_error {
public:
    EFileWriteError(const QString &Text, int Errno) : std::runtime_error(Text.toStdString()), FErrno(Errno) {}
    int Errno() const { return FErrno; }

private:
    int FErrno;
};

class TFileWriter {
public:
    // What a symbolic link in the target's place is: followed to the file it points to (the link
    // stays), or refused (a file received from outside is written only as a regular file of its own).
    enum class TLinks { Follow, Refuse };
    // Opens the new file beside FileName; throws EFileWriteError when it cannot be created, when the
    // target is a file the user may not write (read-only, another owner's), a link to nothing, or
    // with TLinks::Refuse a link or anything else than a regular file.
    explicit TFileWriter(const QString &FileName, TLinks Links = TLinks::Follow);
    // An unfinished new file is removed; the target is left as it was.
    ~TFileWriter();
    TFileWriter(const TFileWriter &) = delete;
    TFileWriter &operator=(const TFileWriter &) = delete;

    void Write(const char *Data, qint64 Size);
    void Write(const QByteArray &Data) { Write(Data.constData(), Data.size()); }
    // The new file, for a library that writes a file by its name (it must write the same file,
    // not replace it); Commit then syncs and puts in place what it wrote.
    QString TempName() const { return FTemp; }

    // The new file's permissions (st_mode bits), in place of the old file's or the usual ones.
    void SetPermissions(unsigned Mode);
    // The new file's modification time (after its last write).
    void SetModified(const QDateTime &Time);
    // Syncs the new file and puts it in place of the target, replacing it; throws EFileWriteError.
    void Commit();
    // Syncs the new file and gives it the name FileName (in the target's folder) only when no file
    // has that name: false when it is taken (the writer stays open for another name); throws
    // EFileWriteError on any other failure.
    bool CommitNew(const QString &FileName);
    // Drops the new file.
    void Cancel();

    const QString &FileName() const { return FFileName; }

private:
    // Throws EFileWriteError with Reason, or the system's text of Errno when it is empty.
    [[noreturn]] void Fail(int Errno, const QString &Reason = QString());
    void Sync();

    QString FFileName; // the target as named
    QString FTarget;   // the target, a link followed
    QString FTemp;     // the new file
    int FFd = -1;
    bool FSynced = false;
};

// Writes Data as the whole file FileName through TFileWriter; throws EFileWriteError.
void SaveFile(const QString &FileName, const QByteArray &Data);

// Runs and what they leave. A run marks the names of the unfinished things it makes beside their
// targets (the new files of TFileWriter, staging folders of its own) with RunMark(), a mark of its
// own, and lists that mark in the registry of runs (the program's folder for it) from before the
// first such name until it ends. A later run takes a name for a leftover only when it carries the
// mark of a listed run that has ended: a file merely named like one is never taken for it.
//
// Sets the registry of runs (a folder, made when first needed); empty: none, so that nothing this run
// leaves and no other run's leftover is known.
void SetRunRegistry(const QString &Folder);
QString RunRegistry();
// The mark of this run: letters and digits, the same for the whole run. Folder: where a name with it
// is about to be made; the run's entry lists it first, so that a later run knows where to look for
// what this run left.
QString RunMark(const QString &Folder = QString());
// Lists in this run's entry, before the file gets that name, that Name (of this run's mark) in Folder
// stands for the file named Original.
void NoteRunName(const QString &Folder, const QString &Name, const QString &Original);
// The Original the run of Mark listed for Name; empty when its entry lists none (or is gone).
QString NotedRunName(const QString &Mark, const QString &Name);
// Removes the entries of ended runs once no folder they listed holds a name with their marks, their
// unfinished new files there removed first: a run that ends normally does so too.
void ForgetEndedRuns();
// Text has the form of a run's mark (of any run).
bool IsRunMark(QStringView Text);
// Mark is that of a run listed in the registry that has ended (killed, crashed) without removing
// what it left; never this run's own, nor one that still runs.
bool IsEndedRun(const QString &Mark);
// A new file of TFileWriter that a run left unfinished (named as TFileWriter names them, with the
// mark of an ended run).
bool IsLeftOverWrite(const QString &FileName);
// Removes from Folder the new files of TFileWriter that ended runs left unfinished.
void RemoveLeftOverWrites(const QString &Folder);

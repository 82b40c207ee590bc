// Files that two runs or two workstations may read, taken by one of them before it reads them.
#pragma once
#include <QString>
#include <QStringList>

// Files that two runs or two workstations may read. A run takes a file for itself before it reads
// it: the file is renamed within its folder, atomically, to "<name>~<mark>", the mark being the
// run's (RunMark) with the number of the taking; of two runs taking one file only one succeeds, and
// no run reads a file another has taken. The run then removes the file, moves it away or gives it
// back under its name. A file that a run took and left (the run killed or crashed) is taken again:
// at once by a later run of the same program folder, whose registry of runs knows that the run has
// ended, or by any run once it has kept its taken name longer than StaleSeconds. A file taken again
// keeps the mark of its first taking ("<name>~<first mark>~<mark>"), so that it is known as the same
// file across takings (Identity). A name too long to take twice so is taken under a shorter one (its
// start, "…", eight hex digits of its digest, its extension), the name it had listed in the registry
// of runs first, where a later run of the same program folder finds it again.

// A file another program may still be writing is read only once it has stood still: its modification
// time at least FileSettleSeconds back (a time as far ahead counts too, so a writer's clock may be
// off by as much). Its mark, taken before it is read and again after, tells whether it changed
// while it was read; a file that did is neither stored nor removed.
struct TFileMark {
    qint64 Size = -1; // -1: no such file
    qint64 ModifiedNs = 0;
    bool operator==(const TFileMark &) const = default;
};

struct TTakenFile {
    QString Path;       // the file under the name that marks this run
    QString Original;   // its path before it was first taken
    QString Identity;   // its name at its first taking: the same however often it is taken again
    bool Again = false; // taken from a run that has ended, or that kept it too long
    TFileMark Mark;     // as it was taken: the file is read as it was then
};
enum class TTakeResult {
    Taken,
    Gone,   // no such file (a folder counts as none): another run took it, or it was never there
    Held,   // another run has it
    Failed, // it could not be renamed (Why says why)
};
// Taken names older than this (seconds since they were given) count as left by their run.
constexpr int TakenFileStaleSeconds = 3600;
// Takes FileName for this run: a free file, or a taken one its run has left.
TTakeResult TakeFile(const QString &FileName, TTakenFile &Taken, QString *Why = nullptr,
                     int StaleSeconds = TakenFileStaleSeconds);
// The files of Folder this run may take whose names (the names before their first taking) match
// NameFilters (wildcards, any case): free ones, and taken ones their runs have left; by name. Held:
// those that other runs hold.
QStringList FilesToTake(const QString &Folder, const QStringList &NameFilters,
                        int StaleSeconds = TakenFileStaleSeconds, QStringList *Held = nullptr);
// Gives a taken file back under its original name, or a free name beside it when another file has
// that name now (UniqueFileName). KeepIdentity: under its Identity instead, so that the run that
// took it first knows it again. The new path, or empty with Error set.
QString GiveBackFile(const TTakenFile &Taken, QString &Error, bool KeepIdentity = false);

TFileMark FileMarkOf(const QString &FileName);
// 3 seconds, or what the environment variable TOLVARO_FILE_SETTLE_SECONDS says; set for tests.
int FileSettleSeconds();
void SetFileSettleSeconds(int Seconds);
// The file's modification time lies within FileSettleSeconds of now.
bool FileStillWritten(const QString &FileName);
bool FileStillWritten(const TFileMark &Mark);
// The line of a file left for a later run: "Файл ещё записывается… (<name>)".
QString StillWrittenText(const QString &FileName);

// ZIP archives: unpacking with its entry checks and size budget, libzip's reasons, and zipping.
// Caught errors go to the error log under "GlobalVarsUnit".
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

struct zip_error; // libzip's error (zip_error_t)

// libzip's reason for a failure in Russian, its own text in parentheses: "файл не является
// ZIP-архивом (Not a zip archive)". The error of an archive or entry (zip_get_error and the like), or
// the code zip_open gave (errno still that of the failure).
QString ZipErrorText(zip_error *Error);
QString ZipErrorText(int Code);
// Unpacks every entry into the archive's own folder (no sub-folders are created, existing files overwritten).
// Entries whose names would leave that folder are refused; true only when every entry was written.
bool UnZip(const QString &Archive);
// What an archive may unpack to, in bytes (0: no limit): each entry, and all entries together. An
// archive that came out of other archives shares their Total: Spent is what they unpacked to.
// MinFree: the free bytes the target's disk keeps; an entry that would leave less is not written.
struct TUnzipLimits {
    qint64 Entry = 0;
    qint64 Total = 0;
    qint64 Spent = 0;
    qint64 MinFree = 0;
    qint64 Entries = 0; // most entries an archive may hold; 0: no bound
};
// Why an archive did not unpack: the archive itself (not an archive, damaged, empty: it never
// unpacks), a limit it is over, or the target (a file that cannot be written: it may unpack later).
enum class TUnzipFault { None, Archive, Limit, Target };
// An entry of an archive whose data does not read (damaged, encrypted), and why.
struct TSkippedEntry {
    QString Name;
    QString Reason;
};
// Unpacks every entry of a flat archive into Folder (which must exist), stopping at the first fault:
// an unreadable archive, an empty one, an entry with a folder part, a damaged entry, a file that
// cannot be written. An archive over a limit is refused before anything is written. Executable bits
// of entries packed on Unix are kept. False with Error set. Progress (when given) counts kilobytes
// written, a few times a second.
bool UnZipTo(const QString &Archive, const QString &Folder, QString &Error, const TUnzipLimits &Limits = {},
             const std::function<void(int Max, int Position)> &Progress = {});
// Unpacks every file of an archive received from outside into Folder (which must exist) for the
// caller to name: the k-th file is written as Folder + k, whatever the archive calls it, and Names[k]
// is the archive's name for it (its folder part too); folder entries, which carry no data, are
// skipped, and so are entries whose data does not read (damaged, encrypted), each named in Skipped.
// Otherwise stops at the first fault as UnZipTo does, Fault telling its kind. An archive whose every
// entry was skipped unpacks to nothing. The files get the usual modes, never an execute bit (a link
// entry becomes a plain file holding its text).
bool UnZipEntries(const QString &Archive, const QString &Folder, QStringList &Names, QList<TSkippedEntry> &Skipped,
                  QString &Error, TUnzipFault &Fault, const TUnzipLimits &Limits = {},
                  const std::function<void(int Max, int Position)> &Progress = {});
// New archive with every existing file of Files under its bare name; true when at least one was added.
// Throws std::runtime_error on failure.
bool ZipFiles(const QString &Archive, const QStringList &Files);

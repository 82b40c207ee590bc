#include "core/TakenFiles.h"

#include "core/FileNames.h"
#include "core/FileWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A mark of one taking as the program makes it: a run's mark, "-" and the number of the taking in
// the run (from 1, without leading zeros). A user's name of a like form ("zakaz.txt~copy-1") is none.
bool IsTakingMark(QStringView Text)
{
    const qsizetype dash = Text.indexOf(QLatin1Char('-'));
    if (dash <= 0 || dash + 1 >= Text.size() || Text.size() - dash - 1 > 9 || Text.at(dash + 1) == QLatin1Char('0'))
        return false;
    for (const QChar c : Text.mid(dash + 1))
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return IsRunMark(Text.left(dash));
}

// A name split into the name before its first taking and its marks (none for a free file).
struct TTakenName {
    QString Original;
    QString First;  // the mark of the first taking
    QString Holder; // the mark of the run that has it now
};

TTakenName SplitTakenName(const QString &Name)
{
    TTakenName split{Name, {}, {}};
    const qsizetype last = Name.lastIndexOf(QLatin1Char('~'));
    if (last <= 0 || !IsTakingMark(QStringView(Name).mid(last + 1)))
        return split;
    split.Holder = Name.mid(last + 1);
    split.First = split.Holder;
    split.Original = Name.left(last);
    const qsizetype before = split.Original.lastIndexOf(QLatin1Char('~'));
    if (before > 0 && IsTakingMark(QStringView(split.Original).mid(before + 1))) {
        split.First = split.Original.mid(before + 1);
        split.Original = split.Original.left(before);
    }
    return split;
}

QString NextTakingMark(const QString &Folder)
{
    static int takings = 0;
    return RunMark(Folder) + QLatin1Char('-') + QString::number(++takings);
}

// The longest name a folder holds, in bytes; a taking's mark takes at most this many more ("~", the
// run's mark, "-" and nine digits).
constexpr int NameBytes = 255;
constexpr int TakingMarkBytes = 27;
// Names longer than this are shortened when first taken: a name of two takings still fits.
constexpr int TakenNameBytes = NameBytes - 2 * TakingMarkBytes;

int EncodedSize(const QString &Name) { return int(QFile::encodeName(Name).size()); }

// Name shortened to at most TakenNameBytes: its start, "…", eight hex digits of its digest, and its
// extension, so that it is still matched by the extension and two names alike at the start differ.
QString ShortTakenName(const QString &Name)
{
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    QString extension = dot > 0 ? Name.mid(dot) : QString();
    if (EncodedSize(extension) > 32)
        extension.clear();
    const QString tail = QStringLiteral("…") +
                         QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(Name), QCryptographicHash::Sha256)
                                                 .toHex()
                                                 .left(8)) +
                         extension;
    QString head = Name.left(Name.size() - extension.size());
    while (!head.isEmpty() && EncodedSize(head) + EncodedSize(tail) > TakenNameBytes)
        head.chop(head.size() > 1 && head.at(head.size() - 1).isLowSurrogate() ? 2 : 1);
    return head + tail;
}

// The run that took the file has ended, or has kept it longer than StaleSeconds (by the moment the
// file got its taken name: its status change time).
bool LeftByItsRun(const QString &Path, const TTakenName &Name, int StaleSeconds)
{
    if (IsEndedRun(Name.Holder.section(QLatin1Char('-'), 0, 0)))
        return true;
    struct stat st {};
    if (::lstat(QFile::encodeName(Path).constData(), &st) != 0)
        return false;
    return std::time(nullptr) - st.st_ctime > StaleSeconds;
}

// Renames From to To unless To exists; errno on failure.
bool RenameNoReplace(const QByteArray &From, const QByteArray &To)
{
    if (::renameat2(AT_FDCWD, From.constData(), AT_FDCWD, To.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system that cannot refuse to replace: the name of a taking is never another's.
    return (errno == EINVAL || errno == ENOSYS) && ::access(To.constData(), F_OK) != 0 &&
           ::rename(From.constData(), To.constData()) == 0;
}

} // namespace

TTakeResult TakeFile(const QString &FileName, TTakenFile &Taken, QString *Why, int StaleSeconds)
{
    const QFileInfo info(FileName);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    const TTakenName name = SplitTakenName(info.fileName());
    const QByteArray from = QFile::encodeName(FileName);
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return TTakeResult::Gone;
    if (!name.Holder.isEmpty() && !LeftByItsRun(FileName, name, StaleSeconds))
        return TTakeResult::Held;
    const QString mark = NextTakingMark(folder);
    TTakenFile taken;
    taken.Original = folder + name.Original;
    taken.Again = !name.Holder.isEmpty();
    if (taken.Again) {
        taken.Identity = name.Original + QLatin1Char('~') + name.First;
        // A name shortened at its first taking: the run that took it first listed the name it had.
        const QString noted = NotedRunName(name.First.section(QLatin1Char('-'), 0, 0), taken.Identity);
        if (!noted.isEmpty() && !noted.contains(QLatin1Char('/')) && noted != QLatin1String(".") &&
            noted != QLatin1String(".."))
            taken.Original = folder + noted;
        taken.Path = folder + taken.Identity + QLatin1Char('~') + mark;
    } else if (EncodedSize(name.Original) > TakenNameBytes) {
        // Too long to be taken again under a name with two marks: taken under a shorter one, the name
        // it had listed in the run's entry first.
        taken.Identity = ShortTakenName(name.Original) + QLatin1Char('~') + mark;
        NoteRunName(folder, taken.Identity, name.Original);
        taken.Path = folder + taken.Identity;
    } else {
        taken.Identity = name.Original + QLatin1Char('~') + mark;
        taken.Path = folder + taken.Identity;
    }
    if (!RenameNoReplace(from, QFile::encodeName(taken.Path))) {
        const int error = errno;
        if (error == ENOENT)
            return TTakeResult::Gone;
        if (Why)
            *Why = QStringLiteral("Не удалось переименовать файл %1 в %2: %3")
                       .arg(FileName, taken.Path, SystemErrorText(error));
        return TTakeResult::Failed;
    }
    taken.Mark = FileMarkOf(taken.Path);
    Taken = taken;
    return TTakeResult::Taken;
}

QStringList FilesToTake(const QString &Folder, const QStringList &NameFilters, int StaleSeconds, QStringList *Held)
{
    const QDir dir(Folder);
    QStringList files;
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const TTakenName name = SplitTakenName(entry);
        if (!QDir::match(NameFilters, name.Original))
            continue;
        if (name.Holder.isEmpty() || LeftByItsRun(dir.filePath(entry), name, StaleSeconds))
            files << dir.filePath(entry);
        else if (Held)
            *Held << dir.filePath(entry);
    }
    return files;
}

QString GiveBackFile(const TTakenFile &Taken, QString &Error, bool KeepIdentity)
{
    const QFileInfo original(Taken.Original);
    const QString folder = original.absolutePath() + QLatin1Char('/');
    if (KeepIdentity) {
        const QString path = folder + Taken.Identity;
        if (path == Taken.Path) // its first taking: that name it has
            return path;
        if (RenameNoReplace(QFile::encodeName(Taken.Path), QFile::encodeName(path)))
            return path;
        Error = QStringLiteral("Не удалось переименовать файл %1 в %2: %3").arg(Taken.Path, path, SystemErrorText(errno));
        return QString();
    }
    return MoveToUniqueName(Taken.Path, folder, original.fileName(), Error);
}

namespace {
int &SettleSeconds()
{
    static int seconds = [] {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue("TOLVARO_FILE_SETTLE_SECONDS", &ok);
        return ok && value >= 0 ? value : 3;
    }();
    return seconds;
}
} // namespace

TFileMark FileMarkOf(const QString &FileName)
{
    struct stat st {};
    if (::stat(QFile::encodeName(FileName).constData(), &st) != 0)
        return {};
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

int FileSettleSeconds() { return SettleSeconds(); }

void SetFileSettleSeconds(int Seconds) { SettleSeconds() = qMax(Seconds, 0); }

bool FileStillWritten(const TFileMark &Mark)
{
    if (Mark.Size < 0)
        return false;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 age = (qint64(now.tv_sec) * 1000000000 + now.tv_nsec) - Mark.ModifiedNs;
    const qint64 settle = qint64(SettleSeconds()) * 1000000000;
    return age < settle && age > -settle;
}

bool FileStillWritten(const QString &FileName) { return FileStillWritten(FileMarkOf(FileName)); }

QString StillWrittenText(const QString &FileName)
{
    return QStringLiteral("Файл ещё записывается… (") + FileName + QLatin1Char(')');
}

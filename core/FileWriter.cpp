#include "core/FileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString TempPrefix = QStringLiteral(".~wr");
const QString TempSuffix = QStringLiteral(".tmp");

struct TErrnoText {
    int Errno;
    const char *Text;
};

const TErrnoText ErrnoTexts[] = {
    {ENOSPC, "нет места на диске"},
    {EDQUOT, "превышена дисковая квота"},
    {EFBIG, "файл больше допустимого размера"},
    {EACCES, "доступ запрещён"},
    {EPERM, "операция не разрешена"},
    {EROFS, "диск доступен только для чтения"},
    {ENOENT, "нет такого файла или папки"},
    {ENOTDIR, "часть пути не является папкой"},
    {EISDIR, "это папка"},
    {EEXIST, "файл уже существует"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {EIO, "ошибка ввода-вывода"},
    {EMFILE, "слишком много открытых файлов"},
    {ENFILE, "слишком много открытых файлов в системе"},
    {EBUSY, "файл занят"},
    {ETXTBSY, "файл занят"},
    {EXDEV, "файл и папка на разных дисках"},
    {ENOTEMPTY, "папка не пуста"},
    {ELOOP, "слишком много символических ссылок"},
    {EINVAL, "недопустимый аргумент"},
    {ENOMEM, "недостаточно памяти"},
};

QString SystemEnglish(int Errno)
{
    char buffer[256];
    // The GNU strerror_r returns the text (maybe not in buffer).
    const char *text = strerror_r(Errno, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

// English texts of the system and of Qt's file classes, and their Russian.
const QHash<QString, QString> &KnownTexts()
{
    static const QHash<QString, QString> texts = [] {
        QHash<QString, QString> t;
        for (const TErrnoText &e : ErrnoTexts)
            t.insert(SystemEnglish(e.Errno), QString::fromUtf8(e.Text));
        const auto ru = [](int Errno) { return SystemErrorText(Errno); };
        // Qt's own wordings (qt_error_string and the file engines).
        t.insert(QStringLiteral("Permission denied"), ru(EACCES));
        t.insert(QStringLiteral("No space left on device"), ru(ENOSPC));
        t.insert(QStringLiteral("No such file or directory"), ru(ENOENT));
        t.insert(QStringLiteral("Too many open files"), ru(EMFILE));
        t.insert(QStringLiteral("File already exists"), ru(EEXIST));
        t.insert(QStringLiteral("Destination file exists"), ru(EEXIST));
        t.insert(QStringLiteral("File name too long"), ru(ENAMETOOLONG));
        t.insert(QStringLiteral("Partial write. Partition full?"), ru(ENOSPC));
        t.insert(QStringLiteral("file to open is a directory"), ru(EISDIR));
        t.insert(QStringLiteral("Unknown error"), QStringLiteral("неизвестная ошибка"));
        return t;
    }();
    return texts;
}

} // namespace

QString SystemErrorText(int Errno)
{
    for (const TErrnoText &e : ErrnoTexts)
        if (e.Errno == Errno)
            return QString::fromUtf8(e.Text);
    return QStringLiteral("системная ошибка %1").arg(Errno);
}

QString FileErrorText(const QString &Text)
{
    const QString text = Text.trimmed();
    const QHash<QString, QString> &known = KnownTexts();
    const auto it = known.constFind(text);
    if (it != known.cend())
        return *it;
    // "Cannot open x: No such file or directory" and the like: the known ending in Russian (the callers
    // name the file).
    for (auto k = known.cbegin(); k != known.cend(); ++k)
        if (text.endsWith(QStringLiteral(": ") + k.key()))
            return k.value();
    // Words of the system or a library that no reading covers are not shown: English is not.
    const bool russian =
        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
    if (!text.isEmpty() && !russian)
        return QStringLiteral("ошибка файла");
    return Text;
}

namespace {

constexpr int RunMarkLength = 16;

QString RandomName(int Length)
{
    static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name;
    for (int i = 0; i < Length; ++i)
        name += QLatin1Char(chars[QRandomGenerator::global()->bounded(36)]);
    return name;
}

// This run's mark and its entry in the registry: a file of the mark's name, locked for as long as the
// run lives (a lock the system drops however the run ends). A run that ends normally removes it. The
// entry lists, before any name with the mark is made there, the folders the run makes such names in
// ("F <folder>"), and the files it gave a shortened name ("N <name> <original>"), each part
// percent-encoded; its first line marks an entry that lists them.
const QByteArray EntryHead = QByteArrayLiteral("tolvaro-run 1\n");

// The entries of ended runs in Registry whose folders hold no name with their marks any more, once
// their unfinished new files there are removed: removed (never Own's).
void ForgetEndedRunsIn(const QString &Registry, const QString &Own);

struct TRunEntry {
    QString Mark;
    QString Registry;
    QString Path; // the entry made, if any
    int Fd = -1;
    QSet<QString> Folders; // noted in the entry

    ~TRunEntry() { Release(); }
    void Release()
    {
        if (Fd < 0)
            return;
        // A run that ends normally clears what runs ended before it left and are done with.
        ForgetEndedRunsIn(Registry, Mark);
        ::unlink(QFile::encodeName(Path).constData());
        ::close(Fd);
        Fd = -1;
        Path.clear();
        Folders.clear();
    }
    void Register()
    {
        if (Fd >= 0 || Registry.isEmpty())
            return;
        QDir().mkpath(Registry);
        Path = Registry + Mark;
        const QByteArray path = QFile::encodeName(Path);
        // An entry another run removed between its making and its lock (taken for an ended run's) is made again.
        for (int attempt = 0; attempt < 10 && Fd < 0; ++attempt) {
            Fd = ::open(path.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
            if (Fd < 0)
                return;
            struct stat own {}, listed {};
            // Waited for: others hold it only while they look whether the run has ended.
            if (::flock(Fd, LOCK_EX) != 0 || ::fstat(Fd, &own) != 0) {
                ::close(Fd);
                Fd = -1;
                return;
            }
            if (::stat(path.constData(), &listed) != 0 || listed.st_ino != own.st_ino || listed.st_dev != own.st_dev) {
                ::close(Fd);
                Fd = -1;
            }
        }
        if (Fd >= 0)
            Append(EntryHead);
    }
    void Append(const QByteArray &Line)
    {
        // An entry that could not list all the run makes (a full disk) lists nothing: it is kept for good,
        // as an older build's, rather than forgotten while the run's names are left.
        if (Fd >= 0 && ::write(Fd, Line.constData(), size_t(Line.size())) != Line.size()) {
            [[maybe_unused]] const int emptied = ::ftruncate(Fd, 0);
        }
    }
    void NoteFolder(const QString &Folder)
    {
        const QString folder = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath()) + QLatin1Char('/');
        if (Fd < 0 || Folders.contains(folder))
            return;
        Folders.insert(folder);
        Append("F " + QFile::encodeName(folder).toPercentEncoding() + '\n');
    }
};

TRunEntry &Run()
{
    static TRunEntry run;
    if (run.Mark.isEmpty())
        run.Mark = RandomName(RunMarkLength);
    return run;
}

bool IsMark(QStringView Text)
{
    if (Text.size() != RunMarkLength)
        return false;
    for (const QChar c : Text)
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    return true;
}

} // namespace

void SetRunRegistry(const QString &Folder)
{
    TRunEntry &run = Run();
    const QString folder = Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
    if (folder == run.Registry)
        return;
    run.Release();
    run.Registry = folder;
}

QString RunRegistry() { return Run().Registry; }

QString RunMark(const QString &Folder)
{
    TRunEntry &run = Run();
    run.Register();
    if (!Folder.isEmpty())
        run.NoteFolder(Folder);
    return run.Mark;
}

void NoteRunName(const QString &Folder, const QString &Name, const QString &Original)
{
    TRunEntry &run = Run();
    run.Register();
    run.NoteFolder(Folder);
    run.Append("N " + QFile::encodeName(Name).toPercentEncoding() + ' ' +
               QFile::encodeName(Original).toPercentEncoding() + '\n');
}

namespace {

// The lines of a run's entry as read from Fd, each split at its blanks and decoded; none when it is
// no entry that lists what its run made (an older build's).
std::optional<QList<QStringList>> EntryLines(int Fd)
{
    QFile f;
    if (!f.open(Fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    const QByteArray data = f.read(4 << 20);
    if (!data.startsWith(EntryHead))
        return std::nullopt;
    QList<QStringList> lines;
    for (const QByteArray &line : data.mid(EntryHead.size()).split('\n')) {
        QStringList parts;
        for (const QByteArray &part : line.split(' '))
            parts << QFile::decodeName(QByteArray::fromPercentEncoding(part));
        if (parts.size() > 1)
            lines << parts;
    }
    return lines;
}

QList<QStringList> EntryLines(const QString &Path)
{
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const std::optional<QList<QStringList>> lines = EntryLines(fd);
    ::close(fd);
    return lines.value_or(QList<QStringList>());
}

// Folder holds a name with Mark in it; a folder that cannot be read counts as holding one.
bool HoldsNameWith(const QString &Folder, const QByteArray &Mark)
{
    DIR *dir = ::opendir(QFile::encodeName(Folder).constData());
    if (!dir)
        return errno != ENOENT && errno != ENOTDIR;
    bool found = false;
    while (const dirent *entry = ::readdir(dir))
        if (std::strstr(entry->d_name, Mark.constData())) {
            found = true;
            break;
        }
    ::closedir(dir);
    return found;
}

void ForgetEndedRunsIn(const QString &Registry, const QString &Own)
{
    if (Registry.isEmpty())
        return;
    for (const QString &mark : QDir(Registry).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!IsMark(mark) || mark == Own)
            continue;
        const QByteArray path = QFile::encodeName(Registry + mark);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held while it is looked at (shared, as by IsEndedRun): a run that still runs holds it itself.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // An older build's entry does not list what its run made: kept, as that build kept it.
        const std::optional<QList<QStringList>> lines = EntryLines(fd);
        bool left = !lines;
        for (const QStringList &line : lines.value_or(QList<QStringList>())) {
            if (left || line.first() != QLatin1String("F"))
                continue;
            // Its unfinished new files there first: nothing refers to them.
            const QString folder = line.at(1);
            for (const QString &name : QDir(folder).entryList({TempPrefix + mark + QLatin1String("-*") + TempSuffix},
                                                              QDir::Files | QDir::Hidden | QDir::System))
                ::unlink(QFile::encodeName(folder + name).constData());
            left = HoldsNameWith(folder, mark.toLatin1());
        }
        struct stat held {}, listed {};
        if (!left && ::fstat(fd, &held) == 0 && ::stat(path.constData(), &listed) == 0 && held.st_ino == listed.st_ino &&
            held.st_dev == listed.st_dev)
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

QString NotedRunName(const QString &Mark, const QString &Name)
{
    const TRunEntry &run = Run();
    if (run.Registry.isEmpty() || !IsMark(Mark))
        return QString();
    for (const QStringList &line : EntryLines(run.Registry + Mark))
        if (line.size() == 3 && line.first() == QLatin1String("N") && line.at(1) == Name)
            return line.at(2);
    return QString();
}

void ForgetEndedRuns()
{
    const TRunEntry &run = Run();
    ForgetEndedRunsIn(run.Registry, run.Mark);
}

bool IsRunMark(QStringView Text) { return IsMark(Text); }

bool IsEndedRun(const QString &Mark)
{
    const TRunEntry &run = Run();
    if (run.Registry.isEmpty() || !IsMark(Mark) || Mark == run.Mark)
        return false;
    const int fd = ::open(QFile::encodeName(run.Registry + Mark).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false; // not listed
    // Its lock is free once the run is gone.
    const bool ended = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return ended;
}

bool IsLeftOverWrite(const QString &FileName)
{
    // ".~wr" + mark + "-" + random + ".tmp"
    const QString name = QFileInfo(FileName).fileName();
    if (!name.startsWith(TempPrefix) || !name.endsWith(TempSuffix) ||
        name.size() <= TempPrefix.size() + RunMarkLength || name.at(TempPrefix.size() + RunMarkLength) != QLatin1Char('-'))
        return false;
    return IsEndedRun(name.mid(TempPrefix.size(), RunMarkLength));
}

void RemoveLeftOverWrites(const QString &Folder)
{
    const QString folder = Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
    const QStringList names = QDir(folder).entryList({TempPrefix + QLatin1Char('*') + TempSuffix},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (IsLeftOverWrite(folder + name))
            ::unlink(QFile::encodeName(folder + name).constData());
}

TFileWriter::TFileWriter(const QString &FileName, TLinks Links) : FFileName(FileName)
{
    QString target = FileName;
    const QByteArray name = QFile::encodeName(FileName);
    struct stat link {};
    const bool exists = ::lstat(name.constData(), &link) == 0;
    if (Links == TLinks::Refuse && exists && S_ISLNK(link.st_mode))
        Fail(ELOOP, QStringLiteral("на месте файла символическая ссылка"));
    if (Links == TLinks::Refuse && exists && !S_ISREG(link.st_mode))
        Fail(EISDIR, QStringLiteral("на месте файла не обычный файл"));
    // Like QSaveFile: a link is kept and the file it points to is written, the new file made beside
    // that one. A link to nothing is refused: writing it would put a plain file in its place.
    if (exists && S_ISLNK(link.st_mode)) {
        char *real = ::realpath(name.constData(), nullptr);
        if (!real) {
            const int error = errno;
            if (error != ENOENT)
                Fail(error);
            char buffer[PATH_MAX];
            const ssize_t n = ::readlink(name.constData(), buffer, sizeof buffer);
            Fail(ENOENT, QStringLiteral("символическая ссылка указывает на несуществующий файл ") +
                             QFile::decodeName(QByteArray(buffer, n > 0 ? n : 0)));
        }
        target = QFile::decodeName(real);
        ::free(real);
    }
    const QString folder = QFileInfo(target).absolutePath() + QLatin1Char('/');
    struct stat old {};
    const bool replacing = (Links == TLinks::Refuse ? ::lstat(QFile::encodeName(target).constData(), &old)
                                                    : ::stat(QFile::encodeName(target).constData(), &old)) == 0;
    // A file the user may not write (read-only, another owner's) is not replaced by a new one,
    // though the folder would allow it.
    if (replacing && ::faccessat(AT_FDCWD, QFile::encodeName(target).constData(), W_OK, AT_EACCESS) != 0)
        Fail(errno);
    const QString mark = RunMark(folder);
    for (int attempt = 0;; ++attempt) {
        FTemp = folder + TempPrefix + mark + QLatin1Char('-') + RandomName(8) + TempSuffix;
        FFd = ::open(QFile::encodeName(FTemp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd >= 0)
            break;
        if (errno != EEXIST || attempt > 100) {
            const int error = errno;
            FTemp.clear();
            Fail(error);
        }
    }
    // The new file keeps the old one's permissions (a new one gets the usual ones).
    if (replacing)
        ::fchmod(FFd, old.st_mode & 07777);
    FFileName = FileName;
    FTarget = target;
}

TFileWriter::~TFileWriter() { Cancel(); }

void TFileWriter::Cancel()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    if (!FTemp.isEmpty())
        ::unlink(QFile::encodeName(FTemp).constData());
    FTemp.clear();
}

void TFileWriter::Fail(int Errno, const QString &Reason)
{
    Cancel();
    throw EFileWriteError(
        QStringLiteral("Не удалось записать файл %1: %2").arg(FFileName, Reason.isEmpty() ? SystemErrorText(Errno) : Reason),
        Errno);
}

void TFileWriter::Write(const char *Data, qint64 Size)
{
    if (FFd < 0)
        Fail(EBADF);
    FSynced = false;
    while (Size > 0) {
        const ssize_t n = ::write(FFd, Data, size_t(Size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        if (n == 0)
            Fail(ENOSPC);
        Data += n;
        Size -= n;
    }
}

void TFileWriter::Sync()
{
    if (FFd < 0)
        Fail(EBADF);
    if (FSynced)
        return;
    // What a library wrote by the name is this file too: fsync covers it.
    if (::fsync(FFd) != 0)
        Fail(errno);
    FSynced = true;
}

namespace {

// The folder's entry of a renamed file reaches the disk too; a file system that cannot sync a
// folder is left as it is.
void SyncFolder(const QString &File)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(File).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void TFileWriter::SetPermissions(unsigned Mode)
{
    if (FFd < 0)
        Fail(EBADF);
    if (::fchmod(FFd, mode_t(Mode & 07777)) != 0)
        Fail(errno);
}

void TFileWriter::SetModified(const QDateTime &Time)
{
    if (FFd < 0)
        Fail(EBADF);
    const qint64 ms = Time.toMSecsSinceEpoch();
    if (!Time.isValid() || ms < 0)
        return; // no time to give
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(ms / 1000);
    times[1].tv_nsec = long(ms % 1000) * 1000000L;
    if (::futimens(FFd, times) != 0)
        Fail(errno);
}

void TFileWriter::Commit()
{
    Sync();
    if (::close(FFd) != 0) {
        FFd = -1;
        Fail(errno);
    }
    FFd = -1;
    const QByteArray temp = QFile::encodeName(FTemp), target = QFile::encodeName(FTarget);
    // Like Qt's own files: a new file takes its name by a link, an existing one is replaced by a
    // rename (a file system without links renames either).
    if (::link(temp.constData(), target.constData()) == 0) {
        ::unlink(temp.constData());
    } else if (::rename(temp.constData(), target.constData()) != 0) {
        Fail(errno);
    }
    FTemp.clear();
    SyncFolder(FTarget);
}

bool TFileWriter::CommitNew(const QString &FileName)
{
    Sync();
    const QByteArray to = QFile::encodeName(FileName);
    // A hard link never replaces a file: the name is taken or it is ours.
    if (::link(QFile::encodeName(FTemp).constData(), to.constData()) != 0) {
        if (errno == EEXIST)
            return false;
        int error = errno;
        // A file system without hard links: the name is tested, then taken.
        if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
            const QFileInfo taken(FileName);
            if (taken.exists() || taken.isSymLink())
                return false;
            if (::rename(QFile::encodeName(FTemp).constData(), to.constData()) == 0) {
                FTemp.clear();
                FFileName = FTarget = FileName;
                Cancel();
                SyncFolder(FileName);
                return true;
            }
            error = errno;
        }
        FFileName = FileName;
        Fail(error);
    }
    FFileName = FileName;
    FTarget = FileName;
    Cancel(); // the new file's first name
    SyncFolder(FileName);
    return true;
}

void SaveFile(const QString &FileName, const QByteArray &Data)
{
    TFileWriter writer(FileName);
    writer.Write(Data);
    writer.Commit();
}

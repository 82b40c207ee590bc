/*
 * Chooses free file names and puts files under them without replacing what is there. A name found
 * free by UniqueFileName is only a candidate: the commit or rename that follows makes the final
 * test, and the loops pick another name if it was taken meanwhile. Moves try a rename first and
 * fall back to copying and deleting across file systems. The rest cleans names, handles file dates
 * and opens regular files, checking the kind both before and after opening.
 */
#include "core/FileNames.h"

#include "core/FileWriter.h"
#include "core/Strings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

QString MakeFileName(const QString &S)
{
    // The full stop is replaced too, so an extension has to be added afterwards: "a/b.txt" becomes
    // "a_b_txt".
    static const QString bad = QStringLiteral("\\/:*.,?\"<>|");
    QString result = S;
    for (QChar &c : result)
        if (bad.contains(c) || c.unicode() < 32) // control characters neither
            c = QLatin1Char('_');
    return result;
}

QString SafeBaseName(const QString &Name)
{
    // With neither separator both searches give -1, and mid(0) keeps the whole name.
    QString name = Name.mid(qMax(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\'))) + 1);
    name.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    name = name.trimmed();
    // Dots and blanks are stripped in any mixture, so "a. ." becomes "a", while "." and ".." end
    // up empty and cannot name a folder.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (name.isEmpty())
        return QString();
    // The name must end or have a dot right after the device word: "con.txt" becomes "_con.txt",
    // but "console.txt" is left alone.
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (device.match(name).hasMatch())
        name.prepend(QLatin1Char('_'));
    return name;
}

bool CopyFileWithDate(const QString &Source, const QString &Dest)
{
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            (QStringLiteral("Не удалось открыть файл ") + Source + QStringLiteral(": ") + FileErrorText(in.errorString()))
                .toStdString());
    // The data goes to a temporary file, so a throw before Commit leaves Dest as it was, and the
    // destructor removes the temporary file.
    TFileWriter out(Dest);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // Nothing read although the end was not reached means a read error; going on could loop
        // forever.
        if (chunk.isEmpty())
            throw std::runtime_error((QStringLiteral("Не удалось прочитать файл ") + Source + QStringLiteral(": ") +
                                      FileErrorText(in.errorString()))
                                         .toStdString());
        out.Write(chunk);
    }
    // The date is the copy's before it takes the name: the copy appears whole, dated.
    QFile copy(out.TempName());
    // ExistingOnly keeps this second handle from creating a file should the temporary one be gone.
    if (!copy.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) ||
        !copy.setFileTime(QFileInfo(Source).lastModified(), QFileDevice::FileModificationTime))
        throw std::runtime_error(
            (QStringLiteral("Не удалось установить дату файла ") + Dest).toStdString());
    copy.close();
    out.Commit();
    return true;
}

namespace {

constexpr qsizetype MaxNameBytes = 255; // the longest file name of the file system, in bytes

// Prefix + Name; when that is too long, the stem of Name is cut (its extension kept) until it fits.
QString FittedName(const QString &Prefix, const QString &Name)
{
    // The limit applies to encoded bytes, not characters: a Cyrillic letter takes two in UTF-8.
    auto bytes = [](const QString &s) { return QFile::encodeName(s).size(); };
    if (bytes(Prefix + Name) <= MaxNameBytes)
        return Prefix + Name;
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    // A leading dot (".profile") starts no extension, and a tail of more than 16 characters with
    // its dot counts as part of the stem, so it may be cut.
    const QString extension = (dot > 0 && Name.size() - dot <= 16) ? Name.mid(dot) : QString();
    // For prefix "0_" and 200 Cyrillic letters with ".txt" the budget is 255 - 2 - 4 = 249 bytes:
    // 124 letters use 248, and a 125th would not fit.
    const qsizetype budget = MaxNameBytes - bytes(Prefix) - bytes(extension);
    qsizetype used = 0, end = 0;
    while (end < Name.size() - extension.size()) {
        // A surrogate pair is taken or left as a whole, since half of one cannot be encoded.
        const qsizetype n = Name[end].isHighSurrogate() ? 2 : 1;
        const qsizetype b = bytes(Name.mid(end, n));
        if (used + b > budget)
            break;
        used += b;
        end += n;
    }
    return Prefix + Name.left(end) + extension;
}

bool Taken(const QString &Path)
{
    const QFileInfo info(Path);
    // exists() follows links and is false for a link to nothing, yet such a link occupies the name
    // as well.
    return info.exists() || info.isSymLink();
}

} // namespace

QString UniqueFileName(const QString &Folder, const QString &Name)
{
    const QString folder = IncludeTrailingSlash(Folder);
    QString path = folder + FittedName(QString(), Name);
    // The name is fitted anew for each number, as a longer prefix leaves fewer bytes for the stem.
    // Nothing reserves the result, so it may be taken before the caller uses it.
    for (int n = 0; Taken(path); ++n)
        path = folder + FittedName(QString::number(n) + QLatin1Char('_'), Name);
    return path;
}

QString NumberedFileName(const QString &FileName, int N)
{
    if (N == 0)
        return FileName;
    const QString suffix = QFileInfo(FileName).suffix();
    // Only the last extension is set apart: for "a.tar.gz" the stem is the first 8 - 2 - 1 = 5
    // characters, so N = 1 gives "a.tar_1.gz".
    const QString stem = suffix.isEmpty() ? FileName : FileName.left(FileName.size() - suffix.size() - 1);
    return stem + QLatin1Char('_') + QString::number(N) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QString FreeFileName(const QString &FileName)
{
    for (int n = 0;; ++n) {
        const QString name = NumberedFileName(FileName, n);
        if (!Taken(name))
            return name;
    }
}

bool FileNameTaken(const QString &FileName)
{
    return Taken(FileName);
}

QString SaveToUniqueName(const QString &Folder, const QString &Name, const QByteArray &Data)
{
    // This name only places the temporary file in Folder and serves in error texts; the final name
    // is chosen at the commit.
    TFileWriter out(UniqueFileName(Folder, Name));
    out.Write(Data);
    return CommitToUniqueName(out, Folder, Name);
}

QString CommitToUniqueName(TFileWriter &Out, const QString &Folder, const QString &Name)
{
    for (;;) {
        const QString path = UniqueFileName(Folder, Name);
        // False means only that the name is taken, and the temporary file is kept for the next
        // try. Other failures throw, so they cannot keep the loop going.
        if (Out.CommitNew(path))
            return path;
        // taken meanwhile: the next free name
    }
}

namespace {

// File copied into Folder under a free name (with its modification time), then removed: a move onto
// another file system. The copy is whole before it takes its name; the source goes only then.
QString CopyToUniqueName(const QByteArray &File, const QString &Folder, const QString &Name, QString &Error)
{
    const QString source = QFile::decodeName(File);
    QString path;
    try {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error(FileErrorText(in.errorString()).toStdString());
        TFileWriter out(IncludeTrailingSlash(Folder) + Name, TFileWriter::TLinks::Refuse);
        QByteArray buffer(1024 * 1024, Qt::Uninitialized);
        for (qint64 n; (n = in.read(buffer.data(), buffer.size())) != 0;) {
            if (n < 0)
                throw std::runtime_error(FileErrorText(in.errorString()).toStdString());
            out.Write(buffer.constData(), n);
        }
        // Set after the last write, because writing would change the modification time again.
        out.SetModified(QFileInfo(source).lastModified());
        path = CommitToUniqueName(out, Folder, Name);
    } catch (const std::exception &e) {
        Error = QStringLiteral("Не удалось переместить файл %1 в %2: %3").arg(source, Folder, QString::fromUtf8(e.what()));
        return QString();
    }
    // If the source cannot be removed, the copy is deleted, so that a failed move does not leave
    // the file in two places. errno is saved first, as the removal may overwrite it.
    if (::unlink(File.constData()) != 0) {
        const int error = errno;
        QFile::remove(path);
        Error = QStringLiteral("Не удалось переместить файл %1 в %2: %3").arg(source, path, SystemErrorText(error));
        return QString();
    }
    return path;
}

} // namespace

QString MoveToUniqueName(const QByteArray &File, const QString &Folder, const QString &Name, QString &Error)
{
    for (;;) {
        const QString path = UniqueFileName(Folder, Name);
        const QByteArray to = QFile::encodeName(path);
        // Test and rename are one step in the kernel: a name taken since UniqueFileName looked
        // gives EEXIST, and the loop picks the next.
        if (::renameat2(AT_FDCWD, File.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return path;
        int error = errno;
        // A file system that cannot refuse to replace: the name is tested, then taken.
        if ((error == EINVAL || error == ENOSYS) && !Taken(path)) {
            if (::rename(File.constData(), to.constData()) == 0)
                return path;
            error = errno;
        }
        // A rename cannot cross file systems, so the content is copied instead.
        if (error == EXDEV)
            return CopyToUniqueName(File, Folder, Name, Error);
        if (error != EEXIST) {
            Error = QStringLiteral("Не удалось переместить файл %1 в %2: %3")
                        .arg(QFile::decodeName(File), path, SystemErrorText(error));
            return QString();
        }
    }
}

QString MoveToUniqueName(const QString &File, const QString &Folder, const QString &Name, QString &Error)
{
    return MoveToUniqueName(QFile::encodeName(File), Folder, Name, Error);
}

namespace {

QString FileKindReason(mode_t Mode)
{
    if (S_ISDIR(Mode))
        return QStringLiteral("это папка");
    if (S_ISFIFO(Mode))
        return QStringLiteral("это именованный канал");
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return QStringLiteral("это устройство");
    if (S_ISSOCK(Mode))
        return QStringLiteral("это сокет");
    return QStringLiteral("это не обычный файл");
}

} // namespace

QString NotRegularFileReason(const QString &FileName)
{
    return NotRegularFileReason(QFile::encodeName(FileName));
}

QString NotRegularFileReason(const QByteArray &EncodedName)
{
    struct stat st {};
    if (::stat(EncodedName.constData(), &st) != 0) {
        // Saved because the lstat below can overwrite errno. stat follows links and lstat does
        // not, so ENOENT from the first and a link from the second mean the target is missing.
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(EncodedName.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return QStringLiteral("символическая ссылка указывает на несуществующий файл");
        return SystemErrorText(error);
    }
    return S_ISREG(st.st_mode) ? QString() : FileKindReason(st.st_mode);
}

bool OpenRegularFile(QFile &File, const QString &FileName, QString *Error)
{
    const auto fail = [&](const QString &Reason) {
        if (Error)
            *Error = QStringLiteral("Не удалось открыть файл %1 (%2)").arg(FileName, Reason);
        return false;
    };
    const QString reason = NotRegularFileReason(FileName);
    if (!reason.isEmpty())
        return fail(reason);
    // Without waiting for a writer, should a pipe have taken the file's place since.
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(SystemErrorText(errno));
    struct stat st {};
    // Asks the opened descriptor, not the name, so a file swapped in after the first check is
    // noticed here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString kind = FileKindReason(st.st_mode);
        ::close(fd);
        return fail(kind);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Opening by descriptor supplies no name, so it is set beforehand for fileName() to return.
    File.setFileName(FileName);
    // On success File owns the descriptor and closes it; on failure it is still ours to close.
    if (!File.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(FileErrorText(File.errorString()));
    }
    return true;
}

QDateTime GetFileDate(const QString &FileName)
{
    const QFileInfo info(FileName);
    return info.exists() ? info.lastModified() : QDateTime();
}

void SetFileDate(const QString &FileName, const QDateTime &Value)
{
    QFile file(FileName);
    // ReadWrite alone would create an empty file for a missing name.
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(Value, QFileDevice::FileModificationTime);
}

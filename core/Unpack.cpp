/*
 * Unpacks and makes ZIP archives with libzip and puts the errors of libzip, zlib and the system
 * into Russian. UnZipArchive does the work of UnZipTo and UnZipEntries: it opens the archive,
 * checks the directory's sizes against the limits, writes entry by entry through WriteEntry, and
 * after a failed write reads the entry again to tell a bad archive from a bad target. UnZip is a
 * simpler loop of its own, without limits, that logs its errors. ZipFiles goes the other way and
 * throws on failure.
 */
#include "core/Unpack.h"

#include "core/CodePage.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"
#include "core/GlobalVarsUnit.h"
#include "core/LogProgress.h"
#include "core/Strings.h"

#include <QFile>
#include <QFileInfo>
#include <climits>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace {

// libzip's reasons (its ZIP_ER_ codes) in Russian.
const char *const ZipReasons[] = {
    "нет ошибки",
    "многотомные ZIP-архивы не поддерживаются",
    "не удалось переименовать временный файл",
    "не удалось закрыть ZIP-архив",
    "ошибка позиционирования в файле",
    "ошибка чтения",
    "ошибка записи",
    "контрольная сумма не совпадает",
    "архив, содержащий файл, закрыт",
    "нет такого файла",
    "файл уже существует",
    "не удалось открыть файл",
    "не удалось создать временный файл",
    "ошибка распаковки данных",
    "недостаточно памяти",
    "файл в архиве изменён",
    "метод сжатия не поддерживается",
    "архив обрывается раньше времени",
    "недопустимый аргумент",
    "файл не является ZIP-архивом",
    "внутренняя ошибка",
    "ZIP-архив повреждён",
    "не удалось удалить файл",
    "файл в архиве удалён",
    "метод шифрования не поддерживается",
    "архив открыт только для чтения",
    "архив зашифрован, пароль не указан",
    "неверный пароль архива",
    "операция не поддерживается",
    "ресурс ещё занят",
    "ошибка определения позиции в файле",
    "сжатые данные повреждены",
    "операция отменена",
    "неожиданная длина данных",
    "не допускается в архиве torrentzip",
    "архив, возможно, обрезан или повреждён",
};

// zlib's reasons (its Z_ codes) in Russian.
QString ZlibReason(int Code)
{
    switch (Code) {
    case Z_NEED_DICT:
        return QStringLiteral("нужен словарь");
    case Z_STREAM_ERROR:
        return QStringLiteral("ошибка потока");
    case Z_DATA_ERROR:
        return QStringLiteral("данные повреждены");
    case Z_MEM_ERROR:
        return QStringLiteral("недостаточно памяти");
    case Z_BUF_ERROR:
        return QStringLiteral("ошибка буфера");
    case Z_VERSION_ERROR:
        return QStringLiteral("несовместимая версия");
    // A code not listed gives an empty string, for which ZipErrorText adds no detail.
    default:
        return QString();
    }
}

// Entry names: UTF-8 when plain ASCII or marked so, else the DOS code page of Russian archivers.
QString EntryName(zip_t *Zip, zip_uint64_t Index)
{
    const char *raw = zip_get_name(Zip, Index, ZIP_FL_ENC_RAW);
    if (!raw)
        return QString();
    const QByteArray rawName(raw);
    // The strict reading follows the ZIP specification: a name marked as UTF-8 is taken as it
    // stands, any other is converted from code page 437. Equal bytes therefore mean a marked or
    // plain ASCII name, while an unmarked Cyrillic name comes back changed and is read as CP866
    // below.
    const char *strict = zip_get_name(Zip, Index, ZIP_FL_ENC_STRICT);
    if (strict && rawName == QByteArray(strict))
        return QString::fromUtf8(rawName);
    return CodePage::FromCp866(rawName);
}

// An entry name that stays inside the target folder: relative, no ".." part.
bool IsSafeEntryName(const QString &Name)
{
    if (Name.isEmpty() || Name.startsWith(QLatin1Char('/')))
        return false;
    // Whole parts are compared: "a..b" passes, "a/../b" does not.
    for (const QString &part : Name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// Writes the data of one entry into Path, at most MaxBytes of it (negative: no limit); on failure
// Error holds the reason. Written counts the bytes for Progress.
bool WriteEntry(zip_t *Zip, zip_uint64_t Index, const QString &Path, QString &Error, qint64 MaxBytes = -1,
                TThrottledProgress *Progress = nullptr, qint64 *Written = nullptr)
{
    zip_file_t *entry = zip_fopen_index(Zip, Index, 0);
    if (!entry) {
        Error = ZipErrorText(zip_get_error(Zip));
        return false;
    }
    bool ok = true;
    std::unique_ptr<TFileWriter> out;
    try {
        // When the writer cannot be made, out stays empty; ok is false then, so neither the loop
        // nor the commit touches it.
        out = std::make_unique<TFileWriter>(Path);
    } catch (const EFileWriteError &e) {
        Error = QString::fromUtf8(e.what());
        ok = false;
    }
    char buffer[65536];
    // Counted only when MaxBytes is set, and before the write, so the block that passes the limit
    // is not written. With MaxBytes at 100000, a first block of 65536 bytes is written and a
    // second one brings size to 131072 and ends the entry as a fault.
    qint64 size = 0;
    while (ok) {
        const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
        if (n < 0) {
            Error = ZipErrorText(zip_file_get_error(entry));
            ok = false;
        } else if (n == 0) {
            break;
        } else if (MaxBytes >= 0 && (size += n) > MaxBytes) {
            // More than the directory said: the sizes were checked against the limits before.
            Error = QStringLiteral("Файл в архиве больше заявленного размера");
            ok = false;
        } else {
            try {
                out->Write(buffer, n);
            } catch (const EFileWriteError &e) {
                Error = QString::fromUtf8(e.what());
                ok = false;
                break;
            }
            if (Progress && Written) {
                *Written += n;
                // Written runs on over all entries of the archive. It is told in kilobytes, the
                // unit of the maximum UnZipArchive gives to Start, and capped because the progress
                // counts in int.
                Progress->Step(int(qMin<qint64>(*Written / 1024, INT_MAX)));
            }
        }
    }
    zip_fclose(entry);
    // Only a whole entry, synced to the disk, takes the name; else nothing of it is left.
    if (ok) {
        try {
            out->Commit();
        } catch (const EFileWriteError &e) {
            Error = QString::fromUtf8(e.what());
            ok = false;
        }
    }
    return ok;
}

QString Megabytes(qint64 Bytes)
{
    // Four significant digits: 1572864 bytes give "1.5 МБ".
    return QString::number(double(Bytes) / (1024 * 1024), 'g', 4) + QStringLiteral(" МБ");
}

// The unpacked size of every entry (from the archive's directory) and of all together, checked
// against the limits.
bool CheckUnzipSizes(zip_t *Zip, zip_int64_t Count, const TUnzipLimits &Limits, QList<qint64> &Sizes,
                     qint64 &Total, QString &Error, TUnzipFault &Fault)
{
    Total = 0;
    // The kind for the limit checks below; an entry without a readable size changes it to Archive.
    // It is still Limit when the checks pass: the caller reports None for a whole success and sets
    // a kind of its own at each later fault.
    Fault = TUnzipFault::Limit;
    for (zip_int64_t i = 0; i < Count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(Zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            Error = ZipErrorText(zip_get_error(Zip));
            Fault = TUnzipFault::Archive;
            return false;
        }
        // Half of the qint64 range is the cap for one size and for the running sum, so adding the
        // two cannot overflow.
        const qint64 size = st.size > zip_uint64_t(LLONG_MAX / 2) ? LLONG_MAX / 2 : qint64(st.size);
        if (Limits.Entry > 0 && size > Limits.Entry) {
            Error = QStringLiteral("Файл в архиве больше допустимого размера (") + Megabytes(Limits.Entry) +
                    QStringLiteral("): ") + EntryName(Zip, zip_uint64_t(i)) + QStringLiteral(", ") +
                    Megabytes(size);
            return false;
        }
        Total = qMin(Total + size, LLONG_MAX / 2); // a damaged directory may claim anything
        // Spent takes its share of the budget: with a Total of 100 MB and 70 MB spent, this
        // archive may unpack to 30 MB.
        if (Limits.Total > 0 && Total + Limits.Spent > Limits.Total) {
            Error = (Limits.Spent > 0 ? QStringLiteral("Файлы архива вместе с вложенными в него архивами "
                                                       "больше допустимого размера (")
                                      : QStringLiteral("Файлы архива вместе больше допустимого размера (")) +
                    Megabytes(Limits.Total) + QLatin1Char(')');
            return false;
        }
        // One size for each entry, in the archive's order: UnZipArchive looks sizes up by the
        // entry's index.
        Sizes << size;
    }
    return true;
}

// The end-of-directory record alone: a ZIP archive without entries.
void WriteEmptyZip(const QString &Archive)
{
    // Four bytes of signature and 18 zero bytes make the record's shortest form, 22 bytes: no
    // entries, no directory, no comment. The length is given because the record is binary data,
    // not a C string.
    QByteArray record("PK\x05\x06", 4);
    record.append(18, '\0');
    SaveFile(Archive, record);
}

} // namespace

QString ZipErrorText(zip_error *Error)
{
    const int code = zip_error_code_zip(Error);
    const int system = zip_error_code_system(Error);
    // The code is the index into ZipReasons, so the order of that array must stay the order of
    // libzip's codes. A code past its end is told by its number.
    QString text = code >= 0 && code < int(std::size(ZipReasons)) ? QString::fromUtf8(ZipReasons[code])
                                                                 : QStringLiteral("ошибка архива %1").arg(code);
    QString detail;
    // The second number is an errno or a zlib code, as the error's type says; read as the other
    // kind it would name a wrong reason.
    if (system != 0 && zip_error_system_type(Error) == ZIP_ET_SYS)
        detail = SystemErrorText(system);
    else if (system != 0 && zip_error_system_type(Error) == ZIP_ET_ZLIB)
        detail = ZlibReason(system);
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return text;
}

QString ZipErrorText(int Code)
{
    zip_error_t error;
    // For codes that carry a system error libzip takes the current errno here, which gives the
    // other overload its detail. Calls that may change errno must not come between the failure and
    // this one.
    zip_error_init_with_code(&error, Code);
    const QString text = ZipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

bool UnZip(const QString &Archive)
{
    const QString function = QStringLiteral("UnZip (") + Archive + QStringLiteral(")");
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(Archive).constData(), ZIP_RDONLY, &code);
    if (!zip) {
        LogHelperError(function, ZipErrorText(code));
        return false;
    }
    // The entries land beside the archive, whatever the current directory is.
    const QString folder = QFileInfo(Archive).absolutePath() + QLatin1Char('/');
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    int written = 0;
    bool all = true;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = EntryName(zip, zip_uint64_t(i));
        // A folder entry whose name leads outside is not passed over here: it falls to the refusal
        // below and makes the result false.
        if (name.endsWith(QLatin1Char('/')) && IsSafeEntryName(name))
            continue; // a folder entry carries no data
        if (!IsSafeEntryName(name)) {
            LogHelperError(function,
                           QStringLiteral("Имя файла в архиве ведёт за пределы папки распаковки: ") + name);
            all = false;
            // A refused name costs only its own entry and the rest are still unpacked, while a
            // failed write below ends the loop. Both make the result false.
            continue;
        }
        QString error;
        if (!WriteEntry(zip, zip_uint64_t(i), folder + name, error)) {
            LogHelperError(function, error);
            all = false;
            break;
        }
        ++written;
    }
    zip_discard(zip);
    // An archive with no entries, or with folder entries alone, gives false too.
    return all && written > 0;
}

namespace {

// A libzip error of the archive itself (not a zip, damaged, of a kind not supported): reading it
// again gives the same. The others (cannot open, read or seek the file, no memory) may pass.
bool IsArchiveFault(int Code)
{
    switch (Code) {
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_EOF:
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_EXISTS:
    case ZIP_ER_INVAL: // what the archive says (offsets, sizes) that cannot be; the calls are sound
#ifdef ZIP_ER_DATA_LENGTH
    case ZIP_ER_DATA_LENGTH:
#endif
#ifdef ZIP_ER_TRUNCATED_ZIP
    case ZIP_ER_TRUNCATED_ZIP:
#endif
        return true;
    // A code not listed counts against the target, so the caller is told that the archive may
    // unpack later.
    default:
        return false;
    }
}

// Whether the data of an entry reads whole (checksum included) within MaxBytes (negative: no
// limit): true, or false with Error and ArchiveFault telling why.
bool EntryReads(zip_t *Zip, zip_uint64_t Index, qint64 MaxBytes, QString &Error, bool &ArchiveFault)
{
    zip_file_t *entry = zip_fopen_index(Zip, Index, 0);
    if (!entry) {
        Error = ZipErrorText(zip_get_error(Zip));
        ArchiveFault = IsArchiveFault(zip_error_code_zip(zip_get_error(Zip)));
        return false;
    }
    char buffer[65536];
    qint64 size = 0;
    bool ok = true;
    // The data is thrown away. Reading up to the end matters because libzip compares the checksum
    // only there.
    for (zip_int64_t n; ok && (n = zip_fread(entry, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            Error = ZipErrorText(zip_file_get_error(entry));
            ArchiveFault = IsArchiveFault(zip_error_code_zip(zip_file_get_error(entry)));
            ok = false;
        } else if (MaxBytes >= 0 && (size += n) > MaxBytes) {
            Error = QStringLiteral("Файл в архиве больше заявленного размера");
            ArchiveFault = true;
            ok = false;
        }
    }
    zip_fclose(entry);
    return ok;
}

// Whether writing Size more bytes into Folder leaves its disk at least MinFree free bytes; Error
// says why not.
bool LeavesFreeSpace(const QString &Folder, qint64 Size, qint64 MinFree, const QString &Name, QString &Error)
{
    // When the disk cannot be asked, the entry is let through; a disk that is really full then
    // shows in the write itself.
    struct statvfs disk {};
    if (MinFree <= 0 || ::statvfs(QFile::encodeName(Folder).constData(), &disk) != 0)
        return true;
    // f_bavail counts the blocks open to ordinary users, without those kept for root, in units of
    // f_frsize.
    const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    // With 500 MB free and a MinFree of 100 MB, an entry of 400 MB is written and one of 450 MB is
    // refused.
    if (free - Size >= MinFree)
        return true;
    Error = QStringLiteral("На диске осталось бы меньше %1 свободного места: %2, %3 (свободно %4)")
                .arg(Megabytes(MinFree), Name, Megabytes(Size), Megabytes(free));
    return false;
}

// UnZipTo, and with Names the taking in of UnZipEntries.
bool UnZipArchive(const QString &Archive, const QString &Folder, QString &Error, const TUnzipLimits &Limits,
                  const std::function<void(int Max, int Position)> &Progress, QStringList *Names,
                  QList<TSkippedEntry> *Skipped, TUnzipFault *Fault)
{
    // Names chooses between the two ways of working. Without it entries keep their names and must
    // lie flat; with it they are written under numbers and their names are only noted. Skipped
    // decides whether an unreadable entry is passed over or ends the work.
    TUnzipFault fault = TUnzipFault::None;
    // Never waits on a pipe or a device in the archive's place.
    QFile file;
    if (!OpenRegularFile(file, Archive, &Error)) {
        if (!QFileInfo::exists(Archive))
            Error = ZipErrorText(ZIP_ER_NOENT);
        // Nothing is known of the archive's content yet, so the fault is not laid on it.
        if (Fault)
            *Fault = TUnzipFault::Target;
        return false;
    }
    int code = 0;
    // libzip takes over the descriptor it is given and closes it with the archive, while file
    // closes its own at the end; a duplicate keeps the two apart. When zip_fdopen fails, the
    // duplicate is still ours and is closed below.
    const int fd = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    zip_t *zip = fd < 0 ? nullptr : zip_fdopen(fd, 0, &code);
    if (!zip) {
        if (fd >= 0)
            ::close(fd);
        else
            code = ZIP_ER_OPEN;
        Error = ZipErrorText(code);
        if (Fault)
            *Fault = IsArchiveFault(code) ? TUnzipFault::Archive : TUnzipFault::Target;
        return false;
    }
    const QString folder = IncludeTrailingSlash(Folder);
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    QList<qint64> sizes;
    qint64 total = 0;
    bool ok = count > 0;
    if (!ok) {
        Error = QStringLiteral("Архив пуст");
        fault = TUnzipFault::Archive;
    } else if (Limits.Entries > 0 && count > Limits.Entries) {
        Error = QStringLiteral("В архиве %1 файлов, больше допустимых %2").arg(count).arg(Limits.Entries);
        fault = TUnzipFault::Limit;
        ok = false;
    } else if (!CheckUnzipSizes(zip, count, Limits, sizes, total, Error, fault)) {
        ok = false;
    }
    const TProgressEvent event = Progress;
    TThrottledProgress progress(event);
    qint64 written = 0;
    // Kilobytes, as WriteEntry counts them; the total comes from the sizes the archive's directory
    // states.
    if (ok && Progress)
        progress.Start(int(qMin<qint64>(total / 1024, INT_MAX)));
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const QString name = EntryName(zip, zip_uint64_t(i));
        QString path = folder + name;
        if (Names) {
            // A folder entry carries no data; a file is written under a short name of its own.
            if ((name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) && sizes[int(i)] == 0)
                continue;
            // The number is the count of names so far. Folder entries and skipped ones add no
            // name, so the files run 0, 1, 2 without gaps and Names[k] belongs to file k.
            path = folder + QString::number(Names->size());
        } else if (!IsSafeEntryName(name) || name.contains(QLatin1Char('/')) || name == QLatin1String(".")) {
            Error = QStringLiteral("Недопустимое имя файла в архиве: ") + name;
            ok = false;
            fault = TUnzipFault::Archive;
            break;
        }
        // Asked before each entry, because the entries written so far have already taken their
        // space.
        if (!LeavesFreeSpace(folder, sizes[int(i)], Limits.MinFree, name, Error)) {
            ok = false;
            fault = TUnzipFault::Limit;
            break;
        }
        // An entry limited by the archive's own directory as soon as any limit is set.
        const qint64 maxBytes = Limits.Entry > 0 || Limits.Total > 0 ? sizes[int(i)] : -1;
        if (!WriteEntry(zip, zip_uint64_t(i), path, Error, maxBytes, Progress ? &progress : nullptr, &written)) {
            // The archive is at fault when its data does not read either.
            QString readError;
            bool archiveFault = false;
            // The second read writes nothing. If it fails with a fault of the archive's own, the
            // archive is to blame; if it passes, the first failure came from the target. A read
            // that fails for a reason that may pass, such as no memory, counts against the target
            // too.
            if (!EntryReads(zip, zip_uint64_t(i), maxBytes, readError, archiveFault) && archiveFault) {
                if (Skipped) {
                    *Skipped << TSkippedEntry{name, readError};
                    continue;
                }
                // The reason from the read replaces the one from the write, since it names the
                // real cause.
                Error = readError;
            }
            Error = name + QStringLiteral(": ") + Error;
            fault = archiveFault ? TUnzipFault::Archive : TUnzipFault::Target;
            ok = false;
            break;
        }
        if (Names)
            *Names << name;
        // The executable bits of an entry packed on Unix, for the program's own update only: a file
        // received from outside is never made executable.
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Archivers on Unix keep the file mode in the upper 16 bits of the attributes: 0100755 has
        // bits of 0111 set, 0100644 has none.
        if (!Names && zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0111)) {
            QFile file(path);
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                QFileDevice::ExeOther);
        }
    }
    // Nothing but folder entries counts as an empty archive. If entries were skipped the result is
    // true with no names, and the caller finds the reasons in Skipped.
    if (ok && Names && Names->isEmpty() && (!Skipped || Skipped->isEmpty())) {
        Error = QStringLiteral("Архив пуст");
        ok = false;
        fault = TUnzipFault::Archive;
    }
    if (ok && Progress)
        progress.Finish();
    zip_discard(zip);
    // Files written before a fault stay in Folder; with Names given, they are the ones it lists.
    if (Fault)
        *Fault = ok ? TUnzipFault::None : fault;
    return ok;
}

} // namespace

bool UnZipTo(const QString &Archive, const QString &Folder, QString &Error, const TUnzipLimits &Limits,
             const std::function<void(int Max, int Position)> &Progress)
{
    // No Names and no Skipped: a flat archive under its own names, where an unreadable entry ends
    // the work.
    return UnZipArchive(Archive, Folder, Error, Limits, Progress, nullptr, nullptr, nullptr);
}

bool UnZipEntries(const QString &Archive, const QString &Folder, QStringList &Names, QList<TSkippedEntry> &Skipped,
                  QString &Error, TUnzipFault &Fault, const TUnzipLimits &Limits,
                  const std::function<void(int Max, int Position)> &Progress)
{
    // Cleared first, because the files are numbered by the size of Names: a name left from an
    // earlier call would shift the numbers.
    Names.clear();
    Skipped.clear();
    return UnZipArchive(Archive, Folder, Error, Limits, Progress, &Names, &Skipped, &Fault);
}

bool ZipFiles(const QString &Archive, const QStringList &Files)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(Archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        throw std::runtime_error((Archive + QStringLiteral(": ") + ZipErrorText(code)).toStdString());
    // The handle is let go before the throw; every failure after the opening goes through here, so
    // none leaves it open.
    auto fail = [&](const QString &text) {
        zip_discard(zip);
        throw std::runtime_error((Archive + QStringLiteral(": ") + text).toStdString());
    };
    int added = 0;
    for (const QString &file : Files) {
        const QFileInfo info(file);
        // Folders and files that do not exist are passed over without a word; the result tells
        // only whether at least one file went in.
        if (!info.isFile())
            continue;
        // This only notes the file. Its data is read by zip_close, so the file must stay in place
        // until then.
        zip_source_t *source = zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1);
        if (!source)
            fail(ZipErrorText(zip_get_error(zip)));
        // The archive owns the source once it is added, so it is freed only when adding fails. Two
        // files with the same bare name end in an exception, because overwriting is not asked for.
        if (zip_file_add(zip, info.fileName().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail(info.fileName() + QStringLiteral(": ") + ZipErrorText(zip_get_error(zip)));
        }
        ++added;
    }
    if (added == 0) {
        zip_discard(zip); // libzip writes no file for an empty archive
        WriteEmptyZip(Archive);
        return false;
    }
    // The archive is written here. A failed close leaves the handle open, and fail discards it.
    if (zip_close(zip) < 0)
        fail(ZipErrorText(zip_get_error(zip)));
    return true;
}

#include "core/HelperRoutines.h"

#include "core/CodePage.h"
#include "core/Dialogs.h"
#include "core/FileWriter.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/LineSource.h"
#include "core/LogProgress.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
#include <zip.h>
#include <zlib.h>

extern char **environ;

QString Trim(const QString &S)
{
    qsizetype begin = 0;
    qsizetype end = S.size();
    while (begin < end && S.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && S.at(end - 1).unicode() <= 32)
        --end;
    return S.mid(begin, end - begin);
}

namespace {

const QString ModuleName = QStringLiteral("GlobalVarsUnit");

void LogError(const QString &Function, const QString &Message, bool ShowDialog = false)
{
    if (GlobalVars)
        GlobalVars->WriteErrorLog(ModuleName, Function, Message, ShowDialog);
    else if (ShowDialog)
        Dialogs::ShowError(Message);
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool IsBlankCode(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

// Splits "a<sep>b[<sep>c]" into two or three unsigned numbers; false when a part is empty or not all digits.
bool ScanNumbers(const QString &S, QChar Separator, QList<int> &Numbers, QList<int> &Digits)
{
    const QStringList parts = S.split(Separator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 9)
            return false;
        for (QChar c : part)
            if (!IsDigit(c))
                return false;
        Numbers << part.toInt();
        Digits << part.size();
    }
    return true;
}

std::function<bool(const QUrl &)> &UrlOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

// Opens a URL with the desktop's handler, reporting a failure under Function.
bool OpenUrl(const QString &Function, const QString &S, const QUrl &Url)
{
    // The desktop's handler is started by the library: it is to inherit none of our descriptors.
    if (!UrlOpener())
        CloseDescriptorsOnExec();
    const bool opened = UrlOpener() ? UrlOpener()(Url) : QDesktopServices::openUrl(Url);
    if (!opened)
        LogError(Function,
                 QStringLiteral("(") + S +
                     QStringLiteral(") There is no application associated with the given filename extension."),
                 true);
    return opened;
}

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
        out = std::make_unique<TFileWriter>(Path);
    } catch (const EFileWriteError &e) {
        Error = QString::fromUtf8(e.what());
        ok = false;
    }
    char buffer[65536];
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
    return QString::number(double(Bytes) / (1024 * 1024), 'g', 4) + QStringLiteral(" МБ");
}

// The unpacked size of every entry (from the archive's directory) and of all together, checked
// against the limits.
bool CheckUnzipSizes(zip_t *Zip, zip_int64_t Count, const TUnzipLimits &Limits, QList<qint64> &Sizes,
                     qint64 &Total, QString &Error, TUnzipFault &Fault)
{
    Total = 0;
    Fault = TUnzipFault::Limit;
    for (zip_int64_t i = 0; i < Count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(Zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            Error = ZipErrorText(zip_get_error(Zip));
            Fault = TUnzipFault::Archive;
            return false;
        }
        const qint64 size = st.size > zip_uint64_t(LLONG_MAX / 2) ? LLONG_MAX / 2 : qint64(st.size);
        if (Limits.Entry > 0 && size > Limits.Entry) {
            Error = QStringLiteral("Файл в архиве больше допустимого размера (") + Megabytes(Limits.Entry) +
                    QStringLiteral("): ") + EntryName(Zip, zip_uint64_t(i)) + QStringLiteral(", ") +
                    Megabytes(size);
            return false;
        }
        Total = qMin(Total + size, LLONG_MAX / 2); // a damaged directory may claim anything
        if (Limits.Total > 0 && Total + Limits.Spent > Limits.Total) {
            Error = (Limits.Spent > 0 ? QStringLiteral("Файлы архива вместе с вложенными в него архивами "
                                                       "больше допустимого размера (")
                                      : QStringLiteral("Файлы архива вместе больше допустимого размера (")) +
                    Megabytes(Limits.Total) + QLatin1Char(')');
            return false;
        }
        Sizes << size;
    }
    return true;
}

// The end-of-directory record alone: a ZIP archive without entries.
void WriteEmptyZip(const QString &Archive)
{
    QByteArray record("PK\x05\x06", 4);
    record.append(18, '\0');
    SaveFile(Archive, record);
}

} // namespace

QString ZipErrorText(zip_error *Error)
{
    const int code = zip_error_code_zip(Error);
    const int system = zip_error_code_system(Error);
    QString text = code >= 0 && code < int(std::size(ZipReasons)) ? QString::fromUtf8(ZipReasons[code])
                                                                 : QStringLiteral("ошибка архива %1").arg(code);
    QString detail;
    if (system != 0 && zip_error_system_type(Error) == ZIP_ET_SYS)
        detail = SystemErrorText(system);
    else if (system != 0 && zip_error_system_type(Error) == ZIP_ET_ZLIB)
        detail = ZlibReason(system);
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return text + QStringLiteral(" (") + QString::fromLocal8Bit(zip_error_strerror(Error)) + QLatin1Char(')');
}

QString ZipErrorText(int Code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, Code);
    const QString text = ZipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

// ---- main window, shell, clipboard ----

QString MainCaptionText(const QString &ProductName, int Version, const QString &Section)
{
    return ProductName + QStringLiteral(" 1.") + QString::number(Version) + QStringLiteral(" [") + Trim(Section) +
           QStringLiteral("]");
}

void OpenExplorerUrel(const QString &S)
{
    const QString target = Trim(S);
    QUrl url;
    if (QFileInfo::exists(target)) {
        url = QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    } else {
        url = QUrl(target, QUrl::StrictMode);
        // No scheme, a drive letter or a missing local file: a file that is not there.
        if (!url.isValid() || url.scheme().size() <= 1 ||
            (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))) {
            LogError(QStringLiteral("OpenExplorerUrel"),
                     QStringLiteral("(") + target + QStringLiteral(") The specified file was not found."), true);
            return;
        }
    }
    OpenUrl(QStringLiteral("OpenExplorerUrel"), target, url);
}

bool OpenWebUrl(const QString &S)
{
    const QString target = Trim(S);
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        LogError(QStringLiteral("OpenWebUrl"),
                 QStringLiteral("(") + target + QStringLiteral(") Открываются только адреса http и https."), true);
        return false;
    }
    return OpenUrl(QStringLiteral("OpenWebUrl"), target, url);
}

void SetUrlOpener(std::function<bool(const QUrl &)> Opener) { UrlOpener() = std::move(Opener); }

void CopyToClipboard(const QString &S)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(S);
}

// ---- texts ----

QString InvalidValueText(const QString &Text, const QString &What)
{
    return QStringLiteral("'") + Text + QStringLiteral("' - ") + What;
}

QString PadRight(const QString &S, int Width)
{
    return (S + QString(71, QLatin1Char(' '))).left(qMax(Width, 0));
}

QStringList SplitTextLines(QString Text)
{
    if (Text.isEmpty())
        return {};
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (Text.endsWith(QLatin1Char('\n')))
        Text.chop(1);
    return Text.split(QLatin1Char('\n'));
}

QStringList LoadTextLines(const QString &FileName)
{
    if (!QFile::exists(FileName))
        return {};
    TLineSource source(FileName);
    QStringList lines;
    QString line;
    while (source.Next(line))
        lines << line;
    return lines;
}

QByteArray TextLinesBytes(const QStringList &Lines)
{
    // No lines: an empty file, not one empty line.
    return Lines.isEmpty() ? QByteArray()
                           : CodePage::ToCp1251(Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void SaveTextLines(const QString &FileName, const QStringList &Lines)
{
    SaveFile(FileName, TextLinesBytes(Lines));
}

void AppendTextLines(const QString &FileName, const QString &Text, int MaxLines)
{
    QStringList lines = LoadTextLines(FileName);
    lines << SplitTextLines(Text);
    if (lines.size() > MaxLines)
        lines.erase(lines.begin(), lines.begin() + (lines.size() - MaxLines));
    SaveTextLines(FileName, lines);
}

QString ReadFirstLine(const QString &FileName)
{
    QFile file;
    if (!OpenRegularFile(file, FileName))
        return QString();
    // The head of the file only: a file of one endless line (a binary, a bomb) costs no more.
    TLineSource source = TLineSource::FromBytes(file.read(FirstLineLimit));
    QString line;
    return source.NextNonEmpty(line) ? line : QString();
}

QString IncludeTrailingSlash(const QString &S)
{
    QString result = Trim(S);
    if (!result.isEmpty() && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

QString LeadingDigits(const QString &S)
{
    const QString s = Trim(S);
    qsizetype n = 0;
    while (n < s.size() && IsDigit(s.at(n)))
        ++n;
    return s.left(n);
}

QString LeadingWordChars(const QString &S)
{
    static const QString chars =
        QStringLiteral("1234567890ЁЙЦУКЕНГШЩЗХЪЭЖДЛОРПАВЫФЯЧСМИТЬБЮQWERTYUIOPLKJHGFDSAZXCVBNM");
    const QString s = Trim(S).toUpper();
    qsizetype n = 0;
    while (n < s.size() && chars.contains(s.at(n)))
        ++n;
    return s.left(n);
}

QString MakeFileName(const QString &S)
{
    static const QString bad = QStringLiteral("\\/:*.,?\"<>|");
    QString result = S;
    for (QChar &c : result)
        if (bad.contains(c) || c.unicode() < 32) // control characters neither
            c = QLatin1Char('_');
    return result;
}

QString CharsToSpaces(const QString &Text, const QString &Chars)
{
    QString result = Trim(Text);
    for (QChar &c : result)
        if (Chars.contains(c))
            c = QLatin1Char(' ');
    return result;
}

QString OneLine(QString Text)
{
    Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Text;
}

QByteArray ToOem(const QString &S) { return CodePage::ToCp866(S); }

QString FromOem(const QByteArray &S) { return CodePage::FromCp866(S); }

// ---- splitting ----

QStringList SplitDelimited(const QString &Line, QChar Delimiter, QChar QuoteChar)
{
    QStringList items;
    SplitDelimitedHead(Line, Delimiter, QuoteChar, INT_MAX, items);
    return items;
}

qsizetype SplitDelimitedHead(const QString &Line, QChar Delimiter, QChar QuoteChar, int MaxItems, QStringList &Items)
{
    Items.clear();
    // The text ends at a zero character.
    QString s = Line.left(Line.indexOf(QChar(0)));
    // Quotes that touch no delimiter (inside a quoted field) become blanks.
    for (qsizetype i = 1; i + 1 < s.size(); ++i)
        if (s.at(i) == QuoteChar && s.at(i - 1) != Delimiter && s.at(i + 1) != Delimiter)
            s[i] = QLatin1Char(' ');

    qsizetype count = 0;
    const qsizetype len = s.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < len && IsBlankCode(s.at(p)))
            ++p;
    };
    auto add = [&](QString item) {
        if (count++ < MaxItems)
            Items << item;
    };
    skipBlanks();
    while (p < len) {
        const bool wanted = count < MaxItems;
        QString item;
        if (s.at(p) == QuoteChar) {
            ++p;
            while (p < len) {
                if (s.at(p) == QuoteChar) {
                    if (p + 1 < len && s.at(p + 1) == QuoteChar) {
                        if (wanted)
                            item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                if (wanted)
                    item += s.at(p);
                ++p;
            }
        } else {
            const qsizetype start = p;
            while (p < len && s.at(p).unicode() > 32 && s.at(p) != Delimiter)
                ++p;
            if (wanted)
                item = s.mid(start, p - start);
        }
        add(item);
        skipBlanks();
        if (p < len && s.at(p) == Delimiter) {
            if (p == len - 1)
                add(QString());
            ++p;
            skipBlanks();
        }
    }
    return count;
}

QString SafeBaseName(const QString &Name)
{
    QString name = Name.mid(qMax(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\'))) + 1);
    name.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    name = name.trimmed();
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (name.isEmpty())
        return QString();
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (device.match(name).hasMatch())
        name.prepend(QLatin1Char('_'));
    return name;
}

QStringList SplitString(const QString &S, const QString &Delimiters)
{
    QStringList pieces;
    QString piece;
    for (QChar c : S) {
        if (Delimiters.contains(c)) {
            pieces << piece;
            piece.clear();
        } else {
            piece += (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
        }
    }
    pieces << piece;
    return pieces;
}

QString FirstWords(const QString &S, int N)
{
    return SplitString(Trim(S).toUpper(), QStringLiteral(" ")).mid(0, qMax(N, 0)).join(QLatin1Char(' '));
}

// ---- numbers, dates, times ----

QDate StrToDateSafe(const QString &S, QString &ErrorText)
{
    ErrorText.clear();
    const QString s = Trim(S);
    if (s.size() != 8 && s.size() != 10)
        return QDate();
    QList<int> numbers, digits;
    QDate date;
    if (ScanNumbers(s, QLatin1Char('.'), numbers, digits) && numbers.size() == 3) {
        const int year = digits[2] <= 2 ? ExpandTwoDigitYear(numbers[2]) : numbers[2];
        if (year >= 1 && year <= 9999) // the years the database can hold
            date = QDate(year, numbers[1], numbers[0]);
    }
    if (!date.isValid())
        ErrorText = InvalidValueText(s, QStringLiteral("неправильная дата"));
    // The zero date 30.12.1899 is how the distributors' files write "no date".
    if (date == QDate(1899, 12, 30))
        return QDate();
    return date;
}

QTime StrToTimeSafe(const QString &S, QString &ErrorText)
{
    ErrorText.clear();
    const QString s = Trim(S);
    if (s.size() != 5 && s.size() != 8)
        return QTime();
    QList<int> numbers, digits;
    QTime time;
    if (ScanNumbers(s, QLatin1Char(':'), numbers, digits))
        time = QTime(numbers[0], numbers[1], numbers.value(2, 0));
    if (!time.isValid())
        ErrorText = InvalidValueText(s, QStringLiteral("неправильное время"));
    return time;
}

int StringToInteger(const QString &S)
{
    const QString digits = LeadingDigits(S);
    qint64 value = 0;
    for (QChar c : digits) {
        value = value * 10 + (c.unicode() - '0');
        if (value > 2147483647) {
            LogError(QStringLiteral("StringToInteger"), QStringLiteral("(") + Trim(S) + QStringLiteral(") '") +
                                                            digits +
                                                            QStringLiteral("' - неправильное целое число"));
            return 0;
        }
    }
    return int(value);
}

namespace {

// S without characters 0 to 32 and group blanks at either end.
QStringView TrimNumber(const QString &S)
{
    qsizetype begin = 0, end = S.size();
    while (begin < end && (S.at(begin).unicode() <= 32 || IsDigitGroupBlank(S.at(begin))))
        ++begin;
    while (end > begin && (S.at(end - 1).unicode() <= 32 || IsDigitGroupBlank(S.at(end - 1))))
        --end;
    return QStringView(S).mid(begin, end - begin);
}

// The rouble written after an amount ("12,40 руб", "1 234,50 р."), blanks before it allowed.
bool IsCurrency(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && IsDigitGroupBlank(s[i]))
        ++i;
    const QString word = s.mid(i).toString().toLower();
    return word == QStringLiteral("руб") || word == QStringLiteral("руб.") || word == QStringLiteral("р") ||
           word == QStringLiteral("р.") || word == QStringLiteral("\u20BD");
}

// The number of S in C form ("-1234.50"), or empty when S is no number. Group blanks are taken only
// between groups of three digits of the whole part.
std::string PlainNumber(QStringView s)
{
    std::string plain;
    plain.reserve(size_t(s.size()));
    qsizetype i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        if (s[i] == QLatin1Char('-'))
            plain += '-';
        ++i;
    }
    int whole = 0;      // digits of the whole part
    int group = -1;     // digits since the last group blank; -1 before the first blank
    bool mark = false;
    int fraction = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (IsDigit(c)) {
            plain += char(c.unicode());
            if (mark) {
                ++fraction;
            } else {
                ++whole;
                if (group >= 0 && ++group > 3)
                    return {};
            }
        } else if (IsDigitGroupBlank(c) && !mark && i + 1 < s.size() && IsDigit(s[i + 1])) {
            // The group before has one to three digits (three after an earlier blank).
            if (whole == 0 || (group < 0 ? whole > 3 : group != 3))
                return {};
            group = 0;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !mark) {
            mark = true;
            plain += '.';
        } else {
            break;
        }
    }
    if ((group >= 0 && group != 3) || whole + fraction == 0)
        return {};
    if (i < s.size() && IsCurrency(s.mid(i)))
        return plain;
    if (i < s.size()) {
        // An exponent, as programs write it: "1e3", "1,5E-2"; never after group blanks.
        if (group >= 0 || (s[i] != QLatin1Char('e') && s[i] != QLatin1Char('E')))
            return {};
        plain += 'e';
        ++i;
        if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
            plain += char(s[i++].unicode());
        if (i >= s.size())
            return {};
        for (; i < s.size(); ++i) {
            if (!IsDigit(s[i]))
                return {};
            plain += char(s[i].unicode());
        }
    }
    return plain;
}

} // namespace

bool IsDigitGroupBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == 0x00A0 || u == 0x2009 || u == 0x202F;
}

bool ReadNumber(const QString &S, double &Value, QString *ErrorText)
{
    Value = 0;
    if (ErrorText)
        ErrorText->clear();
    const QStringView s = TrimNumber(S);
    if (s.isEmpty())
        return true;
    const std::string plain = PlainNumber(s);
    double value = 0;
    bool ok = !plain.empty();
    if (ok) {
        const char *first = plain.data(), *last = plain.data() + plain.size();
        const auto [end, ec] = std::from_chars(first, last, value);
        ok = ec == std::errc() && end == last && std::isfinite(value);
    }
    if (!ok) {
        if (ErrorText)
            *ErrorText = InvalidValueText(s.toString(), QStringLiteral("неправильное число"));
        return false;
    }
    Value = value == 0 ? 0 : value; // no -0
    return true;
}

bool ReadNumber(const QString &S, const TNumberRule &Rule, double &Value, QString *ErrorText)
{
    if (!ReadNumber(S, Value, ErrorText))
        return false;
    QString why;
    double value = Value;
    // A bound as the column is told: whole bounds without decimals ("999 999", "99 999 999,99").
    const auto bound = [&Rule](double Bound) {
        return FormatSettings().FloatToStrGrouped(Bound, Bound == std::floor(Bound) ? 0 : Rule.Decimals);
    };
    if (value < 0 && Rule.Min >= 0)
        why = QStringLiteral("отрицательное значение");
    else if (Rule.Decimals == 0 && value != std::floor(value))
        why = QStringLiteral("не целое число");
    else {
        if (Rule.Decimals > 0)
            value = RoundDecimal(value, Rule.Decimals);
        if (value > Rule.Max)
            why = QStringLiteral("больше ") + bound(Rule.Max);
        else if (value < Rule.Min)
            why = QStringLiteral("меньше ") + bound(Rule.Min);
    }
    if (!why.isEmpty()) {
        if (ErrorText)
            *ErrorText = InvalidValueText(TrimNumber(S).toString(), why);
        Value = 0;
        return false;
    }
    Value = value == 0 ? 0 : value; // no -0
    return true;
}

bool ReadMoney(const QString &S, double &Value, QString *ErrorText)
{
    return ReadNumber(S, MoneyRule, Value, ErrorText);
}

bool ReadQuantity(const QString &S, int &Value, QString *ErrorText)
{
    double value = 0;
    const bool ok = ReadNumber(S, QuantityRule, value, ErrorText);
    Value = int(value);
    return ok;
}

bool ReadDocNumber(const QString &S, int &Value, QString *ErrorText)
{
    double value = 0;
    const bool ok = ReadNumber(S, DocNumberRule, value, ErrorText);
    if (!ok && ErrorText)
        ErrorText->prepend(QStringLiteral("Номер документа "));
    Value = int(value);
    return ok;
}

QString NormalizeNumber(const QString &S)
{
    return NormalizeNumber(S, FormatSettings().DecimalSeparator);
}

QString NormalizeNumber(const QString &S, QChar DecimalMark)
{
    const QStringView s = TrimNumber(S);
    if (s.isEmpty())
        return QStringLiteral("0");
    QString plain = QString::fromStdString(PlainNumber(s));
    if (plain.isEmpty())
        return s.toString();
    plain.replace(QLatin1Char('.'), DecimalMark);
    return plain;
}

double StrToFloatSafe(const QString &S)
{
    double value = 0;
    QString error;
    if (!ReadNumber(S, value, &error))
        throw EConvertError(error.toStdString());
    return value;
}

namespace {

// The decimal a double stands for: its first 15 significant digits, which every number typed or
// read with up to 15 digits gives back exactly, and which a few operations on such numbers keep.
// Value = Digits * 10^Exponent, Digits below 10^15.
struct TDecimalValue {
    bool Negative = false;
    qint64 Digits = 0;
    int Exponent = 0;
};

TDecimalValue DecimalValue(double Value)
{
    TDecimalValue d;
    d.Negative = std::signbit(Value);
    char text[40];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, std::fabs(Value), std::chars_format::scientific, 14);
    if (ec != std::errc())
        return d;
    // "d.dddddddddddddde±xx"
    const char *p = text;
    for (; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.Digits = d.Digits * 10 + (*p - '0');
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    d.Exponent = exponent - 14;
    return d;
}

qint64 PowerOfTen(int N)
{
    qint64 p = 1;
    while (N-- > 0)
        p *= 10;
    return p;
}

// RoundDecimal; with TiesToEven an exact half goes to the even neighbour instead.
double RoundDecimalValue(double Value, int Decimals, int Threshold, bool TiesToEven)
{
    if (Value == 0)
        return 0;
    if (!std::isfinite(Value) || Decimals > 15 || Decimals < -15)
        return Value;
    const TDecimalValue d = DecimalValue(Value);
    // Number of digits below the place kept.
    const int shift = -(d.Exponent + Decimals);
    if (shift <= 0)
        return Value; // no digit below the place kept
    if (shift > 17)
        return 0; // far below half of the last place
    const qint64 unit = PowerOfTen(shift);
    qint64 kept = d.Digits / unit;
    const qint64 rest = d.Digits % unit;
    // rest / unit against Threshold / 100, in integers (both products stay below 2^63).
    const qint64 rest100 = rest * 100, threshold = qint64(Threshold) * unit;
    if (rest100 > threshold || (rest100 == threshold && !(TiesToEven && kept % 2 == 0)))
        ++kept;
    if (kept == 0)
        return 0;
    // One operation on exact integers gives the double nearest to the decimal result.
    const double magnitude = Decimals >= 0 ? double(kept) / double(PowerOfTen(Decimals))
                                           : double(kept) * double(PowerOfTen(-Decimals));
    return d.Negative ? -magnitude : magnitude;
}

} // namespace

double RoundDecimal(double Value, int Decimals, int Threshold)
{
    return RoundDecimalValue(Value, Decimals, Threshold, false);
}

double RoundFrac(int M, double X)
{
    int decimals = 0;
    for (int m = M; m >= 10 && m % 10 == 0; m /= 10)
        ++decimals;
    if (M <= 0 || PowerOfTen(decimals) != M)
        return X;
    return RoundDecimal(X, decimals);
}

double RoundPrice(int Exponent, bool RoundUp, double Value)
{
    // Without "0,5 до 1" a fraction rounds up only from 0.55 of the last place.
    return RoundDecimal(Value, -Exponent, RoundUp ? 50 : 55);
}

namespace {
// Today's VAT rates and the older 18 %.
constexpr int VatRates[] = {0, 5, 7, 10, 18, 20, 22};
} // namespace

bool IsVatRate(int Percent)
{
    return std::find(std::begin(VatRates), std::end(VatRates), Percent) != std::end(VatRates);
}

bool IsPossibleVatRate(int Percent) { return Percent >= 0 && Percent < 100; }

int VatRate(double PriceWithVat, double PriceWithoutVat)
{
    if (PriceWithoutVat == 0)
        return 0;
    const double v = (PriceWithVat - PriceWithoutVat) * 100 / PriceWithoutVat;
    if (!std::isfinite(v) || std::fabs(v) > 1e9)
        return 0;
    // On the decimal value, halves to the even neighbour: 117.5 / 100 gives 18, 110.5 / 100 gives 10.
    return int(RoundDecimalValue(v, 0, 50, true));
}

int PairVatRate(double PriceWithVat, double PriceWithoutVat, bool *Recognised)
{
    const int whole = VatRate(PriceWithVat, PriceWithoutVat);
    if (Recognised)
        *Recognised = true;
    if (PriceWithoutVat == 0)
        return whole;
    // Below a rouble or so the rounded pair's ratio misses every rate: the rate that gives the
    // price with VAT to the kopeck decides.
    const double with = RoundFrac(100, PriceWithVat);
    const double ratio = (PriceWithVat - PriceWithoutVat) * 100 / PriceWithoutVat;
    int best = -1;
    for (const int r : VatRates) {
        if (RoundFrac(100, PriceWithoutVat * (100 + r) / 100) != with)
            continue;
        if (best < 0 || std::fabs(r - ratio) <= std::fabs(best - ratio))
            best = r;
    }
    if (best >= 0)
        return best;
    if (IsVatRate(whole))
        return whole;
    if (Recognised)
        *Recognised = false;
    return whole;
}

int VatPercent(double PriceWithVat, double PriceWithoutVat)
{
    bool recognised = false;
    const int rate = PairVatRate(PriceWithVat, PriceWithoutVat, &recognised);
    return recognised ? rate : 0;
}

// ---- files ----

bool CopyFileWithDate(const QString &Source, const QString &Dest)
{
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            (QStringLiteral("Не удалось открыть файл ") + Source + QStringLiteral(": ") + FileErrorText(in.errorString()))
                .toStdString());
    TFileWriter out(Dest);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            throw std::runtime_error((QStringLiteral("Не удалось прочитать файл ") + Source + QStringLiteral(": ") +
                                      FileErrorText(in.errorString()))
                                         .toStdString());
        out.Write(chunk);
    }
    // The date is the copy's before it takes the name: the copy appears whole, dated.
    QFile copy(out.TempName());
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
    auto bytes = [](const QString &s) { return QFile::encodeName(s).size(); };
    if (bytes(Prefix + Name) <= MaxNameBytes)
        return Prefix + Name;
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot > 0 && Name.size() - dot <= 16) ? Name.mid(dot) : QString();
    const qsizetype budget = MaxNameBytes - bytes(Prefix) - bytes(extension);
    qsizetype used = 0, end = 0;
    while (end < Name.size() - extension.size()) {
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
    return info.exists() || info.isSymLink();
}

} // namespace

QString UniqueFileName(const QString &Folder, const QString &Name)
{
    const QString folder = IncludeTrailingSlash(Folder);
    QString path = folder + FittedName(QString(), Name);
    for (int n = 0; Taken(path); ++n)
        path = folder + FittedName(QString::number(n) + QLatin1Char('_'), Name);
    return path;
}

QString NumberedFileName(const QString &FileName, int N)
{
    if (N == 0)
        return FileName;
    const QString suffix = QFileInfo(FileName).suffix();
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
    TFileWriter out(UniqueFileName(Folder, Name));
    out.Write(Data);
    for (;;) {
        const QString path = UniqueFileName(Folder, Name);
        if (out.CommitNew(path))
            return path;
        // taken meanwhile: the next free name
    }
}

QString MoveToUniqueName(const QByteArray &File, const QString &Folder, const QString &Name, QString &Error)
{
    for (;;) {
        const QString path = UniqueFileName(Folder, Name);
        const QByteArray to = QFile::encodeName(path);
        if (::renameat2(AT_FDCWD, File.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return path;
        int error = errno;
        // A file system that cannot refuse to replace: the name is tested, then taken.
        if ((error == EINVAL || error == ENOSYS) && !Taken(path)) {
            if (::rename(File.constData(), to.constData()) == 0)
                return path;
            error = errno;
        }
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
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString kind = FileKindReason(st.st_mode);
        ::close(fd);
        return fail(kind);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    File.setFileName(FileName);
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
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(Value, QFileDevice::FileModificationTime);
}

bool UnZip(const QString &Archive)
{
    const QString function = QStringLiteral("UnZip (") + Archive + QStringLiteral(")");
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(Archive).constData(), ZIP_RDONLY, &code);
    if (!zip) {
        LogError(function, ZipErrorText(code));
        return false;
    }
    const QString folder = QFileInfo(Archive).absolutePath() + QLatin1Char('/');
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    int written = 0;
    bool all = true;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = EntryName(zip, zip_uint64_t(i));
        if (name.endsWith(QLatin1Char('/')) && IsSafeEntryName(name))
            continue; // a folder entry carries no data
        if (!IsSafeEntryName(name)) {
            LogError(function, QStringLiteral("Имя файла в архиве ведёт за пределы папки распаковки: ") + name);
            all = false;
            continue;
        }
        QString error;
        if (!WriteEntry(zip, zip_uint64_t(i), folder + name, error)) {
            LogError(function, error);
            all = false;
            break;
        }
        ++written;
    }
    zip_discard(zip);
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
    struct statvfs disk {};
    if (MinFree <= 0 || ::statvfs(QFile::encodeName(Folder).constData(), &disk) != 0)
        return true;
    const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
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
    TUnzipFault fault = TUnzipFault::None;
    // Never waits on a pipe or a device in the archive's place.
    QFile file;
    if (!OpenRegularFile(file, Archive, &Error)) {
        if (!QFileInfo::exists(Archive))
            Error = ZipErrorText(ZIP_ER_NOENT);
        if (Fault)
            *Fault = TUnzipFault::Target;
        return false;
    }
    int code = 0;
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
    } else if (!CheckUnzipSizes(zip, count, Limits, sizes, total, Error, fault)) {
        ok = false;
    }
    const TProgressEvent event = Progress;
    TThrottledProgress progress(event);
    qint64 written = 0;
    if (ok && Progress)
        progress.Start(int(qMin<qint64>(total / 1024, INT_MAX)));
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const QString name = EntryName(zip, zip_uint64_t(i));
        QString path = folder + name;
        if (Names) {
            // A folder entry carries no data; a file is written under a short name of its own.
            if ((name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) && sizes[int(i)] == 0)
                continue;
            path = folder + QString::number(Names->size());
        } else if (!IsSafeEntryName(name) || name.contains(QLatin1Char('/')) || name == QLatin1String(".")) {
            Error = QStringLiteral("Недопустимое имя файла в архиве: ") + name;
            ok = false;
            fault = TUnzipFault::Archive;
            break;
        }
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
            if (!EntryReads(zip, zip_uint64_t(i), maxBytes, readError, archiveFault) && archiveFault) {
                if (Skipped) {
                    *Skipped << TSkippedEntry{name, readError};
                    continue;
                }
                Error = readError;
            }
            Error = name + QStringLiteral(": ") + Error;
            fault = archiveFault ? TUnzipFault::Archive : TUnzipFault::Target;
            ok = false;
            break;
        }
        if (Names)
            *Names << name;
        // The executable bits of an entry packed on Unix.
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0111)) {
            QFile file(path);
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                QFileDevice::ExeOther);
        }
    }
    if (ok && Names && Names->isEmpty() && (!Skipped || Skipped->isEmpty())) {
        Error = QStringLiteral("Архив пуст");
        ok = false;
        fault = TUnzipFault::Archive;
    }
    if (ok && Progress)
        progress.Finish();
    zip_discard(zip);
    if (Fault)
        *Fault = ok ? TUnzipFault::None : fault;
    return ok;
}

} // namespace

bool UnZipTo(const QString &Archive, const QString &Folder, QString &Error, const TUnzipLimits &Limits,
             const std::function<void(int Max, int Position)> &Progress)
{
    return UnZipArchive(Archive, Folder, Error, Limits, Progress, nullptr, nullptr, nullptr);
}

bool UnZipEntries(const QString &Archive, const QString &Folder, QStringList &Names, QList<TSkippedEntry> &Skipped,
                  QString &Error, TUnzipFault &Fault, const TUnzipLimits &Limits,
                  const std::function<void(int Max, int Position)> &Progress)
{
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
    auto fail = [&](const QString &text) {
        zip_discard(zip);
        throw std::runtime_error((Archive + QStringLiteral(": ") + text).toStdString());
    };
    int added = 0;
    for (const QString &file : Files) {
        const QFileInfo info(file);
        if (!info.isFile())
            continue;
        zip_source_t *source = zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1);
        if (!source)
            fail(ZipErrorText(zip_get_error(zip)));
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
    if (zip_close(zip) < 0)
        fail(ZipErrorText(zip_get_error(zip)));
    return true;
}

// ---- external programs ----

void CloseDescriptorsOnExec()
{
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel without the call: one descriptor after the other.
    const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < limit; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

qint64 StartProgramDetached(const QString &Program, const QStringList &Arguments, const QString &Folder, QString *Error)
{
    const QByteArray path = QFile::encodeName(Program);
    const QByteArray folder = QFile::encodeName(Folder);
    QList<QByteArray> arguments{path};
    for (const QString &a : Arguments)
        arguments << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own, no blocked signals, and the termination signals back to their defaults.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        if (Error)
            *Error = QString::fromLocal8Bit(::strerror(error));
        return -1;
    }
    return pid;
}

QString RunProgram(const QString &FileName, const QStringList &Params, bool Minimized, bool Wait)
{
    Q_UNUSED(Minimized); // the window state of another program is not ours to set here
    const QString program = Trim(FileName);
    if (!QFileInfo::exists(program))
        return QStringLiteral("Файл не найден (") + program + QStringLiteral(")");
    const QString commandLine =
        QStringLiteral("\"") + program + QStringLiteral("\" ") + Trim(Params.join(QLatin1Char(' ')));
    const QString folder = QFileInfo(program).absolutePath();

    if (!Wait) {
        if (StartProgramDetached(program, Params, folder) < 0)
            return QStringLiteral("Не найдена программа ") + commandLine;
        return QString();
    }

    const TProgramResult run = ExecProgram(program, Params, folder);
    if (!run.Started)
        return QStringLiteral("Не найдена программа ") + commandLine;
    if (!run.Finished)
        return QStringLiteral("Ошибка запуска внешнего приложения (") + run.ErrorText + QStringLiteral(")");
    if (run.ExitCode != 0)
        return QStringLiteral("Ошибка запуска внешнего приложения (код завершения ") + QString::number(run.ExitCode) +
               QStringLiteral(")");
    return QString();
}

TProgramResult ExecProgram(const QString &Program, const QStringList &Arguments, const QString &Folder, int TimeoutMs,
                           QByteArray *Output)
{
    TProgramResult result;
    QProcess process;
    process.setProgram(Program);
    process.setArguments(Arguments);
    process.setWorkingDirectory(Folder.isEmpty() ? QFileInfo(Program).absolutePath() : Folder);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!Output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier(&CloseDescriptorsOnExec);
    process.start();
    if (!process.waitForStarted(-1)) {
        result.ErrorText = process.errorString();
        return result;
    }
    result.Started = true;

    bool tooMuch = false;
    // Keeps what the program wrote; false when that is more than the limit.
    const auto collect = [&] {
        if (Output) {
            Output->append(process.readAllStandardOutput());
            tooMuch = Output->size() > MaxProgramOutput;
        }
        return !tooMuch;
    };
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
            if (!collect())
                loop.quit();
        });
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (TimeoutMs >= 0)
            timer.start(TimeoutMs);
        if (process.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        const QDeadlineTimer deadline =
            TimeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(TimeoutMs);
        while (process.state() != QProcess::NotRunning && collect() && !deadline.hasExpired())
            process.waitForFinished(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
    }
    // Still running: the time limit passed or the output grew too large.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        result.ErrorText = tooMuch ? QStringLiteral("слишком много данных") : QStringLiteral("время ожидания истекло");
        return result;
    }
    if (!collect()) {
        result.ErrorText = QStringLiteral("слишком много данных");
        return result;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        result.ErrorText = process.errorString();
        return result;
    }
    result.Finished = true;
    result.ExitCode = process.exitCode();
    return result;
}

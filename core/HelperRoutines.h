// Plain helper routines used by every window and exchange module: tolerant parsing, splitting,
// padding, rounding, code pages, file dates, ZIP archives, external programs, the shell, the clipboard,
// the main window's caption. Caught errors go to the error log under "GlobalVarsUnit".
#pragma once
#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QUrl>
#include <functional>
#include <stdexcept>

struct zip_error; // libzip's error (zip_error_t)

class QFile;
class QWidget;

// A text that is not a number (StrToFloatSafe).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- main window, shell, clipboard ----

// The main window: owner of the input box and target of SetMainCaption (not owned; cleared when destroyed).
// These need Qt Widgets (core/HelperWindows.cpp).
void SetMainWindow(QWidget *Window);
QWidget *MainWindow();
// A top-level window no larger than the free area of its screen and placed on it.
void FitToScreen(QWidget *Window);

// Caption text: ProductName + " 1." + Version + " [" + Section trimmed + "]".
QString MainCaptionText(const QString &ProductName, int Version, const QString &Section);
// Sets the main window's caption from the settings' product name and version; nothing without a main window.
void SetMainCaption(const QString &Section);

// Opens a document, folder or address with the desktop's handler; failures are logged and shown.
void OpenExplorerUrel(const QString &S);
// Opens an address taken from received data: only http and https; anything else is logged, shown and refused.
bool OpenWebUrl(const QString &S);
// Replaces the desktop's URL handler (tests); an empty function restores it.
void SetUrlOpener(std::function<bool(const QUrl &)> Opener);

// Puts S on the clipboard as plain text; silently does nothing without a GUI application.
void CopyToClipboard(const QString &S);

// ---- texts ----

// The message of a failed conversion: "'" + Text + "' - " + What (What: "неправильное целое число", ...).
QString InvalidValueText(const QString &Text, const QString &What);

// S without leading and trailing characters with codes 0 to 32.
QString Trim(const QString &S);
// The first Width characters of S followed by 71 blanks.
QString PadRight(const QString &S, int Width);
// Bytes of a file ReadFirstLine looks at.
constexpr int FirstLineLimit = 64 * 1024;
// First line of a CP1251 text file whose trimmed content is not empty (untrimmed); "" when none or no file.
// Only the first FirstLineLimit bytes are read: a longer line is cut there.
QString ReadFirstLine(const QString &FileName);
// Text split into lines at CR LF, LF or a lone CR (no empty last line for a final line break).
QStringList SplitTextLines(QString Text);
// A CP1251 text file as lines; a missing file gives none, an unreadable one throws std::runtime_error.
QStringList LoadTextLines(const QString &FileName);
// Writes the lines as a CP1251 file, each ending in CR LF, replacing it whole; throws std::runtime_error.
void SaveTextLines(const QString &FileName, const QStringList &Lines);
// The bytes SaveTextLines writes: CP1251, CR LF after every line; none for no lines.
QByteArray TextLinesBytes(const QStringList &Lines);
// Appends the lines of Text (split at its line breaks) to a CP1251 line file, keeping its last MaxLines
// lines; throws std::runtime_error like SaveTextLines.
void AppendTextLines(const QString &FileName, const QString &Text, int MaxLines);
// S trimmed, with a "/" appended when not empty and not ending with one.
QString IncludeTrailingSlash(const QString &S);
// The run of digits at the start of S trimmed.
QString LeadingDigits(const QString &S);
// Leading run of digits, Russian and Latin capitals of S trimmed and upper-cased.
QString LeadingWordChars(const QString &S);
// Backslash, slash, colon, asterisk, full stop, comma, question mark, quote, <, >, | and the control
// characters (a line break, a tab) replaced by "_".
QString MakeFileName(const QString &S);
// A name from outside (mail, archives) as a plain file name inside its folder: the part after the
// last "/" or "\", control characters dropped, outer blanks and trailing dots removed, a device
// name (CON, NUL, COM1 ...) prefixed with "_"; "" when nothing usable is left.
QString SafeBaseName(const QString &Name);
// Text trimmed, then every character of Chars replaced by a blank.
QString CharsToSpaces(const QString &Text, const QString &Chars);
// Text with every line break (CR LF, a lone CR or LF) replaced by a blank: a value written into a
// line of a text file stays on its line.
QString OneLine(QString Text);
// Code page 866 bytes of S and back (one byte per character; unknown characters become '?').
QByteArray ToOem(const QString &S);
QString FromOem(const QByteArray &S);

// ---- splitting ----

// A delimited line with quoted fields (quotes inside a quoted field become blanks).
QStringList SplitDelimited(const QString &Line, QChar Delimiter, QChar QuoteChar);
// The same cut, building only the first MaxItems fields into Items; returns the number of all fields.
qsizetype SplitDelimitedHead(const QString &Line, QChar Delimiter, QChar QuoteChar, int MaxItems, QStringList &Items);
// Pieces between any of Delimiters, Latin letters upper-cased, not trimmed, empty pieces kept.
QStringList SplitString(const QString &S, const QString &Delimiters);
// The first N blank-separated words of S trimmed and upper-cased, joined by single blanks.
QString FirstWords(const QString &S, int N);

// ---- numbers, dates, times ----

// Date written "dd.mm.yy" or "dd.mm.yyyy"; a null date when the text has another length or is the zero
// date 30.12.1899, the files' "no date" (ErrorText empty), or is not a valid date (ErrorText = the reason).
QDate StrToDateSafe(const QString &S, QString &ErrorText);
// Time written "hh:mm" or "hh:mm:ss"; a null time on other lengths or an invalid time (as StrToDateSafe).
QTime StrToTimeSafe(const QString &S, QString &ErrorText);
// Leading digits of S as an integer; 0 when none; 0 and an error-log entry when out of range.
int StringToInteger(const QString &S);
// A blank that divides digit groups: space, no-break space, thin space, narrow no-break space.
bool IsDigitGroupBlank(QChar c);
// The one reading of a number typed or read from a file: an optional minus, digits with "." or ","
// as the decimal mark, digit groups of three divided by blanks as Russians write them (space,
// no-break space, narrow no-break space: "1 234,50"), an exponent, or the rouble after an amount
// ("12,40 руб", "р."); blanks around are ignored and an empty text is 0. Anything else is no number
// (false, Value 0, ErrorText "'<text>' - неправильное число"): a text is never cut to the number it
// begins with ("12 шт", "12 50", "1.234,5").
bool ReadNumber(const QString &S, double &Value, QString *ErrorText = nullptr);
// What a number column holds: its least and greatest value and the places it keeps (0: whole units,
// a fraction is refused, never rounded; 2: rounded to the kopeck).
struct TNumberRule {
    double Min = 0;
    double Max = 0;
    int Decimals = 0;
};
// A quantity: whole, 0 to 999 999.
inline constexpr TNumberRule QuantityRule{0, 999999, 0};
// A price or a sum: 0 to 99 999 999,99, to the kopeck.
inline constexpr TNumberRule MoneyRule{0, 99999999.99, 2};
// A count of labels: whole, 1 to 9 999.
inline constexpr TNumberRule LabelCountRule{1, 9999, 0};
// A quantity kept with parts of a pack (a customer's request, the stock and order of a shortage
// list): 0 to 999 999, to the thousandth.
inline constexpr TNumberRule PackPartsRule{0, 999999, 3};
// A document's number as typed: whole, up to 999 999 999 (0: numbered when saved).
inline constexpr TNumberRule DocNumberRule{0, 999999999, 0};
// ReadNumber within a column's rule. A text outside it is refused (false, Value 0), ErrorText saying why:
// "'<text>' - неправильное число", "- отрицательное значение", "- не целое число", "- больше 999 999",
// "- меньше 1". An empty text reads as 0 and is checked as 0.
bool ReadNumber(const QString &S, const TNumberRule &Rule, double &Value, QString *ErrorText = nullptr);
// A money value typed or read: ReadNumber with MoneyRule.
bool ReadMoney(const QString &S, double &Value, QString *ErrorText = nullptr);
// A quantity typed or read: ReadNumber with QuantityRule.
bool ReadQuantity(const QString &S, int &Value, QString *ErrorText = nullptr);
// A document's number typed: ReadNumber with DocNumberRule, ErrorText "Номер документа '<text>' - ...".
bool ReadDocNumber(const QString &S, int &Value, QString *ErrorText = nullptr);
// The number of S as text: group blanks dropped, either mark turned into the workstation's; "0" when
// empty. A text that is no number comes back trimmed, as it is.
QString NormalizeNumber(const QString &S);
// The same with DecimalMark in place of the workstation's.
QString NormalizeNumber(const QString &S, QChar DecimalMark);
// ReadNumber(S); throws EConvertError when S is no number ("1.2.3", "12 шт").
double StrToFloatSafe(const QString &S);

// The one rounding of money: Value to Decimals places (a negative count rounds to tens, hundreds) on
// its decimal value, the value as typed or read (its first 15 significant digits), never the binary
// neighbour it is stored as: 2.345 gives 2.35, 123.45 * 1.1 gives 135.8. A rest of at least Threshold
// hundredths of the last place rounds away from zero (50: halves up). The result is the double
// nearest to the rounded decimal.
double RoundDecimal(double Value, int Decimals, int Threshold = 50);
// X rounded to 1/M (M = 1, 10, 100) with halves away from zero, by RoundDecimal.
double RoundFrac(int M, double X);
// Retail price rounding to 10^Exponent by RoundDecimal: halves up with RoundUp, else from 0.55 of the
// last place up.
double RoundPrice(int Exponent, bool RoundUp, double Value);
// VAT rates a price pair may carry: 0, 5, 7, 10, 18, 20, 22.
bool IsVatRate(int Percent);
// A rate some price pair can mean, in the set or not: 0 to 99 %. A negative rate or one of 100 % and
// more (a price with VAT below the price without it, or twice it) is none.
bool IsPossibleVatRate(int Percent);
// The whole-number rate of a price pair, (with - without) * 100 / without on its decimal value with
// halves to the even neighbour, whatever it is; 0 for a zero price without VAT.
int VatRate(double PriceWithVat, double PriceWithoutVat);
// The VAT rate of a price pair: of the rates above, the one that gives the price with VAT from the
// price without it to the kopeck (of several, the one nearest the pair's ratio, the higher on a tie);
// when none does, VatRate when that is one of them. Otherwise Recognised is set false and the
// result is VatRate, whatever it is.
int PairVatRate(double PriceWithVat, double PriceWithoutVat, bool *Recognised = nullptr);
// PairVatRate when recognised, otherwise 0.
int VatPercent(double PriceWithVat, double PriceWithoutVat);

// ---- files ----

// Why a path is no regular file to read (a link is followed): empty for a regular file, else "это
// именованный канал", "это устройство", "это сокет", "это папка", "символическая ссылка указывает
// на несуществующий файл", or the system's reason it cannot be looked at ("нет такого файла или папки").
QString NotRegularFileReason(const QString &FileName);
// The same for a path given by its bytes (a name that is not UTF-8).
QString NotRegularFileReason(const QByteArray &EncodedName);
// Opens a regular file for reading, never waiting: a pipe, a device or a folder is refused without
// being opened (nor anything put in its place meanwhile), so that no read of an outside folder can
// block. False with Error "Не удалось открыть файл <name> (<reason>)".
bool OpenRegularFile(QFile &File, const QString &FileName, QString *Error = nullptr);

// Copies Source over Dest and gives the copy the source's modification time; throws std::runtime_error on failure.
bool CopyFileWithDate(const QString &Source, const QString &Dest);
// A free place in Folder for a file that arrived as Name: Folder + Name when there is no such file,
// else Folder + "<n>_" + Name with the smallest free n = 0, 1, ... A name too long for the file
// system is shortened first, keeping its extension.
QString UniqueFileName(const QString &Folder, const QString &Name);
// FileName when no file has that name, else the first free of NumberedFileName(FileName, 1, 2 ...):
// a name that begins as the file's own, for files written for other programs.
QString FreeFileName(const QString &FileName);
// FileName with "_" + N before its extension ("nakl_5.txt", 2: "nakl_5_2.txt"); FileName for 0.
QString NumberedFileName(const QString &FileName, int N);
// A file or a link of that name exists.
bool FileNameTaken(const QString &FileName);
// Writes Data into a new file of a free name (UniqueFileName) in Folder and returns its path;
// nothing is ever overwritten. Throws std::runtime_error on failure.
QString SaveToUniqueName(const QString &Folder, const QString &Name, const QByteArray &Data);
// Moves File into Folder under a free name for Name, never replacing a file; the new path, or empty
// with Error set. File may be given by its bytes, for a name that is not UTF-8.
QString MoveToUniqueName(const QString &File, const QString &Folder, const QString &Name, QString &Error);
QString MoveToUniqueName(const QByteArray &File, const QString &Folder, const QString &Name, QString &Error);
// Modification time; null when the file is missing.
QDateTime GetFileDate(const QString &FileName);
// Sets the modification time; nothing when the file cannot be opened for writing.
void SetFileDate(const QString &FileName, const QDateTime &Value);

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
// entry was skipped unpacks to nothing.
bool UnZipEntries(const QString &Archive, const QString &Folder, QStringList &Names, QList<TSkippedEntry> &Skipped,
                  QString &Error, TUnzipFault &Fault, const TUnzipLimits &Limits = {},
                  const std::function<void(int Max, int Position)> &Progress = {});
// New archive with every existing file of Files under its bare name; true when at least one was added.
// Throws std::runtime_error on failure.
bool ZipFiles(const QString &Archive, const QStringList &Files);

// ---- external programs ----

// Outcome of an outside program waited for.
struct TProgramResult {
    bool Started = false;  // the program could be started
    bool Finished = false; // it ended by itself (not crashed, killed or timed out)
    int ExitCode = -1;     // its exit code when Finished
    QString ErrorText;     // why it did not start or finish
};
// Runs Program with the argument list Arguments (never through a shell) in Folder (the program's
// own folder when empty), its input and output going nowhere, and waits for its end while windows
// keep painting and user input waits. TimeoutMs < 0: no limit; past it the program is killed.
// With Output its standard output is kept there; more than MaxProgramOutput bytes end the program
// like the time limit. The calling window holds a TBusyGuard meanwhile, so that it is not closed
// under the wait.
TProgramResult ExecProgram(const QString &Program, const QStringList &Arguments, const QString &Folder = QString(),
                           int TimeoutMs = -1, QByteArray *Output = nullptr);
constexpr qint64 MaxProgramOutput = 512LL * 1024 * 1024;

// Every descriptor above standard error is closed when the process next runs a program (for a child
// between fork and exec: it calls only what may be called there).
void CloseDescriptorsOnExec();
// Starts Program with Arguments in Folder (empty: the current one) in a session of its own, so that it
// lives on after the caller; it inherits no descriptor beyond standard input, output and error (not
// the database files, locks or sockets of the caller). Its process id, or -1 with Error set.
qint64 StartProgramDetached(const QString &Program, const QStringList &Arguments, const QString &Folder,
                            QString *Error = nullptr);

// Starts FileName with the argument list Params in the program's own folder; with Wait waits for its end.
// Returns "" when it started (and, with Wait, exited with code 0), else an error text.
QString RunProgram(const QString &FileName, const QStringList &Params, bool Minimized, bool Wait);

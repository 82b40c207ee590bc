/*
 * Turns one worksheet of an Excel file into a sparse map of cell texts. ReadSheet looks at the
 * first bytes of the file and takes either the zip and XML path here or a separate program for
 * .xls. The .xlsx path goes from the package relationships to the workbook, then to the shared
 * strings and styles, and last to the chosen sheet, whose cells refer to both by index. Parts are
 * read as streams that borrow from the TZipReader, so it must outlive them. Limits on unpacked
 * bytes, text length and estimated memory end the reading with ESheetError.
 */
#include "core/SheetReader.h"

#include "core/FileWriter.h"
#include "core/Processes.h"
#include "core/Unpack.h"
#include "core/XlsBook.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QXmlStreamReader>
#include <cmath>
#include <cstring>
#include <memory>
#include <zip.h>

namespace {

// Sheet limits of the format; references beyond them are refused.
constexpr int MaxRows = 1048576;
// The last column is XFD: (24 * 26 + 6) * 26 + 4 = 16384.
constexpr int MaxColumns = 16384;
// The parts of a workbook that unpack to more than this together are not a worksheet we read.
constexpr zip_uint64_t MaxEntrySize = 256u * 1024 * 1024;

// Days since the epoch of the workbook as the date (and time) text.
QString SerialDateText(double Serial, bool Date1904)
{
    // A number that cannot be a date is shown as the plain number instead of failing the sheet.
    if (!std::isfinite(Serial) || Serial < 0 || Serial > 2958466) // up to 31.12.9999
        return SheetNumberText(Serial);
    // The 1900 system starts at 30.12.1899 to make up for the 29.02.1900 that Excel counts, so
    // serial 61 gives 01.03.1900.
    const QDate base = Date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const qint64 days = qint64(std::floor(Serial));
    // The fraction of the day is rounded to whole seconds: 45292.5 gives 01.01.2024 12:00:00. A
    // fraction such as .999999 rounds to 86400 seconds, which addSecs carries into midnight of the
    // next day.
    const qint64 seconds = qint64(std::llround((Serial - double(days)) * 86400.0));
    const QDateTime at = QDateTime(base.addDays(days), QTime(0, 0)).addSecs(seconds);
    // Midnight is taken as a date without a time.
    if (at.time() == QTime(0, 0))
        return at.date().toString(QStringLiteral("dd.MM.yyyy"));
    return at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// ---------------------------------------------------------------- .xlsx

// The most bytes of a part between two "<": a cell's text written with the longest character
// references ("&#1114111;"), with room to spare. The XML reader holds a text whole before it hands it
// over; a longer run is no cell's text.
constexpr qint64 MaxTextRunBytes = 12LL * MaxCellLength;

// A part of the archive read as it unpacks, never held whole. A failure (the part unreadable, the
// parts together unpacking to more than MaxEntrySize, a text longer than a cell holds) ends the
// reading as the end of the data and is kept in Failure for the caller to tell in place of the XML
// error it leads to.
class TZipPart : public QIODevice {
public:
    // Takes over File and closes it in the destructor. Spent belongs to the TZipReader and is
    // shared by its parts, so the reader must still exist while the part is read.
    TZipPart(zip_file_t *File, const QString &Name, zip_uint64_t &Spent) : FFile(File), FName(Name), FSpent(Spent)
    {
        open(QIODevice::ReadOnly);
    }
    ~TZipPart() override { zip_fclose(FFile); }
    bool isSequential() const override { return true; }
    const QString &Failure() const { return FFailure; }

protected:
    qint64 readData(char *Data, qint64 MaxSize) override
    {
        // A failure is final: later reads return -1 too, and the first message is kept.
        if (!FFailure.isEmpty())
            return -1;
        const zip_int64_t n = zip_fread(FFile, Data, zip_uint64_t(MaxSize));
        if (n < 0) {
            FFailure = QStringLiteral("Часть %1 книги не читается (%2)").arg(FName, ZipErrorText(zip_file_get_error(FFile)));
            return -1;
        }
        // Counts what was really unpacked, since the size in the archive's directory, checked in
        // Open, may be absent or wrong. FSpent grows only when the sum fits, so it never exceeds
        // MaxEntrySize and the subtraction in Open cannot wrap round.
        if (FSpent + zip_uint64_t(n) > MaxEntrySize) {
            FFailure = QStringLiteral("Часть %1 книги слишком велика").arg(FName);
            return -1;
        }
        FSpent += zip_uint64_t(n);
        // Leaves in FRun the number of bytes after the last "<". A block without one adds its
        // whole length to the count carried over from earlier reads, so a text spread over many
        // blocks is still measured.
        for (const char *at = Data, *end = Data + n; at < end;) {
            const char *open = static_cast<const char *>(std::memchr(at, '<', size_t(end - at)));
            if (!open) {
                FRun += end - at;
                break;
            }
            FRun = 0;
            at = open + 1;
        }
        if (FRun > MaxTextRunBytes) {
            FFailure = QStringLiteral("Текст ячейки длиннее %1 знаков (часть %2 книги)").arg(MaxCellLength).arg(FName);
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *FFile;
    QString FName;
    zip_uint64_t &FSpent;
    qint64 FRun = 0; // bytes since the last "<"
    QString FFailure;
};

// Owns the open archive and the count of unpacked bytes. Not copyable, as two copies would both
// discard the same handle.
class TZipReader {
public:
    explicit TZipReader(const QString &FileName)
    {
        int code = 0;
        FZip = zip_open(QFile::encodeName(FileName).constData(), ZIP_RDONLY, &code);
        // When a constructor throws, the destructor does not run, so zip_discard is not reached
        // with a null handle.
        if (!FZip)
            throw ESheetError(QStringLiteral("Файл не является книгой Excel (%1)").arg(ZipErrorText(code)).toStdString());
    }
    // Discarding closes the archive without writing anything back.
    ~TZipReader() { zip_discard(FZip); }
    TZipReader(const TZipReader &) = delete;
    TZipReader &operator=(const TZipReader &) = delete;

    bool Has(const QString &Name) const { return zip_name_locate(FZip, Name.toUtf8().constData(), 0) >= 0; }

    // The part to read as it unpacks.
    std::unique_ptr<TZipPart> Open(const QString &Name) const
    {
        const QByteArray name = Name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(FZip, name.constData(), 0, &st) != 0)
            throw ESheetError(QStringLiteral("В книге нет части %1").arg(Name).toStdString());
        // Refuses an oversized part before any of it is unpacked. The test applies only when the
        // archive states a size; readData counts in either case.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > MaxEntrySize - FSpent)
            throw ESheetError(QStringLiteral("Часть %1 книги слишком велика").arg(Name).toStdString());
        zip_file_t *file = zip_fopen(FZip, name.constData(), 0);
        if (!file)
            throw ESheetError(QStringLiteral("Часть %1 книги не читается (%2)")
                                  .arg(Name, ZipErrorText(zip_get_error(FZip)))
                                  .toStdString());
        return std::make_unique<TZipPart>(file, Name, FSpent);
    }

private:
    zip_t *FZip = nullptr;
    // What the parts read so far unpacked to: all of them share MaxEntrySize.
    mutable zip_uint64_t FSpent = 0;
};

// The XML of a part, read as it unpacks.
class TPartXml {
public:
    // Ties a part to its XML reader. Loops over Xml() end both at the end of the document and at
    // an error, so Check must be called after them to tell the two apart.
    TPartXml(const TZipReader &Zip, const QString &Name) : FPart(Zip.Open(Name)), FXml(FPart.get()) {}
    QXmlStreamReader &Xml() { return FXml; }
    // Throws the part's failure, or the XML error, when the reading ended in one.
    void Check(const QString &Part) const
    {
        // Tested first because a failed part looks to the XML reader like data that ends too
        // early, and that message would hide the real cause.
        if (!FPart->Failure().isEmpty())
            throw ESheetError(FPart->Failure().toStdString());
        // Where it broke and how; the reader's own words are English.
        if (FXml.hasError())
            throw ESheetError(QStringLiteral("Ошибка в части %1 книги, строка %2, позиция %3: разметка XML не читается (%4)")
                                  .arg(Part)
                                  .arg(FXml.lineNumber())
                                  .arg(FXml.columnNumber())
                                  .arg(FXml.error() == QXmlStreamReader::PrematureEndOfDocumentError
                                           ? QStringLiteral("часть обрывается раньше конца")
                                           : QStringLiteral("нарушена разметка"))
                                  .toStdString());
    }

private:
    // Declared before FXml, which reads from it through a bare pointer: it is built first and
    // destroyed last.
    std::unique_ptr<TZipPart> FPart;
    QXmlStreamReader FXml;
};

[[noreturn]] void CellTooLong()
{
    throw ESheetError(QStringLiteral("Текст ячейки длиннее %1 знаков").arg(MaxCellLength).toStdString());
}

// Appends the text inside the current element (its child elements' text included) piece by piece as
// the reader hands it over, so that a text longer than a cell holds is refused before it is read whole.
void AppendElementText(QXmlStreamReader &Xml, QString &Text)
{
    // Starts at 1 for the element whose start tag the caller has just read, and reaches 0 at its
    // end tag. On broken XML atEnd() ends the loop instead, and the text stays partial until Check
    // throws.
    int depth = 1;
    while (depth > 0 && !Xml.atEnd()) {
        const auto token = Xml.readNext();
        if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
            // The length includes what Text already held, so the runs of a rich text are limited
            // together, not one by one.
            if (Text.size() + Xml.text().size() > MaxCellLength)
                CellTooLong();
            Text += Xml.text();
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
}

// Text of the <t> elements inside the current element (rich text runs joined; phonetic runs left out).
QString ReadStringItem(QXmlStreamReader &Xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !Xml.atEnd()) {
        const auto token = Xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Both branches consume their element together with its end tag, so neither changes
            // depth; only other elements, such as the wrapper of a run, are counted.
            if (Xml.name() == QLatin1String("rPh"))
                Xml.skipCurrentElement();
            else if (Xml.name() == QLatin1String("t"))
                AppendElementText(Xml, text);
            else
                ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return text;
}

// A string's place in the list is the index by which cells refer to it, so empty items are kept as
// well.
QStringList ReadSharedStrings(const TZipReader &Zip, const QString &Name, TSheetBudget &Budget)
{
    QStringList out;
    TPartXml part(Zip, Name);
    QXmlStreamReader &xml = part.Xml();
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si")) {
            out << ReadStringItem(xml);
            // Charged string by string, so a table that is too large stops the reading part way,
            // not after it is complete.
            Budget.AddString(out.constLast());
        }
    }
    part.Check(QStringLiteral("sharedStrings"));
    return out;
}

// Looks for d, m or y outside quotes, brackets and escapes. "dd.mm.yyyy" is a date; in "[Red]0.00"
// the d is within brackets, so it is not.
bool IsDateFormatCode(const QString &Code)
{
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < Code.size(); ++i) {
        const QChar c = Code.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == QLatin1Char('\\')) {
            // Skips the character after the backslash, which is shown literally.
            ++i;
        } else if (c == QLatin1Char('[')) {
            ++bracket;
        } else if (c == QLatin1Char(']')) {
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            const QChar l = c.toLower();
            if (l == QLatin1Char('d') || l == QLatin1Char('y') || l == QLatin1Char('m'))
                return true;
        }
    }
    return false;
}

// Which cell styles (index into cellXfs) show dates.
QList<bool> ReadDateStyles(const TZipReader &Zip, const QString &Name)
{
    // Filled from the numFmt elements, which the format places before cellXfs, so the codes are
    // known by the time the xf elements are read.
    QHash<int, bool> customDates;
    QList<bool> out;
    TPartXml part(Zip, Name);
    QXmlStreamReader &xml = part.Xml();
    // Other lists in the part hold xf elements as well, such as cellStyleXfs. Counting those would
    // shift the indexes that cells use.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt")) {
                const auto a = xml.attributes();
                customDates.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                   IsDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                const bool builtinDate = (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) ||
                                         (id >= 50 && id <= 58);
                // A format defined in the workbook takes precedence over the built-in meaning of
                // the same id.
                out << (customDates.contains(id) ? customDates.value(id) : builtinDate);
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    part.Check(QStringLiteral("styles"));
    return out;
}

// A relationship target resolved against the folder Base ("xl/"); ".." never climbs above the root.
QString ResolveTarget(const QString &Base, const QString &Target)
{
    // For base "xl/", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "/xl/styles.xml"
    // becomes "xl/styles.xml" and "../a.xml" becomes "a.xml". Archive names have no leading slash,
    // so it is removed.
    QString path = Target.startsWith(QLatin1Char('/')) ? Target.mid(1) : Base + Target;
    QStringList parts;
    for (const QString &p : path.split(QLatin1Char('/'))) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (!p.isEmpty() && p != QLatin1String(".")) {
            parts << p;
        }
    }
    return parts.join(QLatin1Char('/'));
}

struct TRelationship {
    QString Id, Type, Target; // Target resolved against the part's folder
};

// The relationships of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"); none when absent.
QList<TRelationship> ReadRelationships(const TZipReader &Zip, const QString &PartPath)
{
    // An empty PartPath stands for the package itself: lastIndexOf gives -1, the folder is empty
    // and the path becomes "_rels/.rels".
    const qsizetype slash = PartPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = PartPath.left(slash + 1);
    const QString relsPath = folder + QStringLiteral("_rels/") + PartPath.mid(slash + 1) + QStringLiteral(".rels");
    QList<TRelationship> out;
    if (!Zip.Has(relsPath))
        return out;
    TPartXml part(Zip, relsPath);
    QXmlStreamReader &xml = part.Xml();
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            out.append({a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                        ResolveTarget(folder, a.value(QLatin1String("Target")).toString())});
        }
    }
    part.Check(relsPath);
    return out;
}

// Types are long URIs whose beginning differs between variants of the format, so only the last
// segment is compared. The slash keeps "styles" from matching a longer word that ends the same
// way. The first match wins, and an empty string means there is none.
QString TargetOfType(const QList<TRelationship> &Rels, const QString &Type)
{
    for (const TRelationship &r : Rels)
        if (r.Type.endsWith(QLatin1Char('/') + Type))
            return r.Target;
    return QString();
}

// What the reading of a sheet needs from the workbook. ReadWorkbook does not return without a
// SheetPath, while the other two paths may be empty.
struct TWorkbookInfo {
    QString SheetPath, SharedStringsPath, StylesPath;
    bool Date1904 = false;
};

// Finds the sheet to read in three steps: the package relationships give the workbook part, the
// workbook gives the relationship ids of its sheets and the active tab, and the workbook's own
// relationships turn the id into a path.
TWorkbookInfo ReadWorkbook(const TZipReader &Zip)
{
    QString bookPath = TargetOfType(ReadRelationships(Zip, QString()), QStringLiteral("officeDocument"));
    // The usual place, tried when the package does not name its workbook.
    if (bookPath.isEmpty())
        bookPath = QStringLiteral("xl/workbook.xml");
    TWorkbookInfo info;
    int activeTab = 0;
    QStringList sheetIds;
    {
        TPartXml part(Zip, bookPath);
        QXmlStreamReader &xml = part.Xml();
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("workbookPr")) {
                const auto v = a.value(QLatin1String("date1904"));
                info.Date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("workbookView")) {
                activeTab = std::max(0, a.value(QLatin1String("activeTab")).toInt());
            } else if (xml.name() == QLatin1String("sheet")) {
                // The wanted attribute is the prefixed one, r:id. It is matched by local name and
                // the presence of a prefix, since a file may choose another prefix.
                for (const auto &attr : a)
                    if (attr.name() == QLatin1String("id") && !attr.prefix().isEmpty())
                        sheetIds << attr.value().toString();
            }
        }
        part.Check(QStringLiteral("workbook"));
    }
    if (sheetIds.isEmpty())
        throw ESheetError("В книге нет листов");
    // activeTab counts the sheets from 0 in workbook order; one past the last falls back to the
    // first sheet.
    const QString id = sheetIds.value(activeTab < sheetIds.size() ? activeTab : 0);
    const QList<TRelationship> rels = ReadRelationships(Zip, bookPath);
    info.SharedStringsPath = TargetOfType(rels, QStringLiteral("sharedStrings"));
    info.StylesPath = TargetOfType(rels, QStringLiteral("styles"));
    for (const TRelationship &r : rels)
        if (r.Id == id)
            info.SheetPath = r.Target;
    if (info.SheetPath.isEmpty())
        throw ESheetError("Лист книги не найден");
    return info;
}

// Walks the sheet once and stores the cells that have text. Shared and DateStyles must be complete
// beforehand, since cells point into them by index.
void ReadWorksheet(const TZipReader &Zip, const QString &Name, const QStringList &Shared, const QList<bool> &DateStyles,
                   bool Date1904, TSheet &Sheet, TSheetBudget &Budget)
{
    TPartXml part(Zip, Name);
    QXmlStreamReader &xml = part.Xml();
    int row = -1;
    int countedRow = -1;
    int nextColumn = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            const auto r = xml.attributes().value(QLatin1String("r"));
            bool ok = false;
            const int n = r.toInt(&ok);
            // A row without a usable number follows the one before it. As row starts at -1, the
            // first such row becomes 0.
            row = ok && n >= 1 && n <= MaxRows ? n - 1 : row + 1;
            if (row >= MaxRows)
                throw ESheetError("Слишком много строк на листе");
            nextColumn = 0;
        } else if (xml.name() == QLatin1String("c")) {
            const auto a = xml.attributes();
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            // These are defaults for a cell without a reference: the current row and the column
            // after the previous cell. A reference overrides both, and counting goes on from its
            // column.
            int cellRow = row < 0 ? 0 : row;
            int column = nextColumn;
            const QString ref = a.value(QLatin1String("r")).toString();
            if (!ref.isEmpty() && !ParseCellReference(ref, cellRow, column))
                throw ESheetError(QStringLiteral("Неверная ссылка на ячейку: %1").arg(ref.left(20)).toStdString());
            if (column >= MaxColumns)
                throw ESheetError("Слишком много столбцов на листе");
            nextColumn = column + 1;
            QString value;
            bool hasInline = false;
            QString inlineText;
            while (!xml.atEnd()) {
                const auto token = xml.readNext();
                if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c"))
                    break;
                if (token != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("v")) {
                    value.clear();
                    AppendElementText(xml, value);
                } else if (xml.name() == QLatin1String("is")) {
                    hasInline = true;
                    inlineText = ReadStringItem(xml);
                } else {
                    // Formulas fall here: the sheet shows the result stored in the v element and
                    // does not calculate.
                    xml.skipCurrentElement();
                }
            }
            QString text;
            bool ownText = true;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.trimmed().toInt(&ok);
                if (!ok || index < 0 || index >= Shared.size())
                    throw ESheetError(
                        QStringLiteral("Ячейка %1 ссылается на несуществующую строку").arg(ref.left(20)).toStdString());
                text = Shared.at(index);
                // QString shares its data between copies, and the shared table has already paid
                // for these characters. The budget then charges only the cell's node.
                ownText = false;
            } else if (type == QLatin1String("inlineStr")) {
                text = hasInline ? inlineText : value;
            } else if (type == QLatin1String("b")) {
                text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                text = value;
            } else if (!value.isEmpty()) {
                // A cell without a type of its own is a number, and its style decides whether it
                // reads as a date. What does not parse as a number is kept as written.
                bool ok = false;
                const double number = value.trimmed().toDouble(&ok);
                if (!ok)
                    text = value;
                else if (style >= 0 && style < DateStyles.size() && DateStyles.at(style))
                    text = SerialDateText(number, Date1904);
                else
                    text = SheetNumberText(number);
            }
            if (!text.isEmpty()) {
                // A row is charged when its first cell with text arrives, so rows without text
                // cost nothing. A row that returns after another one is charged again, which can
                // only raise the estimate.
                if (cellRow != countedRow) {
                    Budget.AddRow();
                    countedRow = cellRow;
                }
                // Charged before storing, so the cell that passes the limit is not added.
                Budget.Add(cellRow, column, text, ownText);
                Sheet.SetCell(cellRow, column, text);
            }
        }
    }
    part.Check(QStringLiteral("worksheet"));
}

// What a text takes on the heap: its header and characters with the terminating zero, in the
// allocator's 16-byte steps with its own 8 bytes (an empty text takes nothing).
qint64 TextHeapBytes(qsizetype Length)
{
    // A text of 5 characters needs 16 + 12 + 8 = 36 bytes, which rounds up to 48.
    return Length == 0 ? 0 : (16 + 2 * (qint64(Length) + 1) + 8 + 15) / 16 * 16;
}
// A node of the sheet's map of a row's cells (links, colour, the column, the text's handle) and of
// the map of rows (the row's own map in place of the text), each with the allocator's share.
constexpr qint64 CellNodeBytes = 32 + 8 + qint64(sizeof(QString)) + 16;
// Adds up to 104 bytes for a row.
constexpr qint64 RowNodeBytes = 32 + 8 + 48 + 16;

QString MegabytesText(qint64 Bytes)
{
    return Bytes >= 1024 * 1024 ? QStringLiteral("%1 МБ").arg(Bytes >> 20) : QStringLiteral("%1 КБ").arg(Bytes >> 10);
}

} // namespace

TSheetBudget::TSheetBudget(qint64 Limit, const QString &FileName) : FLimit(Limit), FFileName(FileName) {}

// Adds first and compares after, so spending exactly the limit is allowed. The message names the
// file only when the budget was given a name.
void TSheetBudget::Spend(qint64 Bytes)
{
    FSpent += Bytes;
    if (FSpent <= FLimit)
        return;
    if (FFileName.isEmpty())
        throw ESheetError(QStringLiteral("Лист книги больше %1 и не читается").arg(MegabytesText(FLimit)).toStdString());
    throw ESheetError(QStringLiteral("Книга %1 не читается: её лист с таблицей строк занимает в памяти больше %2")
                          .arg(FFileName, MegabytesText(FLimit))
                          .toStdString());
}

void TSheetBudget::AddString(const QString &Text)
{
    if (Text.size() > MaxCellLength)
        CellTooLong();
    Spend(qint64(sizeof(QString)) + TextHeapBytes(Text.size()));
}

void TSheetBudget::AddRow()
{
    Spend(RowNodeBytes);
}

// OwnText is false for a text that shares its characters with the string table. Row and Column
// count from 0 and serve only the message, which shows them from 1.
void TSheetBudget::Add(int Row, int Column, const QString &Text, bool OwnText)
{
    if (Text.size() > MaxCellLength)
        throw ESheetError(QStringLiteral("Ячейка (строка %1, столбец %2) длиннее %3 знаков")
                              .arg(Row + 1)
                              .arg(Column + 1)
                              .arg(MaxCellLength)
                              .toStdString());
    Spend(CellNodeBytes + (OwnText ? TextHeapBytes(Text.size()) : 0));
}

QString TSheet::Cell(int Row, int Column) const
{
    // Looked up with find, not operator[], which would add empty entries and is not available on a
    // const map.
    const auto row = FCells.find(Row);
    if (row == FCells.end())
        return QString();
    const auto cell = row->second.find(Column);
    return cell == row->second.end() ? QString() : cell->second;
}

void TSheet::SetCell(int Row, int Column, const QString &Text)
{
    // Creates the row when it is new; a second text for the same cell replaces the first.
    FCells[Row][Column] = Text;
}

int TSheet::RowCount() const
{
    // The map is ordered by row, so its last key is the highest row. Cells in rows 0 and 9 alone
    // give 10, with the rows between reading as empty.
    return FCells.empty() ? 0 : FCells.rbegin()->first + 1;
}

// Reads the letters as a number in base 26 with digits 1 to 26: "AB12" gives 1 * 26 + 2 = 28 and
// row 12, returned from 0 as column 27 and row 11. Lower case is accepted. Row and Column are
// written only on success, so a caller's defaults survive a failure.
bool ParseCellReference(const QString &Ref, int &Row, int &Column)
{
    qsizetype i = 0;
    int column = 0;
    while (i < Ref.size() && Ref.at(i).toUpper() >= QLatin1Char('A') && Ref.at(i).toUpper() <= QLatin1Char('Z')) {
        column = column * 26 + (Ref.at(i).toUpper().unicode() - 'A' + 1);
        // Checked at each letter, as the row is at each digit, so a long reference cannot overflow
        // an int.
        if (column > MaxColumns)
            return false;
        ++i;
    }
    // Either the letters or the digits are missing.
    if (i == 0 || i == Ref.size())
        return false;
    int row = 0;
    for (; i < Ref.size(); ++i) {
        // isDigit() also accepts digits of other scripts, which the arithmetic below could not
        // convert.
        if (!Ref.at(i).isDigit() || Ref.at(i).unicode() > '9')
            return false;
        row = row * 10 + (Ref.at(i).unicode() - '0');
        if (row > MaxRows)
            return false;
    }
    if (row < 1)
        return false;
    Row = row - 1;
    Column = column - 1;
    return true;
}

TSheet ReadXlsxSheet(const QString &FileName)
{
    return ReadXlsxSheet(FileName, MaxSheetBytes);
}

TSheet ReadXlsxSheet(const QString &FileName, qint64 BudgetBytes)
{
    // Declared before everything that reads from it, so it is closed last.
    TZipReader zip(FileName);
    const TWorkbookInfo info = ReadWorkbook(zip);
    // The shared strings and the sheet's cells share one budget.
    TSheetBudget budget(BudgetBytes, QFileInfo(FileName).fileName());
    QStringList shared;
    // A workbook without shared strings or styles is still read: the list stays empty, and without
    // styles no number is taken for a date.
    if (!info.SharedStringsPath.isEmpty() && zip.Has(info.SharedStringsPath))
        shared = ReadSharedStrings(zip, info.SharedStringsPath, budget);
    QList<bool> dateStyles;
    if (!info.StylesPath.isEmpty() && zip.Has(info.StylesPath))
        dateStyles = ReadDateStyles(zip, info.StylesPath);
    TSheet sheet;
    ReadWorksheet(zip, info.SheetPath, shared, dateStyles, info.Date1904, sheet, budget);
    return sheet;
}

QString XlsSheetProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/XlsSheet");
}

TSheet ReadXlsSheet(const QString &FileName)
{
    return ReadXlsSheet(FileName, XlsSheetProgram(), XlsSheetTimeLimitMs);
}

// Leaves the parsing to another process and only reads its output here. Starting failures,
// unfinished runs and non-zero exit codes each end in ESheetError before the output is looked at.
TSheet ReadXlsSheet(const QString &FileName, const QString &Program, int TimeLimitMs)
{
    if (!QFileInfo(Program).isExecutable())
        throw ESheetError(QStringLiteral("Не найдена программа чтения файлов .xls (%1)").arg(Program).toStdString());
    QByteArray answer;
    // The path is made absolute so that it does not depend on the folder the program runs in.
    const TProgramResult run =
        ExecProgram(Program, {QFileInfo(FileName).absoluteFilePath()}, QString(), TimeLimitMs, &answer);
    if (!run.Started)
        throw ESheetError(
            QStringLiteral("Программа чтения файлов .xls не запускается (%1)").arg(run.ErrorText).toStdString());
    if (!run.Finished || run.ExitCode != 0)
        throw ESheetError(QStringLiteral("Файл .xls повреждён и не читается (%1)")
                              .arg(run.Finished ? QStringLiteral("код завершения %1").arg(run.ExitCode) : run.ErrorText)
                              .toStdString());
    TSheet sheet;
    ReadXlsSheetAnswer(answer, [&sheet](int Row, int Column, const QString &Text) { sheet.SetCell(Row, Column, Text); });
    return sheet;
}

// The content decides, not the extension, so a renamed workbook is still read. A file shorter than
// eight bytes cannot match the .xls signature; unless it starts with "PK" it ends at the last
// error.
TSheet ReadSheet(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ESheetError(QStringLiteral("Файл не открывается: %1").arg(FileErrorText(file.errorString())).toStdString());
    const QByteArray head = file.read(8);
    // Closed before the reader that is chosen opens the file again by name.
    file.close();
    if (head.startsWith("PK"))
        return ReadXlsxSheet(FileName);
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return ReadXlsSheet(FileName);
    throw ESheetError("Файл не является книгой Excel (.xls или .xlsx)");
}

// XlsSheet: reads the active sheet of an .xls workbook with freexl and writes its cells on standard
// output for Tolvaro (core/XlsBook.h). freexl is not safe on damaged files: a workbook that breaks it
// ends only this program.
#include "core/SheetReader.h"
#include "core/XlsBook.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <freexl.h>

namespace {

// Cells beyond the sheet limits of the readers are left out.
constexpr unsigned int MaxRows = 1048576;
constexpr unsigned int MaxColumns = 16384;

// A code without a case of its own keeps its number in the text, so an unfamiliar failure can
// still be told from the others.
QString FreexlError(int Code)
{
    switch (Code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("файл не найден");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("недостаточно памяти");
    case FREEXL_UNSUPPORTED_CHARSET:
        return QStringLiteral("неподдерживаемая кодировка");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("в файле нет книги");
    default:
        return QStringLiteral("повреждённый или неизвестный формат, код %1").arg(Code);
    }
}

// Tries the longer pattern first and drops a midnight time: "2024-03-05 00:00:00" gives
// "05.03.2024", while "2024-03-05 14:30:00" gives "05.03.2024 14:30:00". Text that fits neither
// pattern is returned unchanged.
QString XlsDateText(const char *Text)
{
    const QString s = QString::fromUtf8(Text);
    const QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid())
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : s;
}

void ReadActiveSheet(const QString &FileName, const TXlsCellSink &Cell)
{
    const void *handle = nullptr;
    // Holds a reference to the handle, not its value, so it sees what freexl_open stores later.
    // The workbook is thus closed on each way out, including the throws below, and a handle still
    // null is skipped.
    struct TClose {
        const void *&Handle;
        ~TClose()
        {
            if (Handle)
                freexl_close(Handle);
        }
    } closer{handle};
    int rc = freexl_open(QFile::encodeName(FileName).constData(), &handle);
    if (rc != FREEXL_OK)
        throw ESheetError(QStringLiteral("Файл не является книгой Excel (%1)").arg(FreexlError(rc)).toStdString());
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        throw ESheetError("Книга защищена паролем");
    unsigned int count = 0;
    // A count of zero stops here, so the index computed below has at least one sheet to refer to.
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0)
        throw ESheetError("В книге нет листов");
    QList<int> types;
    // The list passed here by pointer is an argument of the index computation that follows, so the
    // two calls must keep this order.
    const int active = XlsActiveTab(FileName, &types);
    rc = freexl_select_active_worksheet(handle, XlsActiveSheetIndex(active, types, count));
    if (rc != FREEXL_OK)
        throw ESheetError(QStringLiteral("Лист книги не читается (%1)").arg(FreexlError(rc)).toStdString());
    unsigned int rows = 0;
    unsigned short columns = 0;
    rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK)
        throw ESheetError(QStringLiteral("Лист книги не читается (%1)").arg(FreexlError(rc)).toStdString());
    for (unsigned int r = 0; r < rows && r < MaxRows; ++r) {
        // The column limit also keeps c below 16384, so the cast to unsigned short loses nothing.
        for (unsigned int c = 0; c < columns && c < MaxColumns; ++c) {
            FreeXL_CellValue value;
            // One unreadable cell is left out and the rest of the sheet is still read.
            if (freexl_get_cell_value(handle, r, (unsigned short)c, &value) != FREEXL_OK)
                continue;
            QString text;
            switch (value.type) {
            case FREEXL_CELL_INT:
                text = QString::number(value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = SheetNumberText(value.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // A time goes out as freexl wrote it; only dates are rearranged.
            case FREEXL_CELL_TIME:
                text = value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                text = value.value.text_value ? XlsDateText(value.value.text_value) : QString();
                break;
            default:
                break;
            }
            // Empty cells are not passed on, so the sink gets zero-based positions with gaps, row
            // by row.
            if (!text.isEmpty())
                Cell(int(r), int(c), text);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("XlsSheet <file.xls>\n", stderr);
        return 2;
    }
    const QString fileName = QFile::decodeName(argv[1]);
    // The answer is complete in memory before output is opened, so a crash inside freexl leaves no
    // half-written answer.
    const QByteArray answer = XlsSheetAnswer([&](const TXlsCellSink &Cell) { ReadActiveSheet(fileName, Cell); });
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    // The flush is part of the test because write may only have filled a buffer; a short write or
    // failed flush exits with 1.
    return out.write(answer) == answer.size() && out.flush() ? 0 : 1;
}

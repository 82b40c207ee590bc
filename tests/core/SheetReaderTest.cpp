// Spreadsheet reader: cell texts of .xlsx parts written by hand and by libxlsxwriter, of an .xls
// workbook, and mutated workbooks that must end with a clear error, never a crash or a hang.
#include "core/SheetReader.h"
#include "core/XlsBook.h"
#include "support/FuzzMutate.h"
#include "support/PeakMemory.h"
#include "support/PythonScript.h"
#include "support/ZipTestFiles.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <xlsxwriter.h>

namespace {

// The list of types is left empty and the tests still expect the books to be read, so the reader
// may not depend on what is declared here.
const QByteArray ContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
const QByteArray RootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
// The targets come in two forms: rId1 is relative to the folder xl, rId2 starts with a slash and
// counts from the root of the archive. Both must lead to the sheet parts listed in Parts.
const QByteArray BookRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// ActiveTab is the zero-based place among the two sheets and is written without a check, so a test
// can name a tab that does not exist. Date1904 moves the day from which date numbers count.
QByteArray Book(int ActiveTab, bool Date1904 = false)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)") +
           (Date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>") + "<bookViews><workbookView activeTab=\"" +
           QByteArray::number(ActiveTab) +
           "\"/></bookViews><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
           "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>";
}

// Cells name these strings by zero-based place. String 1 is split into two runs that must join to
// "Но-шпа " with the trailing space kept and the phonetic "x" left out; string 2 is empty.
const QByteArray Shared =
    R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<si><t>Аспирин</t></si>)"
    R"(<si><r><t>Но-</t></r><r><rPr><b/></rPr><t xml:space="preserve">шпа </t></r><rPh><t>x</t></rPh></si>)"
    R"(<si><t/></si></sst>)";
// Style 0 general, 1 a built-in date, 2 a custom date, 3 a custom number with a quoted "d".
const QByteArray Styles =
    R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts><numFmt numFmtId="164" formatCode="dd/mm/yyyy\ hh:mm"/><numFmt numFmtId="165" formatCode="0.00&quot;d&quot;"/></numFmts>)"
    R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>)";

// Rows goes in as it stands, without escaping, so wrong references and odd markup reach the reader
// unchanged.
QByteArray Sheet(const QByteArray &Rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           Rows + "</sheetData></worksheet>";
}

// Row 3 is missing and must still count as an empty row. The last row and its cells carry no
// reference, so they take the next free places: after row 4 the values 7 and 8 land in A5 and B5.
const QByteArray Sheet1 = Sheet(
    R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>Байер</t></is></c><c r="C1"><v>5</v></c>)"
    R"(<c r="D1"><v>2</v></c><c r="E1"><v>10.5</v></c><c r="F1" t="str"><v>формула</v></c></row>)"
    R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="C2" s="1"><v>46082</v></c><c r="D2" s="2"><v>46082.5</v></c>)"
    R"(<c r="E2" s="3"><v>0.1</v></c><c r="F2" t="b"><v>1</v></c></row>)"
    R"(<row r="4"><c r="A4" t="s"><v>2</v></c><c r="B4"><v>-1.5E-3</v></c></row>)"
    R"(<row><c><v>7</v></c><c><v>8</v></c></row>)");
const QByteArray Sheet2 = Sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>второй лист</t></is></c></row>)");

// The content types come first on purpose for the mutation test, which draws the part to damage
// from index 1 on and so leaves this one whole.
QList<QPair<QByteArray, QByteArray>> Parts(int ActiveTab, bool Date1904 = false)
{
    return {{"[Content_Types].xml", ContentTypes},   {"_rels/.rels", RootRels},
            {"xl/workbook.xml", Book(ActiveTab, Date1904)}, {"xl/_rels/workbook.xml.rels", BookRels},
            {"xl/sharedStrings.xml", Shared},        {"xl/styles.xml", Styles},
            {"xl/worksheets/sheet1.xml", Sheet1},    {"xl/worksheets/sheet2.xml", Sheet2}};
}

// Name is relative to the data folder; "../xls_book.py" therefore names a script one level up, in
// tests/core.
QString SourceFile(const char *Name)
{
    return QStringLiteral(TOLVARO_SOURCE_DIR "/tests/core/data/") + QString::fromUtf8(Name);
}

// Empties an existing file first, so a shorter content leaves no tail of the one before; the tests
// reuse one path many times. A failed open ends only this helper: the test is marked as failed but
// runs on.
void WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller that
// needs content has to check for it.
QByteArray ReadFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A number cell as text is written out in full: the readers of its column take no exponent.
TEST(SheetReader, NumberCellsAreWrittenWithoutAnExponent)
{
    // 0.00001, 1e15 and 1e20 are the values that the usual short formatting would print with an
    // exponent. 1e20 also lies beyond 64-bit integers, so the text cannot be made by converting to
    // one.
    const std::pair<double, const char *> cases[] = {
        {0, "0"},        {10.5, "10.5"},         {1234.5, "1234.5"}, {-3.25, "-3.25"},
        {0.00001, "0.00001"}, {1e15, "1000000000000000"}, {1e20, "100000000000000000000"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(SheetNumberText(value), QString::fromLatin1(text)) << value;
}

TEST(SheetReader, CellReferences)
{
    // Row and Column are zero-based, while references count from 1. Letters work as digits of base
    // 26 without a zero: AA is 1 * 26 + 1 = 27, so column 26. XFD is 24 * 676 + 6 * 26 + 4 =
    // 16384, the last column, and XFE is one too many. Row 1048576 is the last row. Lower case is
    // accepted, a Cyrillic letter is not.
    struct Case {
        const char *Ref;
        bool Ok;
        int Row, Column;
    } cases[] = {{"A1", true, 0, 0},        {"b12", true, 11, 1},       {"Z3", true, 2, 25},
                 {"AA1", true, 0, 26},      {"XFD1048576", true, 1048575, 16383},
                 {"XFE1", false, 0, 0},     {"A1048577", false, 0, 0},  {"A0", false, 0, 0},
                 {"1", false, 0, 0},        {"A", false, 0, 0},         {"A1B", false, 0, 0},
                 {"", false, 0, 0},         {"Ж1", false, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Ref);
        // Starting at -1 makes a result that was never set differ from every expected place.
        int row = -1, column = -1;
        EXPECT_EQ(ParseCellReference(QString::fromUtf8(c.Ref), row, column), c.Ok);
        // For a refused reference only the return value counts; what is left in row and column is
        // not checked.
        if (c.Ok) {
            EXPECT_EQ(row, c.Row);
            EXPECT_EQ(column, c.Column);
        }
    }
}

// Reads the hand-written book through ReadSheet, then writes it again to the same path with
// another active tab or date system and reads it anew.
TEST(SheetReader, XlsxCellsOfTheActiveSheet)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.xlsx");
    MakeZip(path, Parts(0));
    const TSheet sheet = ReadSheet(path);
    // Each kind of cell has its row: D2 holds 46082.5, and the half day becomes 12:00:00; E2 has a
    // format with a quoted "d", which must not turn 0.1 into a date; -1.5E-3 comes out as -0.0015;
    // a boolean 1 reads TRUE. Places without a cell, inside the sheet or far beyond it, give an
    // empty text.
    struct Case {
        int Row, Column;
        const char *Text;
    } cases[] = {
        {0, 0, "Аспирин"},  {0, 1, "Байер"},      {0, 2, "5"},  {0, 3, "2"}, {0, 4, "10.5"}, {0, 5, "формула"},
        {1, 0, "Но-шпа "},  {1, 1, ""},           {1, 2, "01.03.2026"},      {1, 3, "01.03.2026 12:00:00"},
        {1, 4, "0.1"},      {1, 5, "TRUE"},       {2, 0, ""},   {3, 0, ""},  {3, 1, "-0.0015"},
        {4, 0, "7"},        {4, 1, "8"},          {9, 9, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Row << "," << c.Column);
        EXPECT_EQ(sheet.Cell(c.Row, c.Column), QString::fromUtf8(c.Text));
    }
    // Counted up to the last row with cells, at index 4, with the missing third row included.
    EXPECT_EQ(sheet.RowCount(), 5);

    // The second sheet is reached through the target with the leading slash, so this also checks
    // that such a path is resolved.
    MakeZip(path, Parts(1));
    EXPECT_EQ(ReadSheet(path).Cell(0, 0), QString::fromUtf8("второй лист"));
    // An active tab beyond the sheets falls back to the first.
    MakeZip(path, Parts(7));
    EXPECT_EQ(ReadSheet(path).Cell(0, 0), QString::fromUtf8("Аспирин"));
    // The same 46082 in C2 now counts from 1904, which lies 1462 days later: 01.03.2026 moves to
    // 02.03.2030.
    MakeZip(path, Parts(0, true));
    EXPECT_EQ(ReadSheet(path).Cell(1, 2), QStringLiteral("02.03.2030"));
}

// Reads a book laid out by another writer, so the reader is not tested only against the markup
// written by hand above.
TEST(SheetReader, XlsxWrittenByLibxlsxwriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("w.xlsx");
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *first = workbook_add_worksheet(wb, "first");
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Лист");
    worksheet_write_string(first, 0, 0, "first", nullptr);
    // The format belongs to the workbook and is released with it, so the test does not free it.
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    worksheet_write_string(ws, 0, 0, "Парацетамол 500мг", nullptr);
    worksheet_write_number(ws, 0, 2, 12.25, nullptr);
    // Written as a string, it must come back as the text itself and not as a formula or its
    // result.
    worksheet_write_string(ws, 0, 5, "=1+1", nullptr);
    lxw_datetime when = {2026, 12, 31, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 0, &when, date);
    worksheet_write_boolean(ws, 1, 1, 0, nullptr);
    // Without this the first sheet stays active, and A1 would read "first".
    worksheet_activate(ws);
    // Closing is what writes the file. It also frees the workbook with its sheets and formats, so
    // wb, ws, first and date may not be used below.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    // Called directly, so ReadSheet's choice between the formats takes no part here.
    const TSheet sheet = ReadXlsxSheet(path);
    EXPECT_EQ(sheet.Cell(0, 0), QString::fromUtf8("Парацетамол 500мг"));
    EXPECT_EQ(sheet.Cell(0, 1), QString());
    EXPECT_EQ(sheet.Cell(0, 2), QStringLiteral("12.25"));
    EXPECT_EQ(sheet.Cell(0, 5), QStringLiteral("=1+1"));
    EXPECT_EQ(sheet.Cell(1, 0), QStringLiteral("31.12.2026"));
    EXPECT_EQ(sheet.Cell(1, 1), QStringLiteral("FALSE"));
    EXPECT_EQ(sheet.RowCount(), 2);
}

TEST(SheetReader, XlsCellsOfTheFixture)
{
    const TSheet sheet = ReadSheet(SourceFile("deff.xls"));
    // Texts come back untouched: the two spaces in A4 are not trimmed, and "7,30" keeps its comma
    // where 10.5 and 1.25 have a point. The empty row at index 4 keeps its place, so the text
    // after it is found at index 5.
    struct Case {
        int Row, Column;
        const char *Text;
    } cases[] = {
        {0, 0, "Наименование"}, {1, 0, "Аспирин таб. 500мг №10"}, {1, 1, "Байер"}, {1, 2, "5"}, {1, 3, "2"},
        {1, 4, "10.5"},         {1, 5, "срочно"},                 {2, 1, ""},      {2, 2, "1.25"},
        {2, 4, "7,30"},         {3, 0, "  "},                     {3, 5, "01.03.2026"},
        {4, 0, ""},             {5, 0, "После пустой строки"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Row << "," << c.Column);
        EXPECT_EQ(sheet.Cell(c.Row, c.Column), QString::fromUtf8(c.Text));
    }
}

// Workbooks written by python3-xlwt: the tab selected when the workbook opens is the sheet read.
TEST(SheetReader, XlsCellsOfTheActiveSheet)
{
    QTemporaryDir dir;
    // Each of the three sheets has a different text in A1, so a reader that took the wrong sheet
    // would show at once.
    struct Case {
        int Active;
        const char *A1;
    } cases[] = {{0, "первый лист"}, {1, "Аспирин таб. 500мг №10"}, {2, "третий лист"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Active);
        const QString path = dir.filePath(QStringLiteral("book%1.xls").arg(c.Active));
        const QString error =
            RunPythonScript(SourceFile("../xls_book.py"), {path, QString::number(c.Active)});
        // The script's error text is empty on success. Without the book there is nothing to read,
        // so the test stops here.
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const TSheet sheet = ReadSheet(path);
        EXPECT_EQ(sheet.Cell(0, 0), QString::fromUtf8(c.A1));
        // Further cells are compared for the middle sheet only; for the other two, A1 is enough to
        // tell which sheet was read.
        if (c.Active == 1) {
            EXPECT_EQ(sheet.Cell(0, 1), QString::fromUtf8("Байер"));
            EXPECT_EQ(sheet.Cell(0, 2), QStringLiteral("5"));
            EXPECT_EQ(sheet.Cell(0, 4), QStringLiteral("10.5"));
            EXPECT_EQ(sheet.Cell(0, 5), QString::fromUtf8("срочно"));
            EXPECT_EQ(sheet.Cell(1, 0), QString::fromUtf8("Но-шпа"));
            EXPECT_EQ(sheet.Cell(1, 4), QStringLiteral("7,30"));
            EXPECT_EQ(sheet.RowCount(), 2);
        }
    }
}

// freexl runs in the program XlsSheet beside the executable, which hands the cells back on its
// standard output: a status byte 0, then row, column and text of each cell.
TEST(SheetReader, XlsSheetProgramAnswersOnItsStandardOutput)
{
    // Starts the program directly, without ReadXlsSheet, so the format of its answer is checked by
    // itself.
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/XlsSheet"), {SourceFile("deff.xls")});
    ASSERT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    QDataStream in(p.readAllStandardOutput());
    // The stream version fixes how the texts are laid out in bytes, so reader and writer have to
    // agree on it.
    in.setVersion(QDataStream::Qt_6_0);
    quint8 status = 9;
    in >> status;
    EXPECT_EQ(status, 0);
    QMap<QPair<int, int>, QString> cells;
    // A record that breaks off sets the stream's status and ends the loop. The status check after
    // the loop tells this from an answer read to its end.
    while (!in.atEnd() && in.status() == QDataStream::Ok) {
        qint32 row = -1, column = -1;
        QString text;
        in >> row >> column >> text;
        cells.insert({row, column}, text);
    }
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(cells.value({1, 0}), QString::fromUtf8("Аспирин таб. 500мг №10"));
    EXPECT_EQ(cells.value({2, 4}), QStringLiteral("7,30"));
}

// Whatever the reading program does, the caller gets the sheet or an ESheetError, within the limit.
TEST(SheetReader, XlsReadingProgramThatFailsGivesAClearError)
{
    QTemporaryDir dir;
    const QString book = SourceFile("deff.xls");
    // Writes a shell script that stands in for the reading program and returns its path. The
    // owner's execute permission is needed, as the script is started as a program.
    const auto script = [&](const char *Name, const QByteArray &Body) {
        const QString path = dir.filePath(QString::fromLatin1(Name));
        WriteFile(path, "#!/bin/sh\n" + Body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    // A program that answers for itself: its cells are the sheet read. The scripts read their answers
    // beside themselves, so no path goes into their text.
    const QString answer = dir.filePath("answer");
    // XlsSheetAnswer turns the cells handed to the sink into the bytes that the reading program
    // would print. The script only has to copy them to its standard output.
    WriteFile(answer, XlsSheetAnswer([](const TXlsCellSink &Cell) {
                  Cell(0, 0, QStringLiteral("из программы"));
                  Cell(2, 5, QStringLiteral("F3"));
              }));
    // The script ignores the book it is given, so the texts below can come only from the answer
    // file and not from deff.xls.
    const TSheet sheet = ReadXlsSheet(book, script("answers", "cat \"$(dirname \"$0\")/answer\""), 30000);
    EXPECT_EQ(sheet.Cell(0, 0), QString::fromUtf8("из программы"));
    EXPECT_EQ(sheet.Cell(2, 5), QStringLiteral("F3"));
    // The lowest cell stands at row index 2, which makes three rows, although the row between has
    // no cells.
    EXPECT_EQ(sheet.RowCount(), 3);
    // Its refusal is the error.
    const QString refusal = dir.filePath("refusal");
    // An ESheetError thrown while the cells are handed over does not leave XlsSheetAnswer: it is
    // written into the answer. ReadXlsSheet then throws it again with the same text.
    WriteFile(refusal, XlsSheetAnswer([](const TXlsCellSink &) { throw ESheetError("Книга защищена паролем"); }));
    try {
        ReadXlsSheet(book, script("refuses", "cat \"$(dirname \"$0\")/refusal\""), 30000);
        ADD_FAILURE() << "no error";
    } catch (const ESheetError &e) {
        EXPECT_STREQ(e.what(), "Книга защищена паролем");
    }

    // "nothing" ends with code 0 and no output, so a good exit code alone is not success. "cut
    // answer" needs the answer file written above: 20 bytes hold the status byte, 12 bytes of row,
    // column and text length, and 7 of the 24 bytes of the first text. In "hangs", exec puts sleep
    // in the place of the shell, so ending the process leaves no child that still holds the output
    // open.
    struct Case {
        const char *Name;
        QByteArray Body;
        const char *Message;
    } cases[] = {
        {"crashes", "kill -SEGV $$", "Файл .xls повреждён и не читается"},
        {"fails", "exit 3", "Файл .xls повреждён и не читается (код завершения 3)"},
        {"hangs", "exec sleep 60", "Файл .xls повреждён и не читается (время ожидания истекло)"},
        {"garbage", "printf 'not an answer'", "Файл .xls повреждён и не читается"},
        {"cut answer", "head -c 20 \"$(dirname \"$0\")/answer\"", "Файл .xls повреждён и не читается"},
        {"nothing", "true", "Файл .xls повреждён и не читается"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QElapsedTimer clock;
        clock.start();
        try {
            // The limit is in milliseconds: 1500 is far below the 60 seconds that "hangs" would
            // sleep.
            ReadXlsSheet(book, script(c.Name, c.Body), 1500);
            ADD_FAILURE() << "no error";
        } catch (const ESheetError &e) {
            // Only the beginning is compared, so a message may go on with details of the failure.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.Message))) << e.what();
        }
        // A wide margin for slow machines, yet half of the 60 seconds of sleep: a caller that
        // waited for the program to end by itself would fail here.
        EXPECT_LT(clock.elapsed(), 30000);
    }
    try {
        // A program that does not exist has its own message and is not reported as a damaged book.
        ReadXlsSheet(book, dir.filePath("none"), 1000);
        ADD_FAILURE() << "no error";
    } catch (const ESheetError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8("Не найдена программа чтения файлов .xls")))
            << e.what();
    }
}

// A reader that counts only worksheets: the active tab's place among them.
TEST(SheetReader, ActiveTabAmongTheSheetsOfAReader)
{
    // Four tabs in workbook order. The 0 entries are the worksheets; the 2 at index 1 is a tab of
    // another kind, which some readers leave out.
    const QList<int> types{0, 2, 0, 0};
    // A reader with 4 sheets counts every tab, so the index stays as it is. One with 3 leaves out
    // tab 1, and tab 2 becomes index 1, tab 3 index 2. The first sheet is taken when the active
    // tab is itself left out, when it lies outside the list (4 or -1), or when the reader's count
    // fits neither way of counting (2).
    struct Case {
        int Active;
        unsigned int ReaderSheets, Index;
    } cases[] = {{2, 4, 2}, {2, 3, 1}, {3, 3, 2}, {1, 3, 0}, {1, 4, 1}, {0, 3, 0},
                 {2, 2, 0}, {4, 4, 0}, {-1, 4, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Active << " " << c.ReaderSheets);
        EXPECT_EQ(XlsActiveSheetIndex(c.Active, types, c.ReaderSheets), c.Index);
    }
}

TEST(SheetReader, BrokenWorkbooksGiveClearErrors)
{
    QTemporaryDir dir;
    // The name has no extension, so ReadSheet has only the bytes to tell the format by.
    const QString path = dir.filePath("bad");
    auto parts = Parts(0);
    // Both helpers change a copy, so each case starts from the whole book and differs from it in
    // one part.
    auto without = [&](const QByteArray &name) {
        auto out = parts;
        out.removeIf([&](const auto &p) { return p.first == name; });
        return out;
    };
    // A name that is not in the book changes nothing, and the case would then fail with "no
    // error"; the names must match those in Parts exactly.
    auto replaced = [&](const QByteArray &name, const QByteArray &data) {
        auto out = parts;
        for (auto &p : out)
            if (p.first == name)
                p.second = data;
        return out;
    };
    // Message is a piece that the error has to contain: the part, the cell or the reason. In "bad
    // xml" the markup is 11 + 11 + 5 = 27 characters long, which gives position 27. In "string
    // index" the book has three shared strings, 0 to 2, so 3 is the first index past the end.
    struct Case {
        const char *Name;
        QList<QPair<QByteArray, QByteArray>> Parts;
        const char *Message;
    } cases[] = {
        {"no workbook", without("xl/workbook.xml"), "xl/workbook.xml"},
        {"no sheet part", without("xl/worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml"},
        {"no sheets", replaced("xl/workbook.xml", "<workbook><sheets/></workbook>"), "нет листов"},
        {"bad xml", replaced("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>"),
         "Ошибка в части worksheet книги, строка 1, позиция 27: разметка XML не читается (часть обрывается раньше "
         "конца)"},
        // Entities that expand without end: told in Russian.
        {"entities expanding without end",
         replaced("xl/worksheets/sheet1.xml",
                  "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                  "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                  "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                  "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                  "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&d;&d;&d;&d;</t></is></c>"
                  "</row></sheetData></worksheet>"),
         "разметка XML не читается ("},
        {"string index", replaced("xl/worksheets/sheet1.xml", Sheet(R"(<row><c r="A1" t="s"><v>3</v></c></row>)")),
         "A1"},
        {"bad reference", replaced("xl/worksheets/sheet1.xml", Sheet(R"(<row><c r="A0"><v>1</v></c></row>)")), "A0"},
        {"a cell longer than the format holds",
         replaced("xl/worksheets/sheet1.xml",
                  Sheet("<row><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(40000, 'x') + "</t></is></c></row>")),
         "длиннее 32767 знаков"},
        {"a shared string longer than the format holds",
         replaced("xl/sharedStrings.xml", "<sst><si><t>" + QByteArray(40000, 'x') + "</t></si></sst>"),
         "длиннее 32767 знаков"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        MakeZip(path, c.Parts);
        try {
            ReadSheet(path);
            ADD_FAILURE() << "no error";
        } catch (const ESheetError &e) {
            // Searched anywhere in the message, since the piece may stand in the middle of the
            // sentence.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.Message))) << e.what();
        }
    }
    // A plain text file is neither an archive nor a compound document and has to be refused as
    // well.
    WriteFile(path, "Наименование;Производитель\n");
    EXPECT_THROW(ReadSheet(path), ESheetError);
    EXPECT_THROW(ReadSheet(dir.filePath("missing.xlsx")), ESheetError);
    // Begins with the signature of a compound document, the container of .xls files, and goes on
    // with zeros. It is recognised by its start but holds no workbook.
    WriteFile(path, QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0'));
    EXPECT_THROW(ReadSheet(path), ESheetError);
}

// One short part that makes a huge sheet: every cell the same long shared string. The reading stops
// at the workbook's budget instead of holding it all (a budget of 1 MB here, so that the test stays
// small); XlsSheet's answer refuses a cell longer than the format holds (and counts the same budget).
TEST(SheetReader, AmplifyingSheetsStopAtTheBudget)
{
    QByteArray rows;
    // Each row takes 32 bytes, about 640 KB in all, but stands for a text of 30000 characters:
    // 20000 rows make 600 million characters. The text stays below the limit of 32767, so only the
    // budget can stop the reading.
    for (int i = 0; i < 20000; ++i)
        rows += "<row><c t=\"s\"><v>0</v></c></row>";
    auto parts = Parts(0);
    for (auto &p : parts) {
        if (p.first == "xl/sharedStrings.xml")
            p.second = "<sst><si><t>" + QByteArray(30000, 'x') + "</t></si></sst>";
        if (p.first == "xl/worksheets/sheet1.xml")
            p.second = Sheet(rows);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("amplifying.xlsx");
    MakeZip(path, parts);
    try {
        // The budget is given in bytes, and the message tells it in megabytes.
        ReadXlsxSheet(path, 1024 * 1024);
        ADD_FAILURE() << "no error";
    } catch (const ESheetError &e) {
        // The book is named by its file name, without the folder.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8("Книга amplifying.xlsx не читается"))) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8("больше 1 МБ"))) << e.what();
    }

    // Making the answer must not throw: the refusal of the cell has to come out when the answer is
    // read. The zero-based place 2, 3 is told to the user as row 3, column 4.
    const QByteArray tooLong = XlsSheetAnswer([](const TXlsCellSink &Cell) { Cell(2, 3, QString(40000, QLatin1Char('y'))); });
    EXPECT_THROW(
        {
            try {
                ReadXlsSheetAnswer(tooLong, [](int, int, const QString &) {});
            } catch (const ESheetError &e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("строка 3, столбец 4"))) << e.what();
                // Thrown on after its text is checked, because EXPECT_THROW has to see the
                // exception too.
                throw;
            }
        },
        ESheetError);
}

// The shared strings and the sheet's cells of one workbook count against one budget, each string and
// cell with what it takes beside its characters: parts that each fit are refused together.
TEST(SheetReader, SharedStringsAndSheetShareOneBudget)
{
    const auto book = [](int Strings, int Rows) {
        QByteArray shared = "<sst>";
        // The number is different for each string, so no two are equal. Seven copies of six digits
        // make 42 characters, of which 40 are kept.
        for (int i = 0; i < Strings; ++i)
            shared += "<si><t>" + QByteArray::number(100000 + i).repeated(7).left(40) + "</t></si>";
        QByteArray rows;
        // A row points at a string only while there is one with its number. With no strings, the
        // rows hold just the number in column A.
        for (int i = 0; i < Rows; ++i)
            rows += "<row><c><v>" + QByteArray::number(10000 + i) + "</v></c>" +
                    (i < Strings ? "<c t=\"s\"><v>" + QByteArray::number(i) + "</v></c>" : QByteArray()) + "</row>";
        auto parts = Parts(0);
        for (auto &p : parts) {
            if (p.first == "xl/sharedStrings.xml")
                p.second = shared + "</sst>";
            if (p.first == "xl/worksheets/sheet1.xml")
                p.second = Sheet(rows);
        }
        return parts;
    };
    // 400 strings of 40 characters take about 54 KB; 200 rows of a number each about 45 KB.
    const qint64 budget = 64 * 1024;
    // Each half fits into 64 KB, but together they need about 99 KB, which only the budget of 256
    // KB holds. A row of one number takes about 230 bytes, so 1024 bytes are used up after four or
    // so.
    struct Case {
        const char *Name;
        int Strings, Rows;
        qint64 Budget;
        bool Read;
    } cases[] = {
        {"strings alone", 400, 0, budget, true},
        {"rows alone", 0, 200, budget, true},
        {"strings and rows together", 400, 200, budget, false},
        {"the same within a larger budget", 400, 200, 4 * budget, true},
        {"a budget of a few cells", 0, 200, 1024, false},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("prices.xlsx");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        MakeZip(path, book(c.Strings, c.Rows));
        try {
            const TSheet sheet = ReadXlsxSheet(path, c.Budget);
            EXPECT_TRUE(c.Read);
            // Read within the budget, the sheet is the one read without a small budget.
            EXPECT_EQ(sheet.Cells(), ReadXlsxSheet(path).Cells());
            // For "strings alone" this is 0: shared strings that no cell points at make no rows.
            EXPECT_EQ(sheet.RowCount(), c.Rows);
            // Without rows the index of the last row would be -1.
            if (c.Rows > 0) {
                EXPECT_EQ(sheet.Cell(c.Rows - 1, 0), QString::number(10000 + c.Rows - 1));
            }
            if (c.Strings > 0 && c.Rows > 0) {
                // Row index 3 points at string 100003: six whole copies make 36 characters, and
                // "1000" of the seventh fills up the 40.
                EXPECT_EQ(sheet.Cell(3, 1), QStringLiteral("1000031000031000031000031000031000031000"));
            }
        } catch (const ESheetError &e) {
            EXPECT_FALSE(c.Read) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8("Книга prices.xlsx не читается"))) << e.what();
        }
    }
}

// A cell's text has a limit, wherever it stands; a text far past it is refused before it is held whole.
TEST(SheetReader, OverLongCellTextsAreRefused)
{
    const QByteArray long40k(40000, 'x');
    // In the case with runs, each run of 20000 characters is within the limit and only their sum
    // of 40000 is not, so the length has to be counted over the whole cell.
    struct Case {
        const char *Name;
        QByteArray Shared, Rows;
    } cases[] = {
        {"inline text", Shared, "<row><c r=\"A1\" t=\"inlineStr\"><is><t>" + long40k + "</t></is></c></row>"},
        {"inline text in runs", Shared,
         "<row><c t=\"inlineStr\"><is><r><t>" + long40k.left(20000) + "</t></r><r><t>" + long40k.left(20000) +
             "</t></r></is></c></row>"},
        {"formula text", Shared, "<row><c t=\"str\"><v>" + long40k + "</v></c></row>"},
        {"a shared string", "<sst><si><t>" + long40k + "</t></si></sst>", "<row><c t=\"s\"><v>0</v></c></row>"},
        {"a text of 20 MB", Shared, "<row><c t=\"inlineStr\"><is><t>" + QByteArray(20 << 20, 'z') + "</t></is></c></row>"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("long.xlsx");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        {
            // The inner block releases these copies, one of them 20 MB long, before the memory is
            // measured.
            auto parts = Parts(0);
            for (auto &p : parts) {
                if (p.first == "xl/sharedStrings.xml")
                    p.second = c.Shared;
                if (p.first == "xl/worksheets/sheet1.xml")
                    p.second = Sheet(c.Rows);
            }
            MakeZip(path, parts);
        }
        // The peak only ever grows, so without a reset a higher peak from earlier work would hide
        // what this reading takes.
        const bool reset = ResetPeakMemory();
        // VmHWM is the highest resident memory of the process so far, in kilobytes.
        const long before = ProcessStatusKb("VmHWM");
        try {
            ReadXlsxSheet(path);
            ADD_FAILURE() << "no error";
        } catch (const ESheetError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("длиннее 32767 знаков"))) << e.what();
        }
        if (reset && MemoryBoundsApply) {
            // 8 MB is well below the text of 20 MB, which would take twice that as a QString.
            // Staying under it shows that the text is refused while it is still being read.
            EXPECT_LT(ProcessStatusKb("VmHWM") - before, 8 * 1024);
        }
    }
}

// Damages workbooks in three ways: the .xls bytes read in this process, whole files of both
// formats, and single parts inside an intact archive. Each reading must end in a result or in an
// ESheetError with a text; another exception would leave the test and fail it.
TEST(SheetReader, MutatedWorkbooksEndWithAnOutcome)
{
    QTemporaryDir dir;
    const QString seedXlsx = dir.filePath("seed.xlsx");
    MakeZip(seedXlsx, Parts(0));
    const QString seedXls = dir.filePath("seed.xls");
    const QString error = RunPythonScript(SourceFile("../xls_book.py"), {seedXls, QStringLiteral("1")});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The fixed seed gives the same damage on each run of one build, so a failure can be repeated.
    std::mt19937 random(20261214);
    const QString path = dir.filePath("fuzz");
    int read = 0;
    // The compound document and the workbook globals as our own code reads them for the active tab,
    // in this process: single bytes overwritten (sector numbers, sizes, record lengths) and mutations.
    const QByteArray book = ReadFile(seedXls);
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = book;
        // Even rounds overwrite four bytes and keep the length of the file, so the structure
        // around them stays in place; odd rounds use Mutate.
        if (round % 2 == 0) {
            for (int i = 0; i < 4; ++i)
                bytes[std::uniform_int_distribution<int>(0, int(bytes.size()) - 1)(random)] = char(random());
        } else {
            bytes = Mutate(bytes, random, '\0');
        }
        WriteFile(path, bytes);
        try {
            QList<int> types;
            const int active = XlsActiveTab(path, &types);
            // A workbook record has a header of four bytes, so a list longer than a quarter of the
            // file would mean that the same bytes are read over and over.
            EXPECT_LE(types.size(), bytes.size() / 4);
            // The seed has three sheets with tab 1 selected; a round counts as read when the
            // damage left both facts intact.
            if (active == 1 && types.size() == 3)
                ++read;
        } catch (const ESheetError &e) {
            EXPECT_STRNE(e.what(), "");
        }
    }
    // Makes sure that part of the damaged books is still read through. If all were refused at the
    // start, the code behind the first checks would not be tried.
    EXPECT_GT(read, 20);
    // Starts again from zero, so the last check counts only what ReadSheet has read.
    read = 0;
    // Whole files: the archive or compound document itself mutated.
    // Each .xls file starts the reading program, slow under the sanitizers: fewer rounds of them.
    for (const QByteArray &seed : {ReadFile(seedXlsx), ReadFile(SourceFile("deff.xls")), book}) {
        // ReadFile gives an empty array for a file it cannot open, and mutating nothing would test
        // nothing.
        ASSERT_FALSE(seed.isEmpty());
        // A zip archive begins with "PK", which marks the .xlsx seed; the two .xls seeds get 30
        // rounds each.
        const int rounds = seed.startsWith("PK") ? 150 : 30;
        for (int round = 0; round < rounds; ++round) {
            WriteFile(path, Mutate(seed, random, '\0'));
            try {
                ReadSheet(path);
                ++read;
            } catch (const ESheetError &e) {
                EXPECT_STRNE(e.what(), "");
            }
        }
    }
    // Intact archives with mutated parts.
    const auto parts = Parts(0);
    for (int round = 0; round < 300; ++round) {
        // A fresh copy for each round, so the damage does not pile up and exactly one part is
        // touched.
        auto mutated = parts;
        auto &part = mutated[std::uniform_int_distribution<int>(1, int(parts.size()) - 1)(random)];
        part.second = Mutate(part.second, random, '<');
        // The archive is built anew around the damaged part, so the damage gets as far as the
        // reading of the XML instead of stopping at the archive.
        MakeZip(path, mutated);
        try {
            const TSheet sheet = ReadSheet(path);
            // The number of rows the format allows, the same limit as in CellReferences: a damaged
            // row number may not lead past it.
            EXPECT_LE(sheet.RowCount(), 1048576);
            ++read;
        } catch (const ESheetError &e) {
            EXPECT_STRNE(e.what(), "");
        }
    }
    // Counts whole files and single parts together, from the reset above on.
    EXPECT_GT(read, 20);
}

// Cell texts of one worksheet of a spreadsheet file: .xlsx (Office Open XML, read with libzip and
// QXmlStreamReader) and .xls (BIFF, read with freexl by the console program XlsSheet, XlsBook.h).
// Numbers come as their shortest text with "." as the decimal mark, dates as "dd.MM.yyyy" (with
// " HH:mm:ss" when they hold a time), booleans as "TRUE"/"FALSE". No widgets.
#pragma once
#include <QString>
#include <QtGlobal>
#include <map>
#include <stdexcept>

// A file that is no readable workbook; the message says why.
class ESheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one workbook may hold: a cell's text at most as long as the format allows, and its shared
// strings and its sheet's cells, as they are held in memory, within one budget of bytes.
constexpr int MaxCellLength = 32767;
constexpr qint64 MaxSheetBytes = 512LL * 1024 * 1024;
// Counts what the reading of one workbook holds against MaxCellLength and its limit; throws ESheetError
// past them, naming the file when it is given.
class TSheetBudget {
public:
    explicit TSheetBudget(qint64 Limit = MaxSheetBytes, const QString &FileName = QString());

    // A shared string: its slot in the list and its text.
    void AddString(const QString &Text);
    // A row of the sheet.
    void AddRow();
    // A cell with its own text (OwnText false: the text of a shared string, held once).
    void Add(int Row, int Column, const QString &Text, bool OwnText = true);

private:
    void Spend(qint64 Bytes);

    qint64 FLimit;
    QString FFileName;
    qint64 FSpent = 0;
};

class TSheet {
public:
    // The cell's text, empty when the cell is absent (Row and Column from 0).
    QString Cell(int Row, int Column) const;
    void SetCell(int Row, int Column, const QString &Text);
    // Last row holding a cell, plus 1.
    int RowCount() const;
    const std::map<int, std::map<int, QString>> &Cells() const { return FCells; }

private:
    std::map<int, std::map<int, QString>> FCells;
};

// Row and column (from 0) of a reference such as "B12"; false when it is none.
bool ParseCellReference(const QString &Ref, int &Row, int &Column);

// The sheet that is active when the workbook is opened.
TSheet ReadXlsxSheet(const QString &FileName);
// The same within a budget of BudgetBytes for the shared strings and the sheet together.
TSheet ReadXlsxSheet(const QString &FileName, qint64 BudgetBytes);
// The same for .xls, read by the program XlsSheet: a damaged workbook that breaks the reading library
// ends only that program, and one that it cannot read within the time limit is refused.
TSheet ReadXlsSheet(const QString &FileName);
// The same through another reading program (one that answers as XlsSheet does) and time limit.
TSheet ReadXlsSheet(const QString &FileName, const QString &Program, int TimeLimitMs);
// XlsSheet beside the running executable.
QString XlsSheetProgram();
constexpr int XlsSheetTimeLimitMs = 120000;
// By the file's content: a ZIP archive is read as .xlsx, a compound document as .xls.
TSheet ReadSheet(const QString &FileName);

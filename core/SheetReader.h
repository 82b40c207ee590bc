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

// What one sheet may hold: a cell's text at most as long as the format allows, and all its cells'
// texts (with a little for each cell) within one budget of bytes, whatever the file's parts expand to.
constexpr int MaxCellLength = 32767;
constexpr qint64 MaxSheetBytes = 512LL * 1024 * 1024;
// Counts the cells of a sheet against MaxCellLength and MaxSheetBytes; throws ESheetError past them.
class TSheetBudget {
public:
    void Add(int Row, int Column, const QString &Text);

private:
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

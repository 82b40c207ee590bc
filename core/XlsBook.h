// .xls workbooks (BIFF in a compound document) without the reading library: which sheet is active,
// and the answer in which the console program XlsSheet (xlssheet/main.cpp, the only user of freexl,
// which is not safe on damaged files) hands a sheet's cells to the program on its standard output.
// No widgets.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// A cell's number as the sheet readers give it: its shortest text (up to 15 digits), "." as the mark,
// never an exponent.
QString SheetNumberText(double Value);

// The tab selected when the workbook opens (its WINDOW1 record), from 0, among its sheets of every
// kind; 0 when the workbook does not say. Types gets each sheet's kind in tab order (its BOUNDSHEET
// record: 0 worksheet, 1 macro sheet, 2 chart, 6 module). Throws ESheetError when the file is no
// compound document holding a workbook stream.
int XlsActiveTab(const QString &FileName, QList<int> *Types = nullptr);
// The number of the active tab's sheet for a reader that counts ReaderSheets sheets: every tab, or
// the worksheets only; 0 when the active tab is no sheet it counts.
unsigned int XlsActiveSheetIndex(int ActiveTab, const QList<int> &Types, unsigned int ReaderSheets);

using TXlsCellSink = std::function<void(int Row, int Column, const QString &Text)>;
// XlsSheet's answer: the cells that Read hands to its sink, or, when Read throws, the reason why the
// sheet cannot be read.
QByteArray XlsSheetAnswer(const std::function<void(const TXlsCellSink &Cell)> &Read);
// Hands every cell of an answer to Cell; throws ESheetError with the reason of a refusal, or when the
// answer is cut or malformed.
void ReadXlsSheetAnswer(const QByteArray &Answer, const TXlsCellSink &Cell);

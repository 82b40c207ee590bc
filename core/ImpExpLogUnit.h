// The exchange log: "ImpExpLog.txt" in the program folder, written with or without the data
// exchange window open. The window shows the lines through the viewer it installs.
//
// Lines are kept in memory and written out at most once a second (and by Flush, which the exchange
// runner calls at the end of every operation): a line costs the same however long the file is.
// The file is read only when it is first written or when something else has changed it since.
#pragma once
#include <QDate>
#include <QString>
#include <QTime>
#include <functional>

namespace ImpExpLog {

// Lines the file keeps; characters a log line keeps.
constexpr int MaxLines = 2000;
constexpr int MaxLineLength = 1000;

// "HH:NN:SS: " + ("!!!" when Header) + ("###" when Error) + Msg, cut by CutLine.
QString FormatLine(const QString &Msg, bool Header, bool Error, const QTime &Time);
// A line longer than MaxLineLength: its first MaxLineLength - 1 characters and "…".
QString CutLine(const QString &Line);

// Appends "DD:MM:YYYY " + Line to the file and writes it at once; the file keeps its last 2000
// lines (CP1251, CR LF). Never raises: false (with the reason in *ErrorText) when the file could
// not be read or written.
bool AppendToFile(const QString &Line, const QDate &Date, QString *ErrorText = nullptr);

// Formats the line, hands it to the viewer (when one is installed) and queues it for the file,
// which is written when a second has passed since its last writing (or, with an event loop, a
// second after it). The first file failure after a viewer was installed is shown to it as an error
// line of its own; the work that logs goes on. Never throws. Returns the line.
QString AddLog(const QString &Msg, bool Header, bool Error);

// Writes the queued lines now; true when there were none or they were written.
bool Flush(QString *ErrorText = nullptr);

// The on-screen list of the data exchange window; an empty function removes it.
void SetViewer(std::function<void(const QString &Line)> Viewer);

// AppPath + "ImpExpLog.txt" (the program folder when no settings object exists).
QString FileName();

} // namespace ImpExpLog

// The exchange log: "ImpExpLog.txt" in the program folder, written with or without the data
// exchange window open. The window shows the lines through the viewer it installs.
#pragma once
#include <QDate>
#include <QString>
#include <QTime>
#include <functional>

namespace ImpExpLog {

// "HH:NN:SS: " + ("!!!" when Header) + ("###" when Error) + Msg.
QString FormatLine(const QString &Msg, bool Header, bool Error, const QTime &Time);

// Appends "DD:MM:YYYY " + Line to the file and keeps its last 2000 lines (CP1251, CR LF).
// Never raises: false (with the reason in *ErrorText) when the file could not be read or written.
bool AppendToFile(const QString &Line, const QDate &Date, QString *ErrorText = nullptr);

// Formats the line, hands it to the viewer (when one is installed) and appends it to the file.
// The first file failure after a viewer was installed is shown to it as an error line of its own;
// the work that logs goes on. Never throws. Returns the line.
QString AddLog(const QString &Msg, bool Header, bool Error);

// The on-screen list of the data exchange window; an empty function removes it.
void SetViewer(std::function<void(const QString &Line)> Viewer);

// AppPath + "ImpExpLog.txt" (the program folder when no settings object exists).
QString FileName();

} // namespace ImpExpLog

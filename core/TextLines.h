// Text files as lines (CP1251, CR LF) and the DOS code page of older programs.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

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
// Code page 866 bytes of S and back (one byte per character; unknown characters become '?').
QByteArray ToOem(const QString &S);
QString FromOem(const QByteArray &S);

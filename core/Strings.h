// Texts: trimming, padding, the leading part of a text, blanks for chosen characters, one line of
// a text, and the cutting of a line into fields or words.
#pragma once
#include <QChar>
#include <QString>
#include <QStringList>

// The message of a failed conversion: "'" + Text + "' - " + What (What: "неправильное целое число", ...).
QString InvalidValueText(const QString &Text, const QString &What);

// S without leading and trailing characters with codes 0 to 32.
QString Trim(const QString &S);
// The first Width characters of S followed by 71 blanks.
QString PadRight(const QString &S, int Width);
// S trimmed, with a "/" appended when not empty and not ending with one.
QString IncludeTrailingSlash(const QString &S);
// The run of digits at the start of S trimmed.
QString LeadingDigits(const QString &S);
// Leading run of digits, Russian and Latin capitals of S trimmed and upper-cased.
QString LeadingWordChars(const QString &S);
// Text trimmed, then every character of Chars replaced by a blank.
QString CharsToSpaces(const QString &Text, const QString &Chars);
// Text with every line break (CR LF, a lone CR or LF) replaced by a blank: a value written into a
// line of a text file stays on its line.
QString OneLine(QString Text);

// A delimited line with quoted fields (quotes inside a quoted field become blanks).
QStringList SplitDelimited(const QString &Line, QChar Delimiter, QChar QuoteChar);
// The same cut, building only the first MaxItems fields into Items; returns the number of all fields.
qsizetype SplitDelimitedHead(const QString &Line, QChar Delimiter, QChar QuoteChar, int MaxItems, QStringList &Items);
// Pieces between any of Delimiters, Latin letters upper-cased, not trimmed, empty pieces kept.
QStringList SplitString(const QString &S, const QString &Delimiters);
// The first N blank-separated words of S trimmed and upper-cased, joined by single blanks.
QString FirstWords(const QString &S, int N);

#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// A Russian literal of a test's source as the program's text.
inline QString U(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

// Readable QString and QStringList values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(" | ").toStdString() << ']'; }

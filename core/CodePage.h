// Conversion between QString and the 8-bit code pages of files and the database connection.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace CodePage {

// Code page 1251 (Windows Cyrillic): files, setup.ini, the database connection.
QByteArray ToCp1251(const QString &text);
QString FromCp1251(const QByteArray &bytes);

// The characters of Text that code page 1251 cannot hold, each once, in the order met (a character
// beyond the 16-bit range as its pair of halves).
QString CharsNotInCp1251(QStringView Text);

// Code page 866 (DOS Cyrillic, the "OEM" code page of dBase files and some exchange files).
QByteArray ToCp866(const QString &text);
QString FromCp866(const QByteArray &bytes);

// Pieces of a one-byte code page through a table built once: quick on many short lines.
QString FromCp1251(const char *data, qsizetype size);
QString FromCp866(const char *data, qsizetype size);

// Any iconv code page name; characters that do not exist in the target become '?'.
QByteArray Encode(const QString &text, const char *codePage);
QString Decode(const QByteArray &bytes, const char *codePage);

} // namespace CodePage

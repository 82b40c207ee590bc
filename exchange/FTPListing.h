// Directory listings of an FTP server: machine listings (MLSD) and Unix-style LIST lines.
#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

struct TFTPListItem {
    QString FileName;
    bool Directory = false;
    qint64 FileSize = -1;   // -1 when the listing gives none
    QDateTime FileTime;     // UTC; invalid when the listing gives none
};

namespace FTPListing {

// One MLSD line ("type=file;size=10;modify=20261214103000; name"); false when it is not one.
bool ParseMachineLine(const QString &Line, TFTPListItem &Item);
// One Unix LIST line ("-rw-r--r-- 1 user group 10 Dec 14 10:30 name"); the year of a time without
// one is the latest that does not lie in the future of Now.
bool ParseUnixLine(const QString &Line, const QDateTime &Now, TFTPListItem &Item);

// Every entry of a listing text (lines of either kind), without "." and ".." and lines that are
// neither (totals, blanks).
QList<TFTPListItem> Parse(const QByteArray &Text, const QDateTime &Now = QDateTime::currentDateTimeUtc());

} // namespace FTPListing

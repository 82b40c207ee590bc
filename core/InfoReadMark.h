// Read mark of an information message file: the archive attribute of the file system the message
// came from, kept here as the extended attribute "user.archive".
#pragma once
#include <QString>

// True when the file carries the mark; a file whose attributes cannot be read counts as read.
bool InfoFileRead(const QString &FilePath);
// Sets or clears the mark, keeping the file's other attributes; false when the file system refused.
bool SetInfoFileRead(const QString &FilePath, bool Read = true);

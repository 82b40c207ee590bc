// Files and memory that hold passwords are for the user alone.
#pragma once
#include <QString>

// No core file of this process (it holds the passwords of the database, the mailboxes and FTP).
void DisableCoreDumps();
// A regular file of the user's made readable and writable by the user alone (0600), when it is not
// already; a link, another owner's file or anything else is left as it is. False when it stays open
// to others.
bool MakeOwnerOnly(const QString &FileName);

#include "core/InfoReadMark.h"

#include <QFile>
#include <cerrno>
#include <sys/xattr.h>

namespace {
const char ArchiveAttribute[] = "user.archive";
}

bool InfoFileRead(const QString &FilePath)
{
    const QByteArray path = QFile::encodeName(FilePath);
    char value[8];
    const ssize_t n = getxattr(path.constData(), ArchiveAttribute, value, sizeof value);
    if (n >= 0)
        return true;
    // No mark on a readable file: unread; any other failure: the attributes cannot be read.
    return errno != ENODATA;
}

bool SetInfoFileRead(const QString &FilePath, bool Read)
{
    const QByteArray path = QFile::encodeName(FilePath);
    if (Read)
        return setxattr(path.constData(), ArchiveAttribute, "1", 1, 0) == 0;
    return removexattr(path.constData(), ArchiveAttribute) == 0 || errno == ENODATA;
}

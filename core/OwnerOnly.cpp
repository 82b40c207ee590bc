#include "core/OwnerOnly.h"

#include <QFile>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

void DisableCoreDumps()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

bool MakeOwnerOnly(const QString &FileName)
{
    const QByteArray name = QFile::encodeName(FileName);
    // Opened without following a link and without blocking on a pipe, then changed through its descriptor.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, st.st_mode & 0700 & ~mode_t(0100)) == 0;
    ::close(fd);
    return ok;
}

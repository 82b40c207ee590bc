/* Preloaded into Update by the tests: the process is killed (SIGKILL) right before its N-th rename
   (N from TOLVARO_TEST_KILL_AT_RENAME), as a machine switched off at that moment would leave it. With
   TOLVARO_TEST_KILL_AT_RENAME_TO only the renames onto that path count. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Count(const char *to)
{
    static int count = 0;
    const char *at = getenv("TOLVARO_TEST_KILL_AT_RENAME");
    const char *target = getenv("TOLVARO_TEST_KILL_AT_RENAME_TO");
    if (at && (!target || strcmp(target, to) == 0) && ++count == atoi(at))
        raise(SIGKILL);
}

int rename(const char *from, const char *to)
{
    static int (*real)(const char *, const char *) = NULL;
    if (!real)
        real = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    Count(to);
    return real(from, to);
}

int renameat(int fromdir, const char *from, int todir, const char *to)
{
    static int (*real)(int, const char *, int, const char *) = NULL;
    if (!real)
        real = (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
    Count(to);
    return real(fromdir, from, todir, to);
}

int renameat2(int fromdir, const char *from, int todir, const char *to, unsigned int flags)
{
    static int (*real)(int, const char *, int, const char *, unsigned int) = NULL;
    if (!real)
        real = (int (*)(int, const char *, int, const char *, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    Count(to);
    return real(fromdir, from, todir, to, flags);
}

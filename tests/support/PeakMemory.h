// Peak resident size of the test process, for checks that a reader stays small.
#pragma once
#include <sys/resource.h>

inline long PeakMemoryMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

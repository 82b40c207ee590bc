// Peak resident size of the test process, for checks that a reader stays small.
#pragma once
#include <sys/resource.h>

inline long PeakMemoryMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Memory bounds hold for the plain build: under AddressSanitizer every allocation carries red zones and
// freed memory stays in quarantine.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool MemoryBoundsApply = false;
#else
inline constexpr bool MemoryBoundsApply = true;
#endif

// Peak resident size of the test process, for checks that a reader stays small.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// VmHWM and VmRSS of this process from /proc, in kilobytes (-1 when unreadable).
inline long ProcessStatusKb(const char *Field)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(Field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, Field, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    std::fclose(status);
    return value;
}

// The peak resident size starts again from the present one, so that a later VmHWM is the peak of the
// work done since; false where the system cannot do that.
inline bool ResetPeakMemory()
{
    FILE *refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

#include "bench/PeakMemory.h"

#include <sys/resource.h>

// Reads this process's ru_maxrss, which Linux gives in kilobytes.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

#include "bench/PeakMemory.h"

#include <windows.h>

#include <psapi.h>

// Divides the peak working set in bytes by 1024, and gives 0 when the query fails.
long peakKilobytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    return long(counters.PeakWorkingSetSize / 1024);
}

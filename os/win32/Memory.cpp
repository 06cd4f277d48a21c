// The process's working set. In a file of its own: only the programs that report their memory
// need it.
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32, with no psapi.dll
#include <windows.h>
// psapi.h after windows.h, which it needs.
#include <psapi.h>

#include "Process.h"

namespace torvexa::os {

int64_t residentKilobytes() {
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<int64_t>(counters.WorkingSetSize / 1024);
}

}  // namespace torvexa::os

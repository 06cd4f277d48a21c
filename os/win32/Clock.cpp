/*
 * Reads two monotonic Windows clocks: the performance counter in microseconds and the coarser tick
 * count in milliseconds.
 */
#include "Clock.h"

#include <windows.h>

namespace torvexa::os {

uint64_t monotonicMicroseconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
    const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
    // Whole seconds and the remainder are scaled apart, because ticks * 1000000 could overflow 64
    // bits. At 10000000 ticks a second, 25000000 ticks give 2 * 1000000 + 500000 = 2500000.
    return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}

uint64_t monotonicMilliseconds() { return GetTickCount64(); }

}  // namespace torvexa::os

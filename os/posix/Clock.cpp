/*
 * Both readings come from steady_clock; the milliseconds are the microseconds divided and
 * truncated, so 1999 microseconds read as 1 millisecond.
 */
#include "Clock.h"

#include <chrono>

namespace torvexa::os {

uint64_t monotonicMicroseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

uint64_t monotonicMilliseconds() { return monotonicMicroseconds() / 1000; }

}  // namespace torvexa::os

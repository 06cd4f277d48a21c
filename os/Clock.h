// Clocks that never go back; their origin is arbitrary.
#pragma once

#include <cstdint>

namespace torvexa::os {

uint64_t monotonicMicroseconds();
uint64_t monotonicMilliseconds();

}  // namespace torvexa::os

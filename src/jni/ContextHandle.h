// How a context's address travels through the Java field `ptr` (a jlong).
#pragma once

#include <jni.h>

#include <cstdint>

namespace torvexa {

// The 64-bit build stores the address unchanged; the 32-bit build stores its 32-bit address
// sign-extended, as Java widens an int, so an address of 2 GiB or more reads as negative.
inline jlong toJavaHandle(const void* address) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(address));
}

// The address a `ptr` value names: all 64 bits in the 64-bit build, the low 32 bits in the
// 32-bit build (whatever Java left in the high half).
inline uintptr_t addressOfJavaHandle(jlong value) { return static_cast<uintptr_t>(value); }

}  // namespace torvexa

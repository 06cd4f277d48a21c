// The fuzz targets' checks: active in every build type (assert is compiled out in
// RelWithDebInfo), and fatal, so libFuzzer saves the input that broke one.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_CHECK(condition, ...)                                                         \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n  ", __FILE__, __LINE__, \
                         #condition);                                                      \
            std::fprintf(stderr, __VA_ARGS__);                                             \
            std::fputc('\n', stderr);                                                      \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

// For the targets' own loops over whole frames (building inputs, reference passes,
// comparisons): no coverage instrumentation. Their counters say nothing about the library,
// and would only make the fuzzer keep inputs for the target's own branches.
#define FUZZ_HARNESS __attribute__((no_sanitize("coverage")))

// `length` bytes of `segment` repeated (zeros when the segment is empty).
FUZZ_HARNESS inline void repeatBytes(unsigned char* out, size_t length, const uint8_t* segment,
                                     size_t segmentLength) {
    if (segmentLength == 0) {
        std::memset(out, 0, length);
        return;
    }
    size_t filled = std::min(segmentLength, length);
    std::memcpy(out, segment, filled);
    while (filled < length) {
        const size_t more = std::min(filled, length - filled);
        std::memcpy(out + filled, out, more);
        filled += more;
    }
}

// The fuzz targets' checks: active in every build type (assert is compiled out in
// RelWithDebInfo), and fatal, so libFuzzer saves the input that broke one.
#pragma once

#include <cstdio>
#include <cstdlib>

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

#include "RecordingFormat.h"

#include <zlib.h>

#include <immintrin.h>

namespace torvexa::recording {

namespace {

// zlib's CRC-32 for what the vector path leaves, in parts that fit its length type.
uint32_t zlibCrc32(uint32_t previous, const uint8_t* bytes, size_t count) {
    uLong crc = previous;
    while (count > 0) {
        const uInt part = count > (1u << 30) ? (1u << 30) : static_cast<uInt>(count);
        crc = crc32(crc, bytes, part);
        bytes += part;
        count -= part;
    }
    return static_cast<uint32_t>(crc);
}

#define TORVEXA_CLMUL __attribute__((target("pclmul,sse4.1")))

TORVEXA_CLMUL inline __m128i load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One lane folded forward by the constants' distance, then the data there added.
TORVEXA_CLMUL inline __m128i fold(__m128i lane, __m128i constants, __m128i data) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

// The CRC-32 (reflected polynomial 0xEDB88320) by carry-less multiplication: four 128-bit lanes
// are folded forward 64 bytes at a time, then into one lane, which a Barrett reduction takes
// to 32 bits. The constants are powers of x modulo the polynomial, bit-reflected:
// x^(4·128+32) and x^(4·128−32) fold four lanes forward, x^(128+32) and x^(128−32) one, x^64
// takes 128 bits to 64, and the last pair is the polynomial and its Barrett quotient.
// `crc` comes and goes without zlib's inversions; `count` is a multiple of 16, at least 64.
TORVEXA_CLMUL uint32_t foldedCrc32(uint32_t crc, const uint8_t* bytes, size_t count) {
    const __m128i fourLanes = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i oneLane = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i to64 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i a = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i b = load(bytes + 16);
    __m128i c = load(bytes + 32);
    __m128i d = load(bytes + 48);
    bytes += 64;
    count -= 64;
    for (; count >= 64; bytes += 64, count -= 64) {
        a = fold(a, fourLanes, load(bytes));
        b = fold(b, fourLanes, load(bytes + 16));
        c = fold(c, fourLanes, load(bytes + 32));
        d = fold(d, fourLanes, load(bytes + 48));
    }
    a = fold(a, oneLane, b);
    a = fold(a, oneLane, c);
    a = fold(a, oneLane, d);
    for (; count >= 16; bytes += 16, count -= 16)
        a = fold(a, oneLane, load(bytes));

    // 128 bits to 64 (with 32 zero bits appended), then to 32, then the reduction.
    a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, oneLane, 0x10));
    a = _mm_xor_si128(_mm_srli_si128(a, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(a, low32), to64, 0x00));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(a, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(a, t), 1));
}

bool canFold() {
    // Once; __builtin_cpu_supports also asks whether the system saves the vector registers.
    static const bool available =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return available;
}

}  // namespace

uint32_t crc32Continued(uint32_t previous, const uint8_t* bytes, size_t count) {
    if (count < 256 || !canFold()) return zlibCrc32(previous, bytes, count);
    const size_t folded = count & ~size_t{15};
    const uint32_t crc = ~foldedCrc32(~previous, bytes, folded);
    return zlibCrc32(crc, bytes + folded, count - folded);
}

}  // namespace torvexa::recording

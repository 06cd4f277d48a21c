// The colour pass with AVX-512 (compiled with -mavx512f; called only after a run-time CPU
// check). Sixteen pixels at a time, with the same rules as the AVX2 pass, but each step is
// cheaper at this width: mask registers replace the lane-mask arithmetic, a two-source permute
// picks a group's colours out of thirty-two consecutive words, and the carrying of positions
// over pixels mapped outside the image is a running maximum, with no table.
//
// The latest in-range position is kept in a vector (every lane alike) from group to group, so
// no group waits for a scalar worked out of the one before.
// GCC 12's AVX-512 header starts some results from a deliberately undefined register, which
// its own uninitialised-use check then reports where the intrinsics are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>

#include "ColorPass.h"

namespace torvexa::frames {

namespace {

// The words of `words` at base + offset, for offsets 0 to 31: two loads and one permute.
[[gnu::always_inline]] inline __m512i pickFromThirtyTwo(const int32_t* words, int32_t base,
                                                        __m512i offset) {
    return _mm512_permutex2var_epi32(_mm512_loadu_si512(words + base), offset,
                                     _mm512_loadu_si512(words + base + 16));
}

// Lane 0's value in every lane.
[[gnu::always_inline]] inline __m512i broadcastFirst(__m512i values) {
    return _mm512_broadcastd_epi32(_mm512_castsi512_si128(values));
}

[[gnu::always_inline]] inline int32_t firstOf(__m512i values) {
    return _mm_cvtsi128_si32(_mm512_castsi512_si128(values));
}

// The colours at sixteen source positions in the image that are not consecutive: this frame's
// (`count` words) for a position at or before the lane's pixel (pixels: i + lane, in `pixels`)
// and the previous frame's after it.
[[gnu::always_inline]] inline __m512i colorsAt(const int32_t* current, const int32_t* previous,
                                               int32_t count, __m512i pixels, __m512i source) {
    const __mmask16 later = _mm512_cmpgt_epi32_mask(source, pixels);
    // Positions within the thirty-two pixels from lane 0's - 8 (depth edges along a row, a
    // scale, holes): two loads from each buffer the lanes read, within both buffers' sizes.
    const int32_t base = firstOf(source) - 8;
    const __m512i offset =
        _mm512_sub_epi32(source, _mm512_sub_epi32(broadcastFirst(source), _mm512_set1_epi32(8)));
    if (_mm512_cmple_epu32_mask(offset, _mm512_set1_epi32(31)) == 0xFFFF &&
        static_cast<uint32_t>(base) <= static_cast<uint32_t>(count - 32)) {
        if (later == 0) return pickFromThirtyTwo(current, base, offset);
        if (later == 0xFFFF) return pickFromThirtyTwo(previous, base, offset);
        return _mm512_mask_blend_epi32(later, pickFromThirtyTwo(current, base, offset),
                                       pickFromThirtyTwo(previous, base, offset));
    }
    // Scattered (rows apart): one gather, the later lanes' indices moved by the distance from
    // this frame's words to the previous frame's, so that each lane reads only its own buffer
    // (when that distance is a whole number of words and small enough for an index, as it is
    // for buffers of one process's heap; a 32-bit address always is). Otherwise each buffer is
    // gathered at its own lanes only.
    const intptr_t apart = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(previous) -
                                                 reinterpret_cast<uintptr_t>(current));
    if (apart % 4 == 0 && apart / 4 >= -(intptr_t{1} << 30) && apart / 4 <= intptr_t{1} << 30) {
        const __m512i index = _mm512_mask_add_epi32(
            source, later, source, _mm512_set1_epi32(static_cast<int32_t>(apart / 4)));
        return _mm512_i32gather_epi32(index, current, 4);
    }
    const __m512i value = _mm512_mask_i32gather_epi32(
        _mm512_setzero_si512(), static_cast<__mmask16>(~later), source, current, 4);
    return _mm512_mask_i32gather_epi32(value, later, source, previous, 4);
}

// One group of sixteen pixels from i (pixels: i + lane in each lane). latest holds the latest
// in-range position before the group in every lane, and is moved on to the group's last
// lane's. Returns whether the group has pixels mapped both inside and outside the image.
// Smooth rows go the `fast` way: sixteen consecutive positions are read with one load, other
// groups branch off to what they need. In rows with many holes those branches would change
// direction from group to group, so there every group carries positions (nothing changes
// where every lane is in range) and reads through colorsAt.
template <bool fast>
[[gnu::always_inline]] inline bool colorAndMaskGroup(const unsigned char* colorWords,
                                                     const uint16_t* depthValues,
                                                     const int32_t* colorCoordinates,
                                                     const uint32_t* previousColor,
                                                     uint32_t* color, uint32_t* mask,
                                                     int32_t count, int32_t i, __m512i pixels,
                                                     __m512i& latest) {
    const auto* current = reinterpret_cast<const int32_t*>(colorWords);
    const auto* previous = reinterpret_cast<const int32_t*>(previousColor);
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(ALPHA_OPAQUE));
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    _mm512_storeu_si512(color + i, _mm512_or_si512(_mm512_loadu_si512(current + i), alpha));

    // (x, y) pairs into x0..x15 and y0..y15.
    const __m512i pairsLow = _mm512_loadu_si512(colorCoordinates + 2 * i);
    const __m512i pairsHigh = _mm512_loadu_si512(colorCoordinates + 2 * i + 16);
    const __m512i evens = _mm512_add_epi32(lanes, lanes);
    const __m512i x = _mm512_permutex2var_epi32(pairsLow, evens, pairsHigh);
    const __m512i y = _mm512_permutex2var_epi32(
        pairsLow, _mm512_add_epi32(evens, _mm512_set1_epi32(1)), pairsHigh);
    // Unsigned x <= 639 and y <= 479, so negative coordinates fail too.
    const __mmask16 inRange = _mm512_mask_cmple_epu32_mask(
        _mm512_cmple_epu32_mask(x, _mm512_set1_epi32(FRAME_WIDTH - 1)), y,
        _mm512_set1_epi32(FRAME_HEIGHT - 1));
    // y·640 + x, as (y·5)·128 + x: one step after another, with no second term to keep, which
    // the 32-bit build, with eight vector registers, would keep on the stack.
    __m512i source =
        _mm512_add_epi32(_mm512_slli_epi32(_mm512_add_epi32(_mm512_slli_epi32(y, 2), y), 7), x);
    __m512i value;
    bool partial = false;
    if (fast && _mm512_mask_cmpeq_epi32_mask(inRange, source,
                                             _mm512_add_epi32(broadcastFirst(source), lanes)) ==
                    0xFFFF) {
        // Sixteen consecutive colours, all on the same side of i: one load.
        const int32_t first = firstOf(source);
        value = _mm512_loadu_si512(first <= i ? current + first : previous + first);
        latest = _mm512_add_epi32(broadcastFirst(source), _mm512_set1_epi32(15));
    } else {
        if (!fast || inRange != 0xFFFF) {
            // Each lane outside takes the position of the latest in-range lane before it (the
            // running maximum of the in-range lanes' numbers, -1 before the first), and lanes
            // before the first keep `latest`.
            const __m512i none = _mm512_set1_epi32(-1);
            __m512i from = _mm512_mask_mov_epi32(none, inRange, lanes);
            from = _mm512_max_epi32(from, _mm512_alignr_epi32(from, none, 15));
            from = _mm512_max_epi32(from, _mm512_alignr_epi32(from, none, 14));
            from = _mm512_max_epi32(from, _mm512_alignr_epi32(from, none, 12));
            from = _mm512_max_epi32(from, _mm512_alignr_epi32(from, none, 8));
            source = _mm512_mask_permutexvar_epi32(
                latest, _mm512_cmpge_epi32_mask(from, _mm512_setzero_si512()), from, source);
            partial = inRange != 0 && inRange != 0xFFFF;
        }
        latest = _mm512_permutexvar_epi32(_mm512_set1_epi32(15), source);
        value = colorsAt(current, previous, count, pixels, source);
    }
    const __m512i depth = _mm512_cvtepu16_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depthValues + i)));
    const __mmask16 player = _mm512_test_epi32_mask(depth, _mm512_set1_epi32(7));
    _mm512_storeu_si512(
        mask + i,
        _mm512_mask_or_epi32(_mm512_and_si512(value, _mm512_set1_epi32(static_cast<int>(COLOR_CHANNELS))),
                             player, value, alpha));
    return partial;
}

}  // namespace

// A row (40 groups) is done the fast way unless the row before had holes within five groups or
// more.
void colorAndMaskAvx512(const unsigned char* colorWords, const uint16_t* depthValues,
                        const int32_t* colorCoordinates, const uint32_t* previousColor,
                        uint32_t* color, uint32_t* mask, int32_t count, int32_t s) {
    const int32_t groups = count / 16 * 16;
    __m512i latest = _mm512_set1_epi32(s);
    __m512i pixels = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i step = _mm512_set1_epi32(16);
    bool manyHoles = false;
    int32_t i = 0;
    while (i < groups) {
        const int32_t rowEnd = std::min(groups, i + FRAME_WIDTH);
        int32_t withHoles = 0;
        if (manyHoles) {
            for (; i < rowEnd; i += 16, pixels = _mm512_add_epi32(pixels, step)) {
                withHoles += colorAndMaskGroup<false>(colorWords, depthValues, colorCoordinates,
                                                      previousColor, color, mask, count, i,
                                                      pixels, latest);
            }
        } else {
            for (; i < rowEnd; i += 16, pixels = _mm512_add_epi32(pixels, step)) {
                withHoles += colorAndMaskGroup<true>(colorWords, depthValues, colorCoordinates,
                                                     previousColor, color, mask, count, i,
                                                     pixels, latest);
            }
        }
        manyHoles = withHoles >= 5;
    }
    colorAndMaskScalar(colorWords, depthValues, colorCoordinates, previousColor, color, mask, i,
                       count, firstOf(latest));
}

}  // namespace torvexa::frames

// The colour pass with AVX2 (compiled with -mavx2; called only after a run-time CPU check).
// Eight pixels at a time: the coordinates are checked and turned into source positions in
// vector registers. Lanes mapped outside the image take the latest in-range position before
// them, within the group or, before its first in-range lane, from the groups before (a small
// table gives, for each pattern of in-range lanes, the lane each one takes its position
// from). The group's colours are then read by the cheapest means its positions allow: eight
// consecutive positions (the common case) with one load; positions within sixteen
// consecutive pixels (depth edges, holes) with two loads picked from; others with gathers.
// Rows with many holes take one branch-free way through all of it (colorAndMaskGroup).
#include <immintrin.h>

#include <algorithm>
#include <array>

#include "ColorPass.h"

namespace torvexa::frames {

namespace {

// For each pattern of in-range lanes (bit k: lane k), the lane whose position each lane takes:
// itself if in range, else the nearest in-range lane before it, or -1 if there is none (the
// position from before the group).
constexpr std::array<std::array<int8_t, 8>, 256> makeCarryTable() {
    std::array<std::array<int8_t, 8>, 256> table{};
    for (int pattern = 0; pattern < 256; ++pattern) {
        int8_t from = -1;
        for (int lane = 0; lane < 8; ++lane) {
            if ((pattern >> lane & 1) != 0) from = static_cast<int8_t>(lane);
            table[pattern][lane] = from;
        }
    }
    return table;
}

constexpr std::array<std::array<int8_t, 8>, 256> CARRY = makeCarryTable();

// Eight words of `words` at the positions base + offset (each offset 0 to 15): two loads,
// each lane picking its word from one.
inline __m256i pickFromSixteen(const int32_t* words, int32_t base, __m256i offset) {
    const __m256i near = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + base)), offset);
    const __m256i far = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + base + 8)), offset);
    return _mm256_blendv_epi8(near, far, _mm256_cmpgt_epi32(offset, _mm256_set1_epi32(7)));
}

// Whether every lane of `values` is at most `limit` (unsigned: negative values are not).
inline bool allAtMost(__m256i values, int32_t limit) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(
               _mm256_min_epu32(values, _mm256_set1_epi32(limit)), values))) == 0xFF;
}

// The colours at eight source positions that are not consecutive: this frame's (colorWords,
// `count` words) for a position at or before its pixel i + lane and the previous frame's
// after it. Every position lies in the image.
inline __m256i colorsAt(const unsigned char* colorWords, const uint32_t* previousColor,
                        int32_t count, int32_t i, __m256i source) {
    const auto* current = reinterpret_cast<const int32_t*>(colorWords);
    const auto* previous = reinterpret_cast<const int32_t*>(previousColor);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i later =
        _mm256_cmpgt_epi32(source, _mm256_add_epi32(_mm256_set1_epi32(i), lanes));
    const int laterLanes = _mm256_movemask_ps(_mm256_castsi256_ps(later));
    const int32_t first = _mm256_cvtsi256_si32(source);
    if (laterLanes == 0 || laterLanes == 0xFF) {
        // Positions within the sixteen pixels from first - 4, all on one side (depth edges
        // along a row, a scale, holes): two loads from one buffer, read only within its size.
        const auto* words = laterLanes == 0 ? current : previous;
        const int32_t size = laterLanes == 0 ? count : PIXEL_COUNT;
        const int32_t base = first - 4;
        const __m256i offset = _mm256_sub_epi32(source, _mm256_set1_epi32(base));
        if (base >= 0 && base <= size - 16 && allAtMost(offset, 15))
            return pickFromSixteen(words, base, offset);
        return _mm256_i32gather_epi32(words, source, 4);
    }
    // Both sides, scattered: one gather, the later lanes' indices moved by the distance from
    // this frame's words to the previous frame's, so that each lane reads only its own buffer
    // (when that distance is a whole number of words and small enough for an index, as it is
    // for buffers of one process's heap; a 32-bit address always is).
    const intptr_t apart = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(previous) -
                                                 reinterpret_cast<uintptr_t>(current));
    if (apart % 4 == 0 && apart / 4 >= -(intptr_t{1} << 30) && apart / 4 <= intptr_t{1} << 30) {
        const __m256i index = _mm256_add_epi32(
            source, _mm256_and_si256(later, _mm256_set1_epi32(static_cast<int32_t>(apart / 4))));
        return _mm256_i32gather_epi32(current, index, 4);
    }
    // Otherwise this frame's colours gathered, then the previous frame's over the later lanes.
    // A frame shorter than the image does not hold every position: then each buffer is read
    // only at its own lanes.
    if (count >= PIXEL_COUNT) {
        return _mm256_mask_i32gather_epi32(_mm256_i32gather_epi32(current, source, 4), previous,
                                           source, later, 4);
    }
    const __m256i value =
        _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), previous, source, later, 4);
    return _mm256_mask_i32gather_epi32(value, current, source,
                                       _mm256_andnot_si256(later, _mm256_set1_epi32(-1)), 4);
}

// The source position of depth pixel i, which is mapped inside the image.
inline int32_t sourceOf(const int32_t* colorCoordinates, int32_t i) {
    return colorCoordinates[2 * i + 1] * FRAME_WIDTH + colorCoordinates[2 * i];
}

// One group of eight pixels from i, from source position s; returns whether it has pixels
// mapped both inside and outside the image. Smooth rows go the `fast` way: a group of eight
// consecutive positions is read at once, and other groups branch off to the carrying of
// positions and the reads that suit them. In rows with many holes those branches would
// change direction from group to group, and each misprediction costs more than the work it
// saves, so there every group goes the one way that suits all: positions carried (through the
// table's identity entry when there is nothing to carry), then read as two loads.
template <bool fast>
inline bool colorAndMaskGroup(const unsigned char* colorWords, const uint16_t* depthValues,
                              const int32_t* colorCoordinates, const uint32_t* previousColor,
                              uint32_t* color, uint32_t* mask, int32_t count, int32_t i,
                              int32_t& s) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(ALPHA_OPAQUE));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colorWords + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(color + i), _mm256_or_si256(words, alpha));

    const __m256 pairsLow = _mm256_castsi256_ps(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colorCoordinates + 2 * i)));
    const __m256 pairsHigh = _mm256_castsi256_ps(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colorCoordinates + 2 * i + 8)));
    // (x, y) pairs into x0..x7 and y0..y7.
    const __m256i x = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(pairsLow, pairsHigh, _MM_SHUFFLE(2, 0, 2, 0))),
        _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i y = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(pairsLow, pairsHigh, _MM_SHUFFLE(3, 1, 3, 1))),
        _MM_SHUFFLE(3, 1, 2, 0));
    // Unsigned x <= 639 and y <= 479, so negative coordinates fail too.
    const __m256i inRange = _mm256_and_si256(
        _mm256_cmpeq_epi32(_mm256_min_epu32(x, _mm256_set1_epi32(FRAME_WIDTH - 1)), x),
        _mm256_cmpeq_epi32(_mm256_min_epu32(y, _mm256_set1_epi32(FRAME_HEIGHT - 1)), y));
    const int inRangeLanes = _mm256_movemask_ps(_mm256_castsi256_ps(inRange));
    // y·640 + x
    __m256i source =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(y, 9), _mm256_slli_epi32(y, 7)), x);
    __m256i value;
    bool partial = false;
    const int32_t first = _mm256_cvtsi256_si32(source);
    // (The common case laid out first, so that it runs straight through.)
    if (__builtin_expect(fast && inRangeLanes == 0xFF &&
                             _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(
                                 source, _mm256_add_epi32(_mm256_set1_epi32(first), lanes)))) ==
                                 0xFF,
                         1)) {
        // Eight consecutive colours, all on the same side of i: one load.
        value = _mm256_loadu_si256(first <= i
                                       ? reinterpret_cast<const __m256i*>(colorWords + 4 * first)
                                       : reinterpret_cast<const __m256i*>(previousColor + first));
        s = first + 7;
    } else if (fast && inRangeLanes == 0xFF) {
        value = colorsAt(colorWords, previousColor, count, i, source);
        s = _mm256_extract_epi32(source, 7);
    } else if (inRangeLanes == 0 && (s <= i || s >= i + 8)) {
        // All eight keep the latest in-range position (the image's edge, a shadow), which lies
        // on the same side of every one of them: one colour for all.
        value = _mm256_set1_epi32(
            static_cast<int>(s <= i ? colorWordAt(colorWords, s) : previousColor[s]));
    } else {
        // Lanes outside take their position from the lane the table names; lanes before the
        // first in-range one (table entry -1, every byte's top bit set) keep s.
        const __m256i from = _mm256_cvtepi8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(CARRY[inRangeLanes].data())));
        source = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(source, from),
                                    _mm256_set1_epi32(s), from);
        value = colorsAt(colorWords, previousColor, count, i, source);
        // The next group's s, from the coordinates of the last in-range lane (read again
        // rather than taken out of the vector, which would make each group wait for the one
        // before).
        if (inRangeLanes != 0) {
            s = sourceOf(colorCoordinates, i + 31 - __builtin_clz(inRangeLanes));
            partial = inRangeLanes != 0xFF;
        }
    }
    const __m256i depth =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depthValues + i)));
    const __m256i noPlayer = _mm256_cmpeq_epi32(_mm256_and_si256(depth, _mm256_set1_epi32(7)),
                                                _mm256_setzero_si256());
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(mask + i),
        _mm256_or_si256(_mm256_and_si256(value, _mm256_set1_epi32(static_cast<int>(COLOR_CHANNELS))),
                        _mm256_andnot_si256(noPlayer, alpha)));
    return partial;
}

}  // namespace

// A row (80 groups) is done the fast way unless the row before had holes within ten groups or
// more.
void colorAndMaskAvx2(const unsigned char* colorWords, const uint16_t* depthValues,
                      const int32_t* colorCoordinates, const uint32_t* previousColor,
                      uint32_t* color, uint32_t* mask, int32_t count, int32_t s) {
    const int32_t groups = count / 8 * 8;
    bool manyHoles = false;
    int32_t i = 0;
    while (i < groups) {
        const int32_t rowEnd = std::min(groups, i + FRAME_WIDTH);
        int32_t withHoles = 0;
        if (manyHoles) {
            for (; i < rowEnd; i += 8) {
                withHoles += colorAndMaskGroup<false>(colorWords, depthValues, colorCoordinates,
                                                      previousColor, color, mask, count, i, s);
            }
        } else {
            for (; i < rowEnd; i += 8) {
                withHoles += colorAndMaskGroup<true>(colorWords, depthValues, colorCoordinates,
                                                     previousColor, color, mask, count, i, s);
            }
        }
        manyHoles = withHoles >= 10;
    }
    colorAndMaskScalar(colorWords, depthValues, colorCoordinates, previousColor, color, mask, i,
                       count, s);
}

// The depth step of a whole frame, sixteen words at a time: each 32-byte load is stored as it
// is (the depth words) and drawn as sixteen grey pixels in two 32-byte stores. The grey is
// built as in the SSE2 code, as 16-bit halves (g·0x0101 and 0xFF00 | g) interleaved; AVX2
// interleaves within each 128-bit half, so the halves are put back in order after.
int32_t copyAndConvertDepthAvx2(const unsigned char* frame, uint16_t* depthValues,
                                uint32_t* depthPixels, int32_t count) {
    const __m256i white = _mm256_set1_epi16(255);
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(0xFF00));
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + 2 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(depthValues + i), words);
        const __m256i high = _mm256_srli_epi16(words, 8);
        const __m256i grey = _mm256_andnot_si256(_mm256_cmpeq_epi16(high, _mm256_setzero_si256()),
                                                 _mm256_sub_epi16(white, high));
        const __m256i blueGreen = _mm256_or_si256(grey, _mm256_slli_epi16(grey, 8));
        const __m256i alphaRed = _mm256_or_si256(grey, alpha);
        const __m256i low = _mm256_unpacklo_epi16(blueGreen, alphaRed);       // 0-3, 8-11
        const __m256i highHalf = _mm256_unpackhi_epi16(blueGreen, alphaRed);  // 4-7, 12-15
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(depthPixels + i),
                            _mm256_permute2x128_si256(low, highHalf, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(depthPixels + i + 8),
                            _mm256_permute2x128_si256(low, highHalf, 0x31));
    }
    return i;
}

}  // namespace torvexa::frames

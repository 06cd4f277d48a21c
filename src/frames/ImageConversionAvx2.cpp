// The colour pass with AVX2 (compiled with -mavx2; called only after a run-time CPU check).
// Eight pixels at a time: the coordinates are checked and turned into positions in vector
// registers; eight consecutive positions (the common case) are read with one load, others
// with gathers. A group mapped wholly outside the image repeats the latest in-range position;
// one mapped partly outside goes through the scalar code, which carries that position.
#include <immintrin.h>

#include "ColorPass.h"

namespace torvexa::frames {

void colorAndMaskAvx2(const unsigned char* colorWords, const uint16_t* depthValues,
                      const int32_t* colorCoordinates, const uint32_t* previousColor,
                      uint32_t* color, uint32_t* mask, int32_t count, int32_t s) {
    const __m256i lastColumn = _mm256_set1_epi32(FRAME_WIDTH - 1);
    const __m256i lastRow = _mm256_set1_epi32(FRAME_HEIGHT - 1);
    const __m256i channels = _mm256_set1_epi32(static_cast<int>(COLOR_CHANNELS));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(ALPHA_OPAQUE));
    const __m256i playerBits = _mm256_set1_epi32(7);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const auto* colorBase = reinterpret_cast<const int*>(colorWords);
    const auto* previousBase = reinterpret_cast<const int*>(previousColor);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i words =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colorWords + 4 * i));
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
        const __m256i inRange =
            _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(x, lastColumn), x),
                             _mm256_cmpeq_epi32(_mm256_min_epu32(y, lastRow), y));
        const int inRangeLanes = _mm256_movemask_ps(_mm256_castsi256_ps(inRange));
        __m256i value;
        if (inRangeLanes == 0 && (s <= i || s >= i + 8)) {
            // All eight keep the latest in-range position (the image's edge, a shadow), which
            // lies on the same side of every one of them: one colour for all.
            value = _mm256_set1_epi32(
                static_cast<int>(s <= i ? colorWordAt(colorWords, s) : previousColor[s]));
        } else if (inRangeLanes != 0xFF) {
            s = colorAndMaskScalar(colorWords, depthValues, colorCoordinates, previousColor, color,
                                   mask, i, i + 8, s);
            continue;
        } else {
            const __m256i source =
                _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(y, 9), _mm256_slli_epi32(y, 7)),
                                 x);  // y·640 + x
            const int32_t first = _mm256_cvtsi256_si32(source);
            if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(
                    source, _mm256_add_epi32(_mm256_set1_epi32(first), lanes)))) == 0xFF) {
                // Eight consecutive colours, all on the same side of i: one load.
                value = _mm256_loadu_si256(
                    first <= i ? reinterpret_cast<const __m256i*>(colorWords + 4 * first)
                               : reinterpret_cast<const __m256i*>(previousColor + first));
            } else {
                // This frame's colours from the input frame; positions after i take the
                // previous frame's.
                const __m256i later =
                    _mm256_cmpgt_epi32(source, _mm256_add_epi32(_mm256_set1_epi32(i), lanes));
                value = _mm256_i32gather_epi32(colorBase, source, 4);
                if (!_mm256_testz_si256(later, later)) {
                    value = _mm256_mask_i32gather_epi32(value, previousBase, source, later, 4);
                }
            }
            s = _mm256_extract_epi32(source, 7);
        }
        const __m256i depth = _mm256_cvtepu16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthValues + i)));
        const __m256i noPlayer =
            _mm256_cmpeq_epi32(_mm256_and_si256(depth, playerBits), _mm256_setzero_si256());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mask + i),
                            _mm256_or_si256(_mm256_and_si256(value, channels),
                                            _mm256_andnot_si256(noPlayer, alpha)));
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

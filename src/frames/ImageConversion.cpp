#include "ImageConversion.h"
#include "ColorPass.h"

#include <emmintrin.h>  // SSE2: the baseline of every x86-64 CPU and of the 32-bit build

#include <algorithm>
#include <cstring>

namespace torvexa::frames {

int32_t copyDepthWords(const void* bits, int32_t sizeBytes, uint16_t* depthValues,
                       int32_t capacityWords) {
    if (sizeBytes <= 0 || bits == nullptr) return 0;
    const int32_t bytes = std::min(sizeBytes, capacityWords * 2);
    std::memcpy(depthValues, bits, static_cast<size_t>(bytes));
    return bytes;
}

namespace {

// The CPU check runs once; __builtin_cpu_supports also asks whether the system saves the
// wide registers.
bool hasAvx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

bool hasAvx512() {
    static const bool available = __builtin_cpu_supports("avx512f");
    return available;
}

// Eight grey pixels from eight depth words. The pixels are built as 16-bit halves, the low
// half g·0x0101 (blue, green) and the high half 0xFF00 | g (alpha, red), then interleaved.
inline void storeGrey(__m128i words, uint32_t* pixels) {
    const __m128i high = _mm_srli_epi16(words, 8);
    // 255 - high, forced to 0 where high is 0 (no reading: black, not white).
    const __m128i grey = _mm_andnot_si128(_mm_cmpeq_epi16(high, _mm_setzero_si128()),
                                          _mm_sub_epi16(_mm_set1_epi16(255), high));
    const __m128i blueGreen = _mm_or_si128(grey, _mm_slli_epi16(grey, 8));
    const __m128i alphaRed = _mm_or_si128(grey, _mm_set1_epi16(static_cast<short>(0xFF00)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_unpacklo_epi16(blueGreen, alphaRed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 4),
                     _mm_unpackhi_epi16(blueGreen, alphaRed));
}

}  // namespace

void convertDepthToGrey(const uint16_t* depthValues, uint32_t* depthPixels, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        storeGrey(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depthValues + i)),
                  depthPixels + i);
    }
    for (; i < count; ++i)
        depthPixels[i] = greyPixel(depthValues[i]);
}

void copyAndConvertDepth(const void* bits, int32_t sizeBytes, uint16_t* depthValues,
                         uint32_t* depthPixels, int32_t count) {
    if (sizeBytes < count * 2 || bits == nullptr) {
        // A short frame: the words beyond it keep what they held, and are converted as well.
        copyDepthWords(bits, sizeBytes, depthValues, count);
        convertDepthToGrey(depthValues, depthPixels, count);
        return;
    }
    // A whole frame: one pass reads each word once, keeps it and draws it.
    const auto* frame = static_cast<const unsigned char*>(bits);
    int32_t i = hasAvx2() ? copyAndConvertDepthAvx2(frame, depthValues, depthPixels, count) : 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(depthValues + i), words);
        storeGrey(words, depthPixels + i);
    }
    std::memcpy(depthValues + i, frame + 2 * i, static_cast<size_t>(count - i) * 2);
    for (; i < count; ++i)
        depthPixels[i] = greyPixel(depthValues[i]);
}

const char* colorPassInUse() {
    return hasAvx512() ? "AVX-512" : hasAvx2() ? "AVX2" : "SSE2";
}

void convertColorAndMask(const void* colorWords, const uint16_t* depthValues,
                         const int32_t* colorCoordinates, const uint32_t* previousColor,
                         uint32_t* color, uint32_t* mask, int32_t count) {
    const auto* words = static_cast<const unsigned char*>(colorWords);
    // Before the first in-range pixel the source is pixel 0 of this frame.
    const int32_t start = 0;
    if (hasAvx512()) {
        colorAndMaskAvx512(words, depthValues, colorCoordinates, previousColor, color, mask,
                           count, start);
    } else if (hasAvx2()) {
        colorAndMaskAvx2(words, depthValues, colorCoordinates, previousColor, color, mask, count,
                         start);
    } else {
        colorAndMaskSse2(words, depthValues, colorCoordinates, previousColor, color, mask, count,
                         start);
    }
}

// Neighbouring depth pixels at about the same distance map to neighbouring colour pixels, so
// most groups of four read four consecutive colours: one load. All four then lie on the same
// side of i (s0 + k <= i + k exactly when s0 <= i), so one buffer serves them. Groups that are
// not that simple, or that leave the image, go pixel by pixel.
void colorAndMaskSse2(const unsigned char* colorWords, const uint16_t* depthValues,
                      const int32_t* colorCoordinates, const uint32_t* previousColor,
                      uint32_t* color, uint32_t* mask, int32_t count, int32_t s) {
    const __m128i bias = _mm_set1_epi32(INT32_MIN);  // signed compares act as unsigned ones
    const __m128i width = _mm_set1_epi32(INT32_MIN + FRAME_WIDTH);
    const __m128i height = _mm_set1_epi32(INT32_MIN + FRAME_HEIGHT);
    const __m128i channels = _mm_set1_epi32(static_cast<int>(COLOR_CHANNELS));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(ALPHA_OPAQUE));
    const __m128i playerBits = _mm_set1_epi32(7);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colorWords + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(color + i), _mm_or_si128(words, alpha));

        const __m128 pairsLow = _mm_castsi128_ps(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(colorCoordinates + 2 * i)));
        const __m128 pairsHigh = _mm_castsi128_ps(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(colorCoordinates + 2 * i + 4)));
        const __m128i x =
            _mm_castps_si128(_mm_shuffle_ps(pairsLow, pairsHigh, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i y =
            _mm_castps_si128(_mm_shuffle_ps(pairsLow, pairsHigh, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i inRange = _mm_and_si128(_mm_cmplt_epi32(_mm_xor_si128(x, bias), width),
                                              _mm_cmplt_epi32(_mm_xor_si128(y, bias), height));
        const __m128i source =
            _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(y, 9), _mm_slli_epi32(y, 7)), x);
        const int32_t first = _mm_cvtsi128_si32(source);
        const __m128i run = _mm_cmpeq_epi32(source, _mm_add_epi32(_mm_set1_epi32(first), lanes));
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(inRange, run))) != 0xF) {
            // The scalar code writes this group's colours again, alike.
            s = colorAndMaskScalar(colorWords, depthValues, colorCoordinates, previousColor, color,
                                   mask, i, i + 4, s);
            continue;
        }
        const __m128i value =
            _mm_loadu_si128(first <= i ? reinterpret_cast<const __m128i*>(colorWords + 4 * first)
                                       : reinterpret_cast<const __m128i*>(previousColor + first));
        const __m128i depth = _mm_unpacklo_epi16(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(depthValues + i)), zero);
        const __m128i noPlayer = _mm_cmpeq_epi32(_mm_and_si128(depth, playerBits), zero);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(mask + i),
            _mm_or_si128(_mm_and_si128(value, channels), _mm_andnot_si128(noPlayer, alpha)));
        s = first + 3;
    }
    colorAndMaskScalar(colorWords, depthValues, colorCoordinates, previousColor, color, mask, i,
                       count, s);
}

}  // namespace torvexa::frames

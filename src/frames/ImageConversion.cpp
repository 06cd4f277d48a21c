#include "frames/ImageConversion.h"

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
    for (; i < count; ++i) depthPixels[i] = greyPixel(depthValues[i]);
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
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(depthValues + i), words);
        storeGrey(words, depthPixels + i);
    }
    std::memcpy(depthValues + i, frame + 2 * i, static_cast<size_t>(count - i) * 2);
    for (; i < count; ++i) depthPixels[i] = greyPixel(depthValues[i]);
}

void convertColorAndMask(const void* colorWords, const uint16_t* depthValues,
                         const int32_t* colorCoordinates, const uint32_t* previousColor,
                         uint32_t* color, uint32_t* mask, int32_t count) {
    // The colour image first, whole: the mask below reads it for s <= i, and the previous
    // frame for s > i, which gives the same values as one interleaved pass.
    const auto* source = static_cast<const unsigned char*>(colorWords);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(ALPHA_OPAQUE));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(color + i), _mm_or_si128(words, alpha));
    }
    for (; i < count; ++i) {
        uint32_t word;
        std::memcpy(&word, source + 4 * i, sizeof word);
        color[i] = word | ALPHA_OPAQUE;
    }

    int32_t s = 0;
    for (i = 0; i < count; ++i) {
        const int32_t x = colorCoordinates[2 * i];
        const int32_t y = colorCoordinates[2 * i + 1];
        // One unsigned comparison per bound: negative coordinates are out of range too.
        if (static_cast<uint32_t>(x) < static_cast<uint32_t>(FRAME_WIDTH) &&
            static_cast<uint32_t>(y) < static_cast<uint32_t>(FRAME_HEIGHT)) {
            s = y * FRAME_WIDTH + x;
        }
        const uint32_t value = s <= i ? color[s] : previousColor[s];
        mask[i] = (depthValues[i] & 7) != 0 ? value | ALPHA_OPAQUE : value & COLOR_CHANNELS;
    }
}

}  // namespace torvexa::frames

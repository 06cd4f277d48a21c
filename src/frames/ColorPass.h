// Implementations of the colour pass (convertColorAndMask): one pixel at a time, and with
// SSE2 and AVX2 vectors. They give the same result; convertColorAndMask picks the widest the
// CPU has. Each writes a group's colour pixels before that group's mask, so a mask pixel
// always finds this frame's colour at positions up to its own.
#pragma once

#include <cstdint>

#include "ImageConversion.h"

namespace torvexa::frames {

// Pixels begin..end-1 one at a time, from source position s; returns s after them.
inline int32_t colorAndMaskScalar(const unsigned char* colorWords, const uint16_t* depthValues,
                                  const int32_t* colorCoordinates, const uint32_t* previousColor,
                                  uint32_t* color, uint32_t* mask, int32_t begin, int32_t end,
                                  int32_t s) {
    for (int32_t i = begin; i < end; ++i) {
        uint32_t word;
        __builtin_memcpy(&word, colorWords + 4 * i, sizeof word);
        color[i] = word | ALPHA_OPAQUE;
    }
    for (int32_t i = begin; i < end; ++i) {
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
    return s;
}

// Four pixels at a time with SSE2, from source position s.
void colorAndMaskSse2(const unsigned char* colorWords, const uint16_t* depthValues,
                      const int32_t* colorCoordinates, const uint32_t* previousColor,
                      uint32_t* color, uint32_t* mask, int32_t count, int32_t s);

// Eight pixels at a time with AVX2; only for CPUs that have it.
void colorAndMaskAvx2(const unsigned char* colorWords, const uint16_t* depthValues,
                      const int32_t* colorCoordinates, const uint32_t* previousColor,
                      uint32_t* color, uint32_t* mask, int32_t count, int32_t s);

}  // namespace torvexa::frames

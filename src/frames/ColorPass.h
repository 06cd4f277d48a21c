// Implementations of the colour pass (convertColorAndMask): one pixel at a time, and with
// SSE2, AVX2 and AVX-512 vectors. They give the same result; convertColorAndMask picks the widest the
// CPU has. A mask pixel whose source position the pass has reached (s <= i) takes this
// frame's colour from the input frame, not from the colour image just written: the mask
// keeps only the colour channels, which are the same, and a load from a store made a moment
// before (a source a few pixels behind, as beside a real sensor's cameras) would wait on it.
#pragma once

#include <cstdint>

#include "ImageConversion.h"

namespace torvexa::frames {

// The colour frame's word at a pixel index (the frame's bytes need not be aligned).
inline uint32_t colorWordAt(const unsigned char* colorWords, int32_t index) {
    uint32_t word;
    __builtin_memcpy(&word, colorWords + 4 * index, sizeof word);
    return word;
}

// Pixels begin..end-1 one at a time, from source position s; returns s after them.
inline int32_t colorAndMaskScalar(const unsigned char* colorWords, const uint16_t* depthValues,
                                  const int32_t* colorCoordinates, const uint32_t* previousColor,
                                  uint32_t* color, uint32_t* mask, int32_t begin, int32_t end,
                                  int32_t s) {
    for (int32_t i = begin; i < end; ++i) {
        const int32_t x = colorCoordinates[2 * i];
        const int32_t y = colorCoordinates[2 * i + 1];
        // One unsigned comparison per bound: negative coordinates are out of range too.
        if (static_cast<uint32_t>(x) < static_cast<uint32_t>(FRAME_WIDTH) &&
            static_cast<uint32_t>(y) < static_cast<uint32_t>(FRAME_HEIGHT)) {
            s = y * FRAME_WIDTH + x;
        }
        color[i] = colorWordAt(colorWords, i) | ALPHA_OPAQUE;
        const uint32_t value = s <= i ? colorWordAt(colorWords, s) : previousColor[s];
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

// Sixteen pixels at a time with AVX-512 (the foundation instructions only); only for CPUs
// that have it.
void colorAndMaskAvx512(const unsigned char* colorWords, const uint16_t* depthValues,
                        const int32_t* colorCoordinates, const uint32_t* previousColor,
                        uint32_t* color, uint32_t* mask, int32_t count, int32_t s);

// The implementation convertColorAndMask runs in this build on this CPU: "AVX-512", "AVX2" or
// "SSE2".
const char* colorPassInUse();

// The depth step of a whole frame with AVX2, for as many pixels as fill whole groups of 16;
// returns how many it did. Only for CPUs that have it.
int32_t copyAndConvertDepthAvx2(const unsigned char* frame, uint16_t* depthValues,
                                uint32_t* depthPixels, int32_t count);

}  // namespace torvexa::frames

// Per-pixel conversion of the sensor's depth and colour frames into ARGB images. Pure
// functions over buffers and counts: no runtime calls, no threads, no allocation.
#pragma once

#include <cstdint>

#include "Geometry.h"

namespace torvexa::frames {

constexpr uint32_t ALPHA_OPAQUE = 0xFF000000u;
constexpr uint32_t COLOR_CHANNELS = 0x00FFFFFFu;
constexpr int32_t DEPTH_FRAME_BYTES = PIXEL_COUNT * 2;  // 614,400
constexpr int32_t COLOR_FRAME_BYTES = PIXEL_COUNT * 4;  // 1,228,800

// The grey pixel of one depth word: its high byte (distance ÷ 32 mm) inverted, so near is
// bright and far dark. A high byte of 0 (no reading) is opaque black, not white; the player
// bits never change the grey.
constexpr uint32_t greyPixel(uint16_t word) {
    const uint32_t high = word >> 8;
    return high == 0 ? ALPHA_OPAQUE : ALPHA_OPAQUE | (255u - high) * 0x010101u;
}

// Copies a locked depth frame of `sizeBytes` bytes into depthValues, which holds
// `capacityWords` words: a larger frame is cut to the buffer, a smaller one fills its start
// and leaves the rest, and a negative size copies nothing. Returns the bytes copied.
int32_t copyDepthWords(const void* bits, int32_t sizeBytes, uint16_t* depthValues,
                       int32_t capacityWords);

// depthPixels[i] = greyPixel(depthValues[i]) for i < count.
void convertDepthToGrey(const uint16_t* depthValues, uint32_t* depthPixels, int32_t count);

// The depth handler's work on one locked frame: copyDepthWords into depthValues (count words),
// then the grey image of all count words, in one pass when the frame is whole.
void copyAndConvertDepth(const void* bits, int32_t sizeBytes, uint16_t* depthValues,
                         uint32_t* depthPixels, int32_t count);

// The colour pass of one colour frame, for i from 0 to count - 1:
//   color[i] = colour word i with alpha 0xFF;
//   mask[i]  = the colour at the source position s of depth pixel i, opaque if its depth word
//              carries a player index and with alpha 0 otherwise.
// s is set by every pixel whose mapped (x, y) lies in the 640 × 480 colour image and kept by
// pixels mapped outside it, so no coordinate, however wild, reaches outside the image. Before
// the first in-range pixel s is 0, the top-left pixel of this frame. The colour at s is this
// frame's for s <= i and the previous frame's (previousColor) for s > i: exactly what a single
// pass rewriting one colour buffer in place would read.
//
// colorWords holds count 32-bit words (any alignment); color, previousColor hold
// PIXEL_COUNT pixels; colorCoordinates 2 × count entries, (x, y) per depth pixel.
void convertColorAndMask(const void* colorWords, const uint16_t* depthValues,
                         const int32_t* colorCoordinates, const uint32_t* previousColor,
                         uint32_t* color, uint32_t* mask, int32_t count);

}  // namespace torvexa::frames

// Where a depth pixel appears in the colour image. The colour camera sits beside the depth
// camera, so a point's colour position is shifted from its depth position by a parallax
// that shrinks with distance. Pure; shared by the runtime's mapping and the scene, which
// draws the colour image so that it agrees with the mapping.
#pragma once

#include <cstdint>

namespace torvexa::simulator {

constexpr int32_t FRAME_WIDTH = 640;
constexpr int32_t FRAME_HEIGHT = 480;
constexpr int32_t FRAME_PIXELS = FRAME_WIDTH * FRAME_HEIGHT;

struct ColorPixel {
    int32_t x;
    int32_t y;
};

// The colour pixel of depth pixel (x, y) at `millimetres` (0: unknown). May lie outside the
// colour image near its borders, as a real sensor's does.
ColorPixel colorPixelOfDepth(int32_t x, int32_t y, uint32_t millimetres);

// One (x, y) pair per pixel of a 640 × 480 frame of depth words (millimetres in bits 3–15).
void mapDepthFrameToColor(const uint16_t* depthWords, int32_t* outCoordinates);

}  // namespace torvexa::simulator

// Where a depth pixel appears in the colour image. The colour camera sits beside the depth
// camera, so a point's colour position is shifted from its depth position by a parallax
// that shrinks with distance. Pure; shared by the runtime's mapping and the scene, which
// draws the colour image so that it agrees with the mapping.
#pragma once

#include <cstdint>

#include "FrameFormat.h"

namespace torvexa::simulator {

// The depth camera: a pinhole with this focal length (pixels) whose axis meets the image at
// pixel (320, 240); pixel (u, v) looks along ((u - 320) / f, (240 - v) / f, 1) in skeleton
// space. The library projects joints with the same numbers.
constexpr float FOCAL_LENGTH_PX = 571.26f;
constexpr float PRINCIPAL_X = 320.0f;
constexpr float PRINCIPAL_Y = 240.0f;

// The colour camera has the same optics, beside the depth camera: a point at distance Z
// appears HORIZONTAL_PARALLAX / Z(mm) pixels further left and VERTICAL_PARALLAX / Z(mm)
// pixels further down in it, i.e. the camera sits at these offsets (metres) in skeleton space.
constexpr uint32_t HORIZONTAL_PARALLAX = 14280;
constexpr uint32_t VERTICAL_PARALLAX = 1500;
constexpr float COLOR_CAMERA_X_M = HORIZONTAL_PARALLAX / FOCAL_LENGTH_PX / 1000.0f;
constexpr float COLOR_CAMERA_Y_M = VERTICAL_PARALLAX / FOCAL_LENGTH_PX / 1000.0f;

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

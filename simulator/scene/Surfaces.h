// What the rays meet looks like: the colour of the wall, the floor and each person where a
// ray meets them, lit from above and in front and darkened by the lens towards the corners;
// the colour camera's noise; and the depth word of a hit. Pure.
#pragma once

#include <cstdint>

#include "People.h"
#include "RayCasting.h"

namespace torvexa::simulator::scene {

struct Rgb {
    double r, g, b;
};

// The columns at the image's left edge that get no reading (depth 0), as on a real sensor.
constexpr int32_t NO_READING_COLUMNS = 8;

// The depth word of a hit at column u: millimetres in bits 3–15 and the player in bits
// 0–2; 0 (no reading) in the columns at the left edge and beyond 8191 mm.
uint16_t depthWord(const Hit& hit, int32_t u, const Crowd& crowd);

// The colour of a hit at pixel (u, v) of the colour camera, y being the row's slope, before
// the sensor's noise: the surface's colour, darkened towards the corners by the lens.
Rgb surfaceColor(const Hit& hit, int32_t u, int32_t v, double y, const Crowd& crowd);

// The sensor's own noise at a pixel of a frame: the same on the three channels, -4 to 4.
constexpr int32_t NOISE_MAXIMUM = 4;
// The noise of row v of a frame, a value a pixel: mixBits(u, v, frame) % 9 - 4, with the
// row's and the frame's terms worked out once.
void noiseOfRow(int32_t v, uint32_t frameNumber, int32_t* noise);
// The word of a colour with the noise added to each channel, rounded and clamped.
uint32_t noisyWord(Rgb color, int32_t noise);

}  // namespace torvexa::simulator::scene

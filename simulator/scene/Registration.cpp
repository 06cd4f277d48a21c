#include "Registration.h"

namespace torvexa::simulator {

namespace {

// HORIZONTAL_PARALLAX is the focal length (pixels) times the 2.5 cm between the cameras, in
// pixel-millimetres: about 18 px at 0.8 m and 5 px at 3 m. The cameras are not quite level
// either (VERTICAL_PARALLAX): one or two pixels down for near points.

// Unknown depth (0) and anything nearer than the sensor's minimum are mapped as if at these
// distances, so that the shift stays bounded.
constexpr uint32_t UNKNOWN_DEPTH_AS = 4000;
constexpr uint32_t NEAREST_DEPTH = 400;

uint32_t roundedQuotient(uint32_t numerator, uint32_t denominator) {
    return (numerator + denominator / 2) / denominator;
}

}  // namespace

ColorPixel colorPixelOfDepth(int32_t x, int32_t y, uint32_t millimetres) {
    uint32_t distance = millimetres == 0 ? UNKNOWN_DEPTH_AS : millimetres;
    if (distance < NEAREST_DEPTH) distance = NEAREST_DEPTH;
    return {x - static_cast<int32_t>(roundedQuotient(HORIZONTAL_PARALLAX, distance)),
            y + static_cast<int32_t>(roundedQuotient(VERTICAL_PARALLAX, distance))};
}

namespace {

// The shift of every distance a depth word can hold (13 bits of millimetres), worked out once
// with colorPixelOfDepth: a frame's mapping is then a look-up a pixel instead of two
// divisions.
struct Shifts {
    static constexpr uint32_t DISTANCES = 1u << 13;
    int16_t left[DISTANCES];
    int16_t down[DISTANCES];

    Shifts() {
        for (uint32_t millimetres = 0; millimetres < DISTANCES; ++millimetres) {
            const ColorPixel shifted = colorPixelOfDepth(0, 0, millimetres);
            left[millimetres] = static_cast<int16_t>(-shifted.x);
            down[millimetres] = static_cast<int16_t>(shifted.y);
        }
    }
};

const Shifts& shifts() {
    static const Shifts* const table = new Shifts;  // never freed: sensors may still map
    return *table;
}

}  // namespace

void mapDepthFrameToColor(const uint16_t* depthWords, int32_t* outCoordinates) {
    const Shifts& table = shifts();
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            const int32_t pixel = y * FRAME_WIDTH + x;
            const uint32_t millimetres = depthWords[pixel] >> 3u;
            outCoordinates[2 * pixel] = x - table.left[millimetres];
            outCoordinates[2 * pixel + 1] = y + table.down[millimetres];
        }
    }
}

}  // namespace torvexa::simulator

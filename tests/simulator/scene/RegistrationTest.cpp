// The simulated sensor's depth-to-colour mapping against the parallax worked out here: a
// point Z millimetres away appears round(14280 / Z) pixels to the left and round(1500 / Z)
// pixels down in the colour image, unknown depths as at 4 m, nearer than 0.4 m as at 0.4 m.
#include <gtest/gtest.h>

#include <vector>

#include "Registration.h"

namespace torvexa::simulator {
namespace {

int32_t expectedShift(uint32_t parallax, uint32_t millimetres) {
    uint32_t z = millimetres == 0 ? 4000 : millimetres;
    if (z < 400) z = 400;
    return static_cast<int32_t>((parallax + z / 2) / z);
}

// Every distance a depth word can carry, with every player index, at every column and at
// rows across the frame.
TEST(Registration, EveryDistanceAtEveryPixelMapsByTheParallax) {
    std::vector<uint16_t> words(FRAME_PIXELS);
    for (int32_t i = 0; i < FRAME_PIXELS; ++i)
        words[i] = static_cast<uint16_t>((uint32_t(i) * 7919u) % 65536u);  // every word, spread out
    std::vector<int32_t> coordinates(2 * FRAME_PIXELS, -12345);
    mapDepthFrameToColor(words.data(), coordinates.data());
    for (int32_t i = 0; i < FRAME_PIXELS; ++i) {
        const uint32_t millimetres = words[i] >> 3;
        const int32_t x = i % FRAME_WIDTH, y = i / FRAME_WIDTH;
        ASSERT_EQ(x - expectedShift(14280, millimetres), coordinates[2 * i]) << i;
        ASSERT_EQ(y + expectedShift(1500, millimetres), coordinates[2 * i + 1]) << i;
    }
}

TEST(Registration, HandWorkedDistances) {
    struct Case {
        uint32_t millimetres;
        int32_t left, down;
    };
    // 14280 / 800 = 17.85, 1500 / 800 = 1.875; 14280 / 3000 = 4.76, 1500 / 3000 = 0.5 rounds
    // up; unknown as at 4 m; 0.1 m as at 0.4 m.
    const Case cases[] = {{800, 18, 2}, {3000, 5, 1}, {0, 4, 0}, {100, 36, 4}, {8191, 2, 0}};
    for (const Case& c : cases) {
        const ColorPixel pixel = colorPixelOfDepth(100, 200, c.millimetres);
        EXPECT_EQ(100 - c.left, pixel.x) << c.millimetres;
        EXPECT_EQ(200 + c.down, pixel.y) << c.millimetres;
    }
}

}  // namespace
}  // namespace torvexa::simulator

// Prints one digest of the conversions' output bits for fixed pseudo-random inputs: the
// projection of many points (special values among them) and the image conversions of a few
// frames. Every build, host and both Windows builds under Wine, must print the same digest.
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Fnv1a.h"
#include "ImageConversion.h"
#include "SkeletonProjection.h"

namespace {

using namespace torvexa;

// One generator, started from a constant, feeds two stages in turn: points are projected to the
// depth image, then three frames pass through the depth and colour conversions. Each stage chains
// the raw bytes of its results into its own running hash, so a mismatch tells which stage differs.
// Both stages draw from the same sequence, so an added or removed draw in the first changes the
// second's digest too.
struct Digest {
    uint64_t value = testing::FNV1A_OFFSET_BASIS;
    void add(const void* data, size_t bytes) { value = testing::fnv1a(data, bytes, value); }
};

// Xorshift generator: the state must never be 0, which would repeat for ever.
struct Random {
    uint32_t state = 2463534242u;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // The 24 bits kept fit a float exactly, so nothing rounds up to 1.
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }  // [0, 1)
};

float specialOr(Random& random, float value) {
    static const float specials[] = {0.0f,  -0.0f,  FLT_EPSILON, 2 * FLT_EPSILON, 1e-30f,
                                     1e30f, -1e30f, FLT_MAX,     FLT_MIN,         1e-40f};
    return random.next() % 50 == 0 ? specials[random.next() % 10] : value;
}

}  // namespace

int main() {
    Random random;
    Digest projection;
    for (int i = 0; i < 200000; ++i) {
        // Braces fix the order of the draws as x, y, z; function arguments could be evaluated in
        // another order by another compiler.
        runtime::SkeletonPoint point{specialOr(random, random.unit() * 6 - 3),
                                     specialOr(random, random.unit() * 4 - 2),
                                     specialOr(random, random.unit() * 10 - 1), 1.0f};
        int32_t column, row;
        uint16_t depth;
        frames::projectToDepthImage(point, &column, &row, &depth);
        const float normalised[2] = {static_cast<float>(column) / 320.0f,
                                     static_cast<float>(row) / 240.0f};
        projection.add(&column, 4);
        projection.add(&row, 4);
        projection.add(&depth, 2);
        projection.add(normalised, sizeof normalised);
    }

    Digest images;
    std::vector<uint16_t> frame(PIXEL_COUNT), depthValues(PIXEL_COUNT);
    std::vector<uint32_t> colorFrame(PIXEL_COUNT), grey(PIXEL_COUNT);
    std::vector<uint32_t> previous(PIXEL_COUNT, 0), color(PIXEL_COUNT), mask(PIXEL_COUNT);
    std::vector<int32_t> coordinates(2 * PIXEL_COUNT);
    for (int f = 0; f < 3; ++f) {
        int32_t dx = 0;
        for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
            frame[i] = static_cast<uint16_t>(random.next());
            colorFrame[i] = random.next();
            // The shift holds for about 16 pixels on average, giving runs of neighbouring sources.
            if (random.next() % 16 == 0) dx = static_cast<int32_t>(random.next() % 61) - 30;
            const bool wild = random.next() % 100 == 0;
            coordinates[2 * i] = wild ? static_cast<int32_t>(random.next()) : i % 640 + dx;
            // The row moves by -1 to 2: dx = -30 gives 2 - 1 = 1. Edge rows can therefore leave
            // the image.
            coordinates[2 * i + 1] = i / 640 + (dx & 3) - 1;
        }
        // Must run first: it fills depthValues, whose player bits the mask needs.
        frames::copyAndConvertDepth(frame.data(), frames::DEPTH_FRAME_BYTES, depthValues.data(),
                                    grey.data(), PIXEL_COUNT);
        frames::convertColorAndMask(colorFrame.data(), depthValues.data(), coordinates.data(),
                                    previous.data(), color.data(), mask.data(), PIXEL_COUNT);
        images.add(grey.data(), grey.size() * 4);
        images.add(color.data(), color.size() * 4);
        images.add(mask.data(), mask.size() * 4);
        // Mask sources after the current pixel read the preceding frame's colours.
        previous = color;
    }
    std::printf("projection digest %016llx\nimage digest %016llx\n",
                static_cast<unsigned long long>(projection.value),
                static_cast<unsigned long long>(images.value));
    return 0;
}

// The image conversions against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "ColorPass.h"
#include "ImageConversion.h"

namespace torvexa::frames {
namespace {

struct GreyCase {
    uint16_t word;
    uint32_t pixel;
};

// High byte 0 and 255 are both black; the player bits (0-2) never change the grey.
const GreyCase GREY_CASES[] = {
    {0x0000, 0xFF000000}, {0x00FF, 0xFF000000}, {0x0100, 0xFFFEFEFE}, {0x0107, 0xFFFEFEFE},
    {0x1F40, 0xFFE0E0E0}, {0x8000, 0xFF7F7F7F}, {0xFEFF, 0xFF010101}, {0xFF00, 0xFF000000},
    {0xFFFF, 0xFF000000}, {0x0F03, 0xFFF0F0F0}, {0x7FFF, 0xFF808080},
};

// Every case at every position of each vector width's blocks and of the scalar tail (the
// count is not a multiple of 8 or 16), so every code path meets every value: the grey image
// alone, and the handler's step on a whole frame (which keeps the words as well).
TEST(DepthToGrey, EveryWordAtEveryPosition) {
    const int32_t count = 16 * 2 + 8 + 5;
    for (const bool wholeFrame : {false, true}) {
        SCOPED_TRACE(wholeFrame ? "copyAndConvertDepth" : "convertDepthToGrey");
        for (const auto& c : GREY_CASES) {
            for (int32_t position = 0; position < count; ++position) {
                std::vector<uint16_t> words(count, 0x8000);
                words[position] = c.word;
                std::vector<uint16_t> kept(count + 1, 0x1234);
                std::vector<uint32_t> pixels(count + 1, 0xDEADBEEF);
                if (wholeFrame) {
                    copyAndConvertDepth(words.data(), 2 * count, kept.data(), pixels.data(), count);
                    ASSERT_EQ(c.word, kept[position]);
                    ASSERT_EQ(0x1234, kept[count]) << "no word kept past count";
                } else {
                    convertDepthToGrey(words.data(), pixels.data(), count);
                }
                ASSERT_EQ(c.pixel, pixels[position]) << std::hex << c.word << " at " << position;
                ASSERT_EQ(0xFF7F7F7Fu, pixels[position == 0 ? 1 : 0]);
                ASSERT_EQ(0xDEADBEEFu, pixels[count]) << "nothing written past count";
            }
        }
    }
}

TEST(CopyDepthWords, CutsLargeFramesAndCopiesNothingForNegativeSizes) {
    const std::vector<uint16_t> frame = {1, 2, 3, 4, 5, 6};
    struct Case {
        int32_t size;
        int32_t copied;
        std::vector<uint16_t> after;
    };
    const Case cases[] = {
        {12, 8, {1, 2, 3, 4}},                // larger than the buffer: cut
        {8, 8, {1, 2, 3, 4}},                 // exactly one frame
        {4, 4, {1, 2, 0x9999, 0x9999}},       // smaller: the rest keeps what it held
        {3, 3, {1, 0x9902, 0x9999, 0x9999}},  // odd size: the copy is byte-exact
        {0, 0, {0x9999, 0x9999, 0x9999, 0x9999}},
        {-8, 0, {0x9999, 0x9999, 0x9999, 0x9999}},
        {INT_MIN, 0, {0x9999, 0x9999, 0x9999, 0x9999}},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> values(4, 0x9999);
        EXPECT_EQ(c.copied, copyDepthWords(frame.data(), c.size, values.data(), 4)) << c.size;
        EXPECT_EQ(c.after, values) << c.size;
    }
}

// The handler's depth step on a frame of `size` bytes for 16 pixels: the words the frame
// holds are kept and drawn, the words past a short frame keep what they held (and are drawn
// too), and nothing is read past the frame's size. Sizes are in bytes: 30 bytes are 15 words.
TEST(CopyAndConvertDepth, KeepsAndDrawsTheFramesWordsOnly) {
    const int32_t count = 16;
    std::vector<uint16_t> frame(count + 4);
    for (int32_t i = 0; i < count + 4; ++i)
        frame[i] = static_cast<uint16_t>(0x0100 * (i + 1));  // grey 0xFE - i
    struct Case {
        int32_t size;
        int32_t wordsFromFrame;
    };
    const Case cases[] = {{32, 16}, {40, 16}, {31, 15}, {30, 15}, {17, 8},
                          {16, 8},  {2, 1},   {0, 0},   {-2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint16_t> values(count + 1, 0x8000);
        std::vector<uint32_t> pixels(count + 1, 0xDEADBEEF);
        copyAndConvertDepth(frame.data(), c.size, values.data(), pixels.data(), count);
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t word =
                i < c.wordsFromFrame ? static_cast<uint16_t>(0x0100 * (i + 1)) : uint16_t{0x8000};
            const uint32_t grey = i < c.wordsFromFrame ? 0xFE - static_cast<uint32_t>(i) : 0x7F;
            ASSERT_EQ(word, values[i]) << i;
            ASSERT_EQ(0xFF000000u | grey * 0x010101u, pixels[i]) << i;
        }
        EXPECT_EQ(0x8000, values[count]) << "nothing copied past count";
        EXPECT_EQ(0xDEADBEEFu, pixels[count]) << "nothing drawn past count";
    }
}

// A colour pass over the first few pixels of full-size buffers.
struct ColorPass {
    std::vector<uint32_t> frame;       // colour words of this frame
    std::vector<uint16_t> depth;       // depth words (player in bits 0-2)
    std::vector<int32_t> coordinates;  // (x, y) per depth pixel
    std::vector<uint32_t> previous = std::vector<uint32_t>(PIXEL_COUNT, 0);
    std::vector<uint32_t> color = std::vector<uint32_t>(PIXEL_COUNT, 0xDEADBEEF);
    std::vector<uint32_t> mask = std::vector<uint32_t>(PIXEL_COUNT, 0xDEADBEEF);

    void run() {
        convertColorAndMask(frame.data(), depth.data(), coordinates.data(), previous.data(),
                            color.data(), mask.data(), static_cast<int32_t>(frame.size()));
    }
};

TEST(ColorAndMask, ColourKeepsItsChannelsAndBecomesOpaque) {
    ColorPass pass;
    pass.frame = {0x00123456, 0x80123456, 0xFF000000, 0x00FFFFFF, 0x7F010203};
    pass.depth.assign(5, 0);
    pass.coordinates.assign(10, 0);
    pass.run();
    EXPECT_EQ((std::vector<uint32_t>{0xFF123456, 0xFF123456, 0xFF000000, 0xFFFFFFFF, 0xFF010203}),
              std::vector<uint32_t>(pass.color.begin(), pass.color.begin() + 5));
    EXPECT_EQ(0xDEADBEEFu, pass.color[5]) << "nothing written past count";
}

// Every player index 1-7 makes the mask opaque; index 0 keeps the channels with alpha 0. The
// distance bits play no part.
TEST(ColorAndMask, PlayerBitsDecideTheAlpha) {
    ColorPass pass;
    pass.frame.assign(9, 0x00123456);
    pass.depth = {0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0xFFF8};
    pass.coordinates.assign(18, 0);  // every pixel maps to (0, 0)
    pass.run();
    EXPECT_EQ((std::vector<uint32_t>{0x00123456, 0xFF123456, 0xFF123456, 0xFF123456, 0xFF123456,
                                     0xFF123456, 0xFF123456, 0xFF123456, 0x00123456}),
              std::vector<uint32_t>(pass.mask.begin(), pass.mask.begin() + 9));
}

// Mapped positions: in range they become the source; out of range (any bound, either sign,
// the extremes of int32) the latest in-range source is repeated. Before the first in-range
// pixel the source is pixel 0 of this frame. A source after i reads the previous frame.
TEST(ColorAndMask, SourcePositionRules) {
    const int32_t last = PIXEL_COUNT - 1;
    ColorPass pass;
    pass.frame = {0x000000A0, 0x000000A1, 0x000000A2, 0x000000A3, 0x000000A4,
                  0x000000A5, 0x000000A6, 0x000000A7, 0x000000A8, 0x000000A9};
    pass.depth.assign(10, 0x0001);  // all players: the mask shows the source colour, opaque
    pass.previous[last] = 0x00BBBBBB;
    pass.previous[FRAME_WIDTH + 1] = 0x00CCCCCC;
    pass.coordinates = {
        -1,      0,        // 0: out of range before any in-range pixel -> source 0 (this frame)
        2,       0,        // 1: source 2 > 1 -> previous frame's pixel 2, still 0
        1,       0,        // 2: source 1 <= 2 -> this frame's pixel 1
        640,     0,        // 3: x out of range -> repeats source 1
        0,       480,      // 4: y out of range -> repeats source 1
        639,     479,      // 5: the last pixel, after i -> previous frame's
        0,       -1,       // 6: repeats the last pixel
        INT_MIN, INT_MAX,  // 7: repeats the last pixel
        8,       0,        // 8: source = i -> the colour just written for i
        1,       1,        // 9: source 641 > 9 -> previous frame
    };
    pass.run();
    EXPECT_EQ((std::vector<uint32_t>{0xFF0000A0, 0xFF000000, 0xFF0000A1, 0xFF0000A1, 0xFF0000A1,
                                     0xFFBBBBBB, 0xFFBBBBBB, 0xFFBBBBBB, 0xFF0000A8, 0xFFCCCCCC}),
              std::vector<uint32_t>(pass.mask.begin(), pass.mask.begin() + 10));
}

// In the first colour frame a source after i reads the cleared buffer: black, opaque with a
// player and fully transparent without.
TEST(ColorAndMask, FirstFrameSourceAfterIReadsClearedPixels) {
    ColorPass pass;
    pass.frame = {0x00111111, 0x00222222};
    pass.depth = {0x0002, 0x0000};
    pass.coordinates = {5, 0, 6, 0};
    pass.run();
    EXPECT_EQ(0xFF000000u, pass.mask[0]);
    EXPECT_EQ(0x00000000u, pass.mask[1]);
}

// The frame's words may start at any address.
TEST(ColorAndMask, ReadsUnalignedFrames) {
    std::vector<unsigned char> bytes(4 * 9 + 1);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    std::vector<uint16_t> depth(9, 0);
    std::vector<int32_t> coordinates(18, 0);
    std::vector<uint32_t> previous(PIXEL_COUNT, 0), color(PIXEL_COUNT), mask(PIXEL_COUNT);
    convertColorAndMask(bytes.data() + 1, depth.data(), coordinates.data(), previous.data(),
                        color.data(), mask.data(), 9);
    EXPECT_EQ(0xFF030201u, color[0]);
    EXPECT_EQ(0xFF232221u, color[8]);
}

}  // namespace
}  // namespace torvexa::frames

namespace torvexa::frames {
namespace {

// The colour pass written the obvious way, as one pass rewriting one colour buffer in place.
void referenceColorPass(const std::vector<uint32_t>& frame, const std::vector<uint16_t>& depth,
                        const std::vector<int32_t>& coordinates, std::vector<uint32_t>& color,
                        std::vector<uint32_t>& mask) {
    int32_t s = 0;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        color[i] = frame[i] | 0xFF000000u;
        const int32_t x = coordinates[2 * i], y = coordinates[2 * i + 1];
        if (x >= 0 && x < 640 && y >= 0 && y < 480) s = y * 640 + x;
        mask[i] = (depth[i] & 7) ? color[s] | 0xFF000000u : color[s] & 0x00FFFFFFu;
    }
}

// Whole frames of random content against the reference, through the dispatching entry point
// and through each mask implementation: runs of positions before and after i (the vector
// paths' single loads), jittered positions (their gathers and fallbacks), positions outside
// the image of every kind, and players on most pixels.
TEST(ColorAndMask, WholeFramesMatchTheSinglePassReference) {
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<uint32_t> frame(PIXEL_COUNT), previous(PIXEL_COUNT);
    std::vector<uint16_t> depth(PIXEL_COUNT);
    std::vector<int32_t> coordinates(2 * PIXEL_COUNT);
    // Runs of pixels shifted alike (as a surface at one distance maps), some jittered, some
    // leaving the image in every direction.
    int32_t runLeft = 0, dx = 0, dy = 0;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        frame[i] = next();
        previous[i] = next() | 0xFF000000u;
        depth[i] = static_cast<uint16_t>(next() >> 16);
        if (runLeft-- <= 0) {
            runLeft = static_cast<int32_t>(next() % 40);
            dx = static_cast<int32_t>(next() % 41) - 20;
            dy = static_cast<int32_t>(next() % 9) - 4;
        }
        const uint32_t kind = next() % 64;
        const int32_t jitter = kind == 3 ? static_cast<int32_t>(next() % 5) - 2 : 0;
        const int32_t x = i % 640 + dx + jitter;
        const int32_t y = i / 640 + dy;
        coordinates[2 * i] = kind == 0 ? static_cast<int32_t>(next()) : x;
        coordinates[2 * i + 1] = kind == 1 ? -1 : kind == 2 ? 480 : y;
    }
    std::vector<uint32_t> expectedColor(previous), expectedMask(PIXEL_COUNT);
    referenceColorPass(frame, depth, coordinates, expectedColor, expectedMask);

    std::vector<uint32_t> color(PIXEL_COUNT), mask(PIXEL_COUNT);
    convertColorAndMask(frame.data(), depth.data(), coordinates.data(), previous.data(),
                        color.data(), mask.data(), PIXEL_COUNT);
    EXPECT_EQ(expectedColor, color);
    EXPECT_EQ(expectedMask, mask);

    using Pass = void (*)(const unsigned char*, const uint16_t*, const int32_t*, const uint32_t*,
                          uint32_t*, uint32_t*, int32_t, int32_t);
    const Pass scalar = [](const unsigned char* words, const uint16_t* d, const int32_t* c,
                           const uint32_t* p, uint32_t* col, uint32_t* m, int32_t n,
                           int32_t s) { colorAndMaskScalar(words, d, c, p, col, m, 0, n, s); };
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = __builtin_cpu_supports("avx512f");
    for (const auto& [name, pass] : {std::pair<const char*, Pass>{"scalar", scalar},
                                     {"sse2", colorAndMaskSse2},
                                     {"avx2", avx2 ? colorAndMaskAvx2 : nullptr},
                                     {"avx512", avx512 ? colorAndMaskAvx512 : nullptr}}) {
        if (pass == nullptr) continue;  // not on this CPU
        SCOPED_TRACE(name);
        std::vector<uint32_t> passColor(PIXEL_COUNT), passMask(PIXEL_COUNT);
        pass(reinterpret_cast<const unsigned char*>(frame.data()), depth.data(), coordinates.data(),
             previous.data(), passColor.data(), passMask.data(), PIXEL_COUNT, 0);
        EXPECT_EQ(expectedColor, passColor);
        EXPECT_EQ(expectedMask, passMask);
    }
}

}  // namespace
}  // namespace torvexa::frames

namespace torvexa::frames {
namespace {

// The kinds of mapping a sensor produces, and a few it should not, each made from a frame's
// depth: the vector paths read a group of eight with one load, two loads or gathers, and
// carry the latest in-range position over holes, so each kind drives them differently.
enum class Mapping {
    Identity,
    SidewaysOne,            // every pixel 1 px to the left
    SidewaysSeven,          // 7 px
    SidewaysByDepth,        // 1-7 px, changing along the row as the distance does
    SensorRegistration,     // left by depth and 0-2 rows down (positions after i: the
                            // previous frame's)
    ScaledUp,               // 5 % larger about the centre: pixels skipped
    ScaledDown,             // 5 % smaller: pixels repeated
    JitterX,                // sideways by depth, then ±1 px at every pixel
    JitterXY,               // and ±1 row
    Holes5,                 // sideways by depth, 5 % of pixels outside the image, scattered
    Holes15,
    Holes30,
    HoleRuns,               // runs of 1-24 pixels outside (shadows), between runs inside
    HolesAndJitter,         // 15 % holes over x and y jitter
    AroundThePixel,         // -2 to +2 px about the pixel itself: groups on both sides of i
    Mirrored,               // x -> 639 - x: descending runs
    Anywhere,               // any position in the image
};

struct MappingCase {
    Mapping kind;
    const char* name;
};

const MappingCase MAPPING_CASES[] = {
    {Mapping::Identity, "identity"},
    {Mapping::SidewaysOne, "1 px sideways"},
    {Mapping::SidewaysSeven, "7 px sideways"},
    {Mapping::SidewaysByDepth, "1-7 px sideways by depth"},
    {Mapping::SensorRegistration, "the sensor's registration"},
    {Mapping::ScaledUp, "5 % larger"},
    {Mapping::ScaledDown, "5 % smaller"},
    {Mapping::JitterX, "x jitter"},
    {Mapping::JitterXY, "x and y jitter"},
    {Mapping::Holes5, "5 % holes"},
    {Mapping::Holes15, "15 % holes"},
    {Mapping::Holes30, "30 % holes"},
    {Mapping::HoleRuns, "runs of holes"},
    {Mapping::HolesAndJitter, "holes and jitter"},
    {Mapping::AroundThePixel, "around the pixel itself"},
    {Mapping::Mirrored, "mirrored"},
    {Mapping::Anywhere, "anywhere"},
};

struct Lcg {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    int32_t below(int32_t n) { return static_cast<int32_t>((next() >> 8) % static_cast<uint32_t>(n)); }
};

// A position outside the image, of a different form each time: each bound, either sign, the
// extremes of int32.
void outside(Lcg& random, int32_t& x, int32_t& y) {
    static const int32_t forms[][2] = {{-1, -1}, {640, 10},      {10, 480},      {-1, 200},
                                       {300, -1}, {INT_MIN, 5}, {5, INT_MAX},   {INT_MAX, INT_MIN},
                                       {639, 480}, {640, 479}};
    const auto& form = forms[random.below(10)];
    x = form[0];
    y = form[1];
}

std::vector<int32_t> mappingOf(Mapping kind, const std::vector<uint16_t>& depth, uint32_t seed) {
    Lcg random{seed};
    std::vector<int32_t> coordinates(2 * PIXEL_COUNT);
    int32_t runLeft = 0;
    bool runOutside = false;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        const int32_t x = i % 640, y = i / 640;
        // 1-7 px by the depth word's distance, as a colour camera 2.5 cm beside the depth one.
        const int32_t byDepth = 1 + (depth[i] >> 3) % 7;
        int32_t cx = x, cy = y;
        switch (kind) {
            case Mapping::Identity: break;
            case Mapping::SidewaysOne: cx = x - 1; break;
            case Mapping::SidewaysSeven: cx = x - 7; break;
            case Mapping::SidewaysByDepth: cx = x - byDepth; break;
            case Mapping::SensorRegistration:
                cx = x - byDepth;
                cy = y + (depth[i] >> 3) % 3;
                break;
            case Mapping::ScaledUp:
                cx = 320 + (x - 320) * 105 / 100;
                cy = 240 + (y - 240) * 105 / 100;
                break;
            case Mapping::ScaledDown:
                cx = 320 + (x - 320) * 95 / 100;
                cy = 240 + (y - 240) * 95 / 100;
                break;
            case Mapping::JitterX: cx = x - byDepth + random.below(3) - 1; break;
            case Mapping::JitterXY:
            case Mapping::HolesAndJitter:
                cx = x - byDepth + random.below(3) - 1;
                cy = y + random.below(3) - 1;
                break;
            case Mapping::AroundThePixel: cx = x + random.below(5) - 2; break;
            case Mapping::Mirrored: cx = 639 - x; break;
            case Mapping::Anywhere:
                cx = random.below(640);
                cy = random.below(480);
                break;
            default: cx = x - byDepth; break;  // the holes' pixels between their holes
        }
        const int32_t holePercent = kind == Mapping::Holes5                                 ? 5
                                    : kind == Mapping::Holes15 || kind == Mapping::HolesAndJitter ? 15
                                    : kind == Mapping::Holes30                              ? 30
                                                                                            : 0;
        bool hole = holePercent > 0 && random.below(100) < holePercent;
        if (kind == Mapping::HoleRuns) {
            if (runLeft-- <= 0) {
                runOutside = !runOutside;
                runLeft = random.below(24) + (runOutside ? 0 : 8);
            }
            hole = runOutside;
        }
        if (hole) outside(random, cx, cy);
        coordinates[2 * i] = cx;
        coordinates[2 * i + 1] = cy;
    }
    return coordinates;
}

// The colour pass written the obvious way for `count` pixels: one buffer, holding the previous
// frame, rewritten in place.
void referencePass(const std::vector<uint32_t>& frame, const std::vector<uint16_t>& depth,
                   const std::vector<int32_t>& coordinates, const std::vector<uint32_t>& previous,
                   int32_t count, std::vector<uint32_t>& color, std::vector<uint32_t>& mask) {
    std::vector<uint32_t> buffer(previous);
    int32_t s = 0;
    for (int32_t i = 0; i < count; ++i) {
        buffer[i] = frame[i] | 0xFF000000u;
        color[i] = buffer[i];
        const int32_t x = coordinates[2 * i], y = coordinates[2 * i + 1];
        if (x >= 0 && x < 640 && y >= 0 && y < 480) s = y * 640 + x;
        mask[i] = (depth[i] & 7) ? buffer[s] | 0xFF000000u : buffer[s] & 0x00FFFFFFu;
    }
}

using PassFunction = void (*)(const unsigned char*, const uint16_t*, const int32_t*,
                              const uint32_t*, uint32_t*, uint32_t*, int32_t, int32_t);

// Every kind, through the entry point and each implementation the CPU can run, for a whole
// frame and for a count that ends within a group (the frame's words end there too, so a
// read past them shows under AddressSanitizer), against the reference.
TEST(ColorAndMask, EveryKindOfMappingMatchesTheReference) {
    const PassFunction dispatch = [](const unsigned char* words, const uint16_t* d,
                                     const int32_t* c, const uint32_t* p, uint32_t* col,
                                     uint32_t* m, int32_t n, int32_t) {
        convertColorAndMask(words, d, c, p, col, m, n);
    };
    const PassFunction scalar = [](const unsigned char* words, const uint16_t* d, const int32_t* c,
                                   const uint32_t* p, uint32_t* col, uint32_t* m, int32_t n,
                                   int32_t s) { colorAndMaskScalar(words, d, c, p, col, m, 0, n, s); };
    const bool avx2 = __builtin_cpu_supports("avx2");
    const std::pair<const char*, PassFunction> passes[] = {
        {"convertColorAndMask", dispatch},
        {"scalar", scalar},
        {"sse2", colorAndMaskSse2},
        {"avx2", avx2 ? colorAndMaskAvx2 : nullptr},
        {"avx512", __builtin_cpu_supports("avx512f") ? colorAndMaskAvx512 : nullptr},
    };
    Lcg random{777};
    std::vector<uint16_t> depth(PIXEL_COUNT);
    std::vector<uint32_t> frameWords(PIXEL_COUNT), previous(PIXEL_COUNT);
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        // Surfaces at one distance for a while, as in a room; players on some.
        if (i % 37 == 0 || random.below(29) == 0) depth[i] = static_cast<uint16_t>(random.next() >> 16);
        else depth[i] = depth[i - 1];
        frameWords[i] = random.next();
        previous[i] = random.next() | 0xFF000000u;
    }
    for (const MappingCase& mapping : MAPPING_CASES) {
        SCOPED_TRACE(mapping.name);
        const std::vector<int32_t> coordinates =
            mappingOf(mapping.kind, depth, 1000 + static_cast<uint32_t>(mapping.kind));
        for (const int32_t count : {PIXEL_COUNT, PIXEL_COUNT - 13}) {
            SCOPED_TRACE(count);
            const std::vector<uint32_t> frame(frameWords.begin(), frameWords.begin() + count);
            std::vector<uint32_t> expectedColor(PIXEL_COUNT, 0x5A5A5A5Au),
                expectedMask(PIXEL_COUNT, 0xA5A5A5A5u);
            referencePass(frameWords, depth, coordinates, previous, count, expectedColor,
                          expectedMask);
            for (const auto& [name, pass] : passes) {
                if (pass == nullptr) continue;  // not on this CPU
                SCOPED_TRACE(name);
                std::vector<uint32_t> color(PIXEL_COUNT, 0x5A5A5A5Au),
                    mask(PIXEL_COUNT, 0xA5A5A5A5u);
                pass(reinterpret_cast<const unsigned char*>(frame.data()), depth.data(),
                     coordinates.data(), previous.data(), color.data(), mask.data(), count, 0);
                ASSERT_EQ(expectedColor, color);
                for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
                    ASSERT_EQ(expectedMask[i], mask[i])
                        << "pixel " << i << " mapped to (" << coordinates[2 * i] << ", "
                        << coordinates[2 * i + 1] << ")";
                }
            }
        }
    }
}


// A frame shorter than the image holds only `count` words, and the vector paths read windows
// of consecutive words around a group's positions: near the frame's end such a window must
// stop at its last word. Each pixel maps to i - d or i - d - 1 by turns (jittered, so no group
// is a run of consecutive positions), for every d that puts the last groups' windows at and
// about the frame's end; the frame is its own allocation, so a word read past it shows under
// AddressSanitizer.
TEST(ColorAndMask, ShortFramesAreReadOnlyWithinTheirWords) {
    const std::pair<const char*, PassFunction> passes[] = {
        {"sse2", colorAndMaskSse2},
        {"avx2", __builtin_cpu_supports("avx2") ? colorAndMaskAvx2 : nullptr},
        {"avx512", __builtin_cpu_supports("avx512f") ? colorAndMaskAvx512 : nullptr},
    };
    Lcg random{99};
    std::vector<uint32_t> frameWords(PIXEL_COUNT), previous(PIXEL_COUNT);
    std::vector<uint16_t> depth(PIXEL_COUNT);
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        frameWords[i] = random.next();
        previous[i] = random.next() | 0xFF000000u;
        depth[i] = static_cast<uint16_t>(random.next() >> 16);
    }
    std::vector<int32_t> coordinates(2 * PIXEL_COUNT);
    std::vector<uint32_t> color(PIXEL_COUNT), mask(PIXEL_COUNT);
    for (const int32_t count : {3 * FRAME_WIDTH + 5, 3 * FRAME_WIDTH + 16, 3 * FRAME_WIDTH + 31}) {
        const std::vector<uint32_t> frame(frameWords.begin(), frameWords.begin() + count);
        for (int32_t d = 0; d <= 40; ++d) {
            SCOPED_TRACE(testing::Message() << "count " << count << ", " << d << " px back");
            // Every position is in the image and at or before its pixel: this frame's colour.
            std::vector<uint32_t> expectedMask(count);
            for (int32_t i = 0; i < count; ++i) {
                const int32_t source = std::max(0, i - d - (i & 1));
                coordinates[2 * i] = source % FRAME_WIDTH;
                coordinates[2 * i + 1] = source / FRAME_WIDTH;
                expectedMask[i] = (depth[i] & 7) != 0 ? frameWords[source] | 0xFF000000u
                                                      : frameWords[source] & 0x00FFFFFFu;
            }
            for (const auto& [name, pass] : passes) {
                if (pass == nullptr) continue;  // not on this CPU
                SCOPED_TRACE(name);
                pass(reinterpret_cast<const unsigned char*>(frame.data()), depth.data(),
                     coordinates.data(), previous.data(), color.data(), mask.data(), count, 0);
                ASSERT_TRUE(std::equal(expectedMask.begin(), expectedMask.end(), mask.begin()));
            }
        }
    }
}

}  // namespace
}  // namespace torvexa::frames

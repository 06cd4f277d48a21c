// The frame handlers against the simulated runtime, frame by frame (no worker thread: the
// test calls the handlers), including a runtime that misbehaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Frames.h"
#include "ImageConversion.h"
#include "ScriptedKernel.h"
#include "SensorContext.h"
#include "SimulatorControl.h"
#include "TestSupport.h"

namespace torvexa {
namespace {

using testing::CapturedStdout;
using testing::configureSimulator;
using testing::simulatorLog;

constexpr uint32_t DEPTH = 1, COLOR = 2, SKELETON = 4;

constexpr uint32_t COLOR_MARKER = 0x11111111u, DEPTH_MARKER = 0x22222222u,
                   MASK_MARKER = 0x33333333u;
constexpr float TABLE_MARKER = 6.0f;

// A started context on manual frames, with every buffer filled with a marker so that a
// handler that changes nothing can be told from one that writes.
SensorContext* startedContext(const std::string& settings) {
    configureSimulator("frameRate=manual;" + settings);
    scripted::script() = {};
    CapturedStdout quiet;
    auto* context = new SensorContext;  // holds a sensor: never freed, like the library's
    testing::publishImages(context->frameStore, [](Image image, int32_t) {
        return image == Image::color   ? COLOR_MARKER
               : image == Image::depth ? DEPTH_MARKER
                                       : MASK_MARKER;
    });
    std::fill_n(context->depthValues.get(), PIXEL_COUNT, uint16_t{0x4444});
    std::fill_n(context->colorCoordinates.get(), 2 * PIXEL_COUNT, 0x55555555);
    float table[JOINT_TABLE_SIZE];
    std::fill_n(table, JOINT_TABLE_SIZE, TABLE_MARKER);
    context->frameStore.publishJointTable(table);
    return context;
}

std::vector<uint32_t> published(SensorContext* context, Image image) {
    return testing::publishedImage(context->frameStore, image);
}

template <typename T>
std::vector<T> copyOf(const T* data, size_t count) {
    return std::vector<T>(data, data + count);
}

template <typename T>
bool allEqual(const T* data, size_t count, T value) {
    return std::all_of(data, data + count, [value](T v) { return v == value; });
}

template <typename T>
bool allEqual(const std::vector<T>& values, T value) {
    return allEqual(values.data(), values.size(), value);
}

// The grey pixel of a depth word, worked out from its definition: 255 minus the distance
// in units of 32 mm, black where the high byte is 0.
uint32_t expectedGrey(uint16_t word) {
    const uint32_t units = word / 256u;
    if (units == 0) return 0xFF000000u;
    const uint32_t g = 255u - units;
    return 0xFF000000u + (g << 16) + (g << 8) + g;
}

uint32_t colorWord(const std::vector<unsigned char>& frame, int32_t i) {
    uint32_t word;
    std::memcpy(&word, frame.data() + 4 * i, 4);
    return word;
}

std::vector<unsigned char> renderFrame(uint32_t stream, uint32_t frameNumber, int32_t bytes) {
    std::vector<unsigned char> frame(static_cast<size_t>(bytes));
    EXPECT_EQ(bytes, simulatorRenderFrame(stream, frameNumber, frame.data(), bytes));
    return frame;
}

// A depth frame, then a colour frame: the buffers hold exactly what the two frames give.
TEST(FrameHandlers, ConvertTheSimulatedFramesWhole) {
    SensorContext* context = startedContext("");
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
    context->processDepthFrame();
    context->processColorFrame();

    const auto depth = renderFrame(0, 1, frames::DEPTH_FRAME_BYTES);
    const auto color = renderFrame(1, 1, frames::COLOR_FRAME_BYTES);
    std::vector<uint16_t> words(PIXEL_COUNT);
    std::memcpy(words.data(), depth.data(), depth.size());
    EXPECT_EQ(words, copyOf(context->depthValues.get(), PIXEL_COUNT));
    const auto depthPixels = published(context, Image::depth);
    const auto colorPixels = published(context, Image::color);
    const auto maskPixels = published(context, Image::mask);
    int players = 0;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        ASSERT_EQ(expectedGrey(words[i]), depthPixels[i]) << i;
        ASSERT_EQ(colorWord(color, i) | 0xFF000000u, colorPixels[i]) << i;
        // Opaque exactly where the depth word carries a player.
        ASSERT_EQ((words[i] & 7) != 0, (maskPixels[i] >> 24) == 0xFF) << i;
        ASSERT_TRUE((maskPixels[i] >> 24) == 0xFF || (maskPixels[i] >> 24) == 0);
        players += (words[i] & 7) != 0;
    }
    EXPECT_GT(players, 1000) << "the scene has people in it";
    EXPECT_LT(players, PIXEL_COUNT / 2);
}

struct FaultCase {
    const char* name;
    const char* settings;
    uint32_t stream;     // the stream to deliver and handle
    bool buffersChange;  // whether the handler's buffers take the frame
    bool mapped;         // whether the depth handler asks for the mapping
};

// Whatever the runtime does wrong, a fetched frame is unlocked and handed back, and a frame
// without usable data leaves every buffer as it was.
TEST(FrameHandlers, MisbehavingRuntime) {
    const FaultCase cases[] = {
        {"depth pitch 0", "depth.pitch=0", DEPTH, false, false},
        {"depth lock fails, leaving garbage", "depth.lock=fail", DEPTH, false, false},
        {"colour pitch 0", "color.pitch=0", COLOR, false, false},
        {"colour lock fails, leaving garbage", "color.lock=fail", COLOR, false, false},
        {"colour frame too short", "color.size=1228796", COLOR, false, false},
        {"colour frame of negative size", "color.size=-4", COLOR, false, false},
        {"colour frame longer than an image", "color.size=1300000", COLOR, true, false},
        {"depth frame longer than the buffer", "depth.size=700000", DEPTH, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SensorContext* context = startedContext(c.settings);
        ASSERT_EQ(0, simulatorDeliver(0, c.stream));
        simulatorClearCallLog();
        if (c.stream == DEPTH) {
            context->processDepthFrame();
        } else {
            context->processColorFrame();
        }
        const std::string name = c.stream == DEPTH ? "depth" : "color";
        const std::vector<std::string> log = simulatorLog();
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ("getNextImageFrame 0 " + name + " 0 -> 0x00000000", log.front());
        EXPECT_EQ("releaseImageFrame 0 " + name + " -> 0x00000000", log.back());
        EXPECT_EQ("unlockFrame 0 " + name + " 0 -> 0x00000000", log[log.size() - 2]);
        EXPECT_EQ(c.mapped, log.size() == 5u) << "mapping asked for";
        if (c.stream == DEPTH) {
            EXPECT_EQ(!c.buffersChange, allEqual(published(context, Image::depth), DEPTH_MARKER));
            EXPECT_EQ(!c.buffersChange,
                      allEqual(context->depthValues.get(), PIXEL_COUNT, uint16_t{0x4444}));
        } else {
            EXPECT_EQ(!c.buffersChange, allEqual(published(context, Image::color), COLOR_MARKER));
            EXPECT_EQ(!c.buffersChange, allEqual(published(context, Image::mask), MASK_MARKER));
        }
    }
}

// A short depth frame fills the start of depthValues; the rest keeps the previous words and
// is drawn as well. A negative size copies nothing but still draws and maps.
TEST(FrameHandlers, ShortDepthFramesFillTheirStart) {
    for (const int32_t size : {1000, -8}) {
        SCOPED_TRACE(size);
        SensorContext* context = startedContext("depth.size=" + std::to_string(size));
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
        context->processDepthFrame();
        const auto depth = renderFrame(0, 1, frames::DEPTH_FRAME_BYTES);
        const int32_t copied = std::max(size, 0) / 2;
        std::vector<uint16_t> expected(PIXEL_COUNT, 0x4444);
        std::memcpy(expected.data(), depth.data(), static_cast<size_t>(copied) * 2);
        EXPECT_EQ(expected, copyOf(context->depthValues.get(), PIXEL_COUNT));
        const auto depthPixels = published(context, Image::depth);
        for (int32_t i = 0; i < PIXEL_COUNT; ++i)
            ASSERT_EQ(expectedGrey(expected[i]), depthPixels[i]) << i;
        // The simulator maps every pixel, so no pair keeps the marker.
        const int32_t* pairs = context->colorCoordinates.get();
        EXPECT_EQ(pairs + 2 * PIXEL_COUNT, std::find(pairs, pairs + 2 * PIXEL_COUNT, 0x55555555))
            << "the mapping was asked for all pixels";
    }
}

// Failed fetches: no other runtime call, and nothing changes.
TEST(FrameHandlers, FailedFetchesChangeNothing) {
    SensorContext* context =
        startedContext("depth.fetch=fail;color.fetch=fail;skeleton.fetch=fail");
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR | SKELETON));
    simulatorClearCallLog();
    context->processDepthFrame();
    context->processColorFrame();
    context->processSkeletonFrame();
    EXPECT_EQ((std::vector<std::string>{"getNextImageFrame 0 depth 0 -> 0x80004005",
                                        "getNextImageFrame 0 color 0 -> 0x80004005",
                                        "getNextSkeletonFrame 0 0 -> 0x80004005"}),
              simulatorLog());
    EXPECT_TRUE(allEqual(published(context, Image::depth), DEPTH_MARKER));
    EXPECT_TRUE(allEqual(published(context, Image::color), COLOR_MARKER));
    EXPECT_TRUE(allEqual(published(context, Image::mask), MASK_MARKER));
    EXPECT_TRUE(allEqual(testing::publishedJointTable(context->frameStore), TABLE_MARKER));
}

// Coordinates of any value never reach outside the colour image (the sanitizer builds would
// report it) and the mask still takes its alpha from the player bits.
TEST(FrameHandlers, WildMappingStaysInsideTheImage) {
    SensorContext* context = startedContext("mapping=wild");
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
    context->processDepthFrame();
    context->processColorFrame();
    const auto maskPixels = published(context, Image::mask);
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        ASSERT_EQ((context->depthValues[i] & 7) != 0, (maskPixels[i] >> 24) == 0xFF) << i;
    }
}

// The mask of a colour frame takes this frame's colour where the source position has been
// converted already (s <= i) and the previous colour frame's beyond it, worked out here from
// the two frames as the runtime delivered them.
TEST(FrameHandlers, MaskReadsThePreviousColourFrameAheadOfThePass) {
    SensorContext* context = startedContext("");
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
    context->processDepthFrame();
    context->processColorFrame();
    ASSERT_EQ(0, simulatorDeliver(0, COLOR));
    context->processColorFrame();

    const auto previous = renderFrame(1, 1, frames::COLOR_FRAME_BYTES);
    const auto current = renderFrame(1, 2, frames::COLOR_FRAME_BYTES);
    const int32_t* pairs = context->colorCoordinates.get();
    const uint16_t* words = context->depthValues.get();
    const auto mask = published(context, Image::mask);
    int32_t s = 0;
    int ahead = 0, differing = 0;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        const int32_t x = pairs[2 * i], y = pairs[2 * i + 1];
        if (x >= 0 && x < FRAME_WIDTH && y >= 0 && y < FRAME_HEIGHT) s = y * FRAME_WIDTH + x;
        const uint32_t colour =
            (s <= i ? colorWord(current, s) : colorWord(previous, s)) & 0xFFFFFFu;
        const uint32_t alpha = (words[i] & 7) != 0 ? 0xFF000000u : 0u;
        ASSERT_EQ(colour | alpha, mask[i]) << i << " from " << s;
        if (s > i) {
            ++ahead;
            differing += colorWord(current, s) != colorWord(previous, s);
        }
    }
    EXPECT_GT(ahead, 1000) << "the scene maps pixels ahead of the pass";
    EXPECT_GT(differing, 100) << "the two frames differ where the mask reads ahead";
}

// A skeleton frame rewrites all 630 values: each row is the projection of the runtime's
// point, worked out here in double precision (to within one grid cell), and its codes.
TEST(FrameHandlers, SkeletonFrameRewritesTheWholeTable) {
    SensorContext* context = startedContext("");
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | SKELETON));
    context->processSkeletonFrame();

    runtime::SkeletonFrame frame;
    ASSERT_EQ(int32_t(sizeof frame), simulatorRenderFrame(2, 1, &frame, sizeof frame));
    const auto table = testing::publishedJointTable(context->frameStore);
    int tracked = 0;
    for (int slot = 0; slot < SKELETON_COUNT; ++slot) {
        const runtime::SkeletonRecord& record = frame.skeletons[slot];
        tracked += record.trackingState == 2;
        for (int row = 0; row < JOINT_ROWS; ++row) {
            SCOPED_TRACE(::testing::Message() << "slot " << slot << " row " << row);
            const bool position = row == JOINT_COUNT;
            const runtime::SkeletonPoint p =
                position ? record.position : record.jointPositions[row];
            const float* values = &table[(slot * JOINT_ROWS + row) * JOINT_COLUMNS];
            if (p.z > 1e-6f) {
                const double column = std::floor(p.x * 285.63 / p.z + 160.5);
                const double gridRow = std::floor(120.5 - p.y * 285.63 / p.z);
                EXPECT_NEAR(column, values[0] * 320.0, 1.0);
                EXPECT_NEAR(gridRow, values[1] * 240.0, 1.0);
                EXPECT_NEAR(std::fmod(std::floor(p.z * 1000.0) * 8, 65536.0), values[2], 8.0);
            } else {
                EXPECT_EQ(0.0f, values[0]);
                EXPECT_EQ(0.0f, values[1]);
                EXPECT_EQ(0.0f, values[2]);
            }
            EXPECT_EQ(float(position ? record.trackingState : record.jointStates[row]), values[3]);
            EXPECT_EQ(position ? float(record.trackingId) : 0.0f, values[4]);
        }
    }
    EXPECT_GE(tracked, 1) << "the scene has a tracked skeleton";
}

}  // namespace
}  // namespace torvexa

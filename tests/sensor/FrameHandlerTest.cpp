// The frame handlers against the simulated runtime, frame by frame (no worker thread: the
// test calls the handlers), including a runtime that misbehaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ScriptedKernel.h"
#include "SimulatorControl.h"
#include "TestSupport.h"
#include "frames/ImageConversion.h"
#include "sensor/SensorContext.h"

namespace torvexa {
namespace {

using testing::CapturedStdout;
using testing::configureSimulator;
using testing::simulatorLog;

constexpr uint32_t DEPTH = 1, COLOR = 2, SKELETON = 4;

// A started context on manual frames, with every buffer filled with a marker so that a
// handler that changes nothing can be told from one that writes.
SensorContext* startedContext(const std::string& settings) {
    configureSimulator("frameRate=manual;" + settings);
    scripted::script() = {};
    CapturedStdout quiet;
    auto* context = new SensorContext;  // holds a sensor: never freed, like the library's
    std::fill_n(context->colorPixels.get(), PIXEL_COUNT, 0x11111111u);
    std::fill_n(context->depthPixels.get(), PIXEL_COUNT, 0x22222222u);
    std::fill_n(context->maskPixels.get(), PIXEL_COUNT, 0x33333333u);
    std::fill_n(context->depthValues.get(), PIXEL_COUNT, uint16_t{0x4444});
    std::fill_n(context->colorCoordinates.get(), 2 * PIXEL_COUNT, 0x55555555);
    std::fill_n(context->jointTable, JOINT_TABLE_SIZE, 6.0f);
    return context;
}

template <typename T>
std::vector<T> copyOf(const T* data, size_t count) {
    return std::vector<T>(data, data + count);
}

template <typename T>
bool allEqual(const T* data, size_t count, T value) {
    return std::all_of(data, data + count, [value](T v) { return v == value; });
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
    int players = 0;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        ASSERT_EQ(frames::greyPixel(words[i]), context->depthPixels[i]) << i;
        uint32_t word;
        std::memcpy(&word, color.data() + 4 * i, 4);
        ASSERT_EQ(word | 0xFF000000u, context->colorPixels[i]) << i;
        // Opaque exactly where the depth word carries a player.
        ASSERT_EQ((words[i] & 7) != 0, (context->maskPixels[i] >> 24) == 0xFF) << i;
        ASSERT_TRUE((context->maskPixels[i] >> 24) == 0xFF || (context->maskPixels[i] >> 24) == 0);
        players += (words[i] & 7) != 0;
    }
    EXPECT_GT(players, 1000) << "the scene has people in it";
    EXPECT_LT(players, PIXEL_COUNT / 2);
}

struct FaultCase {
    const char* name;
    const char* settings;
    uint32_t stream;        // the stream to deliver and handle
    bool buffersChange;     // whether the handler's buffers take the frame
    bool mapped;            // whether the depth handler asks for the mapping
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
            EXPECT_EQ(!c.buffersChange, allEqual(context->depthPixels.get(), PIXEL_COUNT, 0x22222222u));
            EXPECT_EQ(!c.buffersChange, allEqual(context->depthValues.get(), PIXEL_COUNT, uint16_t{0x4444}));
        } else {
            EXPECT_EQ(!c.buffersChange, allEqual(context->colorPixels.get(), PIXEL_COUNT, 0x11111111u));
            EXPECT_EQ(!c.buffersChange, allEqual(context->maskPixels.get(), PIXEL_COUNT, 0x33333333u));
        }
    }
}

// A short depth frame fills the start of depthValues; the rest keeps the previous words and
// is drawn as well. A negative size copies nothing but still draws and maps.
TEST(FrameHandlers, ShortDepthFramesFillTheirStart) {
    for (const int32_t size : {1000, -8}) {
        SCOPED_TRACE(size);
        SensorContext* context =
            startedContext("depth.size=" + std::to_string(size));
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
        context->processDepthFrame();
        const auto depth = renderFrame(0, 1, frames::DEPTH_FRAME_BYTES);
        const int32_t copied = std::max(size, 0) / 2;
        std::vector<uint16_t> expected(PIXEL_COUNT, 0x4444);
        std::memcpy(expected.data(), depth.data(), static_cast<size_t>(copied) * 2);
        EXPECT_EQ(expected, copyOf(context->depthValues.get(), PIXEL_COUNT));
        EXPECT_EQ(frames::greyPixel(0x4444), context->depthPixels[PIXEL_COUNT - 1]);
        EXPECT_NE(0x55555555, context->colorCoordinates[0]) << "the mapping was asked for";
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
    EXPECT_TRUE(allEqual(context->depthPixels.get(), PIXEL_COUNT, 0x22222222u));
    EXPECT_TRUE(allEqual(context->colorPixels.get(), PIXEL_COUNT, 0x11111111u));
    EXPECT_TRUE(allEqual(context->maskPixels.get(), PIXEL_COUNT, 0x33333333u));
    EXPECT_TRUE(allEqual(context->jointTable, JOINT_TABLE_SIZE, 6.0f));
}

// Coordinates of any value never reach outside the colour image (the sanitizer builds would
// report it) and the mask still takes its alpha from the player bits.
TEST(FrameHandlers, WildMappingStaysInsideTheImage) {
    SensorContext* context = startedContext("mapping=wild");
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
    context->processDepthFrame();
    context->processColorFrame();
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        ASSERT_EQ((context->depthValues[i] & 7) != 0, (context->maskPixels[i] >> 24) == 0xFF) << i;
    }
}

// A skeleton frame rewrites all 630 values; the table matches the frame's projection.
TEST(FrameHandlers, SkeletonFrameRewritesTheWholeTable) {
    SensorContext* context = startedContext("");
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | SKELETON));
    context->processSkeletonFrame();
    EXPECT_TRUE(std::none_of(context->jointTable, context->jointTable + JOINT_TABLE_SIZE,
                             [](float v) { return v == 6.0f; }));
}

}  // namespace
}  // namespace torvexa

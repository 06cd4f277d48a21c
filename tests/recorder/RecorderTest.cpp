// The recording runtime between a caller and the simulated runtime: the caller gets exactly
// what the simulated runtime hands out, and the recording holds exactly that, frame by
// frame, worked out from the simulator's own rendering of the same frame numbers.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "HostKernel.h"
#include "KinectRuntime.h"
#include "RecordingReader.h"

extern "C" {
int32_t recorderStart(const char* path);
void recorderStop();
int32_t recorderFigures(uint64_t* out, int32_t count);
}

namespace torvexa::recording {
namespace {

using ConfigureFn = int32_t (*)(const char*);
using DeliverFn = int32_t (*)(int32_t, uint32_t);
using RenderFn = int32_t (*)(uint32_t, uint32_t, void*, int32_t);

struct Simulator {
    ConfigureFn configure;
    DeliverFn deliver;
    RenderFn render;
};

// The simulated runtime the recorder loaded (the same object: dlopen of its path).
const Simulator& simulator() {
    static const Simulator loaded = [] {
        void* module = dlopen(TORVEXA_SIMULATED_RUNTIME, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(nullptr, module) << dlerror();
        return Simulator{reinterpret_cast<ConfigureFn>(dlsym(module, "simulatorConfigure")),
                         reinterpret_cast<DeliverFn>(dlsym(module, "simulatorDeliver")),
                         reinterpret_cast<RenderFn>(dlsym(module, "simulatorRenderFrame"))};
    }();
    return loaded;
}

std::vector<uint8_t> rendered(uint32_t stream, uint32_t frameNumber, int32_t bytes) {
    std::vector<uint8_t> frame(static_cast<size_t>(bytes));
    EXPECT_EQ(bytes, simulator().render(stream, frameNumber, frame.data(), bytes));
    return frame;
}

TEST(RecordingRuntime, RecordsExactlyWhatTheCallerReceives) {
    setenv("TORVEXA_RECORDER", "runtime=" TORVEXA_SIMULATED_RUNTIME, 1);
    ASSERT_EQ(0, simulator().configure("frameRate=manual"));
    const std::string file = "recorder-test-" + std::to_string(getpid()) + ".tvx";
    ASSERT_EQ(0, recorderStart(file.c_str()));

    int32_t count = 0;
    ASSERT_EQ(0, getSensorCount(&count));
    ASSERT_EQ(1, count);
    runtime::Sensor* sensor = nullptr;
    ASSERT_EQ(0, createSensorByIndex(0, &sensor));
    ASSERT_EQ(0, sensor->getStatus());
    ASSERT_EQ(0, sensor->initialize(0xB));
    HostHandle events[3] = {hostCreateEvent(1, 0), hostCreateEvent(1, 0), hostCreateEvent(1, 0)};
    runtime::Handle color = nullptr, depth = nullptr;
    ASSERT_EQ(0, sensor->openImageStream(1, 2, 0, 2, events[1], &color));
    ASSERT_EQ(0, sensor->openImageStream(0, 2, 0, 2, events[0], &depth));
    ASSERT_EQ(0, sensor->enableSkeletonTracking(events[2], 0));

    constexpr uint32_t FRAMES = 3;
    std::vector<int32_t> coordinates(2 * 307200);
    for (uint32_t k = 1; k <= FRAMES; ++k) {
        ASSERT_EQ(0, simulator().deliver(0, 7));
        for (runtime::Handle stream : {depth, color}) {
            runtime::ImageFrame frame{};
            ASSERT_EQ(0, sensor->getNextImageFrame(stream, 0, &frame));
            runtime::LockedFrame locked{};
            ASSERT_EQ(0, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0));
            // The caller sees the simulated runtime's frame, untouched.
            const auto expected = rendered(stream == depth ? 0 : 1, k, locked.size);
            ASSERT_EQ(0, std::memcmp(expected.data(), locked.bits, expected.size()));
            if (stream == depth) {
                sensor->mapDepthToColorCoordinates(
                    2, 2, 307200, static_cast<uint16_t*>(locked.bits), 614400, coordinates.data());
            }
            frame.frameBuffer->unlockFrame(0);
            ASSERT_EQ(0, sensor->releaseImageFrame(stream, &frame));
        }
        runtime::SkeletonFrame skeleton;
        ASSERT_EQ(0, sensor->getNextSkeletonFrame(0, &skeleton));
        ASSERT_EQ(0, sensor->smoothSkeletonFrame(&skeleton, nullptr));
        EXPECT_EQ(static_cast<int32_t>(runtime::STATUS_NO_FRAME_READY),
                  sensor->getNextSkeletonFrame(0, &skeleton));
    }
    recorderStop();
    uint64_t figures[11] = {};
    EXPECT_EQ(0, recorderFigures(figures, 11)) << "stopped";
    EXPECT_EQ(FRAMES, figures[static_cast<int>(Kind::depthFrame)]);
    EXPECT_EQ(FRAMES, figures[static_cast<int>(Kind::colorFrame)]);
    EXPECT_EQ(0u, figures[8]) << "nothing dropped";
    sensor->release();

    FileSource source(file);
    RecordingReader reader(source, file);
    ASSERT_TRUE(reader.open()) << reader.error();
    std::map<Kind, uint32_t> seen;
    Chunk chunk;
    while (reader.next(chunk) == RecordingReader::Next::chunk) {
        if (chunk.kind == Kind::status) continue;
        const uint32_t k = ++seen[chunk.kind];
        SCOPED_TRACE(std::string(kindName(chunk.kind)) + " " + std::to_string(k));
        EXPECT_EQ(k, chunk.frameNumber);
        std::vector<uint8_t> expected;
        if (chunk.kind == Kind::depthFrame || chunk.kind == Kind::colorFrame) {
            const bool isDepth = chunk.kind == Kind::depthFrame;
            const auto frame = rendered(isDepth ? 0 : 1, k, isDepth ? 614400 : 1228800);
            const ImageRecord record = imageRecordAt(chunk.payload.data());
            EXPECT_EQ(0, record.lockStatus);
            EXPECT_EQ(isDepth ? 1280 : 2560, record.pitch);
            EXPECT_EQ(static_cast<uint32_t>(frame.size()), record.lockedBytes);
            EXPECT_TRUE(
                std::equal(frame.begin(), frame.end(), chunk.payload.begin() + IMAGE_RECORD_BYTES));
        } else if (chunk.kind == Kind::mapping) {
            EXPECT_EQ(2 * 307200 * 4u, chunk.payload.size());
        } else {
            expected = rendered(2, k, 2664);
            EXPECT_TRUE(expected == chunk.payload) << "skeleton frame as the caller got it";
        }
    }
    EXPECT_EQ(RecordingReader::Next::end, reader.next(chunk)) << reader.error();
    for (Kind kind : {Kind::depthFrame, Kind::colorFrame, Kind::mapping, Kind::skeletonFetched,
                      Kind::skeletonSmoothed}) {
        EXPECT_EQ(FRAMES, seen[kind]) << kindName(kind);
    }
    std::remove(file.c_str());
}

}  // namespace
}  // namespace torvexa::recording

// The recording runtime between a caller and the simulated runtime, both loaded by their paths
// as a program loads them: the caller gets exactly what the simulated runtime hands out, and
// the recording holds exactly that, frame by frame, worked out from the simulator's own
// rendering of the same frame numbers. The same source runs on the host and, under Wine, in
// both Windows builds.
//
// The runtime underneath is chosen once a process, so every test runs in a process of its own
// (gtest_discover_tests on the host, one --gtest_filter a test under Wine).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Events.h"
#include "Files.h"
#include "Kinect10Exports.h"
#include "KinectRuntime.h"
#include "Process.h"
#include "RecordingReader.h"

namespace torvexa::recorder::test {
namespace {

using recording::Kind;

std::vector<uint8_t> rendered(const Kinect10& simulator, uint32_t stream, uint32_t frameNumber,
                              int32_t bytes) {
    std::vector<uint8_t> frame(static_cast<size_t>(bytes));
    EXPECT_EQ(bytes, simulator.renderFrame(stream, frameNumber, frame.data(), bytes));
    return frame;
}

TEST(RecordingRuntime, RecordsExactlyWhatTheCallerReceives) {
    os::setEnvironmentVariable("TORVEXA_RECORDER", "runtime=" + simulatedRuntimePath());
    const Kinect10 recorder = Kinect10::load(recordingRuntimePath());
    ASSERT_NE(nullptr, recorder.library) << recorder.error;
    ASSERT_TRUE(recorder.isRuntime() && recorder.isRecorder() && recorder.isSimulator());
    // The very module the recording runtime loaded, for the frames to expect.
    const Kinect10 simulator = Kinect10::load(simulatedRuntimePath());
    ASSERT_TRUE(simulator.isSimulator()) << simulator.error;

    // The simulator is driven through the recording runtime's forwarded control functions.
    ASSERT_EQ(0, recorder.configure("frameRate=manual"));
    const std::string file = "recorder-test-" + std::to_string(os::processId()) + ".tvx";
    ASSERT_EQ(0, recorder.start(file.c_str()));

    int32_t count = 0;
    ASSERT_EQ(0, recorder.getSensorCount(&count));
    ASSERT_EQ(1, count);
    runtime::Sensor* sensor = nullptr;
    ASSERT_EQ(0, recorder.createSensorByIndex(0, &sensor));
    ASSERT_EQ(0, sensor->getStatus());
    ASSERT_EQ(0, sensor->initialize(0xB));
    const runtime::Handle events[3] = {os::createEvent(true), os::createEvent(true),
                                       os::createEvent(true)};
    runtime::Handle color = nullptr, depth = nullptr;
    ASSERT_EQ(0, sensor->openImageStream(1, 2, 0, 2, events[1], &color));
    ASSERT_EQ(0, sensor->openImageStream(0, 2, 0, 2, events[0], &depth));
    ASSERT_EQ(0, sensor->enableSkeletonTracking(events[2], 0));

    constexpr uint32_t FRAMES = 3;
    std::vector<int32_t> coordinates(2 * 307200);
    for (uint32_t k = 1; k <= FRAMES; ++k) {
        ASSERT_EQ(0, recorder.deliver(0, 7));
        for (runtime::Handle stream : {depth, color}) {
            runtime::ImageFrame frame{};
            ASSERT_EQ(0, sensor->getNextImageFrame(stream, 0, &frame));
            runtime::LockedFrame locked{};
            ASSERT_EQ(0, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0));
            // The caller sees the simulated runtime's frame, untouched.
            const auto expected = rendered(simulator, stream == depth ? 0 : 1, k, locked.size);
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
    recorder.stop();
    uint64_t figures[recording::KIND_COUNT + 3] = {};
    EXPECT_EQ(0, recorder.figures(figures, recording::KIND_COUNT + 3)) << "stopped";
    EXPECT_EQ(FRAMES, figures[static_cast<int>(Kind::depthFrame)]);
    EXPECT_EQ(FRAMES, figures[static_cast<int>(Kind::colorFrame)]);
    EXPECT_EQ(0u, figures[recording::KIND_COUNT]) << "nothing dropped";
    sensor->release();

    recording::FileSource source(file);
    recording::RecordingReader reader(source, file);
    ASSERT_TRUE(reader.open()) << reader.error();
    // The header names the runtime recorded by its version: for the simulated runtime, in
    // every build, the version it simulates (by default 1.8.0.0), not its file's.
    const uint16_t* version = reader.header().runtimeVersion;
    EXPECT_EQ(TORVEXA_SIMULATOR_VERSION,
              std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
                  std::to_string(version[2]) + "." + std::to_string(version[3]));
    std::map<Kind, uint32_t> seen;
    recording::Chunk chunk;
    while (reader.next(chunk) == recording::RecordingReader::Next::chunk) {
        if (chunk.kind == Kind::status) continue;
        const uint32_t k = ++seen[chunk.kind];
        SCOPED_TRACE(std::string(recording::kindName(chunk.kind)) + " " + std::to_string(k));
        EXPECT_EQ(k, chunk.frameNumber);
        if (chunk.kind == Kind::depthFrame || chunk.kind == Kind::colorFrame) {
            const bool isDepth = chunk.kind == Kind::depthFrame;
            const auto frame = rendered(simulator, isDepth ? 0 : 1, k, isDepth ? 614400 : 1228800);
            const recording::ImageRecord record = recording::imageRecordAt(chunk.payload.data());
            EXPECT_EQ(0, record.lockStatus);
            EXPECT_EQ(isDepth ? 1280 : 2560, record.pitch);
            EXPECT_EQ(static_cast<uint32_t>(frame.size()), record.lockedBytes);
            EXPECT_TRUE(std::equal(frame.begin(), frame.end(),
                                   chunk.payload.begin() + recording::IMAGE_RECORD_BYTES));
        } else if (chunk.kind == Kind::mapping) {
            EXPECT_EQ(2 * 307200 * 4u, chunk.payload.size());
        } else {
            EXPECT_TRUE(rendered(simulator, 2, k, 2664) == chunk.payload)
                << "skeleton frame as the caller got it";
        }
    }
    EXPECT_EQ(recording::RecordingReader::Next::end, reader.next(chunk)) << reader.error();
    for (Kind kind : {Kind::depthFrame, Kind::colorFrame, Kind::mapping, Kind::skeletonFetched,
                      Kind::skeletonSmoothed}) {
        EXPECT_EQ(FRAMES, seen[kind]) << recording::kindName(kind);
    }
    std::remove(file.c_str());
}

// A module that is no sensor runtime, though it may export functions at ordinals 5 and 6
// (version.dll does; calling them as the runtime's crashed a 32-bit process), is refused
// before anything of it is called: the runtime's two functions then fail as with no runtime
// at all, and the recording holds their statuses, so that playback shows what the live
// session showed.
TEST(RecordingRuntime, RefusesAModuleThatIsNoSensorRuntime) {
    const std::string system = os::systemFolder();
    const std::string other = system.empty() ? besideProgram(os::libraryFileName("hostkernel"))
                                             : system + "\\version.dll";
    ASSERT_NE(nullptr, os::loadModule(other).handle) << other << " loads";
    os::setEnvironmentVariable("TORVEXA_RECORDER", "runtime=" + other);
    const Kinect10 recorder = Kinect10::load(recordingRuntimePath());
    ASSERT_TRUE(recorder.isRuntime() && recorder.isRecorder()) << recorder.error;
    const std::string file =
        besideProgram("recorder-refused-" + std::to_string(os::processId()) + ".tvx");
    ASSERT_EQ(0, recorder.start(file.c_str()));
    int32_t count = -1;
    runtime::Sensor* sensor = nullptr;
    const runtime::Status notFound = static_cast<runtime::Status>(0x8007007Eu);
    EXPECT_EQ(notFound, recorder.getSensorCount(&count));
    EXPECT_EQ(-1, count) << "nothing was called";
    EXPECT_EQ(notFound, recorder.createSensorByIndex(0, &sensor));
    EXPECT_EQ(nullptr, sensor);
    recorder.stop();

    recording::FileSource source(file);
    recording::RecordingReader reader(source, file);
    ASSERT_TRUE(reader.open()) << reader.error();
    std::vector<std::string> statuses;
    recording::Chunk chunk;
    while (reader.next(chunk) == recording::RecordingReader::Next::chunk) {
        ASSERT_EQ(Kind::status, chunk.kind);
        const recording::StatusRecord record = recording::statusRecordAt(chunk.payload.data());
        statuses.push_back(std::to_string(record.call) + " " + std::to_string(record.sensorIndex) +
                           " " + std::to_string(static_cast<uint32_t>(record.status)));
    }
    // getSensorCount (1) and createSensorByIndex (2) of index 0, each 0x8007007E.
    EXPECT_EQ((std::vector<std::string>{"1 -1 2147942526", "2 0 2147942526"}), statuses);
    os::removeFile(file);
}

// recorderUseRuntime wins over the setting, takes any path a user may have (a folder named
// outside the Windows code page), and is fixed from the first runtime call on; the simulator's
// control functions reach the runtime chosen; a recording is written under such a name too,
// and read back.
TEST(RecordingRuntime, LoadsTheRuntimeChosenBeforeItsFirstCallFromAnyPath) {
    os::setEnvironmentVariable("TORVEXA_RECORDER",
                               "runtime=" + besideProgram("no-such-folder/Kinect10"));
    const std::string folder = "recorder-test-\xc3\xa9\xd0\xb6\xe6\xb0\xb4/";
    ASSERT_TRUE(os::makeFolder(besideProgram(folder)));
    const std::string chosenPath = besideProgram(folder + TORVEXA_SIMULATED_RUNTIME);
    ASSERT_TRUE(os::copyFile(simulatedRuntimePath(), chosenPath));

    const Kinect10 recorder = Kinect10::load(recordingRuntimePath());
    ASSERT_TRUE(recorder.isRuntime() && recorder.isRecorder() && recorder.isSimulator())
        << recorder.error;
    ASSERT_EQ(0, recorder.useRuntime(chosenPath.c_str()));
    const Kinect10 chosen = Kinect10::load(chosenPath);
    ASSERT_TRUE(chosen.isRuntime() && chosen.isSimulator()) << chosen.error;
    // Three sensors only where the test says so: the build's own simulated runtime has one.
    ASSERT_EQ(0, chosen.configure("sensors=3;frameRate=manual"));
    int32_t count = 0;
    ASSERT_EQ(0, recorder.getSensorCount(&count));
    EXPECT_EQ(3, count) << "not the chosen runtime's sensors";
    EXPECT_EQ(-1, recorder.useRuntime(simulatedRuntimePath().c_str())) << "chosen again";

    EXPECT_EQ(0, recorder.configure("sensors=2;frameRate=manual"));
    ASSERT_EQ(0, chosen.getSensorCount(&count));
    EXPECT_EQ(2, count) << "simulatorConfigure did not reach the chosen runtime";
    recorder.clearCallLog();
    ASSERT_EQ(0, chosen.getSensorCount(&count));
    const char* const line = "getSensorCount -> 0x00000000\n";
    char log[256] = {};
    EXPECT_EQ(static_cast<int32_t>(std::strlen(line)), recorder.callLog(log, sizeof log));
    EXPECT_STREQ(line, log) << "simulatorClearCallLog or simulatorCallLog";
    std::vector<uint8_t> frame(614400), expected(614400);
    EXPECT_EQ(614400, recorder.renderFrame(0, 4, frame.data(), 614400));
    EXPECT_EQ(614400, chosen.renderFrame(0, 4, expected.data(), 614400));
    EXPECT_TRUE(frame == expected) << "simulatorRenderFrame";
    uint32_t latencies[4];
    EXPECT_EQ(0, recorder.latencies(0, 0, latencies, 4)) << "no frames handed out yet";

    const std::string file = besideProgram(folder + "session-\xc3\xa9\xd0\xb6.tvx");
    os::removeFile(file);
    ASSERT_EQ(0, recorder.start(file.c_str()));
    recorder.stop();
    EXPECT_GT(os::fileSize(file), static_cast<int64_t>(recording::FILE_HEADER_BYTES)) << file;
    // and read back from there, as playback and torvexa-recording read it.
    recording::FileSource source(file);
    ASSERT_EQ("", source.error());
    recording::RecordingReader reader(source, file);
    ASSERT_TRUE(reader.open()) << reader.error();
    recording::Chunk chunk;
    while (reader.next(chunk) == recording::RecordingReader::Next::chunk) {
    }
    EXPECT_TRUE(reader.hadIndex()) << reader.error();
    os::removeFile(file);
}

}  // namespace
}  // namespace torvexa::recorder::test

// A recording played by the simulated runtime, with the recording runtime in between: what it
// records of a caller that makes the calls the session made must be that session again, chunk
// for chunk. The session is written here with what the live simulator never hands out (a
// view area, frame flags, success statuses other than 0, each kind of failed fetch, a
// smoothing that moves the joints, four frames held at once), so that every value the
// recording runtime forwards is one it could get wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Events.h"
#include "Files.h"
#include "Kinect10Exports.h"
#include "KinectRuntime.h"
#include "Process.h"
#include "RecordingReader.h"
#include "RecordingWriter.h"

namespace torvexa::recorder::test {
namespace {

using recording::Call;
using recording::Kind;
using runtime::Status;

constexpr int32_t PIXELS = runtime::RESOLUTION_640x480_WIDTH * runtime::RESOLUTION_640x480_HEIGHT;
constexpr uint32_t DEPTH = 1, COLOR = 2, SKELETON = 4;  // simulatorDeliver's stream bits

// Successes other than 0, and failures that are not the "no frame ready" of an empty stream,
// a different one for each stream.
constexpr Status S_FALSE = 1;
constexpr Status DEPTH_FETCH_FAILED = static_cast<Status>(0x83010005u);
constexpr Status COLOR_FETCH_FAILED = static_cast<Status>(0x8007001Fu);
constexpr Status SKELETON_FETCH_FAILED = static_cast<Status>(0x80004005u);
constexpr Status OPEN_DEPTH = S_FALSE;
constexpr Status OPEN_COLOR = 0;
constexpr Status MAPPING = S_FALSE;
constexpr Status SMOOTHING = S_FALSE;

// The depth frames the caller holds all at once, as recorded: their numbers and fetch
// statuses.
constexpr uint32_t HELD = 4;
constexpr uint32_t DEPTH_NUMBERS[HELD] = {11, 12, 13, 14};
constexpr Status DEPTH_FETCHES[HELD] = {0, S_FALSE, 0, 0};
constexpr uint32_t COLOR_NUMBER = 21;
constexpr uint32_t SKELETON_NUMBER = 31;

struct Entry {
    Kind kind;
    uint32_t frameNumber;
    int64_t timeStamp;
    std::vector<uint8_t> payload;
};

Entry status(Call call, Status value, int32_t index, Kind stream = Kind{0}) {
    const auto bytes = recording::statusPayload(call, value, index, stream);
    return {Kind::status, 0, 0, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

// An image frame as fetched and locked: its record (with a view area and frame flags of its
// own in every word) and its bytes, which differ from frame to frame.
Entry image(Kind kind, uint32_t number, Status fetchStatus) {
    const bool depth = kind == Kind::depthFrame;
    const int32_t bytes = PIXELS * (depth ? 2 : 4);
    recording::ImageRecord record;
    record.fetchStatus = fetchStatus;
    record.lockStatus = 0;
    record.pitch = depth ? 1280 : 2560;
    record.size = bytes;
    record.imageType =
        depth ? runtime::IMAGE_TYPE_DEPTH_WITH_PLAYER_INDEX : runtime::IMAGE_TYPE_COLOR;
    record.resolution = runtime::RESOLUTION_640x480;
    record.frameFlags = 0x30000 + number;
    record.viewArea[0] = 100 + static_cast<int32_t>(number);
    record.viewArea[1] = -200 - static_cast<int32_t>(number);
    record.viewArea[2] = 300 + static_cast<int32_t>(number);
    record.lockedBytes = static_cast<uint32_t>(bytes);
    std::vector<uint8_t> payload(recording::IMAGE_RECORD_BYTES + bytes);
    recording::putImageRecord(record, payload.data());
    for (int32_t i = 0; i < bytes; ++i)
        payload[recording::IMAGE_RECORD_BYTES + i] = static_cast<uint8_t>(i * 7 + number * 13);
    return {kind, number, 1000 * int64_t{number} + 7, std::move(payload)};
}

// The mapping of a depth frame: pixel i to (i % 640 + number, i / 640 - 3).
Entry mapping(uint32_t number) {
    std::vector<uint8_t> payload(8 * size_t{PIXELS});
    for (int32_t i = 0; i < PIXELS; ++i) {
        recording::put32(&payload[8 * i], static_cast<uint32_t>(i % 640 + int32_t(number)));
        recording::put32(&payload[8 * i + 4], static_cast<uint32_t>(i / 640 - 3));
    }
    return {Kind::mapping, number, 0, std::move(payload)};
}

// A skeleton frame with one tracked person; `moved` shifts every joint as smoothing does.
runtime::SkeletonFrame skeletonFrame(float moved) {
    runtime::SkeletonFrame frame;
    std::memset(&frame, 0, sizeof frame);
    frame.timeStamp = 31007;
    frame.frameNumber = SKELETON_NUMBER;
    frame.flags = 0x4;
    const float plane[4] = {0.0f, 0.99f, 0.1f, -1.25f};
    std::memcpy(frame.floorPlane, plane, sizeof plane);
    runtime::SkeletonRecord& person = frame.skeletons[2];
    person.trackingState = 2;
    person.trackingId = 77;
    person.position = {0.25f + moved, 0.5f, 2.5f, 1.0f};
    for (int j = 0; j < runtime::JOINT_COUNT; ++j) {
        person.jointPositions[j] = {0.01f * j + moved, 0.05f * j - moved, 2.5f + 0.002f * j, 1.0f};
        person.jointStates[j] = 2;
    }
    return frame;
}

Entry skeleton(Kind kind, const runtime::SkeletonFrame& frame) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&frame);
    return {kind, frame.frameNumber, frame.timeStamp,
            std::vector<uint8_t>(bytes, bytes + sizeof frame)};
}

// The session, in the order its calls are made below: the chunks the recording runtime
// writes for them, each where the call makes it.
std::vector<Entry> session() {
    std::vector<Entry> entries = {
        status(Call::getSensorCount, 0, -1),
        status(Call::createSensorByIndex, 0, 0),
        status(Call::getStatus, 0, 0),
        status(Call::initialize, 0, 0),
        status(Call::openImageStream, OPEN_DEPTH, 0, Kind::depthFrame),
        status(Call::openImageStream, OPEN_COLOR, 0, Kind::colorFrame),
        status(Call::enableSkeletonTracking, 0, 0),
    };
    // Four depth frames held at once, each locked as it is fetched; the mapping of the last.
    for (uint32_t i = 0; i < HELD; ++i)
        entries.push_back(image(Kind::depthFrame, DEPTH_NUMBERS[i], DEPTH_FETCHES[i]));
    entries.push_back(status(Call::mapDepthToColorCoordinates, MAPPING, 0, Kind::depthFrame));
    entries.push_back(mapping(DEPTH_NUMBERS[HELD - 1]));
    entries.push_back(image(Kind::colorFrame, COLOR_NUMBER, S_FALSE));
    entries.push_back(skeleton(Kind::skeletonFetched, skeletonFrame(0)));
    entries.push_back(status(Call::smoothSkeletonFrame, SMOOTHING, 0));
    entries.push_back(skeleton(Kind::skeletonSmoothed, skeletonFrame(0.125f)));
    // Then a fetch that fails on each stream.
    entries.push_back(status(Call::getNextImageFrame, DEPTH_FETCH_FAILED, 0, Kind::depthFrame));
    entries.push_back(status(Call::getNextImageFrame, COLOR_FETCH_FAILED, 0, Kind::colorFrame));
    entries.push_back(status(Call::getNextSkeletonFrame, SKELETON_FETCH_FAILED, 0));
    return entries;
}

void write(const std::string& path, const std::vector<Entry>& entries) {
    std::FILE* file = os::openFile(path, "wb");
    ASSERT_NE(nullptr, file) << path;
    recording::FileSink sink(file);
    recording::RecordingWriter writer(sink);
    recording::FileHeader header;
    header.bits = static_cast<uint8_t>(8 * sizeof(void*));
    header.startMicroseconds = 1766534400000000ull;
    EXPECT_TRUE(writer.begin(header));
    uint64_t arrival = 0;
    for (const Entry& entry : entries) {
        EXPECT_TRUE(writer.add(entry.kind, entry.frameNumber, entry.timeStamp, arrival += 1000,
                               entry.payload.data(), entry.payload.size()));
    }
    EXPECT_TRUE(writer.finish());
    std::fclose(file);
}

// A chunk as a line that names every field the session decides: the chunk's kind, number and
// time stamp, a status's or an image record's fields one by one, and the CRC-32 of the bytes
// (an image's locked bytes, a mapping, a skeleton frame). Its arrival is left out: it is when
// the chunk was written, in each session its own; so are its encoding and stored size, which
// are how the writer chose to store it. The index at the end of a file is not a chunk of the
// session: the reader checks it against the file's own chunks and skips it.
std::string describe(const Entry& chunk) {
    std::string line = std::string(recording::kindName(chunk.kind)) + " #" +
                       std::to_string(chunk.frameNumber) + " t" + std::to_string(chunk.timeStamp);
    const uint8_t* bytes = chunk.payload.data();
    size_t count = chunk.payload.size();
    if (chunk.kind == Kind::status && count == recording::STATUS_RECORD_BYTES) {
        const recording::StatusRecord r = recording::statusRecordAt(bytes);
        return line + " call " + std::to_string(r.call) + " status " +
               std::to_string(static_cast<uint32_t>(r.status)) + " sensor " +
               std::to_string(r.sensorIndex) + " stream " + std::to_string(r.stream);
    }
    if ((chunk.kind == Kind::depthFrame || chunk.kind == Kind::colorFrame) &&
        count >= recording::IMAGE_RECORD_BYTES) {
        const recording::ImageRecord r = recording::imageRecordAt(bytes);
        line += " fetch " + std::to_string(r.fetchStatus) + " lock " +
                std::to_string(r.lockStatus) + " pitch " + std::to_string(r.pitch) + " size " +
                std::to_string(r.size) + " type " + std::to_string(r.imageType) + " resolution " +
                std::to_string(r.resolution) + " flags " + std::to_string(r.frameFlags) + " view " +
                std::to_string(r.viewArea[0]) + "," + std::to_string(r.viewArea[1]) + "," +
                std::to_string(r.viewArea[2]) + " locked " + std::to_string(r.lockedBytes);
        bytes += recording::IMAGE_RECORD_BYTES;
        count -= recording::IMAGE_RECORD_BYTES;
    }
    return line + " bytes " + std::to_string(count) + " crc " +
           std::to_string(recording::crc32Of(bytes, count));
}

std::vector<std::string> described(const std::vector<Entry>& entries) {
    std::vector<std::string> lines;
    for (const Entry& entry : entries)
        lines.push_back(describe(entry));
    return lines;
}

struct Read {
    recording::FileHeader header;
    std::vector<Entry> chunks;
};

Read readAll(const std::string& path) {
    Read read;
    recording::FileSource source(path);
    recording::RecordingReader reader(source, path);
    EXPECT_TRUE(reader.open()) << reader.error();
    read.header = reader.header();
    recording::Chunk chunk;
    while (reader.next(chunk) == recording::RecordingReader::Next::chunk) {
        read.chunks.push_back(
            {chunk.kind, chunk.frameNumber, chunk.timeStamp, std::move(chunk.payload)});
    }
    EXPECT_TRUE(reader.hadIndex()) << reader.error();
    return read;
}

// Files removed at the end of the test, whether it got there or stopped at an assertion.
struct TemporaryFiles {
    std::vector<std::string> paths;
    ~TemporaryFiles() {
        for (const std::string& path : paths)
            os::removeFile(path);
    }
};

TEST(RecordingRuntime, RecordsAPlayedSessionAsItWasRecorded) {
    const std::string stem = "recorder-round-trip-" + std::to_string(os::processId());
    const std::string played = besideProgram(stem + "-played.tvx");
    const std::string recorded = besideProgram(stem + "-recorded.tvx");
    const TemporaryFiles files{{played, recorded}};
    const std::vector<Entry> entries = session();
    write(played, entries);

    os::setEnvironmentVariable("TORVEXA_RECORDER", "runtime=" + simulatedRuntimePath());
    const Kinect10 recorder = Kinect10::load(recordingRuntimePath());
    ASSERT_NE(nullptr, recorder.library) << recorder.error;
    ASSERT_TRUE(recorder.isRuntime() && recorder.isRecorder() && recorder.isSimulator());
    ASSERT_EQ(
        0, recorder.configure(("frameRate=manual;playback.end=stop;playback=" + played).c_str()));
    ASSERT_EQ(0, recorder.start(recorded.c_str()));

    // The calls, in the session's order, each answered as the session was.
    int32_t count = 0;
    ASSERT_EQ(0, recorder.getSensorCount(&count));
    runtime::Sensor* sensor = nullptr;
    ASSERT_EQ(0, recorder.createSensorByIndex(0, &sensor));
    ASSERT_NE(nullptr, sensor);
    EXPECT_EQ(0, sensor->getStatus());
    ASSERT_EQ(0, sensor->initialize(runtime::INITIALIZE_DEPTH_WITH_PLAYER_INDEX |
                                    runtime::INITIALIZE_COLOR | runtime::INITIALIZE_SKELETON));
    const runtime::Handle events[3] = {os::createEvent(true), os::createEvent(true),
                                       os::createEvent(true)};
    runtime::Handle depth = nullptr, color = nullptr;
    ASSERT_EQ(OPEN_DEPTH,
              sensor->openImageStream(runtime::IMAGE_TYPE_DEPTH_WITH_PLAYER_INDEX,
                                      runtime::RESOLUTION_640x480, 0, HELD, events[0], &depth));
    ASSERT_EQ(OPEN_COLOR,
              sensor->openImageStream(runtime::IMAGE_TYPE_COLOR, runtime::RESOLUTION_640x480, 0, 2,
                                      events[1], &color));
    ASSERT_EQ(0, sensor->enableSkeletonTracking(events[2], 0));

    // Four depth frames held at once: four frame buffers of the runtime's out at one time.
    runtime::ImageFrame held[HELD] = {};
    for (uint32_t i = 0; i < HELD; ++i)
        ASSERT_EQ(0, recorder.deliver(0, DEPTH));
    for (uint32_t i = 0; i < HELD; ++i) {
        ASSERT_EQ(DEPTH_FETCHES[i], sensor->getNextImageFrame(depth, 0, &held[i])) << i;
        ASSERT_NE(nullptr, held[i].frameBuffer);
        runtime::LockedFrame locked{};
        ASSERT_EQ(0, held[i].frameBuffer->lockFrame(0, &locked, nullptr, 0));
    }
    std::vector<uint16_t> words(PIXELS);
    std::vector<int32_t> coordinates(2 * PIXELS);
    EXPECT_EQ(MAPPING, sensor->mapDepthToColorCoordinates(
                           runtime::RESOLUTION_640x480, runtime::RESOLUTION_640x480, PIXELS,
                           words.data(), 2 * PIXELS, coordinates.data()));
    for (runtime::ImageFrame& frame : held) {
        frame.frameBuffer->unlockFrame(0);
        EXPECT_EQ(0, sensor->releaseImageFrame(depth, &frame));
    }

    ASSERT_EQ(0, recorder.deliver(0, COLOR));
    runtime::ImageFrame frame{};
    ASSERT_EQ(S_FALSE, sensor->getNextImageFrame(color, 0, &frame));
    runtime::LockedFrame locked{};
    ASSERT_EQ(0, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0));
    frame.frameBuffer->unlockFrame(0);
    EXPECT_EQ(0, sensor->releaseImageFrame(color, &frame));

    ASSERT_EQ(0, recorder.deliver(0, SKELETON));
    runtime::SkeletonFrame skeleton{};
    ASSERT_EQ(0, sensor->getNextSkeletonFrame(0, &skeleton));
    EXPECT_EQ(SMOOTHING, sensor->smoothSkeletonFrame(&skeleton, nullptr));

    ASSERT_EQ(0, recorder.deliver(0, DEPTH | COLOR | SKELETON));
    EXPECT_EQ(DEPTH_FETCH_FAILED, sensor->getNextImageFrame(depth, 0, &frame));
    EXPECT_EQ(COLOR_FETCH_FAILED, sensor->getNextImageFrame(color, 0, &frame));
    EXPECT_EQ(SKELETON_FETCH_FAILED, sensor->getNextSkeletonFrame(0, &skeleton));

    recorder.stop();
    uint64_t figures[recording::KIND_COUNT + 3] = {};
    recorder.figures(figures, recording::KIND_COUNT + 3);
    EXPECT_EQ(0u, figures[recording::KIND_COUNT]) << "frames the recording could not take";
    sensor->release();

    const Read first = readAll(played);
    const Read again = readAll(recorded);
    // The header's start time is each recording's own, and the runtime version it names is
    // the runtime's underneath the recording runtime (here the simulated one, playing the
    // file), not the session's; the width is the build's in both.
    EXPECT_EQ(first.header.bits, again.header.bits);
    EXPECT_EQ(described(first.chunks), described(again.chunks));
    ASSERT_EQ(first.chunks.size(), again.chunks.size());
    for (size_t i = 0; i < first.chunks.size(); ++i) {
        EXPECT_TRUE(first.chunks[i].payload == again.chunks[i].payload)
            << describe(first.chunks[i]);
    }
}

}  // namespace
}  // namespace torvexa::recorder::test

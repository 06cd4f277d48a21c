// The simulated sensor playing a recording (playback=FILE), through the runtime's interface as
// the library calls it. The recordings are written here, entry by entry, with values the
// scene never produces, so that each one served can be told apart and checked exactly.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Clock.h"
#include "MemorySink.h"
#include "Playback.h"
#include "RecordingFormat.h"
#include "RecordingReader.h"
#include "RecordingWriter.h"
#include "SimulatorFixture.h"
#include "SimulatorPlayback.h"
#include "Threads.h"

namespace torvexa::simulator::testing {
namespace {

using recording::Call;
using recording::Kind;

constexpr Status S_FALSE = 1;
constexpr Status LOCK_FAILED = static_cast<Status>(0x8007000Eu);
constexpr Status FETCH_FAILED = static_cast<Status>(0x83010005u);

// What the process has used of the processor, user and system, in seconds.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A recording built entry by entry, written to a file of its own.
class Session {
public:
    // A depth frame whose words are `first`, first + 1, ...; or, with no bytes, a lock that
    // failed with `lockStatus`.
    Session& depth(uint32_t number, uint16_t first, Status fetchStatus = OK,
                   Status lockStatus = OK) {
        std::vector<uint8_t> bytes;
        if (!runtime::failed(lockStatus)) {
            bytes.resize(2 * PIXELS);
            for (int i = 0; i < PIXELS; ++i)
                recording::put16(&bytes[2 * i], static_cast<uint16_t>(first + i));
        }
        return image(Kind::depthFrame, number, bytes, 1280, fetchStatus, lockStatus);
    }
    // A depth frame whose lock reported `size` bytes and whose bytes the recording holds none
    // of: too many for it to hold, or no address given.
    Session& depthWithoutBytes(uint32_t number, int32_t size) {
        image(Kind::depthFrame, number, {}, 1280, OK, OK);
        recording::ImageRecord record = recording::imageRecordAt(items_.back().bytes.data());
        record.size = size;
        recording::putImageRecord(record, items_.back().bytes.data());
        return *this;
    }
    Session& color(uint32_t number, uint32_t first) {
        std::vector<uint8_t> bytes(4 * PIXELS);
        for (int i = 0; i < PIXELS; ++i)
            recording::put32(&bytes[4 * i], first + 3u * i);
        return image(Kind::colorFrame, number, bytes, 2560, OK, OK);
    }
    // The mapping of depth frame `number`: pixel i maps to (i % 640 + dx, i / 640 + dy).
    Session& mapping(uint32_t number, int32_t dx, int32_t dy, Status status = OK) {
        statusChunk(Call::mapDepthToColorCoordinates, status, Kind::depthFrame);
        std::vector<uint8_t> bytes(8 * PIXELS);
        for (int i = 0; i < PIXELS; ++i) {
            recording::put32(&bytes[8 * i], static_cast<uint32_t>(i % WIDTH + dx));
            recording::put32(&bytes[8 * i + 4], static_cast<uint32_t>(i / WIDTH + dy));
        }
        add(Kind::mapping, number, 0, bytes);
        return *this;
    }
    // Skeleton frame `number` as fetched (its floor plane's first value `fetched`) and, when
    // `smoothed` is not 0, as smoothing left it.
    Session& skeleton(uint32_t number, float fetched, float smoothed = 0,
                      Status smoothStatus = OK) {
        runtime::SkeletonFrame frame;
        std::memset(&frame, 0, sizeof frame);
        frame.frameNumber = number;
        frame.timeStamp = 1000 + number;
        frame.floorPlane[0] = fetched;
        add(Kind::skeletonFetched, number, frame.timeStamp, bytesOf(frame));
        if (smoothed != 0) {
            statusChunk(Call::smoothSkeletonFrame, smoothStatus, Kind{0});
            frame.floorPlane[0] = smoothed;
            add(Kind::skeletonSmoothed, number, frame.timeStamp, bytesOf(frame));
        }
        return *this;
    }
    // Time passing in the session before the next entry arrives.
    Session& pause(uint64_t microseconds) {
        arrival_ += microseconds;
        return *this;
    }
    // The next entry arrives at this time (which may be earlier than the last's); each entry
    // after it 1 ms later, as usual.
    Session& arriveAt(uint64_t microseconds) {
        arrival_ = microseconds - 1000;
        return *this;
    }
    // A control chunk: the companion's call, its status and its four values.
    Session& control(Call call, Status status, uint32_t v0, uint32_t v1 = 0, uint32_t v2 = 0,
                     uint32_t v3 = 0, Kind stream = Kind{0}) {
        recording::ControlRecord record;
        record.call = static_cast<uint32_t>(call);
        record.status = status;
        record.sensorIndex = 0;
        record.stream = static_cast<uint32_t>(stream);
        record.values[0] = v0;
        record.values[1] = v1;
        record.values[2] = v2;
        record.values[3] = v3;
        const auto bytes = recording::controlPayload(record);
        add(Kind::control, 0, 0, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return *this;
    }
    // A colour-stream frame from a session that opened it as infrared: image type 5, 16-bit
    // words `first`, first + 1, ...
    Session& infrared(uint32_t number, uint16_t first) {
        std::vector<uint8_t> bytes(2 * PIXELS);
        for (int i = 0; i < PIXELS; ++i)
            recording::put16(&bytes[2 * i], static_cast<uint16_t>(first + i));
        image(Kind::colorFrame, number, bytes, 1280, OK, OK);
        recording::ImageRecord record = recording::imageRecordAt(items_.back().bytes.data());
        record.imageType = runtime::IMAGE_TYPE_INFRARED;
        recording::putImageRecord(record, items_.back().bytes.data());
        return *this;
    }
    Session& statusChunk(Call call, Status status, Kind stream, int32_t sensor = 0) {
        const auto bytes = recording::statusPayload(call, status, sensor, stream);
        add(Kind::status, 0, 0, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return *this;
    }

    // The file; `cut` bytes short of the whole recording, and without its index.
    std::string write(size_t cut = 0) {
        recording::MemorySink sink;
        recording::RecordingWriter writer(sink);
        recording::FileHeader header;
        header.bits = 64;
        writer.begin(header);
        for (const Item& item : items_) {
            writer.add(item.kind, item.number, item.timeStamp, item.arrival, item.bytes.data(),
                       item.bytes.size());
        }
        if (cut == 0) writer.finish();
        char path[] = "/tmp/torvexa-playback-XXXXXX";
        const int file = mkstemp(path);
        EXPECT_GE(file, 0);
        const size_t size = sink.bytes_.size() - cut;
        EXPECT_EQ(static_cast<ssize_t>(size), ::write(file, sink.bytes_.data(), size));
        close(file);
        paths_.push_back(path);
        return path;
    }

    ~Session() {
        for (const std::string& path : paths_)
            std::remove(path.c_str());
    }

private:
    struct Item {
        Kind kind;
        uint32_t number;
        int64_t timeStamp;
        uint64_t arrival;
        std::vector<uint8_t> bytes;
    };

    static std::vector<uint8_t> bytesOf(const runtime::SkeletonFrame& frame) {
        const auto* p = reinterpret_cast<const uint8_t*>(&frame);
        return std::vector<uint8_t>(p, p + sizeof frame);
    }

    Session& image(Kind kind, uint32_t number, const std::vector<uint8_t>& bytes, int32_t pitch,
                   Status fetchStatus, Status lockStatus) {
        recording::ImageRecord record;
        record.fetchStatus = fetchStatus;
        record.lockStatus = lockStatus;
        record.pitch = pitch;
        record.size = runtime::failed(lockStatus) ? 0x7FFFFFFF : static_cast<int32_t>(bytes.size());
        record.imageType = kind == Kind::colorFrame ? 1 : 0;
        record.resolution = 2;
        record.frameFlags = 0x10 + number;
        record.viewArea[0] = 7;
        record.viewArea[1] = static_cast<int32_t>(number);
        record.lockedBytes = static_cast<uint32_t>(bytes.size());
        std::vector<uint8_t> payload(recording::IMAGE_RECORD_BYTES);
        recording::putImageRecord(record, payload.data());
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        add(kind, number, 500 + number, payload);
        return *this;
    }

    void add(Kind kind, uint32_t number, int64_t timeStamp, std::vector<uint8_t> bytes) {
        arrival_ += 1000;
        items_.push_back({kind, number, timeStamp, arrival_, std::move(bytes)});
    }

    std::vector<Item> items_;
    uint64_t arrival_ = 0;
    std::vector<std::string> paths_;
};

class Playback : public SimulatorTest {
protected:
    void play(const std::string& file, const char* more = "playback.end=stop") {
        configure(("frameRate=manual;" + std::string(more) + ";playback=" + file).c_str());
    }

    // The depth frame the sensor hands out now: its frame record, the first and last locked
    // words, and the mapping's first pair; the frame is released.
    struct DepthSeen {
        Status fetch = FAIL;
        runtime::ImageFrame frame{};
        Status lock = FAIL;
        runtime::LockedFrame locked{};
        uint16_t firstWord = 0, lastWord = 0;
        Status map = FAIL;
        int32_t firstX = 0, firstY = 0, lastX = 0;
    };
    DepthSeen takeDepth(const Started& s) {
        DepthSeen seen;
        seen.fetch = s.sensor->getNextImageFrame(s.depth, 0, &seen.frame);
        if (runtime::failed(seen.fetch)) return seen;
        seen.lock = seen.frame.frameBuffer->lockFrame(0, &seen.locked, nullptr, 0);
        if (!runtime::failed(seen.lock)) {
            const auto* words = static_cast<const uint16_t*>(seen.locked.bits);
            seen.firstWord = words[0];
            seen.lastWord = words[PIXELS - 1];
        }
        std::vector<uint16_t> depth(PIXELS);
        std::vector<int32_t> coordinates(2 * PIXELS, -99);
        seen.map = s.sensor->mapDepthToColorCoordinates(2, 2, PIXELS, depth.data(), 2 * PIXELS,
                                                        coordinates.data());
        seen.firstX = coordinates[0];
        seen.firstY = coordinates[1];
        seen.lastX = coordinates[2 * PIXELS - 2];
        seen.frame.frameBuffer->unlockFrame(0);
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &seen.frame)) << "release";
        return seen;
    }

    Session session;
};

TEST_F(Playback, EachEntryIsServedWithWhatCameWithIt) {
    session.depth(5, 100, S_FALSE)
        .mapping(5, 3, -2, S_FALSE)
        .color(7, 0x00102030)
        .skeleton(9, 1.5f, 2.5f, S_FALSE)
        .depth(6, 200, OK, LOCK_FAILED)
        .statusChunk(Call::getNextImageFrame, FETCH_FAILED, Kind::depthFrame)
        .statusChunk(Call::getNextSkeletonFrame, FETCH_FAILED, Kind{0})
        .depth(8, 300)
        .mapping(8, 0, 0);
    play(session.write());
    const Started s = start(DEPTH | COLOR | SKELETON);
    ASSERT_NE(nullptr, s.sensor);

    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR | SKELETON));
    ASSERT_TRUE(isSet(s.depthEvent) && isSet(s.colorEvent) && isSet(s.skeletonEvent));
    DepthSeen depth = takeDepth(s);
    EXPECT_EQ(S_FALSE, depth.fetch) << "the fetch's own status";
    EXPECT_EQ(5u, depth.frame.frameNumber);
    EXPECT_EQ(505, depth.frame.timeStamp);
    EXPECT_EQ(0x15u, depth.frame.frameFlags);
    EXPECT_EQ(7, depth.frame.viewArea[0]);
    EXPECT_EQ(5, depth.frame.viewArea[1]);
    EXPECT_EQ(OK, depth.lock);
    EXPECT_EQ(1280, depth.locked.pitch);
    EXPECT_EQ(2 * PIXELS, depth.locked.size);
    EXPECT_EQ(100, depth.firstWord);
    EXPECT_EQ(static_cast<uint16_t>(100 + PIXELS - 1), depth.lastWord);
    EXPECT_EQ(S_FALSE, depth.map) << "the mapping's own status";
    EXPECT_EQ(3, depth.firstX);
    EXPECT_EQ(-2, depth.firstY);
    EXPECT_EQ(WIDTH - 1 + 3, depth.lastX);
    EXPECT_FALSE(isSet(s.depthEvent));

    runtime::ImageFrame color{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.color, 0, &color));
    EXPECT_EQ(7u, color.frameNumber);
    runtime::LockedFrame locked{};
    ASSERT_EQ(OK, color.frameBuffer->lockFrame(0, &locked, nullptr, 0));
    EXPECT_EQ(0x00102030u, static_cast<const uint32_t*>(locked.bits)[0]);
    EXPECT_EQ(0x00102030u + 3u * (PIXELS - 1),
              static_cast<const uint32_t*>(locked.bits)[PIXELS - 1]);
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.color, &color));

    runtime::SkeletonFrame skeleton{};
    ASSERT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &skeleton));
    EXPECT_EQ(9u, skeleton.frameNumber);
    EXPECT_EQ(1.5f, skeleton.floorPlane[0]) << "as fetched";
    EXPECT_EQ(S_FALSE, s.sensor->smoothSkeletonFrame(&skeleton, nullptr));
    EXPECT_EQ(2.5f, skeleton.floorPlane[0]) << "as smoothed";

    // A lock that failed, then fetches that failed: each served once, in their order.
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    depth = takeDepth(s);
    EXPECT_EQ(6u, depth.frame.frameNumber);
    EXPECT_EQ(LOCK_FAILED, depth.lock);
    EXPECT_EQ(0x7FFFFFFF, depth.locked.size) << "what the failed lock left in the record";
    EXPECT_EQ(FAIL, depth.map) << "no mapping was recorded for it";
    EXPECT_EQ(-99, depth.firstX) << "and none is written";
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | SKELETON));
    EXPECT_TRUE(isSet(s.depthEvent) && isSet(s.skeletonEvent));
    runtime::ImageFrame none{};
    EXPECT_EQ(FETCH_FAILED, s.sensor->getNextImageFrame(s.depth, 0, &none));
    EXPECT_FALSE(isSet(s.depthEvent)) << "a failure is played once";
    EXPECT_EQ(NO_FRAME, s.sensor->getNextImageFrame(s.depth, 0, &none));
    EXPECT_EQ(FETCH_FAILED, s.sensor->getNextSkeletonFrame(0, &skeleton));
    EXPECT_EQ(NO_FRAME, s.sensor->getNextSkeletonFrame(0, &skeleton));

    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    depth = takeDepth(s);
    EXPECT_EQ(8u, depth.frame.frameNumber);
    EXPECT_EQ(300, depth.firstWord);
    EXPECT_EQ(OK, depth.map);
    EXPECT_EQ(0, depth.firstX);

    // playback.end=stop: nothing more, on any stream.
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR | SKELETON));
    EXPECT_FALSE(isSet(s.depthEvent) || isSet(s.colorEvent) || isSet(s.skeletonEvent));
    EXPECT_EQ(NO_FRAME, s.sensor->getNextImageFrame(s.color, 0, &none));
}

// A frame the runtime said was larger than any recording holds was recorded without its bytes:
// played back, its lock fails, never handing out the padding as a picture; a frame recorded
// without bytes that a recording could hold had no address, and has none.
TEST_F(Playback, AFrameTheRecordingCouldNotHoldIsAFailedLock) {
    session.depthWithoutBytes(1, static_cast<int32_t>(recording::MAX_IMAGE_BYTES) + 1)
        .depthWithoutBytes(2, 2 * PIXELS);
    play(session.write());
    const Started s = start(DEPTH);
    ASSERT_NE(nullptr, s.sensor);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    DepthSeen depth = takeDepth(s);
    EXPECT_EQ(1u, depth.frame.frameNumber);
    EXPECT_EQ(FAIL, depth.lock);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    runtime::ImageFrame frame{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &frame));
    EXPECT_EQ(2u, frame.frameNumber);
    runtime::LockedFrame locked{};
    EXPECT_EQ(OK, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0));
    EXPECT_EQ(nullptr, locked.bits);
    EXPECT_EQ(2 * PIXELS, locked.size);
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &frame));
}

// Which entry each stream serves next, the streams taken from in the order given: what a
// stream does not take yet waits in its queue, and a depth frame waits for its mapping only
// until the next depth frame (or the end) shows that none is coming.
TEST(PlaybackOrder, EachStreamServesItsOwnEntriesInTheirOrder) {
    struct Case {
        const char* name;
        void (*record)(Session&);
        const char* takes;  // d depth, c colour, one entry each
        // "d5" a depth frame, "d5/m3" with the mapping whose first x is 3, "c1" a colour
        // frame, "-" none
        std::vector<std::string> served;
    };
    const Case cases[] = {
        // Read ahead for the depth frame, ten colour frames overflow the colour queue (8):
        // the two oldest go, as on a sensor.
        {"a full queue drops its oldest",
         [](Session& s) {
             for (uint32_t n = 1; n <= 10; ++n)
                 s.color(n, n);
             s.depth(1, 0, OK, LOCK_FAILED);
         },
         "dccccccccc",
         {"d1", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10", "-"}},
        // All four read before depth is taken from: mapping 5 goes to frame 5, though 6 is
        // the newer.
        {"a mapping belongs to the frame of its number",
         [](Session& s) {
             s.depth(5, 0, OK, LOCK_FAILED)
                 .depth(6, 0, OK, LOCK_FAILED)
                 .mapping(5, 3, 0)
                 .color(1, 1);
         },
         "cddd",
         {"c1", "d5/m3", "d6", "-"}},
        // A colour frame has no companion: it is served as soon as it is read, and the depth
        // frames after it are still all to come (more of them than a queue holds).
        {"a colour frame waits for no mapping",
         [](Session& s) {
             s.color(1, 1);
             for (uint32_t n = 1; n <= 20; ++n)
                 s.depth(n, 0, OK, LOCK_FAILED);
         },
         "cdd",
         {"c1", "d1", "d2"}},
        // The companion's controls between a frame and its mapping, and between frames, are no
        // entries: the mapping still finds its frame, and the frames come in their order.
        {"control chunks are no entries",
         [](Session& s) {
             s.depth(5, 0, OK, LOCK_FAILED)
                 .control(Call::getTiltAngle, OK, 5)
                 .control(Call::setTiltAngle, OK, 5)
                 .mapping(5, 3, 0)
                 .control(Call::accelerometerReading, OK, 1, 2, 3, 4)
                 .color(1, 1)
                 .depth(6, 0, OK, LOCK_FAILED);
         },
         "cddd",
         {"c1", "d5/m3", "d6", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        c.record(session);
        simulator::Playback playback;
        ASSERT_TRUE(playback.open(session.write(), false)) << playback.error();
        std::vector<std::string> served;
        for (const char* take = c.takes; *take != 0; ++take) {
            const auto stream =
                *take == 'd' ? simulator::PlaybackStream::depth : simulator::PlaybackStream::color;
            simulator::RecordedImage image;
            if (!playback.nextImage(stream, image)) {
                served.push_back("-");
                continue;
            }
            std::string entry = (*take == 'd' ? "d" : "c") + std::to_string(image.frameNumber);
            if (image.hasMapping) {
                entry += "/m" + std::to_string(
                                    static_cast<int32_t>(recording::get32(image.mapping.data())));
            }
            served.push_back(entry);
        }
        EXPECT_EQ(c.served, served);
    }
}

// Where each entry stands, over two passes of a loop: the recorded steps between entries, a
// leap of 2^63 us taken as a pause of 10 s and a step back as none, so that the playback
// neither freezes nor serves out of turn; each pass begins a frame (33,333 us) after the last
// entry of the one before, at the same steps.
TEST(PlaybackArrivals, StepsAreTheRecordedOnesClampedAndPassesAFrameApart) {
    struct Case {
        const char* name;
        void (*record)(Session&);
        std::vector<uint64_t> arrivals;  // of both passes
    };
    const Case cases[] = {
        {"steps as recorded",
         [](Session& s) { s.arriveAt(5000).depth(1, 10).pause(39000).depth(2, 20).depth(3, 30); },
         {0, 40000, 41000, 41000 + 33333, 81000 + 33333, 82000 + 33333}},
        {"a leap and a step back",
         [](Session& s) {
             s.arriveAt(5000)
                 .depth(1, 10)
                 .arriveAt(5000 + (uint64_t{1} << 63))
                 .depth(2, 20)
                 .arriveAt(2000)
                 .depth(3, 30)
                 .depth(4, 40);
         },
         {0, 10000000, 10000000, 10001000, 10034333, 20034333, 20034333, 20035333}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        c.record(session);
        simulator::Playback playback;
        ASSERT_TRUE(playback.open(session.write(), true)) << playback.error();
        std::vector<uint64_t> arrivals;
        for (size_t entry = 0; entry < c.arrivals.size(); ++entry) {
            simulator::RecordedImage image;
            ASSERT_TRUE(playback.nextImage(simulator::PlaybackStream::depth, image)) << entry;
            arrivals.push_back(image.arrival);
        }
        EXPECT_EQ(c.arrivals, arrivals);
    }
}

TEST_F(Playback, LoopsOrStopsAtTheEnd) {
    session.depth(1, 10).mapping(1, 0, 0).depth(2, 20).mapping(2, 0, 0);
    const std::string file = session.write();
    struct Case {
        const char* end;
        std::vector<uint32_t> frames;  // 0: none
    };
    for (const Case& c :
         {Case{"playback.end=loop", {1, 2, 1, 2, 1}}, Case{"playback.end=stop", {1, 2, 0, 0, 0}}}) {
        SCOPED_TRACE(c.end);
        play(file, c.end);
        const Started s = start(DEPTH | COLOR);
        ASSERT_NE(nullptr, s.sensor);
        for (uint32_t expected : c.frames) {
            ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
            EXPECT_FALSE(isSet(s.colorEvent)) << "the recording has no colour frames";
            const DepthSeen seen = takeDepth(s);
            EXPECT_EQ(expected == 0 ? NO_FRAME : OK, seen.fetch);
            if (expected != 0) {
                EXPECT_EQ(expected, seen.frame.frameNumber);
            }
        }
    }
}

// The statuses of the session's set-up calls, recorded for its sensor, are the ones played;
// without them the sensor behaves as the simulator's settings say.
TEST_F(Playback, SetUpCallsAnswerAsTheyDidInTheSession) {
    struct Case {
        const char* name;
        Call call;
        Kind stream;
        Status (*act)(Sensor*, Handle event);
    };
    const Case cases[] = {
        {"getStatus", Call::getStatus, Kind{0},
         [](Sensor* sensor, Handle) { return sensor->getStatus(); }},
        {"initialize", Call::initialize, Kind{0},
         [](Sensor* sensor, Handle) { return sensor->initialize(ALL_STREAMS_FLAGS); }},
        {"open colour", Call::openImageStream, Kind::colorFrame,
         [](Sensor* sensor, Handle event) {
             Handle stream = nullptr;
             sensor->initialize(ALL_STREAMS_FLAGS);
             return sensor->openImageStream(1, 2, 0, 2, event, &stream);
         }},
        {"enableSkeletonTracking", Call::enableSkeletonTracking, Kind{0},
         [](Sensor* sensor, Handle event) {
             sensor->initialize(ALL_STREAMS_FLAGS);
             return sensor->enableSkeletonTracking(event, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sensor 0 was tried and passed over; sensor 1 is the session's, and its call of the
        // case answered "initialising".
        auto statusOf = [&](Call call, Kind stream) {
            return call == c.call && stream == c.stream ? INITIALISING : OK;
        };
        Session recorded;
        recorded.statusChunk(Call::getStatus, NOT_CONNECTED, Kind{0}, 0)
            .statusChunk(Call::getStatus, statusOf(Call::getStatus, Kind{0}), Kind{0}, 1)
            .statusChunk(Call::initialize, statusOf(Call::initialize, Kind{0}), Kind{0}, 1)
            .statusChunk(Call::openImageStream, statusOf(Call::openImageStream, Kind::colorFrame),
                         Kind::colorFrame, 1)
            .statusChunk(Call::openImageStream, OK, Kind::depthFrame, 1)
            .statusChunk(Call::enableSkeletonTracking,
                         statusOf(Call::enableSkeletonTracking, Kind{0}), Kind{0}, 1)
            // A later answer of the same call does not count: the first one does.
            .statusChunk(c.call, OK, c.stream, 1)
            .depth(1, 0);
        play(recorded.write());
        Sensor* sensor = create();
        ASSERT_NE(nullptr, sensor);
        EXPECT_EQ(INITIALISING, c.act(sensor, manualResetEvent()));
        if (c.call == Call::openImageStream || c.call == Call::enableSkeletonTracking) {
            Handle depth = nullptr;
            EXPECT_EQ(OK, sensor->openImageStream(0, 2, 0, 2, manualResetEvent(), &depth))
                << "the depth stream opened in the session";
        }
    }
    // Without recorded statuses: the settings'.
    Session bare;
    bare.depth(1, 0);
    configure(("frameRate=manual;openColor=notConnected;playback=" + bare.write()).c_str());
    Sensor* sensor = create();
    ASSERT_NE(nullptr, sensor);
    ASSERT_EQ(OK, sensor->initialize(ALL_STREAMS_FLAGS));
    Handle color = nullptr;
    EXPECT_EQ(NOT_CONNECTED, sensor->openImageStream(1, 2, 0, 2, manualResetEvent(), &color));
}

TEST_F(Playback, AFileThatCannotBePlayedIsAFailedCreateAndACutOnePlaysToItsLastChunk) {
    play("/nonexistent/session.tvx");
    Sensor* sensor = reinterpret_cast<Sensor*>(uintptr_t{1});
    EXPECT_EQ(FAIL, createSensorByIndex(0, &sensor));
    EXPECT_EQ(nullptr, sensor);

    session.depth(1, 10).mapping(1, 0, 0).depth(2, 20).mapping(2, 0, 0).depth(3, 30);
    // Cut into the last depth frame: the two before it play, then nothing, and the damage is
    // reported once, on standard error.
    const std::string cut = session.write(1000);
    play(cut);
    ::testing::internal::CaptureStderr();
    const Started s = start(DEPTH);
    ASSERT_NE(nullptr, s.sensor);
    for (uint32_t expected : {1u, 2u, 0u}) {
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
        const DepthSeen seen = takeDepth(s);
        EXPECT_EQ(expected == 0 ? NO_FRAME : OK, seen.fetch) << expected;
        if (expected != 0) {
            EXPECT_EQ(expected, seen.frame.frameNumber);
        }
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string report = "Kinect10 simulator: playback: " + cut + ": offset ";
    EXPECT_NE(std::string::npos, said.find(report)) << said;
    EXPECT_EQ(said.find(report), said.rfind(report)) << said;
    EXPECT_NE(std::string::npos, said.find("the file ends inside a chunk", said.find(report)))
        << said;
    EXPECT_NE(std::string::npos, said.find("; playing what comes before it\n")) << said;
}

// A frame made ready while the caller holds every frame buffer of the stream is lost, as on
// a sensor: the recording moves on past it.
TEST_F(Playback, AFrameNobodyHasRoomForIsPassedOver) {
    for (uint32_t n = 1; n <= 4; ++n)
        session.depth(n, static_cast<uint16_t>(10 * n)).mapping(n, 0, 0);
    play(session.write());
    const Started s = start(DEPTH);  // frame limit 2
    ASSERT_NE(nullptr, s.sensor);
    runtime::ImageFrame held[2]{};
    for (runtime::ImageFrame& frame : held) {
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
        ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &frame));
    }
    EXPECT_EQ(1u, held[0].frameNumber);
    EXPECT_EQ(2u, held[1].frameNumber);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));  // frame 3: no room
    EXPECT_FALSE(isSet(s.depthEvent));
    for (runtime::ImageFrame& frame : held)
        ASSERT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &frame));
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    const DepthSeen seen = takeDepth(s);
    EXPECT_EQ(4u, seen.frame.frameNumber);
    EXPECT_EQ(40, seen.firstWord);
}

// As fast as the consumer takes them, and at the recorded pace (frames 100 ms apart, so that
// a consumer would have to fall two frames behind to lose one): every frame, in order.
TEST_F(Playback, EitherPaceServesEveryFrameInOrder) {
    for (uint32_t n = 1; n <= 4; ++n)
        session.depth(n, static_cast<uint16_t>(10 * n)).mapping(n, 0, 0).pause(100000);
    const std::string file = session.write();
    for (const char* pace : {"fast", "recorded"}) {
        SCOPED_TRACE(pace);
        configure(("frameRate=30;playback.end=stop;playback.pace=" + std::string(pace) +
                   ";playback=" + file)
                      .c_str());
        const Started s = start(DEPTH);
        ASSERT_NE(nullptr, s.sensor);
        for (uint32_t n = 1; n <= 4; ++n) {
            ASSERT_TRUE(becomesSet(s.depthEvent)) << n;
            const DepthSeen seen = takeDepth(s);
            ASSERT_EQ(OK, seen.fetch);
            EXPECT_EQ(n, seen.frame.frameNumber);
            EXPECT_EQ(10 * n, seen.firstWord);
        }
        EXPECT_FALSE(becomesSet(s.depthEvent, 300)) << "nothing after the last frame";
    }
}

// At the recorded pace, four frames 100 ms apart take 300 ms from the first to the last at
// the least; fast, less than that. The frames are their records alone (failed locks), so
// that reading and copying them costs next to nothing beside the pace, on any build.
TEST_F(Playback, TheRecordedPaceTakesTheRecordedTimeAndFastLess) {
    for (uint32_t n = 1; n <= 4; ++n)
        session.depth(n, 0, OK, LOCK_FAILED).pause(100000);
    const std::string file = session.write();
    std::map<std::string, uint64_t> took;  // microseconds from the first frame to the last
    for (const char* pace : {"recorded", "fast"}) {
        SCOPED_TRACE(pace);
        configure(("frameRate=30;playback.end=stop;playback.pace=" + std::string(pace) +
                   ";playback=" + file)
                      .c_str());
        const Started s = start(DEPTH);
        ASSERT_NE(nullptr, s.sensor);
        uint64_t first = 0;
        for (uint32_t n = 1; n <= 4; ++n) {
            ASSERT_TRUE(becomesSet(s.depthEvent)) << n;
            if (n == 1) first = os::monotonicMicroseconds();
            runtime::ImageFrame frame{};
            ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &frame));
            EXPECT_EQ(n, frame.frameNumber);
            EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &frame));
        }
        took[pace] = os::monotonicMicroseconds() - first;
    }
    EXPECT_GE(took["recorded"], 300000u);
    EXPECT_LT(took["fast"], took["recorded"]);
}

// A stream opened while the recording plays at its pace gets the entries recorded after it:
// the producer asks for the stream's next entry before any tick has taken from it, and what
// is read for it then must be kept, not passed over as a closed stream's (which read the
// rest of the recording in vain, and in a loop never stopped reading).
TEST_F(Playback, AStreamOpenedLaterPlaysTooAtTheRecordedPace) {
    // Skeleton frames 50 ms apart for 3 s, and depth frames beside them from the fourth on.
    for (uint32_t n = 1; n <= 60; ++n) {
        session.skeleton(n, 1.0f);
        if (n >= 4) session.depth(n, 0, OK, LOCK_FAILED);
        session.pause(50000);
    }
    configure(("frameRate=30;playback.end=stop;playback=" + session.write()).c_str());
    const Started s = start(SKELETON);
    ASSERT_NE(nullptr, s.sensor);
    ASSERT_TRUE(becomesSet(s.skeletonEvent)) << "a tick with the depth stream closed";
    Handle depth = nullptr;
    ASSERT_EQ(OK, s.sensor->openImageStream(0, 2, 0, 2, s.depthEvent, &depth));
    ASSERT_TRUE(becomesSet(s.depthEvent));
    runtime::ImageFrame frame{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(depth, 0, &frame));
    EXPECT_GE(frame.frameNumber, 4u);
    EXPECT_LE(frame.frameNumber, 60u);
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(depth, &frame));
}

// A recording of fetches that all failed, played fast and in a loop: a failure takes no frame
// buffer, so nothing but the playback holds the producer back; it must still not spin through
// the file (reopening it each pass), but rest between passes. The bound is wide: a spinning
// producer uses about a second of processor time in a second.
TEST_F(Playback, FastFailuresInALoopDoNotSpin) {
    for (const bool skeletons : {false, true}) {
        SCOPED_TRACE(skeletons ? "skeleton" : "depth");
        Session recorded;
        for (int i = 0; i < 2; ++i) {
            if (skeletons) {
                recorded.statusChunk(Call::getNextSkeletonFrame, FETCH_FAILED, Kind{0});
            } else {
                recorded.statusChunk(Call::getNextImageFrame, FETCH_FAILED, Kind::depthFrame);
            }
        }
        configure(("frameRate=30;playback.end=loop;playback.pace=fast;playback=" + recorded.write())
                      .c_str());
        const Started s = start(skeletons ? SKELETON : DEPTH);
        ASSERT_NE(nullptr, s.sensor);
        ASSERT_TRUE(becomesSet(skeletons ? s.skeletonEvent : s.depthEvent));
        const double before = processorSeconds();
        os::sleepMilliseconds(1000);
        EXPECT_LT(processorSeconds() - before, 0.5);
        runtime::ImageFrame image{};
        runtime::SkeletonFrame skeleton{};
        EXPECT_EQ(FETCH_FAILED, skeletons ? s.sensor->getNextSkeletonFrame(0, &skeleton)
                                          : s.sensor->getNextImageFrame(s.depth, 0, &image))
            << "still playing";
        s.sensor->release();
        released(s.sensor);
    }
}

// ---------------------------------------------------------------------------------------
// The companion's controls as the session recorded them.

runtime::SensorSince16* since16(Sensor* sensor) {
    return static_cast<runtime::SensorSince16*>(sensor);
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

constexpr Status TILT_FAILED = static_cast<Status>(0x8007001Fu);
constexpr Status FEATURE_UNAVAILABLE = runtime::STATUS_FEATURE_UNAVAILABLE;

// A reading is the latest recorded before the frames served so far: the chunk after a frame
// waits for the next frame, though it was read to find the end of the one before. Before any,
// the motor where it rests (tilt=3 here, so that it is told from a recorded 0).
TEST_F(Playback, TiltReadingsFollowTheFramesServed) {
    session.control(Call::getTiltAngle, OK, 0)
        .depth(1, 10)
        .control(Call::getTiltAngle, OK, 5)
        .depth(2, 20)
        .control(Call::getTiltAngle, TILT_FAILED, 0)
        .depth(3, 30)
        .control(Call::getTiltAngle, OK, static_cast<uint32_t>(-10))
        .skeleton(4, 1.0f)
        .depth(5, 50);
    play(session.write(), "tilt=3;playback.end=stop");
    const Started s = start(DEPTH | SKELETON);
    ASSERT_NE(nullptr, s.sensor);
    struct Step {
        uint32_t streams;  // delivered
        uint32_t frame;    // the depth frame taken then, 0 for none
        Status status;     // getTiltAngle's after it
        int32_t degrees;   // what it wrote; -77 for nothing
    };
    const Step steps[] = {
        {0, 0, OK, 3},  // nothing served yet: the motor's own
        {DEPTH, 1, OK, 0},
        {DEPTH, 2, OK, 5},
        {DEPTH, 3, TILT_FAILED, -77},  // the failure as recorded, nothing written
        {SKELETON, 0, OK, -10},        // a skeleton frame served moves the position too
        {DEPTH, 5, OK, -10},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frame);
        if (step.streams != 0) {
            ASSERT_EQ(0, simulatorDeliver(0, step.streams));
        }
        if (step.frame != 0) {
            const DepthSeen seen = takeDepth(s);
            EXPECT_EQ(OK, seen.fetch);
            EXPECT_EQ(step.frame, seen.frame.frameNumber) << "the frames' order is untouched";
            EXPECT_EQ(static_cast<uint16_t>(step.frame * 10), seen.firstWord);
        }
        int32_t degrees = -77;
        EXPECT_EQ(step.status, s.sensor->getTiltAngle(&degrees));
        EXPECT_EQ(step.degrees, degrees);
    }
}

// The accelerometer reads the recorded floats bit for bit; before any, the simulated gravity;
// a runtime below 1.6 still has no slot to read it from.
TEST_F(Playback, TheAccelerometerReadsAsRecorded) {
    const uint32_t recorded[4] = {bitsOf(0.125f), bitsOf(-0.9921875f), bitsOf(-1.0e-7f),
                                  0x7FC00001u};  // a NaN's own bits too
    session.depth(1, 10)
        .control(Call::accelerometerReading, OK, recorded[0], recorded[1], recorded[2], recorded[3])
        .depth(2, 20)
        .control(Call::accelerometerReading, TILT_FAILED, 0)
        .depth(3, 30)
        .depth(4, 40);
    const std::string file = session.write();
    play(file, "version=1.6.0.0;playback.end=stop");
    const Started s = start(DEPTH);
    ASSERT_NE(nullptr, s.sensor);
    runtime::Vector4 reading{9, 9, 9, 9};
    ASSERT_EQ(OK, since16(s.sensor)->accelerometerReading(&reading));
    EXPECT_EQ(0.0f, reading.x);
    EXPECT_EQ(-1.0f, reading.y) << "level, before any recorded reading";
    EXPECT_EQ(0.0f, reading.z);
    for (uint32_t frame = 1; frame <= 2; ++frame) {
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
        EXPECT_EQ(frame, takeDepth(s).frame.frameNumber);
    }
    ASSERT_EQ(OK, since16(s.sensor)->accelerometerReading(&reading));
    uint32_t bits[4];
    std::memcpy(bits, &reading, sizeof bits);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(recorded[i], bits[i]) << i;
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    EXPECT_EQ(3u, takeDepth(s).frame.frameNumber);
    reading = {9, 9, 9, 9};
    EXPECT_EQ(TILT_FAILED, since16(s.sensor)->accelerometerReading(&reading));
    EXPECT_EQ(9.0f, reading.x) << "a failed reading writes nothing";

    play(file, "version=1.5.0.0;playback.end=stop");
    const Started old = start(DEPTH);
    ASSERT_NE(nullptr, old.sensor);
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
        takeDepth(old);
    }
    EXPECT_EQ(NOT_IMPLEMENTED, since16(old.sensor)->accelerometerReading(&reading));
}

// The settings answer the session's calls of their kind in order, one each, then 0; none moves
// the motor or changes what the frames show.
TEST_F(Playback, SettingsAnswerTheRecordedCallsInOrder) {
    session.control(Call::setTiltAngle, TILT_FAILED, 20)
        .control(Call::setStreamFrameFlags, FEATURE_UNAVAILABLE, runtime::FRAME_FLAG_NEAR_MODE, 0,
                 0, 0, Kind::depthFrame)
        .control(Call::skeletonTrackingFlags, TILT_FAILED, 4)
        .control(Call::setTiltAngle, S_FALSE, -20)
        .control(Call::reopenImageStream, TILT_FAILED, runtime::IMAGE_TYPE_INFRARED, 0, 0, 0,
                 Kind::colorFrame)
        .depth(1, 10)
        .depth(2, 20);
    play(session.write(), "model=console;playback.end=stop");
    const Started s = start(DEPTH | COLOR | SKELETON);
    ASSERT_NE(nullptr, s.sensor);
    EXPECT_EQ(TILT_FAILED, s.sensor->setTiltAngle(20));
    EXPECT_EQ(S_FALSE, s.sensor->setTiltAngle(-20));
    EXPECT_EQ(OK, s.sensor->setTiltAngle(10)) << "past the recorded ones";
    // Forty frames' time: 20 degrees of the motor, had it moved.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(0, simulatorDeliver(0, 0));
    int32_t degrees = -77;
    EXPECT_EQ(OK, s.sensor->getTiltAngle(&degrees));
    EXPECT_EQ(0, degrees) << "the motor stays at rest";

    uint32_t flags = 99;
    EXPECT_EQ(FEATURE_UNAVAILABLE,
              s.sensor->setStreamFrameFlags(s.depth, runtime::FRAME_FLAG_NEAR_MODE));
    ASSERT_EQ(OK, s.sensor->getStreamFrameFlags(s.depth, &flags));
    EXPECT_EQ(0u, flags) << "refused, the flags stay";
    EXPECT_EQ(OK, s.sensor->setStreamFrameFlags(s.depth, runtime::FRAME_FLAG_NEAR_MODE))
        << "past the recorded one, though the console model has no near mode";
    ASSERT_EQ(OK, s.sensor->getStreamFrameFlags(s.depth, &flags));
    EXPECT_EQ(runtime::FRAME_FLAG_NEAR_MODE, flags);

    EXPECT_EQ(TILT_FAILED, s.sensor->enableSkeletonTracking(s.skeletonEvent, 4))
        << "enabled again: the session's change of the flags";
    EXPECT_EQ(OK, s.sensor->enableSkeletonTracking(s.skeletonEvent, 4))
        << "past it, as the first call";

    Handle camera = nullptr;
    EXPECT_EQ(TILT_FAILED, s.sensor->openImageStream(runtime::IMAGE_TYPE_INFRARED, 2, 0, 2,
                                                     s.colorEvent, &camera))
        << "the camera reopened: the session's reopen";
    EXPECT_EQ(OK, s.sensor->openImageStream(runtime::IMAGE_TYPE_INFRARED, 2, 0, 2, s.colorEvent,
                                            &camera))
        << "past it, as the first open";

    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    const DepthSeen seen = takeDepth(s);
    EXPECT_EQ(1u, seen.frame.frameNumber);
    EXPECT_EQ(0x11u, seen.frame.frameFlags) << "the recorded flags";
}

// The camera stream opened as infrared serves the colour stream's recorded frames as they are:
// an infrared session's words, or a colour session's pixels with their own type and size.
TEST_F(Playback, AnInfraredOpenServesTheRecordedCameraFrames) {
    struct Case {
        const char* name;
        bool infrared;  // recorded
        int32_t imageType, pitch, size;
        uint32_t firstWord, lastWord;  // the first and last 32 bits locked
    };
    const Case cases[] = {
        {"infrared recorded", true, runtime::IMAGE_TYPE_INFRARED, 1280, 614400, 0x01010100u,
         uint32_t{static_cast<uint16_t>(0x0100 + PIXELS - 1)} << 16 |
             static_cast<uint16_t>(0x0100 + PIXELS - 2)},
        {"colour recorded", false, 1, 2560, 1228800, 0x00102030u, 0x00102030u + 3u * (PIXELS - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session recorded;
        if (c.infrared) {
            recorded.infrared(4, 0x0100);
        } else {
            recorded.color(4, 0x00102030);
        }
        play(recorded.write());
        Sensor* sensor = create();
        ASSERT_NE(nullptr, sensor);
        ASSERT_EQ(OK, sensor->initialize(ALL_STREAMS_FLAGS));
        const Handle event = manualResetEvent();
        Handle stream = nullptr;
        ASSERT_EQ(OK,
                  sensor->openImageStream(runtime::IMAGE_TYPE_INFRARED, 2, 0, 2, event, &stream));
        ASSERT_EQ(0, simulatorDeliver(0, COLOR));
        runtime::ImageFrame frame{};
        ASSERT_EQ(OK, sensor->getNextImageFrame(stream, 0, &frame));
        EXPECT_EQ(4u, frame.frameNumber);
        EXPECT_EQ(c.imageType, frame.imageType);
        runtime::LockedFrame locked{};
        ASSERT_EQ(OK, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0));
        EXPECT_EQ(c.pitch, locked.pitch);
        ASSERT_EQ(c.size, locked.size);
        const auto* bytes = static_cast<const uint8_t*>(locked.bits);
        EXPECT_EQ(c.firstWord, recording::get32(bytes));
        EXPECT_EQ(c.lastWord, recording::get32(bytes + c.size - 4));
        frame.frameBuffer->unlockFrame(0);
        EXPECT_EQ(OK, sensor->releaseImageFrame(stream, &frame));
    }
}

// A recording from before control chunks plays as it did: its frames, and the controls from
// the sensor's own model.
TEST_F(Playback, AVersionOneRecordingPlaysAsBefore) {
    const std::string file =
        std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/simulator/playback/")) +
        "/recording/data/sample-v1.tvx";
    // What the file holds, read with the recording layer's own reader.
    recording::FileSource source(file);
    ASSERT_EQ("", source.error());
    recording::RecordingReader reader(source, file);
    ASSERT_TRUE(reader.open());
    EXPECT_EQ(1, reader.header().version);
    uint32_t depthNumber = 0;
    uint16_t depthWord = 0;
    recording::Chunk chunk;
    while (reader.next(chunk) == recording::RecordingReader::Next::chunk) {
        if (chunk.kind == Kind::depthFrame) {
            depthNumber = chunk.frameNumber;
            depthWord = recording::get16(&chunk.payload[recording::IMAGE_RECORD_BYTES]);
        }
    }
    ASSERT_NE(0u, depthNumber);

    play(file, "tilt=4;playback.end=stop");
    const Started s = start(DEPTH | SKELETON);
    ASSERT_NE(nullptr, s.sensor);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | SKELETON));
    const DepthSeen seen = takeDepth(s);
    EXPECT_EQ(depthNumber, seen.frame.frameNumber);
    EXPECT_EQ(depthWord, seen.firstWord);
    runtime::SkeletonFrame skeleton{};
    EXPECT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &skeleton));
    int32_t degrees = -77;
    EXPECT_EQ(OK, s.sensor->getTiltAngle(&degrees));
    EXPECT_EQ(4, degrees);
    EXPECT_EQ(OK, s.sensor->setTiltAngle(10));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(0, simulatorDeliver(0, 0));
    EXPECT_EQ(OK, s.sensor->getTiltAngle(&degrees));
    EXPECT_EQ(4, degrees) << "a played sensor's motor stays at rest";
}

// The playback controls (simulatorPlayback), against the recording's own frames: what the
// file holds, read straight from it, frame by frame.
class PlaybackControls : public Playback {
protected:
    // Six depth frames, each followed by its mapping, a colour frame and a skeleton frame,
    // 33 ms apart.
    std::string sixFrames() {
        for (uint32_t k = 0; k < 6; ++k) {
            session.depth(20 + k, static_cast<uint16_t>(1000 * (k + 1)))
                .mapping(20 + k, static_cast<int32_t>(k), 0)
                .color(40 + k, 0x00100000u * (k + 1))
                .skeleton(60 + k, static_cast<float>(k))
                .pause(33000);
        }
        return session.write();
    }

    // The recording's depth frames as the file holds them: each one's number and first word,
    // and its arrival.
    struct Recorded {
        uint32_t number;
        uint16_t firstWord;
        uint64_t arrival;
    };
    static std::vector<Recorded> recordedDepth(const std::string& path) {
        recording::FileSource file(path);
        recording::RecordingReader reader(file, path);
        std::vector<Recorded> frames;
        EXPECT_TRUE(reader.open());
        recording::Chunk chunk;
        while (reader.next(chunk) == recording::RecordingReader::Next::chunk) {
            if (chunk.kind != Kind::depthFrame) continue;
            const uint8_t* bytes = chunk.payload.data() + recording::IMAGE_RECORD_BYTES;
            frames.push_back({chunk.frameNumber, recording::get16(bytes), chunk.arrival});
        }
        return frames;
    }

    static std::vector<int64_t> control(uint32_t command, int64_t value = 0, int32_t expected = 0) {
        std::vector<int64_t> state(SIMULATOR_PLAYBACK_STATE_COUNT, -77);
        EXPECT_EQ(expected,
                  simulatorPlayback(command, value, state.data(), SIMULATOR_PLAYBACK_STATE_COUNT))
            << "command " << command;
        return state;
    }
};

TEST_F(PlaybackControls, StepsAndSeeksServeTheRecordedFrame) {
    const std::string file = sixFrames();
    const std::vector<Recorded> recorded = recordedDepth(file);
    ASSERT_EQ(6u, recorded.size());
    play(file);
    const Started s = start(DEPTH | COLOR);
    ASSERT_NE(nullptr, s.sensor);

    std::vector<int64_t> state = control(SIMULATOR_PLAYBACK_STATUS);
    EXPECT_EQ(1, state[SIMULATOR_PLAYBACK_SENSORS]);
    EXPECT_EQ(1, state[SIMULATOR_PLAYBACK_PLAYING]);
    EXPECT_EQ(-1, state[SIMULATOR_PLAYBACK_FRAME]) << "nothing handed out yet";
    EXPECT_EQ(6, state[SIMULATOR_PLAYBACK_FRAMES]);
    EXPECT_EQ(static_cast<int64_t>(recorded[5].arrival - recorded[0].arrival),
              state[SIMULATOR_PLAYBACK_LENGTH]);
    EXPECT_EQ(0, state[SIMULATOR_PLAYBACK_FROM]);
    EXPECT_EQ(5, state[SIMULATOR_PLAYBACK_TO]);

    // Each command, then one frame delivered: the frame it moved to.
    const uint64_t halfway = recorded[2].arrival - recorded[0].arrival + 1;
    const struct {
        uint32_t command;
        int64_t value;
        size_t frame;
    } cases[] = {
        {SIMULATOR_PLAYBACK_STATUS, 0, 0},  // plays from the start
        {SIMULATOR_PLAYBACK_STEP, 1, 1},
        {SIMULATOR_PLAYBACK_STEP, 2, 3},
        {SIMULATOR_PLAYBACK_STEP, -1, 2},  // back: the earlier frame, exactly
        {SIMULATOR_PLAYBACK_STEP, -2, 0},
        {SIMULATOR_PLAYBACK_STEP, -1, 0},  // not before the first
        {SIMULATOR_PLAYBACK_SEEK_FRAME, 5, 5},
        {SIMULATOR_PLAYBACK_SEEK_FRAME, 4, 4},
        {SIMULATOR_PLAYBACK_SEEK_FRAME, 99, 5},  // not past the last
        {SIMULATOR_PLAYBACK_SEEK_TIME, static_cast<int64_t>(halfway), 2},
        {SIMULATOR_PLAYBACK_SEEK_TIME, 0, 0},
        {SIMULATOR_PLAYBACK_SEEK_FRAME, -3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command) + " " + std::to_string(c.value));
        control(c.command, c.value);
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
        const DepthSeen seen = takeDepth(s);
        EXPECT_EQ(recorded[c.frame].number, seen.frame.frameNumber);
        EXPECT_EQ(recorded[c.frame].firstWord, seen.firstWord);
        EXPECT_EQ(static_cast<int32_t>(c.frame), seen.firstX) << "the frame's own mapping";
        // The colour stream goes on from the colour frame recorded after it.
        runtime::ImageFrame color{};
        ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.color, 0, &color));
        EXPECT_EQ(40 + c.frame, color.frameNumber);
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.color, &color));
        state = control(SIMULATOR_PLAYBACK_STATUS);
        EXPECT_EQ(static_cast<int64_t>(c.frame), state[SIMULATOR_PLAYBACK_FRAME]);
        EXPECT_EQ(static_cast<int64_t>(recorded[c.frame].arrival - recorded[0].arrival),
                  state[SIMULATOR_PLAYBACK_TIME]);
        // playback.end=stop: finished once the last frame is out.
        EXPECT_EQ(c.frame == 5 ? 1 : 0, state[SIMULATOR_PLAYBACK_FINISHED]);
    }
}

TEST_F(PlaybackControls, ARangeIsPlayedAndAStoppedOneFinishes) {
    const std::string file = sixFrames();
    const std::vector<Recorded> recorded = recordedDepth(file);
    ASSERT_EQ(6u, recorded.size());
    const struct {
        const char* settings;
        std::vector<int> frames;  // served in turn; -1: none
        int64_t from, to;
    } cases[] = {
        {"playback.end=stop", {0, 1, 2, 3, 4, 5, -1, -1}, 0, 5},
        {"playback.end=stop;playback.from=2;playback.to=3", {2, 3, -1}, 2, 3},
        {"playback.end=loop;playback.from=2;playback.to=3", {2, 3, 2, 3, 2}, 2, 3},
        {"playback.end=loop;playback.to=1", {0, 1, 0, 1}, 0, 1},
        {"playback.end=stop;playback.from=5;playback.to=400", {5, -1}, 5, 5},
        {"playback.end=loop;playback.from=4", {4, 5, 4, 5}, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        play(file, c.settings);
        const Started s = start(DEPTH);
        ASSERT_NE(nullptr, s.sensor);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const bool finishedBefore =
                control(SIMULATOR_PLAYBACK_STATUS)[SIMULATOR_PLAYBACK_FINISHED] == 1;
            EXPECT_EQ(c.frames[i] < 0, finishedBefore) << "finished before delivery " << i;
            ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
            if (c.frames[i] < 0) {
                EXPECT_FALSE(isSet(s.depthEvent)) << "no frame " << i;
                continue;
            }
            ASSERT_TRUE(isSet(s.depthEvent)) << i;
            const DepthSeen seen = takeDepth(s);
            EXPECT_EQ(recorded[static_cast<size_t>(c.frames[i])].firstWord, seen.firstWord) << i;
        }
        const std::vector<int64_t> state = control(SIMULATOR_PLAYBACK_STATUS);
        EXPECT_EQ(c.from, state[SIMULATOR_PLAYBACK_FROM]);
        EXPECT_EQ(c.to, state[SIMULATOR_PLAYBACK_TO]);
        s.sensor->release();
        released(s.sensor);
    }
}

TEST_F(PlaybackControls, ARangeTheRecordingLacksIsNotPlayed) {
    const std::string file = sixFrames();
    for (const char* range : {"playback.from=6", "playback.from=3;playback.to=2"}) {
        play(file, range);
        Sensor* sensor = nullptr;
        EXPECT_EQ(FAIL, createSensorByIndex(0, &sensor)) << range;
        EXPECT_EQ(nullptr, sensor);
    }
    EXPECT_NE(0, simulatorConfigure("playback.from=-1"));
    EXPECT_NE(0, simulatorConfigure("playback.to=x"));
}

TEST_F(PlaybackControls, WithoutAPlaybackNothingIsControlled) {
    configure("frameRate=manual");
    const Started s = start(DEPTH);
    ASSERT_NE(nullptr, s.sensor);
    const std::vector<int64_t> state = control(SIMULATOR_PLAYBACK_PAUSE, 0, -1);
    EXPECT_EQ(1, state[SIMULATOR_PLAYBACK_SENSORS]);
    EXPECT_EQ(0, state[SIMULATOR_PLAYBACK_PLAYING]);
    EXPECT_EQ(-2, simulatorPlayback(6, 0, nullptr, 0)) << "an unknown command";
    EXPECT_EQ(-2, simulatorPlayback(SIMULATOR_PLAYBACK_STATUS, 0, nullptr, 1));
}

// At the recorded pace: paused, the recording's clock stands still and only a step hands out
// a frame; resumed, it plays on from there to its end.
TEST_F(PlaybackControls, PausedOnlyAStepHandsOutAFrame) {
    for (uint32_t k = 0; k < 8; ++k)
        session.depth(20 + k, static_cast<uint16_t>(1000 * (k + 1))).pause(40000);
    const std::string file = session.write();
    const std::vector<Recorded> recorded = recordedDepth(file);
    ASSERT_EQ(8u, recorded.size());
    configure(("playback.end=stop;playback=" + file).c_str());
    control(SIMULATOR_PLAYBACK_PAUSE, 0, -1);  // before the sensor: nothing to pause
    const Started s = start(DEPTH);
    ASSERT_NE(nullptr, s.sensor);
    std::vector<int64_t> state = control(SIMULATOR_PLAYBACK_PAUSE);
    EXPECT_EQ(1, state[SIMULATOR_PLAYBACK_PAUSED]);
    // The producer may have handed out a frame or two before it saw the pause.
    while (becomesSet(s.depthEvent, 200))
        takeDepth(s);
    EXPECT_FALSE(becomesSet(s.depthEvent, 400)) << "paused: ten frame times without one";

    const int steps[] = {1, 1, 3, -2, -1};
    int64_t frame = control(SIMULATOR_PLAYBACK_STATUS)[SIMULATOR_PLAYBACK_FRAME];
    for (const int step : steps) {
        SCOPED_TRACE("step " + std::to_string(step));
        frame = std::max<int64_t>(0, frame + step);
        control(SIMULATOR_PLAYBACK_STEP, step);
        ASSERT_TRUE(becomesSet(s.depthEvent));
        const DepthSeen seen = takeDepth(s);
        EXPECT_EQ(recorded[static_cast<size_t>(frame)].firstWord, seen.firstWord);
        EXPECT_EQ(recorded[static_cast<size_t>(frame)].number, seen.frame.frameNumber);
        EXPECT_FALSE(becomesSet(s.depthEvent, 150)) << "one frame a step";
    }
    state = control(SIMULATOR_PLAYBACK_RESUME);
    EXPECT_EQ(0, state[SIMULATOR_PLAYBACK_PAUSED]);
    EXPECT_EQ(0, state[SIMULATOR_PLAYBACK_FINISHED]);
    // From the frame stepped to, the rest in their order, then the end. The first comes at
    // once; of the rest, one that this thread was too slow to take at the recorded pace (under
    // a sanitizer, on a loaded machine) is passed over as a sensor drops it, so each frame
    // taken is a later one than the last, and the last is the recording's.
    ASSERT_TRUE(becomesSet(s.depthEvent));
    EXPECT_EQ(recorded[static_cast<size_t>(frame + 1)].firstWord, takeDepth(s).firstWord);
    size_t last = static_cast<size_t>(frame + 1);
    while (last + 1 < recorded.size() && becomesSet(s.depthEvent)) {
        const uint16_t word = takeDepth(s).firstWord;
        size_t next = last + 1;
        while (next < recorded.size() && recorded[next].firstWord != word)
            ++next;
        ASSERT_LT(next, recorded.size()) << "frame " << word << " is not after " << last;
        last = next;
    }
    EXPECT_EQ(recorded.size() - 1, last);
    EXPECT_FALSE(becomesSet(s.depthEvent, 200));
    EXPECT_EQ(1, control(SIMULATOR_PLAYBACK_STATUS)[SIMULATOR_PLAYBACK_FINISHED]);
    // A seek brings a finished recording back.
    control(SIMULATOR_PLAYBACK_SEEK_FRAME, 6);
    ASSERT_TRUE(becomesSet(s.depthEvent));
    EXPECT_EQ(recorded[6].firstWord, takeDepth(s).firstWord);
}

}  // namespace
}  // namespace torvexa::simulator::testing

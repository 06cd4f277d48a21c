// Streams and frames: when events are set and reset, the frame limit, releases, manual
// delivery, what frames contain, the depth-to-colour mapping, and frames at a frame rate.
#include <algorithm>
#include <cmath>
#include <set>

#include "SimulatorFixture.h"

namespace torvexa::simulator::testing {
namespace {

using runtime::ImageFrame;
using runtime::LockedFrame;
using runtime::SkeletonFrame;

// Checks how the simulator queues, signals, hands out and takes back frames, and what those frames
// and the depth-to-colour mapping contain. The tests on this fixture set the rate to manual, so
// frames appear only when simulatorDeliver is called and frame numbers and event states are
// predictable. The usual path is start, deliver, check the event, fetch with a wait of 0, then
// release an image frame to the stream it came from; skeleton frames are written into the caller's
// struct and need no release. Streams are opened with a frame limit of 2, on which the counts in
// the queue tests depend. The last three tests use the base fixture instead and take frames from
// the running producer.
class StreamsTest : public SimulatorTest {
protected:
    void SetUp() override { configure("frameRate=manual"); }
};

// Two deliveries fill the queue to the limit of 2, so the first fetch must leave the event set and
// only the second may reset it. Resetting on each fetch would leave a waiting reader asleep with a
// frame still queued.
TEST_F(StreamsTest, EventIsSetWhileFramesArePendingAndResetAfterTheLast) {
    Started s = start(DEPTH | COLOR);
    EXPECT_FALSE(isSet(s.depthEvent));

    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    EXPECT_TRUE(isSet(s.depthEvent));
    EXPECT_FALSE(isSet(s.colorEvent));  // only the named stream
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));

    ImageFrame first{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &first));
    EXPECT_TRUE(isSet(s.depthEvent));  // one frame is still pending
    ImageFrame second{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &second));
    EXPECT_FALSE(isSet(s.depthEvent));
    // A fetch with a wait of 0 on an empty queue reports NO_FRAME at once and must not set the
    // event again.
    ImageFrame none{};
    EXPECT_EQ(NO_FRAME, s.sensor->getNextImageFrame(s.depth, 0, &none));
    EXPECT_FALSE(isSet(s.depthEvent));

    // Frames count from 1; manual frames carry nominal 30 fps time stamps.
    EXPECT_EQ(1u, first.frameNumber);
    // Frame n is stamped n * 1000 / 30 milliseconds with the fraction dropped: 33.3 gives 33 and
    // 66.7 gives 66, where rounding would give 67.
    EXPECT_EQ(33, first.timeStamp);
    EXPECT_EQ(2u, second.frameNumber);
    EXPECT_EQ(66, second.timeStamp);
    // Both frames are held at this point, so they must not share a buffer; the second fetch would
    // otherwise overwrite pixels still in use.
    EXPECT_NE(first.frameBuffer, second.frameBuffer);
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &first));
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &second));
}

// The depth and colour frames stay pending throughout, which shows that fetching a skeleton frame
// resets the skeleton event alone.
TEST_F(StreamsTest, DeliverSignalsEveryNamedStreamAndSkeletonFollowsTheSameRule) {
    Started s = start(DEPTH | COLOR | SKELETON);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR | SKELETON));
    EXPECT_TRUE(isSet(s.depthEvent));
    EXPECT_TRUE(isSet(s.colorEvent));
    EXPECT_TRUE(isSet(s.skeletonEvent));

    SkeletonFrame skeletons{};
    ASSERT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &skeletons));
    EXPECT_FALSE(isSet(s.skeletonEvent));
    EXPECT_EQ(NO_FRAME, s.sensor->getNextSkeletonFrame(0, &skeletons));
    EXPECT_TRUE(isSet(s.depthEvent));  // untouched by the skeleton fetch
}

TEST_F(StreamsTest, FrameLimitDropsTheOldestPendingFrame) {
    Started s = start(DEPTH);
    // One delivery more than the limit of 2: frame 1 is discarded to make room, leaving frames 2
    // and 3 to be fetched in that order.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    ImageFrame frames[2]{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &frames[0]));
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &frames[1]));
    EXPECT_EQ(2u, frames[0].frameNumber);
    EXPECT_EQ(3u, frames[1].frameNumber);
    ImageFrame none{};
    EXPECT_EQ(NO_FRAME, s.sensor->getNextImageFrame(s.depth, 0, &none));
    for (ImageFrame& frame : frames)
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &frame));
}

// Held frames count against the limit as pending ones do, but cannot be dropped because the caller
// may be reading them. A new frame is therefore skipped, unlike the case where the oldest pending
// frame gives way.
TEST_F(StreamsTest, FrameLimitSkipsFramesWhileAllAreHeld) {
    Started s = start(DEPTH);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    ImageFrame held[2]{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &held[0]));
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &held[1]));

    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));  // frame 3: no room
    EXPECT_FALSE(isSet(s.depthEvent));
    ImageFrame frame{};
    EXPECT_EQ(NO_FRAME, s.sensor->getNextImageFrame(s.depth, 0, &frame));

    // Giving back one of the two held frames frees one slot, which is enough for the next delivery
    // to be queued.
    ASSERT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &held[0]));
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    EXPECT_TRUE(isSet(s.depthEvent));
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &frame));
    EXPECT_EQ(4u, frame.frameNumber);                   // the skipped frame's number is used up
    EXPECT_EQ(held[0].frameBuffer, frame.frameBuffer);  // the released slot is reused
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &frame));
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &held[1]));
}

// Sets up one held depth frame, one depth frame still pending and one colour frame already given
// back, then tries releases that must fail without disturbing any of these.
TEST_F(StreamsTest, ReleasingAFrameNotHeldFailsAndChangesNothing) {
    Started s = start(DEPTH | COLOR);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    ImageFrame depth{};
    ImageFrame color{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &depth));
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.color, 0, &color));
    ASSERT_EQ(OK, s.sensor->releaseImageFrame(s.color, &color));

    // Names the right buffer with the wrong number: the held frame is 1 and the copy says 2, so
    // matching on the buffer alone would wrongly release it.
    ImageFrame wrongNumber = depth;
    wrongNumber.frameNumber += 1;
    ImageFrame unknownBuffer = depth;
    // Points at memory that is no frame buffer, so the runtime has to reject it by comparing
    // addresses; calling through it would be undefined behaviour.
    unknownBuffer.frameBuffer = reinterpret_cast<runtime::FrameBuffer*>(&unknownBuffer);
    int notAStream = 0;
    const struct {
        const char* what;
        Handle stream;
        ImageFrame* frame;
    } cases[] = {
        {"released already", s.color, &color},   {"another stream's frame", s.color, &depth},
        {"a stale copy", s.depth, &wrongNumber}, {"an unknown buffer", s.depth, &unknownBuffer},
        {"no frame", s.depth, nullptr},          {"an unknown stream", &notAStream, &depth},
    };
    // The bad releases run in sequence against the same state, so damage done by one of them shows
    // in a later case or in the checks after the loop.
    for (const auto& c : cases) {
        EXPECT_EQ(INVALID_ARGUMENT, s.sensor->releaseImageFrame(c.stream, c.frame)) << c.what;
    }

    // Still held: it can be locked, one frame is still pending, and it releases once.
    LockedFrame locked{};
    // This lock is not undone before the release below, which must succeed all the same.
    EXPECT_EQ(OK, depth.frameBuffer->lockFrame(0, &locked, nullptr, 0));
    EXPECT_TRUE(isSet(s.depthEvent));
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &depth));
    EXPECT_EQ(INVALID_ARGUMENT, s.sensor->releaseImageFrame(s.depth, &depth));
    // The buffer object can still be called after its frame is released, but it refuses to lock
    // until it holds a frame again.
    EXPECT_EQ(INVALID_ARGUMENT, depth.frameBuffer->lockFrame(0, &locked, nullptr, 0));
}

TEST_F(StreamsTest, FramesDescribeAndLockTheWholeImage) {
    Started s = start(DEPTH | COLOR);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
    // Pitch is bytes per row and size is bytes per image: depth has 2 bytes a pixel, giving 1280
    // and 614400, and colour has 4, giving 2560 and 1228800.
    const struct {
        Handle stream;
        int32_t imageType;
        int32_t pitch;
        int32_t size;
    } cases[] = {
        {s.depth, 0, 640 * 2, 640 * 480 * 2},
        {s.color, 1, 640 * 4, 640 * 480 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imageType);
        ImageFrame frame{};
        ASSERT_EQ(OK, s.sensor->getNextImageFrame(c.stream, 0, &frame));
        EXPECT_EQ(c.imageType, frame.imageType);
        EXPECT_EQ(2, frame.resolution);
        // Each stream numbers its own frames, so both the depth and the colour frame are number 1.
        EXPECT_EQ(1u, frame.frameNumber);
        ASSERT_NE(nullptr, frame.frameBuffer);
        LockedFrame locked{};
        ASSERT_EQ(OK, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0));
        EXPECT_EQ(c.pitch, locked.pitch);
        EXPECT_EQ(c.size, locked.size);
        EXPECT_NE(nullptr, locked.bits);
        // Only 0 is accepted as the first argument; the refused call leaves the earlier lock in
        // place for unlockFrame to end.
        EXPECT_EQ(INVALID_ARGUMENT, frame.frameBuffer->lockFrame(1, &locked, nullptr, 0));
        EXPECT_EQ(OK, frame.frameBuffer->unlockFrame(0));
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(c.stream, &frame));
    }
}

TEST_F(StreamsTest, DeliverReachesEveryStartedObjectOfTheIndexOnly) {
    // Settings are applied on top of the defaults, not on top of those from SetUp, so the manual
    // rate has to be given again.
    configure("sensors=2;frameRate=manual");
    EXPECT_EQ(-1, simulatorDeliver(0, DEPTH));  // no sensor yet
    Sensor* idle = create(0);
    ASSERT_NE(nullptr, idle);
    EXPECT_EQ(-1, simulatorDeliver(0, DEPTH));  // created, nothing started

    Started a = start(DEPTH, 0);
    Started b = start(DEPTH, 0);
    Started other = start(DEPTH, 1);
    // One started object is enough for success: the idle object of the same index is passed over
    // and does not turn the result into -1.
    EXPECT_EQ(0, simulatorDeliver(0, DEPTH));
    EXPECT_TRUE(isSet(a.depthEvent));
    EXPECT_TRUE(isSet(b.depthEvent));
    EXPECT_FALSE(isSet(other.depthEvent));
    // With two sensors the valid indexes are 0 and 1, so index 2 finds no object.
    EXPECT_EQ(-1, simulatorDeliver(2, DEPTH));

    EXPECT_EQ(0u, other.sensor->release());
    // Takes the object off the fixture's list; TearDown would otherwise release it a second time.
    released(other.sensor);
    EXPECT_EQ(-1, simulatorDeliver(1, DEPTH));  // a released object is gone
}

// Pixel column range of player 1 in row `row` of a depth frame.
std::pair<int, int> playerColumns(const uint16_t* words, int row) {
    // A row without player pixels returns 640 and -1, a range that contains no column, so the
    // caller's two comparisons cannot both pass.
    int first = 640;
    int last = -1;
    for (int x = 0; x < 640; ++x) {
        // The low three bits of a depth word hold the player number, and 0 means no player.
        if ((words[row * 640 + x] & 7) == 1) {
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    return {first, last};
}

// Takes two successive frames of each stream, so that contents can be checked within a frame and
// movement between frames.
TEST_F(StreamsTest, FramesShowAPlayerThatMovesAndItsSkeleton) {
    Started s = start(DEPTH | COLOR | SKELETON);
    std::vector<uint16_t> depths[2];
    std::vector<uint32_t> colors[2];
    SkeletonFrame skeletons[2]{};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR | SKELETON));
        ImageFrame depth{};
        ImageFrame color{};
        ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &depth));
        ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.color, 0, &color));
        ASSERT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &skeletons[i]));
        LockedFrame locked{};
        ASSERT_EQ(OK, depth.frameBuffer->lockFrame(0, &locked, nullptr, 0));
        const auto* words = static_cast<const uint16_t*>(locked.bits);
        // The pixels are copied out because the buffer goes back to the stream at the end of the
        // round and may be filled again.
        depths[i].assign(words, words + 640 * 480);
        ASSERT_EQ(OK, color.frameBuffer->lockFrame(0, &locked, nullptr, 0));
        const auto* pixels = static_cast<const uint32_t*>(locked.bits);
        colors[i].assign(pixels, pixels + 640 * 480);
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &depth));
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.color, &color));
    }

    // Depth: millimetres in bits 3-15 within the sensor's range, player 1 nearer than the rest.
    std::set<uint32_t> playerDepths;
    std::set<uint32_t> otherDepths;
    for (uint16_t word : depths[0]) {
        const uint32_t millimetres = word >> 3;
        // A word of 16001, for example, is 2000 << 3 | 1: 2000 mm, player 1. Other player numbers
        // must not appear.
        ASSERT_LE(word & 7u, 1u);
        ASSERT_GE(millimetres, 800u);
        ASSERT_LE(millimetres, 4000u);
        ((word & 7u) == 1 ? playerDepths : otherDepths).insert(millimetres);
    }
    ASSERT_FALSE(playerDepths.empty());
    ASSERT_FALSE(otherDepths.empty());
    // Compares the farthest player pixel with the nearest pixel of the rest, so the two depth
    // ranges may not even touch.
    EXPECT_LT(*playerDepths.rbegin(), *otherDepths.begin());
    // Successive frames differ; colour is not one flat value.
    EXPECT_NE(depths[0], depths[1]);
    EXPECT_NE(colors[0], colors[1]);
    // If all pixels equalled the first one, the count would be the size of the whole image.
    EXPECT_NE(std::count(colors[0].begin(), colors[0].end(), colors[0][0]),
              static_cast<std::ptrdiff_t>(colors[0].size()));
    EXPECT_EQ(0u, colors[0][0] >> 24);  // the fourth byte is unused

    // Skeletons: slot 0 tracked on the player, the other five empty.
    for (const SkeletonFrame& frame : skeletons) {
        const runtime::SkeletonRecord& person = frame.skeletons[0];
        EXPECT_EQ(2, person.trackingState);
        EXPECT_NE(0u, person.trackingId);
        for (int joint = 0; joint < 20; ++joint) {
            EXPECT_EQ(2, person.jointStates[joint]);
            // Joint positions are in metres, so these bounds are the 800 to 4000 mm depth range
            // again.
            EXPECT_GT(person.jointPositions[joint].z, 0.8f);
            EXPECT_LT(person.jointPositions[joint].z, 4.0f);
        }
        EXPECT_GT(person.jointPositions[3].y, person.jointPositions[0].y);  // head above hips
        for (int slot = 1; slot < 6; ++slot) {
            EXPECT_EQ(0, frame.skeletons[slot].trackingState);
            EXPECT_EQ(0u, frame.skeletons[slot].trackingId);
        }
    }
    // The player has to move sideways between frames, not only towards or away from the sensor.
    EXPECT_NE(skeletons[0].skeletons[0].position.x, skeletons[1].skeletons[0].position.x);

    // The hip centre, projected with the depth camera's nominal focal length, lies on the
    // player's pixels of the same frame.
    const runtime::SkeletonPoint hip = skeletons[0].skeletons[0].jointPositions[0];
    // The image centre is 319.5, midway between columns 0 and 639. A hip at x = 0.1 and z = 2
    // gives 28.56 + 319.5 = 348.06, so column 348.
    const int u = static_cast<int>(std::lround(hip.x * 571.26f / hip.z + 319.5f));
    // Skeleton y grows upwards while rows grow downwards, hence the subtraction. The result is
    // used as a row index without a bounds check, so the hip must project inside the image.
    const int v = static_cast<int>(std::lround(239.5f - hip.y * 571.26f / hip.z));
    const auto columns = playerColumns(depths[0].data(), v);
    EXPECT_GE(u, columns.first);
    EXPECT_LE(u, columns.second);
}

// Maps flat frames, in which all pixels have one distance, so a single horizontal shift must hold
// for the whole image. No stream is opened: the mapping needs only an initialised sensor.
TEST_F(StreamsTest, MappingShiftsByDepthAndReachesPastTheBorders) {
    Started s = start(0);
    ASSERT_NE(nullptr, s.sensor);
    const uint32_t distances[] = {0, 800, 1500, 3000, 4000};
    // Lower than any shift accepted below, so the first known distance passes the comparison with
    // its predecessor.
    int previousShift = -1000;
    for (uint32_t millimetres : distances) {
        SCOPED_TRACE(millimetres);
        std::vector<uint16_t> words(640 * 480, static_cast<uint16_t>(millimetres << 3 | 1));
        // Two integers per pixel, column then row. The filler lies far outside the accepted
        // results, so an entry left unwritten fails the checks.
        std::vector<int32_t> out(2 * 640 * 480, 12345);
        ASSERT_EQ(OK, s.sensor->mapDepthToColorCoordinates(2, 2, 640 * 480, words.data(),
                                                           2 * 640 * 480, out.data()));
        int32_t minX = 1000, maxX = -1000, minY = 1000, maxY = -1000;
        const int shift = out[0];  // pixel (0, 0): the same shift for every pixel of a flat frame
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const int32_t cx = out[2 * (y * 640 + x)];
                const int32_t cy = out[2 * (y * 640 + x) + 1];
                ASSERT_EQ(shift, cx - x);
                ASSERT_GE(cy - y, 0);
                ASSERT_LE(cy - y, 2);
                minX = std::min(minX, cx);
                maxX = std::max(maxX, cx);
                minY = std::min(minY, cy);
                maxY = std::max(maxY, cy);
            }
        }
        // Shifted left by a few pixels, less with distance (unknown depth counts as far).
        EXPECT_LE(shift, -3);
        EXPECT_GE(shift, -20);
        // Distance 0 comes first in the list but maps like a far one, so it is kept out of the
        // comparison that expects the shift to move towards zero.
        if (millimetres != 0) {
            EXPECT_GE(shift, previousShift);
            previousShift = shift;
        }
        // Coordinates are not clamped to the image: with a shift of -3, column 0 maps to -3 and
        // column 639 to 636. Callers must check the range before indexing a colour image.
        EXPECT_LT(minX, 0);
        EXPECT_LE(maxX, 639);
        // The row offset is 0 to 2, so row 479 can land on 480 or 481. At these distances it must
        // pass the bottom edge; at 4000 mm and for unknown depth that is not required.
        if (millimetres >= 800 && millimetres <= 3000) {
            EXPECT_GT(maxY, 479);
        }
    }
}

TEST_F(StreamsTest, MappingRejectsBadArgumentsAndWritesNothing) {
    Started s = start(0);
    ASSERT_NE(nullptr, s.sensor);
    std::vector<uint16_t> words(640 * 480, 3000 << 3);
    std::vector<int32_t> out(2 * 640 * 480, 12345);
    // Each case spoils one argument of a valid call: a wrong resolution, a depth count one short
    // of 307200, a coordinate count given in pixels instead of integers (307200 for 614400), or a
    // null pointer.
    const struct {
        int32_t colorResolution, depthResolution;
        uint32_t depthCount;
        uint16_t* words;
        uint32_t coordinateCount;
        int32_t* out;
    } cases[] = {
        {1, 2, 307200, words.data(), 614400, out.data()},
        {2, 1, 307200, words.data(), 614400, out.data()},
        {2, 2, 307199, words.data(), 614400, out.data()},
        {2, 2, 307200, words.data(), 307200, out.data()},
        {2, 2, 307200, nullptr, 614400, out.data()},
        {2, 2, 307200, words.data(), 614400, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(INVALID_ARGUMENT, s.sensor->mapDepthToColorCoordinates(
                                        c.colorResolution, c.depthResolution, c.depthCount, c.words,
                                        c.coordinateCount, c.out));
    }
    // One check after all the cases is enough, since none of them may write and the filler is
    // never restored.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int32_t v) { return v == 12345; }));
}

// Frames made by the producer thread: at 30 a second, and as fast as there is room.
TEST_F(SimulatorTest, ProducerMakesFramesAtTheFrameRate) {
    for (const char* settings : {"frameRate=30", "frameRate=0"}) {
        SCOPED_TRACE(settings);
        configure(settings);
        // Built without start(), so the sensor is not on the fixture's list and the release at the
        // end of the loop body is the one that destroys it.
        Started s;
        ASSERT_EQ(OK, createSensorByIndex(0, &s.sensor));
        ASSERT_EQ(OK, s.sensor->initialize(ALL_STREAMS_FLAGS));
        ASSERT_EQ(OK, s.sensor->openImageStream(0, 2, 0, 2, s.depthEvent, &s.depth));
        ASSERT_EQ(OK, s.sensor->openImageStream(1, 2, 0, 2, s.colorEvent, &s.color));
        ASSERT_EQ(OK, s.sensor->enableSkeletonTracking(s.skeletonEvent, 0));
        uint32_t lastNumber = 0;
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(becomesSet(s.depthEvent));
            ImageFrame depth{};
            ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &depth));
            // Numbers must rise but may skip, because the producer keeps running and drops or
            // skips frames when this loop falls behind the limit of 2.
            EXPECT_GT(depth.frameNumber, lastNumber);
            lastNumber = depth.frameNumber;
            EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &depth));
        }
        // Colour and skeleton frames have gone unfetched during the depth rounds; their full
        // queues must not have stopped the depth stream.
        ASSERT_TRUE(becomesSet(s.colorEvent));
        ImageFrame color{};
        EXPECT_EQ(OK, s.sensor->getNextImageFrame(s.color, 0, &color));
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.color, &color));
        ASSERT_TRUE(becomesSet(s.skeletonEvent));
        SkeletonFrame skeletons{};
        EXPECT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &skeletons));
        // The last release stops and joins the producer thread while it may be mid-frame.
        EXPECT_EQ(0u, s.sensor->release());
    }
}

TEST_F(SimulatorTest, SkeletonFramesComeWithoutADepthStream) {
    // An empty string leaves the default settings, under which the producer makes frames without
    // simulatorDeliver.
    configure("");
    Started s = start(SKELETON);
    ASSERT_TRUE(becomesSet(s.skeletonEvent));
    SkeletonFrame skeletons{};
    EXPECT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &skeletons));
    // The skeleton stream counts from 1 by itself, with no depth frames to take its numbers from.
    EXPECT_EQ(1u, skeletons.frameNumber);
}

// Uses the wait argument of the fetch itself, where the other tests wait on the event or know a
// frame is pending and pass 0.
TEST_F(SimulatorTest, AWaitReturnsOnceAFrameIsReady) {
    configure("");
    Started s = start(DEPTH);
    ImageFrame frame{};
    // Waits at most five seconds; a frame comes within about 33 ms.
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 5000, &frame));
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &frame));
}

}  // namespace
}  // namespace torvexa::simulator::testing

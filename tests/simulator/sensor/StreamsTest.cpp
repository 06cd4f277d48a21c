// Streams and frames: when events are set and reset, the frame limit, releases, manual
// delivery, what frames contain, the depth-to-colour mapping, and frames at a frame rate.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "SimulatorFixture.h"

namespace torvexa::simulator::testing {
namespace {

using runtime::ImageFrame;
using runtime::LockedFrame;
using runtime::SkeletonFrame;

// Fixture for the tests that count frames exactly. In manual mode a frame appears when a test
// calls simulatorDeliver, so frame numbers and event states do not depend on timing. The tests
// further down that need the producer thread use SimulatorTest directly and choose their own rate.
class StreamsTest : public SimulatorTest {
protected:
    void SetUp() override { configure("frameRate=manual"); }
};

// The event works as a level, not a pulse: a fetch resets it when it takes the last pending frame
// and leaves it set while another is waiting. A caller that fetches one frame per wake-up
// therefore still gets woken for the rest.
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
    ImageFrame none{};
    // With a timeout of 0 an empty stream answers NO_FRAME at once, and the failed fetch leaves
    // the event reset.
    EXPECT_EQ(NO_FRAME, s.sensor->getNextImageFrame(s.depth, 0, &none));
    EXPECT_FALSE(isSet(s.depthEvent));

    // Frames count from 1; manual frames carry nominal 30 fps time stamps.
    EXPECT_EQ(1u, first.frameNumber);
    // Frame n is stamped n × 1000 / 30 milliseconds, rounded down: 33.3 gives 33 for frame 1 and
    // 66.7 gives 66 for frame 2.
    EXPECT_EQ(33, first.timeStamp);
    EXPECT_EQ(2u, second.frameNumber);
    EXPECT_EQ(66, second.timeStamp);
    // Both frames are held at this point, so they must sit in different buffers; with a shared one
    // the second frame would overwrite pixels the caller may still be reading.
    EXPECT_NE(first.frameBuffer, second.frameBuffer);
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &first));
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &second));
}

// Each frame handed back gives one latency sample, from its event to the hand-back: the
// release of an image frame, the smoothing of a skeleton frame. Taking them forgets them.
TEST_F(StreamsTest, LatenciesFromTheEventToTheHandBack) {
    // Streams are numbered 0 for depth, 1 for colour and 2 for skeletons in simulatorLatencies. It
    // returns how many samples it wrote, in microseconds, and the samples it returns are removed.
    Started s = start(DEPTH | COLOR | SKELETON);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR | SKELETON));
    // This clock starts just after the delivery has set the events, so the measured latency can be
    // slightly longer than the elapsed time taken below. The upper bound allows 1000 us for that
    // gap.
    const auto before = std::chrono::steady_clock::now();
    ImageFrame depth{}, color{};
    SkeletonFrame skeletons{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &depth));
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.color, 0, &color));
    ASSERT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &skeletons));
    uint32_t samples[8];
    for (uint32_t stream : {0u, 1u, 2u})
        EXPECT_EQ(0, simulatorLatencies(0, stream, samples, 8)) << "nothing handed back yet";
    // The pause lies between event and hand-back for all three streams, which gives the lower
    // bound: a sample under 20,000 us would mean that the latency was measured from the fetch or
    // from some other later moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &depth));
    ASSERT_EQ(OK, s.sensor->releaseImageFrame(s.color, &color));
    ASSERT_EQ(OK, s.sensor->smoothSkeletonFrame(&skeletons, nullptr));
    ASSERT_EQ(OK, s.sensor->smoothSkeletonFrame(&skeletons, nullptr));  // counted once
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - before)
                             .count();
    for (uint32_t stream : {0u, 1u, 2u}) {
        SCOPED_TRACE(stream);
        ASSERT_EQ(1, simulatorLatencies(0, stream, samples, 8));
        EXPECT_GE(samples[0], 20000u);
        EXPECT_LE(samples[0], static_cast<uint32_t>(elapsed) + 1000);
        EXPECT_EQ(0, simulatorLatencies(0, stream, samples, 8)) << "taken";
    }
    // Stream 3 does not exist and a null buffer cannot be filled. Both give -1, which a caller can
    // tell from 0, the answer for a valid stream with no samples.
    EXPECT_EQ(-1, simulatorLatencies(0, 3, samples, 8));
    EXPECT_EQ(-1, simulatorLatencies(0, 0, nullptr, 8));
}

TEST_F(StreamsTest, DeliverSignalsEveryNamedStreamAndSkeletonFollowsTheSameRule) {
    Started s = start(DEPTH | COLOR | SKELETON);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR | SKELETON));
    EXPECT_TRUE(isSet(s.depthEvent));
    EXPECT_TRUE(isSet(s.colorEvent));
    EXPECT_TRUE(isSet(s.skeletonEvent));

    SkeletonFrame skeletons{};
    ASSERT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &skeletons));
    EXPECT_FALSE(isSet(s.skeletonEvent));
    // The fetch copies the skeletons into the caller's struct and uses the pending frame up, so a
    // second fetch finds nothing although no release was called.
    EXPECT_EQ(NO_FRAME, s.sensor->getNextSkeletonFrame(0, &skeletons));
    EXPECT_TRUE(isSet(s.depthEvent));  // untouched by the skeleton fetch
}

// The stream has room for two frames. Three deliveries without a fetch push frame 1 out, leaving 2
// and 3, so a slow caller loses old frames rather than new ones. The third fetch shows that
// nothing else was queued.
TEST_F(StreamsTest, FrameLimitDropsTheOldestPendingFrame) {
    Started s = start(DEPTH);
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

// Frames the caller holds count towards the limit too. With both slots held there is no pending
// frame to drop, and a held one must not be overwritten, so the new frame is the one that is lost.
TEST_F(StreamsTest, FrameLimitSkipsFramesWhileAllAreHeld) {
    Started s = start(DEPTH);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    ImageFrame held[2]{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &held[0]));
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &held[1]));

    // Delivery still reports success, since a started sensor was reached; a return of 0 does not
    // promise that a frame was stored.
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));  // frame 3: no room
    EXPECT_FALSE(isSet(s.depthEvent));
    ImageFrame frame{};
    EXPECT_EQ(NO_FRAME, s.sensor->getNextImageFrame(s.depth, 0, &frame));

    ASSERT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &held[0]));
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    EXPECT_TRUE(isSet(s.depthEvent));
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &frame));
    EXPECT_EQ(4u, frame.frameNumber);                   // the skipped frame's number is used up
    EXPECT_EQ(held[0].frameBuffer, frame.frameBuffer);  // the released slot is reused
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &frame));
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &held[1]));
}

// A release has to match on the stream, the buffer and the frame number together. Two depth frames
// are delivered and one fetched, so that the checks at the end can also show that the pending
// frame survived the failed releases.
TEST_F(StreamsTest, ReleasingAFrameNotHeldFailsAndChangesNothing) {
    Started s = start(DEPTH | COLOR);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    ImageFrame depth{};
    ImageFrame color{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &depth));
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.color, 0, &color));
    ASSERT_EQ(OK, s.sensor->releaseImageFrame(s.color, &color));

    // Same buffer, different number: this is what a caller's old copy looks like once its slot has
    // been filled again. Accepting it would free a frame that somebody else is holding.
    ImageFrame wrongNumber = depth;
    wrongNumber.frameNumber += 1;
    ImageFrame unknownBuffer = depth;
    // This address belongs to an ImageFrame, not to a buffer, so the release has to recognise
    // buffers by comparing addresses. Calling a method through the pointer would be undefined
    // behaviour.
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
    for (const auto& c : cases) {
        EXPECT_EQ(INVALID_ARGUMENT, s.sensor->releaseImageFrame(c.stream, c.frame)) << c.what;
    }

    // Still held: it can be locked, one frame is still pending, and it releases once.
    LockedFrame locked{};
    EXPECT_EQ(OK, depth.frameBuffer->lockFrame(0, &locked, nullptr, 0));
    EXPECT_TRUE(isSet(s.depthEvent));
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &depth));
    EXPECT_EQ(INVALID_ARGUMENT, s.sensor->releaseImageFrame(s.depth, &depth));
    // The buffer object is still called after its frame was released, so it must outlive the
    // release and refuse the lock itself.
    EXPECT_EQ(INVALID_ARGUMENT, depth.frameBuffer->lockFrame(0, &locked, nullptr, 0));
}

// Shutdown closes the stream: its pending frame is gone with its event, the handle is unknown,
// and the frames the caller holds keep their memory. After a new open (here with a smaller
// limit) none of the old frames is held any more, wherever its slot.
TEST_F(StreamsTest, ShutdownClosesTheStreamAndAReOpenForgetsTheOldFrames) {
    // The sensor is set up by hand here because the test needs its own frame limit, 4, and opens
    // the stream twice with the same event.
    Sensor* sensor = create();
    ASSERT_NE(nullptr, sensor);
    Handle event = manualResetEvent();
    Handle depth = nullptr;
    ASSERT_EQ(OK, sensor->initialize(ALL_STREAMS_FLAGS));
    ASSERT_EQ(OK, sensor->openImageStream(0, 2, 0, 4, event, &depth));
    // Three of the four frames are held and the fourth stays pending, so the shutdown meets both
    // kinds at once.
    ImageFrame held[3]{};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    for (ImageFrame& frame : held)
        ASSERT_EQ(OK, sensor->getNextImageFrame(depth, 0, &frame));
    EXPECT_TRUE(isSet(event));  // frame 4 is pending

    sensor->shutdown();
    EXPECT_FALSE(isSet(event));
    ImageFrame frame{};
    EXPECT_EQ(INVALID_ARGUMENT, sensor->getNextImageFrame(depth, 0, &frame));
    EXPECT_EQ(INVALID_ARGUMENT, sensor->releaseImageFrame(depth, &held[0]));
    LockedFrame locked{};
    // The last held frame can still be locked although its stream is closed; a caller on another
    // thread may be in the middle of reading when shutdown is called.
    EXPECT_EQ(OK, held[2].frameBuffer->lockFrame(0, &locked, nullptr, 0));
    EXPECT_EQ(-1, simulatorDeliver(0, DEPTH));  // nothing started

    ASSERT_EQ(OK, sensor->initialize(ALL_STREAMS_FLAGS));
    // The new limit of 2 is smaller than the three frames held, so at least one old frame sits in
    // a slot beyond the new range. Its buffer must still answer calls, with an error. The variable
    // depth now carries the new handle, and the old frames are refused there as well.
    ASSERT_EQ(OK, sensor->openImageStream(0, 2, 0, 2, event, &depth));
    for (ImageFrame& old : held) {
        SCOPED_TRACE(old.frameNumber);
        EXPECT_EQ(INVALID_ARGUMENT, old.frameBuffer->lockFrame(0, &locked, nullptr, 0));
        EXPECT_EQ(INVALID_ARGUMENT, sensor->releaseImageFrame(depth, &old));
    }
    EXPECT_FALSE(isSet(event));
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    EXPECT_TRUE(isSet(event));
    ASSERT_EQ(OK, sensor->getNextImageFrame(depth, 0, &frame));
    EXPECT_EQ(1u, frame.frameNumber);  // numbered from 1 again
    EXPECT_EQ(OK, sensor->releaseImageFrame(depth, &frame));
}

// A depth pixel takes 2 bytes and a colour pixel 4, so a row is 1280 or 2560 bytes and a whole
// image 614,400 or 1,228,800. These are the sizes reported without settings that override them.
TEST_F(StreamsTest, FramesDescribeAndLockTheWholeImage) {
    Started s = start(DEPTH | COLOR);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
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
        EXPECT_EQ(1u, frame.frameNumber);
        ASSERT_NE(nullptr, frame.frameBuffer);
        LockedFrame locked{};
        ASSERT_EQ(OK, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0));
        EXPECT_EQ(c.pitch, locked.pitch);
        EXPECT_EQ(c.size, locked.size);
        EXPECT_NE(nullptr, locked.bits);
        // Level 0 is the one level a frame has. The refused lock of level 1 leaves the lock on
        // level 0 in place, so the unlock that follows still succeeds.
        EXPECT_EQ(INVALID_ARGUMENT, frame.frameBuffer->lockFrame(1, &locked, nullptr, 0));
        EXPECT_EQ(OK, frame.frameBuffer->unlockFrame(0));
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(c.stream, &frame));
    }
}

// An index names a sensor, and several objects may be open on the same one. Delivery reaches the
// started objects of that index and returns -1 if there are none, whether the index is out of
// range (2 with two sensors), the object was merely created, or it has been released.
TEST_F(StreamsTest, DeliverReachesEveryStartedObjectOfTheIndexOnly) {
    configure("sensors=2;frameRate=manual");
    EXPECT_EQ(-1, simulatorDeliver(0, DEPTH));  // no sensor yet
    Sensor* idle = create(0);
    ASSERT_NE(nullptr, idle);
    EXPECT_EQ(-1, simulatorDeliver(0, DEPTH));  // created, nothing started

    Started a = start(DEPTH, 0);
    Started b = start(DEPTH, 0);
    Started other = start(DEPTH, 1);
    EXPECT_EQ(0, simulatorDeliver(0, DEPTH));
    EXPECT_TRUE(isSet(a.depthEvent));
    EXPECT_TRUE(isSet(b.depthEvent));
    EXPECT_FALSE(isSet(other.depthEvent));
    EXPECT_EQ(-1, simulatorDeliver(2, DEPTH));

    EXPECT_EQ(0u, other.sensor->release());
    released(other.sensor);
    EXPECT_EQ(-1, simulatorDeliver(1, DEPTH));  // a released object is gone
}

// The bytes a held frame's lock points at: the whole frame (the buffer holds at least that
// much whatever size the lock reports).
std::vector<uint8_t> lockedBytes(const ImageFrame& frame, size_t bytes) {
    LockedFrame locked{};
    // A missing buffer, a refused lock or a null pointer gives an empty vector instead of a crash,
    // so the caller's comparison with a full frame fails.
    if (frame.frameBuffer == nullptr ||
        frame.frameBuffer->lockFrame(0, &locked, nullptr, 0) != OK || locked.bits == nullptr) {
        return {};
    }
    const auto* bits = static_cast<const uint8_t*>(locked.bits);
    // The copy is taken before the unlock, so the comparison afterwards does not depend on the
    // buffer staying as it is.
    std::vector<uint8_t> copy(bits, bits + bytes);
    frame.frameBuffer->unlockFrame(0);
    return copy;
}

// Renders one frame without a sensor. The result has exactly the requested number of bytes, or is
// empty if the simulator reports any other count.
std::vector<uint8_t> rendered(uint32_t stream, uint32_t frameNumber, size_t bytes) {
    std::vector<uint8_t> out(bytes);
    if (simulatorRenderFrame(stream, frameNumber, out.data(), static_cast<int32_t>(bytes)) !=
        static_cast<int32_t>(bytes)) {
        out.clear();
    }
    return out;
}

// simulatorRenderFrame reproduces what a sensor with the same settings delivers, frame by
// frame, whatever the settings do to the content.
TEST_F(StreamsTest, DeliveredFramesAreTheRenderedOnes) {
    const char* cases[] = {
        "frameRate=manual",
        "frameRate=manual;stamp=1",
        "frameRate=manual;skeleton.values=extreme",
        "frameRate=manual;depth.size=1001;color.size=-3",  // padded past the size
        "frameRate=manual;depth.size=700000;color.pitch=0",
    };
    for (const char* settings : cases) {
        SCOPED_TRACE(settings);
        // The settings go in before the sensor is created and stay in force while the expected
        // frames are rendered, so both sides work from the same ones.
        configure(settings);
        Started s = start(DEPTH | COLOR | SKELETON);
        for (uint32_t number = 1; number <= 2; ++number) {
            SCOPED_TRACE(number);
            ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR | SKELETON));
            ImageFrame depth{};
            ImageFrame color{};
            SkeletonFrame skeletons{};
            ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &depth));
            ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.color, 0, &color));
            ASSERT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &skeletons));
            EXPECT_EQ(number, depth.frameNumber);
            EXPECT_EQ(number, color.frameNumber);
            EXPECT_EQ(number, skeletons.frameNumber);
            EXPECT_TRUE(lockedBytes(depth, 2 * PIXELS) == rendered(0, number, 2 * PIXELS));
            EXPECT_TRUE(lockedBytes(color, 4 * PIXELS) == rendered(1, number, 4 * PIXELS));
            const SkeletonFrame expected = renderedSkeletons(number);
            // Raw bytes are compared because float equality would mislead with odd values: a NaN
            // is not equal to itself, while 0 and -0 are equal although their bits differ.
            EXPECT_EQ(0, std::memcmp(&expected, &skeletons, sizeof expected));
            EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &depth));
            EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.color, &color));
        }
        // Letting the sensor go before the next settings gives every case a new one, whose frames
        // count from 1 again as the loop expects.
        EXPECT_EQ(0u, s.sensor->release());
        released(s.sensor);
    }
}

// With stamp=1 every value of frame k carries k, so that a frame mixed from two is seen.
TEST_F(StreamsTest, StampedFramesCarryTheirNumber) {
    configure("stamp=1");
    // The rows follow from frame number k. Colour is k mod 2^24; depth is the low byte of k in the
    // high byte, with 1 below it. A point is x = (k mod 500) / 1000, y = -(k mod 300) / 1000, z =
    // 1 + (k mod 1000) / 1000. For 999, which is 0x3E7, that gives 0xE701, 0.499, -0.099 and
    // 1.999.
    const struct {
        uint32_t frame;
        uint32_t colorWord;
        uint16_t depthWord;
        float x, y, z;
    } cases[] = {
        {1, 1, 0x0101, 0.001f, -0.001f, 1.001f},
        {256, 256, 0x0001, 0.256f, -0.256f, 1.256f},
        {999, 999, 0xE701, 0.499f, -0.099f, 1.999f},
        {0x1000001, 1, 0x0101, 0.217f, -0.017f, 1.217f},  // 16777217 = 1 mod 2^24
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const std::vector<uint32_t> color = renderedColor(c.frame);
        const std::vector<uint16_t> depth = renderedDepth(c.frame);
        ASSERT_EQ(static_cast<size_t>(PIXELS), color.size());
        EXPECT_TRUE(std::vector<uint32_t>(PIXELS, c.colorWord) == color);
        EXPECT_TRUE(std::vector<uint16_t>(PIXELS, c.depthWord) == depth);
        const SkeletonFrame skeletons = renderedSkeletons(c.frame);
        for (const runtime::SkeletonRecord& record : skeletons.skeletons) {
            EXPECT_EQ(2, record.trackingState);
            // The id carries the full frame number, even where the colour has wrapped round to 1.
            EXPECT_EQ(c.frame, record.trackingId);
            // Index -1 stands for the skeleton's own position, so one loop body checks it together
            // with the 20 joints. It has no joint state, hence the guard further down.
            for (int joint = -1; joint < 20; ++joint) {
                const runtime::SkeletonPoint& point =
                    joint < 0 ? record.position : record.jointPositions[joint];
                EXPECT_NEAR(c.x, point.x, 1e-6f) << joint;
                EXPECT_NEAR(c.y, point.y, 1e-6f) << joint;
                EXPECT_NEAR(c.z, point.z, 1e-6f) << joint;
                EXPECT_EQ(1.0f, point.w) << joint;
                if (joint >= 0) {
                    EXPECT_EQ(2, record.jointStates[joint]);
                }
            }
        }
    }
    // The mapping is the identity, so the mask reads each pixel's own colour.
    Started s = start(0);
    ASSERT_NE(nullptr, s.sensor);
    std::vector<uint16_t> words = renderedDepth(5);
    // The output starts at -7, which is not a valid coordinate of the identity mapping, so an
    // entry left unwritten is noticed. There are two values per pixel, x then y.
    std::vector<int32_t> out(2 * PIXELS, -7);
    ASSERT_EQ(OK, s.sensor->mapDepthToColorCoordinates(2, 2, PIXELS, words.data(), 2 * PIXELS,
                                                       out.data()));
    for (int i = 0; i < PIXELS; ++i) {
        ASSERT_EQ(i % WIDTH, out[2 * i]) << i;
        ASSERT_EQ(i / WIDTH, out[2 * i + 1]) << i;
    }
}

TEST_F(StreamsTest, MappingShiftsByDepthAndReachesPastTheBorders) {
    Started s = start(0);
    ASSERT_NE(nullptr, s.sensor);
    const uint32_t distances[] = {0, 800, 1500, 3000, 4000};
    int previousShift = -1000;
    for (uint32_t millimetres : distances) {
        SCOPED_TRACE(millimetres);
        // A depth word holds the distance in millimetres above three low bits for the player, here
        // 1. The largest distance, 4000, gives 32,001 and fits into 16 bits.
        std::vector<uint16_t> words(640 * 480, static_cast<uint16_t>(millimetres << 3 | 1));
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
        // Unknown depth is left out of the ordering. It is mapped like a far distance but comes
        // first in the list, so comparing 800 mm with it would fail.
        if (millimetres != 0) {
            EXPECT_GE(shift, previousShift);
            previousShift = shift;
        }
        // The mapping does not clamp: with a shift of -3, column 0 lands on x = -3 and column 639
        // on 636. A caller must check each coordinate against the image before using it as an
        // index.
        EXPECT_LT(minX, 0);
        EXPECT_LE(maxX, 639);
        // Rows near the bottom can likewise map below the last row, 479. The test demands this
        // just for the middle distances and leaves the others open.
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
    // Each row spoils one argument of a valid call, which has resolution 2 twice, 307,200 depth
    // words and 614,400 coordinates. The fourth row gives room for one value per pixel, half of
    // what x and y need.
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
    // The marker value is still everywhere, so the arguments are checked before the first write
    // and a failed call leaves no partial result.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int32_t v) { return v == 12345; }));
}

// Frames made by the producer thread: at 30 a second, and as fast as there is room.
TEST_F(SimulatorTest, ProducerMakesFramesAtTheFrameRate) {
    for (const char* settings : {"frameRate=30", "frameRate=0"}) {
        SCOPED_TRACE(settings);
        configure(settings);
        Started s;
        ASSERT_EQ(OK, createSensorByIndex(0, &s.sensor));
        ASSERT_EQ(OK, s.sensor->initialize(ALL_STREAMS_FLAGS));
        ASSERT_EQ(OK, s.sensor->openImageStream(0, 2, 0, 2, s.depthEvent, &s.depth));
        ASSERT_EQ(OK, s.sensor->openImageStream(1, 2, 0, 2, s.colorEvent, &s.color));
        ASSERT_EQ(OK, s.sensor->enableSkeletonTracking(s.skeletonEvent, 0));
        uint32_t lastNumber = 0;
        for (int round = 0; round < 3; ++round) {
            // Once the event is set, a fetch with timeout 0 must succeed: the producer may replace
            // the pending frame with a newer one, but it does not take it away.
            ASSERT_TRUE(becomesSet(s.depthEvent));
            ImageFrame depth{};
            ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &depth));
            // Numbers must rise but may jump, because frames dropped between two fetches use up
            // their numbers.
            EXPECT_GT(depth.frameNumber, lastNumber);
            lastNumber = depth.frameNumber;
            EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &depth));
        }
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

// The producer keeps the rate it is set to. Frame numbers count every tick, a frame dropped
// or skipped for lack of room too, so they measure the producer however slowly this test
// fetches; the time is the test's own clock. The window is wide, so that a loaded machine
// passes, but a producer making none, or hundreds a second, does not.
TEST_F(SimulatorTest, ProducerKeepsTheFrameRate) {
    using Clock = std::chrono::steady_clock;
    configure("frameRate=30");
    Started s = start(DEPTH);
    ASSERT_NE(nullptr, s.sensor);
    ImageFrame frame{};
    // Waiting for the first frame before starting the clock keeps the sensor's start-up time out
    // of the measured rate.
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 5000, &frame));
    const Clock::time_point begin = Clock::now();
    const uint32_t firstNumber = frame.frameNumber;
    ASSERT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &frame));
    uint32_t lastNumber = firstNumber;
    Clock::time_point last = begin;
    while (Clock::now() - begin < std::chrono::seconds(1)) {
        // A fetch that times out is simply tried again. The loop ends by the clock, so a producer
        // that has stopped makes the test fail rather than hang.
        if (s.sensor->getNextImageFrame(s.depth, 100, &frame) != OK) continue;
        // The end time moves on with a fetched frame and not with an empty wait, so it belongs to
        // the same moment as lastNumber.
        last = Clock::now();
        lastNumber = frame.frameNumber;
        ASSERT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &frame));
    }
    const double seconds = std::chrono::duration<double>(last - begin).count();
    // If the frames stop early, the span is too short to give a meaningful rate. The check also
    // keeps the division below away from zero.
    ASSERT_GT(seconds, 0.5) << "frames stopped after frame " << lastNumber;
    // The difference counts the intervals since the first frame, which marks time zero. For
    // example, 29 further frames in 0.97 s make 29.9 a second.
    const double perSecond = (lastNumber - firstNumber) / seconds;
    EXPECT_GE(perSecond, 20.0) << lastNumber - firstNumber << " frames in " << seconds << " s";
    EXPECT_LE(perSecond, 40.0) << lastNumber - firstNumber << " frames in " << seconds << " s";
}

// The producer runs for a skeleton stream alone and numbers its frames from 1; it does not rely on
// an open image stream to set the pace.
TEST_F(SimulatorTest, SkeletonFramesComeWithoutADepthStream) {
    configure("");
    Started s = start(SKELETON);
    ASSERT_TRUE(becomesSet(s.skeletonEvent));
    SkeletonFrame skeletons{};
    EXPECT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &skeletons));
    EXPECT_EQ(1u, skeletons.frameNumber);
}

// The fetch itself does the waiting here, without the event. It must return when the frame
// arrives, since the timeout is an upper limit and not a fixed delay.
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

// The controls beyond the library, through the runtime's interface: the tilt motor and what
// a tilted camera sees, the accelerometer, near mode, the console model, skeleton tracking's
// flags, the infrared stream, the sensors' ids, and the runtime version with its appended
// slots. Everything with frameRate=manual: the motor's clock is the frames delivered.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "RuntimeStrings.h"
#include "SimulatorFixture.h"

namespace torvexa::simulator::testing {
namespace {

using runtime::ImageFrame;
using runtime::LockedFrame;
using runtime::SensorSince16;
using runtime::SkeletonFrame;
using runtime::Vector4;

constexpr Status FEATURE_UNAVAILABLE = static_cast<Status>(0x8301000Fu);
constexpr uint32_t NEAR_MODE = 0x00020000;
constexpr uint32_t SEATED = 0x4;
constexpr uint32_t NEAR_RANGE = 0x8;
constexpr uint16_t TOO_FAR = 0x0fff << 3;
constexpr double PI = 3.14159265358979323846;

SensorSince16* since16(Sensor* sensor) { return static_cast<SensorSince16*>(sensor); }

class ControlsTest : public SimulatorTest {
protected:
    // The depth words of the next depth frame (delivered with the other streams named).
    std::vector<uint16_t> nextDepth(Started& s, uint32_t streams = DEPTH,
                                    uint32_t* frameFlags = nullptr) {
        EXPECT_EQ(0, simulatorDeliver(0, streams));
        return copied<uint16_t>(s, s.depth, 2 * PIXELS, frameFlags);
    }

    // The words of the pending frame of a stream, copied, and the frame handed back.
    template <typename Word>
    std::vector<Word> copied(Started& s, Handle stream, int32_t bytes,
                             uint32_t* frameFlags = nullptr, int32_t* imageType = nullptr) {
        ImageFrame frame{};
        std::vector<Word> words;
        EXPECT_EQ(OK, s.sensor->getNextImageFrame(stream, 0, &frame));
        if (frame.frameBuffer == nullptr) return words;
        LockedFrame locked{};
        EXPECT_EQ(OK, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0));
        EXPECT_EQ(bytes, locked.size);
        EXPECT_EQ(WIDTH * static_cast<int32_t>(sizeof(Word)), locked.pitch);
        words.resize(PIXELS);
        std::memcpy(words.data(), locked.bits, sizeof(Word) * PIXELS);
        if (frameFlags != nullptr) *frameFlags = frame.frameFlags;
        if (imageType != nullptr) *imageType = frame.imageType;
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(stream, &frame));
        return words;
    }

    SkeletonFrame nextSkeletons(Started& s) {
        EXPECT_EQ(0, simulatorDeliver(0, SKELETON));
        SkeletonFrame frame{};
        EXPECT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &frame));
        return frame;
    }

    int32_t tiltOf(Sensor* sensor) {
        int32_t degrees = -99;
        EXPECT_EQ(OK, sensor->getTiltAngle(&degrees));
        return degrees;
    }
};

// The motor turns at 15 degrees a second, half a degree for each frame delivered (1/30 s),
// and stops at the angle asked for; getTiltAngle reports whole degrees.
TEST_F(ControlsTest, MotorMovesAtItsSpeedOverDeliveredFramesWithinItsRange) {
    configure("frameRate=manual;tilt=4;stamp=1");  // stamped frames: only their count matters here
    Started s = start(DEPTH);
    EXPECT_EQ(4, tiltOf(s.sensor));
    EXPECT_EQ(INVALID_ARGUMENT, s.sensor->setTiltAngle(28));
    EXPECT_EQ(INVALID_ARGUMENT, s.sensor->setTiltAngle(-28));
    EXPECT_EQ(INVALID_ARGUMENT, s.sensor->getTiltAngle(nullptr));
    const struct {
        int32_t target;  // asked for first, when not 99
        int frames;      // then delivered
        int32_t angle;   // read back after them
    } steps[] = {
        {14, 0, 4},   {99, 2, 5},    {99, 8, 9},   {99, 10, 14},  {99, 30, 14},
        {-27, 20, 4}, {99, 62, -27}, {99, 4, -27}, {27, 108, 27}, {99, 1, 27},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.target << " " << step.frames);
        if (step.target != 99) {
            EXPECT_EQ(OK, s.sensor->setTiltAngle(step.target));
        }
        for (int i = 0; i < step.frames; ++i)
            ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
        EXPECT_EQ(step.angle, tiltOf(s.sensor));
    }
}

// With the motor at rest at each angle: the skeleton frame's floor plane and gravity normal,
// and the accelerometer's gravity, each give the motor's angle, and the floor pixels of the
// depth image (back-projected as the runtime's documentation says) lie on that plane.
TEST_F(ControlsTest, FloorPlaneAccelerometerAndDepthAgreeWithTheAngle) {
    for (const int32_t angle : {-27, -12, 0, 4, 27}) {
        SCOPED_TRACE(angle);
        configure(("frameRate=manual;tilt=" + std::to_string(angle)).c_str());
        Started s = start(DEPTH | SKELETON);
        EXPECT_EQ(angle, tiltOf(s.sensor));
        Vector4 gravity{9, 9, 9, 9};
        ASSERT_EQ(OK, since16(s.sensor)->accelerometerReading(&gravity));
        const std::vector<uint16_t> depth = nextDepth(s, DEPTH | SKELETON);
        SkeletonFrame frame{};
        ASSERT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &frame));

        const float* plane = frame.floorPlane;
        const double degrees = 180.0 / PI;
        EXPECT_NEAR(angle, std::atan2(-gravity.z, -gravity.y) * degrees, 0.01);
        EXPECT_NEAR(1.0, std::hypot(gravity.y, gravity.z), 1e-6);
        EXPECT_EQ(0.0f, gravity.x);
        EXPECT_EQ(0.0f, gravity.w);
        EXPECT_NEAR(angle, std::atan2(plane[2], plane[1]) * degrees, 0.01);
        EXPECT_EQ(0.0f, plane[0]);
        EXPECT_FLOAT_EQ(0.9f, plane[3]);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(plane[i], frame.gravityNormal[i]);
        EXPECT_EQ(0.0f, frame.gravityNormal[3]);

        // The people stand on that floor: their feet (joints 15 and 19) just above it.
        for (int slot = 0; slot < 2; ++slot) {
            for (const int foot : {15, 19}) {
                const runtime::SkeletonPoint& p = frame.skeletons[slot].jointPositions[foot];
                const double above = plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
                EXPECT_GT(above, 0.0) << slot << " " << foot;
                EXPECT_LT(above, 0.12) << slot << " " << foot;
            }
        }

        // The room's pixels nearer than the back wall (3.55 m at its nearest) are the floor:
        // turned back into the room by the angle, they must lie on the plane. Pitched up 27
        // degrees the camera does not see the floor at all.
        const double c = std::cos(angle * PI / 180), sn = std::sin(angle * PI / 180);
        int onFloor = 0;
        for (int y = 0; y < HEIGHT; y += 4) {
            for (int x = 16; x < WIDTH; x += 16) {
                const uint16_t word = depth[y * WIDTH + x];
                if ((word & 7) != 0 || word == 0 || word == TOO_FAR) continue;
                const double z = (word >> 3) / 1000.0;
                const double px = (x / 2.0 - 160) * z / 285.63, py = -(y / 2.0 - 120) * z / 285.63;
                if (z * c - py * sn > 3.45) continue;  // the wall
                const double distance = plane[0] * px + plane[1] * py + plane[2] * z + plane[3];
                EXPECT_NEAR(0.0, distance, 0.015) << x << "," << y;
                ++onFloor;
            }
        }
        if (angle == 27) {
            EXPECT_EQ(0, onFloor);
            continue;
        }
        EXPECT_GT(onFloor, 50);
    }
}

// Pitched down the camera sees the floor nearer at the bottom of the image, pitched up
// farther (or the wall); a tracked joint still falls on its own person's pixels, and a
// sensor tilted by setTiltAngle delivers what simulatorRenderFrame draws at tilt=N.
TEST_F(ControlsTest, TiltedCameraSeesTheRoomAndThePeopleTurned) {
    const auto bottomRows = [](const std::vector<uint16_t>& depth) {
        double sum = 0;
        int count = 0;
        for (int y = 460; y < HEIGHT; ++y) {
            for (int x = 8; x < WIDTH; ++x) {
                const uint16_t word = depth[y * WIDTH + x];
                if ((word & 7) != 0 || word == 0 || word == TOO_FAR) continue;
                sum += word >> 3;
                ++count;
            }
        }
        return count == 0 ? 0.0 : sum / count;
    };
    configure("frameRate=manual");
    const double level = bottomRows(renderedDepth(1));
    configure("frameRate=manual;tilt=-20");
    const std::vector<uint16_t> down = renderedDepth(1);
    const SkeletonFrame downSkeletons = renderedSkeletons(1);
    configure("frameRate=manual;tilt=20");
    const double up = bottomRows(renderedDepth(1));
    EXPECT_LT(bottomRows(down), level - 500);
    EXPECT_GT(up, level + 500);

    int joints = 0;
    for (int slot = 0; slot < 2; ++slot) {
        const runtime::SkeletonRecord& record = downSkeletons.skeletons[slot];
        ASSERT_EQ(2, record.trackingState);
        for (int joint = 0; joint < runtime::JOINT_COUNT; ++joint) {
            if (record.jointStates[joint] != 2) continue;
            const Pixel p = libraryPixel(record.jointPositions[joint]);
            ASSERT_TRUE(p.x >= 0 && p.x < WIDTH && p.y >= 0 && p.y < HEIGHT);
            EXPECT_EQ(slot + 1, down[p.y * WIDTH + p.x] & 7) << slot << " " << joint;
            ++joints;
        }
    }
    EXPECT_GT(joints, 20);

    // The same angle reached by the motor: 40 frames at half a degree, then frame 41.
    configure("frameRate=manual");
    Started s = start(DEPTH);
    ASSERT_EQ(OK, s.sensor->setTiltAngle(-20));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
    ImageFrame drop{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &drop));
    ASSERT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &drop));
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &drop));
    ASSERT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &drop));
    const std::vector<uint16_t> moved = nextDepth(s);
    configure("frameRate=manual;tilt=-20");
    EXPECT_TRUE(moved == renderedDepth(41));
}

// Near mode: 400 to 3000 mm, nearer reads 0 and farther the too-far word, and the depth
// frames carry the flag. nearer=1.9 brings the first person to about 0.6 m.
TEST_F(ControlsTest, NearModeChangesTheDepthRangeAndFlagsTheFrames) {
    configure("frameRate=manual;nearer=1.9");
    Started s = start(DEPTH);
    const struct {
        uint32_t flags;
        uint16_t minimum, maximum;
        bool nearPerson;  // player 1's pixels have a value
    } cases[] = {
        {0, 800, 4000, false},
        {NEAR_MODE, 400, 3000, true},
        {NEAR_MODE | 0x10000, 400, 3000, true},
        {0, 800, 4000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(OK, s.sensor->setStreamFrameFlags(s.depth, c.flags));
        uint32_t flags = 7;
        ASSERT_EQ(OK, s.sensor->getStreamFrameFlags(s.depth, &flags));
        EXPECT_EQ(c.flags, flags);
        uint32_t frameFlags = 7;
        const std::vector<uint16_t> depth = nextDepth(s, DEPTH, &frameFlags);
        EXPECT_EQ(c.flags, frameFlags);
        int nearPlayer = 0, tooFar = 0;
        for (const uint16_t word : depth) {
            if (word == 0) continue;
            if (word == TOO_FAR) {
                ++tooFar;
                continue;
            }
            ASSERT_GE(word >> 3, c.minimum);
            ASSERT_LE(word >> 3, c.maximum);
            if ((word & 7) == 1) ++nearPlayer;
        }
        EXPECT_EQ(c.nearPerson, nearPlayer > 1000) << nearPlayer;
        // In near mode the back wall (3.55 to 3.95 m) is too far.
        EXPECT_EQ(c.maximum == 3000, tooFar > 10000) << tooFar;
    }
    EXPECT_EQ(INVALID_ARGUMENT, s.sensor->getStreamFrameFlags(s.depth, nullptr));
    int notAStream = 0;
    EXPECT_EQ(INVALID_ARGUMENT, s.sensor->setStreamFrameFlags(&notAStream, NEAR_MODE));
}

// The console model answers "feature unavailable" for near mode, on the open or later, and
// for near-range tracking, and changes nothing; the Windows model (the default) has both.
TEST_F(ControlsTest, ConsoleModelHasNoNearModeNorNearRange) {
    const struct {
        const char* settings;
        Status expected;
    } cases[] = {
        {"", OK},
        {"model=console", FEATURE_UNAVAILABLE},
        {"model.0=console", FEATURE_UNAVAILABLE},
        {"model.1=console", OK},
        {"model=console;model.0=windows", OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        configure((std::string("frameRate=manual;sensors=2;") + c.settings).c_str());
        Started s;
        s.sensor = create(0);
        ASSERT_EQ(OK, s.sensor->initialize(ALL_STREAMS_FLAGS));
        EXPECT_EQ(c.expected,
                  s.sensor->openImageStream(0, 2, NEAR_MODE, 2, s.depthEvent, &s.depth));
        if (c.expected != OK) {
            EXPECT_EQ(nullptr, s.depth);
            ASSERT_EQ(OK, s.sensor->openImageStream(0, 2, 0, 2, s.depthEvent, &s.depth));
        }
        EXPECT_EQ(OK, s.sensor->setStreamFrameFlags(s.depth, 0));
        EXPECT_EQ(c.expected, s.sensor->setStreamFrameFlags(s.depth, NEAR_MODE));
        uint32_t flags = 7;
        EXPECT_EQ(OK, s.sensor->getStreamFrameFlags(s.depth, &flags));
        EXPECT_EQ(c.expected == OK ? NEAR_MODE : 0u, flags);
        EXPECT_EQ(c.expected, s.sensor->enableSkeletonTracking(s.skeletonEvent, NEAR_RANGE));
        SkeletonFrame frame{};
        // Not enabled after the refusal: tracking fails.
        EXPECT_EQ(c.expected == OK ? NO_FRAME : FAIL, s.sensor->getNextSkeletonFrame(0, &frame));
    }
}

// Seated, only the ten upper-body joints (2 to 11) are tracked, the others not tracked and
// zero, and the position is the shoulder centre; enabling again with 0 tracks all 20.
TEST_F(ControlsTest, SeatedTrackingFollowsTheUpperBodyUntilEnabledAgain) {
    configure("frameRate=manual");
    Started s = start(0);
    ASSERT_EQ(OK, s.sensor->enableSkeletonTracking(s.skeletonEvent, SEATED));
    const SkeletonFrame seated = nextSkeletons(s);
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        const runtime::SkeletonRecord& record = seated.skeletons[slot];
        ASSERT_EQ(2, record.trackingState);
        for (int joint = 0; joint < runtime::JOINT_COUNT; ++joint) {
            const bool upper = joint >= 2 && joint <= 11;
            EXPECT_EQ(upper ? 2 : 0, record.jointStates[joint]) << joint;
            if (!upper) {
                EXPECT_EQ(0.0f, record.jointPositions[joint].z) << joint;
            }
        }
        EXPECT_EQ(record.jointPositions[2].x, record.position.x);
        EXPECT_EQ(record.jointPositions[2].y, record.position.y);
        EXPECT_EQ(record.jointPositions[2].z, record.position.z);
    }
    ASSERT_EQ(OK, s.sensor->enableSkeletonTracking(s.skeletonEvent, 0));
    const SkeletonFrame standing = nextSkeletons(s);
    for (int joint = 0; joint < runtime::JOINT_COUNT; ++joint)
        EXPECT_EQ(2, standing.skeletons[0].jointStates[joint]) << joint;
}

// People nearer than 0.8 m are tracked only in near range (from 0.4 m); nearer=1.9 puts the
// first person at about 0.6 m, the second and third farther than 0.8 m.
TEST_F(ControlsTest, NearRangeTracksPeopleNearerThanUsual) {
    configure("frameRate=manual;nearer=1.9");
    Started s = start(0);
    const struct {
        uint32_t flags;
        int32_t firstSlotState;
    } cases[] = {{0, 0}, {NEAR_RANGE, 2}, {SEATED | NEAR_RANGE, 2}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(OK, s.sensor->enableSkeletonTracking(s.skeletonEvent, c.flags));
        const SkeletonFrame frame = nextSkeletons(s);
        EXPECT_EQ(c.firstSlotState, frame.skeletons[0].trackingState);
        EXPECT_EQ(2, frame.skeletons[1].trackingState);
        if (c.firstSlotState == 2) {
            EXPECT_GT(frame.skeletons[0].position.z, 0.4f);
            EXPECT_LT(frame.skeletons[0].position.z, 0.8f);
        }
    }
}

// Infrared from the depth camera in place of colour: 16-bit words, black exactly where the
// depth has no value, brighter for nearer surfaces; one camera stream at a time, which opens
// once as it is (the reopen with the other type is the next test's).
TEST_F(ControlsTest, InfraredLinesUpWithDepthAndReplacesColour) {
    configure("frameRate=manual");
    Started s;
    s.sensor = create(0);
    ASSERT_EQ(OK, s.sensor->initialize(ALL_STREAMS_FLAGS));
    ASSERT_EQ(OK, s.sensor->openImageStream(0, 2, 0, 2, s.depthEvent, &s.depth));
    ASSERT_EQ(OK, s.sensor->openImageStream(5, 2, 0, 2, s.colorEvent, &s.color));
    Handle second = nullptr;
    EXPECT_EQ(FAIL, s.sensor->openImageStream(5, 2, 0, 2, s.colorEvent, &second));
    EXPECT_EQ(FAIL, s.sensor->openImageStream(0, 2, 0, 2, s.depthEvent, &second));
    EXPECT_EQ(nullptr, second);

    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
    int32_t imageType = -1;
    const std::vector<uint16_t> infrared =
        copied<uint16_t>(s, s.color, 2 * PIXELS, nullptr, &imageType);
    const std::vector<uint16_t> depth = copied<uint16_t>(s, s.depth, 2 * PIXELS);
    EXPECT_EQ(5, imageType);
    ASSERT_EQ(size_t{PIXELS}, infrared.size());
    double nearSum = 0, farSum = 0;
    int nearCount = 0, farCount = 0;
    for (int i = 0; i < PIXELS; ++i) {
        const uint32_t millimetres = depth[i] >> 3;
        const uint32_t grey = infrared[i] >> 8;
        if (millimetres == 0) {
            ASSERT_EQ(0, infrared[i]) << i;
            continue;
        }
        ASSERT_GT(infrared[i], 0) << i;
        if (millimetres < 2400) nearSum += grey, ++nearCount;
        if (millimetres > 3600) farSum += grey, ++farCount;
    }
    ASSERT_GT(nearCount, 1000);
    ASSERT_GT(farCount, 1000);
    EXPECT_GT(nearSum / nearCount, farSum / farCount + 20);
    EXPECT_GT(nearSum / nearCount, 60);  // a fair grey, not a dark smudge

    std::vector<uint16_t> rendered(PIXELS);
    ASSERT_EQ(2 * PIXELS,
              simulatorRenderFrame(SIMULATOR_STREAM_INFRARED, 1, rendered.data(), 2 * PIXELS));
    EXPECT_TRUE(rendered == infrared);
}

// The camera stream opened again with the other type while it runs: reopened as that, with
// the caller's event. What was pending is gone and the event reset; a frame fetched before
// can be neither locked nor released; the old handle is no longer the stream's; frames are of
// the new type and go on with the numbers (the depth frame's of the same tick); the depth
// stream goes on untouched. Opening it again
// as it is, or with infrared on a runtime before 1.6, fails and changes nothing.
TEST_F(ControlsTest, CameraStreamReopensWithTheOtherImageType) {
    configure("frameRate=manual");
    Started s;
    s.sensor = create(0);
    ASSERT_EQ(OK, s.sensor->initialize(ALL_STREAMS_FLAGS));
    ASSERT_EQ(OK, s.sensor->openImageStream(0, 2, 0, 2, s.depthEvent, &s.depth));
    ASSERT_EQ(OK, s.sensor->openImageStream(1, 2, 0, 2, s.colorEvent, &s.color));
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
    ImageFrame held{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.color, 0, &held));
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));  // colour frame 2 pending
    ASSERT_TRUE(isSet(s.colorEvent));
    for (uint32_t number = 1; number <= 2; ++number) {
        ImageFrame depth{};
        ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &depth));
        EXPECT_EQ(number, depth.frameNumber);
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &depth));
    }

    const struct {
        int32_t type;
        int32_t bytesPerPixel;
    } switches[] = {{5, 2}, {1, 4}, {5, 2}};
    Handle old = s.color;
    uint32_t depthNumber = 2;
    for (const auto& to : switches) {
        SCOPED_TRACE(to.type);
        Handle again = nullptr;
        EXPECT_EQ(FAIL,
                  s.sensor->openImageStream(to.type == 5 ? 1 : 5, 2, 0, 2, s.colorEvent, &again))
            << "opened again as it is";
        EXPECT_EQ(nullptr, again);
        simulatorClearCallLog();
        Handle reopened = nullptr;
        ASSERT_EQ(OK, s.sensor->openImageStream(to.type, 2, 0, 2, s.colorEvent, &reopened));
        EXPECT_EQ((std::vector<std::string>{"openImageStream 0 " + std::to_string(to.type) +
                                            " 2 0 2 handle -> 0x00000000"}),
                  logLines());
        ASSERT_NE(nullptr, reopened);
        EXPECT_NE(old, reopened) << "the handle names the type";
        EXPECT_FALSE(isSet(s.colorEvent)) << "what was pending is gone";
        ImageFrame frame{};
        EXPECT_EQ(NO_FRAME, s.sensor->getNextImageFrame(reopened, 0, &frame));
        EXPECT_EQ(INVALID_ARGUMENT, s.sensor->getNextImageFrame(old, 0, &frame));
        if (held.frameBuffer != nullptr) {
            LockedFrame locked{};
            EXPECT_EQ(INVALID_ARGUMENT, held.frameBuffer->lockFrame(0, &locked, nullptr, 0))
                << "a frame of the old open";
            EXPECT_EQ(INVALID_ARGUMENT, s.sensor->releaseImageFrame(reopened, &held));
            held = ImageFrame{};
        }

        ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
        ++depthNumber;
        EXPECT_TRUE(isSet(s.colorEvent));
        ASSERT_EQ(OK, s.sensor->getNextImageFrame(reopened, 0, &frame));
        EXPECT_EQ(to.type, frame.imageType);
        EXPECT_EQ(depthNumber, frame.frameNumber) << "numbered on, with the depth frames";
        LockedFrame locked{};
        ASSERT_EQ(OK, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0));
        EXPECT_EQ(PIXELS * to.bytesPerPixel, locked.size);
        EXPECT_EQ(WIDTH * to.bytesPerPixel, locked.pitch);
        if (to.type == 5) {
            std::vector<uint16_t> rendered(PIXELS);
            ASSERT_EQ(2 * PIXELS, simulatorRenderFrame(SIMULATOR_STREAM_INFRARED, depthNumber,
                                                       rendered.data(), 2 * PIXELS));
            EXPECT_EQ(0, std::memcmp(rendered.data(), locked.bits, 2 * PIXELS));
        } else {
            EXPECT_TRUE(renderedColor(depthNumber) ==
                        std::vector<uint32_t>(static_cast<const uint32_t*>(locked.bits),
                                              static_cast<const uint32_t*>(locked.bits) + PIXELS));
        }
        EXPECT_EQ(OK, frame.frameBuffer->unlockFrame(0));
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(reopened, &frame));
        ImageFrame depth{};
        ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &depth));
        EXPECT_EQ(depthNumber, depth.frameNumber) << "the depth stream goes on";
        EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &depth));
        old = reopened;
    }

    // A runtime before 1.6 has no infrared image: the colour stream stays as it was.
    configure("frameRate=manual;version=1.5.0.0");
    Started older;
    older.sensor = create(0);
    ASSERT_EQ(OK, older.sensor->initialize(ALL_STREAMS_FLAGS));
    ASSERT_EQ(OK, older.sensor->openImageStream(1, 2, 0, 2, older.colorEvent, &older.color));
    Handle infrared = nullptr;
    EXPECT_EQ(INVALID_ARGUMENT,
              older.sensor->openImageStream(5, 2, 0, 2, older.colorEvent, &infrared));
    EXPECT_EQ(nullptr, infrared);
    ASSERT_EQ(0, simulatorDeliver(0, COLOR));
    int32_t imageType = -1;
    EXPECT_EQ(size_t{PIXELS},
              copied<uint32_t>(older, older.color, 4 * PIXELS, nullptr, &imageType).size());
    EXPECT_EQ(1, imageType);
}

// Each sensor index has its own ids, and every call hands out a new copy that the caller
// frees through the operating-system layer (under AddressSanitizer a copy kept or a string
// not allocated that way is reported).
TEST_F(ControlsTest, IdsAreDistinctPerSensorAndOwnedByTheCaller) {
    configure("sensors=3;uniqueId.2=A00-FRONT-DOOR;connectionId.1=USB\\HUB&PORT 4");
    const auto take = [](const wchar_t* text) {
        EXPECT_NE(nullptr, text);
        std::wstring copy = text == nullptr ? L"" : text;
        os::freeRuntimeString(text);
        return copy;
    };
    std::set<std::wstring> ids;
    std::wstring uniqueIds[3], connectionIds[3];
    for (int32_t index = 0; index < 3; ++index) {
        Sensor* sensor = create(index);
        ASSERT_NE(nullptr, sensor);
        EXPECT_EQ(index, sensor->instanceIndex());
        uniqueIds[index] = take(sensor->uniqueId());
        connectionIds[index] = take(sensor->connectionId());
        const wchar_t* first = sensor->audioArrayId();
        const wchar_t* second = sensor->audioArrayId();
        EXPECT_NE(first, second);  // a copy each time
        EXPECT_EQ(take(first), take(second));
        EXPECT_EQ(uniqueIds[index], take(sensor->uniqueId()));
        ids.insert({uniqueIds[index], connectionIds[index]});
    }
    EXPECT_EQ(6u, ids.size());
    EXPECT_EQ(L"A00-FRONT-DOOR", uniqueIds[2]);
    EXPECT_EQ(L"USB\\HUB&PORT 4", connectionIds[1]);
    EXPECT_NE(std::wstring::npos, uniqueIds[0].find(L'0'));
    EXPECT_NE(std::wstring::npos, connectionIds[2].find(L'2'));
}

// The version simulated; below 1.6 a call of an appended slot is the caller's fault: it
// answers as not implemented, writes nothing, and the log says so.
TEST_F(ControlsTest, OldRuntimeVersionHasNoAppendedSlots) {
    const struct {
        const char* settings;
        uint16_t version[4];
        Status accelerometer;
    } cases[] = {
        {"", {1, 8, 0, 0}, OK},
        {"version=1.6.0.0", {1, 6, 0, 0}, OK},
        {"version=1.5.2.831", {1, 5, 2, 831}, NOT_IMPLEMENTED},
        {"version=0.9.0.0", {0, 9, 0, 0}, NOT_IMPLEMENTED},
        {"version=2.0.0.0", {2, 0, 0, 0}, OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        configure(c.settings);
        uint16_t version[4] = {};
        ASSERT_EQ(0, simulatorRuntimeVersion(version));
        EXPECT_TRUE(std::equal(version, version + 4, c.version));
        Sensor* sensor = create(0);
        simulatorClearCallLog();
        Vector4 reading{7, 7, 7, 7};
        EXPECT_EQ(c.accelerometer, since16(sensor)->accelerometerReading(&reading));
        EXPECT_EQ(c.accelerometer == OK ? -1.0f : 7.0f, reading.y);
        const std::string expected =
            c.accelerometer == OK ? "accelerometerReading 0 ptr -> 0x00000000"
                                  : "accelerometerReading 0 -> 0x80004001 caller's fault: runtime " +
                                        std::to_string(c.version[0]) + "." +
                                        std::to_string(c.version[1]) + "." +
                                        std::to_string(c.version[2]) + "." +
                                        std::to_string(c.version[3]) + " has no slot 33";
        EXPECT_EQ(std::vector<std::string>{expected}, logLines());
    }
    EXPECT_EQ(-1, simulatorRuntimeVersion(nullptr));
}

// The motor that refuses and the accelerometer that fails: their status, and nothing moved
// or written when it is negative.
TEST_F(ControlsTest, MotorAndAccelerometerFaults) {
    const struct {
        const char* settings;
        Status tilt, accelerometer;
        int32_t angleAfter;  // 30 frames after asking for 10 degrees
    } cases[] = {
        {"", OK, OK, 10},
        {"tilt.set=notReady", runtime::STATUS_NOT_READY, OK, 0},
        {"tilt.set=initialising", INITIALISING, OK, 10},
        {"accelerometer=fail", OK, FAIL, 10},
        {"accelerometer=initialising", OK, INITIALISING, 10},  // not a failure: a reading
        {"accelerometer=notConnected;tilt.set=0x80070015", runtime::STATUS_NOT_READY,
         NOT_CONNECTED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        configure((std::string("frameRate=manual;") + c.settings).c_str());
        Started s = start(DEPTH);
        EXPECT_EQ(c.tilt, s.sensor->setTiltAngle(10));
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(0, simulatorDeliver(0, DEPTH));
        EXPECT_EQ(c.angleAfter, tiltOf(s.sensor));
        Vector4 reading{7, 7, 7, 7};
        EXPECT_EQ(c.accelerometer, since16(s.sensor)->accelerometerReading(&reading));
        EXPECT_EQ(c.accelerometer >= 0 ? static_cast<float>(-std::cos(c.angleAfter * PI / 180))
                                        : 7.0f,
                  reading.y);
        EXPECT_EQ(0u, s.sensor->release());
        released(s.sensor);
    }
}

}  // namespace
}  // namespace torvexa::simulator::testing

// The runtime's exported functions, the sensor objects' lifetime and statuses, and the call
// log, all through the library's own entry points.
#include <algorithm>
#include <cstring>
#include <functional>

#include "SimulatorFixture.h"

namespace torvexa::simulator::testing {
namespace {

using RuntimeTest = SimulatorTest;

TEST_F(RuntimeTest, CountReportsSensorsAndStatus) {
    const struct {
        const char* settings;
        Status status;
        int32_t count;
    } cases[] = {
        {"", OK, 1},
        {"sensors=0", OK, 0},
        {"sensors=4;countStatus=initialising", INITIALISING, 4},
        // A failing count still writes N: the library must ignore it, not rely on it being 0.
        {"sensors=2;countStatus=notConnected", NOT_CONNECTED, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        configure(c.settings);
        // No row expects -7, so a call that returned the right status without writing the count
        // would fail the second check, even in the row whose status is a failure.
        int32_t count = -7;
        EXPECT_EQ(c.status, getSensorCount(&count));
        EXPECT_EQ(c.count, count);
    }
}

// The starting settings differ from the defaults in both values, INITIALISING and 3 against OK and
// 1. A rejected text that reset the simulator would show, and so would one applied up to its bad
// pair: "sensors=2;bogus=1" would leave 2.
TEST_F(RuntimeTest, RejectedConfigurationChangesNothing) {
    configure("sensors=3;countStatus=initialising");
    const char* rejected[] = {"sensors=2;bogus=1", "sensors=2;countStatus=maybe", "frameRate=x",
                              "sensors", nullptr};
    for (const char* settings : rejected) {
        EXPECT_EQ(-1, simulatorConfigure(settings)) << (settings ? settings : "null");
        int32_t count = 0;
        EXPECT_EQ(INITIALISING, getSensorCount(&count));
        EXPECT_EQ(3, count);
    }
    // An empty text is valid and means the defaults.
    EXPECT_EQ(0, simulatorConfigure(""));
    // Both earlier settings are gone: the status goes from INITIALISING back to OK and the count
    // from 3 to 1. A valid text replaces the whole configuration instead of merging into it.
    int32_t count = 0;
    EXPECT_EQ(OK, getSensorCount(&count));
    EXPECT_EQ(1, count);
}

// An object is handed out when the status is not negative. INITIALISING (0x03010001) is positive,
// a success in COM terms, so its row gets an object, while the failures leave null. Valid indices
// run from 0 to sensors - 1: with three sensors index 2 is created, and with the default of one,
// index 1 is not connected and -1 is a bad argument.
TEST_F(RuntimeTest, CreateFollowsIndexAndSettings) {
    const struct {
        const char* settings;
        int32_t index;
        Status status;
        bool object;
    } cases[] = {
        {"", 0, OK, true},
        {"", 1, NOT_CONNECTED, false},
        {"sensors=3", 2, OK, true},
        {"sensors=3;create.1=fail", 1, FAIL, false},
        {"sensors=3;create.1=fail", 0, OK, true},
        {"sensors=2;create.1=initialising", 1, INITIALISING, true},
        // An index at or past the count is never connected, whatever its own setting says.
        {"sensors=2;create.5=ok", 5, NOT_CONNECTED, false},
        {"", -1, INVALID_ARGUMENT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " index " + std::to_string(c.index));
        configure(c.settings);
        Sensor* sensor = reinterpret_cast<Sensor*>(&sensor);  // not null: must be overwritten
        EXPECT_EQ(c.status, createSensorByIndex(c.index, &sensor));
        EXPECT_EQ(c.object, sensor != nullptr);
        if (sensor != nullptr) {
            // A count of 0 after a single release shows that creation hands the caller exactly one
            // reference, which the caller has to give back.
            EXPECT_EQ(0u, sensor->release());
        }
    }
}

TEST_F(RuntimeTest, EachObjectIsNewCountsItsReferencesAndKeepsItsSettings) {
    configure("sensors=2;status.1=initialising");
    Sensor* first = nullptr;
    Sensor* second = nullptr;
    ASSERT_EQ(OK, createSensorByIndex(1, &first));
    ASSERT_EQ(OK, createSensorByIndex(1, &second));
    // Both objects are alive here, so their addresses must differ. After a release this would
    // prove nothing, because memory can be used again.
    EXPECT_NE(first, second);

    // Settings changed later do not reach objects created before.
    configure("sensors=2;status.1=notConnected");
    EXPECT_EQ(INITIALISING, first->getStatus());
    Sensor* third = create(1);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(NOT_CONNECTED, third->getStatus());

    // addRef and release return the count after the change: 1 becomes 2, then 1, then 0. Each
    // object has its own count, so second still needs a release of its own.
    EXPECT_EQ(2u, first->addRef());
    EXPECT_EQ(1u, first->release());
    EXPECT_EQ(0u, first->release());
    EXPECT_EQ(0u, second->release());
    // The list begins after the second configure; the first two creations are missing, so
    // configure also starts an empty log. addRef and release show the returned count where other
    // calls show a status. Objects appear only by sensor index, so first and second cannot be told
    // apart here.
    EXPECT_EQ((std::vector<std::string>{
                  "getStatus 1 -> 0x03010001",
                  "createSensorByIndex 1 -> 0x00000000",
                  "getStatus 1 -> 0x8007048F",
                  "addRef 1 -> 0x00000002",
                  "release 1 -> 0x00000001",
                  "release 1 -> 0x00000000",
                  "release 1 -> 0x00000000",
              }),
              logLines());
}

// The sequence the library runs at start-up and for one frame, and the exact lines it leaves.
TEST_F(RuntimeTest, StartUpSequenceIsLoggedInOrder) {
    // A manual frame rate leaves delivery to simulatorDeliver. With a timed rate a color frame
    // could arrive before the NO_FRAME check below.
    configure("sensors=2;frameRate=manual");
    Handle colorEvent = manualResetEvent();
    Handle depthEvent = manualResetEvent();
    Handle skeletonEvent = manualResetEvent();

    int32_t count = 0;
    EXPECT_EQ(OK, getSensorCount(&count));
    Sensor* sensor = nullptr;
    ASSERT_EQ(OK, createSensorByIndex(1, &sensor));
    EXPECT_EQ(OK, sensor->getStatus());
    EXPECT_EQ(OK, sensor->initialize(ALL_STREAMS_FLAGS));
    Handle color = nullptr;
    Handle depth = nullptr;
    EXPECT_EQ(OK, sensor->openImageStream(1, 2, 0, 2, colorEvent, &color));
    EXPECT_EQ(OK, sensor->openImageStream(0, 2, 0, 2, depthEvent, &depth));
    EXPECT_EQ(OK, sensor->enableSkeletonTracking(skeletonEvent, 0));
    // Color is left out although its stream is open, which is why the later fetch on the color
    // handle answers NO_FRAME. The streams must be open by now, since only open ones receive
    // frames. This call leaves no line in the log.
    ASSERT_EQ(0, simulatorDeliver(1, DEPTH | SKELETON));

    runtime::ImageFrame frame{};
    EXPECT_EQ(OK, sensor->getNextImageFrame(depth, 0, &frame));
    runtime::LockedFrame locked{};
    EXPECT_EQ(OK, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0));
    EXPECT_EQ(OK, frame.frameBuffer->unlockFrame(0));
    // Two integers for each of the 640 * 480 = 307200 depth pixels, 614400 in all. Both totals
    // appear in the logged call, the array pointers do not.
    std::vector<int32_t> coordinates(2 * 640 * 480);
    EXPECT_EQ(
        OK, sensor->mapDepthToColorCoordinates(2, 2, 640 * 480, static_cast<uint16_t*>(locked.bits),
                                               2 * 640 * 480, coordinates.data()));
    EXPECT_EQ(OK, sensor->releaseImageFrame(depth, &frame));
    runtime::ImageFrame none{};
    EXPECT_EQ(NO_FRAME, sensor->getNextImageFrame(color, 0, &none));
    // The address of count is not null, but openImageStream never returned it. Such a handle is an
    // invalid argument, unlike the color handle with no frame waiting, and the log calls it
    // "unknown".
    EXPECT_EQ(INVALID_ARGUMENT, sensor->getNextImageFrame(&count, 0, &none));
    runtime::SkeletonFrame skeletons{};
    EXPECT_EQ(OK, sensor->getNextSkeletonFrame(0, &skeletons));
    EXPECT_EQ(OK, sensor->smoothSkeletonFrame(&skeletons, nullptr));
    // A slot the library does not use is still logged, by its name.
    EXPECT_EQ(NOT_IMPLEMENTED, sensor->setTrackedSkeletons(nullptr));
    EXPECT_EQ(0u, sensor->release());

    // A line holds the call's name, the sensor index, the arguments and the result in hex;
    // getSensorCount has no sensor to name. Frame buffer calls carry the index and the stream name
    // too. Pointers and events shrink to ptr, handle or null, which keeps the text the same from
    // run to run.
    EXPECT_EQ((std::vector<std::string>{
                  "getSensorCount -> 0x00000000",
                  "createSensorByIndex 1 -> 0x00000000",
                  "getStatus 1 -> 0x00000000",
                  "initialize 1 11 -> 0x00000000",
                  "openImageStream 1 1 2 0 2 handle -> 0x00000000",
                  "openImageStream 1 0 2 0 2 handle -> 0x00000000",
                  "enableSkeletonTracking 1 handle 0 -> 0x00000000",
                  "getNextImageFrame 1 depth 0 -> 0x00000000",
                  "lockFrame 1 depth 0 ptr null 0 -> 0x00000000",
                  "unlockFrame 1 depth 0 -> 0x00000000",
                  "mapDepthToColorCoordinates 1 2 2 307200 614400 -> 0x00000000",
                  "releaseImageFrame 1 depth -> 0x00000000",
                  "getNextImageFrame 1 color 0 -> 0x83010001",
                  "getNextImageFrame 1 unknown 0 -> 0x80070057",
                  "getNextSkeletonFrame 1 0 -> 0x00000000",
                  "smoothSkeletonFrame 1 null -> 0x00000000",
                  "setTrackedSkeletons 1 null -> 0x80004001",
                  "release 1 -> 0x00000000",
              }),
              logLines());
}

// Every slot the simulator does not simulate answers "not implemented", leaves its outputs
// alone (the interface out-parameters are nulled, as a COM out-parameter must be) and logs its
// arguments in the usual forms; so do the slots appended in 1.6, but the accelerometer.
TEST_F(RuntimeTest, UnusedSlotsAnswerNotImplementedAndLogTheirArguments) {
    configure("sensors=3;frameRate=manual");
    Started s = start(DEPTH | COLOR, 2);
    ASSERT_NE(nullptr, s.sensor);
    // levelDescription belongs to the frame buffer and not to the sensor, so a depth frame has to
    // be delivered and fetched before it can be called.
    ASSERT_EQ(0, simulatorDeliver(2, DEPTH));
    runtime::ImageFrame frame{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &frame));
    simulatorClearCallLog();

    auto* o = static_cast<runtime::SensorSince16*>(s.sensor);
    runtime::FrameBuffer* buffer = frame.frameBuffer;
    // Its address is the non-null start value of the six interface out-parameters, so that nulling
    // them can be seen, and also the filter given to setDepthFilter.
    int notAStream = 0;
    int32_t x = -11, y = -12, nearMode = 3;
    uint32_t ids[2] = {5, 6};
    void* audio = &notAStream;
    void* mapper = &notAStream;
    void* texture = &notAStream;
    void* cameraSettings = &notAStream;
    void* filter = &notAStream;
    void* stampFilter = &notAStream;
    const int32_t area[3] = {0, 0, 0};
    uint32_t description[2] = {9, 9};
    const struct {
        const char* line;
        // The calls are only stored here. The loop below makes them in table order, so a row's
        // place in the table is also its place in the log.
        std::function<Status()> call;
    } cases[] = {
        {"setFrameEndEvent 2 handle 3 -> 0x80004001",
         [&] { return o->setFrameEndEvent(s.depthEvent, 3); }},
        {"setFrameEndEvent 2 null 0 -> 0x80004001",
         [&] { return o->setFrameEndEvent(nullptr, 0); }},
        {"colorPositionOfDepthPixel 2 -1 479 65535 ptr ptr -> 0x80004001",
         [&] { return o->colorPositionOfDepthPixel(-1, 479, 0xFFFF, &x, &y); }},
        {"colorPositionOfDepthPixelAt 2 2 ptr 639 0 24000 null ptr -> 0x80004001",
         [&] { return o->colorPositionOfDepthPixelAt(2, area, 639, 0, 3000 << 3, nullptr, &y); }},
        {"colorPositionOfDepthPixelAt 2 1 null 0 -480 0 ptr null -> 0x80004001",
         [&] { return o->colorPositionOfDepthPixelAt(1, nullptr, 0, -480, 0, &x, nullptr); }},
        {"setTrackedSkeletons 2 ptr -> 0x80004001", [&] { return o->setTrackedSkeletons(ids); }},
        {"setTrackedSkeletons 2 null -> 0x80004001",
         [&] { return o->setTrackedSkeletons(nullptr); }},
        {"audioSource 2 ptr -> 0x80004001", [&] { return o->audioSource(&audio); }},
        {"audioSource 2 null -> 0x80004001", [&] { return o->audioSource(nullptr); }},
        {"levelDescription 2 depth 0 ptr -> 0x80004001",
         [&] { return buffer->levelDescription(0, description); }},
        {"levelDescription 2 depth 3 null -> 0x80004001",
         [&] { return buffer->levelDescription(3, nullptr); }},
        {"coordinateMapper 2 ptr -> 0x80004001", [&] { return o->coordinateMapper(&mapper); }},
        {"depthFrameExtended 2 depth ptr ptr ptr -> 0x80004001",
         [&] { return o->depthFrameExtended(s.depth, &frame, &nearMode, &texture); }},
        {"colorCameraSettings 2 ptr -> 0x80004001",
         [&] { return o->colorCameraSettings(&cameraSettings); }},
        {"forceInfraredEmitterOff 2 1 -> 0x80004001",
         [&] { return o->forceInfraredEmitterOff(1); }},
        {"setDepthFilter 2 ptr -> 0x80004001", [&] { return o->setDepthFilter(&notAStream); }},
        {"getDepthFilter 2 ptr -> 0x80004001", [&] { return o->getDepthFilter(&filter); }},
        {"depthFilterForTimeStamp 2 -7 ptr -> 0x80004001",
         [&] { return o->depthFilterForTimeStamp(-7, &stampFilter); }},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(NOT_IMPLEMENTED, c.call()) << c.line;
        expected.push_back(c.line);
    }
    // Compared once after the loop, so an extra or missing line fails as well as a wrong one.
    // Numbers are logged in decimal: 0xFFFF reads 65535 and 3000 << 3 reads 24000.
    EXPECT_EQ(expected, logLines());
    EXPECT_EQ(-11, x);
    EXPECT_EQ(-12, y);
    EXPECT_EQ(3, nearMode);
    EXPECT_EQ(5u, ids[0]);
    EXPECT_EQ(6u, ids[1]);
    EXPECT_EQ(9u, description[0]);
    EXPECT_EQ(9u, description[1]);
    for (void* out : {audio, mapper, texture, cameraSettings, filter, stampFilter})
        EXPECT_EQ(nullptr, out);
    // This call is logged too, so it comes after the log comparison. depthFrameExtended was given
    // the same frame, and a successful release shows that it left the frame usable.
    EXPECT_EQ(OK, o->releaseImageFrame(s.depth, &frame));
}

// With room for two lines, five calls leave those two and a closing line that counts the other
// three. The closing line does not use up any of the limit.
TEST_F(RuntimeTest, LogKeepsItsLimitThenCountsDroppedCalls) {
    configure("logLimit=2");
    int32_t count = 0;
    for (int i = 0; i < 5; ++i)
        getSensorCount(&count);
    EXPECT_EQ((std::vector<std::string>{"getSensorCount -> 0x00000000",
                                        "getSensorCount -> 0x00000000", "dropped 3"}),
              logLines());

    // Clearing removes the lines and the dropped count, so the next call has room again instead of
    // being counted as dropped. A null buffer with capacity 0 is allowed and just asks for the
    // length.
    simulatorClearCallLog();
    EXPECT_EQ(0, simulatorCallLog(nullptr, 0));
    getSensorCount(&count);
    EXPECT_EQ((std::vector<std::string>{"getSensorCount -> 0x00000000"}), logLines());
}

// The line has 29 characters: 14 for the name, 4 for the arrow with its blanks, 10 for the status
// and 1 for the newline. A capacity of 5 holds four of them and the terminator, yet the call
// returns 29, so a caller can measure first and copy afterwards.
TEST_F(RuntimeTest, LogCopyIsTruncatedTerminatedAndReportsFullLength) {
    configure("");
    int32_t count = 0;
    getSensorCount(&count);
    const std::string line = "getSensorCount -> 0x00000000\n";
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(static_cast<int32_t>(line.size()), simulatorCallLog(buffer, 5));
    EXPECT_STREQ("getS", buffer);
    EXPECT_EQ('x', buffer[5]);  // nothing written past the capacity
}

// The result is the number of bytes written, or -1. Exact sizes are paired with sizes one byte
// short, as 614400 with 614399. Streams 4 and 0xFFFFFFFF get room for any frame in the table, so
// only the stream number can cause their rejection.
TEST_F(RuntimeTest, RenderFrameWritesExactlyOneFrameOrRejects) {
    configure("");
    const struct {
        uint32_t stream;
        bool buffer;
        int32_t bytes;
        int32_t result;
    } cases[] = {
        {0, true, 614400, 614400},
        {0, true, 700000, 614400},  // a larger buffer gets the frame and no more
        {0, true, 614399, -1},
        {1, true, 1228800, 1228800},
        {1, true, 1228799, -1},
        {2, true, 2664, 2664},
        {2, true, 2663, -1},
        {3, true, 614400, 614400},  // infrared
        {3, true, 614399, -1},
        {4, true, 2000000, -1},
        {0xFFFFFFFFu, true, 2000000, -1},
        {0, false, 614400, -1},
        {2, true, -1, -1},
    };
    std::vector<uint8_t> buffer(2000000);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stream << " " << c.buffer << " " << c.bytes);
        std::fill(buffer.begin(), buffer.end(), uint8_t{0xEE});
        EXPECT_EQ(c.result,
                  simulatorRenderFrame(c.stream, 1, c.buffer ? buffer.data() : nullptr, c.bytes));
        // For a rejected call this is 0 and the check covers the whole buffer, so not even part of
        // a frame may be written. In the 700000 row, the bytes from 614400 on must still be 0xEE.
        const size_t written = c.result < 0 ? 0 : static_cast<size_t>(c.result);
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(written), buffer.end(),
                                [](uint8_t b) { return b == 0xEE; }));
    }
    // Frame 0 and the last frame number render too, and nothing of this reaches the call log.
    EXPECT_EQ(2664, simulatorRenderFrame(2, 0, buffer.data(), 2664));
    EXPECT_EQ(614400, simulatorRenderFrame(0, 0xFFFFFFFFu, buffer.data(), 614400));
    EXPECT_TRUE(logLines().empty());
}

// Each row makes all four calls, whatever the earlier ones returned. One failed open leaves the
// other streams working, but a failed initialize turns the later opens into FAIL, not into the
// status that initialize itself gave.
TEST_F(RuntimeTest, FailingStatusesOpenNothing) {
    const struct {
        const char* settings;
        Status initialize, depth, color, skeleton;
        uint32_t delivered;  // streams that still produce frames
    } cases[] = {
        {"", OK, OK, OK, OK, DEPTH | COLOR | SKELETON},
        {"openDepth=notConnected", OK, NOT_CONNECTED, OK, OK, COLOR | SKELETON},
        {"openColor=fail", OK, OK, FAIL, OK, DEPTH | SKELETON},
        {"skeleton=0x80070057", OK, OK, OK, INVALID_ARGUMENT, DEPTH | COLOR},
        // After a failed initialize every open fails, whatever its own setting.
        {"initialize=notConnected", NOT_CONNECTED, FAIL, FAIL, FAIL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        configure((std::string("frameRate=manual;") + c.settings).c_str());
        Started s;
        ASSERT_EQ(OK, createSensorByIndex(0, &s.sensor));
        // The address of s is no stream handle. A failed open must leave it in place and a
        // successful one must replace it, as the comparisons of s.depth and s.color check.
        Handle untouched = &s;
        s.depth = s.color = untouched;
        EXPECT_EQ(c.initialize, s.sensor->initialize(ALL_STREAMS_FLAGS));
        EXPECT_EQ(c.depth, s.sensor->openImageStream(0, 2, 0, 2, s.depthEvent, &s.depth));
        EXPECT_EQ(c.color, s.sensor->openImageStream(1, 2, 0, 2, s.colorEvent, &s.color));
        EXPECT_EQ(c.skeleton, s.sensor->enableSkeletonTracking(s.skeletonEvent, 0));
        EXPECT_EQ(c.depth == OK, s.depth != untouched);
        EXPECT_EQ(c.color == OK, s.color != untouched);

        // All three streams are asked for, but only open ones get a frame. The result is 0 if at
        // least one did and -1 if none did: with openDepth=notConnected it is 0, and the depth
        // event stays unset.
        EXPECT_EQ(c.delivered != 0 ? 0 : -1, simulatorDeliver(0, DEPTH | COLOR | SKELETON));
        EXPECT_EQ((c.delivered & DEPTH) != 0, isSet(s.depthEvent));
        EXPECT_EQ((c.delivered & COLOR) != 0, isSet(s.colorEvent));
        EXPECT_EQ((c.delivered & SKELETON) != 0, isSet(s.skeletonEvent));
        runtime::SkeletonFrame skeletons{};
        // Without skeleton tracking the fetch gives FAIL, not NO_FRAME, which means an open stream
        // with nothing waiting.
        EXPECT_EQ((c.delivered & SKELETON) != 0 ? OK : FAIL,
                  s.sensor->getNextSkeletonFrame(0, &skeletons));
        // Released here, so that the next case's delivery finds only its own sensor.
        EXPECT_EQ(0u, s.sensor->release());
    }
}

}  // namespace
}  // namespace torvexa::simulator::testing

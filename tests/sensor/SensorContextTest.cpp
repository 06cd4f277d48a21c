// Start-up, construction and the worker loop of SensorContext, against the simulated runtime
// and a scripted kernel (no real worker thread: the test runs runWorker itself).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <ostream>

#include "Frames.h"
#include "ScriptedKernel.h"
#include "SensorContext.h"
#include "SimulatorControl.h"
#include "TestSupport.h"

namespace torvexa {
namespace {

using scripted::script;
using testing::CapturedStdout;
using testing::configureSimulator;
using testing::simulatorLog;

constexpr runtime::Status FAIL = static_cast<runtime::Status>(0x80004005u);
constexpr runtime::Status NOT_CONNECTED = static_cast<runtime::Status>(0x8007048Fu);
constexpr runtime::Status INITIALISING = 0x03010001;
constexpr runtime::Status OUT_OF_RESOURCES = static_cast<runtime::Status>(0x8007000Eu);
constexpr runtime::Status NO_SENSOR = static_cast<runtime::Status>(0x80004003u);  // E_POINTER

enum class State { NoSensor, SensorHeld, StreamsRequested, Running };

// Contexts that may hold a (recorded, never started) worker are leaked, as the library does.
SensorContext* newContext(const std::string& settings) {
    configureSimulator(settings);
    script() = {};
    return new SensorContext;
}

// A context that found no sensor, on which startSensor can be called once more.
std::unique_ptr<SensorContext> blankContext() {
    configureSimulator("sensors=0");
    CapturedStdout quiet;
    auto context = std::make_unique<SensorContext>();
    script() = {};
    return context;
}

State stateOf(const SensorContext& context) {
    if (context.sensor == nullptr) return State::NoSensor;
    if (context.colorEvent == nullptr) return State::SensorHeld;
    if (context.workerThread == nullptr) return State::StreamsRequested;
    return State::Running;
}

struct StartCase {
    const char* name;
    const char* settings;
    runtime::Status status;
    State state;
    std::vector<std::string> log;
};

const std::vector<std::string> START_STREAMS_1 = {
    "initialize 1 11 -> 0x00000000",
    "openImageStream 1 1 2 0 2 handle -> 0x00000000",
    "openImageStream 1 0 2 0 2 handle -> 0x00000000",
    "enableSkeletonTracking 1 handle 0 -> 0x00000000",
};

std::vector<std::string> concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const StartCase START_CASES[] = {
    {"NoSensorAttached", "sensors=0", 0, State::NoSensor, {"getSensorCount -> 0x00000000"}},
    {"CountFails",
     "countStatus=fail;sensors=2",
     FAIL,
     State::NoSensor,
     {"getSensorCount -> 0x80004005"}},
    {"FirstNotReadySecondReady", "sensors=2;status.0=initialising", 0, State::Running,
     concat({"getSensorCount -> 0x00000000", "createSensorByIndex 0 -> 0x00000000",
             "getStatus 0 -> 0x03010001", "release 0 -> 0x00000000",
             "createSensorByIndex 1 -> 0x00000000", "getStatus 1 -> 0x00000000"},
            START_STREAMS_1)},
    {"FirstCannotBeCreated", "sensors=2;create.0=notConnected", 0, State::Running,
     concat({"getSensorCount -> 0x00000000", "createSensorByIndex 0 -> 0x8007048F",
             "createSensorByIndex 1 -> 0x00000000", "getStatus 1 -> 0x00000000"},
            START_STREAMS_1)},
    // The status of the last index tried is returned, even a positive "not ready".
    {"NoneReady",
     "sensors=2;status.0=notConnected;status.1=initialising",
     INITIALISING,
     State::NoSensor,
     {"getSensorCount -> 0x00000000", "createSensorByIndex 0 -> 0x00000000",
      "getStatus 0 -> 0x8007048F", "release 0 -> 0x00000000", "createSensorByIndex 1 -> 0x00000000",
      "getStatus 1 -> 0x03010001", "release 1 -> 0x00000000"}},
    {"OnlySensorCannotBeCreated",
     "sensors=1;create.0=notConnected",
     NOT_CONNECTED,
     State::NoSensor,
     {"getSensorCount -> 0x00000000", "createSensorByIndex 0 -> 0x8007048F"}},
    {"InitializeFails",
     "initialize=fail",
     FAIL,
     State::SensorHeld,
     {"getSensorCount -> 0x00000000", "createSensorByIndex 0 -> 0x00000000",
      "getStatus 0 -> 0x00000000", "initialize 0 11 -> 0x80004005"}},
    {"SkeletonTrackingFails",
     "skeleton=fail",
     FAIL,
     State::StreamsRequested,
     {"getSensorCount -> 0x00000000", "createSensorByIndex 0 -> 0x00000000",
      "getStatus 0 -> 0x00000000", "initialize 0 11 -> 0x00000000",
      "openImageStream 0 1 2 0 2 handle -> 0x00000000",
      "openImageStream 0 0 2 0 2 handle -> 0x00000000",
      "enableSkeletonTracking 0 handle 0 -> 0x80004005"}},
    // A create that claims success but hands back no sensor is a failed create: nothing is
    // called on it or released.
    {"CreateHandsBackNoSensor", "sensors=2;create.0=null", 0, State::Running,
     concat({"getSensorCount -> 0x00000000", "createSensorByIndex 0 -> 0x00000000",
             "createSensorByIndex 1 -> 0x00000000", "getStatus 1 -> 0x00000000"},
            START_STREAMS_1)},
    {"OnlyCreateHandsBackNoSensor",
     "sensors=1;create.0=null",
     NO_SENSOR,
     State::NoSensor,
     {"getSensorCount -> 0x00000000", "createSensorByIndex 0 -> 0x00000000"}},
    // A colour stream that fails to open goes unnoticed: start-up completes.
    {"ColourStreamFails",
     "openColor=fail",
     0,
     State::Running,
     {"getSensorCount -> 0x00000000", "createSensorByIndex 0 -> 0x00000000",
      "getStatus 0 -> 0x00000000", "initialize 0 11 -> 0x00000000",
      "openImageStream 0 1 2 0 2 handle -> 0x80004005",
      "openImageStream 0 0 2 0 2 handle -> 0x00000000",
      "enableSkeletonTracking 0 handle 0 -> 0x00000000"}},
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartSensor : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartSensor, ReachesItsStateWithTheseCallsAndThisOutput) {
    const StartCase& c = GetParam();
    auto context = blankContext();
    configureSimulator(c.settings);
    CapturedStdout console;
    const runtime::Status status = context->startSensor();
    const std::string printed = console.finish();

    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.state, stateOf(*context));
    EXPECT_EQ(c.log, simulatorLog());
    EXPECT_EQ(c.state == State::Running ? "Init ok ... \n" : "", printed);
    // Events exist from StreamsRequested on: three manual-reset frame events, then the
    // auto-reset stop event only when the worker is started.
    const std::vector<bool> events =
        c.state == State::Running            ? std::vector<bool>{true, true, true, false}
        : c.state == State::StreamsRequested ? std::vector<bool>{true, true, true}
                                             : std::vector<bool>{};
    EXPECT_EQ(events, script().createdEvents);
    EXPECT_EQ(c.state == State::Running ? 1 : 0, script().threadsCreated);
    if (c.state == State::Running) {
        EXPECT_EQ(context.get(), script().threadParameter) << "the worker gets the context";
        EXPECT_NE(nullptr, context->stopEvent);
        context.release();  // holds a sensor with streams; leaked like the library's
    } else {
        EXPECT_EQ(nullptr, context->stopEvent);
        EXPECT_EQ(nullptr, context->workerThread);
    }
}

INSTANTIATE_TEST_SUITE_P(States, StartSensor, ::testing::ValuesIn(START_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A runtime may report any sensor count: start-up examines at most SENSOR_INDEX_LIMIT
// indices. Here none of the first hundred is ready.
TEST(StartSensorCount, ExaminesAtMostTheIndexLimit) {
    std::string settings = "sensors=2147483647";
    for (int index = 0; index < 100; ++index)
        settings += ";status." + std::to_string(index) + "=notConnected";
    auto context = blankContext();
    configureSimulator(settings + ";logLimit=1000");
    EXPECT_EQ(NOT_CONNECTED, context->startSensor());
    EXPECT_EQ(State::NoSensor, stateOf(*context));
    const auto log = simulatorLog();
    const auto creates = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("createSensorByIndex ", 0) == 0;
    });
    EXPECT_EQ(64, creates);
    EXPECT_EQ("release 63 -> 0x00000000", log.back());
}

// A worker that cannot be created, or an event that could not be created (a wait on it would
// fail at once, every time), must not be reported as a successful start.
TEST(StartSensorResources, MissingThreadOrEventIsAFailedStart) {
    struct Case {
        const char* name;
        int failEventNumber;  // 1-3 the frame events, 4 the stop event
        bool failEvents;
        bool failThread;
    };
    const Case cases[] = {
        {"colour event", 1, false, false},   {"depth event", 2, false, false},
        {"skeleton event", 3, false, false}, {"stop event", 4, false, false},
        {"every event", 0, true, false},     {"thread", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = blankContext();
        configureSimulator("");
        script().failEventNumber = c.failEventNumber;
        script().failEvents = c.failEvents;
        script().failThread = c.failThread;
        CapturedStdout console;
        const runtime::Status status = context->startSensor();
        EXPECT_TRUE(runtime::failed(status));
        EXPECT_EQ("", console.finish());
        EXPECT_EQ(c.failThread ? 1 : 0, script().threadsCreated);
        EXPECT_EQ(nullptr, context->workerThread);
        context.release();
    }
}

TEST(Construction, PrintsInitOkThenCreatingWhenTheSensorStarts) {
    CapturedStdout console;
    SensorContext* context = newContext("");
    EXPECT_EQ("Init ok ... \nCreating Kinect object ...\n", console.finish());
    EXPECT_EQ(State::Running, stateOf(*context));
}

TEST(Construction, ClearsEveryBufferAndPrintsOnlyCreatingWithoutSensor) {
    CapturedStdout console;
    std::unique_ptr<SensorContext> context(newContext("sensors=0"));
    EXPECT_EQ("Creating Kinect object ...\n", console.finish());
    ASSERT_TRUE(context->buffersAllocated);
    EXPECT_EQ(PIXEL_COUNT, context->pixelCount);
    const auto allZero = [](const auto* buffer, int32_t count) {
        return std::all_of(buffer, buffer + count, [](auto value) { return value == 0; });
    };
    for (const Image image : {Image::color, Image::depth, Image::mask}) {
        EXPECT_TRUE(
            allZero(testing::publishedImage(context->frameStore, image).data(), PIXEL_COUNT));
    }
    EXPECT_TRUE(allZero(context->depthValues.get(), PIXEL_COUNT));
    EXPECT_TRUE(allZero(context->colorCoordinates.get(), 2 * PIXEL_COUNT));
    EXPECT_TRUE(
        allZero(testing::publishedJointTable(context->frameStore).data(), JOINT_TABLE_SIZE));
    EXPECT_EQ(0, script().threadsCreated);
}

// The frame fetches in the simulator's call log, in order.
std::vector<std::string> fetchesLogged() {
    const auto log = simulatorLog();
    std::vector<std::string> fetches;
    std::copy_if(log.begin(), log.end(), std::back_inserter(fetches),
                 [](const std::string& line) { return line.rfind("getNext", 0) == 0; });
    return fetches;
}

// One handler per wake-up, chosen by the index the wait reports; a time-out or a failed wait
// runs none; the stop event ends the worker with 0. With a runtime that has a frame for every
// event, every wait is the same: all four events, 100 ms.
TEST(RunWorker, DispatchesEachWakeUpAndStopsOnTheStopEvent) {
    CapturedStdout quiet;
    SensorContext* context = newContext("frameRate=manual");
    quiet.finish();
    ASSERT_EQ(0, simulatorDeliver(0, 0b111));
    ASSERT_EQ(0, simulatorDeliver(0, 0b010));  // a second colour frame
    script().waitResults = {kernel::WAIT_TIMED_OUT, WAIT_INDEX_DEPTH, WAIT_INDEX_COLOR,
                            WAIT_INDEX_SKELETON,    0xFFFFFFFFu,      WAIT_INDEX_COLOR,
                            WAIT_INDEX_STOP,        WAIT_INDEX_DEPTH};
    simulatorClearCallLog();

    EXPECT_EQ(0, context->runWorker());

    const std::vector<std::string> fetches = fetchesLogged();
    EXPECT_EQ((std::vector<std::string>{"getNextImageFrame 0 depth 0 -> 0x00000000",
                                        "getNextImageFrame 0 color 0 -> 0x00000000",
                                        "getNextSkeletonFrame 0 0 -> 0x00000000",
                                        "getNextImageFrame 0 color 0 -> 0x00000000"}),
              fetches);
    ASSERT_EQ(7u, script().waits.size()) << "no wait after the stop event";
    const std::vector<kernel::Handle> waitSet = {context->stopEvent, context->depthEvent,
                                                 context->colorEvent, context->skeletonEvent};
    for (const auto& wait : script().waits) {
        EXPECT_EQ(waitSet, wait.handles);
        EXPECT_EQ(100u, wait.timeoutMs);
    }
}

// A worker too slow for the image streams: each frame takes it 20 ms. After it has spent more
// than a frame period on depth and colour, the skeleton stream, set all along, goes first in
// the next wait and is served; then the order is the usual one again.
TEST(RunWorker, AStreamPassedOverForAFramePeriodIsServedNext) {
    CapturedStdout quiet;
    SensorContext* context = newContext("frameRate=manual");
    quiet.finish();
    for (int tick = 0; tick < 3; ++tick)
        ASSERT_EQ(0, simulatorDeliver(0, 0b111));
    script().clockStepMs = 20;
    // By position in each wait's set: depth, colour, then the first (skeleton, moved up),
    // then depth (first again), then stop.
    script().waitResults = {1, 2, 1, 1, WAIT_INDEX_STOP};
    simulatorClearCallLog();

    EXPECT_EQ(0, context->runWorker());

    const std::vector<std::string> fetches = fetchesLogged();
    EXPECT_EQ((std::vector<std::string>{"getNextImageFrame 0 depth 0 -> 0x00000000",
                                        "getNextImageFrame 0 color 0 -> 0x00000000",
                                        "getNextSkeletonFrame 0 0 -> 0x00000000",
                                        "getNextImageFrame 0 depth 0 -> 0x00000000"}),
              fetches);
    const kernel::Handle stop = context->stopEvent, depth = context->depthEvent,
                         color = context->colorEvent, skeleton = context->skeletonEvent;
    ASSERT_EQ(5u, script().waits.size());
    using Set = std::vector<kernel::Handle>;
    EXPECT_EQ((Set{stop, depth, color, skeleton}), script().waits[0].handles);
    EXPECT_EQ((Set{stop, depth, color, skeleton}), script().waits[1].handles)
        << "20 ms on depth is within a frame period";
    EXPECT_EQ((Set{stop, skeleton, depth, color}), script().waits[2].handles)
        << "40 ms on depth and colour: the skeleton stream first";
    // Depth has now waited 40 ms (colour and skeleton), colour 20 ms.
    EXPECT_EQ((Set{stop, depth, color, skeleton}), script().waits[3].handles);
}

// A stream whose event is set but whose fetch fails sits out FETCH_BACKOFF_MS: the waits
// leave its event out (the others keep their order) until the time has passed, and then
// take it in again.
TEST(RunWorker, StreamWhoseFetchFailsSitsOutABackOff) {
    struct Case {
        const char* name;
        const char* settings;
        uint32_t index;       // of the stuck stream in the full wait set
        uint32_t otherIndex;  // of another stream in the set without the stuck one
        const char* otherFetch;
    };
    const Case cases[] = {
        {"depth", "depth.fetch=fail", WAIT_INDEX_DEPTH, 1,
         "getNextImageFrame 0 color 0 -> 0x00000000"},
        {"colour", "color.fetch=fail", WAIT_INDEX_COLOR, 2,
         "getNextSkeletonFrame 0 0 -> 0x00000000"},
        {"skeleton", "skeleton.fetch=fail", WAIT_INDEX_SKELETON, 1,
         "getNextImageFrame 0 depth 0 -> 0x00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedStdout quiet;
        SensorContext* context = newContext(std::string("frameRate=manual;") + c.settings);
        quiet.finish();
        ASSERT_EQ(0, simulatorDeliver(0, 0b111));
        script().waitResults = {c.index, c.otherIndex, kernel::WAIT_TIMED_OUT, WAIT_INDEX_STOP};
        simulatorClearCallLog();

        EXPECT_EQ(0, context->runWorker());

        const std::vector<kernel::Handle> all = {context->stopEvent, context->depthEvent,
                                                 context->colorEvent, context->skeletonEvent};
        std::vector<kernel::Handle> without = all;
        without.erase(without.begin() + c.index);
        ASSERT_EQ(4u, script().waits.size());
        EXPECT_EQ(all, script().waits[0].handles);
        EXPECT_EQ(100u, script().waits[0].timeoutMs);
        for (int i : {1, 2}) {
            EXPECT_EQ(without, script().waits[i].handles) << i;
            EXPECT_EQ(FETCH_BACKOFF_MS, script().waits[i].timeoutMs) << i;
        }
        EXPECT_EQ(all, script().waits[3].handles) << "back in once the back-off has passed";
        EXPECT_EQ(100u, script().waits[3].timeoutMs);
        const auto log = simulatorLog();
        EXPECT_NE(log.end(), std::find(log.begin(), log.end(), c.otherFetch)) << "other served";
    }
}

// A fetched image frame is locked, unlocked and handed back; a fetched skeleton frame is
// smoothed with the runtime's defaults.
TEST(FrameHandlers, HandBackEveryFetchedFrame) {
    CapturedStdout quiet;
    SensorContext* context = newContext("frameRate=manual");
    quiet.finish();
    ASSERT_EQ(0, simulatorDeliver(0, 0b111));
    simulatorClearCallLog();
    context->processDepthFrame();
    context->processColorFrame();
    context->processSkeletonFrame();
    EXPECT_EQ((std::vector<std::string>{
                  "getNextImageFrame 0 depth 0 -> 0x00000000",
                  "lockFrame 0 depth 0 ptr null 0 -> 0x00000000",
                  "mapDepthToColorCoordinates 0 2 2 307200 614400 -> 0x00000000",
                  "unlockFrame 0 depth 0 -> 0x00000000",
                  "releaseImageFrame 0 depth -> 0x00000000",
                  "getNextImageFrame 0 color 0 -> 0x00000000",
                  "lockFrame 0 color 0 ptr null 0 -> 0x00000000",
                  "unlockFrame 0 color 0 -> 0x00000000",
                  "releaseImageFrame 0 color -> 0x00000000",
                  "getNextSkeletonFrame 0 0 -> 0x00000000",
                  "smoothSkeletonFrame 0 null -> 0x00000000",
              }),
              simulatorLog());
}

}  // namespace
}  // namespace torvexa

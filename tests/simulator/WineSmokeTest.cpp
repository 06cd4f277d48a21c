// The Windows build of the simulated runtime under Wine: loaded the way the library loads it
// (the runtime functions by ordinal, the control functions by name), with kernel32 events,
// locks and threads underneath. The host tests cover the behaviour in depth; this checks that
// the Windows build has the same behaviour at all.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KinectRuntime.h"
#include "SimulatorControl.h"

namespace {

using torvexa::runtime::CreateSensorByIndex;
using torvexa::runtime::GetSensorCount;
using torvexa::runtime::Handle;
using torvexa::runtime::ImageFrame;
using torvexa::runtime::LockedFrame;
using torvexa::runtime::NAME_GET_SENSOR_COUNT;
using torvexa::runtime::NAME_SIMULATOR_CALL_LOG;
using torvexa::runtime::NAME_SIMULATOR_CLEAR_CALL_LOG;
using torvexa::runtime::NAME_SIMULATOR_CONFIGURE;
using torvexa::runtime::NAME_SIMULATOR_DELIVER;
using torvexa::runtime::NAME_SIMULATOR_RENDER_FRAME;
using torvexa::runtime::NAME_SIMULATOR_RUNTIME_VERSION;
using torvexa::runtime::ORDINAL_CREATE_SENSOR_BY_INDEX;
using torvexa::runtime::ORDINAL_GET_SENSOR_COUNT;
using torvexa::runtime::Sensor;
using torvexa::runtime::SimulatorCallLog;
using torvexa::runtime::SimulatorClearCallLog;
using torvexa::runtime::SimulatorConfigure;
using torvexa::runtime::SimulatorDeliver;
using torvexa::runtime::SimulatorRenderFrame;
using torvexa::runtime::SimulatorRuntimeVersion;
using torvexa::runtime::SkeletonFrame;
using torvexa::runtime::Status;

// Polls with a zero timeout, so it reports the event's state without blocking. The events in these
// tests are manual-reset, so a successful poll does not clear them and the same event can be
// checked again.
bool signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// The name may also be an ordinal packed into a pointer by MAKEINTRESOURCEA. A lookup that fails
// comes back as null, whatever the function type, and is left for the caller to check. The cast
// itself checks nothing: Function must match the export's real signature and calling convention.
template <typename Function>
Function entry(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Kinect10.dll and its entry points, loaded once: the simulator keeps its settings and its
// call log per process.
struct Runtime {
    // Null means that the DLL did not load; every entry point below is then null too.
    HMODULE module = nullptr;
    GetSensorCount getSensorCount = nullptr;
    CreateSensorByIndex createSensorByIndex = nullptr;
    SimulatorConfigure configure = nullptr;
    SimulatorCallLog callLog = nullptr;
    SimulatorClearCallLog clearCallLog = nullptr;
    SimulatorDeliver deliver = nullptr;
    SimulatorRenderFrame renderFrame = nullptr;
    SimulatorRuntimeVersion runtimeVersion = nullptr;

    // Checks the entry points alone. A null module would also give false here, which is why SetUp
    // tests the module first and can tell a DLL that did not load from one that lacks an export.
    bool complete() const {
        return getSensorCount && createSensorByIndex && configure && callLog && clearCallLog &&
               deliver && renderFrame && runtimeVersion;
    }
};

// The static is filled on the first call and shared by every test after it. The module is not
// freed, so the function pointers stay valid for the rest of the process.
const Runtime& runtime() {
    static const Runtime loaded = [] {
        Runtime r;
        r.module = LoadLibraryA("Kinect10.dll");
        if (r.module == nullptr) return r;
        // MAKEINTRESOURCEA puts the ordinal in the low word of the pointer and zero above it,
        // which GetProcAddress takes as a lookup by number instead of by string.
        r.getSensorCount =
            entry<GetSensorCount>(r.module, MAKEINTRESOURCEA(ORDINAL_GET_SENSOR_COUNT));
        r.createSensorByIndex =
            entry<CreateSensorByIndex>(r.module, MAKEINTRESOURCEA(ORDINAL_CREATE_SENSOR_BY_INDEX));
        r.configure = entry<SimulatorConfigure>(r.module, NAME_SIMULATOR_CONFIGURE);
        r.callLog = entry<SimulatorCallLog>(r.module, NAME_SIMULATOR_CALL_LOG);
        r.clearCallLog = entry<SimulatorClearCallLog>(r.module, NAME_SIMULATOR_CLEAR_CALL_LOG);
        r.deliver = entry<SimulatorDeliver>(r.module, NAME_SIMULATOR_DELIVER);
        r.renderFrame = entry<SimulatorRenderFrame>(r.module, NAME_SIMULATOR_RENDER_FRAME);
        r.runtimeVersion =
            entry<SimulatorRuntimeVersion>(r.module, NAME_SIMULATOR_RUNTIME_VERSION);
        return r;
    }();
    return loaded;
}

class SimulatorUnderWine : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can call through
    // rt without checking a pointer again.
    void SetUp() override {
        ASSERT_NE(nullptr, rt.module) << "cannot load Kinect10.dll";
        ASSERT_TRUE(rt.complete()) << "an export is missing";
    }

    // Each test gets a new fixture but the same loaded DLL, so settings made by one test are still
    // there in the next. That is why a test that creates sensors calls configure first.
    const Runtime& rt = runtime();
};

// Looks the sensor count function up by name and expects nothing. SetUp has already found the same
// function by ordinal, so a null here means the name is absent, not the function.
TEST_F(SimulatorUnderWine, RuntimeFunctionsHaveOrdinalsOnly) {
    EXPECT_EQ(nullptr, reinterpret_cast<void*>(GetProcAddress(rt.module, NAME_GET_SENSOR_COUNT)))
        << "ordinal 5 also has a name";
}

// Manual frames: events, fetch, lock, release, and the log of it all.
TEST_F(SimulatorUnderWine, ManualFramesSetEventsLockReleaseAndAreLogged) {
    EXPECT_EQ(0, rt.configure("sensors=2;frameRate=manual")) << "configure";
    // Cleared after configure, so that the log compared at the end starts with getSensorCount and
    // holds nothing from an earlier test.
    rt.clearCallLog();
    int32_t count = 0;
    EXPECT_EQ(0, rt.getSensorCount(&count)) << "getSensorCount";
    EXPECT_EQ(2, count) << "getSensorCount";
    Sensor* sensor = nullptr;
    EXPECT_EQ(0, rt.createSensorByIndex(1, &sensor)) << "createSensorByIndex";
    ASSERT_NE(nullptr, sensor) << "createSensorByIndex";
    // Manual-reset and initially not set. Neither a wait nor a poll clears such an event, so when
    // it is later found clear, the runtime has reset it.
    HANDLE depthEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE colorEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE skeletonEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle depth = nullptr;
    Handle color = nullptr;
    EXPECT_EQ(0, sensor->initialize(0xB)) << "initialize";
    EXPECT_EQ(0, sensor->openImageStream(0, 2, 0, 2, depthEvent, &depth)) << "open depth";
    EXPECT_EQ(0, sensor->openImageStream(1, 2, 0, 2, colorEvent, &color)) << "open colour";
    EXPECT_EQ(0, sensor->enableSkeletonTracking(skeletonEvent, 0)) << "enable skeleton";
    EXPECT_FALSE(signalled(depthEvent)) << "depth event set before any frame";
    // The mask has one bit per stream: 0x1 depth, 0x2 the camera stream (colour or infrared) and
    // 0x4 skeleton, so 0x7 delivers one frame on all three.
    EXPECT_EQ(0, rt.deliver(1, 0x7)) << "deliver";
    EXPECT_TRUE(signalled(depthEvent)) << "depth event set by deliver";
    EXPECT_TRUE(signalled(colorEvent)) << "colour event set by deliver";
    EXPECT_TRUE(signalled(skeletonEvent)) << "skeleton event set by deliver";

    ImageFrame frame{};
    EXPECT_EQ(0, sensor->getNextImageFrame(depth, 0, &frame)) << "depth frame 1";
    EXPECT_EQ(1u, frame.frameNumber) << "depth frame 1";
    // Only one depth frame was delivered, so fetching it empties the stream and must reset the
    // event.
    EXPECT_FALSE(signalled(depthEvent)) << "depth event still set after its last frame";
    ASSERT_NE(nullptr, frame.frameBuffer) << "depth frame without a frame buffer";
    LockedFrame locked{};
    EXPECT_EQ(0, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0)) << "lock depth frame";
    EXPECT_EQ(1280, locked.pitch) << "lock depth frame";
    // The size is the pitch times the rows: 1280 bytes times 480 rows is 614400.
    EXPECT_EQ(614400, locked.size) << "lock depth frame";
    EXPECT_NE(nullptr, locked.bits) << "lock depth frame";
    // The delivered frame is the one simulatorRenderFrame makes for frame 1.
    std::vector<char> rendered(614400);
    // The return value is the number of bytes written. The comparison below has to come before
    // releaseImageFrame, while the locked bits still belong to this caller.
    EXPECT_EQ(614400, rt.renderFrame(0, 1, rendered.data(), 614400)) << "render depth frame 1";
    // EXPECT_NE above does not stop the test, so the null check here keeps memcmp from reading a
    // null pointer.
    EXPECT_TRUE(locked.bits != nullptr && std::memcmp(locked.bits, rendered.data(), 614400) == 0)
        << "delivered depth frame 1 is the rendered one";
    EXPECT_EQ(-1, rt.renderFrame(4, 1, rendered.data(), 614400)) << "render of an unknown stream";
    EXPECT_EQ(0, sensor->releaseImageFrame(depth, &frame)) << "release frame";
    // The frame was given back on the line before, so a second release is refused as an invalid
    // argument. The refused call is logged too, with its status.
    EXPECT_EQ(static_cast<Status>(0x80070057u), sensor->releaseImageFrame(depth, &frame))
        << "release of a frame not held";
    SkeletonFrame skeletons{};
    EXPECT_EQ(0, sensor->getNextSkeletonFrame(0, &skeletons)) << "skeleton frame";
    EXPECT_EQ(2, skeletons.skeletons[0].trackingState) << "skeleton frame";
    // The result is the count of references left. This has to come before the log is read, because
    // the expected text ends with the release.
    EXPECT_EQ(0u, sensor->release()) << "release sensor";

    // Zero-filled, so the text is a terminated string even if nothing is written to it.
    char text[2048] = {};
    rt.callLog(text, sizeof text);
    // Arguments appear in decimal, so the flags 0xB read as 11, and addresses appear as words such
    // as handle, ptr and null, which keeps the text the same from run to run. The deliver and
    // renderFrame calls made above leave no line.
    const std::string expected =
        "getSensorCount -> 0x00000000\n"
        "createSensorByIndex 1 -> 0x00000000\n"
        "initialize 1 11 -> 0x00000000\n"
        "openImageStream 1 0 2 0 2 handle -> 0x00000000\n"
        "openImageStream 1 1 2 0 2 handle -> 0x00000000\n"
        "enableSkeletonTracking 1 handle 0 -> 0x00000000\n"
        "getNextImageFrame 1 depth 0 -> 0x00000000\n"
        "lockFrame 1 depth 0 ptr null 0 -> 0x00000000\n"
        "releaseImageFrame 1 depth -> 0x00000000\n"
        "releaseImageFrame 1 depth -> 0x80070057\n"
        "getNextSkeletonFrame 1 0 -> 0x00000000\n"
        "release 1 -> 0x00000000\n";
    EXPECT_EQ(expected, std::string(text)) << "call log";
    // The sensor was given these handles to signal, so they are closed only after it has been
    // released.
    for (HANDLE event : {depthEvent, colorEvent, skeletonEvent})
        CloseHandle(event);
}

// The controls beyond the library: the motor over delivered frames, the accelerometer, the
// ids as BSTRs the caller frees with SysFreeString, and the infrared stream.
TEST_F(SimulatorUnderWine, TiltAccelerometerIdsAndInfrared) {
    using FreeString = void(WINAPI*)(BSTR);
    using StringLength = UINT(WINAPI*)(BSTR);
    HMODULE automation = LoadLibraryA("oleaut32.dll");
    ASSERT_NE(nullptr, automation) << "oleaut32.dll";
    const auto freeString = entry<FreeString>(automation, "SysFreeString");
    const auto stringLength = entry<StringLength>(automation, "SysStringLen");
    ASSERT_TRUE(freeString && stringLength) << "SysFreeString, SysStringLen";

    // Only sensor 1 gets a chosen id; sensor 0 keeps its own, and the two are compared below.
    EXPECT_EQ(0, rt.configure("sensors=2;frameRate=manual;tilt=-6;uniqueId.1=FRONT"));
    uint16_t version[4] = {};
    EXPECT_EQ(0, rt.runtimeVersion(version)) << "simulatorRuntimeVersion";
    EXPECT_EQ(1, version[0]) << "version 1.8";
    EXPECT_EQ(8, version[1]) << "version 1.8";
    std::wstring ids[2];
    for (int32_t index : {0, 1}) {
        Sensor* other = nullptr;
        ASSERT_EQ(0, rt.createSensorByIndex(index, &other)) << "createSensorByIndex";
        // The runtime returns a pointer to const, but the caller owns the string and must free it;
        // SysFreeString takes a plain BSTR, hence the cast.
        BSTR id = const_cast<BSTR>(other->uniqueId());
        ASSERT_NE(nullptr, id) << "uniqueId";
        // A BSTR knows its length: the string is SysAllocString's, for SysFreeString.
        EXPECT_EQ(wcslen(id), stringLength(id)) << "uniqueId is a BSTR";
        // Copied before the BSTR is freed, because the ids are compared after the loop.
        ids[index] = id;
        freeString(id);
        BSTR connection = const_cast<BSTR>(other->connectionId());
        EXPECT_EQ(wcslen(connection), stringLength(connection)) << "connectionId is a BSTR";
        freeString(connection);
        EXPECT_EQ(0u, other->release()) << "release sensor";
    }
    EXPECT_NE(ids[0], ids[1]) << "unique ids of two sensors";
    EXPECT_EQ(L"FRONT", ids[1]) << "uniqueId.1";

    // The cast is unchecked and relies on a runtime of at least 1.6, which the version test above
    // expects (1.8). A null sensor stays null through it and is caught by the assertion below.
    auto* sensor = [&] {
        Sensor* made = nullptr;
        rt.createSensorByIndex(0, &made);
        return static_cast<torvexa::runtime::SensorSince16*>(made);
    }();
    ASSERT_NE(nullptr, sensor) << "createSensorByIndex";
    HANDLE depthEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE infraredEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle depth = nullptr, infrared = nullptr;
    EXPECT_EQ(0, sensor->initialize(0xB)) << "initialize";
    EXPECT_EQ(0, sensor->openImageStream(0, 2, 0, 2, depthEvent, &depth)) << "open depth";
    // Image type 5 is infrared. It uses the camera stream, so its frames are delivered below with
    // the same 0x2 bit as colour.
    EXPECT_EQ(0, sensor->openImageStream(5, 2, 0, 2, infraredEvent, &infrared))
        << "open infrared";
    int32_t degrees = 99;
    EXPECT_EQ(0, sensor->getTiltAngle(&degrees)) << "getTiltAngle";
    EXPECT_EQ(-6, degrees) << "tilt=-6";
    torvexa::runtime::Vector4 gravity{};
    EXPECT_EQ(0, sensor->accelerometerReading(&gravity)) << "accelerometerReading";
    // Level gravity is (0, -1, 0), which gives atan2(0, 1) = 0 degrees. At -6 degrees y is about
    // -0.9945 and z about 0.1045, so atan2(-0.1045, 0.9945) gives -6.
    EXPECT_NEAR(-6.0, std::atan2(-gravity.z, -gravity.y) * 180 / 3.14159265358979, 0.01)
        << "the accelerometer's angle: " << gravity.x << " " << gravity.y << " " << gravity.z;
    // The call only sets the target; the motor moves as frames are delivered. The refused 30 must
    // leave the target at 4, which the reading after the loop confirms.
    EXPECT_EQ(0, sensor->setTiltAngle(4)) << "setTiltAngle";
    EXPECT_EQ(static_cast<Status>(0x80070057u), sensor->setTiltAngle(30)) << "setTiltAngle 30";
    // From -6 to 4 is 10 degrees, and at half a degree a frame that takes 20 frames. The depth
    // frames are never fetched, and deliver must still succeed.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(0, rt.deliver(0, 0x1)) << "deliver";
    EXPECT_EQ(0, sensor->getTiltAngle(&degrees)) << "getTiltAngle";
    EXPECT_EQ(4, degrees) << "10 degrees in 20 frames";

    ImageFrame frame{};
    EXPECT_EQ(0, rt.deliver(0, 0x2)) << "deliver infrared";
    EXPECT_EQ(0, sensor->getNextImageFrame(infrared, 0, &frame)) << "infrared frame";
    EXPECT_EQ(5, frame.imageType) << "infrared frame";
    ASSERT_NE(nullptr, frame.frameBuffer) << "infrared frame without a frame buffer";
    LockedFrame locked{};
    EXPECT_EQ(0, frame.frameBuffer->lockFrame(0, &locked, nullptr, 0)) << "lock infrared";
    EXPECT_EQ(1280, locked.pitch) << "lock infrared";
    EXPECT_EQ(614400, locked.size) << "lock infrared";
    // Frame 1 at the motor's new angle: what simulatorRenderFrame draws at tilt=4.
    EXPECT_EQ(0, rt.configure("tilt=4"));
    std::vector<char> rendered(614400);
    // This function numbers streams differently from openImageStream: infrared is 3 here and image
    // type 5 there. The frame number is 1 despite the 20 depth frames before it, since each stream
    // counts its own.
    EXPECT_EQ(614400, rt.renderFrame(3, 1, rendered.data(), 614400)) << "render infrared";
    EXPECT_TRUE(locked.bits != nullptr && std::memcmp(locked.bits, rendered.data(), 614400) == 0)
        << "delivered infrared frame 1 is the rendered one";
    EXPECT_EQ(0, sensor->releaseImageFrame(infrared, &frame)) << "release infrared";
    EXPECT_EQ(0u, sensor->release()) << "release sensor";
    for (HANDLE event : {depthEvent, infraredEvent})
        CloseHandle(event);
    FreeLibrary(automation);
}

// Frames at 30 a second from the producer thread, which the last release joins.
TEST_F(SimulatorUnderWine, FramesAt30PerSecondComeFromTheProducerThread) {
    // The tests above leave manual frames set in the process. This one never calls deliver, so it
    // needs frames that come by themselves.
    EXPECT_EQ(0, rt.configure("")) << "configure defaults";
    Sensor* sensor = nullptr;
    EXPECT_EQ(0, rt.createSensorByIndex(0, &sensor)) << "create for 30 fps";
    ASSERT_NE(nullptr, sensor) << "create for 30 fps";
    HANDLE depthEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle depth = nullptr;
    EXPECT_EQ(0, sensor->initialize(0xB)) << "initialize for 30 fps";
    EXPECT_EQ(0, sensor->openImageStream(0, 2, 0, 2, depthEvent, &depth))
        << "open depth for 30 fps";
    // Each round gives its frame back before the next wait. The stream was opened with a limit of
    // two frames, so holding on to them would leave no room for a third.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Bounded: a frame is due every 33 ms.
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(depthEvent, 5000)) << "a frame at 30 fps";
        ImageFrame frame{};
        // No wait is needed here: the event is set only while a frame is ready to fetch.
        EXPECT_EQ(0, sensor->getNextImageFrame(depth, 0, &frame)) << "fetch at 30 fps";
        EXPECT_EQ(0, sensor->releaseImageFrame(depth, &frame)) << "release at 30 fps";
    }
    // Once this returns the producer thread has ended, so nothing can signal the event after it is
    // closed below.
    EXPECT_EQ(0u, sensor->release()) << "release producing sensor";
    CloseHandle(depthEvent);
}

}  // namespace

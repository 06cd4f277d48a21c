// The Windows build of the simulated runtime under Wine: loaded the way the library loads it
// (the runtime functions by ordinal, the control functions by name), with kernel32 events,
// locks and threads underneath. The host tests cover the behaviour in depth; this checks that
// the Windows build has the same behaviour at all.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KinectRuntime.h"

namespace {

using torvexa::runtime::Handle;
using torvexa::runtime::ImageFrame;
using torvexa::runtime::LockedFrame;
using torvexa::runtime::Sensor;
using torvexa::runtime::SkeletonFrame;
using torvexa::runtime::Status;

using GetSensorCount = Status(RUNTIME_CALL*)(int32_t*);
using CreateSensorByIndex = Status(RUNTIME_CALL*)(int32_t, Sensor**);
using Configure = int32_t(RUNTIME_CALL*)(const char*);
using CallLog = int32_t(RUNTIME_CALL*)(char*, int32_t);
using ClearCallLog = void(RUNTIME_CALL*)();
using Deliver = int32_t(RUNTIME_CALL*)(int32_t, uint32_t);
using RenderFrame = int32_t(RUNTIME_CALL*)(uint32_t, uint32_t, void*, int32_t);

int failures = 0;

void check(bool condition, const char* what) {
    if (!condition) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

bool signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

template <typename Function>
Function entry(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int main() {
    HMODULE module = LoadLibraryA("Kinect10.dll");
    if (module == nullptr) {
        std::printf("FAIL: cannot load Kinect10.dll\n");
        return 1;
    }
    const auto getSensorCount = entry<GetSensorCount>(module, MAKEINTRESOURCEA(5));
    const auto createSensorByIndex = entry<CreateSensorByIndex>(module, MAKEINTRESOURCEA(6));
    const auto configure = entry<Configure>(module, "simulatorConfigure");
    const auto callLog = entry<CallLog>(module, "simulatorCallLog");
    const auto clearCallLog = entry<ClearCallLog>(module, "simulatorClearCallLog");
    const auto deliver = entry<Deliver>(module, "simulatorDeliver");
    const auto renderFrame = entry<RenderFrame>(module, "simulatorRenderFrame");
    if (!getSensorCount || !createSensorByIndex || !configure || !callLog || !clearCallLog ||
        !deliver || !renderFrame) {
        std::printf("FAIL: an export is missing\n");
        return 1;
    }
    check(GetProcAddress(module, "getSensorCount") == nullptr, "ordinal 5 also has a name");

    // Manual frames: events, fetch, lock, release, and the log of it all.
    check(configure("sensors=2;frameRate=manual") == 0, "configure");
    clearCallLog();
    int32_t count = 0;
    check(getSensorCount(&count) == 0 && count == 2, "getSensorCount");
    Sensor* sensor = nullptr;
    check(createSensorByIndex(1, &sensor) == 0 && sensor != nullptr, "createSensorByIndex");
    if (sensor == nullptr) return 1;
    HANDLE depthEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE colorEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE skeletonEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle depth = nullptr;
    Handle color = nullptr;
    check(sensor->initialize(0xB) == 0, "initialize");
    check(sensor->openImageStream(0, 2, 0, 2, depthEvent, &depth) == 0, "open depth");
    check(sensor->openImageStream(1, 2, 0, 2, colorEvent, &color) == 0, "open colour");
    check(sensor->enableSkeletonTracking(skeletonEvent, 0) == 0, "enable skeleton");
    check(!signalled(depthEvent), "depth event set before any frame");
    check(deliver(1, 0x7) == 0, "deliver");
    check(signalled(depthEvent) && signalled(colorEvent) && signalled(skeletonEvent),
          "events set by deliver");

    ImageFrame frame{};
    check(sensor->getNextImageFrame(depth, 0, &frame) == 0 && frame.frameNumber == 1,
          "depth frame 1");
    check(!signalled(depthEvent), "depth event still set after its last frame");
    LockedFrame locked{};
    check(frame.frameBuffer != nullptr &&
              frame.frameBuffer->lockFrame(0, &locked, nullptr, 0) == 0 && locked.pitch == 1280 &&
              locked.size == 614400 && locked.bits != nullptr,
          "lock depth frame");
    // The delivered frame is the one simulatorRenderFrame makes for frame 1.
    std::vector<char> rendered(614400);
    check(renderFrame(0, 1, rendered.data(), 614400) == 614400, "render depth frame 1");
    check(locked.bits != nullptr && std::memcmp(locked.bits, rendered.data(), 614400) == 0,
          "delivered depth frame 1 is the rendered one");
    check(renderFrame(3, 1, rendered.data(), 614400) == -1, "render of an unknown stream");
    check(sensor->releaseImageFrame(depth, &frame) == 0, "release frame");
    check(sensor->releaseImageFrame(depth, &frame) == static_cast<Status>(0x80070057u),
          "release of a frame not held");
    SkeletonFrame skeletons{};
    check(sensor->getNextSkeletonFrame(0, &skeletons) == 0 &&
              skeletons.skeletons[0].trackingState == 2,
          "skeleton frame");
    check(sensor->release() == 0, "release sensor");

    char text[2048] = {};
    callLog(text, sizeof text);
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
    if (expected != text) {
        std::printf("FAIL: call log is\n%s", text);
        ++failures;
    }

    // Frames at 30 a second from the producer thread, which the last release joins.
    check(configure("") == 0, "configure defaults");
    sensor = nullptr;
    check(createSensorByIndex(0, &sensor) == 0 && sensor != nullptr, "create for 30 fps");
    if (sensor == nullptr) return 1;
    ResetEvent(depthEvent);
    check(sensor->initialize(0xB) == 0, "initialize for 30 fps");
    check(sensor->openImageStream(0, 2, 0, 2, depthEvent, &depth) == 0, "open depth for 30 fps");
    for (int round = 0; round < 3; ++round) {
        // Bounded: a frame is due every 33 ms.
        check(WaitForSingleObject(depthEvent, 5000) == WAIT_OBJECT_0, "a frame at 30 fps");
        check(sensor->getNextImageFrame(depth, 0, &frame) == 0, "fetch at 30 fps");
        check(sensor->releaseImageFrame(depth, &frame) == 0, "release at 30 fps");
    }
    check(sensor->release() == 0, "release producing sensor");

    std::printf(failures == 0 ? "ok\n" : "%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}

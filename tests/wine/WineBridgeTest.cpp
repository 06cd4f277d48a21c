// Runs under Wine: loads the built Torvexa.dll next to the simulated Kinect10.dll, resolves
// the five exports by the names a JVM of this bitness looks up, and drives them through the
// project's test JNI environment.
//
// With TORVEXA_TEST_COMPANION naming a companion runtime (a path under this program's folder),
// the same tests run with it in between: it is loaded by its full path before Torvexa.dll, so
// that it serves the library's import, and it loads the simulated runtime beside this program
// (TORVEXA_RECORDER=runtime=...). None of its features is asked for, so every output and every
// line of the simulator's call log must come out exactly as without it.
//
// Torvexa.dll is loaded once for the whole program, and its contexts and their workers live
// until the process ends, as in a JVM. The tests therefore share the simulated sensors and run
// in the order written: the scene test uses sensor 1 because the first test's context holds
// sensor 0.
#include <windows.h>

#include <gtest/gtest.h>
#include <jni.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CallLogText.h"
#include "CapturedOutput.h"
#include "ContextHandle.h"
#include "FakeJni.h"
#include "Geometry.h"
#include "JniExportName.h"
#include "KinectRuntime.h"
#include "SimulatorControl.h"

namespace {

using torvexa::test::FakeJni;
using torvexa::testing::CapturedOutput;
using torvexa::testing::jniExportName;
namespace runtime = torvexa::runtime;

using InitFn = void(JNICALL*)(JNIEnv*, jobject);
using ImageFn = jintArray(JNICALL*)(JNIEnv*, jobject);

struct Library {
    InitFn init;
    ImageFn image[3];  // getImage, getDepth, getMask
    InitFn figure;
    runtime::SimulatorConfigure configure;
    runtime::SimulatorCallLog callLog;
    runtime::SimulatorClearCallLog clearLog;
    runtime::SimulatorDeliver deliver;
    runtime::SimulatorRenderFrame render;
};

const char* const IMAGE_GETTERS[3] = {"Nui_GetImage", "Nui_GetDepth", "Nui_GetMask"};

struct LoadedLibrary {
    HMODULE torvexa = nullptr;
    HMODULE kinect = nullptr;
    Library lib{};
    std::vector<std::string> missingExports;
    // With a companion: the simulated runtime was loaded when Torvexa.dll was, so the library's
    // import went to it and not to the companion.
    bool runtimeBesideLibrary = false;

    bool complete() const {
        return torvexa != nullptr && kinect != nullptr && missingExports.empty();
    }
};

template <typename Fn>
void resolve(LoadedLibrary& loaded, HMODULE module, const std::string& name, Fn& out) {
    out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name.c_str())));
    if (out == nullptr) loaded.missingExports.push_back(name);
}

std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// The companion runtime to put between the library and the simulated runtime, by its full
// path; empty to run without one.
std::wstring companionPath() {
    wchar_t relative[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"TORVEXA_TEST_COMPANION", relative, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::wstring path = programFolder() + L"\\" + std::wstring(relative, length);
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

const LoadedLibrary& loadedLibrary() {
    static const LoadedLibrary loaded = [] {
        LoadedLibrary l;
        const std::wstring companion = companionPath();
        if (!companion.empty()) {
            SetEnvironmentVariableW(L"TORVEXA_RECORDER",
                                    (L"runtime=" + programFolder() + L"\\Kinect10.dll").c_str());
            // The simulator's control functions are then the companion's, which forward them.
            l.kinect = LoadLibraryW(companion.c_str());
            if (l.kinect == nullptr) return l;
        }
        l.torvexa = LoadLibraryW(L"Torvexa.dll");
        if (companion.empty()) {
            l.kinect = GetModuleHandleW(L"Kinect10.dll");
        } else {
            l.runtimeBesideLibrary =
                GetModuleHandleW((programFolder() + L"\\Kinect10.dll").c_str()) != nullptr;
        }
        if (l.torvexa == nullptr || l.kinect == nullptr) return l;
        resolve(l, l.torvexa, jniExportName("Java_torvexa_Torvexa_init"), l.lib.init);
        resolve(l, l.torvexa, jniExportName("Java_torvexa_Torvexa_Nui_1GetImage"), l.lib.image[0]);
        resolve(l, l.torvexa, jniExportName("Java_torvexa_Torvexa_Nui_1GetDepth"), l.lib.image[1]);
        resolve(l, l.torvexa, jniExportName("Java_torvexa_Torvexa_Nui_1GetMask"), l.lib.image[2]);
        resolve(l, l.torvexa, jniExportName("Java_torvexa_Torvexa_getFigure"), l.lib.figure);
        resolve(l, l.kinect, runtime::NAME_SIMULATOR_CONFIGURE, l.lib.configure);
        resolve(l, l.kinect, runtime::NAME_SIMULATOR_CALL_LOG, l.lib.callLog);
        resolve(l, l.kinect, runtime::NAME_SIMULATOR_CLEAR_CALL_LOG, l.lib.clearLog);
        resolve(l, l.kinect, runtime::NAME_SIMULATOR_DELIVER, l.lib.deliver);
        resolve(l, l.kinect, runtime::NAME_SIMULATOR_RENDER_FRAME, l.lib.render);
        return l;
    }();
    return loaded;
}

std::string callLog(const Library& lib) { return torvexa::testing::callLogText(lib.callLog); }

bool waitForLog(const Library& lib, const std::string& line) {
    for (int i = 0; i < 1000; ++i) {
        if (callLog(lib).find(line) != std::string::npos) return true;
        Sleep(10);
    }
    return false;
}

// Runs `body` with the C runtime's standard output (shared with the DLL through msvcrt) sent
// to a file in text mode, as a console or pipe would be, and returns what was written.
std::string captureStdout(const std::function<void()>& body) {
    return torvexa::testing::outputOf(1, body, CapturedOutput::Mode::Text);
}

bool allZero(const std::vector<jint>& values) {
    for (jint v : values) {
        if (v != 0) return false;
    }
    return true;
}

TEST(WineBridgeLoading, TorvexaBindsKinect10AndEveryExportResolves) {
    const LoadedLibrary& loaded = loadedLibrary();
    ASSERT_NE(nullptr, loaded.torvexa) << "Torvexa.dll loads (with Kinect10.dll beside it)";
    EXPECT_NE(nullptr, loaded.kinect) << "loading Torvexa.dll bound Kinect10.dll";
    EXPECT_EQ(std::vector<std::string>{}, loaded.missingExports) << "exports not found";
    EXPECT_FALSE(loaded.runtimeBesideLibrary)
        << "the companion loaded first serves Torvexa.dll's import of Kinect10.dll";
}

class WineBridge : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadedLibrary().complete())
            << "Torvexa.dll, Kinect10.dll or an export is missing (see WineBridgeLoading)";
    }

    const Library& lib = loadedLibrary().lib;
};

TEST_F(WineBridge, StartedSensorPrintsProgressClearsImagesAndServesDepthFirst) {
    FakeJni fake;
    lib.configure("frameRate=manual");
    jobject self = fake.newTorvexa();
    const std::string printed = captureStdout([&] { lib.init(fake.env(), self); });
    EXPECT_EQ("Init ok ... \r\nCreating Kinect object ...\r\n", printed)
        << "progress lines of a started sensor";
    const jlong ptr = fake.getLong(self, "ptr");
    EXPECT_NE(0, ptr) << "init stores a context";
    fake.returnFromNative();

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(IMAGE_GETTERS[i]);
        const jintArray image = lib.image[i](fake.env(), self);
        EXPECT_NE(nullptr, image) << "getter returns an array";
        if (image == nullptr) continue;
        const std::vector<jint> values = fake.ints(image);
        EXPECT_EQ(size_t(torvexa::PIXEL_COUNT), values.size()) << "image has 307200 pixels";
        EXPECT_TRUE(allZero(values)) << "a fresh context's image is cleared";
        fake.returnFromNative();
    }
    jobjectArray joints = fake.newJoints(8, 3.0f);
    const FakeJni::ObjectId seventh = fake.elementId(joints, 7);
    fake.setObject(self, "joints", joints);
    lib.figure(fake.env(), self);
    bool zeros = true;
    for (int s = 0; s < 6; ++s)
        for (int r = 0; r < 21; ++r)
            for (int c = 0; c < 5; ++c)
                zeros = zeros && fake.joint(joints, s, r, c) == 0.0f;
    EXPECT_TRUE(zeros) << "getFigure writes zero tables before the first skeleton frame";
    EXPECT_EQ(seventh, fake.elementId(joints, 7)) << "joints[7] is left alone";
    EXPECT_LE(fake.localPeak(), 16) << "at most 16 local references";
    fake.returnFromNative();

    // Frames of all three streams ready together: the worker serves depth first, and hands
    // every image frame back.
    lib.clearLog();
    EXPECT_EQ(0, lib.deliver(0, 7)) << "deliver frames";
    std::string log;
    for (int i = 0; i < 1000; ++i) {
        log = callLog(lib);
        if (log.find("releaseImageFrame 0 color") != std::string::npos &&
            log.find("smoothSkeletonFrame 0 null") != std::string::npos) {
            break;
        }
        Sleep(10);
    }
    const size_t depth = log.find("getNextImageFrame 0 depth 0 -> 0x00000000");
    const size_t color = log.find("getNextImageFrame 0 color 0 -> 0x00000000");
    EXPECT_TRUE(depth != std::string::npos && color != std::string::npos && depth < color)
        << "depth frame served before colour frame:\n"
        << log;
    EXPECT_NE(std::string::npos, log.find("releaseImageFrame 0 depth -> 0x00000000"))
        << "depth frame handed back:\n"
        << log;
    EXPECT_NE(std::string::npos, log.find("releaseImageFrame 0 color -> 0x00000000"))
        << "colour frame handed back:\n"
        << log;

    // The 32-bit build reads only the low half of ptr; the 64-bit build all of it. The colour
    // frame converted above is opaque; an object without a context reads zeros.
    fake.setLong(self, "ptr", ptr ^ static_cast<jlong>(0x5A5A5A5A00000000ULL));
    const jintArray image = lib.image[0](fake.env(), self);
    const bool reached =
        image != nullptr && (static_cast<uint32_t>(fake.ints(image)[0]) >> 24) == 0xFFu;
    EXPECT_EQ(sizeof(void*) == 4, reached) << "garbage in ptr's high half";
    fake.setLong(self, "ptr", ptr);
    EXPECT_EQ(std::vector<std::string>{}, fake.violations()) << "no JNI rule broken";
}

TEST_F(WineBridge, NoSensorPrintsOnlyTheCreationLineAndKeepsAContext) {
    FakeJni fake;
    lib.configure("sensors=0");
    jobject self = fake.newTorvexa();
    const std::string printed = captureStdout([&] { lib.init(fake.env(), self); });
    EXPECT_EQ("Creating Kinect object ...\r\n", printed)
        << "only the creation line without a sensor";
    EXPECT_NE(0, fake.getLong(self, "ptr")) << "init stores a context without a sensor too";
    const jintArray image = lib.image[2](fake.env(), self);
    EXPECT_TRUE(image != nullptr && allZero(fake.ints(image)))
        << "mask of a context without sensor";
    EXPECT_EQ(std::vector<std::string>{}, fake.violations()) << "no JNI rule broken";
}

// A runtime whose create claims success but hands back no sensor: a failed create, nothing
// called on it, and no crash.
TEST_F(WineBridge, CreateWithoutASensorIsAFailedCreate) {
    FakeJni fake;
    lib.configure("sensors=1;create.0=null");
    lib.clearLog();
    jobject self = fake.newTorvexa();
    const std::string printed = captureStdout([&] { lib.init(fake.env(), self); });
    EXPECT_EQ("Creating Kinect object ...\r\n", printed);
    EXPECT_EQ("getSensorCount -> 0x00000000\ncreateSensorByIndex 0 -> 0x00000000\n", callLog(lib));
    EXPECT_NE(0, fake.getLong(self, "ptr"));
    EXPECT_EQ(std::vector<std::string>{}, fake.violations()) << "no JNI rule broken";
}

// One frame of each stream from sensor 1 (sensor 0 belongs to the first test's context):
// the images and the joint table show exactly what those frames give.
TEST_F(WineBridge, SceneImagesAndJointsShowExactlyTheDeliveredFrames) {
    FakeJni fake;
    lib.configure("frameRate=manual;sensors=2;status.0=initialising");
    jobject self = fake.newTorvexa();
    captureStdout([&] { lib.init(fake.env(), self); });
    fake.returnFromNative();
    lib.clearLog();
    EXPECT_EQ(0, lib.deliver(1, 7)) << "deliver frames to sensor 1";
    EXPECT_TRUE(waitForLog(lib, "releaseImageFrame 1 color") &&
                waitForLog(lib, "smoothSkeletonFrame 1 null"))
        << "the worker converted the frames";

    std::vector<uint16_t> words(torvexa::PIXEL_COUNT);
    std::vector<uint32_t> colour(torvexa::PIXEL_COUNT);
    EXPECT_EQ(614400, lib.render(0, 1, words.data(), 614400)) << "depth frame 1 rendered";
    EXPECT_EQ(1228800, lib.render(1, 1, colour.data(), 1228800)) << "colour frame 1 rendered";
    const jintArray imageArray = lib.image[0](fake.env(), self);
    const jintArray depthArray = lib.image[1](fake.env(), self);
    const jintArray maskArray = lib.image[2](fake.env(), self);
    ASSERT_TRUE(imageArray != nullptr && depthArray != nullptr && maskArray != nullptr)
        << "scene getters returned arrays";
    const std::vector<jint> image = fake.ints(imageArray);
    const std::vector<jint> depth = fake.ints(depthArray);
    const std::vector<jint> mask = fake.ints(maskArray);
    int wrongGrey = 0, wrongColour = 0, wrongAlpha = 0, players = 0;
    for (int i = 0; i < torvexa::PIXEL_COUNT; ++i) {
        const uint32_t high = words[i] >> 8;
        const uint32_t grey = high == 0 ? 0xFF000000u : 0xFF000000u | (255u - high) * 0x010101u;
        wrongGrey += static_cast<uint32_t>(depth[i]) != grey;
        wrongColour += static_cast<uint32_t>(image[i]) != (colour[i] | 0xFF000000u);
        const bool player = (words[i] & 7) != 0;
        players += player;
        wrongAlpha += (static_cast<uint32_t>(mask[i]) >> 24) != (player ? 0xFFu : 0u);
    }
    EXPECT_EQ(0, wrongGrey) << "depth image is the grey of depth frame 1";
    EXPECT_EQ(0, wrongColour) << "colour image is colour frame 1, opaque";
    EXPECT_EQ(0, wrongAlpha) << "mask opaque exactly on players";
    EXPECT_GT(players, 1000) << "the scene has people in it";

    jobjectArray joints = fake.newJoints(6);
    fake.setObject(self, "joints", joints);
    lib.figure(fake.env(), self);
    int tracked = 0, offPlayer = 0;
    for (int slot = 0; slot < 6; ++slot) {
        if (fake.joint(joints, slot, 20, 3) != 2.0f) continue;
        ++tracked;
        for (int j = 0; j < 20; ++j) {
            if (fake.joint(joints, slot, j, 3) == 0.0f) continue;  // not tracked
            const int x = static_cast<int>(fake.joint(joints, slot, j, 0) * 640);
            const int y = static_cast<int>(fake.joint(joints, slot, j, 1) * 480);
            const bool inView = x >= 0 && x < 640 && y >= 0 && y < 480;
            offPlayer += !inView || (words[y * 640 + x] & 7) == 0;
        }
    }
    EXPECT_GE(tracked, 1) << "a tracked skeleton";
    EXPECT_EQ(0, offPlayer) << "tracked joints lie on player pixels";
    EXPECT_EQ(std::vector<std::string>{}, fake.violations()) << "no JNI rule broken";
}

TEST(JavaHandle, PtrNamesTheAddressWithTheBitsOfThisBuild) {
    if (sizeof(void*) == 4) {
        const void* high = reinterpret_cast<const void*>(uintptr_t{0x90000000u});
        const jlong stored = torvexa::toJavaHandle(high);
        EXPECT_EQ(static_cast<jlong>(-0x70000000LL), stored)
            << "an address above 2 GiB is negative";
        EXPECT_EQ(uintptr_t{0x90000000u}, torvexa::addressOfJavaHandle(stored))
            << "and reads back as the same address";
    } else {
        const jlong stored = static_cast<jlong>(0x00007FF612345678LL);
        EXPECT_EQ(uintptr_t(0x00007FF612345678ULL), torvexa::addressOfJavaHandle(stored))
            << "all 64 bits of ptr name the address";
    }
}

}  // namespace

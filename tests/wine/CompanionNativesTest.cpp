// Runs under Wine: the companion runtime (bin/recording-runtime/Kinect10.dll) loaded by its
// full path before Torvexa.dll, as the Java class loads it, so that the library's import of
// Kinect10.dll binds to it; the companion in turn loads the simulated runtime beside this
// program (TORVEXA_RECORDER=runtime=...). The library runs through the test JNI environment,
// and torvexa.Companion's natives, found by the names a JVM of this bitness looks up, must
// hand out exactly the frames the simulator renders, converted as the Java class expects.
//
// The modules stay loaded for the whole program, as in a JVM, so the tests share one started
// sensor and run in the order written.
#include <windows.h>

#include <gtest/gtest.h>
#include <jni.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CallLogText.h"
#include "FakeJni.h"
#include "JniExportName.h"
#include "KinectRuntime.h"
#include "Modules.h"
#include "SimulatorControl.h"

namespace {

using torvexa::test::FakeJni;
namespace runtime = torvexa::runtime;

constexpr int PIXELS = 640 * 480;
constexpr int SKELETON_BYTES = 2664;

using InitFn = void(JNICALL*)(JNIEnv*, jobject);
using ReadDepthFn = jboolean(JNICALL*)(JNIEnv*, jclass, jboolean, jint, jshortArray, jbyteArray,
                                       jintArray, jlongArray);
using ReadFn = jboolean(JNICALL*)(JNIEnv*, jclass, jboolean, jint, jarray, jlongArray);
using ProblemFn = jstring(JNICALL*)(JNIEnv*, jclass);
using TiltFn = jstring(JNICALL*)(JNIEnv*, jclass, jintArray);
using SetTiltFn = jstring(JNICALL*)(JNIEnv*, jclass, jint, jlongArray);
using AccelerometerFn = jstring(JNICALL*)(JNIEnv*, jclass, jfloatArray);
using SetInfraredFn = jstring(JNICALL*)(JNIEnv*, jclass, jboolean);
using InfraredFn = jboolean(JNICALL*)(JNIEnv*, jclass);

struct Loaded {
    HMODULE companion = nullptr;
    HMODULE torvexa = nullptr;
    InitFn init = nullptr;
    ReadDepthFn readDepth = nullptr;
    ReadFn readColor = nullptr;
    ReadFn readSkeletons = nullptr;
    ProblemFn problem = nullptr;
    TiltFn tilt = nullptr;
    SetTiltFn setTilt = nullptr;
    AccelerometerFn accelerometer = nullptr;
    SetInfraredFn setInfrared = nullptr;
    InfraredFn infrared = nullptr;
    runtime::SimulatorConfigure configure = nullptr;
    runtime::SimulatorCallLog callLog = nullptr;
    runtime::SimulatorClearCallLog clearLog = nullptr;
    runtime::SimulatorDeliver deliver = nullptr;
    runtime::SimulatorRenderFrame render = nullptr;
    std::vector<std::string> missing;
};

std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

template <typename Fn>
void resolve(Loaded& loaded, HMODULE module, const std::string& name, Fn& out) {
    out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name.c_str())));
    if (out == nullptr) loaded.missing.push_back(name);
}

// A native of torvexa.Companion, under the name a JVM looks it up by: on 32-bit Windows
// decorated with its arguments' bytes (abi/RecordingRuntime.exports).
std::string native(const char* method, int argumentBytes) {
    return torvexa::os::jniExportName(
        (std::string("Java_torvexa_Companion_") + method).c_str(), argumentBytes);
}

const Loaded& loaded() {
    static const Loaded modules = [] {
        Loaded l;
        const std::wstring folder = programFolder();
        // A run of the settings case adds the companion's settings (TORVEXA_TEST_SETTINGS,
        // with commas for the semicolons that a test's environment cannot hold).
        wchar_t settings[256] = L"";
        GetEnvironmentVariableW(L"TORVEXA_TEST_SETTINGS", settings, 256);
        for (wchar_t* c = settings; *c != 0; ++c) {
            if (*c == L',') *c = L';';
        }
        SetEnvironmentVariableW(
            L"TORVEXA_RECORDER",
            (L"runtime=" + folder + L"\\Kinect10.dll" + (settings[0] != 0 ? L";" : L"") + settings)
                .c_str());
        l.companion = LoadLibraryW((folder + L"\\recording-runtime\\Kinect10.dll").c_str());
        if (l.companion == nullptr) return l;
        // Nothing is called in the companion before Torvexa.dll is loaded: the simulated
        // runtime it loads on the first call is a second Kinect10.dll, and the library's
        // import must find the companion as the only one.
        l.torvexa = LoadLibraryW((folder + L"\\Torvexa.dll").c_str());
        if (l.torvexa == nullptr) return l;
        resolve(l, l.torvexa, torvexa::testing::jniExportName("Java_torvexa_Torvexa_init"), l.init);
        resolve(l, l.companion, native("nativeReadDepth", 32), l.readDepth);
        resolve(l, l.companion, native("nativeReadColor", 24), l.readColor);
        resolve(l, l.companion, native("nativeReadSkeletons", 24), l.readSkeletons);
        resolve(l, l.companion, native("nativeProblem", 8), l.problem);
        resolve(l, l.companion, native("nativeTilt", 12), l.tilt);
        resolve(l, l.companion, native("nativeSetTilt", 16), l.setTilt);
        resolve(l, l.companion, native("nativeAccelerometer", 12), l.accelerometer);
        resolve(l, l.companion, native("nativeSetInfrared", 12), l.setInfrared);
        resolve(l, l.companion, native("nativeInfrared", 8), l.infrared);
        // The simulator's control functions, as the companion forwards them.
        resolve(l, l.companion, runtime::NAME_SIMULATOR_CONFIGURE, l.configure);
        resolve(l, l.companion, runtime::NAME_SIMULATOR_CALL_LOG, l.callLog);
        resolve(l, l.companion, runtime::NAME_SIMULATOR_CLEAR_CALL_LOG, l.clearLog);
        resolve(l, l.companion, runtime::NAME_SIMULATOR_DELIVER, l.deliver);
        resolve(l, l.companion, runtime::NAME_SIMULATOR_RENDER_FRAME, l.render);
        return l;
    }();
    return modules;
}

bool complete(const Loaded& l) {
    return l.companion != nullptr && l.torvexa != nullptr && l.missing.empty();
}

std::string callLog() { return torvexa::testing::callLogText(loaded().callLog); }

bool waitForLog(const std::vector<std::string>& lines) {
    for (int i = 0; i < 1000; ++i) {
        const std::string log = callLog();
        bool all = true;
        for (const std::string& line : lines)
            all = all && log.find(line) != std::string::npos;
        if (all) return true;
        Sleep(10);
    }
    return false;
}

// Frames of every stream from sensor 0, then the library's worker has handed them all back.
bool deliverAndWait() {
    loaded().clearLog();
    return loaded().deliver(0, 7) == 0 &&
           waitForLog({"releaseImageFrame 0 depth", "releaseImageFrame 0 color",
                       "smoothSkeletonFrame 0"});
}

// Where the simulated colour camera shows depth pixel (x, y) at `millimetres`, from its
// documented geometry: a point at distance d (mm; unknown depth as 4 m, nearer than 0.4 m as
// 0.4 m) appears round(14280 / d) pixels further left and round(1500 / d) further down. The
// colour index is y × 640 + x, or -1 outside the image.
jint expectedColorIndex(int x, int y, uint32_t millimetres) {
    uint32_t d = millimetres == 0 ? 4000 : millimetres;
    if (d < 400) d = 400;
    const int cx = x - static_cast<int>((14280 + d / 2) / d);
    const int cy = y + static_cast<int>((1500 + d / 2) / d);
    return cx >= 0 && cx < 640 && cy >= 0 && cy < 480 ? cy * 640 + cx : -1;
}

class CompanionNatives : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(complete(loaded())) << "a module or export is missing (see the first test)";
        self_ = fake_.classObject("torvexa/Companion");
    }

    // One native call: its local references end with it, as when it returns to Java.
    template <typename Call>
    auto call(Call body) {
        auto result = body(fake_.env());
        fake_.returnFromNative();
        return result;
    }

    // A native that returns a string or null: what it said, read before the call returns
    // (the string is the call's local reference until Java has it).
    template <typename Call>
    std::optional<std::string> said(Call body) {
        const jstring text = body(fake_.env());
        std::optional<std::string> words;
        if (text != nullptr) words = fake_.utf8(text);
        fake_.returnFromNative();
        return words;
    }

    FakeJni fake_;
    jclass self_ = nullptr;
    const Loaded& lib_ = loaded();
};

TEST(CompanionLoading, EveryModuleLoadsAndEveryNativeResolves) {
    const Loaded& l = loaded();
    ASSERT_NE(nullptr, l.companion) << "the companion loads by its full path";
    ASSERT_NE(nullptr, l.torvexa) << "Torvexa.dll loads, its import served by the companion";
    EXPECT_EQ(std::vector<std::string>{}, l.missing) << "exports not found";
}

// Chosen before the start (TORVEXA_TEST_SETTINGS=colour=infrared,nearMode=1,sensor=1, a run of
// its own): of two sensors the library sees only the second, its camera stream opened as
// infrared and shown as grey in the colour layout, its depth stream in near mode.
TEST_F(CompanionNatives, SettingsChosenBeforeTheStartReachTheSensor) {
    ASSERT_EQ(0, lib_.configure("frameRate=manual;sensors=2"));
    loaded().clearLog();
    FakeJni library;
    jobject torvexa = library.newTorvexa();
    lib_.init(library.env(), torvexa);
    library.returnFromNative();
    ASSERT_NE(0, library.getLong(torvexa, "ptr"));
    const std::string started = callLog();
    EXPECT_NE(std::string::npos, started.find("createSensorByIndex 1 -> 0x00000000")) << started;
    EXPECT_EQ(std::string::npos, started.find("createSensorByIndex 0")) << started;
    EXPECT_NE(std::string::npos, started.find("openImageStream 1 0 2 131072 ")) << started;
    EXPECT_NE(std::string::npos, started.find("openImageStream 1 5 2 ")) << started;
    jintArray pixels = fake_.newIntArray(PIXELS);
    jlongArray stamp = fake_.newLongArray(3);
    auto readColor = [&] {
        return call([&](JNIEnv* env) {
            return lib_.readColor(env, self_, JNI_FALSE, 0, pixels, stamp);
        });
    };
    EXPECT_FALSE(readColor());
    loaded().clearLog();
    ASSERT_EQ(0, lib_.deliver(1, 3));
    ASSERT_TRUE(waitForLog({"releaseImageFrame 1 depth", "releaseImageFrame 1 infrared"}))
        << callLog();
    ASSERT_TRUE(readColor());
    std::vector<uint16_t> infrared(PIXELS);
    ASSERT_EQ(PIXELS * 2, lib_.render(SIMULATOR_STREAM_INFRARED, 1, infrared.data(), PIXELS * 2));
    // The rendering knows nothing of near mode, in which the far part of the room has no
    // depth and so no infrared: each pixel shown is the rendered grey, or black.
    int wrong = 0, grey = 0;
    const std::vector<jint> shown = fake_.ints(pixels);
    for (int i = 0; i < PIXELS; ++i) {
        const uint32_t rendered = 0xFF000000u | (infrared[i] >> 8) * 0x010101u;
        const uint32_t pixel = static_cast<uint32_t>(shown[i]);
        if (pixel != rendered && pixel != 0xFF000000u) ++wrong;
        if (pixel == rendered && pixel != 0xFF000000u) ++grey;
    }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(grey, PIXELS / 10) << "an infrared picture, not a black one";
    EXPECT_EQ(std::vector<std::string>{}, fake_.violations()) << "no JNI rule broken";
}

// The library started through the companion; each kind of frame is read whole, converted,
// once, and the next one when it comes.
TEST_F(CompanionNatives, ReadsTheLatestFramesAsTheSimulatorRendersThem) {
    ASSERT_EQ(0, lib_.configure("frameRate=manual"));
    FakeJni library;
    jobject torvexa = library.newTorvexa();
    lib_.init(library.env(), torvexa);
    library.returnFromNative();
    ASSERT_NE(0, library.getLong(torvexa, "ptr"));

    jshortArray millimetres = fake_.newShortArray(PIXELS);
    jbyteArray players = fake_.newByteArray(PIXELS);
    jintArray colorIndex = fake_.newIntArray(PIXELS);
    jintArray pixels = fake_.newIntArray(PIXELS);
    jbyteArray record = fake_.newByteArray(SKELETON_BYTES);
    jlongArray depthStamp = fake_.newLongArray(3);
    jlongArray colorStamp = fake_.newLongArray(3);
    jlongArray skeletonStamp = fake_.newLongArray(3);
    auto readDepth = [&](jboolean haveLast, jint last) {
        return call([&](JNIEnv* env) {
            return lib_.readDepth(env, self_, haveLast, last, millimetres, players, colorIndex,
                                  depthStamp);
        });
    };
    auto readColor = [&](jboolean haveLast, jint last) {
        return call([&](JNIEnv* env) {
            return lib_.readColor(env, self_, haveLast, last, pixels, colorStamp);
        });
    };
    auto readSkeletons = [&](jboolean haveLast, jint last) {
        return call([&](JNIEnv* env) {
            return lib_.readSkeletons(env, self_, haveLast, last, record, skeletonStamp);
        });
    };

    // The first reads ask for the frames: nothing is kept before.
    EXPECT_FALSE(readDepth(JNI_FALSE, 0)) << "no depth frame before one came";
    EXPECT_FALSE(readColor(JNI_FALSE, 0)) << "no colour frame before one came";
    EXPECT_FALSE(readSkeletons(JNI_FALSE, 0)) << "no skeleton frame before one came";
    ASSERT_TRUE(deliverAndWait()) << "the library handled frame 1 of each stream:\n"
                                  << callLog();

    std::vector<uint16_t> words(PIXELS);
    std::vector<uint32_t> colour(PIXELS);
    std::vector<uint8_t> skeleton(SKELETON_BYTES);
    ASSERT_EQ(PIXELS * 2, lib_.render(SIMULATOR_STREAM_DEPTH, 1, words.data(), PIXELS * 2));
    ASSERT_EQ(PIXELS * 4,
              lib_.render(SIMULATOR_STREAM_COLOR, 1, colour.data(), PIXELS * 4));
    ASSERT_EQ(SKELETON_BYTES, lib_.render(SIMULATOR_STREAM_SKELETON, 1, skeleton.data(),
                                          SKELETON_BYTES));

    ASSERT_TRUE(readDepth(JNI_FALSE, 0)) << "depth frame 1 is read";
    const std::vector<jshort> distance = fake_.shorts(millimetres);
    const std::vector<jbyte> player = fake_.bytes(players);
    const std::vector<jint> index = fake_.ints(colorIndex);
    int wrongDistance = 0, wrongPlayer = 0, wrongIndex = 0, onPlayers = 0, mappedOutside = 0;
    for (int i = 0; i < PIXELS; ++i) {
        wrongDistance += distance[i] != static_cast<jshort>(words[i] >> 3);
        wrongPlayer += player[i] != static_cast<jbyte>(words[i] & 7);
        const jint expected = expectedColorIndex(i % 640, i / 640, words[i] >> 3);
        wrongIndex += index[i] != expected;
        onPlayers += (words[i] & 7) != 0;
        mappedOutside += expected == -1;
    }
    EXPECT_EQ(0, wrongDistance) << "millimetres are the words' high 13 bits";
    EXPECT_EQ(0, wrongPlayer) << "player indexes are the words' low 3 bits";
    EXPECT_EQ(0, wrongIndex) << "colour indexes are where the colour camera sees each pixel";
    EXPECT_GT(onPlayers, 1000) << "the scene has people in it";
    EXPECT_GT(mappedOutside, 0) << "the left edge maps outside the colour image";
    EXPECT_EQ((std::vector<jlong>{1, 1000 / 30, 1}), fake_.longs(depthStamp))
        << "frame number, time stamp, mapped";

    ASSERT_TRUE(readColor(JNI_FALSE, 0)) << "colour frame 1 is read";
    const std::vector<jint> image = fake_.ints(pixels);
    int wrongColour = 0;
    for (int i = 0; i < PIXELS; ++i)
        wrongColour += static_cast<uint32_t>(image[i]) != (colour[i] | 0xFF000000u);
    EXPECT_EQ(0, wrongColour) << "colour pixels are the frame's 0x00RRGGBB words, opaque";
    EXPECT_EQ((std::vector<jlong>{1, 1000 / 30, 0}), fake_.longs(colorStamp));

    ASSERT_TRUE(readSkeletons(JNI_FALSE, 0)) << "skeleton frame 1 is read";
    const std::vector<jbyte> got = fake_.bytes(record);
    EXPECT_EQ(0, std::memcmp(got.data(), skeleton.data(), SKELETON_BYTES))
        << "the record is the runtime's skeleton frame, byte for byte";
    EXPECT_EQ((std::vector<jlong>{1, 1000 / 30, 0}), fake_.longs(skeletonStamp));

    // The frame a reader has already is not read again; the next one is.
    EXPECT_FALSE(readDepth(JNI_TRUE, 1)) << "depth frame 1 again";
    EXPECT_FALSE(readColor(JNI_TRUE, 1)) << "colour frame 1 again";
    EXPECT_FALSE(readSkeletons(JNI_TRUE, 1)) << "skeleton frame 1 again";
    EXPECT_TRUE(readDepth(JNI_TRUE, 7)) << "a frame other than the one held is read";
    ASSERT_TRUE(deliverAndWait()) << "frame 2:\n" << callLog();
    EXPECT_TRUE(readDepth(JNI_TRUE, 1));
    EXPECT_EQ(2, fake_.longs(depthStamp)[0]) << "depth frame 2";
    EXPECT_TRUE(readColor(JNI_TRUE, 1));
    EXPECT_EQ(2, fake_.longs(colorStamp)[0]) << "colour frame 2";
    EXPECT_TRUE(readSkeletons(JNI_TRUE, 1));
    EXPECT_EQ(2, fake_.longs(skeletonStamp)[0]) << "skeleton frame 2";

    // An array of another size than the image's gets nothing.
    jintArray shortImage = fake_.newIntArray(PIXELS - 1);
    EXPECT_FALSE(call([&](JNIEnv* env) {
        return lib_.readColor(env, self_, JNI_FALSE, 0, shortImage, colorStamp);
    }));
    EXPECT_EQ(std::vector<jint>(PIXELS - 1, 0), fake_.ints(shortImage));

    EXPECT_EQ(std::vector<std::string>{}, fake_.violations()) << "no JNI rule broken";
    EXPECT_EQ(std::vector<std::string>{}, library.violations()) << "no JNI rule broken";
}

// The camera switched to infrared while the sensor runs, and back to colour: each switch is
// one open of the camera stream with the other type, then the library's colour frames are the
// camera's frames of that type (infrared in grey), numbered on with the depth frames, and the
// mapping takes each depth pixel to its own place exactly while they are infrared. Before the
// controls' test, whose tilt the simulator's rendering would not show.
TEST_F(CompanionNatives, SwitchesTheCameraToInfraredAndBackWhileItRuns) {
    jintArray pixels = fake_.newIntArray(PIXELS);
    jshortArray millimetres = fake_.newShortArray(PIXELS);
    jbyteArray players = fake_.newByteArray(PIXELS);
    jintArray colorIndex = fake_.newIntArray(PIXELS);
    jlongArray colorStamp = fake_.newLongArray(3);
    jlongArray depthStamp = fake_.newLongArray(3);
    const struct {
        jboolean on;
        std::string open;      // what reaches the runtime
        std::string released;  // the camera's hand-back in the log, as the stream is now
        uint32_t stream;       // what the simulator renders the frame of
        int ownPlaces;         // depth pixels mapped to their own place
    } steps[] = {
        {JNI_TRUE, "openImageStream 0 5 2 0 2 handle -> 0x00000000", "releaseImageFrame 0 infrared",
         SIMULATOR_STREAM_INFRARED, PIXELS},
        {JNI_FALSE, "openImageStream 0 1 2 0 2 handle -> 0x00000000", "releaseImageFrame 0 color",
         SIMULATOR_STREAM_COLOR, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.open);
        lib_.clearLog();
        EXPECT_EQ(std::nullopt,
                  said([&](JNIEnv* env) { return lib_.setInfrared(env, self_, step.on); }))
            << "null: it worked";
        EXPECT_EQ(std::vector<std::string>{step.open},
                  torvexa::testing::callLogLines(lib_.callLog));
        EXPECT_EQ(step.on, call([&](JNIEnv* env) { return lib_.infrared(env, self_); }));
        // Two frames of each stream: the second depth frame is mapped after a camera frame of
        // the new type has come.
        for (int frame = 0; frame < 2; ++frame) {
            lib_.clearLog();
            ASSERT_EQ(0, lib_.deliver(0, 3));
            ASSERT_TRUE(waitForLog({"releaseImageFrame 0 depth", step.released})) << callLog();
        }
        ASSERT_TRUE(call([&](JNIEnv* env) {
            return lib_.readColor(env, self_, JNI_FALSE, 0, pixels, colorStamp);
        }));
        ASSERT_TRUE(call([&](JNIEnv* env) {
            return lib_.readDepth(env, self_, JNI_FALSE, 0, millimetres, players, colorIndex,
                                  depthStamp);
        }));
        const jlong number = fake_.longs(colorStamp)[0];
        EXPECT_EQ(fake_.longs(depthStamp)[0], number) << "numbered on with the depth frames";
        const bool infrared = step.stream == SIMULATOR_STREAM_INFRARED;
        std::vector<uint8_t> rendered(PIXELS * (infrared ? 2 : 4));
        ASSERT_EQ(static_cast<int32_t>(rendered.size()),
                  lib_.render(step.stream, static_cast<uint32_t>(number), rendered.data(),
                              static_cast<int32_t>(rendered.size())));
        const std::vector<jint> shown = fake_.ints(pixels);
        const std::vector<jint> index = fake_.ints(colorIndex);
        int wrong = 0, own = 0;
        for (int i = 0; i < PIXELS; ++i) {
            uint32_t expected;
            if (infrared) {
                expected = 0xFF000000u | rendered[2 * i + 1] * 0x010101u;
            } else {
                std::memcpy(&expected, &rendered[4 * i], 4);
                expected |= 0xFF000000u;
            }
            wrong += static_cast<uint32_t>(shown[i]) != expected;
            own += index[i] == i;
        }
        EXPECT_EQ(0, wrong) << "the camera's frame, as the library's colour image shows it";
        EXPECT_EQ(step.ownPlaces, own);
    }
    EXPECT_EQ(std::vector<std::string>{}, fake_.violations()) << "no JNI rule broken";
}

// What the controls do on the sensor the library started. The simulated runtime simulates the
// motor (at rest at 0 degrees), and it is a runtime of 1.8 (it says so: simulatorRuntimeVersion),
// so its accelerometer is read: level, (0, -1, 0) g. A tilt asked for just after another is
// deferred, and reaches the runtime later, not now.
TEST_F(CompanionNatives, ControlsOnTheStartedSensorSayWhatTheRuntimeAnswers) {
    ASSERT_TRUE(deliverAndWait()) << "a frame came just now:\n" << callLog();
    EXPECT_EQ(std::optional<std::string>(""),
              said([&](JNIEnv* env) { return lib_.problem(env, self_); }))
        << "a started sensor sending frames has no problem";

    struct Control {
        const char* what;
        std::function<jstring(JNIEnv*)> call;
        std::string problem;      // what the companion says (its start), "" when it worked
        std::string runtimeCall;  // the line the simulator logs for it, "" when none is made
    };
    jintArray degrees = fake_.newIntArray(1);
    jlongArray waitMs = fake_.newLongArray(1);
    jlongArray deferred = fake_.newLongArray(1);
    jfloatArray gravity = fake_.newFloatArray({9, 9, 9});
    const std::vector<Control> controls = {
        {"reading the tilt", [&](JNIEnv* env) { return lib_.tilt(env, self_, degrees); }, "",
         "getTiltAngle 0 ptr -> 0x00000000"},
        {"tilting to 5 degrees, the first change sent at once",
         [&](JNIEnv* env) { return lib_.setTilt(env, self_, 5, waitMs); }, "",
         "setTiltAngle 0 5 -> 0x00000000"},
        {"tilting again at once: deferred",
         [&](JNIEnv* env) { return lib_.setTilt(env, self_, 7, deferred); }, "", ""},
        {"reading the accelerometer on a runtime of 1.8",
         [&](JNIEnv* env) { return lib_.accelerometer(env, self_, gravity); }, "",
         "accelerometerReading 0 ptr -> 0x00000000"},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.what);
        lib_.clearLog();
        const std::optional<std::string> words = said(control.call);
        EXPECT_EQ(control.problem.empty(), !words.has_value()) << "null exactly when it worked";
        EXPECT_EQ(control.problem, words.value_or("").substr(0, control.problem.size()))
            << words.value_or("");
        const std::vector<std::string> log = torvexa::testing::callLogLines(lib_.callLog);
        EXPECT_EQ(control.runtimeCall.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{control.runtimeCall},
                  log)
            << "what reached the runtime";
    }
    // What the controls read or said came back through the arrays.
    EXPECT_EQ(std::vector<jint>{0}, fake_.ints(degrees));
    EXPECT_EQ(std::vector<jlong>{0}, fake_.longs(waitMs));
    ASSERT_EQ(1u, fake_.longs(deferred).size());
    EXPECT_GT(fake_.longs(deferred)[0], 0);
    EXPECT_LE(fake_.longs(deferred)[0], 1000);
    EXPECT_EQ((std::vector<float>{0, -1, 0}), fake_.floats(gravity));
    EXPECT_EQ(std::vector<std::string>{}, fake_.violations()) << "no JNI rule broken";
}

}  // namespace

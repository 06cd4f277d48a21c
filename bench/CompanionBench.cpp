// What the companion runtime costs the runtime's calling thread: the time from a frame's
// events to its last hand-back (the skeleton frame's smoothing, after the depth and colour
// frames' release), measured by the simulated runtime itself (simulatorLatencies), for a
// caller making the library worker's calls (fetch, lock, a copy of the bits as the library's
// conversion reads them, the depth frame's mapping, unlock, release; the skeleton frame
// fetched and smoothed) on
//   - the simulated runtime directly (the baseline, sensor 0),
//   - the companion with no feature used (sensor 1),
//   - the companion keeping depth, mapping, colour and skeletons for Java (sensor 2).
// Each companion is a copy of bin/recording-runtime/libKinect10.so loaded on its own, so that
// frames wanted by one do not make the other keep them; both stand over the one simulated
// runtime this program links. Each round delivers one frame to the baseline and one to the
// case, in alternating order, and the benchmark reports the median of the rounds' ratios
// case / baseline (1.00: no cost).
//
// Usage: companion_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jni.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Events.h"
#include "FakeJni.h"
#include "Files.h"
#include "Interleaved.h"
#include "KinectRuntime.h"
#include "Modules.h"
#include "RecorderControl.h"
#include "SimulatorControl.h"

namespace {

using namespace torvexa;
using runtime::Handle;
using runtime::Status;

constexpr uint32_t PIXELS = 640 * 480;
constexpr int ROUNDS = 400;

// One sensor and the streams the library opens on it, handled as the library's worker does.
class Caller {
public:
    bool start(runtime::Sensor* sensor, int32_t index) {
        sensor_ = sensor;
        index_ = index;
        for (Handle& event : events_)
            event = os::createEvent(true);
        return sensor_ != nullptr &&
               !runtime::failed(sensor_->initialize(runtime::INITIALIZE_DEPTH_WITH_PLAYER_INDEX | runtime::INITIALIZE_COLOR |
                                                              runtime::INITIALIZE_SKELETON)) &&
               !runtime::failed(sensor_->openImageStream(runtime::IMAGE_TYPE_COLOR,
                                                         runtime::RESOLUTION_640x480, 0, 2,
                                                         events_[1], &color_)) &&
               !runtime::failed(sensor_->openImageStream(
                   runtime::IMAGE_TYPE_DEPTH_WITH_PLAYER_INDEX, runtime::RESOLUTION_640x480, 0, 2,
                   events_[0], &depth_)) &&
               !runtime::failed(sensor_->enableSkeletonTracking(events_[2], 0));
    }

    // Delivers one frame of every stream and hands it all back; the microseconds from the
    // events to the last hand-back.
    uint32_t frame() {
        simulatorDeliver(index_, 7);
        image(depth_, true);
        image(color_, false);
        runtime::SkeletonFrame skeleton;
        if (!runtime::failed(sensor_->getNextSkeletonFrame(0, &skeleton)))
            sensor_->smoothSkeletonFrame(&skeleton, nullptr);
        uint32_t slowest = 0;
        for (uint32_t stream = 0; stream < 3; ++stream) {
            uint32_t latencies[8];
            const int32_t count = simulatorLatencies(index_, stream, latencies, 8);
            if (count > 0) slowest = std::max(slowest, latencies[count - 1]);
        }
        return slowest;
    }

private:
    void image(Handle stream, bool depth) {
        runtime::ImageFrame frame{};
        if (runtime::failed(sensor_->getNextImageFrame(stream, 0, &frame))) return;
        runtime::LockedFrame locked{};
        if (!runtime::failed(frame.frameBuffer->lockFrame(0, &locked, nullptr, 0)) &&
            locked.bits != nullptr) {
            const size_t bytes = std::min<size_t>(static_cast<size_t>(locked.size), copy_.size());
            std::memcpy(copy_.data(), locked.bits, bytes);
            if (depth) {
                sensor_->mapDepthToColorCoordinates(
                    runtime::RESOLUTION_640x480, runtime::RESOLUTION_640x480, PIXELS,
                    reinterpret_cast<uint16_t*>(copy_.data()), 2 * PIXELS, coordinates_.data());
            }
        }
        frame.frameBuffer->unlockFrame(0);
        sensor_->releaseImageFrame(stream, &frame);
    }

    runtime::Sensor* sensor_ = nullptr;
    int32_t index_ = 0;
    Handle events_[3] = {};
    Handle depth_ = nullptr;
    Handle color_ = nullptr;
    std::vector<uint8_t> copy_ = std::vector<uint8_t>(PIXELS * 4);
    std::vector<int32_t> coordinates_ = std::vector<int32_t>(2 * PIXELS);
};

std::string besideProgram(const std::string& relative) {
    return os::folderOf(os::programPath()) + "/" + relative;
}

// A companion of its own: a copy of the built one, over the simulated runtime beside it.
void* loadCompanion(const std::string& copyName) {
    const std::string copy = (std::filesystem::temp_directory_path() / copyName).string();
    std::filesystem::copy_file(besideProgram("recording-runtime/libKinect10.so"), copy,
                               std::filesystem::copy_options::overwrite_existing);
    void* module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::filesystem::remove(copy);
    if (module == nullptr) return nullptr;
    const auto use =
        reinterpret_cast<runtime::RecorderUseRuntime>(dlsym(module, runtime::NAME_RECORDER_USE_RUNTIME));
    if (use == nullptr || use(besideProgram("libKinect10.so").c_str()) != 0) return nullptr;
    return module;
}

runtime::Sensor* sensorThrough(void* module, int32_t index) {
    const auto create = reinterpret_cast<runtime::CreateSensorByIndex>(
        dlsym(module, runtime::NAME_CREATE_SENSOR_BY_INDEX));
    runtime::Sensor* sensor = nullptr;
    return create != nullptr && !runtime::failed(create(index, &sensor)) ? sensor : nullptr;
}

// Asks the companion to keep every kind of frame, as the Java class's first reads do.
bool wantEverything(void* module) {
    using ReadDepth = jboolean(JNICALL*)(JNIEnv*, jclass, jboolean, jint, jshortArray, jbyteArray,
                                         jintArray, jlongArray);
    using Read = jboolean(JNICALL*)(JNIEnv*, jclass, jboolean, jint, jarray, jlongArray);
    const auto readDepth =
        reinterpret_cast<ReadDepth>(dlsym(module, "Java_torvexa_Companion_nativeReadDepth"));
    const auto readColor =
        reinterpret_cast<Read>(dlsym(module, "Java_torvexa_Companion_nativeReadColor"));
    const auto readSkeletons =
        reinterpret_cast<Read>(dlsym(module, "Java_torvexa_Companion_nativeReadSkeletons"));
    if (readDepth == nullptr || readColor == nullptr || readSkeletons == nullptr) return false;
    test::FakeJni fake;
    const jclass cls = fake.classObject("torvexa/Companion");
    const jlongArray stamp = fake.newLongArray(3);
    readDepth(fake.env(), cls, JNI_FALSE, 0, fake.newShortArray(PIXELS), fake.newByteArray(PIXELS),
              fake.newIntArray(PIXELS), stamp);
    readColor(fake.env(), cls, JNI_FALSE, 0, fake.newIntArray(PIXELS), stamp);
    readSkeletons(fake.env(), cls, JNI_FALSE, 0, fake.newByteArray(sizeof(runtime::SkeletonFrame)),
                  stamp);
    fake.returnFromNative();
    return fake.violations().empty();
}

struct Setup {
    Caller direct, plain, keeping;
    std::string error;

    Setup() {
        if (simulatorConfigure("frameRate=manual;sensors=3") != 0) {
            error = "the simulator refuses its settings";
            return;
        }
        void* plainCompanion = loadCompanion("torvexa-bench-companion-plain.so");
        void* keepingCompanion = loadCompanion("torvexa-bench-companion-keeping.so");
        if (plainCompanion == nullptr || keepingCompanion == nullptr) {
            error = std::string("cannot load the companion: ") + dlerror();
            return;
        }
        runtime::Sensor* own = nullptr;
        if (runtime::failed(createSensorByIndex(0, &own)) || !direct.start(own, 0) ||
            !plain.start(sensorThrough(plainCompanion, 1), 1) ||
            !keeping.start(sensorThrough(keepingCompanion, 2), 2)) {
            error = "cannot start the sensors";
            return;
        }
        if (!wantEverything(keepingCompanion)) error = "cannot ask the companion for frames";
    }
};

Setup& setup() {
    static Setup* made = new Setup;  // its sensors live until the process ends
    return *made;
}

std::map<std::string, double>& medians() {
    static std::map<std::string, double> byCase;
    return byCase;
}

void companionAgainstDirect(benchmark::State& state, Caller Setup::*which, const char* name) {
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    Caller& companion = s.*which;
    // A few frames first, so that every buffer (the companion's kept copies among them) is
    // made before anything is measured.
    for (int i = 0; i < 10; ++i) {
        companion.frame();
        s.direct.frame();
    }
    // The rounds alternate (Interleaved.h): all of them in the benchmark's one iteration.
    bench::Interleaved result;
    for (auto _ : state) {
        result = bench::interleave(
            ROUNDS, [&] { return static_cast<double>(companion.frame()); },
            [&] { return static_cast<double>(s.direct.frame()); });
    }
    const double ratio = result.ratio;
    state.counters["ratio"] = ratio;
    state.counters["companion_us"] = result.caseValue;
    state.counters["direct_us"] = result.baseValue;
    medians()[name] = ratio;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("CompanionNoFeature", companionAgainstDirect, &Setup::plain,
                                 "no feature")
        ->Iterations(1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CompanionKeepingFrames", companionAgainstDirect,
                                 &Setup::keeping, "depth, mapping, colour, skeletons kept")
        ->Iterations(1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, ratio] : medians()) {
        std::printf("companion (%s) / simulated runtime directly, event to hand-back: %.2f\n",
                    name.c_str(), ratio);
    }
    return 0;
}

// What the simulated sensor's scene costs its producer thread a frame set (the depth frame, the
// colour frame and the skeleton frame of one tick, drawn as the scene's frame source draws
// them), against the library's own worker on the same frames: its conversion of a frame set
// (the depth step, the colour pass with the mask, the joint table; the runtime's mapping is
// not part of it). Each round draws one frame set and converts it, in alternating order, and
// the benchmark reports the median of the rounds' ratios scene / worker, which load on a shared
// machine moves far less than either time; then what the medians mean at 30 frames a second:
// the share of a core one simulated sensor takes, and how many fit in one core.
//
// Usage: scene_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FrameContent.h"
#include "ImageConversion.h"
#include "KinectRuntime.h"
#include "Registration.h"
#include "Settings.h"
#include "SkeletonProjection.h"

namespace {

using namespace torvexa;

constexpr int ROUNDS = 300;
constexpr int32_t PIXELS = PIXEL_COUNT;
// Frame numbers a round apart, so that the rounds see the people all over the room.
constexpr uint32_t FRAME_STEP = 7;

double microsecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The frames of one tick and what the worker makes of them.
struct FrameSet {
    std::vector<uint8_t> depth = std::vector<uint8_t>(frames::DEPTH_FRAME_BYTES);
    std::vector<uint8_t> color = std::vector<uint8_t>(4 * PIXELS);
    runtime::SkeletonFrame skeleton{};
    std::vector<int32_t> coordinates = std::vector<int32_t>(2 * PIXELS);

    std::vector<uint16_t> depthValues = std::vector<uint16_t>(PIXELS);
    std::vector<uint32_t> depthPixels = std::vector<uint32_t>(PIXELS);
    std::vector<uint32_t> previous = std::vector<uint32_t>(PIXELS, 0xFF101010u);
    std::vector<uint32_t> colorPixels = std::vector<uint32_t>(PIXELS);
    std::vector<uint32_t> mask = std::vector<uint32_t>(PIXELS);
    float joints[JOINT_TABLE_SIZE];
};

// The producer's work for frame `number`, as SceneSource::fill does it.
void drawScene(const simulator::Settings& settings, uint32_t number, FrameSet& set) {
    const simulator::Viewpoint view = simulator::initialViewpoint(settings);
    simulator::renderDepthFrame(settings, number, view, set.depth.data());
    simulator::renderColorFrame(settings, number, view, set.color.data());
    simulator::renderSkeletonFrame(settings, number, view, set.skeleton);
}

// The worker's conversion of the frame set (FrameHandlers.cpp), the mapping made beforehand.
void convertFrames(FrameSet& set) {
    frames::copyAndConvertDepth(set.depth.data(), frames::DEPTH_FRAME_BYTES, set.depthValues.data(),
                                set.depthPixels.data(), PIXELS);
    frames::convertColorAndMask(set.color.data(), set.depthValues.data(), set.coordinates.data(),
                                set.previous.data(), set.colorPixels.data(), set.mask.data(),
                                PIXELS);
    frames::buildJointTable(set.skeleton, set.joints);
    benchmark::DoNotOptimize(set.mask.data());
    benchmark::DoNotOptimize(set.joints);
    benchmark::ClobberMemory();
}

struct Medians {
    double ratio = 0, sceneMicroseconds = 0, workerMicroseconds = 0;
};

Medians& result() {
    static Medians medians;
    return medians;
}

void sceneAgainstWorker(benchmark::State& state) {
    const simulator::Settings settings =
        simulator::parseSettings("").value_or(simulator::Settings{});
    FrameSet set;
    uint32_t number = 0;
    // A few frame sets first, so that the empty room and every buffer exist before anything
    // is measured.
    for (int i = 0; i < 5; ++i) {
        drawScene(settings, number, set);
        simulator::mapDepthFrameToColor(reinterpret_cast<const uint16_t*>(set.depth.data()),
                                        set.coordinates.data());
        convertFrames(set);
    }
    std::vector<double> ratios, sceneTimes, workerTimes;
    bool sceneFirst = true;
    for (auto _ : state) {
        number += FRAME_STEP;
        double scene = 0, worker = 0;
        auto drawn = [&] {
            const auto start = std::chrono::steady_clock::now();
            drawScene(settings, number, set);
            scene = microsecondsSince(start);
            simulator::mapDepthFrameToColor(reinterpret_cast<const uint16_t*>(set.depth.data()),
                                            set.coordinates.data());
        };
        auto converted = [&] {
            const auto start = std::chrono::steady_clock::now();
            convertFrames(set);
            worker = microsecondsSince(start);
        };
        // The worker converts the frame set drawn last: this round's when the scene goes first,
        // the last round's otherwise.
        if (sceneFirst) {
            drawn();
            converted();
        } else {
            converted();
            drawn();
        }
        sceneFirst = !sceneFirst;
        if (worker <= 0) continue;
        ratios.push_back(scene / worker);
        sceneTimes.push_back(scene);
        workerTimes.push_back(worker);
    }
    Medians& medians = result();
    medians = {median(ratios), median(sceneTimes), median(workerTimes)};
    state.counters["ratio"] = medians.ratio;
    state.counters["scene_us"] = medians.sceneMicroseconds;
    state.counters["worker_us"] = medians.workerMicroseconds;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("SceneFrameSetAgainstWorker", sceneAgainstWorker)
        ->Iterations(ROUNDS)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Medians& m = result();
    // At 30 frame sets a second, a frame set of T microseconds takes 30 T / 10^6 of a core.
    const double coreShare = 30.0 * m.sceneMicroseconds / 1e6;
    std::printf("simulated scene / library worker, a frame set (depth, colour, skeletons): %.2f\n",
                m.ratio);
    std::printf("  scene %.0f us, worker %.0f us a frame set (medians of %d rounds)\n",
                m.sceneMicroseconds, m.workerMicroseconds, ROUNDS);
    std::printf(
        "  at 30 frames a second: %.1f %% of a core a simulated sensor, %.1f sensors a core\n",
        100 * coreShare, coreShare > 0 ? 1 / coreShare : 0.0);
    return 0;
}

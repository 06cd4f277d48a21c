// The image handlers' own conversion work on a realistic frame, next to a memcpy of the same
// output bytes and a plain one-pixel-at-a-time loop, measured in one run and printed as
// ratios. The runtime's mapping call is not part of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ImageConversion.h"
#include "KinectRuntime.h"
#include "SimulatorControl.h"
#include "SkeletonProjection.h"

namespace {

using namespace torvexa;
using namespace torvexa::frames;

// A room: a back wall at 3.5 m, a floor getting nearer towards the bottom, and a person (player
// 1) at 2 m; no reading (0) along the left edge, as the sensor's shadow gives. The colour-image
// positions shift left by a depth-dependent parallax, so some pixels map outside.
struct Scene {
    std::vector<uint16_t> depthFrame = std::vector<uint16_t>(PIXEL_COUNT);
    std::vector<uint32_t> colorFrame = std::vector<uint32_t>(PIXEL_COUNT);
    std::vector<int32_t> coordinates = std::vector<int32_t>(2 * PIXEL_COUNT);

    Scene() {
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
            for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
                const int32_t i = y * FRAME_WIDTH + x;
                int32_t mm = y > 300 ? 3500 - (y - 300) * 8 : 3500;
                int32_t player = 0;
                const int32_t dx = x - 320, dy = y - 260;
                if (dx * dx / 4 + dy * dy / 16 < 2500) {
                    mm = 2000 + (x % 7) * 3;
                    player = 1;
                }
                if (x < 8) mm = 0;
                depthFrame[i] = static_cast<uint16_t>(mm << 3 | player);
                colorFrame[i] = player ? 0x00C08040u : (0x00303030u + (y / 2) * 0x010101u);
                const int32_t shift = mm == 0 ? 0 : 12000 / (mm / 10 + 1);
                coordinates[2 * i] = x - shift;
                coordinates[2 * i + 1] = y + (mm == 0 ? 0 : 2);
            }
        }
    }
};

const Scene& scene() {
    static const Scene instance;
    return instance;
}

// The same room with the colour camera close beside the depth camera, as on a real sensor:
// each pixel maps `shift` pixels to the left (0 for a fixed shift of 1 to 7 px; with a shift
// of -1 the shift follows the depth, 1 to 7 px over the room's range, as across a real room).
struct NearScene {
    std::vector<int32_t> coordinates = std::vector<int32_t>(2 * PIXEL_COUNT);

    explicit NearScene(int32_t shift) {
        const std::vector<uint16_t>& depth = scene().depthFrame;
        for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
            const int32_t x = i % FRAME_WIDTH, y = i / FRAME_WIDTH;
            const int32_t mm = depth[i] >> 3;
            const int32_t dx = shift >= 0 ? shift
                               : mm == 0  ? 0
                                          : 1 + 6 * (3500 - std::min(mm, 3500)) / 2000;
            coordinates[2 * i] = x - std::min(dx, 7);
            coordinates[2 * i + 1] = y;
        }
    }
};

const NearScene& nearScene(int32_t shift) {
    static std::map<int32_t, NearScene> scenes;
    auto found = scenes.find(shift);
    if (found == scenes.end()) found = scenes.emplace(shift, NearScene(shift)).first;
    return found->second;
}

void depthHandler(benchmark::State& state) {
    std::vector<uint16_t> depthValues(PIXEL_COUNT);
    std::vector<uint32_t> depthPixels(PIXEL_COUNT);
    for (auto _ : state) {
        copyAndConvertDepth(scene().depthFrame.data(), DEPTH_FRAME_BYTES, depthValues.data(),
                            depthPixels.data(), PIXEL_COUNT);
        benchmark::DoNotOptimize(depthPixels.data());
        benchmark::ClobberMemory();
    }
}

void depthPlainLoop(benchmark::State& state) {
    std::vector<uint16_t> depthValues(PIXEL_COUNT);
    std::vector<uint32_t> depthPixels(PIXEL_COUNT);
    const uint16_t* frame = scene().depthFrame.data();
    for (auto _ : state) {
        for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
            const uint16_t word = frame[i];
            depthValues[i] = word;
            const uint32_t high = word >> 8;
            depthPixels[i] = high == 0 ? 0xFF000000u : 0xFF000000u | (255u - high) * 0x010101u;
        }
        benchmark::DoNotOptimize(depthPixels.data());
        benchmark::ClobberMemory();
    }
}

void colorHandler(benchmark::State& state) {
    std::vector<uint32_t> previous(PIXEL_COUNT, 0xFF101010u), color(PIXEL_COUNT), mask(PIXEL_COUNT);
    for (auto _ : state) {
        convertColorAndMask(scene().colorFrame.data(), scene().depthFrame.data(),
                            scene().coordinates.data(), previous.data(), color.data(), mask.data(),
                            PIXEL_COUNT);
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
}

// The colour pass where the colour camera maps a few pixels sideways: range(0) is the shift
// in pixels, -1 for a mix as across a room.
void colorHandlerNear(benchmark::State& state) {
    const NearScene& near = nearScene(static_cast<int32_t>(state.range(0)));
    std::vector<uint32_t> previous(PIXEL_COUNT, 0xFF101010u), color(PIXEL_COUNT), mask(PIXEL_COUNT);
    for (auto _ : state) {
        convertColorAndMask(scene().colorFrame.data(), scene().depthFrame.data(),
                            near.coordinates.data(), previous.data(), color.data(), mask.data(),
                            PIXEL_COUNT);
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
}

// The simulated sensor's own frames (frame 30 of its scene) and its mapping of them, through
// the runtime interface as the library gets them.
struct SimulatedScene {
    std::vector<uint16_t> depthFrame = std::vector<uint16_t>(PIXEL_COUNT);
    std::vector<uint32_t> colorFrame = std::vector<uint32_t>(PIXEL_COUNT);
    std::vector<int32_t> coordinates = std::vector<int32_t>(2 * PIXEL_COUNT);

    SimulatedScene() {
        simulatorConfigure("frameRate=manual");
        simulatorRenderFrame(0, 30, depthFrame.data(), PIXEL_COUNT * 2);
        simulatorRenderFrame(1, 30, colorFrame.data(), PIXEL_COUNT * 4);
        runtime::Sensor* sensor = nullptr;
        if (createSensorByIndex(0, &sensor) >= 0 && sensor != nullptr) {
            sensor->mapDepthToColorCoordinates(
                runtime::RESOLUTION_640x480, runtime::RESOLUTION_640x480, PIXEL_COUNT,
                depthFrame.data(), 2 * PIXEL_COUNT, coordinates.data());
            sensor->release();
        }
    }
};

void colorHandlerSimulated(benchmark::State& state) {
    static const SimulatedScene simulated;
    std::vector<uint32_t> previous(PIXEL_COUNT, 0xFF101010u), color(PIXEL_COUNT), mask(PIXEL_COUNT);
    for (auto _ : state) {
        convertColorAndMask(simulated.colorFrame.data(), simulated.depthFrame.data(),
                            simulated.coordinates.data(), previous.data(), color.data(),
                            mask.data(), PIXEL_COUNT);
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
}

// The single pass, written the obvious way: one buffer rewritten in place.
void colorPlainLoop(benchmark::State& state) {
    std::vector<uint32_t> color(PIXEL_COUNT, 0xFF101010u), mask(PIXEL_COUNT);
    const uint32_t* frame = scene().colorFrame.data();
    const uint16_t* depth = scene().depthFrame.data();
    const int32_t* coordinates = scene().coordinates.data();
    for (auto _ : state) {
        int32_t s = 0;
        for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
            color[i] = frame[i] | 0xFF000000u;
            const int32_t x = coordinates[2 * i], y = coordinates[2 * i + 1];
            if (static_cast<uint32_t>(x) < 640u && static_cast<uint32_t>(y) < 480u) s = y * 640 + x;
            const uint32_t v = color[s];
            mask[i] = (depth[i] & 7) != 0 ? v | 0xFF000000u : v & 0x00FFFFFFu;
        }
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
}

void memcpyBytes(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// The skeleton handler's own work per frame: clear the record, project all 6 × 21 points,
// publish the table. Two people tracked, one position-only, the rest empty, as a runtime gives.
void skeletonHandler(benchmark::State& state) {
    runtime::SkeletonFrame source;
    std::memset(&source, 0, sizeof source);
    for (int slot = 0; slot < 3; ++slot) {
        runtime::SkeletonRecord& record = source.skeletons[slot];
        record.trackingState = slot < 2 ? 2 : 1;
        record.trackingId = 100 + slot;
        record.position = {0.4f * slot - 0.4f, 0.1f, 2.0f + slot, 1.0f};
        for (int j = 0; slot < 2 && j < JOINT_COUNT; ++j) {
            record.jointPositions[j] = {record.position.x + 0.02f * j, 0.8f - 0.08f * j,
                                        record.position.z - 0.01f * (j % 3), 1.0f};
            record.jointStates[j] = 2;
        }
    }
    float published[JOINT_TABLE_SIZE];
    for (auto _ : state) {
        runtime::SkeletonFrame frame;
        std::memset(&frame, 0, sizeof frame);
        benchmark::DoNotOptimize(&frame);
        std::memcpy(&frame, &source, sizeof frame);  // stands in for the runtime's fetch
        float table[JOINT_TABLE_SIZE];
        buildJointTable(frame, table);
        std::memcpy(published, table, sizeof table);
        benchmark::DoNotOptimize(published);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(depthHandler);
BENCHMARK(depthPlainLoop);
BENCHMARK(memcpyBytes)->Arg(1228800);
BENCHMARK(colorHandler);
BENCHMARK(colorHandlerNear)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->Arg(7)
    ->Arg(-1);
BENCHMARK(colorHandlerSimulated);
BENCHMARK(colorPlainLoop);
BENCHMARK(memcpyBytes)->Arg(3276800);
BENCHMARK(skeletonHandler);

// Keeps each benchmark's time per iteration so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* a, const char* b) {
        const auto x = reporter.times.find(a), y = reporter.times.find(b);
        return x == reporter.times.end() || y == reporter.times.end() ? NAN : x->second / y->second;
    };
    std::printf("\ndepth handler / memcpy 1,228,800 bytes: %.2fx (goal <= 1.3x)\n",
                ratio("depthHandler", "memcpyBytes/1228800"));
    std::printf("plain loop / depth handler:             %.2fx (goal >= 4x)\n",
                ratio("depthPlainLoop", "depthHandler"));
    std::printf("colour handler / memcpy 3,276,800 bytes: %.2fx (goal <= 2.0x)\n",
                ratio("colorHandler", "memcpyBytes/3276800"));
    std::printf("plain loop / colour handler:             %.2fx (goal >= 1.5x)\n",
                ratio("colorPlainLoop", "colorHandler"));
    std::printf(
        "colour handler, the simulator's frames / memcpy 3,276,800 bytes: %.2fx (goal <= 1.5x)\n",
        ratio("colorHandlerSimulated", "memcpyBytes/3276800"));
    for (const int shift : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
        const std::string name = "colorHandlerNear/" + std::to_string(shift);
        std::printf("colour handler, %-12s / memcpy 3,276,800 bytes: %.2fx (goal <= 1.5x)\n",
                    shift < 0 ? "shifts 1-7" : (std::to_string(shift) + " px").c_str(),
                    ratio(name.c_str(), "memcpyBytes/3276800"));
    }
    const auto skeleton = reporter.times.find("skeletonHandler");
    if (skeleton != reporter.times.end()) {
        std::printf("skeleton handler: %.2f us a frame (goal < 5 us)\n", skeleton->second / 1000.0);
    }
    return 0;
}

// Getter threads against a worker converting stamped frames as fast as the simulated sensor
// delivers them: every pixel of frame k carries k, so an image copied while the worker
// replaced it would hold two stamps; the same for the joint table. Every copy must hold
// exactly one, and the stamps must move on (the test would prove nothing if the worker stood
// still).
//
// Usage: whole_frame_stress [seconds] [getter threads]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SimulatorControl.h"
#include "TestThreads.h"
#include "sensor/SensorContext.h"

namespace {

using namespace torvexa;
using Image = std::unique_ptr<uint32_t[]> SensorContext::*;

struct Counters {
    std::atomic<long> copies{0};
    std::atomic<long> torn{0};
    std::atomic<uint32_t> lastStamp[4] = {};
    std::atomic<long> stampChanges{0};
};

// A stamped skeleton frame puts every joint and position of all six slots at one point and
// gives every slot the frame number as its id: a table from one frame has the same first
// three columns in all 126 rows and the same id in all six slots.
bool wholeTable(const float* table) {
    for (int slot = 0; slot < SKELETON_COUNT; ++slot) {
        const float* rows = table + slot * JOINT_ROWS * JOINT_COLUMNS;
        if (rows[JOINT_COUNT * JOINT_COLUMNS + 4] != table[JOINT_COUNT * JOINT_COLUMNS + 4]) {
            return false;
        }
        for (int row = 0; row < JOINT_ROWS; ++row) {
            for (int column = 0; column < 3; ++column) {
                if (rows[row * JOINT_COLUMNS + column] != table[column]) return false;
            }
        }
    }
    return true;
}

void getterLoop(SensorContext* context, const std::atomic<bool>& stop, Counters& counters,
                int seed) {
    const Image images[3] = {&SensorContext::colorPixels, &SensorContext::depthPixels,
                             &SensorContext::maskPixels};
    std::vector<uint32_t> copy(PIXEL_COUNT);
    float table[JOINT_TABLE_SIZE];
    for (int round = seed; !stop.load(std::memory_order_relaxed); ++round) {
        const int which = round % 4;
        if (which == 3) {
            context->readJointTable(table);
            if (!wholeTable(table)) {
                counters.torn.fetch_add(1);
                std::printf("torn joint table\n");
            }
            uint32_t id;
            std::memcpy(&id, &table[JOINT_COUNT * JOINT_COLUMNS + 4], sizeof id);
            if (counters.lastStamp[3].exchange(id) != id) counters.stampChanges.fetch_add(1);
            counters.copies.fetch_add(1);
            continue;
        }
        context->readImage(images[which], [&](const uint32_t* pixels) {
            std::copy(pixels, pixels + PIXEL_COUNT, copy.begin());
        });
        const uint32_t first = copy[0];
        for (uint32_t pixel : copy) {
            if (pixel != first) {
                counters.torn.fetch_add(1);
                std::printf("torn image %d: %08x and %08x\n", which, first, pixel);
                break;
            }
        }
        if (counters.lastStamp[which].exchange(first) != first) counters.stampChanges.fetch_add(1);
        counters.copies.fetch_add(1);
    }
}

}  // namespace

// The simulator's settings: a direct call on the host; on Windows the control function is
// found by name in the Kinect10.dll that the library bound.
int32_t configureSimulator(const char* settings) {
#if defined(_WIN32)
    using Configure = int32_t(RUNTIME_CALL*)(const char*);
    const auto configure = reinterpret_cast<Configure>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"Kinect10.dll"), "simulatorConfigure")));
    return configure == nullptr ? -1 : configure(settings);
#else
    return simulatorConfigure(settings);
#endif
}

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
    if (configureSimulator("frameRate=0;stamp=1") != 0) {
        std::printf("the simulator does not take the stamped settings\n");
        return 1;
    }
    SensorContext* context = createSensorContext();
    if (context == nullptr || context->workerThread == nullptr) {
        std::printf("no running context\n");
        return 1;
    }
    Counters counters;
    std::atomic<bool> stop{false};
    std::vector<testing::TestThread> getters;
    for (int t = 0; t < threads; ++t) {
        getters.emplace_back([&, t] { getterLoop(context, stop, counters, t); });
    }
    testing::sleepMs(static_cast<int>(seconds * 1000));
    stop = true;
    for (auto& getter : getters)
        getter.join();

    std::printf("%ld copies, %ld torn, %ld stamp changes in %.1f s with %d getters\n",
                counters.copies.load(), counters.torn.load(), counters.stampChanges.load(), seconds,
                threads);
    const bool ok = counters.torn == 0 && counters.stampChanges >= 4 * 10;
    std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
    std::fflush(stdout);
    return ok ? 0 : 1;
}

// Getter threads against a worker converting frames at a thousand a second on each stream.
//
// load:   stamped frames (every pixel and joint of frame k derived from k): an image or joint
//         table copied while the worker replaced it would hold two stamps, so every copy must
//         hold exactly one; and the stamps must move on.
// faults: the simulator injects faults of every kind at random (failing fetches and locks,
//         pitch 0, sizes of any value, coordinates of any value, extreme skeleton values):
//         every copy must still be a well-formed image, and nothing may crash or be reported
//         by a sanitizer. Runs until the given number of colour frames has been delivered.
//
// Prints getter calls a second, frames converted a second (with and without the getters),
// and the resident memory after warm-up and at the end, which must stay flat.
//
// Usage: whole_frame_stress SECONDS THREADS [load|faults] [FRAMES] [FRAME RATE]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Modules.h"
#include "Process.h"
#include "SensorContext.h"
#include "SimulatorControl.h"
#include "TestThreads.h"

namespace {

using namespace torvexa;

struct Counters {
    std::atomic<long> copies{0};
    std::atomic<long> bad{0};
    std::atomic<uint32_t> lastStamp[4] = {};
    std::atomic<long> stampChanges{0};
    std::atomic<uint32_t> newestColorFrame{0};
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

bool oneStamp(const std::vector<uint32_t>& image) {
    for (uint32_t pixel : image) {
        if (pixel != image[0]) return false;
    }
    return true;
}

// Under faults a frame may be cut short, so an image can mix frames; but colour and depth
// pixels are opaque once written (or all still clear) and mask pixels opaque or transparent.
bool wellFormed(int which, const std::vector<uint32_t>& image) {
    for (uint32_t pixel : image) {
        const uint32_t alpha = pixel >> 24;
        if (which == 2 ? alpha != 0 && alpha != 0xFF : alpha != 0xFF && pixel != 0) return false;
    }
    return true;
}

void getterLoop(SensorContext* context, const std::atomic<bool>& stop, Counters& counters,
                bool faults, int seed) {
    const Image images[3] = {Image::color, Image::depth, Image::mask};
    std::vector<uint32_t> copy(PIXEL_COUNT);
    float table[JOINT_TABLE_SIZE];
    for (int round = seed; !stop.load(std::memory_order_relaxed); ++round) {
        const int which = round % 4;
        uint32_t stamp;
        bool good;
        if (which == 3) {
            context->frameStore.readJointTable(table);
            good = faults || wholeTable(table);
            std::memcpy(&stamp, &table[JOINT_COUNT * JOINT_COLUMNS + 4], sizeof stamp);
        } else {
            context->frameStore.readImage(images[which], [&](const uint32_t* pixels) {
                std::copy(pixels, pixels + PIXEL_COUNT, copy.begin());
            });
            good = faults ? wellFormed(which, copy) : oneStamp(copy);
            stamp = copy[0];
            if (which == 0 && (stamp & 0x00FFFFFFu) > counters.newestColorFrame) {
                counters.newestColorFrame = stamp & 0x00FFFFFFu;
            }
        }
        if (!good) {
            if (counters.bad.fetch_add(1) < 5) std::printf("bad copy of buffer %d\n", which);
        }
        if (counters.lastStamp[which].exchange(stamp) != stamp) counters.stampChanges.fetch_add(1);
        counters.copies.fetch_add(1);
    }
}

// The simulator's settings, through the control function of the runtime that the library
// bound (loading a module of that name again hands back the one already loaded).
int32_t configureSimulator(const char* settings) {
    const auto configure = reinterpret_cast<runtime::SimulatorConfigure>(os::moduleFunction(
        os::loadModule(os::libraryFileName("Kinect10")).handle, runtime::NAME_SIMULATOR_CONFIGURE));
    return configure == nullptr ? -1 : configure(settings);
}

long residentKilobytes() { return static_cast<long>(os::residentKilobytes()); }

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
    const bool faults = argc > 3 && std::string(argv[3]) == "faults";
    const long frames = argc > 4 ? std::atol(argv[4]) : 0;
    // By default 1000 frames a second on each stream: as fast as the simulator goes while
    // leaving the worker room for all three (at "as fast as possible", depth frames, served
    // first, would always be waiting and colour would rarely be reached). A slower build (a
    // sanitizer's) takes a lower rate for the same reason.
    const std::string rate = argc > 5 ? argv[5] : "1000";
    const std::string settings =
        "frameRate=" + rate + ";stamp=1" + (faults ? ";faults=random;seed=7;faultRate=0.1" : "");
    if (configureSimulator(settings.c_str()) != 0) {
        std::printf("the simulator does not take the settings %s\n", settings.c_str());
        return 1;
    }
    SensorContext* context = createSensorContext();
    if (context == nullptr || context->workerThread == nullptr) {
        std::printf("no running context\n");
        return 1;
    }
    Counters counters;
    std::atomic<bool> stop{false};

    // The worker alone for a moment, as a baseline for its rate under the getters' load.
    const auto alone = [&] {
        std::vector<uint32_t> pixels(PIXEL_COUNT);
        context->frameStore.readImage(
            Image::color, [&](const uint32_t* p) { std::copy(p, p + 1, pixels.begin()); });
        return pixels[0] & 0x00FFFFFFu;
    };
    const uint32_t firstAlone = alone();
    testing::sleepMs(500);
    const double framesAlone = (alone() - firstAlone) / 0.5;

    const auto start = std::chrono::steady_clock::now();
    const uint32_t firstFrame = alone();
    std::vector<testing::TestThread> getters;
    for (int t = 0; t < threads; ++t) {
        getters.emplace_back([&, t] { getterLoop(context, stop, counters, faults, t); });
    }
    // The run lasts the given seconds, and longer (up to a minute more) until the stamps have
    // moved on as far as the check below needs: a slow machine, or a sanitizer's build on two
    // cores shared with the getters, may deliver only a few frames in the first seconds.
    const auto movedOn = [&] {
        return counters.stampChanges >= 4 * 10 &&
               static_cast<long>(counters.newestColorFrame) - firstFrame >= 10;
    };
    long warmResident = -1;
    while ((secondsSince(start) < seconds || (!movedOn() && secondsSince(start) < seconds + 60)) &&
           (frames == 0 || counters.newestColorFrame < static_cast<uint32_t>(frames))) {
        testing::sleepMs(50);
        if (warmResident < 0 && secondsSince(start) > std::min(2.0, seconds / 4)) {
            warmResident = residentKilobytes();
        }
    }
    const double elapsed = secondsSince(start);
    const long delivered = static_cast<long>(counters.newestColorFrame) - firstFrame;
    stop = true;
    for (auto& getter : getters)
        getter.join();
    const long endResident = residentKilobytes();

    std::printf("%s: %.1f s, %d getter threads: %ld copies (%.0f a second), %ld bad\n",
                faults ? "faults" : "load", elapsed, threads, counters.copies.load(),
                counters.copies / elapsed, counters.bad.load());
    std::printf("colour frames delivered: %ld (%.0f a second; %.0f a second without getters)\n",
                delivered, delivered / elapsed, framesAlone);
    std::printf("resident memory: %ld kB after warm-up, %ld kB at the end\n", warmResident,
                endResident);
    const bool flat = warmResident < 0 || endResident - warmResident < 16 * 1024;
    const bool moved = movedOn();
    const bool enough = frames == 0 || delivered + static_cast<long>(firstFrame) >= frames;
    if (!flat) std::printf("resident memory grew\n");
    if (!moved) std::printf("the worker did not move on\n");
    if (!enough) std::printf("fewer than %ld frames in the time allowed\n", frames);
    const bool ok = counters.bad == 0 && flat && moved && enough;
    std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
    std::fflush(stdout);
    return ok ? 0 : 1;
}

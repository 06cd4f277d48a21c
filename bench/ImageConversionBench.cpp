// The image handlers' own conversion work on realistic frames, each against a baseline
// measured in the same run, printed as ratios: the colour pass on the mappings a sensor
// produces (smooth, shifted by depth, scaled, jittered at depth edges, with scattered holes,
// and the simulated sensor's own) against a memcpy of 3,276,800 bytes, with warm caches (hot)
// and with every buffer flushed from the caches before each call (cold); the depth step
// against a memcpy of its 1,228,800 bytes; both against plain one-pixel-at-a-time loops; and
// the skeleton handler's time a frame. Every ratio is the median of rounds in which the case
// and its baseline alternate (Interleaved.h). The runtime's mapping call is not part of it.
//
// The same program runs in every build, the Windows ones under Wine; it needs nothing but the
// frames library and the simulated runtime (for its frames and mapping).
//
// Usage: image_conversion_bench [quick] [--rounds=N] [--filter=TEXT]
//   quick: fewer rounds and only the mappings of the goal (for CI);
//   --filter: only the colour-pass mappings whose name contains TEXT, nothing else.
#include <emmintrin.h>  // _mm_clflush, _mm_mfence: SSE2, in every build

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ColorPass.h"
#include "ImageConversion.h"
#include "Interleaved.h"
#include "KinectRuntime.h"
#include "Modules.h"
#include "SimulatorControl.h"
#include "SkeletonProjection.h"

namespace {

using namespace torvexa;
using namespace torvexa::frames;
using bench::interleave;
using bench::Interleaved;
using bench::secondsOf;

constexpr size_t COLOR_PASS_BASELINE_BYTES = 3276800;

// Keeps the compiler from dropping work whose result nothing reads.
inline void escape(const void* pointer) { asm volatile("" : : "g"(pointer) : "memory"); }

// Evicts `bytes` from `data` on from every cache level (written lines go back to memory first).
void flush(const void* data, size_t bytes) {
    const auto* bytePointer = static_cast<const char*>(data);
    for (size_t at = 0; at < bytes; at += 64)
        _mm_clflush(bytePointer + at);
    _mm_clflush(bytePointer + bytes - 1);
    _mm_mfence();
}

template <typename T>
void flush(const std::vector<T>& values) {
    flush(values.data(), values.size() * sizeof(T));
}

// A small deterministic generator, so that every build measures the same frames.
struct Random {
    uint32_t state = 2463534242u;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// A room: a back wall at 3.5 m, a floor getting nearer towards the bottom, and a person (player
// 1) at 2 m; no reading (0) along the left edge, as the sensor's shadow gives. Its own mapping
// shifts left by a wide depth-dependent parallax, so some pixels map outside.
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

// The simulated sensor's own frames (frame 30 of its scene) and its mapping of them, through
// the runtime interface as the library gets them.
struct SimulatedScene {
    std::vector<uint16_t> depthFrame = std::vector<uint16_t>(PIXEL_COUNT);
    std::vector<uint32_t> colorFrame = std::vector<uint32_t>(PIXEL_COUNT);
    std::vector<int32_t> coordinates = std::vector<int32_t>(2 * PIXEL_COUNT);
    bool mapped = false;

    SimulatedScene() {
        // The simulated runtime beside the program (the one its import of createSensorByIndex
        // loaded), and its control functions found by name: the 32-bit import library has
        // only their decorated names, which the runtime does not export.
        const os::Module simulator = os::loadModule(os::folderOf(os::programPath()) + "/" +
                                                    os::libraryFileName("Kinect10"));
        const auto configure = reinterpret_cast<runtime::SimulatorConfigure>(
            os::moduleFunction(simulator, runtime::NAME_SIMULATOR_CONFIGURE));
        const auto render = reinterpret_cast<runtime::SimulatorRenderFrame>(
            os::moduleFunction(simulator, runtime::NAME_SIMULATOR_RENDER_FRAME));
        if (configure == nullptr || render == nullptr) return;
        configure("frameRate=manual");
        render(SIMULATOR_STREAM_DEPTH, 30, depthFrame.data(), PIXEL_COUNT * 2);
        render(SIMULATOR_STREAM_COLOR, 30, colorFrame.data(), PIXEL_COUNT * 4);
        runtime::Sensor* sensor = nullptr;
        if (!runtime::failed(createSensorByIndex(0, &sensor)) && sensor != nullptr) {
            mapped = !runtime::failed(sensor->mapDepthToColorCoordinates(
                runtime::RESOLUTION_640x480, runtime::RESOLUTION_640x480, PIXEL_COUNT,
                depthFrame.data(), 2 * PIXEL_COUNT, coordinates.data()));
            sensor->release();
        }
    }
};

// The room's pixel i moved left by `shift` pixels (the colour camera beside the depth camera).
// A shift of -1 follows the depth, 1 to 7 px over the room's range, as across a real room.
int32_t sidewaysShift(int32_t i, int32_t shift) {
    if (shift >= 0) return shift;
    const int32_t mm = scene().depthFrame[i] >> 3;
    return mm == 0 ? 0 : std::min(1 + 6 * (3500 - std::min(mm, 3500)) / 2000, 7);
}

// One mapping of depth pixels to colour pixels, with the frames it comes with.
struct Mapping {
    std::string name;
    bool quick;  // measured by the quick run too
    const uint16_t* depth;
    const uint32_t* color;
    std::vector<int32_t> coordinates;
};

// The room's frames with coordinates made by place(i, x, y) -> (x', y').
Mapping roomMapping(const std::string& name, bool quick,
                    const std::function<void(int32_t, int32_t, int32_t, int32_t&, int32_t&)>& place) {
    Mapping mapping{name, quick, scene().depthFrame.data(), scene().colorFrame.data(),
                    std::vector<int32_t>(2 * PIXEL_COUNT)};
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        place(i, i % FRAME_WIDTH, i / FRAME_WIDTH, mapping.coordinates[2 * i],
              mapping.coordinates[2 * i + 1]);
    }
    return mapping;
}

std::vector<Mapping> mappings() {
    std::vector<Mapping> list;
    list.push_back(roomMapping("identity", true, [](int32_t, int32_t x, int32_t y, int32_t& cx,
                                                    int32_t& cy) { cx = x, cy = y; }));
    for (int32_t shift = 1; shift <= 7; ++shift) {
        list.push_back(roomMapping(std::to_string(shift) + " px sideways", false,
                                   [shift](int32_t, int32_t x, int32_t y, int32_t& cx,
                                           int32_t& cy) { cx = x - shift, cy = y; }));
    }
    list.push_back(roomMapping("1-7 px sideways by depth", true,
                               [](int32_t i, int32_t x, int32_t y, int32_t& cx, int32_t& cy) {
                                   cx = x - sidewaysShift(i, -1), cy = y;
                               }));
    static const SimulatedScene simulated;
    if (simulated.mapped) {
        list.push_back({"the simulated sensor's own", true, simulated.depthFrame.data(),
                        simulated.colorFrame.data(), simulated.coordinates});
    } else {
        std::printf("(the simulated sensor would not map its frame: its case is left out)\n");
    }
    list.push_back({"the room, wide parallax", true, scene().depthFrame.data(),
                    scene().colorFrame.data(), scene().coordinates});
    // 5 % larger about the centre: every twentieth pixel or so is skipped.
    list.push_back(roomMapping("near identity, 5 % scale", true,
                               [](int32_t, int32_t x, int32_t y, int32_t& cx, int32_t& cy) {
                                   cx = FRAME_WIDTH / 2 + (x - FRAME_WIDTH / 2) * 105 / 100;
                                   cy = FRAME_HEIGHT / 2 + (y - FRAME_HEIGHT / 2) * 105 / 100;
                               }));
    // Depth edges everywhere: each pixel's parallax differs from its neighbour's by up to a
    // pixel either way.
    for (const bool vertical : {false, true}) {
        auto random = std::make_shared<Random>();
        list.push_back(roomMapping(vertical ? "x and y jitter +-1 px" : "x jitter +-1 px", true,
                                   [random, vertical](int32_t i, int32_t x, int32_t y, int32_t& cx,
                                                      int32_t& cy) {
                                       cx = x - sidewaysShift(i, -1) +
                                            static_cast<int32_t>(random->next() % 3) - 1;
                                       cy = vertical ? y + static_cast<int32_t>(random->next() % 3) - 1
                                                     : y;
                                   }));
    }
    // Pixels without a depth (too near, too far, shadow, black or shiny surfaces), scattered,
    // mapped outside the image; the others as across the room.
    for (const int percent : {5, 15, 30}) {
        auto random = std::make_shared<Random>();
        list.push_back(roomMapping(std::to_string(percent) + " % holes, scattered", true,
                                   [random, percent](int32_t i, int32_t x, int32_t y, int32_t& cx,
                                                     int32_t& cy) {
                                       const bool hole =
                                           static_cast<int32_t>(random->next() % 100) < percent;
                                       cx = hole ? -1 : x - sidewaysShift(i, -1);
                                       cy = hole ? -1 : y;
                                   }));
    }
    return list;
}

// An implementation of the colour pass, as convertColorAndMask is called.
using ColorPassFunction = void (*)(const void*, const uint16_t*, const int32_t*, const uint32_t*,
                                   uint32_t*, uint32_t*, int32_t);

void sse2Pass(const void* colorWords, const uint16_t* depth, const int32_t* coordinates,
              const uint32_t* previous, uint32_t* color, uint32_t* mask, int32_t count) {
    colorAndMaskSse2(static_cast<const unsigned char*>(colorWords), depth, coordinates, previous,
                     color, mask, count, 0);
}

void avx2Pass(const void* colorWords, const uint16_t* depth, const int32_t* coordinates,
              const uint32_t* previous, uint32_t* color, uint32_t* mask, int32_t count) {
    colorAndMaskAvx2(static_cast<const unsigned char*>(colorWords), depth, coordinates, previous,
                     color, mask, count, 0);
}

struct Pass {
    std::string name;
    ColorPassFunction run;
};

// The implementations measured: the handler's (the widest this build runs on this CPU), the AVX2
// one that CPUs with AVX2 but not AVX-512 run (and the 32-bit build), and the SSE2 one that
// CPUs without AVX2 run.
std::vector<Pass>& passes() {
    static std::vector<Pass> list = [] {
        const std::string inUse = colorPassInUse();
        std::vector<Pass> all = {{"handler (" + inUse + ")", convertColorAndMask}};
        if (inUse == "AVX-512") all.push_back({"AVX2 path", avx2Pass});
        all.push_back({"SSE2 path", sse2Pass});
        return all;
    }();
    return list;
}

// Buffers for the colour pass and its baseline, made once.
struct ColorBuffers {
    std::vector<uint32_t> previous = std::vector<uint32_t>(PIXEL_COUNT, 0xFF101010u);
    std::vector<uint32_t> color = std::vector<uint32_t>(PIXEL_COUNT);
    std::vector<uint32_t> mask = std::vector<uint32_t>(PIXEL_COUNT);
    std::vector<unsigned char> from = std::vector<unsigned char>(COLOR_PASS_BASELINE_BYTES, 1);
    std::vector<unsigned char> to = std::vector<unsigned char>(COLOR_PASS_BASELINE_BYTES);
};

constexpr int HOT_CALLS = 4;  // calls a hot measurement times in a row

// A case and its baseline, each a function returning the seconds of one measurement, and the
// rounds measured so far.
struct Comparison {
    std::function<double()> measureCase, measureBase;
    bench::Rounds rounds;
};

template <typename Work>
double secondsOfCalls(int calls, Work&& work) {
    return secondsOf([&] {
        for (int call = 0; call < calls; ++call)
            work();
    });
}

// The pass on one mapping against the memcpy, hot or cold.
Comparison colorPassAgainstMemcpy(const Pass& pass, const Mapping& mapping, bool cold,
                                  ColorBuffers& b) {
    const auto run = [&pass, &mapping, &b] {
        pass.run(mapping.color, mapping.depth, mapping.coordinates.data(), b.previous.data(),
                 b.color.data(), b.mask.data(), PIXEL_COUNT);
        escape(b.mask.data());
    };
    const auto copy = [&b] {
        std::memcpy(b.to.data(), b.from.data(), b.to.size());
        escape(b.to.data());
    };
    if (!cold) {
        return {[run] { return secondsOfCalls(HOT_CALLS, run); },
                [copy] { return secondsOfCalls(HOT_CALLS, copy); }, {}};
    }
    return {[run, &mapping, &b] {
                flush(mapping.color, sizeof(uint32_t) * PIXEL_COUNT);
                flush(mapping.depth, sizeof(uint16_t) * PIXEL_COUNT);
                flush(mapping.coordinates);
                flush(b.previous);
                flush(b.color);
                flush(b.mask);
                return secondsOf(run);
            },
            [copy, &b] {
                flush(b.from);
                flush(b.to);
                return secondsOf(copy);
            }, {}};
}

// Measures every comparison in `sweeps` stretches of rounds, one comparison after another in
// each, so that every comparison's rounds are spread over the whole run.
void measure(std::vector<Comparison*>& comparisons, int rounds, int sweeps) {
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        const int stretch = (rounds * (sweep + 1)) / sweeps - (rounds * sweep) / sweeps;
        for (Comparison* comparison : comparisons) {
            comparison->measureCase();  // the caches as the case leaves them
            interleave(stretch, comparison->measureCase, comparison->measureBase,
                       comparison->rounds);
        }
    }
}

// The colour pass written the obvious way: one buffer rewritten in place.
void colorPlainLoop(const uint32_t* frame, const uint16_t* depth, const int32_t* coordinates,
                    uint32_t* color, uint32_t* mask) {
    int32_t s = 0;
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        color[i] = frame[i] | 0xFF000000u;
        const int32_t x = coordinates[2 * i], y = coordinates[2 * i + 1];
        if (static_cast<uint32_t>(x) < 640u && static_cast<uint32_t>(y) < 480u) s = y * 640 + x;
        const uint32_t v = color[s];
        mask[i] = (depth[i] & 7) != 0 ? v | 0xFF000000u : v & 0x00FFFFFFu;
    }
}

void depthPlainLoop(const uint16_t* frame, uint16_t* depthValues, uint32_t* depthPixels) {
    for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
        const uint16_t word = frame[i];
        depthValues[i] = word;
        const uint32_t high = word >> 8;
        depthPixels[i] = high == 0 ? 0xFF000000u : 0xFF000000u | (255u - high) * 0x010101u;
    }
}

// The skeleton handler's own work per frame: clear the record, project all 6 × 21 points,
// publish the table. Two people tracked, one position-only, the rest empty, as a runtime gives.
struct SkeletonWork {
    runtime::SkeletonFrame source;
    float published[JOINT_TABLE_SIZE];

    SkeletonWork() {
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
    }

    void frame() {
        runtime::SkeletonFrame fetched;
        std::memset(&fetched, 0, sizeof fetched);
        escape(&fetched);
        std::memcpy(&fetched, &source, sizeof fetched);  // stands in for the runtime's fetch
        float table[JOINT_TABLE_SIZE];
        buildJointTable(fetched, table);
        std::memcpy(published, table, sizeof table);
        escape(published);
    }
};

void printRatio(const char* what, const Interleaved& result, const char* goal) {
    std::printf("%-46s %6.2fx  (%s)\n", what, result.ratio, goal);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, verbose = false;
    int rounds = 0;
    std::string filter;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "quick") {
            quick = true;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg.rfind("--rounds=", 0) == 0) {
            rounds = std::atoi(arg.c_str() + 9);
        } else if (arg.rfind("--filter=", 0) == 0) {
            filter = arg.substr(9);
        } else {
            std::fprintf(stderr,
                         "usage: image_conversion_bench [quick] [--rounds=N] [--filter=TEXT] "
                         "[--verbose]\n");
            return 2;
        }
    }
    if (rounds <= 0) rounds = quick ? 300 : 500;
    const int sweeps = std::max(1, rounds / 10);  // ten rounds a stretch
    ColorBuffers buffers;
    std::vector<Comparison*> all;

    // The depth step, and both passes against plain loops.
    std::vector<uint16_t> depthValues(PIXEL_COUNT);
    std::vector<uint32_t> depthPixels(PIXEL_COUNT);
    const uint16_t* depthFrame = scene().depthFrame.data();
    const auto depthHandler = [&] {
        copyAndConvertDepth(depthFrame, DEPTH_FRAME_BYTES, depthValues.data(), depthPixels.data(),
                            PIXEL_COUNT);
        escape(depthPixels.data());
    };
    const auto depthPlain = [&] {
        depthPlainLoop(depthFrame, depthValues.data(), depthPixels.data());
        escape(depthPixels.data());
    };
    const auto depthCopy = [&] {
        std::memcpy(buffers.to.data(), buffers.from.data(), DEPTH_FRAME_BYTES * 2);
        escape(buffers.to.data());
    };
    const Scene& room = scene();
    const auto colorHandler = [&] {
        convertColorAndMask(room.colorFrame.data(), room.depthFrame.data(),
                            room.coordinates.data(), buffers.previous.data(), buffers.color.data(),
                            buffers.mask.data(), PIXEL_COUNT);
        escape(buffers.mask.data());
    };
    const auto colorPlain = [&] {
        colorPlainLoop(room.colorFrame.data(), room.depthFrame.data(), room.coordinates.data(),
                       buffers.color.data(), buffers.mask.data());
        escape(buffers.mask.data());
    };
    const auto hot = [](const auto& work) {
        return [&work] { return secondsOfCalls(HOT_CALLS, work); };
    };
    Comparison depthAgainstMemcpy{hot(depthHandler), hot(depthCopy), {}};
    Comparison depthPlainAgainstHandler{hot(depthPlain), hot(depthHandler), {}};
    Comparison colorPlainAgainstHandler{hot(colorPlain), hot(colorHandler), {}};
    if (filter.empty()) {
        all.insert(all.end(),
                   {&depthAgainstMemcpy, &depthPlainAgainstHandler, &colorPlainAgainstHandler});
    }

    // The colour pass on every mapping, each implementation, hot and cold.
    std::vector<Mapping> cases;
    for (Mapping& mapping : mappings()) {
        if (filter.empty() ? !quick || mapping.quick
                           : mapping.name.find(filter) != std::string::npos) {
            cases.push_back(std::move(mapping));
        }
    }
    std::vector<Comparison> colorComparisons;
    colorComparisons.reserve(cases.size() * passes().size() * 2);
    for (const Mapping& mapping : cases) {
        for (const Pass& pass : passes()) {
            for (const bool cold : {false, true}) {
                colorComparisons.push_back(colorPassAgainstMemcpy(pass, mapping, cold, buffers));
                all.push_back(&colorComparisons.back());
            }
        }
    }

    measure(all, rounds, sweeps);

    std::printf("median of %d rounds a ratio, each case and its baseline alternating, in %d "
                "stretches over the run\n",
                rounds, sweeps);
    if (filter.empty()) {
        printRatio("depth handler / memcpy 1,228,800 bytes", depthAgainstMemcpy.rounds.medians(),
                   "goal <= 1.3x");
        printRatio("plain loop / depth handler", depthPlainAgainstHandler.rounds.medians(),
                   "goal >= 4x");
        printRatio("plain loop / colour handler (the room)",
                   colorPlainAgainstHandler.rounds.medians(), "goal >= 1.5x");
        SkeletonWork skeleton;
        std::vector<double> skeletonTimes;
        for (int round = 0; round < rounds; ++round)
            skeletonTimes.push_back(secondsOfCalls(1000, [&] { skeleton.frame(); }));
        std::printf("%-46s %6.2f us a frame (goal < 5 us)\n", "skeleton handler",
                    bench::median(skeletonTimes) * 1000.0);
    }

    std::printf("\ncolour pass / memcpy of 3,276,800 bytes, hot (warm caches, %d calls in a row) "
                "and\ncold (every buffer flushed from the caches before each call); goal <= 2.0x "
                "hot\n",
                HOT_CALLS);
    std::printf("%-30s", "mapping");
    for (const Pass& pass : passes())
        std::printf(" | %-17s", pass.name.c_str());
    std::printf("\n%-30s", "");
    for (size_t p = 0; p < passes().size(); ++p)
        std::printf(" | %8s %8s", "hot", "cold");
    std::printf("\n");
    size_t at = 0;
    for (const Mapping& mapping : cases) {
        std::printf("%-30s", mapping.name.c_str());
        for (size_t p = 0; p < passes().size(); ++p, at += 2) {
            const Interleaved hotResult = colorComparisons[at].rounds.medians();
            const Interleaved coldResult = colorComparisons[at + 1].rounds.medians();
            std::printf(" | %7.2fx %7.2fx", hotResult.ratio, coldResult.ratio);
            if (verbose) {
                std::printf(" [%.0f/%.0f %.0f/%.0f us]", hotResult.caseValue * 1e6 / HOT_CALLS,
                            hotResult.baseValue * 1e6 / HOT_CALLS, coldResult.caseValue * 1e6,
                            coldResult.baseValue * 1e6);
            }
        }
        std::printf("\n");
    }
    return 0;
}

// The recorder at the pace of a real session: the simulated scene's frames on every stream at
// 30 a second (each depth frame with its mapping, each colour frame, each skeleton frame as
// fetched and as smoothed, and the statuses the recording runtime records beside them), fed
// to Recorder::record in the order the library's worker causes them, for a given number of
// seconds. It prints what record() costs the calling thread against a memcpy of the same
// bytes, the writer thread's CPU, the items dropped, and the file's size against the raw
// payloads.
//
// Usage: recorder_bench [seconds]
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "KinectRuntime.h"
#include "Recorder.h"
#include "RecordingFormat.h"
#include "SimulatorControl.h"

namespace {

using namespace torvexa;
using recorder::Recorder;
using recording::Kind;

constexpr int32_t PIXEL_COUNT = 640 * 480;
constexpr size_t DEPTH_BYTES = PIXEL_COUNT * 2;
constexpr size_t COLOR_BYTES = PIXEL_COUNT * 4;
constexpr size_t MAPPING_BYTES = PIXEL_COUNT * 8;
constexpr double FRAMES_PER_SECOND = 30;

// One frame number of the simulated scene on every stream, as the library's worker receives
// it from the runtime.
struct SceneFrame {
    uint8_t depthRecord[recording::IMAGE_RECORD_BYTES];
    uint8_t colorRecord[recording::IMAGE_RECORD_BYTES];
    std::vector<uint16_t> depth = std::vector<uint16_t>(PIXEL_COUNT);
    std::vector<uint32_t> color = std::vector<uint32_t>(PIXEL_COUNT);
    std::vector<int32_t> mapping = std::vector<int32_t>(2 * PIXEL_COUNT);
    runtime::SkeletonFrame fetched;
    runtime::SkeletonFrame smoothed;
};

// The image record the recording runtime writes for a frame that locked as the simulator
// locks it.
void putRecord(int32_t imageType, size_t bytes, uint8_t* out) {
    recording::ImageRecord record;
    record.imageType = imageType;
    record.resolution = runtime::RESOLUTION_640x480;
    record.pitch = static_cast<int32_t>(bytes / 480);
    record.size = static_cast<int32_t>(bytes);
    record.lockedBytes = static_cast<uint32_t>(bytes);
    recording::putImageRecord(record, out);
}

// Renders frame `frameNumber` exactly as the simulated sensor hands it out; the mapping and
// the smoothing come from a simulated sensor's own calls.
bool render(runtime::Sensor* sensor, uint32_t frameNumber, SceneFrame& frame) {
    putRecord(runtime::IMAGE_TYPE_DEPTH_WITH_PLAYER_INDEX, DEPTH_BYTES, frame.depthRecord);
    putRecord(runtime::IMAGE_TYPE_COLOR, COLOR_BYTES, frame.colorRecord);
    const auto renders = [frameNumber](uint32_t stream, void* out, size_t bytes) {
        return simulatorRenderFrame(stream, frameNumber, out, static_cast<int32_t>(bytes)) >= 0;
    };
    if (!renders(SIMULATOR_STREAM_DEPTH, frame.depth.data(), DEPTH_BYTES) ||
        !renders(SIMULATOR_STREAM_COLOR, frame.color.data(), COLOR_BYTES) ||
        !renders(SIMULATOR_STREAM_SKELETON, &frame.fetched, sizeof frame.fetched)) {
        return false;
    }
    frame.smoothed = frame.fetched;
    return !runtime::failed(sensor->mapDepthToColorCoordinates(
               runtime::RESOLUTION_640x480, runtime::RESOLUTION_640x480, PIXEL_COUNT,
               frame.depth.data(), 2 * PIXEL_COUNT, frame.mapping.data())) &&
           !runtime::failed(sensor->smoothSkeletonFrame(&frame.smoothed, nullptr));
}

// What one item costs on the calling thread, in milliseconds: record() and the memcpy of the
// same bytes into a buffer that is already in place.
struct Costs {
    const char* name;
    std::vector<double> record;
    std::vector<double> copy;
};

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

class Feeder {
public:
    uint64_t items = 0;
    uint64_t dropped = 0;
    uint64_t rawBytes = 0;  // of the items the recorder took
    Costs depth{"depth frame (48 + 614,400 bytes)", {}, {}};
    Costs color{"colour frame (48 + 1,228,800 bytes)", {}, {}};
    Costs mapping{"mapping (2,457,600 bytes)", {}, {}};
    Costs skeleton{"skeleton frame (2,664 bytes)", {}, {}};

    // The worker's order: the depth frame as locked, the mapping made from it (its status
    // first, as the call returns), the colour frame, the skeleton frame as fetched, then the
    // smoothing's status and the smoothed frame.
    void feed(uint32_t frameNumber, const SceneFrame& frame) {
        const int64_t timeStamp = int64_t{frameNumber} * 1000 / 30;  // as the simulator stamps it
        item(&depth, Kind::depthFrame, frameNumber, timeStamp, frame.depthRecord,
             sizeof frame.depthRecord, frame.depth.data(), DEPTH_BYTES);
        status(recording::Call::mapDepthToColorCoordinates, Kind::depthFrame);
        item(&mapping, Kind::mapping, frameNumber, 0, frame.mapping.data(), MAPPING_BYTES, nullptr,
             0);
        item(&color, Kind::colorFrame, frameNumber, timeStamp, frame.colorRecord,
             sizeof frame.colorRecord, frame.color.data(), COLOR_BYTES);
        item(&skeleton, Kind::skeletonFetched, frameNumber, timeStamp, &frame.fetched,
             sizeof frame.fetched, nullptr, 0);
        status(recording::Call::smoothSkeletonFrame, Kind{0});
        item(&skeleton, Kind::skeletonSmoothed, frameNumber, timeStamp, &frame.smoothed,
             sizeof frame.smoothed, nullptr, 0);
    }

private:
    void status(recording::Call call, Kind stream) {
        const auto payload = recording::statusPayload(call, 0, 0, stream);
        item(nullptr, Kind::status, 0, 0, payload.data(), payload.size(), nullptr, 0);
    }

    void item(Costs* costs, Kind kind, uint32_t frameNumber, int64_t timeStamp, const void* head,
              size_t headBytes, const void* tail, size_t tailBytes) {
        const auto start = std::chrono::steady_clock::now();
        Recorder::instance().record(kind, frameNumber, timeStamp, static_cast<const uint8_t*>(head),
                                    headBytes, static_cast<const uint8_t*>(tail), tailBytes);
        const double recordMs = millisecondsSince(start);
        // The baseline comes second, so that record() never finds the bytes warmed by it.
        if (costs != nullptr) {
            if (copy_.size() < headBytes + tailBytes) copy_.resize(headBytes + tailBytes, 1);
            const auto copyStart = std::chrono::steady_clock::now();
            std::memcpy(copy_.data(), head, headBytes);
            if (tailBytes > 0) std::memcpy(copy_.data() + headBytes, tail, tailBytes);
            asm volatile("" : : "r"(copy_.data()) : "memory");
            costs->copy.push_back(millisecondsSince(copyStart));
            costs->record.push_back(recordMs);
        }
        ++items;
        const uint64_t droppedNow = Recorder::instance().figures().dropped;
        if (droppedNow == dropped) rawBytes += headBytes + tailBytes;
        dropped = droppedNow;
    }

    std::vector<uint8_t> copy_;
};

// The median against the goal; the slowest calls are mostly the first frames', whose copies
// still meet fresh memory.
void printCosts(const Costs& costs) {
    const double median = percentile(costs.record, 0.5), copy = percentile(costs.copy, 0.5);
    std::printf("  %-36s %.4f ms (p99 %.3f, max %.3f), memcpy %.4f ms: %.2fx\n", costs.name, median,
                percentile(costs.record, 0.99), percentile(costs.record, 1), copy, median / copy);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    const auto frameCount = static_cast<uint32_t>(seconds * FRAMES_PER_SECOND);
    if (simulatorConfigure("frameRate=manual") != 0) {
        std::fprintf(stderr, "recorder_bench: the simulator does not take frameRate=manual\n");
        return 1;
    }
    runtime::Sensor* sensor = nullptr;
    if (runtime::failed(createSensorByIndex(0, &sensor)) || sensor == nullptr) {
        std::fprintf(stderr, "recorder_bench: no simulated sensor\n");
        return 1;
    }
    std::string path =
        (std::filesystem::temp_directory_path() / "torvexa-recorder-XXXXXX").string();
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0) {
        std::perror("recorder_bench: mkstemp");
        return 1;
    }
    close(descriptor);
    const uint16_t version[4] = {0, 0, 0, 0};
    if (!Recorder::instance().start(path, version)) {
        std::remove(path.c_str());
        return 1;
    }

    std::printf(
        "the simulated scene at 30 frames a second on every stream, %u frames"
        " (%.1f s)\n",
        frameCount, frameCount / FRAMES_PER_SECOND);
    SceneFrame frame;
    Feeder feeder;
    bool rendered = true;
    const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double feederBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t n = 1; n <= frameCount && rendered; ++n) {
        // The next frame is made ready before its time comes, as the sensor would have it.
        rendered = render(sensor, n, frame);
        std::this_thread::sleep_until(
            start + std::chrono::duration<double>(static_cast<double>(n) / FRAMES_PER_SECOND));
        feeder.feed(n, frame);
    }
    const double feedSeconds = millisecondsSince(start) / 1000;
    // The writer's CPU covers every item fed: wait until it has taken the last one.
    const int threads = threadCount();
    for (;;) {
        const recorder::Figures figures = Recorder::instance().figures();
        uint64_t written = 0;
        for (uint64_t frames : figures.frames)
            written += frames;
        if (!figures.recording || written + figures.dropped >= feeder.items) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double writerSeconds = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore) -
                                 (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - feederBefore);
    Recorder::instance().stop();
    const recorder::Figures figures = Recorder::instance().figures();
    sensor->release();
    std::remove(path.c_str());
    if (!rendered) {
        std::fprintf(stderr, "recorder_bench: the simulator did not render a frame\n");
        return 1;
    }
    if (!figures.problem.empty())
        std::printf("the recording stopped: %s\n", figures.problem.c_str());

    std::printf(
        "record() on the calling thread (goal <= 0.5 ms), the writer running: median, against"
        " a memcpy into a buffer in place\n");
    printCosts(feeder.depth);
    printCosts(feeder.color);
    printCosts(feeder.mapping);
    printCosts(feeder.skeleton);
    std::printf(
        "writer thread: %.1f %% of a core (goal <= 25 %%); %llu items, %llu dropped (goal:"
        " none)%s\n",
        100 * writerSeconds / feedSeconds, static_cast<unsigned long long>(feeder.items),
        static_cast<unsigned long long>(figures.dropped),
        threads == 2 ? "" : " (other threads than the feeder and the writer ran too)");
    const double mb = 1e6, fileBytes = static_cast<double>(figures.bytesWritten);
    std::printf(
        "file: %.1f MB for %.1f MB of payloads: %.1f %% of raw (goal <= 35 %%); %.0f MB a"
        " minute (raw %.0f MB)\n",
        fileBytes / mb, feeder.rawBytes / mb, 100 * fileBytes / feeder.rawBytes,
        fileBytes / mb / feedSeconds * 60, feeder.rawBytes / mb / feedSeconds * 60);
    return 0;
}

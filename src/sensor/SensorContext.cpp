#include "SensorContext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace torvexa {

namespace {

using runtime::Status;

constexpr uint32_t INITIALIZE_FLAGS = runtime::INITIALIZE_DEPTH_WITH_PLAYER_INDEX |
                                      runtime::INITIALIZE_COLOR |
                                      runtime::INITIALIZE_SKELETON;  // 0xB
constexpr uint32_t FRAME_LIMIT = 2;
// Reported when an event or the worker thread cannot be created (E_OUTOFMEMORY).
constexpr Status STATUS_OUT_OF_RESOURCES = static_cast<Status>(0x8007000Eu);
// Reported for a create that claimed success but handed back no sensor (E_POINTER).
constexpr Status STATUS_NO_SENSOR = static_cast<Status>(0x80004003u);

// Each progress line is flushed at once: the Java side may be reading our stdout through a
// pipe, where nothing would appear until the buffer fills.
void printProgress(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

uint32_t KERNEL_THREAD_CALL workerEntry(void* parameter) {
    return static_cast<uint32_t>(static_cast<SensorContext*>(parameter)->runWorker());
}

template <typename T>
std::unique_ptr<T[]> allocateBuffer(int32_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

}  // namespace

SensorContext::SensorContext() {
    colorCoordinates = allocateBuffer<int32_t>(2 * PIXEL_COUNT);
    depthValues = allocateBuffer<uint16_t>(PIXEL_COUNT);
    // Decided once, before a worker can start swapping buffers: a context without all of
    // them is never started.
    buffersAllocated = frameStore.allocated() && colorCoordinates && depthValues;
    if (buffersAllocated) {
        // Cleared as well, so that a colour frame handled before the first depth frame sees
        // "no player, mapped to pixel 0" rather than whatever the heap held.
        std::fill_n(colorCoordinates.get(), 2 * PIXEL_COUNT, 0);
        std::fill_n(depthValues.get(), PIXEL_COUNT, static_cast<uint16_t>(0));
        startSensor();
    }
    printProgress("Creating Kinect object ...\n");
}

SensorContext::~SensorContext() = default;

Status SensorContext::startSensor() {
    int32_t count = 0;
    Status status = getSensorCount(&count);
    if (runtime::failed(status)) return status;

    // A runtime may report any count; each index tried costs a call into it.
    const int32_t indices = std::min(count, SENSOR_INDEX_LIMIT);
    for (int32_t index = 0; index < indices; ++index) {
        runtime::Sensor* candidate = nullptr;
        status = createSensorByIndex(index, &candidate);
        if (runtime::failed(status)) continue;
        if (candidate == nullptr) {
            // Success without a sensor: a create that failed, with nothing to release.
            status = STATUS_NO_SENSOR;
            continue;
        }
        status = candidate->getStatus();
        if (status == 0) {
            sensor = candidate;
            break;
        }
        candidate->release();
    }
    if (sensor == nullptr) return status;

    status = sensor->initialize(INITIALIZE_FLAGS);
    if (runtime::failed(status)) return status;

    colorEvent = kernel::createEvent(true);
    colorStream = nullptr;
    depthEvent = kernel::createEvent(true);
    depthStream = nullptr;
    skeletonEvent = kernel::createEvent(true);
    // The results of the two opens are deliberately not examined: a sensor whose colour
    // stream fails still delivers depth and skeletons.
    sensor->openImageStream(runtime::IMAGE_TYPE_COLOR, runtime::RESOLUTION_640x480, 0, FRAME_LIMIT,
                            colorEvent, &colorStream);
    sensor->openImageStream(runtime::IMAGE_TYPE_DEPTH_WITH_PLAYER_INDEX,
                            runtime::RESOLUTION_640x480, 0, FRAME_LIMIT, depthEvent, &depthStream);
    status = sensor->enableSkeletonTracking(skeletonEvent, 0);
    if (runtime::failed(status)) return status;

    stopEvent = kernel::createEvent(false);
    // A wait on a missing event fails at once, every time: the worker would spin on a whole
    // core without ever converting a frame. Such a start counts as failed.
    if (colorEvent == nullptr || depthEvent == nullptr || skeletonEvent == nullptr ||
        stopEvent == nullptr) {
        return STATUS_OUT_OF_RESOURCES;
    }
    workerThread = kernel::createThread(workerEntry, this);
    if (workerThread == nullptr) return STATUS_OUT_OF_RESOURCES;
    printProgress("Init ok ... \n");
    return status;
}

int SensorContext::runWorker() {
    // The frame streams in their order of priority, after the stop event at index 0. A stream
    // whose fetch failed sits out FETCH_BACKOFF_MS; a stream that the worker has passed over
    // for longer than a frame period, busy with the others, goes before them; the others keep
    // their order. So with a runtime that behaves and a worker that keeps up, every wait is
    // the same wait on all four events.
    struct Stream {
        kernel::Handle event;
        bool (SensorContext::*handle)();
        uint64_t backOffUntil;
        uint64_t othersBusyMs;  // spent on the other streams since this one was last served
    };
    Stream streams[3] = {{depthEvent, &SensorContext::processDepthFrame, 0, 0},
                         {colorEvent, &SensorContext::processColorFrame, 0, 0},
                         {skeletonEvent, &SensorContext::processSkeletonFrame, 0, 0}};
    bool backingOff = false;
    for (;;) {
        kernel::Handle waitSet[4] = {stopEvent};
        Stream* waiting[4] = {nullptr};
        uint32_t count = 1;
        uint32_t timeoutMs = WORKER_WAIT_MS;
        const uint64_t now = backingOff ? kernel::monotonicMilliseconds() : 0;
        backingOff = false;
        // First the streams passed over for too long, then the rest, each in priority order.
        for (const bool overdue : {true, false}) {
            for (Stream& stream : streams) {
                if ((stream.othersBusyMs > FRAME_PERIOD_MS) != overdue) continue;
                if (stream.backOffUntil > now) {
                    backingOff = true;
                    timeoutMs = std::min<uint64_t>(timeoutMs, stream.backOffUntil - now);
                    continue;
                }
                stream.backOffUntil = 0;
                waitSet[count] = stream.event;
                waiting[count++] = &stream;
            }
        }
        const uint32_t index = kernel::waitForAny(count, waitSet, timeoutMs);
        if (index == WAIT_INDEX_STOP) return 0;
        if (index >= count) continue;  // time-out or a failed wait: wait again
        Stream& stream = *waiting[index];
        const uint64_t started = kernel::monotonicMilliseconds();
        const bool fetched = (this->*stream.handle)();
        const uint64_t finished = kernel::monotonicMilliseconds();
        for (Stream& other : streams)
            other.othersBusyMs += finished - started;
        stream.othersBusyMs = 0;
        if (!fetched) {
            stream.backOffUntil = finished + FETCH_BACKOFF_MS;
            backingOff = true;
        }
    }
}

SensorContext* createSensorContext() {
    auto* context = new (std::nothrow) SensorContext;
    if (context != nullptr && !context->buffersAllocated) {
        delete context;  // never started: it holds no sensor, event or thread
        return nullptr;
    }
    return context;
}

}  // namespace torvexa

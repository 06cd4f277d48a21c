#include "sensor/SensorContext.h"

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
    pixelCount = PIXEL_COUNT;
    colorPixels = allocateBuffer<uint32_t>(PIXEL_COUNT);
    depthPixels = allocateBuffer<uint32_t>(PIXEL_COUNT);
    maskPixels = allocateBuffer<uint32_t>(PIXEL_COUNT);
    colorCoordinates = allocateBuffer<int32_t>(2 * PIXEL_COUNT);
    depthValues = allocateBuffer<uint16_t>(PIXEL_COUNT);
    colorPixelsBack = allocateBuffer<uint32_t>(PIXEL_COUNT);
    depthPixelsBack = allocateBuffer<uint32_t>(PIXEL_COUNT);
    maskPixelsBack = allocateBuffer<uint32_t>(PIXEL_COUNT);
    std::fill_n(jointTable, JOINT_TABLE_SIZE, 0.0f);
    // Decided once, before a worker can start swapping buffers: a context without all of
    // them is never started.
    buffersAllocated = colorPixels && depthPixels && maskPixels && colorCoordinates &&
                       depthValues && colorPixelsBack && depthPixelsBack && maskPixelsBack;
    if (buffersAllocated) {
        std::fill_n(colorPixels.get(), pixelCount, 0u);
        std::fill_n(depthPixels.get(), pixelCount, 0u);
        std::fill_n(maskPixels.get(), pixelCount, 0u);
        // Cleared as well, so that a colour frame handled before the first depth frame sees
        // "no player, mapped to pixel 0" rather than whatever the heap held.
        std::fill_n(colorCoordinates.get(), 2 * pixelCount, 0);
        std::fill_n(depthValues.get(), pixelCount, static_cast<uint16_t>(0));
        std::fill_n(colorPixelsBack.get(), pixelCount, 0u);
        std::fill_n(depthPixelsBack.get(), pixelCount, 0u);
        std::fill_n(maskPixelsBack.get(), pixelCount, 0u);
        startSensor();
    }
    printProgress("Creating Kinect object ...\n");
}

SensorContext::~SensorContext() = default;


void SensorContext::readJointTable(float* table) {
    kernel::SharedGuard guard(frameLock);
    std::memcpy(table, jointTable, sizeof jointTable);
}

Status SensorContext::startSensor() {
    int32_t count = 0;
    Status status = getSensorCount(&count);
    if (runtime::failed(status)) return status;

    for (int32_t index = 0; index < count; ++index) {
        runtime::Sensor* candidate = nullptr;
        status = createSensorByIndex(index, &candidate);
        if (runtime::failed(status)) continue;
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
    const kernel::Handle waitSet[4] = {stopEvent, depthEvent, colorEvent, skeletonEvent};
    for (;;) {
        switch (kernel::waitForAny(4, waitSet, WORKER_WAIT_MS)) {
            case WAIT_INDEX_STOP:
                return 0;
            case WAIT_INDEX_DEPTH:
                processDepthFrame();
                break;
            case WAIT_INDEX_COLOR:
                processColorFrame();
                break;
            case WAIT_INDEX_SKELETON:
                processSkeletonFrame();
                break;
            default:  // time-out or a failed wait: wait again
                break;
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

// The native record behind one Java Torvexa object: its image buffers and joint table, the
// sensor it started, the frame events, and the worker thread that converts frames.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Kernel.h"
#include "sensor/Geometry.h"
#include "sensor/runtime/KinectRuntime.h"

namespace torvexa {

// Contexts are created by createSensorContext() and, once a worker runs, never destroyed:
// the worker holds the context's address for the life of the process. Destroying one is
// only allowed when it has no worker (tests do this for contexts that found no sensor).
struct SensorContext {
    SensorContext();
    ~SensorContext();
    SensorContext(const SensorContext&) = delete;
    SensorContext& operator=(const SensorContext&) = delete;

    // Discovers the first ready sensor, starts its streams and skeleton tracking and, when
    // every step succeeded, the worker. Returns the last examined runtime status.
    runtime::Status startSensor();
    // The worker thread's body: waits on the events and runs one handler per wake-up.
    int runWorker();

    void processDepthFrame();
    void processColorFrame();
    void processSkeletonFrame();


    // Hands one published image (colorPixels, depthPixels or maskPixels) to `copy` while the
    // worker cannot replace it. Copies run side by side; the worker waits only for the copies
    // in progress when it publishes, and copies that start later wait for it.
    template <typename Copy>
    void readImage(std::unique_ptr<uint32_t[]> SensorContext::*image, Copy&& copy) {
        kernel::SharedGuard guard(frameLock);
        copy(static_cast<const uint32_t*>((this->*image).get()));
    }
    // Copies the published joint table (JOINT_TABLE_SIZE floats).
    void readJointTable(float* table);

    kernel::Handle colorEvent = nullptr;
    kernel::Handle depthEvent = nullptr;
    kernel::Handle skeletonEvent = nullptr;
    runtime::Handle colorStream = nullptr;
    runtime::Handle depthStream = nullptr;
    kernel::Handle stopEvent = nullptr;
    kernel::Handle workerThread = nullptr;
    int32_t pixelCount = 0;
    std::unique_ptr<uint32_t[]> colorPixels;
    std::unique_ptr<uint32_t[]> depthPixels;
    std::unique_ptr<uint32_t[]> maskPixels;
    std::unique_ptr<int32_t[]> colorCoordinates;  // (x, y) in the colour image per depth pixel
    std::unique_ptr<uint16_t[]> depthValues;
    runtime::Sensor* sensor = nullptr;
    float jointTable[JOINT_TABLE_SIZE];

    // Whole frames: the handlers convert into these second buffers and then swap each with
    // its published counterpart under frameLock, so a reader never sees half of one frame
    // and half of the next. The published colorPixels doubles as the previous colour frame
    // that the mask reads for positions not yet converted.
    std::unique_ptr<uint32_t[]> colorPixelsBack;
    std::unique_ptr<uint32_t[]> depthPixelsBack;
    std::unique_ptr<uint32_t[]> maskPixelsBack;
    kernel::SharedLock frameLock;
    // Whether construction got every buffer; a context without them is never started.
    bool buffersAllocated = false;
};

// Allocates and constructs a context (construction starts the sensor and prints the progress
// lines). Returns null when the record or one of its buffers cannot be allocated; nothing is
// started then.
SensorContext* createSensorContext();

// The worker's wait: stop first, then depth, colour and skeleton frames.
constexpr uint32_t WAIT_INDEX_STOP = 0;
constexpr uint32_t WAIT_INDEX_DEPTH = 1;
constexpr uint32_t WAIT_INDEX_COLOR = 2;
constexpr uint32_t WAIT_INDEX_SKELETON = 3;
constexpr uint32_t WORKER_WAIT_MS = 100;

}  // namespace torvexa

// The native record behind one Java Torvexa object: its image buffers and joint table, the
// sensor it started, the frame events, and the worker thread that converts frames.
#pragma once

#include <cstdint>
#include <memory>

#include "FrameStore.h"
#include "Geometry.h"
#include "Kernel.h"
#include "KinectRuntime.h"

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

    // The frame handlers. Each fetches the pending frame of its stream without waiting and
    // returns whether there was one.
    bool processDepthFrame();
    bool processColorFrame();
    bool processSkeletonFrame();

    kernel::Handle colorEvent = nullptr;
    kernel::Handle depthEvent = nullptr;
    kernel::Handle skeletonEvent = nullptr;
    runtime::Handle colorStream = nullptr;
    runtime::Handle depthStream = nullptr;
    kernel::Handle stopEvent = nullptr;
    kernel::Handle workerThread = nullptr;
    // Pixels per image, the bound of every per-pixel loop.
    const int32_t pixelCount = PIXEL_COUNT;
    // The published images and joint table, with their second buffers and their lock.
    FrameStore frameStore;
    std::unique_ptr<int32_t[]> colorCoordinates;  // (x, y) in the colour image per depth pixel
    std::unique_ptr<uint16_t[]> depthValues;
    runtime::Sensor* sensor = nullptr;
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
// A stream whose event is set but whose fetch failed is left out of the wait for this long,
// so that a runtime that keeps its event set without a frame neither spins the worker nor
// starves the other streams. Well under a frame's 33 ms: a stream that recovers loses little.
constexpr uint32_t FETCH_BACKOFF_MS = 10;
// The sensor's frame period. A worker that keeps up spends far less than this on the other
// streams between two frames of one stream; a stream that has waited while the worker spent
// longer than this on the others is served next, so that a worker too slow for the image
// streams (a slow machine, a sanitizer's build) still reaches the skeleton stream.
constexpr uint32_t FRAME_PERIOD_MS = 33;
// The most sensor indices start-up examines, whatever count the runtime reports: far more
// than the USB controllers of any machine can carry.
constexpr int32_t SENSOR_INDEX_LIMIT = 64;

}  // namespace torvexa

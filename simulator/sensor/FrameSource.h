// Where a simulated sensor's frames come from. The sensor (SimulatedSensor.h) keeps what every
// stream has whatever its frames show: the frame buffers, queues, events, latencies, locks and
// the faults that belong to calls; it holds one source, which decides what a frame holds and
// what the calls about a frame answer. Two sources implement it: the scene (scene/) and a
// recording played back (playback/). What a source keeps for a frame it keeps itself, by the
// stream and slot the sensor names.
//
// Each method says which of the sensor's locks it runs under (SimulatedSensor.h has their
// order): "render" the render lock alone, "state" the state lock, "none" neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Faults.h"
#include "FrameQueue.h"
#include "KinectRuntime.h"
#include "Threads.h"
#include "Viewpoint.h"

namespace torvexa::simulator {

enum class Stream : uint32_t { depth = 0, color = 1, skeleton = 2 };
constexpr uint32_t STREAM_COUNT = 3;

// A set of streams, one bit each, as simulatorDeliver takes them.
constexpr uint32_t streamBit(Stream stream) { return 1u << static_cast<uint32_t>(stream); }
constexpr uint32_t DELIVER_DEPTH = streamBit(Stream::depth);
constexpr uint32_t DELIVER_COLOR = streamBit(Stream::color);
constexpr uint32_t DELIVER_SKELETON = streamBit(Stream::skeleton);

// The set-up calls whose status a source may decide.
enum class SetupCall : uint8_t {
    initialize,
    openDepth,
    openColor,
    enableSkeletonTracking,
    getStatus
};

// The controls beyond the library (Controls.cpp) whose answer a source may decide.
enum class ControlCall : uint8_t {
    setTiltAngle,
    getTiltAngle,
    setNearMode,  // setStreamFrameFlags on the depth stream
    accelerometerReading
};

// A control's answer from a source: its status and, for a reading that succeeds, what it
// reads (an angle in degrees; the accelerometer's x, y, z, w as float bits).
struct ControlAnswer {
    runtime::Status status = 0;
    uint32_t values[4] = {0, 0, 0, 0};
};

// What a lock that fails leaves in the record, as a buggy runtime might: plausible numbers
// and an address that must never be followed.
constexpr int32_t GARBAGE_SIZE = 0x7FFFFFFF;
inline void* const GARBAGE_BITS = reinterpret_cast<void*>(uintptr_t{0x10});

// The slot of a published frame that has none: a fetch that fails instead of a frame. The
// skeleton stream's one pending frame is slot 0.
constexpr uint32_t NO_SLOT = UINT32_MAX;

class FrameSource {
public:
    // What a source made of a frame the sensor asked for.
    enum class Filled : uint8_t {
        none,     // nothing: the stream gets no frame this time (a recording at its end)
        frame,    // the frame, in the buffer
        failure,  // no frame but a fetch that fails: the stream's event is set, and its next
                  // fetch returns failedFetch's status
    };

    // The frames of one tick, numbered and time-stamped by the sensor.
    struct Tick {
        struct Image {
            Stream stream;
            uint32_t frameNumber;
            // The stream's back buffer, `bufferBytes` long; a source may make it longer, never
            // shorter.
            std::vector<uint8_t>* buffer;
            size_t bufferBytes;
            Filled filled;
            // The camera stream opened as infrared (16-bit words) in place of colour.
            bool infrared = false;
        };
        // How the sensor saw the scene at this tick, the same for all its frames.
        Viewpoint viewpoint;
        uint32_t open = 0;  // the streams open (started), whether or not they get a frame
        uint32_t lost = 0;  // image streams whose frame is lost: the caller holds every buffer
        Image images[2] = {};
        uint32_t imageCount = 0;
        runtime::SkeletonFrame* skeleton = nullptr;  // null: no skeleton frame this tick
        Filled skeletonFilled = Filled::none;
    };

    // When the producer thread makes frames next.
    struct Due {
        uint32_t streams;  // the streams due now
        // If that made no frame: how long to wait before asking again, 0 for not at all, or
        // WAIT_FOR_CHANGE for until the sensor changes (a stream opened, a frame fetched).
        uint32_t waitMilliseconds;
    };
    static constexpr uint32_t WAIT_FOR_CHANGE = UINT32_MAX;

    virtual ~FrameSource() = default;

    // The status of a set-up call, `setting` being what the settings say. Runs under the
    // state lock for the stream opens and enableSkeletonTracking, under none for the others.
    virtual runtime::Status setupStatus(SetupCall call, runtime::Status setting) = 0;

    // Which streams get a frame now: `started` the streams started, `withRoom` those with a
    // free frame buffer, `now` microseconds of the monotonic clock. The producer thread alone
    // calls it, so a source's clock is its own; the first call starts it. None.
    virtual Due due(uint32_t started, uint32_t withRoom, uint64_t nowMicroseconds) = 0;

    // Fills a tick's frames: each image into its buffer, the skeleton frame in place (all but
    // its number and time stamp, which a source may also replace). Render.
    virtual void fill(Tick& tick) = 0;

    // The frame filled last for `stream` is now pending: an image in `slot` of the stream, the
    // skeleton frame in slot 0; a failure has NO_SLOT. State (and render).
    virtual void published(Stream stream, uint32_t slot) = 0;

    // A fetch that fails because of what the source published (a failure), once. State.
    virtual std::optional<runtime::Status> failedFetch(Stream stream) = 0;

    // The pending frame in `slot` goes out; for an image stream, `image` is filled in as the
    // sensor numbered the frame, and the source may change it. Returns the fetch's status.
    // State.
    virtual runtime::Status fetched(Stream stream, uint32_t slot, runtime::ImageFrame* image) = 0;

    // lockFrame on a frame the caller holds, `pixels` its slot's buffer, of `bytesPerPixel`
    // bytes a pixel as its stream was opened; `dice` draws the sensor's random faults. State.
    virtual runtime::Status lock(Stream stream, uint32_t slot, uint32_t bytesPerPixel,
                                 std::vector<uint8_t>& pixels, FaultDice& dice,
                                 runtime::LockedFrame& out) = 0;

    // mapDepthToColorCoordinates for a 640 × 480 depth frame (the arguments checked): one
    // (x, y) pair a pixel into `out`. None, because mapping is a whole frame's work: a source
    // takes `stateLock`, the sensor's state lock, for what it guards: `dice` and `depthFrames`
    // (which depth frames the caller holds).
    virtual runtime::Status map(os::Mutex& stateLock, FaultDice& dice,
                                const FrameQueue& depthFrames, const uint16_t* depthWords,
                                int32_t* out) = 0;

    // smoothSkeletonFrame on a frame the caller passes. State.
    virtual runtime::Status smooth(runtime::SkeletonFrame& frame) = 0;

    // A control's answer, or none for the sensor's own model (the motor, near mode, the
    // accelerometer) to give it; a tilt answered here moves no motor. The scene leaves every
    // control to the model. (Changing the tracking flags is enableSkeletonTracking again,
    // whose status setupStatus decides.) None.
    virtual std::optional<ControlAnswer> control(ControlCall) { return std::nullopt; }
};

}  // namespace torvexa::simulator

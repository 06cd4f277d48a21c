// One simulated sensor object, as createSensorByIndex hands it out. Everything a sensor has
// (its settings, streams, frames, events and producer thread) lives here, per object.
//
// Locking: `stateLock_` guards every field that the caller's threads and the producer share
// and is held for short steps only; events are set and reset under it, so an event is set
// exactly while its stream has a frame pending. `renderLock_` serialises whole ticks (the
// producer's and simulatorDeliver's) and guards the back buffers they draw into without
// holding `stateLock_`. Order: renderLock_ before stateLock_; the call log's lock is taken
// last and alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Faults.h"
#include "FrameFormat.h"
#include "FrameQueue.h"
#include "FrameSource.h"
#include "KinectRuntime.h"
#include "Settings.h"
#include "Statuses.h"
#include "platform/Platform.h"

namespace torvexa::simulator {

// How long the caller took over its frames, from the event that announced a frame to the
// hand-back of that frame (releaseImageFrame; for skeleton frames smoothSkeletonFrame, the
// caller's last call on it): the newest LATENCY_SAMPLES, in microseconds.
class LatencyLog {
public:
    static constexpr uint32_t LATENCY_SAMPLES = 4096;

    void add(uint64_t microseconds) {
        samples_[next_] =
            microseconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(microseconds);
        next_ = (next_ + 1) % LATENCY_SAMPLES;
        if (count_ < LATENCY_SAMPLES) ++count_;
    }
    // Copies up to `capacity` samples, oldest first, and forgets them all; returns how many.
    uint32_t take(uint32_t* out, uint32_t capacity) {
        const uint32_t copied = count_ < capacity ? count_ : capacity;
        const uint32_t first = (next_ + LATENCY_SAMPLES - count_) % LATENCY_SAMPLES;
        for (uint32_t i = 0; i < copied; ++i)
            out[i] = samples_[(first + i) % LATENCY_SAMPLES];
        count_ = 0;
        return copied;
    }

private:
    uint32_t samples_[LATENCY_SAMPLES] = {};
    uint32_t next_ = 0;
    uint32_t count_ = 0;
};

class SimulatedSensor;
struct ImageStream;

// One image of a stream; its address is the frame buffer handed out with the frame. It
// belongs to the sensor and lives as long as it, so addRef and release are no-ops.
class FrameSlot final : public runtime::FrameBuffer {
public:
    // Slot `index` of the stream's queue. `bytes` is at least the frame; past the frame the
    // buffer holds PAD_BYTE.
    FrameSlot(SimulatedSensor& owner, ImageStream& stream, uint32_t index, size_t bytes);

    runtime::Status RUNTIME_CALL queryInterface(const void* iid, void** out) override;
    uint32_t RUNTIME_CALL addRef() override;
    uint32_t RUNTIME_CALL release() override;
    int32_t RUNTIME_CALL bufferLength() override;
    int32_t RUNTIME_CALL pitch() override;
    runtime::Status RUNTIME_CALL lockFrame(uint32_t level, runtime::LockedFrame* out,
                                           runtime::RECT* rect, uint32_t flags) override;
    runtime::Status RUNTIME_CALL levelDescription(uint32_t level, void* out) override;
    runtime::Status RUNTIME_CALL unlockFrame(uint32_t level) override;

    const ImageStream& stream() const { return stream_; }

    const uint32_t index;
    // Guarded by the owner's state lock. The pixels are read by the caller without the lock
    // while the slot is fetched; the producer only replaces them in a slot that is not.
    int64_t timeStamp = 0;
    uint64_t readyMicroseconds = 0;  // when its event was set
    std::vector<uint8_t> pixels;
    // The frame number it went out with last, which its source may have given it.
    uint32_t handedOutNumber = 0;

private:
    SimulatedSensor& owner_;
    ImageStream& stream_;
};

struct ImageStream {
    ImageStream(Stream kind, const char* name, int32_t imageType, uint32_t bytesPerPixel,
                uint32_t initializeFlag, const ImageFaults& faults, size_t bufferBytes)
        : kind(kind),
          name(name),
          imageType(imageType),
          bytesPerPixel(bytesPerPixel),
          initializeFlag(initializeFlag),
          faults(faults),
          bufferBytes(bufferBytes) {}
    ImageStream(const ImageStream&) = delete;
    ImageStream& operator=(const ImageStream&) = delete;

    const Stream kind;
    const char* const name;  // as the call log shows it
    const int32_t imageType;
    const uint32_t bytesPerPixel;
    const uint32_t initializeFlag;  // the initialize flag this stream needs
    const ImageFaults& faults;      // the sensor's settings for this stream
    const size_t bufferBytes;       // of each frame buffer: the frame and maybe more

    bool open = false;
    uint32_t epoch = 0;  // counts opens: a tick planned before a re-open must not publish
    uint32_t frameFlags = 0;
    runtime::Handle event = nullptr;
    // Slots only ever grow, so that a frame buffer handed out stays a valid object for the
    // sensor's whole life; the first queue.frameLimit() are in use, slot i is queue slot i.
    std::vector<std::unique_ptr<FrameSlot>> slots;
    FrameQueue queue;                 // guarded by stateLock_
    LatencyLog latencies;             // guarded by stateLock_
    std::vector<uint8_t> backBuffer;  // guarded by renderLock_

    size_t frameBytes() const { return size_t{FRAME_PIXELS} * bytesPerPixel; }
    int32_t rowBytes() const { return static_cast<int32_t>(FRAME_WIDTH * bytesPerPixel); }
};

struct SkeletonStream {
    bool enabled = false;
    uint32_t epoch = 0;
    uint32_t flags = 0;
    runtime::Handle event = nullptr;
    // The runtime keeps only the newest skeleton frame: a new one replaces one not fetched.
    bool pending = false;
    uint32_t lastFrameNumber = 0;
    runtime::SkeletonFrame frame{};
    runtime::SkeletonFrame backFrame{};  // guarded by renderLock_
    uint64_t readyMicroseconds = 0;      // when the pending frame's event was set
    uint64_t fetchedMicroseconds = 0;    // the same for the frame fetched last, until smoothed
    LatencyLog latencies;
};

class SimulatedSensor final : public runtime::Sensor {
public:
    // May throw std::bad_alloc; the caller (createSensorByIndex) catches it.
    SimulatedSensor(int32_t index, const Settings& settings, std::unique_ptr<FrameSource> source);
    ~SimulatedSensor();
    SimulatedSensor(const SimulatedSensor&) = delete;
    SimulatedSensor& operator=(const SimulatedSensor&) = delete;

    int32_t index() const { return index_; }

    // simulatorDeliver: one frame on each started stream among `streams`. False if the
    // sensor has no stream started.
    bool deliver(uint32_t streams);
    // simulatorLatencies: the samples of one stream (SIMULATOR_STREAM_*), taken.
    uint32_t takeLatencies(uint32_t stream, uint32_t* out, uint32_t capacity);

    runtime::Status RUNTIME_CALL queryInterface(const void* iid, void** out) override;
    uint32_t RUNTIME_CALL addRef() override;
    uint32_t RUNTIME_CALL release() override;
    runtime::Status RUNTIME_CALL initialize(uint32_t flags) override;
    void RUNTIME_CALL shutdown() override;
    runtime::Status RUNTIME_CALL setFrameEndEvent(runtime::Handle event, uint32_t flags) override;
    runtime::Status RUNTIME_CALL openImageStream(int32_t imageType, int32_t resolution,
                                                 uint32_t frameFlags, uint32_t frameLimit,
                                                 runtime::Handle nextFrameEvent,
                                                 runtime::Handle* outStream) override;
    runtime::Status RUNTIME_CALL setStreamFrameFlags(runtime::Handle stream,
                                                     uint32_t flags) override;
    runtime::Status RUNTIME_CALL getStreamFrameFlags(runtime::Handle stream,
                                                     uint32_t* flags) override;
    runtime::Status RUNTIME_CALL getNextImageFrame(runtime::Handle stream, uint32_t waitMs,
                                                   runtime::ImageFrame* out) override;
    runtime::Status RUNTIME_CALL releaseImageFrame(runtime::Handle stream,
                                                   runtime::ImageFrame* frame) override;
    runtime::Status RUNTIME_CALL colorPositionOfDepthPixel(int32_t x, int32_t y, uint16_t depth,
                                                           int32_t* outX, int32_t* outY) override;
    runtime::Status RUNTIME_CALL colorPositionOfDepthPixelAt(int32_t colorResolution,
                                                             const void* viewArea, int32_t x,
                                                             int32_t y, uint16_t depth,
                                                             int32_t* outX, int32_t* outY) override;
    runtime::Status RUNTIME_CALL mapDepthToColorCoordinates(
        int32_t colorResolution, int32_t depthResolution, uint32_t depthCount, uint16_t* depthWords,
        uint32_t coordinateCount, int32_t* outCoordinates) override;
    runtime::Status RUNTIME_CALL setTiltAngle(int32_t degrees) override;
    runtime::Status RUNTIME_CALL getTiltAngle(int32_t* degrees) override;
    runtime::Status RUNTIME_CALL enableSkeletonTracking(runtime::Handle nextFrameEvent,
                                                        uint32_t flags) override;
    runtime::Status RUNTIME_CALL disableSkeletonTracking() override;
    runtime::Status RUNTIME_CALL setTrackedSkeletons(uint32_t* trackingIds) override;
    runtime::Status RUNTIME_CALL getNextSkeletonFrame(uint32_t waitMs,
                                                      runtime::SkeletonFrame* out) override;
    runtime::Status RUNTIME_CALL smoothSkeletonFrame(runtime::SkeletonFrame* frame,
                                                     const void* parameters) override;
    runtime::Status RUNTIME_CALL audioSource(void** out) override;
    int32_t RUNTIME_CALL instanceIndex() override;
    const wchar_t* RUNTIME_CALL connectionId() override;
    const wchar_t* RUNTIME_CALL uniqueId() override;
    const wchar_t* RUNTIME_CALL audioArrayId() override;
    runtime::Status RUNTIME_CALL getStatus() override;
    uint32_t RUNTIME_CALL initializationFlags() override;

private:
    friend class FrameSlot;

    // The frame buffer's operations, under the sensor's lock.
    runtime::Status lockSlot(FrameSlot& slot, uint32_t level, runtime::LockedFrame* out,
                             runtime::RECT* rect, uint32_t flags);
    runtime::Status unlockSlot(FrameSlot& slot, uint32_t level);
    static void producerMain(void* sensor);
    void produce();
    // Makes one frame ready on each open stream among `streams`, as the source fills it, and
    // sets their events. False when nothing was made ready.
    bool tick(uint32_t streams);

    // Under stateLock_ from here on.
    ImageStream* streamOf(runtime::Handle handle);
    const char* streamName(runtime::Handle handle);
    uint32_t startedStreams() const;
    uint32_t streamsWithRoom() const;
    int64_t timeStampOf(uint32_t frameNumber) const;
    bool startProducer();
    // Waits (unlocking stateLock_) until ready() or waitMs have passed; 0 does not wait.
    template <typename Ready>
    void waitUntil(Ready ready, uint32_t waitMs);
    runtime::Status openStream(ImageStream& stream, uint32_t frameFlags, uint32_t frameLimit,
                               runtime::Handle event);
    void closeStreams();

    const int32_t index_;
    const Settings settings_;
    const std::unique_ptr<FrameSource> source_;
    std::atomic<uint32_t> references_{1};
    // faults=random: the calls' draws, in call order; guarded by stateLock_.
    FaultDice dice_;

    platform::Mutex renderLock_;
    platform::Mutex stateLock_;
    // Signalled on every change a waiter may care about: a frame made ready, a frame
    // fetched or released (room for the producer), a stream opened, the object stopping.
    platform::Condition changed_;

    bool initialized_ = false;
    uint32_t initializeFlags_ = 0;
    uint64_t startMicroseconds_ = 0;
    ImageStream depth_;
    ImageStream color_;
    SkeletonStream skeleton_;
    bool stopping_ = false;
    platform::Thread producer_;
};

}  // namespace torvexa::simulator

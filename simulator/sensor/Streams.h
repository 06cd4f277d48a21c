// What a simulated sensor keeps of each stream: an image stream's frame buffers ("slots"),
// queue, event and back buffer, the skeleton stream's pending frame, and the latencies of
// both. The sensor's state lock guards every field that changes, unless it says otherwise
// (SimulatedSensor.h has the locks).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FrameFormat.h"
#include "FrameQueue.h"
#include "FrameSource.h"
#include "KinectRuntime.h"
#include "Settings.h"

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
    // The camera stream is opened as colour or as infrared: these three change (under the
    // state lock) when it opens. The frame buffers' calls read the name and the pixel size
    // without the lock, hence atomics.
    std::atomic<const char*> name;  // as the call log shows it
    int32_t imageType;
    std::atomic<uint32_t> bytesPerPixel;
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
    FrameQueue queue;
    LatencyLog latencies;
    std::vector<uint8_t> backBuffer;  // guarded by renderLock_

    size_t frameBytes() const { return size_t{FRAME_PIXELS} * bytesPerPixel; }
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

}  // namespace torvexa::simulator

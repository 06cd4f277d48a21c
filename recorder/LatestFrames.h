// What the companion keeps of the frames the library receives, for Java to read whole: the
// latest depth frame (its words and, once the library has mapped it, its colour coordinates),
// colour frame and skeleton frame as smoothed. A kind is kept only from the first time a
// reader asks for it, so that a program that never asks pays nothing.
//
// The runtime's calling thread fills a second copy and swaps it in front in one short
// exclusive step; readers copy the front under a shared lock, so no reader ever sees two
// frames mixed and the calling thread never waits longer than one reader's copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "KinectRuntime.h"
#include "Threads.h"

namespace torvexa::recorder {

// The image size the library works with: what is kept, and what readers get.
constexpr size_t KEPT_PIXELS = 640 * 480;
constexpr size_t KEPT_DEPTH_BYTES = KEPT_PIXELS * 2;
constexpr size_t KEPT_COLOR_BYTES = KEPT_PIXELS * 4;
constexpr size_t KEPT_MAPPING_WORDS = KEPT_PIXELS * 2;  // a colour x and y per depth pixel

// The frame a reader got: the runtime's number and time stamp, and the count of frames of
// its kind kept so far, which tells it from the one the reader had already (the runtime's
// numbers start again when the camera stream is reopened).
struct FrameStamp {
    uint32_t number = 0;
    int64_t timeStamp = 0;
    uint32_t kept = 0;  // 1 for the first frame kept
};

// One kind of frame: two copies, the front one whole. `extra` holds a second part that comes
// in a later call (a depth frame's mapping).
class KeptFrame {
public:
    KeptFrame(size_t bytes, size_t extraBytes) : bytes_(bytes), extraBytes_(extraBytes) {}

    struct Copy {
        const uint8_t* bytes;
        const uint8_t* extra;  // null when the frame has none
        FrameStamp stamp;
    };

    // The runtime's calling thread. begin() starts a frame (forgetting one begun and not yet
    // published), add() puts in its extra part if `number` is still the frame begun, publish()
    // swaps it in front.
    void begin(uint32_t number, int64_t timeStamp, const uint8_t* bytes);
    void add(uint32_t number, const uint8_t* extra);
    void publish();

    // Any thread: hands `read` the front copy (under the shared lock) unless there is none, or
    // it is the frame the reader has, kept as `last` (FrameStamp::kept), and `haveLast`. True
    // when `read` was called.
    template <typename Read>
    bool read(bool haveLast, uint32_t last, Read read) {
        os::SharedGuard guard(frontLock_);
        if (front_ < 0) return false;
        const Buffer& front = buffers_[front_];
        if (haveLast && front.stamp.kept == last) return false;
        read(Copy{front.bytes.data(), front.hasExtra ? front.extra.data() : nullptr, front.stamp});
        return true;
    }

private:
    struct Buffer {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> extra;
        bool hasExtra = false;
        FrameStamp stamp;
    };

    // With writing_ held: the copy that is not in front, made the first time; null without the
    // memory for it.
    Buffer* back();

    const size_t bytes_;
    const size_t extraBytes_;
    os::Mutex writing_;  // one filler at a time
    bool filling_ = false;
    uint32_t kept_ = 0;  // frames published
    os::SharedLock frontLock_;
    Buffer buffers_[2];
    int front_ = -1;  // none yet
};

class LatestFrames {
public:
    enum class Kind : uint8_t { depth, mapping, color, skeleton, COUNT };

    static LatestFrames& instance();
    LatestFrames() = default;  // the runtime has one (instance()); tests make their own

    // Readers ask for a kind before they read it; from then on it is kept.
    void want(Kind kind) { wanted_[static_cast<int>(kind)].store(true, std::memory_order_relaxed); }
    bool wanted(Kind kind) const {
        return wanted_[static_cast<int>(kind)].load(std::memory_order_relaxed);
    }

    // The runtime's calling thread, as the calls go by. A locked depth frame is published when
    // it is unlocked, with the mapping asked for while it was locked; an image smaller than
    // the library's 640 × 480 is not kept.
    void depthLocked(const runtime::ImageFrame& frame, const runtime::LockedFrame& locked);
    void depthMapped(uint32_t frameNumber, const int32_t* coordinates, uint32_t count);
    void depthUnlocked();
    void colorLocked(const runtime::ImageFrame& frame, const runtime::LockedFrame& locked);
    void skeletonSmoothed(const runtime::SkeletonFrame& frame);

    KeptFrame depth{KEPT_DEPTH_BYTES, KEPT_MAPPING_WORDS * 4};
    KeptFrame color{KEPT_COLOR_BYTES, 0};
    KeptFrame skeleton{sizeof(runtime::SkeletonFrame), 0};

private:
    std::atomic<bool> wanted_[static_cast<int>(Kind::COUNT)] = {};
};

}  // namespace torvexa::recorder

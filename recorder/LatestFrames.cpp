/*
 * Drives each wanted frame through a KeptFrame: begin() copies it into the back buffer, add() may
 * attach a second part, and publish() makes it the front. Colour and skeleton frames begin and
 * publish within one call, while a depth frame stays open from lock to unlock. Each step takes
 * writing_ anew, so filling_ carries the state between them.
 */
#include "LatestFrames.h"

#include <cstring>
#include <new>

namespace torvexa::recorder {

KeptFrame::Buffer* KeptFrame::back() {
    // front_ starts at -1, so the first frame fills copy 0, the next copy 1, then 0 again.
    Buffer& buffer = buffers_[front_ == 0 ? 1 : 0];
    if (buffer.bytes.size() != bytes_) {
        // Made the first time a kind is kept: without the memory, the frame is not kept.
        try {
            buffer.bytes.resize(bytes_);
            buffer.extra.resize(extraBytes_);
        } catch (const std::bad_alloc&) {
            // Both are emptied so that the size check above fails next time and allocation is
            // retried; otherwise add() could copy into a missing extra.
            buffer.bytes.clear();
            buffer.extra.clear();
            return nullptr;
        }
    }
    return &buffer;
}

void KeptFrame::begin(uint32_t number, int64_t timeStamp, const uint8_t* bytes) {
    os::Guard guard(writing_);
    Buffer* buffer = back();
    filling_ = buffer != nullptr;
    if (buffer == nullptr) return;
    std::memcpy(buffer->bytes.data(), bytes, bytes_);
    buffer->hasExtra = false;
    buffer->stamp = FrameStamp{number, timeStamp};
}

void KeptFrame::add(uint32_t number, const uint8_t* extra) {
    os::Guard guard(writing_);
    if (!filling_) return;
    Buffer* buffer = back();
    if (buffer == nullptr || buffer->stamp.number != number) return;
    std::memcpy(buffer->extra.data(), extra, extraBytes_);
    buffer->hasExtra = true;
}

void KeptFrame::publish() {
    os::Guard guard(writing_);
    if (!filling_) return;
    filling_ = false;
    back()->stamp.kept = ++kept_;
    // Waits out readers still copying the old front, which the next begin() overwrites without
    // this lock.
    os::ExclusiveGuard swap(frontLock_);
    front_ = front_ == 0 ? 1 : 0;
}

namespace {

// Whether a lock handed out at least the library's whole image of `bytes`.
bool wholeImage(const runtime::LockedFrame& locked, size_t bytes) {
    // The sign is checked before the cast: -1 would become a huge size and pass.
    return locked.bits != nullptr && locked.size >= 0 && static_cast<size_t>(locked.size) >= bytes;
}

}  // namespace

LatestFrames& LatestFrames::instance() {
    static auto* frames = new LatestFrames;  // never destroyed: runtime calls may still come
    return *frames;
}

void LatestFrames::depthLocked(const runtime::ImageFrame& frame,
                               const runtime::LockedFrame& locked) {
    if (!wanted(Kind::depth) || !wholeImage(locked, KEPT_DEPTH_BYTES)) return;
    depth.begin(frame.frameNumber, frame.timeStamp, static_cast<const uint8_t*>(locked.bits));
}

void LatestFrames::depthMapped(uint32_t frameNumber, const int32_t* coordinates,
                               uint32_t count) {
    // Counts values, not pixels: 640 × 480 × 2 = 614400. Without depth wanted too, no frame is
    // begun and add() ignores the mapping.
    if (!wanted(Kind::mapping) || coordinates == nullptr || count < KEPT_MAPPING_WORDS) return;
    depth.add(frameNumber, reinterpret_cast<const uint8_t*>(coordinates));
}

// Needs no wanted() check: with no frame begun, publish() returns early.
void LatestFrames::depthUnlocked() { depth.publish(); }

void LatestFrames::colorLocked(const runtime::ImageFrame& frame,
                               const runtime::LockedFrame& locked) {
    if (!wanted(Kind::color) || !wholeImage(locked, KEPT_COLOR_BYTES)) return;
    color.begin(frame.frameNumber, frame.timeStamp, static_cast<const uint8_t*>(locked.bits));
    color.publish();
}

void LatestFrames::skeletonSmoothed(const runtime::SkeletonFrame& frame) {
    if (!wanted(Kind::skeleton)) return;
    skeleton.begin(frame.frameNumber, frame.timeStamp, reinterpret_cast<const uint8_t*>(&frame));
    skeleton.publish();
}

}  // namespace torvexa::recorder

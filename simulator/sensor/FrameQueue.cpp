#include "FrameQueue.h"

namespace torvexa::simulator {

void FrameQueue::reset(uint32_t frameLimit, uint32_t lastFrameNumber) {
    frameLimit_ = frameLimit < FRAME_LIMIT_MAXIMUM ? frameLimit : FRAME_LIMIT_MAXIMUM;
    lastFrameNumber_ = lastFrameNumber;
    // Every slot, not only the first frameLimit: a slot past a smaller new limit may still be
    // fetched from before, and a frame of the old stream must not lock.
    for (uint32_t slot = 0; slot < FRAME_LIMIT_MAXIMUM; ++slot) {
        states_[slot] = State::free;
        numbers_[slot] = 0;
    }
    pendingCount_ = 0;
}

void FrameQueue::dropPending() {
    for (uint32_t i = 0; i < pendingCount_; ++i)
        states_[pending_[i]] = State::free;
    pendingCount_ = 0;
}

FrameQueue::Plan FrameQueue::plan() {
    const uint32_t number = ++lastFrameNumber_;
    return {number, count(State::fetched) >= frameLimit_};
}

FrameQueue::Published FrameQueue::publish(uint32_t frameNumber) {
    Published published{false, 0, 0};
    uint32_t slot = frameLimit_;
    for (uint32_t i = 0; i < frameLimit_; ++i) {
        if (states_[i] == State::free) {
            slot = i;
            break;
        }
    }
    if (slot == frameLimit_) {
        // Planned while a slot was free or pending; the caller may have fetched every frame
        // since, and then there is nothing to replace.
        if (pendingCount_ == 0) return published;
        slot = pending_[0];
        published.droppedFrame = numbers_[slot];
        for (uint32_t i = 1; i < pendingCount_; ++i)
            pending_[i - 1] = pending_[i];
        --pendingCount_;
    }
    states_[slot] = State::pending;
    numbers_[slot] = frameNumber;
    pending_[pendingCount_++] = slot;
    published.ready = true;
    published.slot = slot;
    return published;
}

FrameQueue::Fetched FrameQueue::fetch() {
    if (pendingCount_ == 0) return {false, 0, 0, false};
    const uint32_t slot = pending_[0];
    for (uint32_t i = 1; i < pendingCount_; ++i)
        pending_[i - 1] = pending_[i];
    --pendingCount_;
    states_[slot] = State::fetched;
    return {true, slot, numbers_[slot], pendingCount_ == 0};
}

bool FrameQueue::release(uint32_t slot, uint32_t frameNumber) {
    if (slot >= frameLimit_ || states_[slot] != State::fetched || numbers_[slot] != frameNumber) {
        return false;
    }
    states_[slot] = State::free;
    return true;
}

bool FrameQueue::hasRoom() const { return count(State::free) != 0; }

uint32_t FrameQueue::count(State state) const {
    uint32_t n = 0;
    for (uint32_t slot = 0; slot < frameLimit_; ++slot) {
        if (states_[slot] == state) ++n;
    }
    return n;
}

}  // namespace torvexa::simulator

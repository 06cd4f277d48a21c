// The frames of one image stream: which of its frame buffers ("slots") are free, pending (made
// ready and not yet fetched) or fetched (held by the caller), the order the pending ones were
// made in, and the frame numbers. Only the bookkeeping: the sensor keeps the pixels, holds
// its lock around every call, and sets or resets the stream's event as the answers say. It
// never allocates, so the producer thread cannot throw while making a frame ready.
//
// The rules are the runtime's: at most `frameLimit` frames are held, pending and fetched
// together. A new frame takes a free slot; with none free it replaces the oldest pending
// frame, as a sensor drops frames the application is too slow for; with every slot fetched
// it is skipped. A skipped frame still uses up its number, as on a sensor that drops frames.
#pragma once

#include <cstdint>

namespace torvexa::simulator {

// The runtime's limit on frames held per stream.
constexpr uint32_t FRAME_LIMIT_MAXIMUM = 4;

class FrameQueue {
public:
    enum class State : uint8_t { free, pending, fetched };

    // The stream (re)opened: `frameLimit` slots (1 to FRAME_LIMIT_MAXIMUM) in use, every slot
    // free, frame numbers from `lastFrameNumber` + 1 (from 1 on an open).
    void reset(uint32_t frameLimit, uint32_t lastFrameNumber = 0);
    // The stream closed: no frame is pending any more. Fetched frames stay fetched, so the
    // caller can still lock what it holds; only a reset frees them.
    void dropPending();

    struct Plan {
        uint32_t frameNumber;
        bool skipped;  // every slot is fetched: the frame is not made at all
    };
    // Numbers the next frame, before it is drawn.
    Plan plan();

    struct Published {
        bool ready;     // false: nothing pending to replace and no slot free, the frame is lost
        uint32_t slot;  // where the frame now is, pending; its pixels go there
        uint32_t droppedFrame;  // the pending frame it replaced, 0 for none
    };
    // Makes a planned frame pending. The stream's event must then be set.
    Published publish(uint32_t frameNumber);

    struct Fetched {
        bool fetched;  // false: nothing was pending
        uint32_t slot;
        uint32_t frameNumber;
        bool becameEmpty;  // it was the last pending frame: the stream's event must be reset
    };
    // Hands out the oldest pending frame.
    Fetched fetch();

    // The caller gives back a fetched frame. False, changing nothing, unless `slot` holds a
    // fetched frame with this number: a stale copy of a frame whose slot has since been
    // fetched again must not release the newer frame.
    bool release(uint32_t slot, uint32_t frameNumber);

    uint32_t frameLimit() const { return frameLimit_; }
    uint32_t lastFrameNumber() const { return lastFrameNumber_; }
    State state(uint32_t slot) const { return states_[slot]; }
    uint32_t frameNumber(uint32_t slot) const { return numbers_[slot]; }
    bool hasPending() const { return pendingCount_ != 0; }
    // Fewer than frameLimit frames held: a frame made now takes a free slot.
    bool hasRoom() const;

private:
    uint32_t count(State state) const;

    uint32_t frameLimit_ = 0;
    uint32_t lastFrameNumber_ = 0;
    State states_[FRAME_LIMIT_MAXIMUM] = {};
    uint32_t numbers_[FRAME_LIMIT_MAXIMUM] = {};
    uint32_t pending_[FRAME_LIMIT_MAXIMUM] = {};  // slots, oldest first
    uint32_t pendingCount_ = 0;
};

}  // namespace torvexa::simulator

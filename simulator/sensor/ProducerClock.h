// When the producer thread makes its next frame at a frame rate. Tick n is due at
// origin + n × 1,000,000 / rate microseconds: times on a fixed grid from the start, so the rate
// does not drift with the time each tick takes or with the rounding of one frame time. A tick
// made late does not move the grid, so the next ones come early until it is caught up; but
// after a stall of more than a second (a debugger, a suspended machine) the grid starts again
// from the late tick rather than catch up with a burst of frames.
//
// Pure: the time comes in from the caller (microseconds of a monotonic clock), so the
// arithmetic can be tested without a thread or a clock. The modes without a rate (as fast as
// possible, manual) have no clock.
#pragma once

#include <cstdint>

namespace torvexa::simulator {

class ProducerClock {
public:
    // `framesPerSecond` from 1 to FRAME_RATE_MAXIMUM; the grid starts at `originMicroseconds`,
    // so the first tick is due one frame time later.
    ProducerClock(int32_t framesPerSecond, uint64_t originMicroseconds);

    // When the next tick is due.
    uint64_t nextDue() const;
    // True if a tick is due at `now`; the clock then counts it and moves on to the next one.
    bool tick(uint64_t nowMicroseconds);
    // The wait until the next tick, in whole milliseconds rounded up (0 when it is due): a
    // wait that wakes early would only wait again.
    uint32_t millisecondsUntilDue(uint64_t nowMicroseconds) const;

private:
    uint32_t framesPerSecond_;
    uint64_t origin_;
    uint64_t ticks_ = 0;  // made since the origin
};

}  // namespace torvexa::simulator

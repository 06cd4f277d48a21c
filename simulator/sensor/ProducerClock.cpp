#include "ProducerClock.h"

namespace torvexa::simulator {

namespace {

constexpr uint64_t MICROSECONDS_PER_SECOND = 1000000;
// Later than this, a tick starts a new grid instead of being caught up with.
constexpr uint64_t LONGEST_CATCH_UP_MICROSECONDS = MICROSECONDS_PER_SECOND;

}  // namespace

ProducerClock::ProducerClock(int32_t framesPerSecond, uint64_t originMicroseconds)
    : framesPerSecond_(framesPerSecond < 1 ? 1u : static_cast<uint32_t>(framesPerSecond)),
      origin_(originMicroseconds) {}

uint64_t ProducerClock::nextDue() const {
    // From the origin each time, not by adding a rounded frame time, so that no error adds up.
    return origin_ + (ticks_ + 1) * MICROSECONDS_PER_SECOND / framesPerSecond_;
}

bool ProducerClock::tick(uint64_t nowMicroseconds) {
    const uint64_t due = nextDue();
    if (nowMicroseconds < due) return false;
    ++ticks_;
    if (nowMicroseconds - due > LONGEST_CATCH_UP_MICROSECONDS) {
        origin_ = nowMicroseconds;
        ticks_ = 0;
    }
    return true;
}

uint32_t ProducerClock::millisecondsUntilDue(uint64_t nowMicroseconds) const {
    const uint64_t due = nextDue();
    if (nowMicroseconds >= due) return 0;
    // At most one frame time away, a second at the slowest rate.
    return static_cast<uint32_t>((due - nowMicroseconds + 999) / 1000);
}

}  // namespace torvexa::simulator

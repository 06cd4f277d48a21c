// The producer's clock with the time handed in: when ticks are due, how long the producer
// waits, the fixed grid that keeps the rate from drifting, catching up after a short delay and
// a new grid after a stall of more than a second. The due times below are worked out by hand
// from "tick n is due n/rate seconds after the origin, rounded down to a microsecond".
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ProducerClock.h"

namespace torvexa::simulator {
namespace {

struct Step {
    uint64_t now;
    uint32_t waitMs;   // millisecondsUntilDue(now), asked before the tick as the producer does
    bool due;          // tick(now)
    uint64_t nextDue;  // afterwards
};

struct Case {
    const char* name;
    int32_t rate;
    uint64_t origin;
    uint64_t firstDue;
    std::vector<Step> steps;
};

const Case CASES[] = {
    {"30 a second: a tick each 33,333.3 us, on a grid from the origin",
     30,
     5000000,
     5033333,
     {
         {5000000, 34, false, 5033333},  // 33,333 us away: rounded up to 34 ms
         {5033000, 1, false, 5033333},   // 333 us away
         {5033332, 1, false, 5033333},   // 1 us away
         {5033333, 0, true, 5066666},
         {5033333, 34, false, 5066666},  // one tick per due time
         {5066700, 0, true, 5100000},
         {5100000, 0, true, 5133333},
     }},
    {"a late tick does not move the grid: the next ones come early until caught up",
     30,
     0,
     33333,
     {
         {90000, 0, true, 66666},   // 56.7 ms late
         {90000, 0, true, 100000},  // at once: tick 2 was due too
         {90000, 10, false, 100000},
         {100000, 0, true, 133333},
     }},
    {"late by exactly a second: still caught up with",
     30,
     10000000,
     10033333,
     {
         {10033333, 0, true, 10066666},
         {11066666, 0, true, 10100000},
         {11066666, 0, true, 10133333},
     }},
    {"late by more than a second: a new grid from the late tick",
     30,
     10000000,
     10033333,
     {
         {10033333, 0, true, 10066666},
         {11066667, 0, true, 11100000},  // 1 s and 1 us late
         {11066667, 34, false, 11100000},
         {11100000, 0, true, 11133333},
         {11133333, 0, true, 11166667},  // 11,066,667 + 3 × 33,333.3
     }},
    {"1 a second",
     1,
     0,
     1000000,
     {
         {0, 1000, false, 1000000},
         {999001, 1, false, 1000000},
         {1000000, 0, true, 2000000},
         {3000000, 0, true, 3000000},  // a second late: caught up
         {3000000, 0, true, 4000000},
     }},
    {"1000 a second",
     1000,
     0,
     1000,
     {
         {0, 1, false, 1000},
         {1000, 0, true, 2000},
         {1999, 1, false, 2000},
         {2500, 0, true, 3000},
         {2500, 1, false, 3000},
     }},
    {"7 a second: the rounding of one frame time does not add up",
     7,
     0,
     142857,
     {
         {142857, 0, true, 285714},
         {285714, 0, true, 428571},
         {428571, 0, true, 571428},
         {571428, 0, true, 714285},
         {714285, 0, true, 857142},
         {857142, 0, true, 1000000},  // not 7 × 142,857 = 999,999
         {1000000, 0, true, 1142857},
     }},
};

TEST(ProducerClock, TicksOnAFixedGridFromTheOrigin) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        ProducerClock clock(c.rate, c.origin);
        EXPECT_EQ(c.firstDue, clock.nextDue());
        for (const Step& step : c.steps) {
            SCOPED_TRACE(::testing::Message() << "at " << step.now);
            EXPECT_EQ(step.waitMs, clock.millisecondsUntilDue(step.now));
            EXPECT_EQ(step.due, clock.tick(step.now));
            EXPECT_EQ(step.nextDue, clock.nextDue());
        }
    }
}

// A producer that wakes every `pollMicroseconds` and ticks while a tick is due makes `rate`
// frames a second, however coarse its waking: the rate the settings ask for is the rate seen.
TEST(ProducerClock, MakesTheRatesFramesEverySecondHoweverOftenPolled) {
    const struct {
        int32_t rate;
        uint64_t pollMicroseconds;
        uint64_t seconds;
        uint64_t ticks;
    } cases[] = {
        {30, 100, 1, 30},     {30, 1000, 2, 60},     {30, 50000, 1, 30},  {30, 7000, 3, 90},
        {1, 1000, 1, 1},      {1, 300000, 5, 5},     {7, 100, 1, 7},      {60, 16000, 1, 60},
        {1000, 100, 1, 1000}, {1000, 7000, 2, 2000}, {999, 1000, 1, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " a second, polled every "
                                          << c.pollMicroseconds << " us for " << c.seconds << " s");
        const uint64_t origin = 123456789;
        const uint64_t end = origin + c.seconds * 1000000;
        ProducerClock clock(c.rate, origin);
        uint64_t ticks = 0;
        for (uint64_t now = origin;; now += c.pollMicroseconds) {
            if (now > end) now = end;
            while (clock.tick(now))
                ++ticks;
            if (now == end) break;
        }
        EXPECT_EQ(c.ticks, ticks);
    }
}

}  // namespace
}  // namespace torvexa::simulator

// The host kernel's events and wait against the Windows semantics they stand in for: the
// lowest signalled index, an auto-reset event consumed only by the wait that reports it, a
// manual-reset one never, the time-out, and a set that races it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "HostKernel.h"

namespace {

constexpr uint32_t NOW = 0;  // a wait that only looks

struct WaitCase {
    const char* what;
    std::vector<bool> manual;       // the kind of each event of the set
    std::vector<int> set;           // the events set before the waits
    std::vector<uint32_t> results;  // of successive waits of 0 ms
};

const WaitCase WAIT_CASES[] = {
    {"nothing set", {true, false}, {}, {HOST_WAIT_TIMEOUT}},
    {"manual-reset stays set", {true}, {0}, {0, 0, 0}},
    {"auto-reset is consumed by the wait", {false}, {0}, {0, HOST_WAIT_TIMEOUT}},
    {"lowest index first", {true, true, true}, {2, 1}, {1, 1}},
    {"lowest index first, auto-reset", {false, false, false}, {2, 1}, {1, 2, HOST_WAIT_TIMEOUT}},
    // An auto-reset event that a lower manual-reset event hides is not consumed.
    {"hidden auto-reset keeps its signal", {true, false}, {0, 1}, {0, 0}},
    {"auto-reset before manual-reset", {false, true}, {0, 1}, {0, 1, 1}},
};

TEST(HostWait, WindowsSemantics) {
    for (const WaitCase& c : WAIT_CASES) {
        SCOPED_TRACE(c.what);
        std::vector<HostHandle> events;
        for (const bool manual : c.manual)
            events.push_back(hostCreateEvent(manual ? 1 : 0, 0));
        for (const int index : c.set)
            ASSERT_EQ(1, hostSetEvent(events[index]));
        for (const uint32_t expected : c.results) {
            EXPECT_EQ(expected, hostWaitForMultipleObjects(static_cast<uint32_t>(events.size()),
                                                           events.data(), 0, NOW));
        }
    }
}

TEST(HostWait, ResetAndInitialState) {
    HostHandle manual = hostCreateEvent(1, 1);
    HostHandle automatic = hostCreateEvent(0, 1);
    EXPECT_EQ(0u, hostWaitForMultipleObjects(1, &manual, 0, NOW)) << "created signalled";
    EXPECT_EQ(0u, hostWaitForMultipleObjects(1, &automatic, 0, NOW)) << "created signalled";
    EXPECT_EQ(HOST_WAIT_TIMEOUT, hostWaitForMultipleObjects(1, &automatic, 0, NOW));
    EXPECT_EQ(1, hostResetEvent(manual));
    EXPECT_EQ(HOST_WAIT_TIMEOUT, hostWaitForMultipleObjects(1, &manual, 0, NOW));
    HostHandle both[2] = {manual, automatic};
    EXPECT_EQ(1, hostSetEvents(2, both));
    EXPECT_EQ(0u, hostWaitForMultipleObjects(2, both, 0, NOW));
    EXPECT_EQ(1, hostResetEvent(manual));
    EXPECT_EQ(1u, hostWaitForMultipleObjects(2, both, 0, NOW)) << "set together";
}

TEST(HostWait, RejectsWhatWindowsRejects) {
    HostHandle event = hostCreateEvent(1, 1);
    std::vector<HostHandle> tooMany(HOST_MAXIMUM_WAIT_OBJECTS + 1, event);
    HostHandle withNull[2] = {event, nullptr};
    EXPECT_EQ(HOST_WAIT_FAILED, hostWaitForMultipleObjects(0, &event, 0, NOW));
    EXPECT_EQ(HOST_WAIT_FAILED, hostWaitForMultipleObjects(65, tooMany.data(), 0, NOW));
    EXPECT_EQ(0u, hostWaitForMultipleObjects(64, tooMany.data(), 0, NOW));
    EXPECT_EQ(HOST_WAIT_FAILED, hostWaitForMultipleObjects(2, withNull, 0, NOW));
    EXPECT_EQ(HOST_WAIT_FAILED, hostWaitForMultipleObjects(1, &event, 1, NOW)) << "wait-all";
    EXPECT_EQ(0, hostSetEvent(nullptr));
    EXPECT_EQ(0, hostResetEvent(nullptr));
}

// The wait gives up after its time-out (not before) and wakes for a set from another thread.
TEST(HostWait, TimesOutOrWakesForASet) {
    HostHandle event = hostCreateEvent(0, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HOST_WAIT_TIMEOUT, hostWaitForMultipleObjects(1, &event, 0, 50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    std::thread setter([event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        hostSetEvent(event);
    });
    EXPECT_EQ(0u, hostWaitForMultipleObjects(1, &event, 0, 10000));
    setter.join();
    EXPECT_EQ(HOST_WAIT_TIMEOUT, hostWaitForMultipleObjects(1, &event, 0, NOW)) << "consumed";
}

// A set that races the time-out is never lost: either the wait reports it (and consumes the
// auto-reset event) or the event is still set afterwards.
TEST(HostWait, SetRacingTheTimeOutIsNeverLost) {
    int reported = 0, left = 0;
    for (int round = 0; round < 200; ++round) {
        HostHandle event = hostCreateEvent(0, 0);
        std::thread setter([event, round] {
            std::this_thread::sleep_for(std::chrono::microseconds(1000 + 10 * (round % 20)));
            hostSetEvent(event);
        });
        const uint32_t result = hostWaitForMultipleObjects(1, &event, 0, 1);
        setter.join();
        const uint32_t after = hostWaitForMultipleObjects(1, &event, 0, NOW);
        if (result == 0) {
            ++reported;
            ASSERT_EQ(HOST_WAIT_TIMEOUT, after) << "reported and still set: counted twice";
        } else {
            ++left;
            ASSERT_EQ(HOST_WAIT_TIMEOUT, result);
            ASSERT_EQ(0u, after) << "timed out and the set lost";
        }
    }
    std::printf("of 200 races the wait reported %d, the event kept %d\n", reported, left);
}

}  // namespace

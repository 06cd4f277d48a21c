// The library's kernel port as the library links it (platform/KernelOs.cpp over the
// operating-system layer), against kernel32 under Wine. Only the layer's side goes through
// Kernel.h: the test sets, resets and polls events, and starts its helper threads, with the Win32
// calls themselves.
//
// The sensor worker depends on the reset kinds: the next-frame events it gives the runtime must
// stay set while frames are pending (manual-reset, reset by the runtime), its stop event must be
// consumed by the wait that reports it (auto-reset). With the two swapped the worker still runs,
// so nothing else in the build notices.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel.h"

namespace {

namespace kernel = torvexa::kernel;

// WAIT_TIMEOUT in windows.h, and what the layer promises to return on a time-out.
constexpr uint32_t TIMED_OUT = 258;
// Long enough that a wait expected to succeed never runs into it; it only bounds a failure.
constexpr DWORD NEVER_MS = 10000;
// A wait of kernel32 may end up to one clock tick (15.6 ms on Windows) before its time-out.
constexpr double TICK_MS = 16;

// Events made with the layer's createEvent, closed with CloseHandle.
class Events {
public:
    Events(int count, bool manualReset) {
        for (int i = 0; i < count; ++i)
            handles_.push_back(kernel::createEvent(manualReset));
    }
    ~Events() {
        for (kernel::Handle handle : handles_)
            if (handle != nullptr) CloseHandle(handle);
    }
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    bool allCreated() const {
        for (kernel::Handle handle : handles_)
            if (handle == nullptr) return false;
        return true;
    }
    kernel::Handle operator[](int i) const { return handles_[static_cast<size_t>(i)]; }
    const kernel::Handle* data() const { return handles_.data(); }
    uint32_t count() const { return static_cast<uint32_t>(handles_.size()); }

private:
    std::vector<kernel::Handle> handles_;
};

bool isSet(HANDLE event) {
    // Only for manual-reset events: on an auto-reset one this wait would consume the signal.
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

double millisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

TEST(KernelEvents, TimedOutIsWaitTimeout) {
    EXPECT_EQ(TIMED_OUT, kernel::WAIT_TIMED_OUT);
    EXPECT_EQ(TIMED_OUT, static_cast<uint32_t>(WAIT_TIMEOUT));
}

TEST(KernelEvents, ResetKindDecidesWhetherTheReportingWaitConsumesTheEvent) {
    struct Case {
        const char* kind;
        bool manualReset;
        uint32_t firstWait;   // after SetEvent
        uint32_t secondWait;  // right after the first
    };
    const Case cases[] = {
        {"manual-reset", true, 0, 0},
        {"auto-reset", false, 0, TIMED_OUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Events event(1, c.manualReset);
        ASSERT_TRUE(event.allCreated());
        kernel::Handle handle = event[0];
        EXPECT_EQ(TIMED_OUT, kernel::waitForAny(1, &handle, 0)) << "created non-signalled";
        SetEvent(handle);
        ResetEvent(handle);
        EXPECT_EQ(TIMED_OUT, kernel::waitForAny(1, &handle, 0)) << "ResetEvent clears it";
        SetEvent(handle);
        EXPECT_EQ(c.firstWait, kernel::waitForAny(1, &handle, 0)) << "first wait";
        EXPECT_EQ(c.secondWait, kernel::waitForAny(1, &handle, 0)) << "second wait";
        EXPECT_EQ(c.manualReset, WaitForSingleObject(handle, 0) == WAIT_OBJECT_0)
            << "still set for kernel32 after both waits";
    }
}

TEST(KernelWaitForAny, ReportsTheLowestSignalledIndexAndConsumesOnlyThat) {
    struct Case {
        const char* name;
        bool manualReset;
        std::vector<int> set;         // SetEvent on these indices of four events, in order
        std::vector<uint32_t> waits;  // what consecutive waits of 0 ms report
    };
    const Case cases[] = {
        {"manual, none", true, {}, {TIMED_OUT}},
        {"manual, only 1", true, {1}, {1, 1}},
        {"manual, 2 and 3", true, {3, 2}, {2, 2}},
        {"manual, all", true, {0, 1, 2, 3}, {0, 0}},
        {"manual, only the last", true, {3}, {3, 3}},
        {"auto, none", false, {}, {TIMED_OUT}},
        {"auto, only 1", false, {1}, {1, TIMED_OUT}},
        {"auto, 1 and 3", false, {1, 3}, {1, 3, TIMED_OUT}},
        {"auto, 3 set before 0", false, {3, 0}, {0, 3, TIMED_OUT}},
        {"auto, all", false, {0, 1, 2, 3}, {0, 1, 2, 3, TIMED_OUT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Events events(4, c.manualReset);
        ASSERT_TRUE(events.allCreated());
        for (int index : c.set)
            SetEvent(events[index]);
        std::vector<uint32_t> reported;
        for (size_t i = 0; i < c.waits.size(); ++i)
            reported.push_back(kernel::waitForAny(events.count(), events.data(), 0));
        EXPECT_EQ(c.waits, reported);
        if (c.manualReset) {
            for (int index : c.set)
                EXPECT_TRUE(isSet(events[index])) << "event " << index << " left set";
        }
    }
}

TEST(KernelWaitForAny, TimesOutOnlyAfterTheTimeOut) {
    const uint32_t timeouts[] = {0, 50, 150};
    for (uint32_t timeoutMs : timeouts) {
        SCOPED_TRACE(std::to_string(timeoutMs) + " ms");
        Events events(2, true);
        ASSERT_TRUE(events.allCreated());
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        EXPECT_EQ(TIMED_OUT, kernel::waitForAny(events.count(), events.data(), timeoutMs));
        EXPECT_GE(millisecondsSince(start), timeoutMs - TICK_MS);
    }
}

TEST(KernelWaitForAny, ReportsAFailedWaitAsNeitherAnIndexNorATimeOut) {
    kernel::Handle none = nullptr;
    const uint32_t result = kernel::waitForAny(1, &none, 0);
    EXPECT_NE(0u, result);
    EXPECT_NE(TIMED_OUT, result);
}

struct DelayedSet {
    HANDLE event;
    DWORD delayMs;
};

DWORD WINAPI setAfterDelay(void* parameter) {
    const auto* job = static_cast<const DelayedSet*>(parameter);
    Sleep(job->delayMs);
    SetEvent(job->event);
    return 0;
}

TEST(KernelWaitForAny, WakesWhenAnotherThreadSetsAnEvent) {
    Events events(3, false);
    ASSERT_TRUE(events.allCreated());
    DelayedSet job{events[2], 50};
    HANDLE thread = CreateThread(nullptr, 0, setAfterDelay, &job, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(2u, kernel::waitForAny(events.count(), events.data(), NEVER_MS));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

struct ThreadRun {
    uint32_t input;
    uint32_t seenInput;
    DWORD threadId;
};

uint32_t KERNEL_THREAD_CALL recordRun(void* parameter) {
    auto* run = static_cast<ThreadRun*>(parameter);
    run->seenInput = run->input;
    run->threadId = GetCurrentThreadId();
    return run->input + 1;
}

TEST(KernelThread, RunsTheEntryWithItsParameterOnAThreadOfItsOwn) {
    ThreadRun run{0x5EED, 0, 0};
    kernel::Handle thread = kernel::createThread(recordRun, &run);
    ASSERT_NE(nullptr, thread);
    // A thread's handle is set when the thread ends, so the layer's wait can join it.
    EXPECT_EQ(0u, kernel::waitForAny(1, &thread, NEVER_MS));
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(0x5EEEu, exitCode) << "the entry's return value is the thread's exit code";
    EXPECT_EQ(0x5EEDu, run.seenInput);
    EXPECT_NE(0u, run.threadId);
    EXPECT_NE(GetCurrentThreadId(), run.threadId);
    CloseHandle(thread);
}

TEST(KernelClock, NeverGoesBackAndAdvancesAcrossASleep) {
    const uint64_t before = kernel::monotonicMilliseconds();
    Sleep(100);
    const uint64_t after = kernel::monotonicMilliseconds();
    ASSERT_GE(after, before);
    EXPECT_GE(static_cast<double>(after - before), 100 - TICK_MS);
}

enum class Mode { shared, exclusive };

void lock(kernel::SharedLock& lock, Mode mode) {
    mode == Mode::shared ? lock.lockShared() : lock.lockExclusive();
}

void unlock(kernel::SharedLock& lock, Mode mode) {
    mode == Mode::shared ? lock.unlockShared() : lock.unlockExclusive();
}

struct Contender {
    kernel::SharedLock* lock;
    Mode mode;
    HANDLE acquired;  // set while the contender holds the lock
    HANDLE release;   // the contender lets go once this is set
};

DWORD WINAPI contend(void* parameter) {
    const auto* c = static_cast<const Contender*>(parameter);
    lock(*c->lock, c->mode);
    SetEvent(c->acquired);
    WaitForSingleObject(c->release, INFINITE);
    unlock(*c->lock, c->mode);
    return 0;
}

TEST(KernelSharedLock, ReadersShareItAndAWriterHasItAlone) {
    struct Case {
        const char* name;
        Mode holder;
        Mode contender;
        bool waits;  // the contender gets in only once the holder lets go
    };
    const Case cases[] = {
        {"reader while a reader holds it", Mode::shared, Mode::shared, false},
        {"writer while a reader holds it", Mode::shared, Mode::exclusive, true},
        {"reader while a writer holds it", Mode::exclusive, Mode::shared, true},
        {"writer while a writer holds it", Mode::exclusive, Mode::exclusive, true},
    };
    // A contender that must wait has not got in after this long; one that may enter has got
    // in well before NEVER_MS.
    constexpr DWORD BLOCKED_MS = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kernel::SharedLock sharedLock;
        HANDLE acquired = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(acquired != nullptr && release != nullptr);
        Contender contender{&sharedLock, c.contender, acquired, release};
        lock(sharedLock, c.holder);
        HANDLE thread = CreateThread(nullptr, 0, contend, &contender, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        const DWORD whileHeld = WaitForSingleObject(acquired, c.waits ? BLOCKED_MS : NEVER_MS);
        EXPECT_EQ(c.waits ? static_cast<DWORD>(WAIT_TIMEOUT) : WAIT_OBJECT_0, whileHeld)
            << "while the holder has the lock";
        unlock(sharedLock, c.holder);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(acquired, NEVER_MS))
            << "once the holder let go";
        SetEvent(release);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, NEVER_MS));
        // After both left, a writer gets it at once.
        sharedLock.lockExclusive();
        sharedLock.unlockExclusive();
        for (HANDLE handle : {thread, acquired, release})
            CloseHandle(handle);
    }
}

struct Counting {
    kernel::SharedLock* lock;
    HANDLE start;  // every thread begins counting at once, so that they overlap
    volatile int* counter;
    int increments;
};

DWORD WINAPI countUnderGuard(void* parameter) {
    const auto* job = static_cast<const Counting*>(parameter);
    WaitForSingleObject(job->start, INFINITE);
    for (int i = 0; i < job->increments; ++i) {
        kernel::ExclusiveGuard guard(*job->lock);
        *job->counter = *job->counter + 1;  // a separate read and write: lost without the lock
    }
    return 0;
}

TEST(KernelSharedLock, ExclusiveGuardKeepsEveryIncrementOfFourThreads) {
    constexpr int THREADS = 4;
    constexpr int INCREMENTS = 1000000;
    kernel::SharedLock sharedLock;
    volatile int counter = 0;
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, start);
    Counting job{&sharedLock, start, &counter, INCREMENTS};
    HANDLE threads[THREADS];
    for (HANDLE& thread : threads) {
        thread = CreateThread(nullptr, 0, countUnderGuard, &job, 0, nullptr);
        ASSERT_NE(nullptr, thread);
    }
    SetEvent(start);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(THREADS, threads, TRUE, 120000));
    for (HANDLE handle : threads)
        CloseHandle(handle);
    CloseHandle(start);
    kernel::SharedGuard reader(sharedLock);
    EXPECT_EQ(THREADS * INCREMENTS, counter);
}

}  // namespace

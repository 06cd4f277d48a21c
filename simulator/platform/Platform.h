// What the simulated runtime needs from the operating system: a lock, a condition to wait on
// with a time-out, a joinable thread, a monotonic clock, the events that the library hands
// over, and the environment. The Windows build implements it with kernel32 (MinGW's win32
// thread model has no std::thread or std::mutex); the host build with the C++ library and
// the host kernel. CMake compiles exactly one implementation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "KinectRuntime.h"

namespace torvexa::simulator::platform {

class Condition;

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();

private:
    friend class Condition;
    void* impl_;
};

class Guard {
public:
    explicit Guard(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~Guard() { mutex_.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    Mutex& mutex_;
};

// Waits may wake spuriously; every caller re-checks its own condition in a loop.
class Condition {
public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // `mutex` must be locked by the caller; it is locked again on return.
    void wait(Mutex& mutex);
    void waitFor(Mutex& mutex, uint32_t milliseconds);
    void notifyAll();

private:
    void* impl_;
};

// A thread that must be joined before the object is destroyed.
class Thread {
public:
    using Entry = void (*)(void* parameter);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False if the thread could not be created (or one is already running).
    bool start(Entry entry, void* parameter);
    bool started() const { return impl_ != nullptr; }
    void join();

private:
    void* impl_;
};

uint64_t monotonicMicroseconds();

// Names the calling thread where the system keeps thread names (Linux: at most 15
// characters), so that a profiler or a benchmark can tell it apart.
void nameThisThread(const char* name);

// The events come from the library (kernel32 events on Windows, host-kernel events on the
// host). A null handle is skipped: a caller may open a stream without an event and poll.
void setEvent(runtime::Handle event);
void resetEvent(runtime::Handle event);
// Sets every non-null event so that no waiter sees only some of them set. Where the kernel
// cannot do that atomically they are set in the order given.
void setEvents(uint32_t count, const runtime::Handle* events);

std::optional<std::string> environmentVariable(const char* name);

// A diagnostic for a developer (standard error, or the debugger on Windows). Never fatal:
// the simulator runs inside a user's process.
void reportProblem(const std::string& message);

}  // namespace torvexa::simulator::platform

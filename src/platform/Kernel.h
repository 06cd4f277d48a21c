// The few operating-system services the library needs: unnamed events, a wait for any of
// several events, a thread, a monotonic clock and a reader-writer lock. The Windows build
// implements them with the kernel32 calls of the same purpose; the host build with the host kernel
// library. CMake compiles exactly one implementation.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define KERNEL_THREAD_CALL __stdcall
#else
#define KERNEL_THREAD_CALL
#endif

namespace torvexa::kernel {

using Handle = void*;
// A thread entry in the form the platform's thread creation takes (a Windows ThreadProc).
using ThreadEntry = uint32_t(KERNEL_THREAD_CALL*)(void* parameter);

constexpr uint32_t WAIT_TIMED_OUT = 258;  // the value WaitForMultipleObjects gives a time-out

// An unnamed event, default security, created non-signalled; null if it cannot be created.
Handle createEvent(bool manualReset);
// The lowest index among the signalled handles (consuming it if it is auto-reset),
// WAIT_TIMED_OUT after timeoutMs, or another value if the wait itself fails.
uint32_t waitForAny(uint32_t count, const Handle* handles, uint32_t timeoutMs);
// A thread that starts at once, default security and stack; null if it cannot be created.
Handle createThread(ThreadEntry entry, void* parameter);
// Milliseconds of a clock that never goes back; its origin is arbitrary.
uint64_t monotonicMilliseconds();

// A reader-writer lock. Never copied; it lives as long as its owner.
class SharedLock {
public:
    SharedLock();
    ~SharedLock();
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

    void lockShared();
    void unlockShared();
    void lockExclusive();
    void unlockExclusive();

private:
    void* state_;  // the platform's lock: an SRWLOCK on Windows (one pointer, zero-initialised)
};

class ExclusiveGuard {
public:
    explicit ExclusiveGuard(SharedLock& lock) : lock_(lock) { lock_.lockExclusive(); }
    ~ExclusiveGuard() { lock_.unlockExclusive(); }
    ExclusiveGuard(const ExclusiveGuard&) = delete;
    ExclusiveGuard& operator=(const ExclusiveGuard&) = delete;

private:
    SharedLock& lock_;
};

class SharedGuard {
public:
    explicit SharedGuard(SharedLock& lock) : lock_(lock) { lock_.lockShared(); }
    ~SharedGuard() { lock_.unlockShared(); }
    SharedGuard(const SharedGuard&) = delete;
    SharedGuard& operator=(const SharedGuard&) = delete;

private:
    SharedLock& lock_;
};

}  // namespace torvexa::kernel

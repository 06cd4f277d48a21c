// The few operating-system services the sensor layer needs: unnamed events, a wait for any of
// several events, a thread, a monotonic clock and a reader-writer lock. KernelOs.cpp passes
// them on to the operating-system layer (kernel32 on Windows, the host kernel library on the
// host); the sensor layer's unit tests link a scripted kernel in its place, which decides
// what every wait returns and what the clock says.
#pragma once

#include <cstdint>

#include "Events.h"
#include "Threads.h"

#define KERNEL_THREAD_CALL OS_THREAD_CALL

namespace torvexa::kernel {

using Handle = os::Handle;
// A thread entry in the form the platform's thread creation takes (a Windows ThreadProc).
using ThreadEntry = os::ThreadEntry;

constexpr uint32_t WAIT_TIMED_OUT = os::WAIT_TIMED_OUT;

// An unnamed event, default security, created non-signalled; null if it cannot be created.
Handle createEvent(bool manualReset);
// The lowest index among the signalled handles (consuming it if it is auto-reset),
// WAIT_TIMED_OUT after timeoutMs, or another value if the wait itself fails.
uint32_t waitForAny(uint32_t count, const Handle* handles, uint32_t timeoutMs);
// A thread that starts at once, default security and stack; null if it cannot be created.
Handle createThread(ThreadEntry entry, void* parameter);
// Milliseconds of a clock that never goes back; its origin is arbitrary.
uint64_t monotonicMilliseconds();

// The frame store's reader-writer lock is the operating-system layer's: a waiting writer goes
// before new readers, so getters copying in a tight loop cannot hold the worker off.
using os::ExclusiveGuard;
using os::SharedGuard;
using os::SharedLock;

}  // namespace torvexa::kernel

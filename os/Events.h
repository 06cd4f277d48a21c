// The kernel objects that cross from one module to another as handles, as a HANDLE does on
// Windows: events (manual- and auto-reset), the wait for any of several, and a thread that
// nobody joins. On Windows they are kernel32's; on the host they come from the host kernel
// library (libhostkernel.so), which every module of a process shares, so that an event
// created by the library can be set by the runtime.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define OS_THREAD_CALL __stdcall
#else
#define OS_THREAD_CALL
#endif

namespace torvexa::os {

using Handle = void*;
// A thread entry in the form a Windows ThreadProc has.
using ThreadEntry = uint32_t(OS_THREAD_CALL*)(void* parameter);

constexpr uint32_t WAIT_TIMED_OUT = 258;  // the value WaitForMultipleObjects gives a time-out

// An unnamed event with default security; null if it cannot be created. It lives until the
// process ends.
Handle createEvent(bool manualReset, bool signalled = false);
// A null event is skipped: a caller may open a stream without an event and poll.
void setEvent(Handle event);
void resetEvent(Handle event);
// Sets every non-null event so that no waiter sees only some of them set. Where the kernel
// cannot do that atomically (Windows) they are set in the order given.
void setEvents(uint32_t count, const Handle* events);
// The lowest index among the signalled handles (consuming it if it is auto-reset),
// WAIT_TIMED_OUT after timeoutMs, or another value if the wait itself fails.
uint32_t waitForAny(uint32_t count, const Handle* handles, uint32_t timeoutMs);

// A thread that starts at once, with default security and stack, and is never joined; null if
// it cannot be created.
Handle startDetachedThread(ThreadEntry entry, void* parameter);

}  // namespace torvexa::os

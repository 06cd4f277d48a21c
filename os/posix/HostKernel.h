// The host's stand-in for the few Windows kernel objects that the library and the simulated
// runtime exchange: events (manual- and auto-reset), a wait for any of several events, and
// threads. On Windows both sides call kernel32 instead; on Linux both link this one shared
// library, so that an event created by one side can be set by the other, just as a HANDLE
// crosses from the library to the runtime on Windows.
//
// The semantics follow the Windows calls they stand in for: a wait reports the lowest
// signalled index, consumes an auto-reset event that it reports and leaves a manual-reset
// event signalled until someone resets it.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define HOSTKERNEL_API __attribute__((visibility("default")))
#else
#define HOSTKERNEL_API
#endif

extern "C" {

typedef void* HostHandle;
typedef uint32_t (*HostThreadStart)(void* parameter);

constexpr uint32_t HOST_WAIT_TIMEOUT = 258;
constexpr uint32_t HOST_WAIT_FAILED = 0xFFFFFFFFu;
constexpr uint32_t HOST_INFINITE = 0xFFFFFFFFu;
constexpr uint32_t HOST_MAXIMUM_WAIT_OBJECTS = 64;

// A new event, never freed (handles live until the process ends, as the library's do).
HOSTKERNEL_API HostHandle hostCreateEvent(int manualReset, int initialState);
// Return non-zero on success, 0 for a null handle.
HOSTKERNEL_API int hostSetEvent(HostHandle event);
HOSTKERNEL_API int hostResetEvent(HostHandle event);
// Sets several events at once: no wait can see some of them set and not the others. Lets the
// simulated runtime make frames of several streams ready together, as a real sensor may.
HOSTKERNEL_API int hostSetEvents(uint32_t count, const HostHandle* events);
// Returns the lowest signalled index, HOST_WAIT_TIMEOUT, or HOST_WAIT_FAILED for a count of
// 0 or above HOST_MAXIMUM_WAIT_OBJECTS, a null handle, or waitAll (not supported).
HOSTKERNEL_API uint32_t hostWaitForMultipleObjects(uint32_t count, const HostHandle* handles,
                                                   int waitAll, uint32_t timeoutMs);
// Starts a detached thread that runs start(parameter); returns null if it cannot.
HOSTKERNEL_API HostHandle hostCreateThread(HostThreadStart start, void* parameter);

}  // extern "C"

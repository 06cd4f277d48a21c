/*
 * Passes each kernel service to its Win32 counterpart; the one state kept here is each lock's own
 * word.
 */
#include "Kernel.h"

#include <windows.h>

namespace torvexa::kernel {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK fits in one pointer");

Handle createEvent(bool manualReset) {
    return CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
}

// WAIT_OBJECT_0 is 0, so the result is already the index: with handles 1 and 3 signalled it
// returns 1. A failed wait gives 0xFFFFFFFF.
uint32_t waitForAny(uint32_t count, const Handle* handles, uint32_t timeoutMs) {
    return WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
}

Handle createThread(ThreadEntry entry, void* parameter) {
    return CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(entry), parameter, 0,
                        nullptr);
}

uint64_t monotonicMilliseconds() { return GetTickCount64(); }

SharedLock::SharedLock() : state_(nullptr) {}  // SRWLOCK_INIT is all zero
SharedLock::~SharedLock() = default;           // an SRWLOCK needs no clean-up

// The SRWLOCK lives in the storage of state_ itself, hence its address, not its value, is cast
// here and below.
void SharedLock::lockShared() { AcquireSRWLockShared(reinterpret_cast<PSRWLOCK>(&state_)); }
void SharedLock::unlockShared() { ReleaseSRWLockShared(reinterpret_cast<PSRWLOCK>(&state_)); }
void SharedLock::lockExclusive() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)); }
void SharedLock::unlockExclusive() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)); }

}  // namespace torvexa::kernel

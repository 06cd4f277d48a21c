// The reader-writer lock on Windows: an SRWLOCK, which is one pointer and needs no set-up.
// In a file of its own so that a module using only the lock and the events (the library)
// links no more of kernel32 than those.
#include <windows.h>

#include "Threads.h"

namespace torvexa::os {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK fits in one pointer");

SharedLock::SharedLock() : state_(nullptr) {}  // SRWLOCK_INIT is all zero
SharedLock::~SharedLock() = default;           // an SRWLOCK needs no clean-up

void SharedLock::lockShared() { AcquireSRWLockShared(reinterpret_cast<PSRWLOCK>(&state_)); }
void SharedLock::unlockShared() { ReleaseSRWLockShared(reinterpret_cast<PSRWLOCK>(&state_)); }
void SharedLock::lockExclusive() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)); }
void SharedLock::unlockExclusive() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)); }

}  // namespace torvexa::os

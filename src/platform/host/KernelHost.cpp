#include "platform/Kernel.h"

#include <shared_mutex>

#include "HostKernel.h"

namespace torvexa::kernel {

Handle createEvent(bool manualReset) { return hostCreateEvent(manualReset ? 1 : 0, 0); }

uint32_t waitForAny(uint32_t count, const Handle* handles, uint32_t timeoutMs) {
    return hostWaitForMultipleObjects(count, handles, 0, timeoutMs);
}

Handle createThread(ThreadEntry entry, void* parameter) {
    return hostCreateThread(entry, parameter);
}

SharedLock::SharedLock() : state_(new std::shared_mutex) {}
SharedLock::~SharedLock() { delete static_cast<std::shared_mutex*>(state_); }

void SharedLock::lockShared() { static_cast<std::shared_mutex*>(state_)->lock_shared(); }
void SharedLock::unlockShared() { static_cast<std::shared_mutex*>(state_)->unlock_shared(); }
void SharedLock::lockExclusive() { static_cast<std::shared_mutex*>(state_)->lock(); }
void SharedLock::unlockExclusive() { static_cast<std::shared_mutex*>(state_)->unlock(); }

}  // namespace torvexa::kernel

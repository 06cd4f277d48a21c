#include <pthread.h>

#include <chrono>
#include <new>

#include "HostKernel.h"
#include "Kernel.h"

namespace torvexa::kernel {

Handle createEvent(bool manualReset) { return hostCreateEvent(manualReset ? 1 : 0, 0); }

uint32_t waitForAny(uint32_t count, const Handle* handles, uint32_t timeoutMs) {
    return hostWaitForMultipleObjects(count, handles, 0, timeoutMs);
}

namespace {

struct NamedStart {
    ThreadEntry entry;
    void* parameter;
};

// Every thread the library starts is a context's worker; the name lets a profiler, or the
// end-to-end benchmark, find it among the JVM's threads.
uint32_t startNamed(void* start) {
    const NamedStart named = *static_cast<NamedStart*>(start);
    delete static_cast<NamedStart*>(start);
    pthread_setname_np(pthread_self(), "torvexa-worker");
    return named.entry(named.parameter);
}

}  // namespace

Handle createThread(ThreadEntry entry, void* parameter) {
    auto* start = new (std::nothrow) NamedStart{entry, parameter};
    if (start == nullptr) return nullptr;
    const Handle thread = hostCreateThread(startNamed, start);
    if (thread == nullptr) delete start;
    return thread;
}

uint64_t monotonicMilliseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// glibc's reader-writer lock prefers readers by default: getters copying in a tight loop
// could then hold the worker off for ever. A waiting writer must go first, as with an SRWLOCK.
SharedLock::SharedLock() : state_(new pthread_rwlock_t) {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(static_cast<pthread_rwlock_t*>(state_), &attributes);
    pthread_rwlockattr_destroy(&attributes);
}

SharedLock::~SharedLock() {
    pthread_rwlock_destroy(static_cast<pthread_rwlock_t*>(state_));
    delete static_cast<pthread_rwlock_t*>(state_);
}

void SharedLock::lockShared() { pthread_rwlock_rdlock(static_cast<pthread_rwlock_t*>(state_)); }
void SharedLock::unlockShared() { pthread_rwlock_unlock(static_cast<pthread_rwlock_t*>(state_)); }
void SharedLock::lockExclusive() { pthread_rwlock_wrlock(static_cast<pthread_rwlock_t*>(state_)); }
void SharedLock::unlockExclusive() {
    pthread_rwlock_unlock(static_cast<pthread_rwlock_t*>(state_));
}

}  // namespace torvexa::kernel

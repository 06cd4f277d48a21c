/*
 * Wraps a heap-allocated pthread reader-writer lock, kept behind the untyped state_, that lets
 * waiting writers go before new readers.
 */
#include <pthread.h>

#include "Threads.h"

namespace torvexa::os {

SharedLock::SharedLock() : state_(new pthread_rwlock_t) {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    // Keeps a steady flow of readers from starving a writer. In return, a thread must not take the
    // shared lock again while it holds it: with a writer waiting in between, both would block for
    // good.
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(static_cast<pthread_rwlock_t*>(state_), &attributes);
    // The attributes matter only during the init call; the lock does not refer to them afterwards.
    pthread_rwlockattr_destroy(&attributes);
}

// No thread may hold or wait for the lock by now.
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

}  // namespace torvexa::os

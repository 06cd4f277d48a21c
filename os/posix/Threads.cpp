// Threads and locks on the host: the C++ library and pthreads.
#include "Threads.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace torvexa::os {

// impl_ is an untyped pointer, so each use must cast it back to the type allocated here.
Mutex::Mutex() : impl_(new std::mutex) {}
Mutex::~Mutex() { delete static_cast<std::mutex*>(impl_); }
void Mutex::lock() { static_cast<std::mutex*>(impl_)->lock(); }
void Mutex::unlock() { static_cast<std::mutex*>(impl_)->unlock(); }

Condition::Condition() : impl_(new std::condition_variable) {}
Condition::~Condition() { delete static_cast<std::condition_variable*>(impl_); }

// The caller must hold the mutex. A wait can also end without a notification, so callers recheck
// their condition in a loop.
void Condition::wait(Mutex& mutex) {
    // The caller already holds the mutex: adopt it for the wait and hand it back locked.
    std::unique_lock<std::mutex> lock(*static_cast<std::mutex*>(mutex.impl_), std::adopt_lock);
    static_cast<std::condition_variable*>(impl_)->wait(lock);
    // Without release() the destructor of `lock` would unlock a mutex that the caller still counts
    // as held.
    lock.release();
}

// Returns nothing, so a caller cannot tell a time-out from a wake-up and must check its own state.
void Condition::waitFor(Mutex& mutex, uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(*static_cast<std::mutex*>(mutex.impl_), std::adopt_lock);
    static_cast<std::condition_variable*>(impl_)->wait_for(lock,
                                                           std::chrono::milliseconds(milliseconds));
    lock.release();
}

void Condition::notifyAll() { static_cast<std::condition_variable*>(impl_)->notify_all(); }

Thread::Thread() : impl_(nullptr) {}
// Destroying a std::thread that is still joinable ends the process, so a started thread must be
// joined first.
Thread::~Thread() { delete static_cast<std::thread*>(impl_); }

bool Thread::start(Entry entry, void* parameter) {
    // impl_ stays set after join, so one object starts at most one thread.
    if (impl_ != nullptr) return false;
    try {
        impl_ = new std::thread(entry, parameter);
    } catch (const std::system_error&) {
        // The assignment to impl_ did not happen, so it is still null and start may be tried
        // again.
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void Thread::join() {
    auto* thread = static_cast<std::thread*>(impl_);
    // joinable() turns false after the first join, which makes a repeated call harmless.
    if (thread != nullptr && thread->joinable()) thread->join();
}

}  // namespace torvexa::os

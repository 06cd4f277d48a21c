// Host implementation of the simulator's platform layer: the C++ library's threads and
// locks, and the host kernel's events (the same events the library creates and waits on).
#include "platform/Platform.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "HostKernel.h"

namespace torvexa::simulator::platform {

// Keeps a C++ library mutex, condition variable or thread behind each wrapper's untyped `impl_`,
// cast back at every use and deleted by the destructor. A condition wait reaches into the caller's
// mutex, so both classes must agree on `std::mutex` as the type behind it. The event functions
// drop null handles, then pass the rest to the host kernel.
Mutex::Mutex() : impl_(new std::mutex) {}
Mutex::~Mutex() { delete static_cast<std::mutex*>(impl_); }
void Mutex::lock() { static_cast<std::mutex*>(impl_)->lock(); }
void Mutex::unlock() { static_cast<std::mutex*>(impl_)->unlock(); }

Condition::Condition() : impl_(new std::condition_variable) {}
Condition::~Condition() { delete static_cast<std::condition_variable*>(impl_); }

// Wake-ups can be spurious, so callers recheck their condition under the mutex.
void Condition::wait(Mutex& mutex) {
    // The caller already holds the mutex: adopt it for the wait and hand it back locked.
    std::unique_lock<std::mutex> lock(*static_cast<std::mutex*>(mutex.impl_), std::adopt_lock);
    static_cast<std::condition_variable*>(impl_)->wait(lock);
    // Gives up ownership without unlocking; otherwise the destructor would unlock a mutex the
    // caller still counts as held.
    lock.release();
}

// Nothing tells a time-out from a notification; the caller must recheck its state.
void Condition::waitFor(Mutex& mutex, uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(*static_cast<std::mutex*>(mutex.impl_), std::adopt_lock);
    static_cast<std::condition_variable*>(impl_)->wait_for(lock,
                                                           std::chrono::milliseconds(milliseconds));
    lock.release();
}

void Condition::notifyAll() { static_cast<std::condition_variable*>(impl_)->notify_all(); }

Thread::Thread() : impl_(nullptr) {}
// Join a started thread first: deleting a joinable `std::thread` terminates the process.
Thread::~Thread() { delete static_cast<std::thread*>(impl_); }

bool Thread::start(Entry entry, void* parameter) {
    // One start per object: `impl_` stays set even after `join`.
    if (impl_ != nullptr) return false;
    try {
        // If construction throws, `impl_` remains null, so a later start can try again.
        impl_ = new std::thread(entry, parameter);
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void Thread::join() {
    auto* thread = static_cast<std::thread*>(impl_);
    // The `joinable` check makes a second join harmless.
    if (thread != nullptr && thread->joinable()) thread->join();
}

void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

uint64_t monotonicMicroseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void setEvent(runtime::Handle event) {
    if (event != nullptr) hostSetEvent(event);
}

void resetEvent(runtime::Handle event) {
    if (event != nullptr) hostResetEvent(event);
}

// Packs the non-null handles together for a single kernel call: {a, null, b} becomes {a, b} with a
// count of 2.
void setEvents(uint32_t count, const runtime::Handle* events) {
    HostHandle present[8];
    uint32_t presentCount = 0;
    for (uint32_t i = 0; i < count && presentCount < 8; ++i) {
        if (events[i] != nullptr) present[presentCount++] = events[i];
    }
    if (presentCount > 0) hostSetEvents(presentCount, present);
}

// A variable set to nothing yields an empty string, not `nullopt`.
std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void reportProblem(const std::string& message) {
    std::fprintf(stderr, "Kinect10 simulator: %s\n", message.c_str());
}

}  // namespace torvexa::simulator::platform

// Locks, conditions and threads for every part of the project. MinGW's win32 thread model has
// no std::thread or std::mutex, so the Windows backend uses kernel32's slim reader-writer locks,
// condition variables and threads; the posix backend the C++ library's and pthreads'.
#pragma once

#include <cstdint>

namespace torvexa::os {

class Condition;

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();

private:
    friend class Condition;
    void* impl_;
};

class Guard {
public:
    explicit Guard(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~Guard() { mutex_.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    Mutex& mutex_;
};

// Waits may wake spuriously; every caller re-checks its own condition in a loop.
class Condition {
public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // `mutex` must be locked by the caller; it is locked again on return.
    void wait(Mutex& mutex);
    void waitFor(Mutex& mutex, uint32_t milliseconds);
    void notifyAll();

private:
    void* impl_;
};

// A thread that must be joined before the object is destroyed.
class Thread {
public:
    using Entry = void (*)(void* parameter);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False if the thread could not be created (or one is already running).
    bool start(Entry entry, void* parameter);
    bool started() const { return impl_ != nullptr; }
    void join();

private:
    void* impl_;
};

// A reader-writer lock in which a waiting writer goes before new readers (an SRWLOCK does so
// by itself; glibc's default prefers readers, and readers copying in a tight loop could then
// hold a writer off for ever). It allocates nothing on Windows, where the lock is the pointer.
class SharedLock {
public:
    SharedLock();
    ~SharedLock();
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

    void lockShared();
    void unlockShared();
    void lockExclusive();
    void unlockExclusive();

private:
    void* state_;
};

class ExclusiveGuard {
public:
    explicit ExclusiveGuard(SharedLock& lock) : lock_(lock) { lock_.lockExclusive(); }
    ~ExclusiveGuard() { lock_.unlockExclusive(); }
    ExclusiveGuard(const ExclusiveGuard&) = delete;
    ExclusiveGuard& operator=(const ExclusiveGuard&) = delete;

private:
    SharedLock& lock_;
};

class SharedGuard {
public:
    explicit SharedGuard(SharedLock& lock) : lock_(lock) { lock_.lockShared(); }
    ~SharedGuard() { lock_.unlockShared(); }
    SharedGuard(const SharedGuard&) = delete;
    SharedGuard& operator=(const SharedGuard&) = delete;

private:
    SharedLock& lock_;
};

// Names the calling thread where the system keeps thread names (Linux: at most 15
// characters), so that a profiler or a benchmark can tell it apart.
void nameThisThread(const char* name);

void sleepMilliseconds(uint32_t milliseconds);

}  // namespace torvexa::os

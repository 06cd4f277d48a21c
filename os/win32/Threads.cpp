// Threads and locks on Windows: kernel32's slim reader-writer locks, condition
// variables and threads (MinGW's win32 thread model has none in the C++ library).
#include "Threads.h"

#include <process.h>
#include <windows.h>

#include <new>

namespace torvexa::os {

Mutex::Mutex() : impl_(new SRWLOCK) { InitializeSRWLock(static_cast<SRWLOCK*>(impl_)); }
Mutex::~Mutex() { delete static_cast<SRWLOCK*>(impl_); }
void Mutex::lock() { AcquireSRWLockExclusive(static_cast<SRWLOCK*>(impl_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(static_cast<SRWLOCK*>(impl_)); }

Condition::Condition() : impl_(new CONDITION_VARIABLE) {
    InitializeConditionVariable(static_cast<CONDITION_VARIABLE*>(impl_));
}
Condition::~Condition() { delete static_cast<CONDITION_VARIABLE*>(impl_); }

void Condition::wait(Mutex& mutex) {
    SleepConditionVariableSRW(static_cast<CONDITION_VARIABLE*>(impl_),
                              static_cast<SRWLOCK*>(mutex.impl_), INFINITE, 0);
}

void Condition::waitFor(Mutex& mutex, uint32_t milliseconds) {
    // INFINITE is a valid DWORD time-out; keep a finite request finite.
    const DWORD timeout = milliseconds == INFINITE ? INFINITE - 1 : milliseconds;
    SleepConditionVariableSRW(static_cast<CONDITION_VARIABLE*>(impl_),
                              static_cast<SRWLOCK*>(mutex.impl_), timeout, 0);
}

void Condition::notifyAll() { WakeAllConditionVariable(static_cast<CONDITION_VARIABLE*>(impl_)); }

namespace {

struct ThreadStart {
    Thread::Entry entry;
    void* parameter;
    HANDLE handle;
};

unsigned __stdcall threadMain(void* parameter) {
    auto* start = static_cast<ThreadStart*>(parameter);
    start->entry(start->parameter);
    return 0;
}

}  // namespace

Thread::Thread() : impl_(nullptr) {}

Thread::~Thread() {
    auto* start = static_cast<ThreadStart*>(impl_);
    if (start != nullptr) CloseHandle(start->handle);
    delete start;
}

bool Thread::start(Entry entry, void* parameter) {
    if (impl_ != nullptr) return false;
    auto* start = new (std::nothrow) ThreadStart{entry, parameter, nullptr};
    if (start == nullptr) return false;
    // _beginthreadex rather than CreateThread: the thread uses the C runtime.
    const uintptr_t handle =
        _beginthreadex(nullptr, 0, threadMain, start, CREATE_SUSPENDED, nullptr);
    if (handle == 0) {
        delete start;
        return false;
    }
    start->handle = reinterpret_cast<HANDLE>(handle);
    impl_ = start;
    // Started suspended so that `start->handle` is written before the thread can run.
    ResumeThread(start->handle);
    return true;
}

void Thread::join() {
    auto* start = static_cast<ThreadStart*>(impl_);
    if (start != nullptr) WaitForSingleObject(start->handle, INFINITE);
}

}  // namespace torvexa::os

// Windows implementation of the simulator's platform layer: slim reader-writer locks,
// condition variables and threads from kernel32, and the library's kernel32 events.
#include "platform/Platform.h"

#include <process.h>
#include <windows.h>

#include <new>
#include <vector>

namespace torvexa::simulator::platform {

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

// The names Windows keeps need a newer API than the runtime may find; nothing to do.
void nameThisThread(const char*) {}

uint64_t monotonicMicroseconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
    const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
    return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}

void setEvent(runtime::Handle event) {
    if (event != nullptr) SetEvent(event);
}

void resetEvent(runtime::Handle event) {
    if (event != nullptr) ResetEvent(event);
}

void setEvents(uint32_t count, const runtime::Handle* events) {
    // kernel32 cannot set several events atomically; the caller orders them depth, colour,
    // skeleton, which is the order a waiter on all three sees them become set.
    for (uint32_t i = 0; i < count; ++i)
        setEvent(events[i]);
}

std::optional<std::string> environmentVariable(const char* name) {
    // The process environment rather than the C runtime's copy of it, which misses
    // variables set after the C runtime started.
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::vector<char> value(needed);
    const DWORD written = GetEnvironmentVariableA(name, value.data(), needed);
    if (written == 0 || written >= needed) return std::nullopt;
    return std::string(value.data(), written);
}

void reportProblem(const std::string& message) {
    const std::string line = "Kinect10 simulator: " + message + "\n";
    OutputDebugStringA(line.c_str());
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

}  // namespace torvexa::simulator::platform

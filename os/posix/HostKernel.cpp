#include "HostKernel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

struct HostEvent {
    bool manualReset;
    bool signalled;
};

// What a thread's handle points at. Nothing is kept in it: neither side waits for, joins or
// closes a thread, so the handle only has to be a distinct non-null value.
struct HostThread {};

// One lock and one condition for every event. Waits are rare (a worker wakes a few hundred
// times a second at most), and a single condition keeps the wait for any of N trivially
// correct. Both are leaked on purpose: detached workers may still wait in them while the
// process runs its exit handlers.
std::mutex& kernelLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::condition_variable& kernelChanged() {
    static auto* changed = new std::condition_variable;
    return *changed;
}

// The lowest signalled index, consuming an auto-reset event; -1 if none is signalled.
int takeLowestSignalled(uint32_t count, const HostHandle* handles) {
    for (uint32_t i = 0; i < count; ++i) {
        auto* event = static_cast<HostEvent*>(handles[i]);
        if (event->signalled) {
            if (!event->manualReset) event->signalled = false;
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

extern "C" {

HostHandle hostCreateEvent(int manualReset, int initialState) {
    return new (std::nothrow) HostEvent{manualReset != 0, initialState != 0};
}

int hostSetEvent(HostHandle event) {
    if (event == nullptr) return 0;
    {
        std::lock_guard<std::mutex> guard(kernelLock());
        static_cast<HostEvent*>(event)->signalled = true;
    }
    kernelChanged().notify_all();
    return 1;
}

int hostSetEvents(uint32_t count, const HostHandle* events) {
    if (events == nullptr) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (events[i] == nullptr) return 0;
    }
    {
        std::lock_guard<std::mutex> guard(kernelLock());
        for (uint32_t i = 0; i < count; ++i)
            static_cast<HostEvent*>(events[i])->signalled = true;
    }
    kernelChanged().notify_all();
    return 1;
}

int hostResetEvent(HostHandle event) {
    if (event == nullptr) return 0;
    std::lock_guard<std::mutex> guard(kernelLock());
    static_cast<HostEvent*>(event)->signalled = false;
    return 1;
}

uint32_t hostWaitForMultipleObjects(uint32_t count, const HostHandle* handles, int waitAll,
                                    uint32_t timeoutMs) {
    if (count == 0 || count > HOST_MAXIMUM_WAIT_OBJECTS || handles == nullptr || waitAll != 0) {
        return HOST_WAIT_FAILED;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (handles[i] == nullptr) return HOST_WAIT_FAILED;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> guard(kernelLock());
    for (;;) {
        const int index = takeLowestSignalled(count, handles);
        if (index >= 0) return static_cast<uint32_t>(index);
        if (timeoutMs == HOST_INFINITE) {
            kernelChanged().wait(guard);
        } else if (kernelChanged().wait_until(guard, deadline) == std::cv_status::timeout) {
            // One last look: a set that raced the time-out still counts.
            const int late = takeLowestSignalled(count, handles);
            return late >= 0 ? static_cast<uint32_t>(late) : HOST_WAIT_TIMEOUT;
        }
    }
}

HostHandle hostCreateThread(HostThreadStart start, void* parameter) {
    if (start == nullptr) return nullptr;
    auto* handle = new (std::nothrow) HostThread{};
    if (handle == nullptr) return nullptr;
    try {
        std::thread([start, parameter] { start(parameter); }).detach();
    } catch (const std::system_error&) {
        delete handle;
        return nullptr;
    }
    return handle;
}

}  // extern "C"

// The doctor's watch over its calls into the runtime. A runtime may block inside a call for
// good (a device that does not answer), and the doctor must still say so: the examination
// runs on a thread of its own and names each call into the runtime as it makes it; the main
// thread waits for the examination, and when one call has not returned within CALL_LIMIT_MS
// it says which and ends the process (the call cannot be taken back).
#pragma once

#include <cstdint>

#include "Clock.h"
#include "Threads.h"

namespace torvexa::doctor {

constexpr uint64_t CALL_LIMIT_MS = 10000;

class CallWatch {
public:
    void enter(const char* call) {
        os::Guard guard(mutex_);
        call_ = call;
        since_ = os::monotonicMilliseconds();
    }
    void leave() {
        os::Guard guard(mutex_);
        call_ = nullptr;
    }
    void finish() {
        os::Guard guard(mutex_);
        done_ = true;
        changed_.notifyAll();
    }
    // Waits until finish(); returns the call that did not return within limitMs instead, or
    // null when the examination finished.
    const char* wait(uint64_t limitMs) {
        os::Guard guard(mutex_);
        while (!done_) {
            if (call_ != nullptr && os::monotonicMilliseconds() - since_ > limitMs) return call_;
            changed_.waitFor(mutex_, 100);
        }
        return nullptr;
    }

private:
    os::Mutex mutex_;
    os::Condition changed_;
    const char* call_ = nullptr;
    uint64_t since_ = 0;
    bool done_ = false;
};

inline CallWatch& callWatch() {
    static CallWatch* watch = new CallWatch;  // never destroyed: a stuck thread may still use it
    return *watch;
}

// `call()`, named `name` while it runs.
template <typename Call>
auto watched(const char* name, Call call) {
    callWatch().enter(name);
    auto result = call();
    callWatch().leave();
    return result;
}

}  // namespace torvexa::doctor

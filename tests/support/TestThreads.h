// Threads for test programs that also build for Windows, where this MinGW (the win32 thread
// model) has no std::thread: a body of any kind on the operating-system layer's thread.
#pragma once

#include <functional>
#include <memory>

#include "Threads.h"

namespace torvexa::testing {

class TestThread {
public:
    explicit TestThread(std::function<void()> body)
        : body_(std::make_unique<std::function<void()>>(std::move(body))),
          thread_(std::make_unique<os::Thread>()) {
        thread_->start(&TestThread::entry, body_.get());
    }
    TestThread(TestThread&&) = default;
    void join() { thread_->join(); }

private:
    static void entry(void* body) { (*static_cast<std::function<void()>*>(body))(); }

    std::unique_ptr<std::function<void()>> body_;
    std::unique_ptr<os::Thread> thread_;
};

inline void sleepMs(int milliseconds) {
    os::sleepMilliseconds(static_cast<uint32_t>(milliseconds));
}

}  // namespace torvexa::testing

// Threads and sleeps for test programs that also build for Windows, where this MinGW (the
// win32 thread model) has no std::thread.
#pragma once

#include <functional>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#include <thread>
#endif

namespace torvexa::testing {

class TestThread {
public:
    explicit TestThread(std::function<void()> body)
        : body_(std::make_unique<std::function<void()>>(std::move(body))) {
#if defined(_WIN32)
        handle_ = CreateThread(nullptr, 0, &TestThread::entry, body_.get(), 0, nullptr);
#else
        thread_ = std::thread(*body_);
#endif
    }
    TestThread(TestThread&&) = default;
    void join() {
#if defined(_WIN32)
        WaitForSingleObject(handle_, INFINITE);
        CloseHandle(handle_);
#else
        thread_.join();
#endif
    }

private:
    std::unique_ptr<std::function<void()>> body_;
#if defined(_WIN32)
    static DWORD WINAPI entry(void* body) {
        (*static_cast<std::function<void()>*>(body))();
        return 0;
    }
    HANDLE handle_ = nullptr;
#else
    std::thread thread_;
#endif
};

inline void sleepMs(int milliseconds) {
#if defined(_WIN32)
    Sleep(static_cast<DWORD>(milliseconds));
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}

}  // namespace torvexa::testing

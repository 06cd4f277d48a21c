// GoogleTest's hook for a platform's own pieces, filled in for MinGW-w64's win32 thread model.
// There GCC 12 has no std::mutex or std::condition_variable, which GoogleTest's Notification is
// built on, so Notification comes from here, on a Windows event; GoogleTest's mutexes and
// thread-local storage already use the Win32 API in every Windows build.
#pragma once

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

// Lets a controlling thread hold threads it created until it calls Notify().
class Notification {
public:
    Notification();
    ~Notification();
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify();
    void WaitForNotification();

private:
    void* event_;  // a manual-reset event: once notified, every wait returns at once
};

}  // namespace internal
}  // namespace testing

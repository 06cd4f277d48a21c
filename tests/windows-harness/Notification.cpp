/*
 * Blocks threads on a kernel event, owned by the object, until another thread sets it.
 */
#include <windows.h>

#include <gtest/gtest.h>

namespace testing {
namespace internal {

Notification::Notification() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    GTEST_CHECK_(event_ != nullptr) << "CreateEvent failed with error " << GetLastError();
}

// Every waiter must have returned before the handle closes.
Notification::~Notification() { CloseHandle(event_); }

void Notification::Notify() { SetEvent(event_); }

void Notification::WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

}  // namespace internal
}  // namespace testing

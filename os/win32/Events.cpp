// Events and detached threads on Windows: kernel32's.
#include "Events.h"

#include <windows.h>

namespace torvexa::os {

Handle createEvent(bool manualReset, bool signalled) {
    return CreateEventW(nullptr, manualReset ? TRUE : FALSE, signalled ? TRUE : FALSE, nullptr);
}

void setEvent(Handle event) {
    if (event != nullptr) SetEvent(event);
}

void resetEvent(Handle event) {
    if (event != nullptr) ResetEvent(event);
}

void setEvents(uint32_t count, const Handle* events) {
    // kernel32 cannot set several events atomically; callers order them as a waiter on all
    // of them should see them become set.
    for (uint32_t i = 0; i < count; ++i)
        setEvent(events[i]);
}

uint32_t waitForAny(uint32_t count, const Handle* handles, uint32_t timeoutMs) {
    return WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
}

Handle startDetachedThread(ThreadEntry entry, void* parameter) {
    return CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(entry), parameter, 0,
                        nullptr);
}

}  // namespace torvexa::os

// Events and detached threads on the host: the host kernel library's, shared by every module
// of the process.
#include "Events.h"

#include "HostKernel.h"

namespace torvexa::os {

Handle createEvent(bool manualReset, bool signalled) {
    return hostCreateEvent(manualReset ? 1 : 0, signalled ? 1 : 0);
}

void setEvent(Handle event) {
    if (event != nullptr) hostSetEvent(event);
}

void resetEvent(Handle event) {
    if (event != nullptr) hostResetEvent(event);
}

void setEvents(uint32_t count, const Handle* events) {
    HostHandle present[HOST_MAXIMUM_WAIT_OBJECTS];
    uint32_t presentCount = 0;
    for (uint32_t i = 0; i < count && presentCount < HOST_MAXIMUM_WAIT_OBJECTS; ++i) {
        if (events[i] != nullptr) present[presentCount++] = events[i];
    }
    if (presentCount > 0) hostSetEvents(presentCount, present);
}

uint32_t waitForAny(uint32_t count, const Handle* handles, uint32_t timeoutMs) {
    return hostWaitForMultipleObjects(count, handles, 0, timeoutMs);
}

Handle startDetachedThread(ThreadEntry entry, void* parameter) {
    return hostCreateThread(entry, parameter);
}

}  // namespace torvexa::os

#include <new>

#include "Clock.h"
#include "Kernel.h"

namespace torvexa::kernel {

Handle createEvent(bool manualReset) { return os::createEvent(manualReset, false); }

uint32_t waitForAny(uint32_t count, const Handle* handles, uint32_t timeoutMs) {
    return os::waitForAny(count, handles, timeoutMs);
}

namespace {

struct NamedStart {
    ThreadEntry entry;
    void* parameter;
};

// Every thread the library starts is a context's worker; the name lets a profiler, or the
// end-to-end benchmark, find it among the JVM's threads (where the system keeps names).
uint32_t KERNEL_THREAD_CALL startNamed(void* start) {
    const NamedStart named = *static_cast<NamedStart*>(start);
    delete static_cast<NamedStart*>(start);
    os::nameThisThread("torvexa-worker");
    return named.entry(named.parameter);
}

}  // namespace

Handle createThread(ThreadEntry entry, void* parameter) {
    auto* start = new (std::nothrow) NamedStart{entry, parameter};
    if (start == nullptr) return nullptr;
    const Handle thread = os::startDetachedThread(startNamed, start);
    if (thread == nullptr) delete start;
    return thread;
}

uint64_t monotonicMilliseconds() { return os::monotonicMilliseconds(); }

}  // namespace torvexa::kernel

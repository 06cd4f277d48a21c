/*
 * Answers the kernel layer's calls from one shared KernelScript and records each request there;
 * nothing is locked, so calls must stay on one thread.
 */
#include "ScriptedKernel.h"

#include "Events.h"

namespace torvexa::scripted {

KernelScript& script() {
    static KernelScript current;
    return current;
}

}  // namespace torvexa::scripted

namespace torvexa::kernel {

using scripted::script;

Handle createEvent(bool manualReset) {
    script().createdEvents.push_back(manualReset);
    // The request is already recorded, so failEventNumber 1 matches the first call.
    const bool fails = script().failEvents ||
                       static_cast<int>(script().createdEvents.size()) == script().failEventNumber;
    return fails ? nullptr : os::createEvent(manualReset, false);
}

uint32_t waitForAny(uint32_t count, const Handle* handles, uint32_t timeoutMs) {
    script().waits.push_back({std::vector<Handle>(handles, handles + count), timeoutMs});
    if (script().waitResults.empty()) return 0;
    const uint32_t result = script().waitResults.front();
    script().waitResults.pop_front();
    // A timed-out 100 ms wait moves the clock from 1000 to 1100.
    if (result == WAIT_TIMED_OUT) script().nowMs += timeoutMs;
    return result;
}

Handle createThread(ThreadEntry entry, void* parameter) {
    ++script().threadsCreated;
    script().threadEntry = entry;
    script().threadParameter = parameter;
    // Merely a non-null marker: no thread stands behind it to wait on.
    return script().failThread ? nullptr : reinterpret_cast<Handle>(uintptr_t{0x7e57});
}

// Steps after reading: from 1000 with step 20, calls give 1000, 1020.
uint64_t monotonicMilliseconds() {
    const uint64_t now = script().nowMs;
    script().nowMs += script().clockStepMs;
    return now;
}

}  // namespace torvexa::kernel

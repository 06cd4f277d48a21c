// A kernel layer for tests of the sensor context: events are real host events (so the
// simulated runtime can set them), but every wait returns the next scripted result and
// threads are recorded instead of started, so a test drives runWorker on its own thread.
// Its clock is scripted too.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "Kernel.h"

namespace torvexa::scripted {

struct WaitCall {
    std::vector<kernel::Handle> handles;
    uint32_t timeoutMs;
};

struct KernelScript {
    std::deque<uint32_t> waitResults;  // an empty script answers 0 (the stop event)
    bool failEvents = false;
    int failEventNumber = 0;  // from 1: only that createEvent fails
    bool failThread = false;
    // The clock: it moves when a wait times out, by that wait's time-out, and by clockStepMs
    // after every reading (a worker that takes that long between two readings).
    uint64_t nowMs = 1000;
    uint64_t clockStepMs = 0;

    std::vector<bool> createdEvents;  // manualReset of each createEvent, in order
    std::vector<WaitCall> waits;
    int threadsCreated = 0;
    kernel::ThreadEntry threadEntry = nullptr;
    void* threadParameter = nullptr;
};

// The script in force; tests reset it with `script() = {}`.
KernelScript& script();

}  // namespace torvexa::scripted

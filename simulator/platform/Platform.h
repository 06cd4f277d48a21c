// The simulated runtime's names for the operating-system layer's services.
#pragma once

#include <string>

#include "Clock.h"
#include "Events.h"
#include "Process.h"
#include "Threads.h"

namespace torvexa::simulator::platform {

using os::Condition;
using os::environmentVariable;
using os::Guard;
using os::monotonicMicroseconds;
using os::Mutex;
using os::nameThisThread;
using os::resetEvent;
using os::setEvent;
using os::setEvents;
using os::Thread;

// A diagnostic for a developer (standard error, or the debugger on Windows). Never fatal:
// the simulator runs inside a user's process.
inline void reportProblem(const std::string& message) {
    os::reportProblem("Kinect10 simulator: " + message);
}

}  // namespace torvexa::simulator::platform

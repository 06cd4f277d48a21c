// What the simulated runtime tells a developer.
#pragma once

#include <string>

#include "Process.h"

namespace torvexa::simulator {

// A diagnostic on standard error (and the debugger's output on Windows). Never fatal: the
// simulator runs inside a user's process.
inline void reportProblem(const std::string& message) {
    os::reportProblem("Kinect10 simulator: " + message);
}

}  // namespace torvexa::simulator

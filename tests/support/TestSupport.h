// Helpers shared by the host tests: the simulated runtime's settings and its call log as
// lines; and, from CapturedOutput.h, the capture of the process's standard output (where the
// library prints its progress lines).
#pragma once

#include <string>
#include <vector>

#include "CapturedOutput.h"

namespace torvexa::testing {

// Applies simulator settings and empties its call log; fails the test on bad settings.
void configureSimulator(const std::string& settings);
std::vector<std::string> simulatorLog();

}  // namespace torvexa::testing

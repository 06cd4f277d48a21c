// Helpers shared by the host tests: the simulated runtime's call log as lines, and a capture
// of the process's standard output (where the library prints its progress lines).
#pragma once

#include <string>
#include <vector>

namespace torvexa::testing {

// Applies simulator settings and empties its call log; fails the test on bad settings.
void configureSimulator(const std::string& settings);
std::vector<std::string> simulatorLog();

// Redirects file descriptor 1 to a temporary file until finish() returns what was written.
class CapturedStdout {
public:
    CapturedStdout();
    ~CapturedStdout();
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;
    std::string finish();

private:
    int savedFd_ = -1;
    int fileFd_ = -1;
    std::string path_;
};

}  // namespace torvexa::testing

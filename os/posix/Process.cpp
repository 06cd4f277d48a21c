/*
 * Gives access to the environment, process id, memory use, arguments and error output through the
 * C library, POSIX calls and /proc.
 */
#include "Process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace torvexa::os {

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copied because a later setenv may invalidate the pointer from getenv.
    return std::string(value);
}

void setEnvironmentVariable(const char* name, const std::string& value) {
    // The 1 makes setenv overwrite an existing value.
    setenv(name, value.c_str(), 1);
}

uint32_t processId() { return static_cast<uint32_t>(getpid()); }

int64_t residentKilobytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    int64_t kilobytes = -1;
    while (std::fgets(line, sizeof line, status)) {
        // atol skips the blanks after the six-character label and stops at the unit: "VmRSS:
        // 5120 kB" gives 5120. Without such a line the result stays -1.
        if (std::strncmp(line, "VmRSS:", 6) == 0) kilobytes = std::atol(line + 6);
    }
    std::fclose(status);
    return kilobytes;
}

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void reportProblem(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace torvexa::os

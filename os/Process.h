// The process's environment, its id, and a line for a developer's eyes. Settings and values
// are UTF-8; the Windows backend reads the process's own environment through the wide API
// (not the C runtime's copy, which misses variables set after it started).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvexa::os {

std::optional<std::string> environmentVariable(const char* name);
void setEnvironmentVariable(const char* name, const std::string& value);

uint32_t processId();
// The process's resident memory (its working set on Windows) in kB, or -1 where it cannot be
// read.
int64_t residentKilobytes();

// The program's arguments (argv[0] first) in UTF-8: on Windows from the wide command line,
// since argv holds them in the ANSI code page and loses what it cannot show.
std::vector<std::string> programArguments(int argc, char** argv);

// A diagnostic line for a developer: standard error, and the debugger's output on Windows.
// Never fatal: the parts that report run inside a user's process.
void reportProblem(const std::string& line);

}  // namespace torvexa::os

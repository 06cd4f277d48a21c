// What the recording runtime's tests need of the system, one implementation a platform (CMake
// picks it): the runtimes loaded by their paths and their functions found as a program finds
// them (the runtime's two by ordinal on Windows), events for the streams, the environment,
// and files. Paths are UTF-8, with '/' or the platform's separator.
#pragma once

#include <cstdint>
#include <string>

#include "KinectRuntime.h"

namespace torvexa::recorder::test {

// `relative` (folders separated by '/') under the test program's folder, as a full path in
// the platform's form.
std::string besideProgram(const std::string& relative);

// Null, with the system's reason in `error`, if the library does not load.
void* loadLibrary(const std::string& path, std::string& error);
void* exportedFunction(void* library, const char* name);
// By `ordinal` on Windows, where the runtime's functions have no names; by `name` on the host.
void* runtimeFunction(void* library, uint16_t ordinal, const char* name);

// A manual-reset event, not set; it lives until the process ends.
runtime::Handle createEvent();

void setEnvironment(const char* name, const std::string& value);
uint32_t processId();

// False if the folder neither exists nor can be made.
bool makeFolder(const std::string& path);
// Replaces `to` if it exists.
bool copyFile(const std::string& from, const std::string& to);
void removeFile(const std::string& path);
// -1 if there is no such file.
int64_t fileSize(const std::string& path);

}  // namespace torvexa::recorder::test

// What the recording runtime needs from the operating system besides the simulated runtime's
// platform layer (locks, conditions, threads, the clock): the runtime underneath, loaded by
// its path, and its functions; the runtime loaded when none is chosen; its settings; and the
// recording's file. Paths and settings are UTF-8 everywhere, as Java hands them over; the
// Windows build turns them into the wide forms of the Win32 API, so that any path a user has
// can be given. CMake compiles exactly one implementation.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace torvexa::recorder::system {

// Loads the library at `path`, for good: the runtime's objects live as long as the process
// may call them. Null, with the reason in `error`, if it does not load.
void* loadLibrary(const std::string& path, std::string& error);

// A function the library exports under `name`, or null.
void* exportedFunction(void* library, const char* name);

// One of the runtime's two functions: by its ordinal on Windows, where the runtime exports
// it with no name, by its name on the host.
void* runtimeFunction(void* library, uint16_t ordinal, const char* name);

// The file version of a loaded library (major, minor, build, revision), from its version
// resource on Windows; false, leaving `out` alone, where it has none or the system keeps no
// such thing (the host).
bool fileVersion(void* library, uint16_t out[4]);

// The runtime loaded when none is chosen: on Windows the system folder's Kinect10.dll, where
// the sensor's runtime installs; on the host the simulated runtime, one folder above this
// library's in the build tree, or the distribution's beside the library.
std::string defaultRuntime();

// The variable's value, empty when it is not set.
std::string environmentVariable(const char* name);

// Creates the file (or empties it) for writing bytes; null if it cannot be.
std::FILE* createFile(const std::string& path);

}  // namespace torvexa::recorder::system

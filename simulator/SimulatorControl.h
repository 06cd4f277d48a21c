// Control exports of the simulated sensor runtime. They are not part of the real runtime's
// interface: tests and developers use them to choose what the simulated sensors report and to
// read back which runtime operations were called. The same settings can be given in the
// environment variable TORVEXA_SIMULATOR, read once when the first runtime function is called.
#pragma once

#include <cstdint>

#include "sensor/runtime/KinectRuntime.h"

#if defined(_WIN32)
#define SIMULATOR_API
#else
#define SIMULATOR_API __attribute__((visibility("default")))
#endif

extern "C" {

// Replaces every setting with its default and then applies `settings`, a list of key=value
// pairs separated by ';' (see the simulator's README for the keys). Returns 0, or -1 if a key
// is unknown or a value malformed, in which case no setting changes. Sensors created earlier
// keep the settings they were created with.
SIMULATOR_API int32_t RUNTIME_CALL simulatorConfigure(const char* settings);

// Copies the call log into buffer (at most capacity - 1 characters, always NUL-terminated
// when capacity > 0) and returns the length of the whole log. One line per operation.
SIMULATOR_API int32_t RUNTIME_CALL simulatorCallLog(char* buffer, int32_t capacity);

// Empties the call log.
SIMULATOR_API void RUNTIME_CALL simulatorClearCallLog();

// With frameRate=manual: makes one frame ready on each stream named in `streams` (bit 0
// depth, bit 1 colour, bit 2 skeleton) of the sensor with the given index, signalling their
// events together. Returns 0, or -1 if no such started sensor exists.
SIMULATOR_API int32_t RUNTIME_CALL simulatorDeliver(int32_t sensorIndex, uint32_t streams);

}  // extern "C"

// Control exports of the recording runtime, beside the runtime's own two functions and the
// simulated runtime's control functions that it forwards (SimulatorControl.h). Like those
// they use the runtime's calling convention, so that one declaration serves every build and a
// caller finds them with GetProcAddress or dlsym under their plain names. Paths are UTF-8.
#pragma once

#include <cstdint>

#include "KinectRuntime.h"

#if defined(_WIN32)
#define RECORDER_API
#else
#define RECORDER_API __attribute__((visibility("default")))
#endif

extern "C" {

// Chooses the runtime to load underneath, by its path; it wins over the setting runtime=.
// Returns 0, or -1 for a null path or once the runtime is loaded (at the first call of any
// runtime function, or of recorderStart).
RECORDER_API int32_t RUNTIME_CALL recorderUseRuntime(const char* path);

// Starts recording to the file at `path`, stopping a recording in progress first. Returns 0,
// or -1 when the file cannot be created.
RECORDER_API int32_t RUNTIME_CALL recorderStart(const char* path);

// Writes what is queued, the index and the trailer, and closes the file.
RECORDER_API void RUNTIME_CALL recorderStop();

// Copies up to `count` figures: the chunks written by kind (KIND_COUNT of them, by the
// kind's number), then the items dropped, the bytes written and the microseconds since the
// start. Returns 1 while recording, 0 otherwise.
RECORDER_API int32_t RUNTIME_CALL recorderFigures(uint64_t* out, int32_t count);

}  // extern "C"

// The control functions' pointer types and names, for a program that finds them by name in
// the recording runtime it loads (abi/RecorderControl.exports).
namespace torvexa::runtime {
RUNTIME_EXPORT(RecorderUseRuntime, NAME_RECORDER_USE_RUNTIME, recorderUseRuntime);
RUNTIME_EXPORT(RecorderStart, NAME_RECORDER_START, recorderStart);
RUNTIME_EXPORT(RecorderStop, NAME_RECORDER_STOP, recorderStop);
RUNTIME_EXPORT(RecorderFigures, NAME_RECORDER_FIGURES, recorderFigures);
}  // namespace torvexa::runtime

// Control exports of the simulated sensor runtime. They are not part of the real runtime's
// interface: tests and developers use them to choose what the simulated sensors report and to
// read back which runtime operations were called. The same settings can be given in the
// environment variable TORVEXA_SIMULATOR, read once when the first runtime function is called.
#pragma once

#include <cstdint>

#include "KinectRuntime.h"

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

// Streams of simulatorRenderFrame.
constexpr uint32_t SIMULATOR_STREAM_DEPTH = 0;     // 614,400 bytes of depth words
constexpr uint32_t SIMULATOR_STREAM_COLOR = 1;     // 1,228,800 bytes of colour words
constexpr uint32_t SIMULATOR_STREAM_SKELETON = 2;  // one 2,664-byte SkeletonFrame
constexpr uint32_t SIMULATOR_STREAM_INFRARED = 3;  // 614,400 bytes of infrared words

// Writes frame `frameNumber` of a stream, exactly as a sensor created now (with the settings
// in force, its motor at the starting angle tilt=N, no control called) hands it out as that
// frame number (the camera stream opened as infrared for SIMULATOR_STREAM_INFRARED): the
// frame's bytes, what lockFrame's bits point
// at, or the skeleton frame getNextSkeletonFrame copies, with its time stamp the one
// frameRate=manual gives (frameNumber × 1000 / 30). Frames count from 1 after their stream
// opens. Faults that belong to calls (fetch and lock statuses, reported pitch and size,
// faults=random) are not part of a frame; a reported size below the frame is (the bytes past
// it hold the padding byte 0xA5). Returns the bytes written, or -1 for an unknown stream, a
// null buffer or fewer than that many bytes.
SIMULATOR_API int32_t RUNTIME_CALL simulatorRenderFrame(uint32_t stream, uint32_t frameNumber,
                                                        void* buffer, int32_t bytes);

// How long the caller takes over its frames: for each frame of the stream (0 depth, 1 colour,
// 2 skeleton) that the sensors of this index handed out, the microseconds from the moment its
// event was set to the caller's last call on it (releaseImageFrame for an image frame,
// smoothSkeletonFrame for a skeleton frame). A library that publishes a frame before it hands
// it back shows here how soon its frames reach its readers. Each sensor keeps the newest 4096
// of each stream; this copies up to `capacity` of them, oldest first, forgets them all, and
// returns how many it copied, or -1 for an unknown stream or a null buffer.
SIMULATOR_API int32_t RUNTIME_CALL simulatorLatencies(int32_t sensorIndex, uint32_t stream,
                                                      uint32_t* microseconds, int32_t capacity);

// The runtime version the simulated sensors behave as (the setting version=A.B.C.D, 1.8.0.0 by
// default): its four parts, major first. A caller that decides by the version whether the
// sensor interface has the slots appended in 1.6 asks here, since the simulator's own file
// version (on Windows) is Torvexa's and the host has none. Returns 0, or -1 for a null `out`.
SIMULATOR_API int32_t RUNTIME_CALL simulatorRuntimeVersion(uint16_t out[4]);

}  // extern "C"

// The control functions' pointer types and names, for a program that finds them by name in a
// runtime it loads: the simulated one, or the recording one, which forwards them
// (abi/SimulatorControl.exports).
namespace torvexa::runtime {
RUNTIME_EXPORT(SimulatorConfigure, NAME_SIMULATOR_CONFIGURE, simulatorConfigure);
RUNTIME_EXPORT(SimulatorCallLog, NAME_SIMULATOR_CALL_LOG, simulatorCallLog);
RUNTIME_EXPORT(SimulatorClearCallLog, NAME_SIMULATOR_CLEAR_CALL_LOG, simulatorClearCallLog);
RUNTIME_EXPORT(SimulatorDeliver, NAME_SIMULATOR_DELIVER, simulatorDeliver);
RUNTIME_EXPORT(SimulatorRenderFrame, NAME_SIMULATOR_RENDER_FRAME, simulatorRenderFrame);
RUNTIME_EXPORT(SimulatorLatencies, NAME_SIMULATOR_LATENCIES, simulatorLatencies);
RUNTIME_EXPORT(SimulatorRuntimeVersion, NAME_SIMULATOR_RUNTIME_VERSION, simulatorRuntimeVersion);
}  // namespace torvexa::runtime

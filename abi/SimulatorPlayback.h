// The simulated runtime's playback controls: pause, resume, step and seek a recording the
// simulated sensors play (the setting playback=FILE), and where it stands. Exported by the
// simulated runtime alone; the recording runtime records live sessions and plays none.
#pragma once

#include <cstdint>

#include "KinectRuntime.h"

#if defined(_WIN32)
#define SIMULATOR_PLAYBACK_API
#else
#define SIMULATOR_PLAYBACK_API __attribute__((visibility("default")))
#endif

// The commands.
constexpr uint32_t SIMULATOR_PLAYBACK_STATUS = 0;  // nothing: the state only
constexpr uint32_t SIMULATOR_PLAYBACK_PAUSE = 1;   // the recording's clock stands still
constexpr uint32_t SIMULATOR_PLAYBACK_RESUME = 2;  // and goes on from where it stood
// By `value` frames from the frame shown (back when negative), within the range played; the
// frame moved to is handed out even while paused.
constexpr uint32_t SIMULATOR_PLAYBACK_STEP = 3;
constexpr uint32_t SIMULATOR_PLAYBACK_SEEK_FRAME = 4;  // to frame `value`, clamped to the range
constexpr uint32_t SIMULATOR_PLAYBACK_SEEK_TIME = 5;   // to the frame at `value` microseconds

// The state written after the command, one 64-bit number each, in this order.
constexpr int32_t SIMULATOR_PLAYBACK_SENSORS = 0;   // sensors alive (created, not released)
constexpr int32_t SIMULATOR_PLAYBACK_PLAYING = 1;   // of them, those playing a recording
constexpr int32_t SIMULATOR_PLAYBACK_PAUSED = 2;    // 1 when paused
constexpr int32_t SIMULATOR_PLAYBACK_FINISHED = 3;  // 1 when playback.end=stop and all played
// The frame last handed out (or moved to), from 0; -1 before the first. Frames are those of
// the recording's depth stream, or without one its colour stream, or else its skeleton frames.
constexpr int32_t SIMULATOR_PLAYBACK_FRAME = 4;
constexpr int32_t SIMULATOR_PLAYBACK_FRAMES = 5;  // in the recording
// The frame's time, microseconds after the recording's first frame, and the last frame's.
constexpr int32_t SIMULATOR_PLAYBACK_TIME = 6;
constexpr int32_t SIMULATOR_PLAYBACK_LENGTH = 7;
constexpr int32_t SIMULATOR_PLAYBACK_FROM = 8;  // the range played, frames, both included
constexpr int32_t SIMULATOR_PLAYBACK_TO = 9;
constexpr int32_t SIMULATOR_PLAYBACK_STATE_COUNT = 10;

extern "C" {

// Gives `command` (with `value`) to every sensor playing a recording, then writes the first
// `count` numbers of the state (those of the oldest such sensor) into `state`. Returns 0; -1
// when no sensor plays a recording (nothing is done, and the state says how many sensors are
// alive, the rest 0); -2 for an unknown command, or a null `state` with `count` above 0.
SIMULATOR_PLAYBACK_API int32_t RUNTIME_CALL simulatorPlayback(uint32_t command, int64_t value,
                                                              int64_t* state, int32_t count);

}  // extern "C"

namespace torvexa::runtime {
RUNTIME_EXPORT(SimulatorPlayback, NAME_SIMULATOR_PLAYBACK, simulatorPlayback);
}  // namespace torvexa::runtime

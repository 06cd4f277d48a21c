// The recording runtime's stand-ins for the real runtime's sensor and frame buffers.
#pragma once

#include <cstdint>

#include "KinectRuntime.h"
#include "RecordingFormat.h"

namespace torvexa::recorder {

// Records a call's status as a status chunk.
void recordStatus(recording::Call call, runtime::Status status, int32_t index,
                  recording::Kind stream = recording::Kind{0});

// A sensor that forwards every call to `real` and records what comes back; it deletes itself
// when the real one's last reference goes. Null if there is no memory for it.
runtime::Sensor* wrapSensor(runtime::Sensor* real, int32_t index);

}  // namespace torvexa::recorder

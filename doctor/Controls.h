// What the doctor reports beyond starting the sensor as Torvexa does: the runtime's version
// and whether its sensor interface has the slots appended in 1.6, and the started sensor's
// controls (its ids, near mode, seated and near-range tracking, the tilt, the accelerometer).
// None of it decides the verdict: Torvexa uses none of these controls, so a sensor that lacks
// one, or whose tilt cannot be read, is still a sensor the library can use. Only a call that
// does not return ends the examination, as any call into the runtime does (CallWatch.h).
#pragma once

#include <cstdint>
#include <string>

#include "KinectRuntime.h"
#include "Modules.h"

namespace torvexa::doctor {

struct RuntimeVersion {
    bool known = false;
    uint16_t parts[4] = {0, 0, 0, 0};
    // 1.6 or later: slots 28 to 36 are there. False for an unknown version too.
    bool appendedSlots = false;
};

// The version of the loaded runtime: the one the simulated runtime simulates (it says so
// through simulatorRuntimeVersion: its file version is Torvexa's), or the file's. Prints the
// line "runtime version: ...".
RuntimeVersion reportRuntimeVersion(const os::Module& runtime);

// Prints the lines of the started sensor's controls, each beginning with `prefix`.
// `depthStream` is null when the depth stream did not open, `skeletonEvent` when skeleton
// tracking did not start: their probes are left out then. Every control changed to probe it
// is set back.
void reportControls(runtime::Sensor* sensor, const std::string& prefix,
                    const RuntimeVersion& version, runtime::Handle depthStream,
                    runtime::Handle skeletonEvent);

}  // namespace torvexa::doctor

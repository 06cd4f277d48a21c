// The runtime underneath the recording runtime: which one (recorderUseRuntime, the setting
// runtime=, or the default), loaded once by its path at the first call that needs it, with its
// two functions and its file version.
#pragma once

#include <cstdint>
#include <string>

#include "KinectRuntime.h"

namespace torvexa::recorder {

struct RuntimeUnderneath {
    void* module = nullptr;
    // The real runtime's functions, as this runtime's own exports declare them.
    runtime::GetSensorCount getSensorCount = nullptr;
    runtime::CreateSensorByIndex createSensorByIndex = nullptr;
    uint16_t version[4] = {0, 0, 0, 0};  // its file version, all zero where unknown
    std::string error;
};

// Loads the runtime on the first call; later calls return the same. Loading also applies the
// recorder's settings, and starts a recording when the setting file= names one.
const RuntimeUnderneath& runtimeUnderneath();

// Chooses the runtime to load, by its path; false once it is loaded (or for a null path).
bool chooseRuntime(const char* path);

// A function the runtime underneath exports under `name`, typed as `Function`; null when it
// has none or did not load.
void* underneathFunction(const char* name);
template <typename Function>
Function underneathFunction(Function, const char* name) {
    return reinterpret_cast<Function>(underneathFunction(name));
}

}  // namespace torvexa::recorder

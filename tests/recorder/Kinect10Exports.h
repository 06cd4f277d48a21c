// A Kinect10 (the recording runtime or the simulated one) loaded by its path, its exports found
// as a program finds them: the runtime's two functions by ordinal on Windows, the control
// functions by name. Each pointer has the type of the export's own declaration, calling
// convention included; those an export lacks stay null.
#pragma once

#include <string>

#include "KinectRuntime.h"
#include "Modules.h"
#include "RecorderControl.h"
#include "SimulatorControl.h"
#include "TestPaths.h"

namespace torvexa::recorder::test {

struct Kinect10 {
    void* library = nullptr;
    std::string error;
    decltype(&::getSensorCount) getSensorCount = nullptr;
    decltype(&::createSensorByIndex) createSensorByIndex = nullptr;
    decltype(&::recorderUseRuntime) useRuntime = nullptr;
    decltype(&::recorderStart) start = nullptr;
    decltype(&::recorderStop) stop = nullptr;
    decltype(&::recorderFigures) figures = nullptr;
    decltype(&::simulatorConfigure) configure = nullptr;
    decltype(&::simulatorCallLog) callLog = nullptr;
    decltype(&::simulatorClearCallLog) clearCallLog = nullptr;
    decltype(&::simulatorDeliver) deliver = nullptr;
    decltype(&::simulatorRenderFrame) renderFrame = nullptr;
    decltype(&::simulatorLatencies) latencies = nullptr;

    bool isRuntime() const { return getSensorCount != nullptr && createSensorByIndex != nullptr; }
    bool isRecorder() const { return useRuntime && start && stop && figures; }
    bool isSimulator() const {
        return configure && callLog && clearCallLog && deliver && renderFrame && latencies;
    }

    static Kinect10 load(const std::string& path) {
        Kinect10 k;
        const os::Module module = os::loadModule(path);
        k.library = module.handle;
        k.error = module.error;
        if (k.library == nullptr) return k;
        find(k.getSensorCount, os::moduleFunction(k.library, uint16_t{5}, "getSensorCount"));
        find(k.createSensorByIndex,
             os::moduleFunction(k.library, uint16_t{6}, "createSensorByIndex"));
        find(k.useRuntime, os::moduleFunction(k.library, "recorderUseRuntime"));
        find(k.start, os::moduleFunction(k.library, "recorderStart"));
        find(k.stop, os::moduleFunction(k.library, "recorderStop"));
        find(k.figures, os::moduleFunction(k.library, "recorderFigures"));
        find(k.configure, os::moduleFunction(k.library, "simulatorConfigure"));
        find(k.callLog, os::moduleFunction(k.library, "simulatorCallLog"));
        find(k.clearCallLog, os::moduleFunction(k.library, "simulatorClearCallLog"));
        find(k.deliver, os::moduleFunction(k.library, "simulatorDeliver"));
        find(k.renderFrame, os::moduleFunction(k.library, "simulatorRenderFrame"));
        find(k.latencies, os::moduleFunction(k.library, "simulatorLatencies"));
        return k;
    }

private:
    template <typename Function>
    static void find(Function& out, void* address) {
        out = reinterpret_cast<Function>(address);
    }
};

using testing::besideProgram;

// The build's recording runtime and simulated runtime, beside the test program.
inline std::string recordingRuntimePath() { return besideProgram(TORVEXA_RECORDING_RUNTIME); }
inline std::string simulatedRuntimePath() { return besideProgram(TORVEXA_SIMULATED_RUNTIME); }

}  // namespace torvexa::recorder::test

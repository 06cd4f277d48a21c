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
    runtime::GetSensorCount getSensorCount = nullptr;
    runtime::CreateSensorByIndex createSensorByIndex = nullptr;
    runtime::RecorderUseRuntime useRuntime = nullptr;
    runtime::RecorderStart start = nullptr;
    runtime::RecorderStop stop = nullptr;
    runtime::RecorderFigures figures = nullptr;
    runtime::SimulatorConfigure configure = nullptr;
    runtime::SimulatorCallLog callLog = nullptr;
    runtime::SimulatorClearCallLog clearCallLog = nullptr;
    runtime::SimulatorDeliver deliver = nullptr;
    runtime::SimulatorRenderFrame renderFrame = nullptr;
    runtime::SimulatorLatencies latencies = nullptr;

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
        find(k.getSensorCount, os::moduleFunction(k.library, runtime::ORDINAL_GET_SENSOR_COUNT,
                                                  runtime::NAME_GET_SENSOR_COUNT));
        find(k.createSensorByIndex,
             os::moduleFunction(k.library, runtime::ORDINAL_CREATE_SENSOR_BY_INDEX,
                                runtime::NAME_CREATE_SENSOR_BY_INDEX));
        find(k.useRuntime, os::moduleFunction(k.library, runtime::NAME_RECORDER_USE_RUNTIME));
        find(k.start, os::moduleFunction(k.library, runtime::NAME_RECORDER_START));
        find(k.stop, os::moduleFunction(k.library, runtime::NAME_RECORDER_STOP));
        find(k.figures, os::moduleFunction(k.library, runtime::NAME_RECORDER_FIGURES));
        find(k.configure, os::moduleFunction(k.library, runtime::NAME_SIMULATOR_CONFIGURE));
        find(k.callLog, os::moduleFunction(k.library, runtime::NAME_SIMULATOR_CALL_LOG));
        find(k.clearCallLog, os::moduleFunction(k.library, runtime::NAME_SIMULATOR_CLEAR_CALL_LOG));
        find(k.deliver, os::moduleFunction(k.library, runtime::NAME_SIMULATOR_DELIVER));
        find(k.renderFrame, os::moduleFunction(k.library, runtime::NAME_SIMULATOR_RENDER_FRAME));
        find(k.latencies, os::moduleFunction(k.library, runtime::NAME_SIMULATOR_LATENCIES));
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

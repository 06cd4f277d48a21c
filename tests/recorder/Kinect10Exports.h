// A Kinect10 (the recording runtime or the simulated one) loaded by its path, its exports found
// as a program finds them: the runtime's two functions by ordinal on Windows, the control
// functions by name. Each pointer has the type of the export's own declaration, calling
// convention included; those an export lacks stay null.
#pragma once

#include <string>

#include "KinectRuntime.h"
#include "RecorderControl.h"
#include "SimulatorControl.h"
#include "TestSystem.h"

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
        k.library = loadLibrary(path, k.error);
        if (k.library == nullptr) return k;
        find(k.getSensorCount, runtimeFunction(k.library, 5, "getSensorCount"));
        find(k.createSensorByIndex, runtimeFunction(k.library, 6, "createSensorByIndex"));
        find(k.useRuntime, exportedFunction(k.library, "recorderUseRuntime"));
        find(k.start, exportedFunction(k.library, "recorderStart"));
        find(k.stop, exportedFunction(k.library, "recorderStop"));
        find(k.figures, exportedFunction(k.library, "recorderFigures"));
        find(k.configure, exportedFunction(k.library, "simulatorConfigure"));
        find(k.callLog, exportedFunction(k.library, "simulatorCallLog"));
        find(k.clearCallLog, exportedFunction(k.library, "simulatorClearCallLog"));
        find(k.deliver, exportedFunction(k.library, "simulatorDeliver"));
        find(k.renderFrame, exportedFunction(k.library, "simulatorRenderFrame"));
        find(k.latencies, exportedFunction(k.library, "simulatorLatencies"));
        return k;
    }

private:
    template <typename Function>
    static void find(Function& out, void* address) {
        out = reinterpret_cast<Function>(address);
    }
};

// The build's recording runtime and simulated runtime, beside the test program.
inline std::string recordingRuntimePath() { return besideProgram(TORVEXA_RECORDING_RUNTIME); }
inline std::string simulatedRuntimePath() { return besideProgram(TORVEXA_SIMULATED_RUNTIME); }

}  // namespace torvexa::recorder::test

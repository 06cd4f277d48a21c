// The recording runtime's exports: a Kinect10 of its own that loads the real runtime by its
// full path (RuntimeUnderneath) and stands between it and the library, handing out recording
// wrappers of its sensors (RecordingSensor); the simulated runtime's control functions,
// forwarded; and the recorder's own control functions.
#include <cstdlib>
#include <new>
#include <string>

#include "Companion.h"
#include "KinectRuntime.h"
#include "Recorder.h"
#include "RecorderControl.h"
#include "RuntimeStrings.h"
#include "Threads.h"
#include "RecordingFormat.h"
#include "RecordingSensor.h"
#include "RuntimeUnderneath.h"
#include "SimulatorControl.h"

using namespace torvexa::recorder;
using torvexa::recording::Call;
using torvexa::runtime::Status;

namespace {

// What the runtime's two functions return when there is no runtime underneath to call: the
// status of a module that was not found.
constexpr Status STATUS_NO_RUNTIME = static_cast<Status>(0x8007007Eu);

// A runtime's id string in UTF-8, as a program names it. The string is the caller's to free.
std::string idText(const wchar_t* id) {
    std::string text = torvexa::os::runtimeStringUtf8(id);
    torvexa::os::freeRuntimeString(id);
    return text;
}

// The index of the attached sensor whose unique id or connection id is `id`, or -2: each
// sensor is made, asked and let go, once (the answer is kept).
int32_t sensorWithId(const std::string& id, int32_t count) {
    static torvexa::os::Mutex lock;
    static std::string resolved;
    static int32_t index = -2;
    torvexa::os::Guard guard(lock);
    if (resolved == id && index >= 0) return index < count ? index : -2;
    const auto create = runtimeUnderneath().createSensorByIndex;
    for (int32_t i = 0; i < count && create != nullptr; ++i) {
        torvexa::runtime::Sensor* sensor = nullptr;
        if (torvexa::runtime::failed(create(i, &sensor)) || sensor == nullptr) continue;
        const bool match = idText(sensor->uniqueId()) == id || idText(sensor->connectionId()) == id;
        sensor->release();
        if (match) {
            resolved = id;
            index = i;
            return i;
        }
    }
    return -2;
}

// The sensor a program chose (the setting sensor=: its index among those attached, or its
// unique or connection id), or -1 for the library's own choice; -2 when the one chosen is not
// attached.
int32_t chosenSensor(int32_t count) {
    const std::string chosen = Companion::instance().settings().sensor;
    if (chosen.empty()) return -1;
    char* end = nullptr;
    const long index = std::strtol(chosen.c_str(), &end, 10);
    if (end == chosen.c_str() || *end != '\0') return sensorWithId(chosen, count);
    if (index < 0 || index >= count) return -2;
    return static_cast<int32_t>(index);
}

}  // namespace

extern "C" {

RECORDER_API Status RUNTIME_CALL getSensorCount(int32_t* count) {
    const RuntimeUnderneath& real = runtimeUnderneath();
    if (real.getSensorCount == nullptr) {
        recordStatus(Call::getSensorCount, STATUS_NO_RUNTIME, -1);
        return STATUS_NO_RUNTIME;
    }
    const Status status = real.getSensorCount(count);
    recordStatus(Call::getSensorCount, status, -1);
    // A chosen sensor is the only one the library sees, so its "first ready sensor" is it.
    Companion::instance().countNoted(status, count != nullptr ? *count : 0);
    if (!torvexa::runtime::failed(status) && count != nullptr) {
        const int32_t chosen = chosenSensor(*count);
        if (chosen == -2) {
            const std::string words = "the chosen sensor " +
                                      Companion::instance().settings().sensor +
                                      " is not among the " + std::to_string(*count) + " attached";
            Companion::instance().settingProblem(words);
            Companion::instance().startFailed(words);
        }
        if (chosen != -1) *count = chosen >= 0 ? 1 : 0;
    }
    return status;
}

RECORDER_API Status RUNTIME_CALL createSensorByIndex(int32_t index,
                                                     torvexa::runtime::Sensor** out) {
    const RuntimeUnderneath& real = runtimeUnderneath();
    if (real.createSensorByIndex == nullptr) {
        recordStatus(Call::createSensorByIndex, STATUS_NO_RUNTIME, index);
        return STATUS_NO_RUNTIME;
    }
    // With a sensor chosen, index 0 is that one, and there is no other.
    int32_t realIndex = index;
    if (!Companion::instance().settings().sensor.empty()) {
        int32_t count = 0;
        const Status counted = real.getSensorCount(&count);
        const int32_t chosen = torvexa::runtime::failed(counted) ? -2 : chosenSensor(count);
        if (index != 0 || chosen < 0) {
            if (out != nullptr) *out = nullptr;
            recordStatus(Call::createSensorByIndex, torvexa::runtime::STATUS_NOT_CONNECTED, index);
            Companion::instance().noted("createSensorByIndex", index,
                                        torvexa::runtime::STATUS_NOT_CONNECTED);
            return torvexa::runtime::STATUS_NOT_CONNECTED;
        }
        realIndex = chosen;
    }
    const Status status = real.createSensorByIndex(realIndex, out);
    recordStatus(Call::createSensorByIndex, status, index);
    Companion::instance().noted("createSensorByIndex", realIndex, status);
    if (!torvexa::runtime::failed(status) && out != nullptr && *out != nullptr) {
        torvexa::runtime::Sensor* wrapped = wrapSensor(*out, realIndex);
        if (wrapped != nullptr) *out = wrapped;
    }
    return status;
}

// The simulated runtime's control functions below are forwarded when the runtime underneath
// has them, so that a program driving the simulator drives it through this runtime too; they
// return -1 otherwise.
SIMULATOR_API int32_t RUNTIME_CALL simulatorConfigure(const char* settings) {
    auto forward =
        underneathFunction(&simulatorConfigure, torvexa::runtime::NAME_SIMULATOR_CONFIGURE);
    return forward == nullptr ? -1 : forward(settings);
}

SIMULATOR_API int32_t RUNTIME_CALL simulatorCallLog(char* buffer, int32_t capacity) {
    auto forward = underneathFunction(&simulatorCallLog, torvexa::runtime::NAME_SIMULATOR_CALL_LOG);
    return forward == nullptr ? -1 : forward(buffer, capacity);
}

SIMULATOR_API void RUNTIME_CALL simulatorClearCallLog() {
    auto forward =
        underneathFunction(&simulatorClearCallLog, torvexa::runtime::NAME_SIMULATOR_CLEAR_CALL_LOG);
    if (forward != nullptr) forward();
}

SIMULATOR_API int32_t RUNTIME_CALL simulatorDeliver(int32_t index, uint32_t streams) {
    auto forward = underneathFunction(&simulatorDeliver, torvexa::runtime::NAME_SIMULATOR_DELIVER);
    return forward == nullptr ? -1 : forward(index, streams);
}

SIMULATOR_API int32_t RUNTIME_CALL simulatorRenderFrame(uint32_t stream, uint32_t frameNumber,
                                                        void* buffer, int32_t bytes) {
    auto forward =
        underneathFunction(&simulatorRenderFrame, torvexa::runtime::NAME_SIMULATOR_RENDER_FRAME);
    return forward == nullptr ? -1 : forward(stream, frameNumber, buffer, bytes);
}

SIMULATOR_API int32_t RUNTIME_CALL simulatorLatencies(int32_t index, uint32_t stream, uint32_t* out,
                                                      int32_t capacity) {
    auto forward =
        underneathFunction(&simulatorLatencies, torvexa::runtime::NAME_SIMULATOR_LATENCIES);
    return forward == nullptr ? -1 : forward(index, stream, out, capacity);
}

SIMULATOR_API int32_t RUNTIME_CALL simulatorRuntimeVersion(uint16_t out[4]) {
    auto forward = underneathFunction(&simulatorRuntimeVersion,
                                      torvexa::runtime::NAME_SIMULATOR_RUNTIME_VERSION);
    return forward == nullptr ? -1 : forward(out);
}

RECORDER_API int32_t RUNTIME_CALL recorderUseRuntime(const char* path) {
    return chooseRuntime(path) ? 0 : -1;
}

RECORDER_API int32_t RUNTIME_CALL recorderStart(const char* path) {
    const RuntimeUnderneath& real = runtimeUnderneath();
    return path != nullptr && Recorder::instance().start(path, real.version) ? 0 : -1;
}

RECORDER_API void RUNTIME_CALL recorderStop() { Recorder::instance().stop(); }

RECORDER_API int32_t RUNTIME_CALL recorderFigures(uint64_t* out, int32_t count) {
    const Figures figures = Recorder::instance().figures();
    uint64_t values[torvexa::recording::KIND_COUNT + 3];
    for (uint8_t i = 0; i < torvexa::recording::KIND_COUNT; ++i)
        values[i] = figures.frames[i];
    values[torvexa::recording::KIND_COUNT] = figures.dropped;
    values[torvexa::recording::KIND_COUNT + 1] = figures.bytesWritten;
    values[torvexa::recording::KIND_COUNT + 2] = figures.elapsedMicroseconds;
    const int32_t total = static_cast<int32_t>(sizeof values / sizeof values[0]);
    for (int32_t i = 0; out != nullptr && i < count && i < total; ++i)
        out[i] = values[i];
    return figures.recording ? 1 : 0;
}

}  // extern "C"

// The simulated runtime's exports: the two functions of the real runtime (ordinals 5 and 6 on
// Windows) and the control functions of SimulatorControl.h. Also the settings in force, which
// the process shares, and the frame source each new sensor gets: the scene, or the recording
// to play. The list of live sensors is SensorRegistry.cpp's.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "CallLog.h"
#include "FrameContent.h"
#include "FrameSource.h"
#include "PlaybackSource.h"
#include "Problems.h"
#include "Process.h"
#include "SceneSource.h"
#include "SensorRegistry.h"
#include "Settings.h"
#include "SimulatedSensor.h"
#include "SimulatorControl.h"
#include "SimulatorPlayback.h"
#include "Statuses.h"
#include "Threads.h"

namespace torvexa::simulator {

namespace {

constexpr const char* ENVIRONMENT_VARIABLE = "TORVEXA_SIMULATOR";

// The settings that new sensors take. Never destroyed (see CallLog::instance).
class SettingsStore {
public:
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static SettingsStore& instance() {
        static auto* store = new SettingsStore;
        return *store;
    }

    // The settings for a runtime call. The first one applies TORVEXA_SIMULATOR, unless
    // simulatorConfigure came first: an explicit configuration wins over the environment.
    Settings forRuntimeCall() {
        // The lock is held while the variable is read and parsed, so a second thread making its
        // first call waits and cannot see the defaults in between.
        os::Guard guard(mutex_);
        if (!environmentRead_) {
            // Set before the attempt, so the variable is tried once: an invalid value is reported
            // by the first call and not again by later ones.
            environmentRead_ = true;
            if (const auto text = os::environmentVariable(ENVIRONMENT_VARIABLE)) {
                if (const auto parsed = parseSettings(*text)) {
                    replace(*parsed);
                } else {
                    reportProblem(std::string(ENVIRONMENT_VARIABLE) + "=\"" + *text +
                                  "\" is not valid; using the defaults");
                }
            }
        }
        // Returned by value: the caller works on a snapshot, and a later configure does not change
        // a call already under way.
        return settings_;
    }

    bool configure(const char* text) {
        if (text == nullptr) return false;
        // Parsed before the lock is taken and before anything changes. A refused text leaves the
        // settings as they were and the environment variable still to be read.
        const auto parsed = parseSettings(text);
        if (!parsed) return false;
        os::Guard guard(mutex_);
        environmentRead_ = true;
        // Replaces all the settings rather than merging: parseSettings starts from the defaults,
        // so a key missing from this text loses the value an earlier text gave it.
        replace(*parsed);
        return true;
    }

private:
    SettingsStore() = default;

    // The caller must hold mutex_. The log's own lock is taken inside it, in that order; CallLog
    // never calls back into this store, so the two cannot deadlock.
    void replace(const Settings& settings) {
        settings_ = settings;
        CallLog::instance().setLimit(settings.logLimit);
    }

    os::Mutex mutex_;
    Settings settings_;
    bool environmentRead_ = false;
};

}  // namespace

}  // namespace torvexa::simulator

using torvexa::runtime::Sensor;
using torvexa::runtime::Status;
using namespace torvexa::simulator;

namespace {

Status sensorCount(int32_t* count) {
    const Settings settings = SettingsStore::instance().forRuntimeCall();
    if (settings.hang == "getSensorCount") hangForEver();
    Status status = settings.countStatus;
    // The count is written even with a failing status: a real runtime's value is then
    // unreliable, and the library must not use it.
    if (count == nullptr) {
        // A null pointer overrides the configured status, and nothing is written.
        status = STATUS_INVALID_ARGUMENT;
    } else {
        *count = settings.sensors;
    }
    CallLine("getSensorCount").result(statusWord(status));
    return status;
}

// Where a new sensor's frames come from: the recording to play, or else the scene. Null, with
// `problem` saying why, when the recording cannot be played.
std::unique_ptr<FrameSource> frameSourceFor(const Settings& settings, std::string& problem) {
    // An empty path means that no recording was asked for.
    if (settings.playback.empty()) return std::make_unique<SceneSource>(settings);
    auto playback = std::make_unique<PlaybackSource>(settings.playbackFast);
    const auto from = static_cast<uint64_t>(settings.playbackFrom);
    // PLAYBACK_TO_END is a marker, not a position, so it becomes the largest uint64_t, an end that
    // no frame number passes.
    const uint64_t to = settings.playbackTo == PLAYBACK_TO_END
                            ? UINT64_MAX
                            : static_cast<uint64_t>(settings.playbackTo);
    if (!playback->open(settings.playback, settings.playbackLoop, from, to)) {
        // The error text is copied out here because the source that holds it is destroyed on
        // return.
        problem = "cannot play " + playback->error();
        return nullptr;
    }
    return playback;
}

// Checks run from the caller's mistakes to the configured outcome: null pointer, negative index,
// index past the configured count, then the status set for that index. With two sensors, index 2
// gives STATUS_NOT_CONNECTED and index -1 gives STATUS_INVALID_ARGUMENT. Past the null check, *out
// is cleared first, so each failure leaves it null.
Status createSensor(int32_t index, Sensor** out) {
    const Settings settings = SettingsStore::instance().forRuntimeCall();
    if (settings.hang == "createSensorByIndex") hangForEver();
    Status status;
    if (out == nullptr) {
        status = STATUS_INVALID_ARGUMENT;
    } else {
        *out = nullptr;
        if (index < 0) {
            status = STATUS_INVALID_ARGUMENT;
        } else if (index >= settings.sensors) {
            status = STATUS_NOT_CONNECTED;
        } else {
            status = settings.createStatusOf(index);
            // An index in nullSensors skips the creation but keeps its success status, so the
            // caller gets success together with a null sensor.
            if (!torvexa::runtime::failed(status) && settings.nullSensors.count(index) == 0) {
                SimulatedSensor* sensor = nullptr;
                std::string problem;
                // Caught here and not left to createSensorByIndex, whose handler returns without a
                // log line. This way a failed allocation still reaches the CallLine below.
                try {
                    std::unique_ptr<FrameSource> source = frameSourceFor(settings, problem);
                    if (source != nullptr) {
                        sensor = new SimulatedSensor(index, settings, std::move(source));
                    }
                } catch (const std::bad_alloc&) {
                    sensor = nullptr;
                    // An empty problem with a null sensor is what selects the out-of-memory branch
                    // below.
                    problem.clear();
                }
                // Tested before the null sensor, because a recording that does not open leaves the
                // sensor null as well and would otherwise be taken for a lack of memory.
                if (!problem.empty()) {
                    // A recording to play that does not open: no sensor, and why.
                    reportProblem(problem);
                    status = STATUS_FAIL;
                } else if (sensor == nullptr) {
                    // Reached with a null sensor and no problem text, which is how the catch above
                    // leaves them.
                    status = STATUS_OUT_OF_MEMORY;
                } else if (!registerSensor(sensor)) {
                    // The registry did not take the pointer, so no delivery can find this object,
                    // and it is deleted directly. Clearing the pointer keeps a deleted object out
                    // of *out.
                    delete sensor;
                    sensor = nullptr;
                    status = STATUS_OUT_OF_MEMORY;
                }
                *out = sensor;
            }
        }
    }
    // Logged once the outcome is known, for refused calls too: "createSensorByIndex 1 -> 0x...".
    // append handles its own lack of memory, so it does not throw one after the sensor has been
    // handed out.
    CallLine("createSensorByIndex").number(index).result(statusWord(status));
    return status;
}

}  // namespace

extern "C" {

// No exception may leave the runtime: it would end the caller's process. SIMULATOR_API makes
// the runtime's two functions visible on the host, as the control functions are; on Windows
// the .def file exports them by ordinal.

SIMULATOR_API Status RUNTIME_CALL getSensorCount(int32_t* count) {
    // sensorCount copies the settings, strings and maps included, and that copy may run out of
    // memory. Such a call returns from the handler without a log line.
    try {
        return sensorCount(count);
    } catch (const std::bad_alloc&) {
        return STATUS_OUT_OF_MEMORY;
    }
}

SIMULATOR_API Status RUNTIME_CALL createSensorByIndex(int32_t index, Sensor** out) {
    try {
        return createSensor(index, out);
    } catch (const std::bad_alloc&) {
        return STATUS_OUT_OF_MEMORY;
    }
}

int32_t RUNTIME_CALL simulatorConfigure(const char* settings) {
    try {
        // -1 stands for a null text, a text that does not parse, and a lack of memory alike.
        return SettingsStore::instance().configure(settings) ? 0 : -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// Copies as much of the log as fits, always terminated, and returns the full length without the
// terminator. With 100 characters of log and a capacity of 40, it copies 39, ends them with a zero
// and returns 100. A null buffer just measures; the log may grow before the next call, so compare
// the result with the capacity again.
int32_t RUNTIME_CALL simulatorCallLog(char* buffer, int32_t capacity) {
    std::string text;
    try {
        text = CallLog::instance().text();
    } catch (const std::bad_alloc&) {
        // Without memory for the copy the log reads as empty, and the result is 0.
        text.clear();
    }
    if (buffer != nullptr && capacity > 0) {
        const size_t copied = std::min(text.size(), static_cast<size_t>(capacity) - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

void RUNTIME_CALL simulatorClearCallLog() { CallLog::instance().clear(); }

int32_t RUNTIME_CALL simulatorDeliver(int32_t sensorIndex, uint32_t streams) {
    return deliverToSensors(sensorIndex, streams) ? 0 : -1;
}

int32_t RUNTIME_CALL simulatorPlayback(uint32_t command, int64_t value, int64_t* state,
                                       int32_t count) {
    // Returns -2 for bad arguments, which keeps them apart from -1, no playback to control. The
    // range check must come before the cast to PlaybackCommand below.
    if (command > SIMULATOR_PLAYBACK_SEEK_TIME || count < 0 || (state == nullptr && count > 0)) {
        return -2;
    }
    PlaybackReport report;
    const bool playing = controlPlaybacks(static_cast<PlaybackCommand>(command), value, report);
    int64_t all[SIMULATOR_PLAYBACK_STATE_COUNT] = {};
    // Filled in even when nothing is playing. The state is written in that case too, with this
    // count and zeros for the rest.
    all[SIMULATOR_PLAYBACK_SENSORS] = liveSensorCount();
    if (playing) {
        const PlaybackStatus& status = report.status;
        all[SIMULATOR_PLAYBACK_PLAYING] = livePlaybackCount();
        all[SIMULATOR_PLAYBACK_PAUSED] = report.paused ? 1 : 0;
        all[SIMULATOR_PLAYBACK_FINISHED] = status.finished ? 1 : 0;
        all[SIMULATOR_PLAYBACK_FRAME] = status.frame;
        all[SIMULATOR_PLAYBACK_FRAMES] = static_cast<int64_t>(status.frames);
        all[SIMULATOR_PLAYBACK_TIME] = static_cast<int64_t>(status.time);
        all[SIMULATOR_PLAYBACK_LENGTH] = static_cast<int64_t>(status.length);
        all[SIMULATOR_PLAYBACK_FROM] = static_cast<int64_t>(status.from);
        all[SIMULATOR_PLAYBACK_TO] = static_cast<int64_t>(status.to);
    }
    // Bounded by both sizes: a shorter array receives the first values, and the extra entries of a
    // longer one are left untouched.
    for (int32_t i = 0; i < count && i < SIMULATOR_PLAYBACK_STATE_COUNT; ++i)
        state[i] = all[i];
    return playing ? 0 : -1;
}

int32_t RUNTIME_CALL simulatorLatencies(int32_t sensorIndex, uint32_t stream,
                                        uint32_t* microseconds, int32_t capacity) {
    // A negative capacity must be refused before the cast below, which would turn it into a huge
    // unsigned one. A result of 0 means that no latencies were waiting, unlike -1.
    if (stream > SIMULATOR_STREAM_SKELETON || microseconds == nullptr || capacity < 0) return -1;
    return static_cast<int32_t>(
        takeSensorLatencies(sensorIndex, stream, microseconds, static_cast<uint32_t>(capacity)));
}

int32_t RUNTIME_CALL simulatorRenderFrame(uint32_t stream, uint32_t frameNumber, void* buffer,
                                          int32_t bytes) {
    // An unknown stream gets 0, which the check below refuses, so the last branch of the rendering
    // can only be the skeleton.
    const size_t needed = stream == SIMULATOR_STREAM_DEPTH      ? DEPTH_FRAME_BYTES
                          : stream == SIMULATOR_STREAM_COLOR    ? COLOR_FRAME_BYTES
                          : stream == SIMULATOR_STREAM_INFRARED ? INFRARED_FRAME_BYTES
                          : stream == SIMULATOR_STREAM_SKELETON
                              ? sizeof(torvexa::runtime::SkeletonFrame)
                              : 0;
    // The sign is tested before the cast, since a negative size would convert to a very large
    // size_t and pass. A larger buffer is accepted, and the result tells how much of it is the
    // frame.
    if (needed == 0 || buffer == nullptr || bytes < 0 || static_cast<size_t>(bytes) < needed) {
        return -1;
    }
    try {
        const Settings settings = SettingsStore::instance().forRuntimeCall();
        const Viewpoint view = initialViewpoint(settings);
        if (stream == SIMULATOR_STREAM_DEPTH) {
            renderDepthFrame(settings, frameNumber, view, buffer);
        } else if (stream == SIMULATOR_STREAM_COLOR) {
            renderColorFrame(settings, frameNumber, view, buffer);
        } else if (stream == SIMULATOR_STREAM_INFRARED) {
            renderInfraredFrame(settings, frameNumber, view, buffer);
        } else {
            // Rendered into a local object and copied, so the caller's buffer need not be aligned
            // for a SkeletonFrame. The zeroing gives a defined value to whatever the renderer does
            // not set.
            torvexa::runtime::SkeletonFrame frame;
            std::memset(&frame, 0, sizeof frame);
            frame.timeStamp = nominalTimeStamp(frameNumber);
            renderSkeletonFrame(settings, frameNumber, view, frame);
            std::memcpy(buffer, &frame, sizeof frame);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int32_t>(needed);
}

int32_t RUNTIME_CALL simulatorRuntimeVersion(uint16_t out[4]) {
    // The [4] in the parameter is only a pointer to the compiler, so the caller must provide room
    // for all four parts.
    if (out == nullptr) return -1;
    try {
        const Settings settings = SettingsStore::instance().forRuntimeCall();
        std::copy(settings.version.begin(), settings.version.end(), out);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

}  // extern "C"

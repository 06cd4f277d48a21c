// The vtable slots the simulator does not simulate, of the sensor and of its frame buffers:
// each answers "not implemented" and writes nothing (but nulls an interface it would hand
// out), so that a library starting to use one notices at once; the call is logged all the
// same. Also the check every slot appended in 1.6 makes first.
#include <string>

#include "CallLog.h"
#include "Problems.h"
#include "SimulatedSensor.h"

namespace torvexa::simulator {

using runtime::Handle;
using runtime::Status;

namespace {

// How the arguments of a slot that is not simulated appear in its log line: integers in
// decimal, pointers as "ptr" or "null". Events and stream names are wrapped, because as bare
// pointers they would read "ptr".
struct EventArgument {
    Handle value;
};
struct StreamArgument {
    const char* name;
};

void logArgument(CallLine& line, int64_t value) { line.number(value); }
void logArgument(CallLine& line, const void* value) { line.pointer(value); }
void logArgument(CallLine& line, EventArgument event) { line.pointer(event.value, "handle"); }
void logArgument(CallLine& line, StreamArgument stream) { line.word(stream.name); }

template <typename... Arguments>
Status notImplemented(const char* name, int32_t index, Arguments... arguments) {
    CallLine line(name);
    line.number(index);
    (logArgument(line, arguments), ...);
    line.result(statusWord(STATUS_NOT_IMPLEMENTED));
    return STATUS_NOT_IMPLEMENTED;
}

// An interface out-parameter is nulled on failure, so a caller that releases it anyway
// releases nothing.
void clearInterface(void** out) {
    if (out != nullptr) *out = nullptr;
}

}  // namespace

bool SimulatedSensor::appendedSlotPresent(const char* name, int32_t slot) {
    if (settings_.hasAppendedSlots()) return true;
    const auto& v = settings_.version;
    const std::string version = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                                std::to_string(v[2]) + "." + std::to_string(v[3]);
    const std::string note =
        "caller's fault: runtime " + version + " has no slot " + std::to_string(slot);
    CallLine(name).number(index_).result(statusWord(STATUS_NOT_IMPLEMENTED), note.c_str());
    if (!reportedMissingSlot_.exchange(true)) {
        reportProblem("sensor " + std::to_string(index_) + ": " + name + " (slot " +
                      std::to_string(slot) + ") called, but runtime " + version +
                      " has no such slot; the caller must check the version first");
    }
    return false;
}

Status RUNTIME_CALL SimulatedSensor::coordinateMapper(void** out) {
    clearInterface(out);
    if (!appendedSlotPresent("coordinateMapper", 28)) return STATUS_NOT_IMPLEMENTED;
    return notImplemented("coordinateMapper", index_, out);
}

Status RUNTIME_CALL SimulatedSensor::depthFrameExtended(Handle stream, runtime::ImageFrame* frame,
                                                        int32_t* outNearMode, void** outTexture) {
    clearInterface(outTexture);
    if (!appendedSlotPresent("depthFrameExtended", 29)) return STATUS_NOT_IMPLEMENTED;
    const char* name;
    {
        os::Guard state(stateLock_);
        name = streamName(stream);
    }
    return notImplemented("depthFrameExtended", index_, StreamArgument{name}, frame, outNearMode,
                          outTexture);
}

Status RUNTIME_CALL SimulatedSensor::colorCameraSettings(void** out) {
    clearInterface(out);
    if (!appendedSlotPresent("colorCameraSettings", 30)) return STATUS_NOT_IMPLEMENTED;
    return notImplemented("colorCameraSettings", index_, out);
}

int32_t RUNTIME_CALL SimulatedSensor::infraredEmitterForcedOff() {
    // A BOOL, not a status: the emitter is never forced off.
    if (!appendedSlotPresent("infraredEmitterForcedOff", 31)) return 0;
    CallLine("infraredEmitterForcedOff").number(index_).result(0);
    return 0;
}

Status RUNTIME_CALL SimulatedSensor::forceInfraredEmitterOff(int32_t off) {
    if (!appendedSlotPresent("forceInfraredEmitterOff", 32)) return STATUS_NOT_IMPLEMENTED;
    return notImplemented("forceInfraredEmitterOff", index_, off);
}

Status RUNTIME_CALL SimulatedSensor::setDepthFilter(void* filter) {
    if (!appendedSlotPresent("setDepthFilter", 34)) return STATUS_NOT_IMPLEMENTED;
    return notImplemented("setDepthFilter", index_, static_cast<const void*>(filter));
}

Status RUNTIME_CALL SimulatedSensor::getDepthFilter(void** outFilter) {
    clearInterface(outFilter);
    if (!appendedSlotPresent("getDepthFilter", 35)) return STATUS_NOT_IMPLEMENTED;
    return notImplemented("getDepthFilter", index_, outFilter);
}

Status RUNTIME_CALL SimulatedSensor::depthFilterForTimeStamp(int64_t timeStamp, void** outFilter) {
    clearInterface(outFilter);
    if (!appendedSlotPresent("depthFilterForTimeStamp", 36)) return STATUS_NOT_IMPLEMENTED;
    return notImplemented("depthFilterForTimeStamp", index_, timeStamp, outFilter);
}

Status RUNTIME_CALL FrameSlot::levelDescription(uint32_t level, void* out) {
    return notImplemented("levelDescription", owner_.index_, StreamArgument{stream_.name}, level,
                          out);
}

Status RUNTIME_CALL SimulatedSensor::setFrameEndEvent(Handle event, uint32_t flags) {
    return notImplemented("setFrameEndEvent", index_, EventArgument{event}, flags);
}

Status RUNTIME_CALL SimulatedSensor::colorPositionOfDepthPixel(int32_t x, int32_t y, uint16_t depth,
                                                               int32_t* outX, int32_t* outY) {
    return notImplemented("colorPositionOfDepthPixel", index_, x, y, depth, outX, outY);
}

Status RUNTIME_CALL SimulatedSensor::colorPositionOfDepthPixelAt(int32_t colorResolution,
                                                                 const void* viewArea, int32_t x,
                                                                 int32_t y, uint16_t depth,
                                                                 int32_t* outX, int32_t* outY) {
    return notImplemented("colorPositionOfDepthPixelAt", index_, colorResolution, viewArea, x, y,
                          depth, outX, outY);
}

Status RUNTIME_CALL SimulatedSensor::setTrackedSkeletons(uint32_t* trackingIds) {
    return notImplemented("setTrackedSkeletons", index_, trackingIds);
}

Status RUNTIME_CALL SimulatedSensor::audioSource(void** out) {
    clearInterface(out);
    return notImplemented("audioSource", index_, out);
}

}  // namespace torvexa::simulator

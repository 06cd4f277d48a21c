// The vtable slots the simulator does not simulate, of the sensor and of its frame buffers:
// each answers "not implemented" and writes nothing, so that a library starting to use one
// notices at once; the call is logged all the same.
#include "CallLog.h"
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

}  // namespace

Status RUNTIME_CALL FrameSlot::levelDescription(uint32_t level, void* out) {
    return notImplemented("levelDescription", owner_.index_, StreamArgument{stream_.name}, level,
                          out);
}

Status RUNTIME_CALL SimulatedSensor::setFrameEndEvent(Handle event, uint32_t flags) {
    return notImplemented("setFrameEndEvent", index_, EventArgument{event}, flags);
}

Status RUNTIME_CALL SimulatedSensor::setStreamFrameFlags(Handle stream, uint32_t flags) {
    const char* name;
    {
        os::Guard state(stateLock_);
        name = streamName(stream);
    }
    return notImplemented("setStreamFrameFlags", index_, StreamArgument{name}, flags);
}

Status RUNTIME_CALL SimulatedSensor::getStreamFrameFlags(Handle stream, uint32_t* flags) {
    const char* name;
    {
        os::Guard state(stateLock_);
        name = streamName(stream);
    }
    return notImplemented("getStreamFrameFlags", index_, StreamArgument{name}, flags);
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

Status RUNTIME_CALL SimulatedSensor::setTiltAngle(int32_t degrees) {
    return notImplemented("setTiltAngle", index_, degrees);
}

Status RUNTIME_CALL SimulatedSensor::getTiltAngle(int32_t* degrees) {
    return notImplemented("getTiltAngle", index_, degrees);
}

Status RUNTIME_CALL SimulatedSensor::setTrackedSkeletons(uint32_t* trackingIds) {
    return notImplemented("setTrackedSkeletons", index_, trackingIds);
}

Status RUNTIME_CALL SimulatedSensor::audioSource(void** out) {
    // An interface out-parameter is nulled on failure, so a caller that releases it anyway
    // releases nothing.
    if (out != nullptr) *out = nullptr;
    return notImplemented("audioSource", index_, out);
}

}  // namespace torvexa::simulator

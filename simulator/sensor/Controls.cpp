// The controls a program uses beyond what the library needs: the tilt motor (slots 14 and
// 15), the accelerometer (slot 33), the streams' frame flags (slots 7 and 8: near mode on the
// depth stream). A sensor playing a recording answers them as the session's sensor did
// (FrameSource::control), and its motor stays where it rests.
#include <cmath>
#include <cstring>

#include "CallLog.h"
#include "SimulatedSensor.h"

namespace torvexa::simulator {

using runtime::Handle;
using runtime::Status;

Status RUNTIME_CALL SimulatedSensor::setTiltAngle(int32_t degrees) {
    Status status;
    if (const auto answer = source_->control(ControlCall::setTiltAngle)) {
        status = answer->status;
    } else if (degrees < runtime::TILT_MIN_DEGREES || degrees > runtime::TILT_MAX_DEGREES) {
        status = STATUS_INVALID_ARGUMENT;
    } else if (settings_.tiltSet && runtime::failed(*settings_.tiltSet)) {
        status = *settings_.tiltSet;  // the motor refuses, and stays where it is
    } else {
        os::Guard state(stateLock_);
        motor_.moveTo(degrees, motorNow());
        status = settings_.tiltSet.value_or(STATUS_OK);
    }
    CallLine("setTiltAngle").number(index_).number(degrees).result(statusWord(status));
    return status;
}

Status RUNTIME_CALL SimulatedSensor::getTiltAngle(int32_t* degrees) {
    Status status = STATUS_INVALID_ARGUMENT;
    if (degrees != nullptr) {
        if (const auto answer = source_->control(ControlCall::getTiltAngle)) {
            status = answer->status;
            if (!runtime::failed(status)) *degrees = static_cast<int32_t>(answer->values[0]);
        } else {
            os::Guard state(stateLock_);
            *degrees = Motor::wholeDegrees(motor_.angleAt(motorNow()));
            status = STATUS_OK;
        }
    }
    CallLine("getTiltAngle").number(index_).pointer(degrees).result(statusWord(status));
    return status;
}

Status RUNTIME_CALL SimulatedSensor::accelerometerReading(runtime::Vector4* out) {
    if (!appendedSlotPresent("accelerometerReading", 33)) return STATUS_NOT_IMPLEMENTED;
    Status status = STATUS_INVALID_ARGUMENT;
    const std::optional<ControlAnswer> answer =
        out != nullptr ? source_->control(ControlCall::accelerometerReading) : std::nullopt;
    if (answer) {
        status = answer->status;
        if (!runtime::failed(status)) std::memcpy(out, answer->values, sizeof *out);
    } else if (out != nullptr) {
        status = settings_.accelerometer.value_or(STATUS_OK);
        if (!runtime::failed(status)) {
            // Gravity in the sensor's frame, in g: straight down (0, -1, 0) when level; pitched
            // up by θ, (0, -cos θ, -sin θ), the opposite of the floor's normal (Scene.cpp). A
            // sensor that does not stand level (accelerometer.offset) is pitched by that more.
            double angle;
            {
                os::Guard state(stateLock_);
                angle = (motor_.angleAt(motorNow()) + settings_.accelerometerOffset) *
                        3.14159265358979323846 / 180.0;
            }
            *out = {0.0f, static_cast<float>(-std::cos(angle)),
                    static_cast<float>(-std::sin(angle)), 0.0f};
        }
    }
    CallLine("accelerometerReading").number(index_).pointer(out).result(statusWord(status));
    return status;
}

Status RUNTIME_CALL SimulatedSensor::setStreamFrameFlags(Handle handle, uint32_t flags) {
    Status status = STATUS_INVALID_ARGUMENT;
    const char* name;
    // Playing, the depth stream's flags answer as the session's next change of them did; the
    // frames carry the flags they were recorded with, near mode included.
    bool depth;
    {
        os::Guard state(stateLock_);
        depth = handle != nullptr && streamOf(handle) == &depth_;
    }
    const std::optional<ControlAnswer> answer =
        depth ? source_->control(ControlCall::setNearMode) : std::nullopt;
    {
        os::Guard state(stateLock_);
        name = streamName(handle);
        if (ImageStream* stream = streamOf(handle)) {
            // The console model has no near mode. The frames made from now on carry the flags
            // (and, with near mode, its range).
            if (answer && stream == &depth_) {
                status = answer->status;
                if (!runtime::failed(status)) stream->frameFlags = flags;
            } else if (stream == &depth_ && (flags & runtime::FRAME_FLAG_NEAR_MODE) != 0 &&
                       console_) {
                status = runtime::STATUS_FEATURE_UNAVAILABLE;
            } else {
                stream->frameFlags = flags;
                status = STATUS_OK;
            }
        }
    }
    CallLine("setStreamFrameFlags").number(index_).word(name).number(flags).result(
        statusWord(status));
    return status;
}

Status RUNTIME_CALL SimulatedSensor::getStreamFrameFlags(Handle handle, uint32_t* flags) {
    Status status = STATUS_INVALID_ARGUMENT;
    const char* name;
    {
        os::Guard state(stateLock_);
        name = streamName(handle);
        ImageStream* stream = streamOf(handle);
        if (stream != nullptr && flags != nullptr) {
            *flags = stream->frameFlags;
            status = STATUS_OK;
        }
    }
    CallLine("getStreamFrameFlags").number(index_).word(name).pointer(flags).result(
        statusWord(status));
    return status;
}

}  // namespace torvexa::simulator

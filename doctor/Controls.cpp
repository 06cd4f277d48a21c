#include "Controls.h"

#include <cmath>
#include <cstdio>

#include "CallWatch.h"
#include "Report.h"
#include "RuntimeStrings.h"
#include "SimulatorControl.h"
#include "StatusText.h"

namespace torvexa::doctor {

namespace {

using runtime::Status;

// Ids longer than this many characters are cut: a line of the report, not a dump.
constexpr size_t ID_LIMIT = 200;
// How far the camera's pitch may lie from the motor's angle with the sensor standing level:
// the accelerometer and the motor are each good to about a degree.
constexpr long LEVEL_TOLERANCE_DEGREES = 2;
constexpr double PI = 3.14159265358979323846;

std::string versionText(const uint16_t parts[4]) {
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
           std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

// A control's answer in words: "yes", "no: <why>" when the hardware lacks it, otherwise the
// status, for the control may be there all the same.
std::string answer(Status status) {
    if (!runtime::failed(status)) return "yes";
    if (status == runtime::STATUS_FEATURE_UNAVAILABLE) return "no: " + describeStatus(status);
    return "not known: " + describeStatus(status);
}

// A runtime's string in UTF-8 for the report, freed as its caller must.
std::string takeId(const wchar_t* id) {
    if (id == nullptr) return "none";
    bool cut = false;
    std::string text = os::runtimeStringUtf8(id, ID_LIMIT, &cut);
    os::freeRuntimeString(id);
    if (cut) text += "...";
    return text.empty() ? "empty" : text;
}

// "-0.00" would read as a fault where the sensor measures nothing.
std::string gees(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return std::string(text) == "-0.00" ? "0.00" : text;
}

std::string pitch(long degrees) {
    if (degrees == 0) return "level";
    return std::to_string(degrees < 0 ? -degrees : degrees) +
           (degrees < 0 ? " degrees down" : " degrees up");
}

void reportIds(runtime::Sensor* sensor, const std::string& prefix) {
    const std::string unique = takeId(watched("uniqueId", [&] { return sensor->uniqueId(); }));
    const std::string connection =
        takeId(watched("connectionId", [&] { return sensor->connectionId(); }));
    line(prefix + "unique id " + unique + ", connection id " + connection);
}

// Near mode is a frame flag of the depth stream: set with the stream's other flags, which are
// then set back as they were (as opened, 0, when they cannot be read).
void reportNearMode(runtime::Sensor* sensor, const std::string& prefix, runtime::Handle depth) {
    if (depth == nullptr) {
        line(prefix + "near mode not tried: the depth stream did not open");
        return;
    }
    uint32_t flags = 0;
    if (runtime::failed(watched("getStreamFrameFlags",
                                [&] { return sensor->getStreamFrameFlags(depth, &flags); }))) {
        flags = 0;
    }
    const Status near = watched("setStreamFrameFlags", [&] {
        return sensor->setStreamFrameFlags(depth, flags | runtime::FRAME_FLAG_NEAR_MODE);
    });
    std::string text = prefix + "near mode " + answer(near);
    if (!runtime::failed(near)) {
        const Status back = watched("setStreamFrameFlags",
                                    [&] { return sensor->setStreamFrameFlags(depth, flags); });
        uint32_t after = flags;
        if (runtime::failed(back)) {
            text += "; the depth stream stays in near mode: setting its flags back failed: " +
                    describeStatus(back);
        } else if (!runtime::failed(
                       watched("getStreamFrameFlags",
                               [&] { return sensor->getStreamFrameFlags(depth, &after); })) &&
                   after != flags) {
            char words[64];
            std::snprintf(words, sizeof words, "0x%08X, not 0x%08X", static_cast<unsigned>(after),
                          static_cast<unsigned>(flags));
            text += std::string("; the depth stream's flags read ") + words +
                    ", after they were set back";
        }
    }
    line(text);
}

// Skeleton tracking's flags take effect by enabling it again; Torvexa enables it with 0.
void reportTracking(runtime::Sensor* sensor, const std::string& prefix, runtime::Handle event) {
    if (event == nullptr) {
        line(prefix + "seated and near-range tracking not tried: skeleton tracking did not start");
        return;
    }
    const Status seated = watched("enableSkeletonTracking", [&] {
        return sensor->enableSkeletonTracking(event, runtime::SKELETON_SEATED);
    });
    const Status nearRange = watched("enableSkeletonTracking", [&] {
        return sensor->enableSkeletonTracking(event, runtime::SKELETON_NEAR_RANGE);
    });
    const Status back =
        watched("enableSkeletonTracking", [&] { return sensor->enableSkeletonTracking(event, 0); });
    std::string text =
        prefix + "seated tracking " + answer(seated) + "; near-range tracking " + answer(nearRange);
    if (runtime::failed(back)) {
        text += "; setting tracking's flags back to 0 failed: " + describeStatus(back);
    }
    line(text);
}

// The motor's angle is only read: the motor is fragile, and the vendor asks for few moves.
// Returns whether it was read.
bool reportTilt(runtime::Sensor* sensor, const std::string& prefix, int32_t& degrees) {
    const Status status = watched("getTiltAngle", [&] { return sensor->getTiltAngle(&degrees); });
    if (runtime::failed(status)) {
        line(prefix + "tilt not read: " + describeStatus(status));
        return false;
    }
    line(prefix + "tilt " + std::to_string(degrees) +
         " degrees (read only: the doctor never moves the motor)");
    return true;
}

// Gravity in the sensor's frame is about (0, -1, 0) g with the camera level; pitched up by θ,
// (0, -cos θ, -sin θ). Against the motor's angle it tells whether the sensor itself stands
// level.
void reportAccelerometer(runtime::Sensor* sensor, const std::string& prefix,
                         const RuntimeVersion& version, bool tiltRead, int32_t tilt) {
    if (!version.known) {
        line(prefix + "accelerometer not asked: the runtime's version is unknown");
        return;
    }
    if (!version.appendedSlots) {
        line(prefix + "accelerometer none: runtime " + versionText(version.parts) +
             " is older than 1.6");
        return;
    }
    auto* since16 = static_cast<runtime::SensorSince16*>(sensor);
    runtime::Vector4 gravity{};
    const Status status =
        watched("accelerometerReading", [&] { return since16->accelerometerReading(&gravity); });
    if (runtime::failed(status)) {
        line(prefix + "accelerometer not read: " + describeStatus(status));
        return;
    }
    std::string text = prefix + "accelerometer (" + gees(gravity.x) + ", " + gees(gravity.y) +
                       ", " + gees(gravity.z) + ") g";
    const double x = gravity.x, y = gravity.y, z = gravity.z;
    const double strength = std::sqrt(x * x + y * y + z * z);
    if (!std::isfinite(strength) || strength < 0.5 || strength > 1.5) {
        line(text + ": not the 1 g of gravity, so the accelerometer does not measure");
        return;
    }
    const long camera = std::lround(std::atan2(-z, -y) * 180.0 / PI);
    text += ": the camera points " + pitch(camera);
    if (tiltRead) {
        const long stand = camera - tilt;
        text += ", the motor " + pitch(tilt);
        text += stand >= -LEVEL_TOLERANCE_DEGREES && stand <= LEVEL_TOLERANCE_DEGREES
                    ? ": the sensor stands level"
                    : ": the sensor stands " + pitch(stand) + "; put it on a level surface";
    }
    line(text);
}

}  // namespace

RuntimeVersion reportRuntimeVersion(const os::Module& runtime) {
    RuntimeVersion version;
    const auto simulated = reinterpret_cast<runtime::SimulatorRuntimeVersion>(
        os::moduleFunction(runtime, runtime::NAME_SIMULATOR_RUNTIME_VERSION));
    std::string source;
    if (simulated != nullptr &&
        watched("simulatorRuntimeVersion", [&] { return simulated(version.parts); }) == 0) {
        version.known = true;
        source = "simulated";
    } else if (os::fileVersion(runtime.path, version.parts)) {
        version.known = true;
        source = "the file's";
    }
    if (!version.known) {
        line(
            "runtime version: unknown (neither the runtime nor its file says); the slots of "
            "1.6 and later are not called");
        return version;
    }
    const uint16_t major = version.parts[0], minor = version.parts[1];
    version.appendedSlots = major > runtime::APPENDED_SLOTS_SINCE_MAJOR ||
                            (major == runtime::APPENDED_SLOTS_SINCE_MAJOR &&
                             minor >= runtime::APPENDED_SLOTS_SINCE_MINOR);
    line("runtime version: " + versionText(version.parts) + ", " + source + "; " +
         (version.appendedSlots
              ? "it has the slots of 1.6 and later (the accelerometer, the infrared emitter's "
                "switch, the depth filter, the coordinate mapper)"
              : "older than 1.6: no accelerometer, infrared emitter switch, depth filter or "
                "coordinate mapper"));
    return version;
}

void reportControls(runtime::Sensor* sensor, const std::string& prefix,
                    const RuntimeVersion& version, runtime::Handle depthStream,
                    runtime::Handle skeletonEvent) {
    reportIds(sensor, prefix);
    reportNearMode(sensor, prefix, depthStream);
    reportTracking(sensor, prefix, skeletonEvent);
    int32_t tilt = 0;
    const bool tiltRead = reportTilt(sensor, prefix, tilt);
    reportAccelerometer(sensor, prefix, version, tiltRead, tilt);
}

}  // namespace torvexa::doctor

// The companion's controls: what a program asks for beyond what the library does (near mode,
// seated or near-range skeleton tracking, infrared in place of colour, a chosen sensor, the
// motor, the accelerometer), applied to the sensor the library uses; and what the start-up
// went through, to say in words why no sensor started. Everything here is off until asked
// for: then the calls the runtime underneath receives are the library's, unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KinectRuntime.h"
#include "Threads.h"

namespace torvexa::recorder {

// What the companion adds to the library's own calls, chosen before the library starts (a
// program's system properties, or the settings in TORVEXA_RECORDER) or later from Java.
struct CompanionSettings {
    bool nearMode = false;
    bool seated = false;
    bool nearRange = false;  // skeleton tracking in near range
    bool infrared = false;   // the camera stream opened as infrared in place of colour
    std::string sensor;      // empty: the library's own choice; else an index or an id

    // The skeleton tracking flags these add to the library's.
    uint32_t skeletonFlags() const;
};

// The motor's limits: at most one change a second, and at most CHANGES_PER_WINDOW in any
// WINDOW_MS (the vendor's limits; the motor overheats otherwise). Times in milliseconds on any
// monotonic clock.
class MotorLimit {
public:
    static constexpr uint64_t GAP_MS = 1000;
    static constexpr uint64_t WINDOW_MS = 20000;
    static constexpr size_t CHANGES_PER_WINDOW = 15;

    // How long from `now` until a change is allowed: 0 when it is now.
    uint64_t waitFrom(uint64_t now) const;
    // A change was sent at `now`.
    void changed(uint64_t now);

private:
    std::vector<uint64_t> recent_;  // the last CHANGES_PER_WINDOW changes, oldest first
};

// What the controls call on the sensor the library uses (implemented by the companion's
// sensor wrapper, which knows the library's streams and events).
class ControlledSensor {
public:
    virtual runtime::Status setTilt(int32_t degrees) = 0;
    virtual runtime::Status getTilt(int32_t* degrees) = 0;
    virtual runtime::Status setNearMode(bool on) = 0;
    virtual runtime::Status setSkeletonFlags(uint32_t flags) = 0;
    virtual runtime::Status accelerometer(runtime::Vector4* out) = 0;
    // The camera stream reopened as infrared or as colour while the library runs: 0 when it is
    // so already or the library has not opened it yet (the setting then chooses), else the
    // status of the reopen, or CAMERA_FRAME_HELD.
    virtual runtime::Status setInfrared(bool on) = 0;
    // Whether the camera stream is open as infrared; none before the library opens it.
    virtual std::optional<bool> infrared() = 0;

protected:
    ~ControlledSensor() = default;
};

// What ControlledSensor::setInfrared answers when the library still holds a frame of the
// camera stream after REOPEN_WAIT_MS (it hands each back within a copy's time): the stream is
// not reopened under it. The status of a resource in use.
constexpr runtime::Status CAMERA_FRAME_HELD = static_cast<runtime::Status>(0x800700AAu);
constexpr uint32_t REOPEN_WAIT_MS = 1000;

// What a control call came to, in words where it failed.
struct ControlResult {
    runtime::Status status = 0;
    std::string problem;  // empty when it worked
    uint64_t waitMs = 0;  // a tilt deferred: how long until it is sent
};

class Companion {
public:
    static Companion& instance();
    Companion() = default;  // the runtime has one (instance()); tests make their own
    ~Companion();

    // "key=value;..." with nearMode, seated, skeletonNearRange (1 or 0), colour (infrared or
    // colour) and sensor (an index or an id). False, with the reason, for a key or value it
    // does not know; the settings before stay then.
    bool configure(const std::string& settings, std::string& error);
    CompanionSettings settings();

    // The sensor wrapper the library initialised last is the one the controls act on; a
    // wrapper about to go forgets itself first.
    void use(ControlledSensor* sensor, int32_t index);
    void forget(ControlledSensor* sensor);

    // Java's controls. The tilt is in degrees, -27 to 27 (the caller checks the range).
    ControlResult tilt(int32_t& degrees);
    ControlResult setTilt(int32_t degrees);
    ControlResult setNearMode(bool on);
    ControlResult setSkeletonTracking(bool seated, bool nearRange);
    ControlResult accelerometer(runtime::Vector4& out);
    // The infrared image in place of the colour image (on), or colour again: before the start
    // the setting, applied when the library opens the camera stream; later the stream is
    // reopened. A refused change leaves the camera, and the setting, as they were.
    ControlResult setInfrared(bool on);
    // Whether the camera shows infrared (before the library opens it: whether it will).
    bool infrared();

    // The start-up as the calls went: the runtime's functions and the library's first calls
    // on a sensor, and the frames since.
    void noted(const char* call, int32_t index, runtime::Status status);
    void countNoted(runtime::Status status, int32_t count);
    void frameArrived();
    // A start-up step of the companion's own that failed (a chosen sensor not attached).
    void startFailed(const std::string& words);
    // Why no sensor started or no frames arrive, in words with the remedy; empty while
    // frames arrive.
    std::string problem();
    // A problem with one of the settings (near mode the hardware lacks, say), said once.
    void settingProblem(const std::string& problem);
    std::string settingProblem();
    // Why the last deferred tilt, once sent, did not move the motor; empty if it did.
    std::string motorProblem();

    // The runtime underneath: its version (the accelerometer needs 1.6 or later), or why it
    // could not be loaded.
    void runtimeLoaded(const uint16_t version[4], const std::string& error);

    // For tests: the motor's clock, in milliseconds (0: the monotonic clock).
    void setClockForTests(uint64_t (*clock)());

private:
    uint64_t nowMs();
    static void motorEntry(void* companion);
    void motorMain();
    // With lock_ held: the sensor the controls act on, or a result saying there is none.
    bool haveSensor(ControlResult& result);
    ControlResult resultOf(runtime::Status status, const char* what);
    // With lock_ held: whether the runtime underneath has what came with 1.6, and its version
    // in words.
    bool since16() const;
    std::string versionText() const;

    os::Mutex lock_;  // guards everything below; held while a control calls the sensor
    os::Condition motorWake_;
    CompanionSettings settings_;
    ControlledSensor* sensor_ = nullptr;
    int32_t sensorIndex_ = -1;
    MotorLimit motorLimit_;
    bool tiltPending_ = false;
    int32_t pendingDegrees_ = 0;
    std::string motorProblem_;  // a deferred change that the runtime refused
    std::unique_ptr<os::Thread> motor_;
    bool closing_ = false;  // the motor's thread ends
    uint64_t (*clock_)() = nullptr;
    uint16_t version_[4] = {0, 0, 0, 0};
    std::string runtimeError_;

    // The start-up.
    bool countSeen_ = false;
    runtime::Status countStatus_ = 0;
    int32_t count_ = 0;
    std::vector<std::string> steps_;  // the first failing status of each call, in words
    std::string firstFailure_;
    bool started_ = false;
    uint64_t startedAtMs_ = 0;
    // Set on every frame the runtime hands out, so without the lock.
    std::atomic<uint64_t> lastFrameMs_{0};
    std::string settingProblem_;
};

}  // namespace torvexa::recorder

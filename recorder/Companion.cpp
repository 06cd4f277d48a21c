/*
 * Applies a program's requests to the running sensor and says in words why no frames come. Near
 * mode, skeleton and infrared choices made before a sensor registers through use() are only
 * stored; later the sensor is called first, and the choice stored only if it was accepted. Tilts
 * pass through MotorLimit, and one that comes too soon goes to a motor thread started on first
 * need. The start-up calls leave their outcomes here, from which problem() picks its answer. One
 * lock covers this shared state; the time of the last frame is atomic instead.
 */
#include "Companion.h"

#include <cstdio>
#include <cstdlib>

#include "Clock.h"
#include "StatusText.h"

namespace torvexa::recorder {

namespace {

using runtime::Status;

// A started sensor that has sent nothing for this long has stopped, or never began.
constexpr uint64_t SILENCE_MS = 2000;

bool parseSwitch(const std::string& value, bool& out) {
    if (value == "1" || value == "true" || value == "on") {
        out = true;
    } else if (value == "0" || value == "false" || value == "off") {
        out = false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

uint32_t CompanionSettings::skeletonFlags() const {
    return (seated ? runtime::SKELETON_SEATED : 0) | (nearRange ? runtime::SKELETON_NEAR_RANGE : 0);
}

// A change must meet both limits, so the later of the two times counts. After changes at 0, 1000
// and so on up to 14000, the gap alone would allow 15000 but the full window allows 20000, so at
// 14500 the wait is 5500 ms.
uint64_t MotorLimit::waitFrom(uint64_t now) const {
    uint64_t allowed = 0;
    if (!recent_.empty()) allowed = recent_.back() + GAP_MS;
    if (recent_.size() == CHANGES_PER_WINDOW && recent_.front() + WINDOW_MS > allowed)
        allowed = recent_.front() + WINDOW_MS;
    return allowed > now ? allowed - now : 0;
}

// Dropping the oldest first keeps the list at CHANGES_PER_WINDOW or fewer, which the equality test
// in waitFrom() relies on. Times must not go backwards, since front and back are read as oldest
// and newest.
void MotorLimit::changed(uint64_t now) {
    if (recent_.size() == CHANGES_PER_WINDOW) recent_.erase(recent_.begin());
    recent_.push_back(now);
}

Companion& Companion::instance() {
    static auto* companion = new Companion;  // never destroyed: runtime calls may still come
    return *companion;
}

Companion::~Companion() {
    // Only a test's companion ends; the runtime's lives as long as the process.
    {
        os::Guard guard(lock_);
        closing_ = true;
        motorWake_.notifyAll();
    }
    // Joined after the guard is released: motorMain() needs lock_ to wake and see closing_, so
    // joining under it would deadlock. A tilt still waiting is dropped.
    if (motor_ != nullptr) motor_->join();
}

uint64_t Companion::nowMs() {
    return clock_ != nullptr ? clock_() : os::monotonicMicroseconds() / 1000;
}

void Companion::setClockForTests(uint64_t (*clock)()) {
    os::Guard guard(lock_);
    clock_ = clock;
}

// Parses into a copy and stores it only once the whole text was accepted, so one bad pair changes
// nothing. Keys not named keep their current values, and a repeated key takes its last one. In
// "nearMode=1;;seated=off" the empty middle pair is skipped.
bool Companion::configure(const std::string& settings, std::string& error) {
    CompanionSettings chosen;
    {
        os::Guard guard(lock_);
        chosen = settings_;
    }
    size_t at = 0;
    while (at < settings.size()) {
        size_t end = settings.find(';', at);
        if (end == std::string::npos) end = settings.size();
        const std::string pair = settings.substr(at, end - at);
        at = end + 1;
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        const std::string key = pair.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
        bool known = true;
        if (key == "nearMode") {
            known = parseSwitch(value, chosen.nearMode);
        } else if (key == "seated") {
            known = parseSwitch(value, chosen.seated);
        } else if (key == "skeletonNearRange") {
            known = parseSwitch(value, chosen.nearRange);
        } else if (key == "colour" || key == "color") {
            known = value == "infrared" || value == "colour" || value == "color";
            chosen.infrared = value == "infrared";
        } else if (key == "sensor") {
            chosen.sensor = value;
        } else {
            // The recorder's own settings share the variable.
            known = key == "runtime" || key == "file" || key == "writeDelay" || key == "writeLimit";
        }
        if (!known) {
            error = "\"" + pair + "\" is not a setting of the companion runtime";
            return false;
        }
    }
    os::Guard guard(lock_);
    settings_ = chosen;
    return true;
}

CompanionSettings Companion::settings() {
    os::Guard guard(lock_);
    return settings_;
}

void Companion::use(ControlledSensor* sensor, int32_t index) {
    os::Guard guard(lock_);
    sensor_ = sensor;
    sensorIndex_ = index;
    // Only the first use() sets the start time; forget() does not reset it.
    if (!started_) {
        started_ = true;
        startedAtMs_ = nowMs();
    }
}

void Companion::forget(ControlledSensor* sensor) {
    os::Guard guard(lock_);
    // Clears the pointer only if it is still this wrapper, so an old wrapper going away does not
    // detach the one that replaced it. Controls hold lock_ while they call the sensor, so forget()
    // returns only after a running call has ended.
    if (sensor_ == sensor) sensor_ = nullptr;
}

bool Companion::haveSensor(ControlResult& result) {
    if (sensor_ != nullptr) return true;
    result.status = -1;
    result.problem = "no sensor has started: call init() first";
    const std::string why = firstFailure_;
    if (!why.empty()) result.problem = "no sensor has started (" + why + ")";
    return false;
}

// The status is passed on as it is, but the problem is set only for a failing one. Callers test
// the problem, so a status that is neither 0 nor a failure counts as success.
ControlResult Companion::resultOf(Status status, const char* what) {
    ControlResult result;
    result.status = status;
    if (runtime::failed(status)) {
        result.problem = std::string(what) + ": " +
                         (status == runtime::STATUS_FEATURE_UNAVAILABLE
                              ? "not available on this hardware (the sensor for the console has"
                                " no near mode)"
                              : doctor::describeStatus(status));
    }
    return result;
}

ControlResult Companion::tilt(int32_t& degrees) {
    os::Guard guard(lock_);
    ControlResult result;
    if (!haveSensor(result)) return result;
    return resultOf(sensor_->getTilt(&degrees), "reading the tilt");
}

ControlResult Companion::setTilt(int32_t degrees) {
    os::Guard guard(lock_);
    ControlResult result;
    if (!haveSensor(result)) return result;
    const uint64_t now = nowMs();
    const uint64_t wait = motorLimit_.waitFrom(now);
    // A waiting tilt rules out the direct path even when the limits allow a change: the new angle
    // replaces the old one below, so the older cannot be sent after it.
    if (wait == 0 && !tiltPending_) {
        // Counted before the call, so a refused attempt uses up the limit too.
        motorLimit_.changed(now);
        return resultOf(sensor_->setTilt(degrees), "tilting");
    }
    // Too soon for the motor: the latest request goes when the limits allow, from a thread
    // of the companion's own; an earlier one still waiting is replaced.
    tiltPending_ = true;
    pendingDegrees_ = degrees;
    motorProblem_.clear();
    if (motor_ == nullptr) {
        std::unique_ptr<os::Thread> motor(new os::Thread);
        if (!motor->start(&Companion::motorEntry, this)) {
            // With no thread to send it the request is withdrawn; left pending, it would keep
            // later calls off the direct path.
            tiltPending_ = false;
            result.status = -1;
            result.problem = "tilting: the motor's thread cannot be started";
            return result;
        }
        motor_ = std::move(motor);
    }
    motorWake_.notifyAll();
    result.waitMs = wait;
    return result;
}

void Companion::motorEntry(void* companion) { static_cast<Companion*>(companion)->motorMain(); }

// Sends the deferred tilt. After each wait the loop starts again and checks closing_, tiltPending_
// and the limits afresh, so an early wake does no harm. lock_ is held except during the waits, so
// the sensor cannot be forgotten in the middle of a call.
void Companion::motorMain() {
    os::Guard guard(lock_);
    while (!closing_) {
        if (!tiltPending_) {
            motorWake_.wait(lock_);
            continue;
        }
        const uint64_t wait = motorLimit_.waitFrom(nowMs());
        if (wait > 0) {
            // The cap keeps the value within 32 bits; a longer wait would be taken in several
            // rounds.
            motorWake_.waitFor(lock_, static_cast<uint32_t>(wait < 60000 ? wait : 60000));
            continue;
        }
        tiltPending_ = false;
        if (sensor_ == nullptr) {
            motorProblem_ = "tilting: the sensor has gone";
            continue;
        }
        motorLimit_.changed(nowMs());
        const ControlResult result = resultOf(sensor_->setTilt(pendingDegrees_), "tilting");
        motorProblem_ = result.problem;
    }
}

ControlResult Companion::setNearMode(bool on) {
    os::Guard guard(lock_);
    ControlResult result;
    // With no sensor the result stays empty, which reads as success, so the setting is stored
    // below.
    if (sensor_ != nullptr) result = resultOf(sensor_->setNearMode(on), "near mode");
    // Before the start, applied when the library opens the stream; a refused change leaves
    // the setting as it was.
    if (result.problem.empty()) settings_.nearMode = on;
    return result;
}

ControlResult Companion::setSkeletonTracking(bool seated, bool nearRange) {
    os::Guard guard(lock_);
    CompanionSettings chosen = settings_;
    chosen.seated = seated;
    chosen.nearRange = nearRange;
    ControlResult result;
    // Before the start, added to the library's own call; a refused change leaves the setting
    // as it was.
    if (sensor_ != nullptr)
        result = resultOf(sensor_->setSkeletonFlags(chosen.skeletonFlags()), "skeleton tracking");
    if (result.problem.empty()) settings_ = chosen;
    return result;
}

void Companion::runtimeLoaded(const uint16_t version[4], const std::string& error) {
    os::Guard guard(lock_);
    for (int i = 0; i < 4; ++i)
        version_[i] = version[i];
    runtimeError_ = error;
}

// The major number decides first, so 2.0 passes despite its lower minor number. The zeros version_
// starts with do not pass, so an unknown runtime is treated as too old.
bool Companion::since16() const {
    return version_[0] > runtime::APPENDED_SLOTS_SINCE_MAJOR ||
           (version_[0] == runtime::APPENDED_SLOTS_SINCE_MAJOR &&
            version_[1] >= runtime::APPENDED_SLOTS_SINCE_MINOR);
}

std::string Companion::versionText() const {
    return std::to_string(version_[0]) + "." + std::to_string(version_[1]) + "." +
           std::to_string(version_[2]) + "." + std::to_string(version_[3]) +
           (version_[0] == 0 ? " (unknown)" : "");
}

ControlResult Companion::accelerometer(runtime::Vector4& out) {
    os::Guard guard(lock_);
    ControlResult result;
    if (!haveSensor(result)) return result;
    // The slot exists only in runtimes of 1.6 and later; an older one has something else, or
    // nothing, there.
    if (!since16()) {
        result.status = -1;
        result.problem =
            "the accelerometer is unavailable: it needs the sensor's runtime 1.6 or"
            " later, and this one is " +
            versionText();
        return result;
    }
    return resultOf(sensor_->accelerometer(&out), "reading the accelerometer");
}

ControlResult Companion::setInfrared(bool on) {
    os::Guard guard(lock_);
    ControlResult result;
    if (sensor_ != nullptr) {
        const char* what = on ? "infrared in place of colour" : "colour in place of infrared";
        const Status status = sensor_->setInfrared(on);
        if (status == CAMERA_FRAME_HELD) {
            result.status = status;
            result.problem = std::string(what) + ": the library has held a camera frame for " +
                             std::to_string(REOPEN_WAIT_MS / 1000) +
                             " s, so the stream cannot be reopened now";
        } else {
            result = resultOf(status, what);
        }
        if (!result.problem.empty()) {
            // Image type 5 came with runtime 1.6: an older one refuses it as a type it does not
            // know.
            if (on && !since16()) {
                result.problem +=
                    " (the infrared image needs the sensor's runtime 1.6 or later,"
                    " and this one is " +
                    versionText() + ")";
            }
            result.problem += "; the camera stays as it was";
        }
    }
    // Before the start, applied when the library opens the camera stream.
    if (result.problem.empty()) settings_.infrared = on;
    return result;
}

bool Companion::infrared() {
    os::Guard guard(lock_);
    // The open stream's state wins over the setting, which answers only while there is no sensor
    // or the camera stream is not open.
    const std::optional<bool> open = sensor_ != nullptr ? sensor_->infrared() : std::nullopt;
    return open.value_or(settings_.infrared);
}

void Companion::countNoted(Status status, int32_t count) {
    os::Guard guard(lock_);
    if (countSeen_) return;
    countSeen_ = true;
    countStatus_ = status;
    count_ = count;
}

void Companion::noted(const char* call, int32_t index, Status status) {
    // getStatus answers 0 for a ready sensor; anything else (even "initialising", which is
    // not an error) keeps the library from starting it.
    const bool failed = std::string(call) == "getStatus" ? status != 0 : runtime::failed(status);
    if (!failed) return;
    os::Guard guard(lock_);
    // The first failure stays, whether it came from here or from startFailed(). A negative index
    // leaves the sensor out of the words: index 0 gives "sensor 0, getStatus: ...", and -1 begins
    // at the call's name.
    if (!firstFailure_.empty()) return;
    firstFailure_ = (index >= 0 ? "sensor " + std::to_string(index) + ", " : std::string()) +
                    call + ": " + doctor::describeStatus(status);
}

void Companion::startFailed(const std::string& words) {
    os::Guard guard(lock_);
    if (firstFailure_.empty()) firstFailure_ = words;
}

void Companion::frameArrived() {
    // Relaxed order is enough, because the time stands alone and no other data is published with
    // it.
    lastFrameMs_.store(nowMs(), std::memory_order_relaxed);
}

void Companion::settingProblem(const std::string& problem) {
    os::Guard guard(lock_);
    if (!settingProblem_.empty()) return;
    settingProblem_ = problem;
    std::fprintf(stderr, "Torvexa companion: %s\n", problem.c_str());
}

std::string Companion::settingProblem() {
    os::Guard guard(lock_);
    return settingProblem_;
}

std::string Companion::motorProblem() {
    os::Guard guard(lock_);
    return motorProblem_;
}

// Once a sensor has started, only silence is examined. Before that the checks follow the order of
// the start-up, so the answer names the earliest step that failed: loading the runtime, counting
// the sensors, then starting one.
std::string Companion::problem() {
    const uint64_t now = nowMs();
    os::Guard guard(lock_);
    if (started_) {
        const uint64_t last = lastFrameMs_.load(std::memory_order_relaxed);
        // Silence counts from the later of the start and the last frame. With a start at 5000 and
        // no frame yet, at 8500 it is 3500 ms, which is past SILENCE_MS and is reported as 3 s
        // because the division drops the rest.
        const uint64_t since = last > startedAtMs_ ? last : startedAtMs_;
        if (now - since < SILENCE_MS) return {};
        return std::string(last == 0 ? "the sensor started but has sent no frame"
                                             : "the sensor has sent no frame") +
               " for " + std::to_string((now - since) / 1000) +
               " s: unplug it and plug it in again, or close any other program that uses it";
    }
    if (!runtimeError_.empty()) {
        return "the sensor's runtime cannot be loaded (" + runtimeError_ +
               "): install the Kinect for Windows runtime 1.8, or use the simulated sensor"
               " under the companion (torvexa.recorder.runtime=simulator)";
    }
    if (!countSeen_) {
        return "no sensor has been asked for yet: the library calls the sensor's runtime in"
               " init()";
    }
    if (runtime::failed(countStatus_))
        return "the sensor's runtime could not count the sensors: " +
               doctor::describeStatus(countStatus_);
    if (count_ <= 0) {
        return "no sensor is attached: plug the sensor into a USB port and its power supply into"
               " the mains, check that the system lists it as a device, or use the simulated"
               " sensor under the companion (torvexa.recorder.runtime=simulator)";
    }
    if (!firstFailure_.empty()) return "no sensor started: " + firstFailure_;
    return "no sensor started";
}

}  // namespace torvexa::recorder

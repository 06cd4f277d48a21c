// The companion's controls on their own: the motor's limits, a tilt asked for too soon sent
// later (the latest one), the controls acting on the sensor the library started, and the
// start-up said in words.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Companion.h"

namespace torvexa::recorder {
namespace {

// The vendor's limits: a change a second, 15 in any 20 s.
TEST(MotorLimit, AllowsAChangeASecondAndFifteenInTwentySeconds) {
    // Times are plain millisecond numbers handed in by the test, so no real waiting happens here.
    // `waitFrom` gives the wait left at that moment and `changed` records a change.
    MotorLimit limit;
    EXPECT_EQ(0u, limit.waitFrom(5)) << "nothing sent yet";
    limit.changed(1000);
    // The gap counts from the last change: 1000 + 1000 - 1000 = 1000 ms left. At 1999 one is left,
    // and at 2000 the change is already allowed, so the limit itself is inclusive.
    EXPECT_EQ(1000u, limit.waitFrom(1000));
    EXPECT_EQ(1u, limit.waitFrom(1999));
    EXPECT_EQ(0u, limit.waitFrom(2000));
    // Fifteen changes a second apart, from 1 s to 15 s: the sixteenth waits until 21 s, 20 s
    // after the first, though a second has long passed since the last.
    for (uint64_t t = 2000; t <= 15000; t += 1000)
        limit.changed(t);
    // Two rules meet here. The one-second gap after the change at 15000 has just run out at 16000,
    // while the window still asks for 1000 + 20000 - 16000 = 5000 ms, so the longer wait wins.
    EXPECT_EQ(5000u, limit.waitFrom(16000));
    EXPECT_EQ(0u, limit.waitFrom(21000));
    // This sixteenth change pushes the one at 1000 out of the count. At 21000 both rules then ask
    // for the same wait: 21000 + 1000 and 2000 + 20000 both come to 22000.
    limit.changed(21000);
    // The window moves on: now the one at 2 s is the oldest of the fifteen.
    EXPECT_EQ(1000u, limit.waitFrom(21000));
    EXPECT_EQ(0u, limit.waitFrom(22000));
}

// A sensor that notes what the controls asked of it.
class NotingSensor final : public ControlledSensor {
public:
    // A deferred tilt arrives while the test thread is only polling, so it comes from another
    // thread and the lists need the lock. Both entries are added under one lock, which keeps
    // `times[i]` the moment of `tilts[i]`. A refused tilt is noted too, because the status is
    // returned only afterwards.
    runtime::Status setTilt(int32_t degrees) override {
        std::lock_guard<std::mutex> guard(mutex);
        tilts.push_back(degrees);
        times.push_back(std::chrono::steady_clock::now());
        return tiltStatus;
    }
    runtime::Status getTilt(int32_t* degrees) override {
        *degrees = 12;
        return 0;
    }
    runtime::Status setNearMode(bool on) override {
        nearModes.push_back(on);
        return nearStatus;
    }
    runtime::Status setSkeletonFlags(uint32_t flags) override {
        skeletonFlags.push_back(flags);
        return 0;
    }
    // The values are exact in binary and x is not zero, so a test can tell a real reading from a
    // vector that was left zeroed.
    runtime::Status accelerometer(runtime::Vector4* out) override {
        *out = runtime::Vector4{0.25f, -0.75f, 0.5f, 0};
        return 0;
    }
    // Each request is noted, even a refused one. The camera's image changes only when the status
    // is no failure and the camera is open, so a refusal leaves `cameraInfrared` as it was.
    runtime::Status setInfrared(bool on) override {
        infraredCalls.push_back(on);
        if (!runtime::failed(infraredStatus) && cameraOpen) cameraInfrared = on;
        return infraredStatus;
    }
    // No value means that there is no open camera to ask. The companion then has to answer from
    // its own setting.
    std::optional<bool> infrared() override {
        return cameraOpen ? std::optional<bool>(cameraInfrared) : std::nullopt;
    }
    // Takes the same non-recursive mutex as `setTilt`, so it must not be called by a thread that
    // already holds it.
    size_t tiltCount() {
        std::lock_guard<std::mutex> guard(mutex);
        return tilts.size();
    }

    std::mutex mutex;
    std::vector<int32_t> tilts;
    std::vector<std::chrono::steady_clock::time_point> times;
    // The statuses below are what the fake answers. A test changes one to make the following calls
    // of that kind fail.
    runtime::Status tiltStatus = 0;
    std::vector<bool> nearModes;
    runtime::Status nearStatus = 0;
    std::vector<uint32_t> skeletonFlags;
    std::vector<bool> infraredCalls;
    runtime::Status infraredStatus = 0;
    bool cameraOpen = true;
    bool cameraInfrared = false;
};

// The first tilt goes out at once and starts the one-second gap. The next two fall inside it, so
// only the later of them may reach the sensor, sent without a further call from the test.
TEST(Companion, ATiltTooSoonIsDeferredAndTheLatestOneIsSent) {
    Companion companion;
    NotingSensor sensor;
    EXPECT_NE("", companion.setTilt(5).problem) << "no sensor yet";
    companion.use(&sensor, 0);
    ControlResult result = companion.setTilt(10);
    EXPECT_EQ("", result.problem);
    EXPECT_EQ(0u, result.waitMs) << "sent at once";
    result = companion.setTilt(20);
    EXPECT_EQ("", result.problem);
    EXPECT_GT(result.waitMs, 0u);
    EXPECT_LE(result.waitMs, MotorLimit::GAP_MS);
    EXPECT_GT(companion.setTilt(-30).waitMs, 0u) << "replaces 20, which has not gone yet";
    // Polls for up to 10 s (1000 × 10 ms), so a slow machine delays the test rather than failing
    // it, and a quick one goes on as soon as the second tilt arrives.
    for (int wait = 0; wait < 1000 && sensor.tiltCount() < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Leaves time for a third tilt to show itself. If 20 were sent as well as -30, the exact
    // comparison of the list below would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Taken after the last `tiltCount`, which locks the same mutex, and held while both lists are
    // read.
    std::lock_guard<std::mutex> guard(sensor.mutex);
    EXPECT_EQ((std::vector<int32_t>{10, -30}), sensor.tilts);
    // Stops the test here unless there are two times, since the next line indexes both.
    ASSERT_EQ(2u, sensor.times.size());
    // 990 rather than 1000 leaves 10 ms of slack, because these times are taken inside the
    // sensor's `setTilt` and not where the companion measures its gap.
    EXPECT_GE(sensor.times[1] - sensor.times[0], std::chrono::milliseconds(990));
}

TEST(Companion, ADeferredTiltTheSensorRefusesIsSaidInWords) {
    Companion companion;
    NotingSensor sensor;
    companion.use(&sensor, 0);
    EXPECT_EQ("", companion.setTilt(3).problem);
    // Set after the first tilt succeeded, so it is the deferred one that meets the refusal. The
    // call that asks for it has returned a wait by then, and `motorProblem` is where its failure
    // can be read.
    sensor.tiltStatus = runtime::STATUS_NOT_POWERED;
    EXPECT_GT(companion.setTilt(4).waitMs, 0u);
    for (int wait = 0; wait < 1000 && companion.motorProblem().empty(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ("tilting: 0x8301027F not powered: the hub and the motor are connected but the"
              " camera is not; plug in the sensor's power supply",
              companion.motorProblem());
    // Sent at once and refused: the caller hears it from the call itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The 1100 ms pause outlasts the one-second gap, so this tilt is not deferred and the sensor's
    // refusal comes back in the result.
    EXPECT_NE(std::string::npos, companion.setTilt(5).problem.find("not powered"));
}

TEST(Companion, ControlsActOnTheSensorInUseAndSayWhatItLacks) {
    Companion companion;
    NotingSensor sensor;
    // Before a sensor starts, the choices wait for the library's calls.
    EXPECT_EQ("", companion.setNearMode(true).problem);
    EXPECT_EQ("", companion.setSkeletonTracking(true, false).problem);
    EXPECT_TRUE(companion.settings().nearMode);
    // The second argument was false, so the near-range bit is absent and the flags are the seated
    // one alone.
    EXPECT_EQ(runtime::SKELETON_SEATED, companion.settings().skeletonFlags());
    companion.use(&sensor, 1);
    sensor.nearStatus = runtime::STATUS_FEATURE_UNAVAILABLE;
    EXPECT_NE(std::string::npos,
              companion.setNearMode(false).problem.find("not available on this hardware"));
    EXPECT_TRUE(companion.settings().nearMode) << "a refused change leaves the setting";
    EXPECT_EQ("", companion.setSkeletonTracking(true, true).problem);
    // One entry only: the choice made before `use` was kept as a setting and not sent to the
    // sensor by `use`. The later call passes both bits in one word.
    EXPECT_EQ((std::vector<uint32_t>{runtime::SKELETON_SEATED | runtime::SKELETON_NEAR_RANGE}),
              sensor.skeletonFlags);
    int32_t degrees = 0;
    EXPECT_EQ("", companion.tilt(degrees).problem);
    EXPECT_EQ(12, degrees);

    // The accelerometer's slot exists from runtime 1.6 on: never called on an older one.
    runtime::Vector4 gravity{};
    // The three versions lie around the 1.6 limit. 2.0 is there because its minor number is below
    // 6: comparing minor numbers without the major one first would refuse it.
    const uint16_t old[4] = {1, 5, 0, 0}, since[4] = {1, 6, 0, 0}, later[4] = {2, 0, 0, 0};
    companion.runtimeLoaded(old, "");
    EXPECT_EQ("the accelerometer is unavailable: it needs the sensor's runtime 1.6 or later,"
              " and this one is 1.5.0.0",
              companion.accelerometer(gravity).problem);
    // The fake would have written 0.25, so a zero shows that the sensor was not asked.
    EXPECT_EQ(0, gravity.x);
    for (const uint16_t* version : {since, later}) {
        companion.runtimeLoaded(version, "");
        EXPECT_EQ("", companion.accelerometer(gravity).problem) << version[0] << "." << version[1];
        EXPECT_EQ(0.25f, gravity.x);
    }
    // Ends the companion's use of this sensor. Calls that need one, such as reading the tilt, then
    // report a problem again.
    companion.forget(&sensor);
    EXPECT_NE("", companion.tilt(degrees).problem) << "the sensor has gone";
}

// Infrared in place of colour: a setting before the start, a reopen of the camera stream on
// the started sensor afterwards; a refusal is said in words (with the reason an old runtime
// has) and leaves the camera and the setting as they were.
TEST(Companion, InfraredIsChosenBeforeTheStartAndSwitchedOnTheSensorAfter) {
    Companion companion;
    NotingSensor sensor;
    EXPECT_FALSE(companion.infrared());
    EXPECT_EQ("", companion.setInfrared(true).problem);
    EXPECT_TRUE(companion.infrared()) << "chosen for the library's open";
    // With the camera closed the fake gives no answer, so `infrared()` falls back to the setting,
    // which is true. Once the camera is open its own state, false, wins over that setting.
    sensor.cameraOpen = false;
    companion.use(&sensor, 0);
    EXPECT_TRUE(companion.infrared()) << "the camera is not open yet: the setting says";
    sensor.cameraOpen = true;
    EXPECT_FALSE(companion.infrared()) << "the camera as it opened";
    EXPECT_EQ("", companion.setInfrared(true).problem);
    EXPECT_TRUE(companion.infrared());
    EXPECT_EQ("", companion.setInfrared(false).problem);
    EXPECT_FALSE(companion.infrared());
    EXPECT_FALSE(companion.settings().infrared);
    // Of the three requests only the last two are listed. The one made before `use` changed the
    // setting alone.
    EXPECT_EQ((std::vector<bool>{true, false}), sensor.infraredCalls) << "after the start only";

    // The hint about runtime 1.6 is expected in the first row only, where an old runtime answers
    // invalid argument to a switch to infrared. The third row has the same old runtime but another
    // status, and the switch is back to colour, so its text carries no hint. The last row's reason
    // is put in words without a status code.
    const uint16_t old[4] = {1, 5, 0, 0}, current[4] = {1, 8, 0, 0};
    const struct {
        const uint16_t* version;
        runtime::Status status;
        bool on;
        const char* problem;
    } refusals[] = {
        {old, static_cast<runtime::Status>(0x80070057u), true,
         "infrared in place of colour: 0x80070057 invalid argument: the runtime refuses a call"
         " made as its documentation says; reinstall the Kinect for Windows runtime 1.8 (the"
         " infrared image needs the sensor's runtime 1.6 or later, and this one is 1.5.0.0);"
         " the camera stays as it was"},
        {current, runtime::STATUS_NOT_CONNECTED, true,
         "infrared in place of colour: 0x8007048F not connected: plug the sensor into a USB"
         " port and its power supply into the mains; the camera stays as it was"},
        {old, runtime::STATUS_NOT_CONNECTED, false,
         "colour in place of infrared: 0x8007048F not connected: plug the sensor into a USB"
         " port and its power supply into the mains; the camera stays as it was"},
        {current, CAMERA_FRAME_HELD, true,
         "infrared in place of colour: the library has held a camera frame for 1 s, so the"
         " stream cannot be reopened now; the camera stays as it was"},
    };
    for (const auto& refusal : refusals) {
        companion.runtimeLoaded(refusal.version, "");
        // Clears the refusal left by the previous row, so that the camera can first be put in the
        // opposite state. For a row with `on` true, colour is set successfully, then infrared is
        // refused, and both the camera and the setting must still say colour.
        sensor.infraredStatus = 0;
        ASSERT_EQ("", companion.setInfrared(!refusal.on).problem);
        sensor.infraredStatus = refusal.status;
        EXPECT_EQ(refusal.problem, companion.setInfrared(refusal.on).problem);
        EXPECT_EQ(!refusal.on, companion.infrared());
        EXPECT_EQ(!refusal.on, companion.settings().infrared) << "the setting as it was";
    }
}

// The start-up, call by call as the library makes them, and what the companion says of it.
TEST(Companion, SaysWhyNoSensorStarted) {
    // `steps` is a plain function pointer, so the lambdas in the table capture nothing and work
    // only on the companion they are given.
    struct Case {
        const char* name;
        void (*steps)(Companion&);
        const char* says;  // the start of the problem
    };
    const Case cases[] = {
        {"nothing called", [](Companion&) {}, "no sensor has been asked for yet"},
        {"no runtime",
         [](Companion& c) {
             const uint16_t none[4] = {};
             c.runtimeLoaded(none, "Kinect10.dll: not found");
         },
         "the sensor's runtime cannot be loaded (Kinect10.dll: not found): install"},
        {"count fails", [](Companion& c) { c.countNoted(runtime::STATUS_NOT_READY, 1); },
         "the sensor's runtime could not count the sensors: 0x80070015 not ready"},
        {"none attached", [](Companion& c) { c.countNoted(0, 0); }, "no sensor is attached: plug"},
        {"create fails",
         [](Companion& c) {
             // Two sensors fail for different reasons, and the report has to begin with sensor 0.
             // What follows that beginning is not compared.
             c.countNoted(0, 2);
             c.noted("createSensorByIndex", 0, static_cast<runtime::Status>(0x80004005u));
             c.noted("createSensorByIndex", 1, runtime::STATUS_IN_USE);
         },
         "no sensor started: sensor 0, createSensorByIndex: 0x80004005"},
        {"not powered",
         [](Companion& c) {
             // Creation is noted as successful, so the report must name the later call,
             // `getStatus`, as the one that stopped the start.
             c.countNoted(0, 1);
             c.noted("createSensorByIndex", 0, 0);
             c.noted("getStatus", 0, runtime::STATUS_NOT_POWERED);
         },
         "no sensor started: sensor 0, getStatus: 0x8301027F not powered"},
        {"still initialising",
         [](Companion& c) {
             // This code, 0x03010001, has its top bit clear, unlike the failure codes in the other
             // rows. It still has to be reported as the reason that no sensor started.
             c.countNoted(0, 1);
             c.noted("getStatus", 0, runtime::STATUS_INITIALISING);
         },
         "no sensor started: sensor 0, getStatus: 0x03010001 still initialising"},
    };
    for (const Case& c : cases) {
        // A new companion for each case, so that the calls noted in one do not colour the report
        // of the next.
        Companion companion;
        c.steps(companion);
        const std::string problem = companion.problem();
        // Position 0 means that the report starts with the expected words. Finding them further on
        // fails as well.
        EXPECT_EQ(0u, problem.find(c.says)) << c.name << ": " << problem;
    }
}

// The test's clock in milliseconds. It stands outside the test so that the clock lambda can read
// it without a capture.
uint64_t fakeNow = 0;

TEST(Companion, AStartedSensorIsAProblemOnlyOnceItFallsSilent) {
    Companion companion;
    companion.setClockForTests([] { return fakeNow; });
    NotingSensor sensor;
    fakeNow = 10000;
    companion.countNoted(0, 1);
    // A note about sensor 0 that would be a problem by itself. Once sensor 1 is in use it must no
    // longer be reported.
    companion.noted("getStatus", 0, runtime::STATUS_INITIALISING);  // the first sensor
    companion.use(&sensor, 1);                                       // the second started
    EXPECT_EQ("", companion.problem()) << "just started";
    // 1999 ms after the start at 10000, the silence is still accepted. At 12500 it has lasted 2500
    // ms, which is reported in whole seconds as 2 s.
    fakeNow = 11999;
    EXPECT_EQ("", companion.problem());
    fakeNow = 12500;
    EXPECT_EQ("the sensor started but has sent no frame for 2 s: unplug it and plug it in again,"
              " or close any other program that uses it",
              companion.problem());
    // Restarts the silence at 12500 and changes the wording from a sensor that has sent nothing to
    // one that has stopped. At 16600 the silence is 4100 ms, reported as 4 s.
    companion.frameArrived();
    EXPECT_EQ("", companion.problem());
    fakeNow = 16600;
    EXPECT_EQ(0u, companion.problem().find("the sensor has sent no frame for 4 s"));
}

TEST(Companion, TakesItsSettingsAndRefusesOthersWhole) {
    Companion companion;
    std::string error;
    EXPECT_TRUE(companion.configure(
        "nearMode=1;seated=true;colour=infrared;sensor=1;runtime=x;file=y;writeDelay=1", error));
    CompanionSettings settings = companion.settings();
    EXPECT_TRUE(settings.nearMode && settings.seated && settings.infrared);
    EXPECT_FALSE(settings.nearRange);
    EXPECT_EQ("1", settings.sensor);
    EXPECT_TRUE(companion.configure("nearMode=off", error));
    EXPECT_FALSE(companion.settings().nearMode);
    EXPECT_TRUE(companion.settings().seated) << "a setting not given stays";
    // One line for each way to be wrong: a bad switch value, an unknown colour, an unknown name,
    // and a name without a value.
    const char* refused[] = {"nearMode=2", "colour=ultraviolet", "tilt=3", "seated"};
    for (const char* bad : refused) {
        // The valid setting stands first on purpose: if settings were applied one by one as they
        // are read, `nearRange` would already be true when the bad one is met.
        EXPECT_FALSE(companion.configure(std::string("skeletonNearRange=1;") + bad, error)) << bad;
        EXPECT_NE(std::string::npos, error.find("is not a setting")) << error;
        EXPECT_FALSE(companion.settings().nearRange) << "nothing taken from a refused line";
    }
}

}  // namespace
}  // namespace torvexa::recorder

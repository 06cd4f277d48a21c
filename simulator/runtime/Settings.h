// What the simulated sensors report, chosen by a developer or a test through
// simulatorConfigure or the TORVEXA_SIMULATOR environment variable. Pure: text in, a value
// out; where the settings in force are kept is the runtime's business (Runtime.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "KinectRuntime.h"

namespace torvexa::simulator {

// frameRate=manual: frames are made only by simulatorDeliver.
constexpr int32_t FRAME_RATE_MANUAL = -1;
// frameRate=0: a new frame whenever a stream has room for one.
constexpr int32_t FRAME_RATE_AS_FAST_AS_POSSIBLE = 0;
constexpr int32_t FRAME_RATE_MAXIMUM = 1000;
// playback.to unset: to the recording's end.
constexpr int64_t PLAYBACK_TO_END = -1;
// The largest size a lockFrame may be told to report: the frame buffers really hold that many
// bytes, so it is bounded.
constexpr int32_t REPORTED_SIZE_MAXIMUM = 16 * 1024 * 1024;

// Faults of one image stream (depth.* or color.*); absent means the normal behaviour.
struct ImageFaults {
    std::optional<runtime::Status> fetch;  // what getNextImageFrame returns instead of a frame
    std::optional<runtime::Status> lock;   // what lockFrame returns
    std::optional<int32_t> pitch;          // the pitch lockFrame reports
    std::optional<int32_t> size;           // the size lockFrame reports

    bool operator==(const ImageFaults& other) const;
};

struct Settings {
    int32_t sensors = 1;
    runtime::Status countStatus = 0;
    // Statuses by sensor index; an index that is absent gets 0 (ok).
    std::map<int32_t, runtime::Status> createStatus;
    // create.I=null: indices whose create succeeds without handing back a sensor.
    std::set<int32_t> nullSensors;
    std::map<int32_t, runtime::Status> sensorStatus;
    runtime::Status initialize = 0;
    runtime::Status openColor = 0;
    runtime::Status openDepth = 0;
    runtime::Status skeleton = 0;
    int32_t frameRate = 30;
    uint32_t logLimit = 10000;
    // stamp=1: every pixel, word and joint of a frame carries its frame number.
    bool stamp = false;
    ImageFaults depth;
    ImageFaults color;
    std::optional<runtime::Status> skeletonFetch;
    bool extremeSkeletons = false;  // skeleton.values=extreme
    bool wildMapping = false;       // mapping=wild
    // faults=random: calls draw faults from a per-sensor generator seeded with `seed`, each
    // with probability faultRate.
    bool randomFaults = false;
    uint64_t seed = 0;
    double faultRate = 0.1;
    // playback=FILE: the sensors hand out a recording instead of the scene; at its end they
    // start it again (playback.end=loop) or have no more frames (stop); at the recorded pace
    // or, with playback.pace=fast, whenever a stream has room. frameRate=manual still means
    // frames only by simulatorDeliver, then one recorded frame per stream and call.
    std::string playback;
    bool playbackLoop = true;
    bool playbackFast = false;
    // playback.from=N, playback.to=N: each pass plays the frames from N to N, both included,
    // counted from 0 (the leading stream's: Playback.h); to past the last frame, to the end.
    int64_t playbackFrom = 0;
    int64_t playbackTo = PLAYBACK_TO_END;
    // hang=CALL: that call (getSensorCount, createSensorByIndex or initialize) never returns,
    // as in a runtime stuck on its device; a tool that calls the runtime must bound its wait.
    std::string hang;

    // version=A.B.C.D: the runtime version the sensors behave as. Below 1.6 their interface
    // has no appended slots (28 to 36), and a call of one is the caller's fault.
    std::array<uint16_t, 4> version{1, 8, 0, 0};
    // tilt=N: the motor's angle when a sensor is made, in degrees (-27 to 27).
    int32_t tilt = 0;
    // tilt.set=S: what setTiltAngle answers with a valid angle, the motor not moving when S
    // is negative.
    std::optional<runtime::Status> tiltSet;
    // accelerometer=S: what accelerometerReading answers, writing nothing when S is negative.
    std::optional<runtime::Status> accelerometer;
    // accelerometer.offset=N: degrees (-90 to 90, up positive) that the accelerometer's pitch
    // lies above the motor's, as on a sensor that does not stand level; the frames are still
    // drawn from the motor's angle.
    int32_t accelerometerOffset = 0;
    // model=console / model.I=console: sensors of the console model, without near mode or
    // near-range tracking; the default (windows) has both.
    bool consoleModel = false;
    std::map<int32_t, bool> consoleModels;
    // uniqueId.I=TEXT, connectionId.I=TEXT: the ids of sensors of index I, in UTF-8 without
    // control characters; absent, a default with the index in it.
    std::map<int32_t, std::string> uniqueIds;
    std::map<int32_t, std::string> connectionIds;
    // nearer=D: everyone in the room stands D metres nearer the sensor (0 to 2, in mm here).
    int32_t nearerMillimetres = 0;

    runtime::Status createStatusOf(int32_t index) const;
    runtime::Status sensorStatusOf(int32_t index) const;
    bool consoleModelOf(int32_t index) const;
    // Version 1.6 or later: the sensor interface has the slots appended in 1.6.
    bool hasAppendedSlots() const;

    bool operator==(const Settings& other) const;
};

// The defaults with `text` ("key=value;key=value", blanks around keys and values allowed)
// applied on top; nullopt if a key is unknown or a value malformed.
std::optional<Settings> parseSettings(std::string_view text);

// A status written in decimal (possibly negative), in hex (0x83010001), or by name
// (ok, noFrame, notConnected, initialising, fail).
std::optional<runtime::Status> parseStatus(std::string_view text);

}  // namespace torvexa::simulator

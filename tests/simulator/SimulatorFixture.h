// Shared by the simulator's host tests: settings applied through the control exports, sensor
// objects released at the end of each test, and host-kernel events to hand to the runtime.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CallLogText.h"
#include "Events.h"
#include "KinectRuntime.h"
#include "SimulatorControl.h"

namespace torvexa::simulator::testing {

using runtime::Handle;
using runtime::Sensor;
using runtime::Status;

constexpr Status OK = 0;
constexpr Status FAIL = static_cast<Status>(0x80004005u);
constexpr Status INVALID_ARGUMENT = static_cast<Status>(0x80070057u);
constexpr Status NOT_IMPLEMENTED = static_cast<Status>(0x80004001u);
constexpr Status NO_FRAME = runtime::STATUS_NO_FRAME_READY;
constexpr Status NOT_CONNECTED = runtime::STATUS_NOT_CONNECTED;
constexpr Status INITIALISING = runtime::STATUS_INITIALISING;

constexpr uint32_t ALL_STREAMS_FLAGS = 0xB;
constexpr uint32_t DEPTH = 0x1;
constexpr uint32_t COLOR = 0x2;
constexpr uint32_t SKELETON = 0x4;

// A new manual-reset event. Host-kernel events are never freed; keeping them in a list that
// lives as long as the process stops LeakSanitizer reporting them.
inline Handle manualResetEvent() {
    static auto* events = new std::vector<Handle>;
    events->push_back(torvexa::os::createEvent(true));
    return events->back();
}

// A manual-reset event is set exactly when a wait of 0 reports it (and stays set).
inline bool isSet(Handle event) { return torvexa::os::waitForAny(1, &event, 0) == 0; }

// Bounded: a few seconds is far above one frame time, even on a loaded machine.
inline bool becomesSet(Handle event, uint32_t milliseconds = 5000) {
    return torvexa::os::waitForAny(1, &event, milliseconds) == 0;
}

inline std::vector<std::string> logLines() { return torvexa::testing::callLogLines(); }

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int PIXELS = WIDTH * HEIGHT;

// Frames as simulatorRenderFrame makes them (for the settings in force); empty on failure.
inline std::vector<uint16_t> renderedDepth(uint32_t frameNumber) {
    std::vector<uint16_t> words(PIXELS);
    if (simulatorRenderFrame(SIMULATOR_STREAM_DEPTH, frameNumber, words.data(), 2 * PIXELS) !=
        2 * PIXELS) {
        words.clear();
    }
    return words;
}

inline std::vector<uint32_t> renderedColor(uint32_t frameNumber) {
    std::vector<uint32_t> words(PIXELS);
    if (simulatorRenderFrame(SIMULATOR_STREAM_COLOR, frameNumber, words.data(), 4 * PIXELS) !=
        4 * PIXELS) {
        words.clear();
    }
    return words;
}

inline runtime::SkeletonFrame renderedSkeletons(uint32_t frameNumber) {
    runtime::SkeletonFrame frame;
    std::memset(&frame, 0xEE, sizeof frame);
    EXPECT_EQ(static_cast<int32_t>(sizeof frame),
              simulatorRenderFrame(SIMULATOR_STREAM_SKELETON, frameNumber, &frame, sizeof frame));
    return frame;
}

// The depth-image pixel where the library draws a joint: its projection onto the 320 × 240
// grid, in the library's float arithmetic, at twice the size.
struct Pixel {
    int x, y;
};
inline Pixel libraryPixel(const runtime::SkeletonPoint& point) {
    const float column = (point.x * 285.63f) / point.z + 160.0f + 0.5f;
    const float row = 120.0f - (point.y * 285.63f) / point.z + 0.5f;
    return {2 * static_cast<int>(column), 2 * static_cast<int>(row)};
}

// A sensor with its streams opened the way the library opens them.
struct Started {
    Sensor* sensor = nullptr;
    Handle depthEvent = manualResetEvent();
    Handle colorEvent = manualResetEvent();
    Handle skeletonEvent = manualResetEvent();
    Handle depth = nullptr;
    Handle color = nullptr;
};

class SimulatorTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (Sensor* sensor : sensors_)
            sensor->release();
    }

    // Applies the settings (on top of the defaults) and empties the call log.
    void configure(const char* settings) {
        ASSERT_EQ(0, simulatorConfigure(settings)) << settings;
        simulatorClearCallLog();
    }

    // A new sensor object, released by TearDown.
    Sensor* create(int32_t index = 0) {
        Sensor* sensor = nullptr;
        EXPECT_EQ(OK, createSensorByIndex(index, &sensor));
        if (sensor != nullptr) sensors_.push_back(sensor);
        return sensor;
    }

    // Initialises a new sensor and opens the streams named in `streams` with frame limit 2.
    Started start(uint32_t streams, int32_t index = 0) {
        Started started;
        started.sensor = create(index);
        if (started.sensor == nullptr) return started;
        EXPECT_EQ(OK, started.sensor->initialize(ALL_STREAMS_FLAGS));
        if (streams & DEPTH) {
            EXPECT_EQ(OK, started.sensor->openImageStream(0, 2, 0, 2, started.depthEvent,
                                                          &started.depth));
        }
        if (streams & COLOR) {
            EXPECT_EQ(OK, started.sensor->openImageStream(1, 2, 0, 2, started.colorEvent,
                                                          &started.color));
        }
        if (streams & SKELETON) {
            EXPECT_EQ(OK, started.sensor->enableSkeletonTracking(started.skeletonEvent, 0));
        }
        return started;
    }

    // Forgets a sensor that the test released itself.
    void released(Sensor* sensor) {
        for (auto it = sensors_.begin(); it != sensors_.end(); ++it) {
            if (*it == sensor) {
                sensors_.erase(it);
                return;
            }
        }
    }

private:
    std::vector<Sensor*> sensors_;
};

}  // namespace torvexa::simulator::testing

// The doctor's probes of near mode and of skeleton tracking's flags, driven in this process
// against the simulated runtime: whatever they switch on to ask whether the sensor has it,
// they must set back, or a program started after them would find the sensor changed. The
// simulator's call log shows the calls that set them back; the state after is read here, by
// the runtime's own getters and by the next frames.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CapturedOutput.h"
#include "Controls.h"
#include "SimulatorFixture.h"

namespace torvexa::doctor {
namespace {

using simulator::testing::DEPTH;
using simulator::testing::OK;
using simulator::testing::SKELETON;
using simulator::testing::Started;

constexpr uint32_t NEAR_MODE = 0x00020000;  // the depth stream's frame flag
// Another frame flag, which the simulator keeps as it keeps any: the doctor must set the
// stream back to the flags it had, not to none.
constexpr uint32_t OTHER_FLAG = 0x00010000;

struct Case {
    const char* settings;
    uint32_t openFlags;
    bool console;  // the console model answers near mode and near-range tracking 0x8301000F
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.settings << ", depth stream opened with flags " << c.openFlags;
}

class DoctorControlsTest : public simulator::testing::SimulatorTest,
                           public ::testing::WithParamInterface<Case> {};

std::string logLine(const std::string& call, const std::string& arguments, const char* status) {
    return call + " 0 " + arguments + " -> " + status;
}

TEST_P(DoctorControlsTest, ProbesSetNearModeAndTrackingFlagsBack) {
    const Case& c = GetParam();
    configure(c.settings);
    Started s;
    s.sensor = create(0);
    ASSERT_NE(nullptr, s.sensor);
    ASSERT_EQ(OK, s.sensor->initialize(0xB));
    ASSERT_EQ(OK, s.sensor->openImageStream(0, 2, c.openFlags, 2, s.depthEvent, &s.depth));
    ASSERT_EQ(OK, s.sensor->enableSkeletonTracking(s.skeletonEvent, 0));
    simulatorClearCallLog();

    RuntimeVersion version;
    version.known = true;
    version.parts[0] = 1;
    version.parts[1] = 8;
    version.appendedSlots = true;
    const std::string printed = testing::outputOf(
        1, [&] { reportControls(s.sensor, "sensor 0: ", version, s.depth, s.skeletonEvent); });
    EXPECT_NE(std::string::npos, printed.find(c.console ? "sensor 0: near mode no: 0x8301000F"
                                                        : "sensor 0: near mode yes\n"))
        << printed;

    // The calls that change the flags, in their order, as the runtime received them.
    std::vector<std::string> changes;
    for (const std::string& line : simulator::testing::logLines()) {
        if (line.rfind("setStreamFrameFlags ", 0) == 0 ||
            line.rfind("enableSkeletonTracking ", 0) == 0) {
            changes.push_back(line);
        }
    }
    const std::string open = "depth " + std::to_string(c.openFlags);
    const std::string near = "depth " + std::to_string(c.openFlags | NEAR_MODE);
    std::vector<std::string> expected;
    if (c.console) {
        expected = {logLine("setStreamFrameFlags", near, "0x8301000F"),
                    logLine("enableSkeletonTracking", "handle 4", "0x00000000"),
                    logLine("enableSkeletonTracking", "handle 8", "0x8301000F"),
                    logLine("enableSkeletonTracking", "handle 0", "0x00000000")};
    } else {
        expected = {logLine("setStreamFrameFlags", near, "0x00000000"),
                    logLine("setStreamFrameFlags", open, "0x00000000"),
                    logLine("enableSkeletonTracking", "handle 4", "0x00000000"),
                    logLine("enableSkeletonTracking", "handle 8", "0x00000000"),
                    logLine("enableSkeletonTracking", "handle 0", "0x00000000")};
    }
    EXPECT_EQ(expected, changes);

    // The state after: the stream's flags as opened, and the next frames made with them and
    // with all 20 joints tracked (seated tracking follows only the upper body's ten).
    uint32_t flags = 0xFFFFFFFF;
    ASSERT_EQ(OK, s.sensor->getStreamFrameFlags(s.depth, &flags));
    EXPECT_EQ(c.openFlags, flags);
    ASSERT_EQ(0, simulatorDeliver(0, DEPTH | SKELETON));
    runtime::ImageFrame frame{};
    ASSERT_EQ(OK, s.sensor->getNextImageFrame(s.depth, 0, &frame));
    EXPECT_EQ(c.openFlags, frame.frameFlags);
    EXPECT_EQ(OK, s.sensor->releaseImageFrame(s.depth, &frame));
    runtime::SkeletonFrame skeletons{};
    ASSERT_EQ(OK, s.sensor->getNextSkeletonFrame(0, &skeletons));
    ASSERT_EQ(2, skeletons.skeletons[0].trackingState);
    for (int joint = 0; joint < runtime::JOINT_COUNT; ++joint)
        EXPECT_EQ(2, skeletons.skeletons[0].jointStates[joint]) << joint;
}

INSTANTIATE_TEST_SUITE_P(Sensors, DoctorControlsTest,
                         ::testing::Values(Case{"frameRate=manual", 0, false},
                                           Case{"frameRate=manual", OTHER_FLAG, false},
                                           Case{"frameRate=manual;model=console", OTHER_FLAG,
                                                true}));

}  // namespace
}  // namespace torvexa::doctor

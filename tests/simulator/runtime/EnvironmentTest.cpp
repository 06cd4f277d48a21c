// TORVEXA_SIMULATOR is read only by the first runtime call of a process, so each scenario
// runs in a fresh one: a death test in the "threadsafe" style re-executes this program and
// runs the scenario there, and the exit code carries the verdict.
#include <cstdio>
#include <cstdlib>

#include "SimulatorFixture.h"

namespace torvexa::simulator::testing {
namespace {

bool countIs(Status status, int32_t count) {
    int32_t written = -1;
    const Status returned = getSensorCount(&written);
    if (returned == status && written == count) return true;
    std::fprintf(stderr, "getSensorCount gave 0x%08X and %d, expected 0x%08X and %d\n",
                 static_cast<uint32_t>(returned), written, static_cast<uint32_t>(status), count);
    return false;
}

class Environment : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Environment, AppliesOnTheFirstRuntimeCallOnlyAndConfigureReplacesIt) {
    EXPECT_EXIT(
        {
            setenv("TORVEXA_SIMULATOR", " sensors = 3 ; countStatus = initialising", 1);
            bool ok = countIs(INITIALISING, 3);
            setenv("TORVEXA_SIMULATOR", "sensors=5", 1);
            ok = countIs(INITIALISING, 3) && ok;
            ok = simulatorConfigure("sensors=2") == 0 && countIs(OK, 2) && ok;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A test that configures the simulator must not be overridden by a developer's shell.
TEST_F(Environment, ConfigureBeforeTheFirstRuntimeCallWins) {
    EXPECT_EXIT(
        {
            setenv("TORVEXA_SIMULATOR", "sensors=3", 1);
            const bool ok = simulatorConfigure("sensors=2") == 0 && countIs(OK, 2);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Environment, InvalidTextIsReportedAndLeavesTheDefaults) {
    EXPECT_EXIT(
        {
            setenv("TORVEXA_SIMULATOR", "sensors=3;bogus=1", 1);
            std::_Exit(countIs(OK, 1) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "TORVEXA_SIMULATOR=\"sensors=3;bogus=1\" is not valid");
}

}  // namespace
}  // namespace torvexa::simulator::testing

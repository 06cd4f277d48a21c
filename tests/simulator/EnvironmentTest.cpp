// TORVEXA_SIMULATOR is read once, by the first runtime call of the process; this program
// holds the one test that may make that first call.
#include <cstdlib>

#include "SimulatorFixture.h"

namespace torvexa::simulator::testing {
namespace {

TEST(Environment, AppliesOnTheFirstRuntimeCallOnlyAndConfigureReplacesIt) {
    ASSERT_EQ(0, setenv("TORVEXA_SIMULATOR", " sensors = 3 ; countStatus = initialising", 1));
    int32_t count = 0;
    EXPECT_EQ(INITIALISING, getSensorCount(&count));
    EXPECT_EQ(3, count);

    ASSERT_EQ(0, setenv("TORVEXA_SIMULATOR", "sensors=5", 1));
    EXPECT_EQ(INITIALISING, getSensorCount(&count));
    EXPECT_EQ(3, count);

    ASSERT_EQ(0, simulatorConfigure("sensors=2"));
    EXPECT_EQ(OK, getSensorCount(&count));
    EXPECT_EQ(2, count);
}

}  // namespace
}  // namespace torvexa::simulator::testing

/*
 * Settings go to the linked-in simulator; if it refuses them, ASSERT_EQ returns before the log is
 * cleared.
 */
#include "TestSupport.h"

#include "CallLogText.h"

#include <gtest/gtest.h>


#include "SimulatorControl.h"

namespace torvexa::testing {

void configureSimulator(const std::string& settings) {
    ASSERT_EQ(0, simulatorConfigure(settings.c_str())) << settings;
    simulatorClearCallLog();
}

std::vector<std::string> simulatorLog() { return callLogLines(); }

}  // namespace torvexa::testing

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

#include "SimulatorControl.h"

namespace torvexa::testing {

void configureSimulator(const std::string& settings) {
    ASSERT_EQ(0, simulatorConfigure(settings.c_str())) << settings;
    simulatorClearCallLog();
}

std::vector<std::string> simulatorLog() {
    const int32_t length = simulatorCallLog(nullptr, 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    simulatorCallLog(text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace torvexa::testing

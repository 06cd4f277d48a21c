// The simulated runtime's call log, read through its control function (the one linked in, or
// one found in a module loaded at run time), as text and as lines.
#pragma once

#include <string>
#include <vector>

#include "SimulatorControl.h"

namespace torvexa::testing {

// The whole log: its length first, then the text (a log that grows between the two calls is
// cut at what was asked for).
inline std::string callLogText(runtime::SimulatorCallLog callLog = &simulatorCallLog) {
    const int32_t length = callLog(nullptr, 0);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    callLog(&text[0], static_cast<int32_t>(text.size()));
    text.resize(text.find('\0'));
    return text;
}

inline std::vector<std::string> callLogLines(
    runtime::SimulatorCallLog callLog = &simulatorCallLog) {
    const std::string text = callLogText(callLog);
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace torvexa::testing

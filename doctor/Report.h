// The doctor's report: one line at a time on standard output, flushed at once, so that the
// lines before a call that hangs are read even though the process then ends.
#pragma once

#include <cstdio>
#include <string>

namespace torvexa::doctor {

inline void line(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace torvexa::doctor

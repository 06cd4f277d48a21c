#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

CapturedStdout::CapturedStdout() {
    char name[] = "/tmp/torvexa-stdout-XXXXXX";
    fileFd_ = mkstemp(name);
    path_ = name;
    std::fflush(stdout);
    savedFd_ = dup(1);
    dup2(fileFd_, 1);
}

CapturedStdout::~CapturedStdout() { finish(); }

std::string CapturedStdout::finish() {
    if (savedFd_ < 0) return {};
    std::fflush(stdout);
    dup2(savedFd_, 1);
    close(savedFd_);
    savedFd_ = -1;
    std::string text;
    lseek(fileFd_, 0, SEEK_SET);
    char chunk[256];
    for (ssize_t n; (n = read(fileFd_, chunk, sizeof chunk)) > 0;)
        text.append(chunk, n);
    close(fileFd_);
    unlink(path_.c_str());
    return text;
}

}  // namespace torvexa::testing

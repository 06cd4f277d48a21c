// The worker on its own thread, with the host kernel, against a simulated sensor at 30 frames
// a second whose stream of one kind is stuck: its event stays set while every fetch fails.
// The worker must neither spin on that stream nor starve the other two.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <thread>

#include "SensorContext.h"
#include "SimulatorControl.h"
#include "TestSupport.h"

namespace torvexa {
namespace {

using testing::simulatorLog;

// CPU seconds of each thread of this process, by thread id (from /proc: utime + stime).
std::map<int, double> threadCpuSeconds() {
    std::map<int, double> seconds;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return seconds;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        // After the name: state, then fields 4 to 13; utime and stime are fields 14 and 15.
        unsigned long user = 0, system = 0;
        if (std::sscanf(text.c_str() + close + 2,
                        "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                        &system) == 2) {
            seconds[std::atoi(entry->d_name)] = (user + system) / tick;
        }
    }
    closedir(tasks);
    return seconds;
}

long countLines(const std::vector<std::string>& log, const std::string& line) {
    return std::count(log.begin(), log.end(), line);
}

// Each case starts its sensor at an index of its own (the ones before it are not ready), so
// that its log lines are its own even when an earlier case's worker still runs in the process.
struct StuckCase {
    const char* name;
    int index;
    const char* stream;  // the settings' and the log's name for the stream
};

std::string fetchLine(int index, const std::string& stream, bool ok) {
    const std::string call = stream == "skeleton"
                                 ? "getNextSkeletonFrame " + std::to_string(index)
                                 : "getNextImageFrame " + std::to_string(index) + " " + stream;
    return call + " 0 -> " + (ok ? "0x00000000" : "0x80004005");
}

void PrintTo(const StuckCase& c, std::ostream* out) { *out << c.name; }

class StuckStream : public ::testing::TestWithParam<StuckCase> {};

TEST_P(StuckStream, NeitherSpinsNorStarvesTheOthers) {
    const StuckCase& c = GetParam();
    // Stamped frames cost the simulator's producer little, so the worker's own CPU shows.
    std::string settings =
        "frameRate=30;stamp=1;logLimit=1000000;sensors=" + std::to_string(c.index + 1);
    for (int before = 0; before < c.index; ++before)
        settings += ";status." + std::to_string(before) + "=notConnected";
    testing::configureSimulator(settings + ";" + c.stream + ".fetch=fail");
    const std::string stuckFetch = fetchLine(c.index, c.stream, false);
    const auto threadsBefore = threadCpuSeconds();
    SensorContext* context = nullptr;
    {
        testing::CapturedStdout quiet;
        context = createSensorContext();  // runs until the process ends, as in a JVM
    }
    ASSERT_NE(nullptr, context);
    ASSERT_NE(nullptr, context->workerThread);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    simulatorClearCallLog();
    const auto before = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto after = threadCpuSeconds();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto log = simulatorLog();

    // The threads that this context started are the worker and the simulator's producer;
    // the busier of the two is reported (a spinning worker would take a whole core).
    double busiest = 0;
    for (const auto& [thread, seconds] : after) {
        if (threadsBefore.count(thread) != 0 || before.count(thread) == 0) continue;
        busiest = std::max(busiest, seconds - before.at(thread));
    }
    std::printf(
        "stuck %s stream: worker or producer at most %.1f %% of a core; %ld failed "
        "fetches in %.1f s\n",
        c.name, 100 * busiest / elapsed, countLines(log, stuckFetch), elapsed);
    // One retry per back-off at most (about 200 in 2 s); a spinning worker makes millions.
    EXPECT_LE(countLines(log, stuckFetch),
              static_cast<long>(elapsed * 1000 / FETCH_BACKOFF_MS) + 20);
    EXPECT_GE(countLines(log, stuckFetch), 20) << "the stuck stream is still retried";
    for (const std::string other : {"depth", "color", "skeleton"}) {
        if (other == c.stream) continue;
        // 60 frames in 2 s; allow for a slow machine.
        const std::string fetch = fetchLine(c.index, other, true);
        EXPECT_GE(countLines(log, fetch), 30) << fetch;
    }
}

const StuckCase STUCK_CASES[] = {
    {"depth", 0, "depth"},
    {"colour", 1, "color"},
    {"skeleton", 2, "skeleton"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, StuckStream, ::testing::ValuesIn(STUCK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvexa

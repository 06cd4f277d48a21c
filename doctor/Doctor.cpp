// torvexa-doctor: why a sensor will not start. Loads the runtime as Torvexa does and says
// which file it is, asks every sensor index for its status and decodes it, starts the first
// ready sensor as Torvexa does and counts its frames for a few seconds, reports the runtime's
// version and the sensor's controls beyond the library (Controls.h), checks that the
// library loads in a process of this bitness, and ends with a one-line verdict. Exit status 0
// only when a sensor delivered all three streams. Every wait is bounded; it reads and writes
// nothing but its console.
//
// Usage: torvexa-doctor [--runtime FILE] [--library FILE] [--seconds N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CallWatch.h"
#include "Clock.h"
#include "Controls.h"
#include "Events.h"
#include "Files.h"
#include "Modules.h"
#include "Report.h"
#include "StatusText.h"
#include "Threads.h"

namespace torvexa::doctor {

namespace {

using runtime::Status;

constexpr int32_t WIDTH = runtime::RESOLUTION_640x480_WIDTH;
constexpr int32_t HEIGHT = runtime::RESOLUTION_640x480_HEIGHT;
constexpr int32_t PIXELS = WIDTH * HEIGHT;
// As Torvexa: at most this many indices, whatever count the runtime reports.
constexpr int32_t INDEX_LIMIT = 64;

const char* const JNI_FUNCTIONS[] = {
    "Java_torvexa_Torvexa_init", "Java_torvexa_Torvexa_Nui_1GetImage",
    "Java_torvexa_Torvexa_Nui_1GetDepth", "Java_torvexa_Torvexa_Nui_1GetMask",
    "Java_torvexa_Torvexa_getFigure"};

struct Options {
    std::string runtime;
    std::string library;
    uint32_t seconds = 3;
};

std::string percent(uint64_t part, uint64_t whole) {
    if (whole == 0) return "-";
    return std::to_string((part * 100 + whole / 2) / whole) + " %";
}

std::string bits() { return std::to_string(sizeof(void*) * 8) + "-bit"; }

// The runtime's file name (Kinect10.dll, libKinect10.so on the host).
std::string runtimeName() { return os::libraryFileName("Kinect10"); }

// "1.8.0.595", or empty where the file has no version.
std::string fileVersion(const std::string& path) {
    uint16_t version[4];
    if (!os::fileVersion(path, version)) return {};
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
           std::to_string(version[2]) + "." + std::to_string(version[3]);
}

uint64_t milliseconds() { return os::monotonicMilliseconds(); }

// What the sensor's streams delivered.
struct Frames {
    uint32_t depth = 0, color = 0, skeleton = 0;
    uint64_t withDepth = 0, withPlayer = 0, mappedInside = 0;
    int32_t mostTracked = 0, mostPositionOnly = 0;
};

void countDepthFrame(runtime::Sensor* sensor, const runtime::LockedFrame& locked, Frames& frames,
                     std::vector<uint16_t>& words, std::vector<int32_t>& coordinates) {
    if (locked.pitch == 0 || locked.bits == nullptr || locked.size < PIXELS * 2) return;
    std::memcpy(words.data(), locked.bits, PIXELS * 2);
    for (const uint16_t word : words) {
        frames.withDepth += (word >> 3) != 0;
        frames.withPlayer += (word & 7) != 0;
    }
    watched("mapDepthToColorCoordinates", [&] {
        return sensor->mapDepthToColorCoordinates(runtime::RESOLUTION_640x480,
                                                  runtime::RESOLUTION_640x480, PIXELS, words.data(),
                                                  2 * PIXELS, coordinates.data());
    });
    for (int32_t i = 0; i < PIXELS; ++i) {
        frames.mappedInside += static_cast<uint32_t>(coordinates[2 * i]) < uint32_t{WIDTH} &&
                               static_cast<uint32_t>(coordinates[2 * i + 1]) < uint32_t{HEIGHT};
    }
}

// Fetches and hands back one image frame of a stream; true if there was one.
bool takeImageFrame(runtime::Sensor* sensor, runtime::Handle stream, bool depth, Frames& frames,
                    std::vector<uint16_t>& words, std::vector<int32_t>& coordinates) {
    runtime::ImageFrame frame{};
    if (runtime::failed(watched("getNextImageFrame",
                                [&] { return sensor->getNextImageFrame(stream, 0, &frame); }))) {
        return false;
    }
    runtime::LockedFrame locked{};
    const bool lockedOk =
        frame.frameBuffer != nullptr && !runtime::failed(watched("lockFrame", [&] {
            return frame.frameBuffer->lockFrame(0, &locked, nullptr, 0);
        }));
    if (depth) {
        ++frames.depth;
        if (lockedOk) countDepthFrame(sensor, locked, frames, words, coordinates);
    } else {
        ++frames.color;
    }
    if (frame.frameBuffer != nullptr) {
        watched("unlockFrame", [&] { return frame.frameBuffer->unlockFrame(0); });
    }
    watched("releaseImageFrame", [&] { return sensor->releaseImageFrame(stream, &frame); });
    return true;
}

bool takeSkeletonFrame(runtime::Sensor* sensor, Frames& frames) {
    runtime::SkeletonFrame frame;
    std::memset(&frame, 0, sizeof frame);
    if (runtime::failed(watched("getNextSkeletonFrame",
                                [&] { return sensor->getNextSkeletonFrame(0, &frame); }))) {
        return false;
    }
    ++frames.skeleton;
    int32_t tracked = 0, positionOnly = 0;
    for (const runtime::SkeletonRecord& record : frame.skeletons) {
        tracked += record.trackingState == 2;
        positionOnly += record.trackingState == 1;
    }
    if (tracked > frames.mostTracked) frames.mostTracked = tracked;
    if (positionOnly > frames.mostPositionOnly) frames.mostPositionOnly = positionOnly;
    return true;
}

// Counts the frames of each stream for `seconds`, waiting at most 100 ms at a time.
Frames watch(runtime::Sensor* sensor, runtime::Handle events[3], runtime::Handle depthStream,
             runtime::Handle colorStream, uint32_t seconds) {
    Frames frames;
    std::vector<uint16_t> words(PIXELS);
    std::vector<int32_t> coordinates(2 * PIXELS);
    const uint64_t end = milliseconds() + uint64_t{seconds} * 1000;
    // An event left set without a frame behind it must neither spin the doctor nor hide the
    // streams after it: such a stream sits out 10 ms of waits.
    uint64_t backOffUntil[3] = {0, 0, 0};
    for (uint64_t now = milliseconds(); now < end; now = milliseconds()) {
        runtime::Handle waitSet[3];
        uint32_t streams[3];
        uint32_t count = 0;
        for (uint32_t stream = 0; stream < 3; ++stream) {
            if (backOffUntil[stream] > now) continue;
            waitSet[count] = events[stream];
            streams[count++] = stream;
        }
        if (count == 0) {
            os::sleepMilliseconds(1);
            continue;
        }
        const uint32_t index = os::waitForAny(count, waitSet, 100);
        if (index >= count) continue;
        const uint32_t stream = streams[index];
        const bool got =
            stream == 0   ? takeImageFrame(sensor, depthStream, true, frames, words, coordinates)
            : stream == 1 ? takeImageFrame(sensor, colorStream, false, frames, words, coordinates)
                          : takeSkeletonFrame(sensor, frames);
        if (!got) backOffUntil[stream] = milliseconds() + 10;
    }
    return frames;
}

std::string perSecond(uint32_t count, uint32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f/s", static_cast<double>(count) / seconds);
    return text;
}

// The library file beside the doctor.
std::string libraryBesideProgram() {
    const std::string program = os::programPath();
    return program.substr(0, program.find_last_of("\\/") + 1) + os::libraryFileName("Torvexa");
}

// Whether the library loads here and exports the five functions; "" when it does.
std::string checkLibrary(const std::string& path) {
    const os::Module library = os::loadModule(path);
    if (library.handle == nullptr) {
        const std::string problem =
            path + " does not load in this " + bits() + " process: " + library.error;
        line("library: " + problem +
             (library.otherBitness ? "; it is built for the other bitness" : ""));
        return problem;
    }
    std::string missing;
    for (const char* function : JNI_FUNCTIONS) {
        const std::string name = os::jniExportName(function, 8);
        if (os::moduleFunction(library, name.c_str()) == nullptr) missing += " " + name;
    }
    if (!missing.empty()) {
        line("library: " + library.path + " loads but lacks" + missing);
        return library.path + " lacks" + missing;
    }
    line("library: " + library.path + " loads in this " + bits() +
         " process and exports the five functions");
    return {};
}

struct Outcome {
    bool delivered = false;
    std::string summary;  // the verdict's words: what went wrong first, or what worked
};

Outcome examineRuntime(const Options& options) {
    Outcome outcome;
    // By name, the system's search finds it as Torvexa's import of it is found (on the host: the
    // doctor's run path, $ORIGIN, then the system's folders).
    // A file named without a folder is the one in the current folder, if there is one there,
    // as a user who names it means (the host's loader would search only its own folders).
    std::string path = options.runtime.empty() ? runtimeName() : options.runtime;
    if (!options.runtime.empty() && os::folderOf(path) == "." && os::fileSize(path) >= 0) {
        path = std::string(".") + os::pathSeparator() + path;
    }
    const os::Module runtime = watched("loading the runtime", [&] { return os::loadModule(path); });
    const std::string name = options.runtime.empty() ? runtimeName() : options.runtime;
    if (runtime.handle == nullptr) {
        if (runtime.otherBitness) {
            outcome.summary = "the sensor runtime is built for the other bitness";
            line("runtime: " + name + " is built for the other bitness: this " + bits() +
                 " process needs the " + bits() + " runtime (" + runtime.error + ")");
        } else {
            outcome.summary = "the sensor runtime is not installed";
            line("runtime: " + name + " does not load (" + runtime.error +
                 "): the sensor runtime is not installed, or not for " + bits() +
                 " programs; install it, or use the simulated sensor");
        }
        return outcome;
    }
    // Another module may export functions at ordinals 5 and 6 too (version.dll does): called
    // as the runtime's, they crash the doctor or mislead it.
    if (!os::hasFileName(runtime.path, runtimeName())) {
        outcome.summary = "the runtime given is not the sensor runtime";
        line("runtime: " + runtime.path + " is not the sensor runtime: its file is not named " +
             runtimeName() + "; give the path of one, or leave --runtime out");
        return outcome;
    }
    const std::string version = fileVersion(runtime.path);
    line("runtime: " + runtime.path + (version.empty() ? "" : " (file version " + version + ")"));
    const RuntimeVersion runtimeVersion = reportRuntimeVersion(runtime);
    auto count = reinterpret_cast<runtime::GetSensorCount>(os::moduleFunction(
        runtime.handle, runtime::ORDINAL_GET_SENSOR_COUNT, runtime::NAME_GET_SENSOR_COUNT));
    auto create = reinterpret_cast<runtime::CreateSensorByIndex>(
        os::moduleFunction(runtime.handle, runtime::ORDINAL_CREATE_SENSOR_BY_INDEX,
                           runtime::NAME_CREATE_SENSOR_BY_INDEX));
    if (count == nullptr || create == nullptr) {
        outcome.summary = "the runtime lacks its functions 5 and 6";
        line("runtime: " + runtime.path +
             " does not export functions 5 and 6: it is not the"
             " sensor runtime");
        return outcome;
    }

    int32_t sensors = 0;
    const Status countStatus = watched("getSensorCount", [&] { return count(&sensors); });
    if (runtime::failed(countStatus)) {
        outcome.summary = "the runtime cannot count its sensors";
        line("sensors: the count failed: " + describeStatus(countStatus));
        return outcome;
    }
    line("sensors: " + std::to_string(sensors));
    runtime::Sensor* ready = nullptr;
    int32_t readyIndex = -1;
    std::string firstProblem;
    const int32_t indices = sensors < INDEX_LIMIT ? sensors : INDEX_LIMIT;
    for (int32_t index = 0; index < indices; ++index) {
        const std::string prefix = "sensor " + std::to_string(index) + ": ";
        runtime::Sensor* sensor = nullptr;
        const Status created =
            watched("createSensorByIndex", [&] { return create(index, &sensor); });
        if (runtime::failed(created) || sensor == nullptr) {
            const std::string what = runtime::failed(created)
                                         ? describeStatus(created)
                                         : describeStatus(created) + " but no sensor handed back";
            line(prefix + "create " + what);
            if (firstProblem.empty()) firstProblem = prefix + "create " + what;
            continue;
        }
        const Status status = watched("getStatus", [&] { return sensor->getStatus(); });
        line(prefix + "create " + describeStatus(created) + "; status " +
             (status == 0 ? describeStatus(status) + ", ready" : describeStatus(status)));
        if (status == 0 && ready == nullptr) {
            ready = sensor;
            readyIndex = index;
            continue;
        }
        if (firstProblem.empty()) firstProblem = prefix + "status " + describeStatus(status);
        watched("release", [&] { return sensor->release(); });
    }
    if (ready == nullptr) {
        outcome.summary =
            sensors == 0 ? "no sensor is attached" : "no sensor is ready (" + firstProblem + ")";
        return outcome;
    }

    // Started as Torvexa starts it.
    const std::string sensorName = "sensor " + std::to_string(readyIndex);
    const std::string prefix = sensorName + ": ";
    const Status initialized = watched("initialize", [&] {
        return ready->initialize(runtime::INITIALIZE_DEPTH_WITH_PLAYER_INDEX |
                                 runtime::INITIALIZE_COLOR | runtime::INITIALIZE_SKELETON);
    });
    line(prefix + "initialize " + describeStatus(initialized));
    if (runtime::failed(initialized)) {
        outcome.summary = sensorName + " does not initialize: " + describeStatus(initialized);
        watched("release", [&] { return ready->release(); });
        return outcome;
    }
    runtime::Handle events[3] = {os::createEvent(true), os::createEvent(true),
                                 os::createEvent(true)};
    runtime::Handle depthStream = nullptr, colorStream = nullptr;
    const Status colorOpen = watched("openImageStream", [&] {
        return ready->openImageStream(runtime::IMAGE_TYPE_COLOR, runtime::RESOLUTION_640x480, 0, 2,
                                      events[1], &colorStream);
    });
    line(prefix + "colour stream " + describeStatus(colorOpen));
    const Status depthOpen = watched("openImageStream", [&] {
        return ready->openImageStream(runtime::IMAGE_TYPE_DEPTH_WITH_PLAYER_INDEX,
                                      runtime::RESOLUTION_640x480, 0, 2, events[0], &depthStream);
    });
    line(prefix + "depth stream " + describeStatus(depthOpen));
    const Status tracking = watched("enableSkeletonTracking",
                                    [&] { return ready->enableSkeletonTracking(events[2], 0); });
    line(prefix + "skeleton tracking " + describeStatus(tracking));

    const Frames frames = watch(ready, events, depthStream, colorStream, options.seconds);
    line(prefix + "frames in " + std::to_string(options.seconds) + " s: depth " +
         perSecond(frames.depth, options.seconds) + ", colour " +
         perSecond(frames.color, options.seconds) + ", skeleton " +
         perSecond(frames.skeleton, options.seconds));
    const uint64_t depthPixels = uint64_t{frames.depth} * PIXELS;
    if (frames.depth > 0) {
        line(prefix + "depth pixels: " + percent(frames.withDepth, depthPixels) +
             " with a depth, " + percent(frames.withPlayer, depthPixels) + " with a player, " +
             percent(frames.mappedInside, depthPixels) + " mapped inside the colour image");
    }
    if (frames.skeleton > 0) {
        line(prefix + "skeleton slots: at most " + std::to_string(frames.mostTracked) +
             " tracked and " + std::to_string(frames.mostPositionOnly) + " by position only");
    }
    // Torvexa's own use of the sensor is judged by now; the controls are probed after the
    // frames are counted, so that near mode or tracking's flags cannot change the counts.
    reportControls(ready, prefix, runtimeVersion,
                   runtime::failed(depthOpen) ? nullptr : depthStream,
                   runtime::failed(tracking) ? nullptr : events[2]);
    std::string silent;
    if (frames.depth == 0) silent += silent.empty() ? "depth" : ", depth";
    if (frames.color == 0) silent += silent.empty() ? "colour" : ", colour";
    if (frames.skeleton == 0) silent += silent.empty() ? "skeleton" : ", skeleton";
    if (silent.empty()) {
        outcome.delivered = true;
        outcome.summary = sensorName + " delivers depth, colour and skeleton frames";
    } else {
        outcome.summary = sensorName + " started, but no " + silent + " frames came in " +
                          std::to_string(options.seconds) + " s";
    }
    watched("release", [&] { return ready->release(); });
    return outcome;
}

struct Examination {
    Options options;
    Outcome outcome;
    std::string libraryProblem;
};

uint32_t OS_THREAD_CALL examine(void* parameter) {
    auto* examination = static_cast<Examination*>(parameter);
    const Options& options = examination->options;
    examination->outcome = examineRuntime(options);
    examination->libraryProblem =
        checkLibrary(options.library.empty() ? libraryBesideProgram() : options.library);
    callWatch().finish();
    return 0;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (option == "--runtime") {
            options.runtime = value;
        } else if (option == "--library") {
            options.library = value;
        } else if (option == "--seconds") {
            const long seconds = std::strtol(value.c_str(), nullptr, 10);
            if (seconds < 1 || seconds > 60) return false;
            options.seconds = static_cast<uint32_t>(seconds);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int run(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs("usage: torvexa-doctor [--runtime FILE] [--library FILE] [--seconds 1-60]\n",
                   stderr);
        return 2;
    }
    line("Torvexa doctor, " + bits() + " process");
    // Left to the examination's thread for good when a call hangs.
    auto* examination = new Examination{options, {}, {}};
    if (os::startDetachedThread(&examine, examination) == nullptr) examine(examination);
    if (const char* stuck = callWatch().wait(CALL_LIMIT_MS)) {
        line(std::string("stuck: ") + stuck + " did not return within " +
             std::to_string(CALL_LIMIT_MS / 1000) + " s: the runtime hangs in it");
        line(std::string("verdict: NOT OK: the runtime does not return from ") + stuck +
             "; unplug the sensor and plug it in again, restart the computer, or reinstall "
             "the sensor's runtime");
        std::_Exit(1);
    }
    const Outcome outcome = examination->outcome;
    const std::string libraryProblem = examination->libraryProblem;
    delete examination;
    std::string verdict = outcome.delivered ? "verdict: OK: " + outcome.summary
                                            : "verdict: NOT OK: " + outcome.summary;
    if (!libraryProblem.empty()) verdict += "; but the library " + libraryProblem;
    line(verdict);
    return outcome.delivered ? 0 : 1;
}

}  // namespace torvexa::doctor

int main(int argc, char** argv) { return torvexa::doctor::run(argc, argv); }

// torvexa-doctor: why a sensor will not start. Loads the runtime as Torvexa does and says
// which file it is, asks every sensor index for its status and decodes it, starts the first
// ready sensor as Torvexa does and counts its frames for a few seconds, reports the runtime's
// version and the sensor's controls beyond the library (Controls.h), checks that the
// library loads in a process of this bitness, and ends with a one-line verdict. The verdict
// is OK, with exit status 0, only when what a program of Torvexa would show works: the
// library loads, and a sensor delivers all three streams in frames the library can use.
// Every wait is bounded; it reads and writes nothing but its console.
//
// Usage: torvexa-doctor [--runtime FILE] [--library FILE] [--seconds N] [--help]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "CallWatch.h"
#include "Clock.h"
#include "Console.h"
#include "Controls.h"
#include "Events.h"
#include "Files.h"
#include "Modules.h"
#include "Process.h"
#include "Report.h"
#include "StatusText.h"
#include "Threads.h"

namespace torvexa::doctor {

namespace {

using runtime::Status;

constexpr int32_t WIDTH = runtime::RESOLUTION_640x480_WIDTH;
constexpr int32_t HEIGHT = runtime::RESOLUTION_640x480_HEIGHT;
constexpr int32_t PIXELS = WIDTH * HEIGHT;
// What the library takes of a locked frame: a whole image, 2 bytes a depth pixel and 4 a
// colour pixel. A shorter colour frame it skips; of a shorter depth frame it draws only the
// part there is, the rest staying black.
constexpr int32_t DEPTH_BYTES = PIXELS * 2;
constexpr int32_t COLOR_BYTES = PIXELS * 4;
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

// Frames of an image stream that came but that the library cannot show, and why the first
// of them could not be.
struct Unusable {
    uint32_t count = 0;
    std::string why;
    std::string remedy;  // empty where `why` says what to do
};

// What the sensor's streams delivered.
struct Frames {
    uint32_t depth = 0, color = 0, skeleton = 0;
    Unusable unusableDepth, unusableColor;
    uint64_t withDepth = 0, withPlayer = 0, mappedInside = 0;
    int32_t mostTracked = 0, mostPositionOnly = 0;
};

// Why the library cannot show a frame as locked (FrameHandlers.cpp decides as this does: a
// failed lock, or one without an address, is a pitch of 0, "no image"); "" when it can.
std::string unusableBecause(const runtime::ImageFrame& frame, Status lockStatus,
                            const runtime::LockedFrame& locked, int32_t wholeBytes) {
    if (frame.frameBuffer == nullptr) return "the frame has no frame buffer";
    if (runtime::failed(lockStatus)) return "lockFrame fails: " + describeStatus(lockStatus);
    if (locked.bits == nullptr) return "lockFrame gives no address for the pixels";
    if (locked.pitch == 0) return "lockFrame reports a pitch of 0, no image";
    if (locked.size < wholeBytes) {
        return "lockFrame reports " + std::to_string(locked.size) + " bytes, less than a whole " +
               std::to_string(WIDTH) + " x " + std::to_string(HEIGHT) + " image's " +
               std::to_string(wholeBytes);
    }
    return {};
}

void countDepthFrame(runtime::Sensor* sensor, const runtime::LockedFrame& locked, Frames& frames,
                     std::vector<uint16_t>& words, std::vector<int32_t>& coordinates) {
    std::memcpy(words.data(), locked.bits, DEPTH_BYTES);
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
    const Status lockStatus =
        frame.frameBuffer == nullptr ? runtime::Status{0} : watched("lockFrame", [&] {
            return frame.frameBuffer->lockFrame(0, &locked, nullptr, 0);
        });
    const std::string why =
        unusableBecause(frame, lockStatus, locked, depth ? DEPTH_BYTES : COLOR_BYTES);
    Unusable& unusable = depth ? frames.unusableDepth : frames.unusableColor;
    ++(depth ? frames.depth : frames.color);
    if (!why.empty()) {
        if (unusable.count++ == 0) {
            unusable.why = why;
            // A status says what to do; a frame that is locked but cannot be read is the
            // runtime's fault.
            if (!runtime::failed(lockStatus)) {
                unusable.remedy =
                    "reinstall the Kinect for Windows runtime 1.8: a runtime that "
                    "hands out such frames is damaged, or not the sensor's";
            }
        }
    } else if (depth) {
        countDepthFrame(sensor, locked, frames, words, coordinates);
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

// The distribution's folder of the library and the doctor for a process of this bitness.
std::string distributionFolder() {
    const std::string system = os::libraryFileName("x") == "x.dll" ? "windows" : "linux";
    return "library/" + system + std::to_string(sizeof(void*) * 8) + "/";
}

struct LibraryCheck {
    std::string problem;  // empty when the library loads and exports the five functions
    std::string remedy;
    // It does not load only because the runtime it imports is not found, which the runtime's
    // own problem says already.
    bool wantsRuntime = false;
};

// Whether a library that is there but does not load failed for want of a module it imports,
// the runtime being the one of them that may be missing: Windows' "module not found" (126)
// for a file that exists, or the host loader naming the runtime's file.
bool lacksTheRuntime(const os::Module& library) {
    return library.error.rfind("error 126", 0) == 0 ||
           library.error.find(runtimeName() + ":") != std::string::npos;
}

// Whether the library loads here and exports the five functions.
LibraryCheck checkLibrary(const std::string& path, bool runtimeLoaded) {
    LibraryCheck check;
    if (os::fileSize(path) < 0) {
        line("library: " + path + ": no such file");
        check.problem = path + " is not there";
        check.remedy =
            "run the doctor from the folder of the library it checks (the "
            "distribution's " +
            distributionFolder() + "), or give --library the library's path";
        return check;
    }
    const os::Module library = os::loadModule(path);
    if (library.handle == nullptr) {
        if (!runtimeLoaded && !library.otherBitness && lacksTheRuntime(library)) {
            line("library: " + path + " does not load in this " + bits() + " process: it imports " +
                 runtimeName() + ", which is not found (" + library.error + ")");
            check.problem = path + " does not load without " + runtimeName();
            check.wantsRuntime = true;
            return check;
        }
        check.problem = path + " does not load in this " + bits() + " process: " + library.error;
        if (library.otherBitness) {
            line("library: " + check.problem + "; it is built for the other bitness");
            check.remedy = "it is built for the other bitness: a " + bits() + " program (a " +
                           bits() + " JVM) needs the " + bits() +
                           " library, from the distribution's " + distributionFolder();
        } else {
            line("library: " + check.problem);
            check.remedy =
                "put the distribution's " + distributionFolder() + " back as it was unpacked";
        }
        return check;
    }
    std::string missing;
    for (const char* function : JNI_FUNCTIONS) {
        const std::string name = os::jniExportName(function, 8);
        if (os::moduleFunction(library, name.c_str()) == nullptr) missing += " " + name;
    }
    if (!missing.empty()) {
        line("library: " + library.path + " loads but lacks" + missing);
        check.problem = library.path + " lacks" + missing;
        check.remedy =
            "it is not Torvexa's library, or not of this version: use the one of the "
            "distribution's " +
            distributionFolder();
        return check;
    }
    line("library: " + library.path + " loads in this " + bits() +
         " process and exports the five functions");
    return check;
}

struct Outcome {
    bool runtimeLoaded = false;
    bool delivered = false;
    std::string summary;  // the verdict's words: what went wrong first, or what worked
    std::string remedy;   // what to do about it, where the summary does not say already
};

std::string installRuntime() {
    return "install the Kinect for Windows runtime 1.8, or use the simulated sensor (--runtime "
           "with the path of its " +
           runtimeName() + "; in a program, the system property torvexa.runtime)";
}

// The frames of an image stream that came but that the library cannot show; "" when all can.
std::string unusableLine(const char* stream, const Unusable& unusable, uint32_t count) {
    if (unusable.count == 0) return {};
    return std::string(stream) +
           " frames the library cannot use: " + std::to_string(unusable.count) + " of " +
           std::to_string(count) + " (" + unusable.why + ")";
}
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
    const std::string name = options.runtime.empty() ? runtimeName() : options.runtime;
    // A path to a file that is not there: the loader would say "not found" as for a runtime
    // that is not installed, and send the user to install what is installed already.
    if (!options.runtime.empty() && os::folderOf(options.runtime) != "." &&
        os::fileSize(options.runtime) < 0) {
        outcome.summary = "the runtime given is not there";
        outcome.remedy = "give --runtime the path of a " + runtimeName() +
                         ", or leave it out to take the one the system finds";
        line("runtime: " + name + ": no such file");
        return outcome;
    }
    const os::Module runtime = watched("loading the runtime", [&] { return os::loadModule(path); });
    if (runtime.handle == nullptr) {
        if (runtime.otherBitness) {
            outcome.summary = "the sensor runtime is built for the other bitness";
            outcome.remedy = "a " + bits() + " program needs the " + bits() +
                             " runtime, which the Kinect for Windows runtime 1.8 installs beside "
                             "the other; for a program of the other bitness use the doctor of "
                             "that bitness";
            line("runtime: " + name + " is built for the other bitness: this " + bits() +
                 " process needs the " + bits() + " runtime (" + runtime.error + ")");
        } else {
            outcome.summary = "the sensor runtime is not installed";
            outcome.remedy = installRuntime();
            line("runtime: " + name + " does not load (" + runtime.error +
                 "): the sensor runtime is not installed, or not for " + bits() +
                 " programs; install it, or use the simulated sensor");
        }
        return outcome;
    }
    outcome.runtimeLoaded = true;
    // Another module may export functions at ordinals 5 and 6 too (version.dll does): called
    // as the runtime's, they crash the doctor or mislead it.
    if (!os::hasFileName(runtime.path, runtimeName())) {
        outcome.summary = "the runtime given is not the sensor runtime";
        outcome.remedy = "give --runtime the path of a " + runtimeName() + ", or leave it out";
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
        outcome.remedy = "reinstall the Kinect for Windows runtime 1.8";
        line("runtime: " + runtime.path +
             " does not export functions 5 and 6: it is not the"
             " sensor runtime");
        return outcome;
    }

    int32_t sensors = 0;
    const Status countStatus = watched("getSensorCount", [&] { return count(&sensors); });
    if (runtime::failed(countStatus)) {
        outcome.summary = "the runtime cannot count its sensors: " + describeStatus(countStatus);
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
                                         : describeStatus(created) +
                                               " but no sensor handed back: the runtime is "
                                               "broken; reinstall the Kinect for Windows "
                                               "runtime 1.8";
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
        if (sensors == 0) {
            outcome.summary = "no sensor is attached";
            outcome.remedy =
                "plug the sensor into a USB port and its power supply into the mains, check "
                "that the system lists it as a device (Kinect for Windows in the Device "
                "Manager; if it is not there, install the Kinect for Windows runtime 1.8), or "
                "use the simulated sensor";
        } else {
            outcome.summary = "no sensor is ready (" + firstProblem + ")";
        }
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
    const uint32_t depthUsed = frames.depth - frames.unusableDepth.count;
    const uint64_t depthPixels = uint64_t{depthUsed} * PIXELS;
    for (const std::string& unusable :
         {unusableLine("depth", frames.unusableDepth, frames.depth),
          unusableLine("colour", frames.unusableColor, frames.color)}) {
        if (!unusable.empty()) line(prefix + unusable);
    }
    if (depthUsed > 0) {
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
    // Frames that come but that the library cannot use leave the program's images black:
    // a stream none of whose frames it can use is one that does not work.
    std::string useless, reasons, shown, remedy, partly;
    for (const auto& [stream, unusable, count, black] :
         {std::tuple{"depth", frames.unusableDepth, frames.depth,
                     "the depth image stays black and the player mask empty"},
          std::tuple{"colour", frames.unusableColor, frames.color,
                     "the colour image and the player mask stay black"}}) {
        if (unusable.count == 0) continue;
        if (unusable.count < count) {
            partly += std::string(partly.empty() ? "" : " and ") + std::to_string(unusable.count) +
                      " of the " + std::to_string(count) + " " + stream + " frames";
            continue;
        }
        const bool second = !useless.empty();
        useless += std::string(second ? " and " : "") + stream;
        reasons += std::string(second ? "; " : "") + stream + ": " + unusable.why;
        shown += std::string(second ? ", and " : "") + black;
        if (remedy.empty()) remedy = unusable.remedy;
    }
    if (!silent.empty()) {
        outcome.summary = sensorName + " started, but no " + silent + " frames came in " +
                          std::to_string(options.seconds) + " s";
        outcome.remedy =
            "unplug the sensor and plug it in again, and close any other program "
            "that uses it";
    } else if (!useless.empty()) {
        outcome.summary = sensorName + " sends " + useless +
                          " frames that the library cannot use (" + reasons + "): in a program " +
                          shown;
        outcome.remedy = remedy;
    } else {
        outcome.delivered = true;
        outcome.summary = sensorName + " delivers depth, colour and skeleton frames";
        if (!partly.empty()) outcome.summary += "; the library cannot use " + partly;
    }
    watched("release", [&] { return ready->release(); });
    return outcome;
}

struct Examination {
    Options options;
    Outcome outcome;
    LibraryCheck library;
};

void examine(void* parameter) {
    auto* examination = static_cast<Examination*>(parameter);
    const Options& options = examination->options;
    examination->outcome = examineRuntime(options);
    examination->library =
        checkLibrary(options.library.empty() ? libraryBesideProgram() : options.library,
                     examination->outcome.runtimeLoaded);
    callWatch().finish();
}

const char* const USAGE =
    "usage: torvexa-doctor [--runtime FILE] [--library FILE] [--seconds 1-60]\n";

const char* const HELP =
    "Tells why a sensor does not start in a program of Torvexa: loads the sensor's runtime as\n"
    "Torvexa does, decodes every sensor's status, starts the first ready sensor and counts its\n"
    "frames, checks that Torvexa's library loads, and ends with a verdict. The exit status is\n"
    "0 only when the verdict is OK.\n"
    "  --runtime FILE  the runtime to load (a Kinect10.dll, the simulated one for instance)\n"
    "                  instead of the one the system finds\n"
    "  --library FILE  the library to check instead of the one beside the doctor\n"
    "  --seconds N     how long to count the frames, 1 to 60 (3)\n"
    "  --help, -h      this text\n";

enum class Parsed { run, help, wrong };

Parsed parse(const std::vector<std::string>& arguments, Options& options) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") return Parsed::help;
        if (i + 1 >= arguments.size()) return Parsed::wrong;
        const std::string& value = arguments[++i];
        if (option == "--runtime") {
            options.runtime = value;
        } else if (option == "--library") {
            options.library = value;
        } else if (option == "--seconds") {
            const long seconds = std::strtol(value.c_str(), nullptr, 10);
            if (seconds < 1 || seconds > 60) return Parsed::wrong;
            options.seconds = static_cast<uint32_t>(seconds);
        } else {
            return Parsed::wrong;
        }
    }
    return Parsed::run;
}

// The verdict's line: what went wrong first and what to do, or that all works.
std::string verdictOf(const Outcome& outcome, const LibraryCheck& library) {
    const std::string libraryName = os::libraryFileName("Torvexa");
    if (outcome.delivered && library.problem.empty()) return "verdict: OK: " + outcome.summary;
    if (outcome.delivered) {
        return "verdict: NOT OK: the library " + library.problem + "; " + library.remedy +
               " (the sensor itself works: " + outcome.summary + ")";
    }
    std::string verdict = "verdict: NOT OK: " + outcome.summary;
    if (library.wantsRuntime) {
        verdict += ", so " + libraryName + ", which imports it, cannot load either";
    }
    if (!outcome.remedy.empty()) verdict += "; " + outcome.remedy;
    if (!library.problem.empty() && !library.wantsRuntime) {
        verdict += "; besides, the library " + library.problem + "; " + library.remedy;
    }
    return verdict;
}

// Ends the process. Started from a console of its own (a double click), whose window closes
// as the process ends, the doctor first waits for a key, so that the report can be read.
// `stuck`: a thread hangs inside the runtime, and the process must end without the static
// destructors that a normal exit runs while that thread may still use what they destroy.
[[noreturn]] void finish(int status, bool stuck = false) {
    if (ownsItsConsole()) {
        std::fputs("Press a key to close this window.\n", stdout);
        std::fflush(stdout);
        waitForKey();
    }
    std::fflush(stdout);
    if (stuck) std::_Exit(status);
    std::exit(status);
}

}  // namespace

int run(int argc, char** argv) {
    prepareConsole();
    Options options;
    switch (parse(os::programArguments(argc, argv), options)) {
        case Parsed::help:
            std::fputs(USAGE, stdout);
            std::fputs(HELP, stdout);
            finish(0);
        case Parsed::wrong:
            std::fputs(USAGE, stderr);
            finish(2);
        case Parsed::run:
            break;
    }
    line("Torvexa doctor, " + bits() + " process");
    // Both left to the examination's thread for good when a call hangs.
    auto* examination = new Examination{options, {}, {}};
    auto* examiner = new os::Thread;
    if (!examiner->start(&examine, examination)) examine(examination);
    if (const char* stuck = callWatch().wait(CALL_LIMIT_MS)) {
        line(std::string("stuck: ") + stuck + " did not return within " +
             std::to_string(CALL_LIMIT_MS / 1000) + " s: the runtime hangs in it");
        line(std::string("verdict: NOT OK: the runtime does not return from ") + stuck +
             "; unplug the sensor and plug it in again, restart the computer, or reinstall "
             "the sensor's runtime");
        finish(1, true);
    }
    // The examination has finished; its thread is ended before the process is. Under Wine a
    // thread still on its way out while the process ends now and then takes the whole process
    // down (a segmentation fault after the verdict), and on Windows too nothing should be left
    // running while the process's modules are detached.
    examiner->join();
    delete examiner;
    const Outcome outcome = examination->outcome;
    const LibraryCheck library = examination->library;
    delete examination;
    line(verdictOf(outcome, library));
    finish(outcome.delivered && library.problem.empty() ? 0 : 1);
}

}  // namespace torvexa::doctor

int main(int argc, char** argv) { return torvexa::doctor::run(argc, argv); }

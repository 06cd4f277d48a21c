// Settings, from the environment variable TORVEXA_RECORDER ("key=value;..."):
//   runtime=FILE   the runtime to load (recorderUseRuntime wins over it); when neither is
//                  given, the system folder's Kinect10.dll on Windows, the simulated runtime
//                  beside this library's folder (bin/libKinect10.so) on the host
//   file=FILE      start recording to FILE when the runtime is first used
//   writeDelay=MS, writeLimit=BYTES   for tests: a slow disk, a full one
// and the companion's (Companion.h): nearMode=, seated=, skeletonNearRange= (1 or 0),
// colour=infrared, sensor=INDEX.
#include "RuntimeUnderneath.h"

#include <cstdio>
#include <cstdlib>

#include "Companion.h"
#include "Files.h"
#include "Modules.h"
#include "Process.h"
#include "Recorder.h"
#include "RecorderControl.h"
#include "SimulatorControl.h"
#include "Threads.h"

namespace torvexa::recorder {

namespace {

std::string setting(const char* key) {
    const std::string settings = os::environmentVariable("TORVEXA_RECORDER").value_or("");
    if (settings.empty()) return {};
    const std::string wanted = std::string(key) + "=";
    size_t at = 0;
    while (at <= settings.size()) {
        const size_t end = settings.find(';', at);
        const std::string pair =
            settings.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (pair.compare(0, wanted.size(), wanted) == 0) return pair.substr(wanted.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

// The runtime loaded when none is chosen: on Windows the system folder's Kinect10.dll, where
// the sensor's runtime installs; on the host (which has no system folder for it) the simulated
// runtime, one folder above this library's in the build tree, or the distribution's, in
// library/linux64/ beside recorder/linux64/.
std::string defaultRuntime() {
    const std::string system = os::systemFolder();
    if (!system.empty()) return system + "\\Kinect10.dll";
    const std::string modulePath = os::modulePathOf(reinterpret_cast<const void*>(&defaultRuntime));
    const std::string folder = modulePath.empty() ? std::string("..") : os::folderOf(modulePath);
    const std::string built = folder + "/../libKinect10.so";
    const std::string shipped = folder + "/../../library/linux64/libKinect10.so";
    return os::fileSize(built) < 0 && os::fileSize(shipped) >= 0 ? shipped : built;
}

// The runtime chosen by recorderUseRuntime, which wins over the setting; guarded by
// chosenLock, and fixed once the runtime is loaded.
os::Mutex chosenLock;
std::string chosenRuntime;
bool runtimeLoaded = false;

// The runtime at `path`, or why it is none: it does not load; it is this very module (loading
// its own path hands a module itself, and every call would call itself for ever) or another
// recording runtime; it is not a sensor runtime.
RuntimeUnderneath open(const std::string& path) {
    RuntimeUnderneath real;
    const os::Module module = os::loadModule(path);
    if (module.handle == nullptr) {
        real.error = path + ": " + module.error;
        return real;
    }
    if (os::sameFile(module.path, os::modulePathOf(reinterpret_cast<const void*>(&open)))) {
        real.error = module.path + ": is this recording runtime itself, which cannot record itself";
        return real;
    }
    if (os::moduleFunction(module.handle, runtime::NAME_RECORDER_START) != nullptr) {
        real.error = module.path + ": is a recording runtime; give the runtime it should record";
        return real;
    }
    // Other modules may export functions at ordinals 5 and 6 too (version.dll does), and
    // calling those as the runtime's would crash.
    if (!os::hasFileName(module.path, os::libraryFileName("Kinect10"))) {
        real.error = module.path + ": is not a sensor runtime (its file would be named " +
                     os::libraryFileName("Kinect10") + ")";
        return real;
    }
    const auto count = reinterpret_cast<runtime::GetSensorCount>(os::moduleFunction(
        module.handle, runtime::ORDINAL_GET_SENSOR_COUNT, runtime::NAME_GET_SENSOR_COUNT));
    const auto create = reinterpret_cast<runtime::CreateSensorByIndex>(
        os::moduleFunction(module.handle, runtime::ORDINAL_CREATE_SENSOR_BY_INDEX,
                           runtime::NAME_CREATE_SENSOR_BY_INDEX));
    if (count == nullptr || create == nullptr) {
        real.error =
            module.path + ": lacks getSensorCount or createSensorByIndex (ordinals 5 and 6)";
        return real;
    }
    real.module = module.handle;
    real.getSensorCount = count;
    real.createSensorByIndex = create;
    // The simulated runtime says which runtime version it simulates; any other has its
    // file's.
    const auto simulated = reinterpret_cast<runtime::SimulatorRuntimeVersion>(
        os::moduleFunction(module.handle, runtime::NAME_SIMULATOR_RUNTIME_VERSION));
    if (simulated == nullptr || simulated(real.version) != 0) os::fileVersion(module.path, real.version);
    return real;
}

RuntimeUnderneath load() {
    std::string path;
    {
        os::Guard guard(chosenLock);
        runtimeLoaded = true;
        path = chosenRuntime;
    }
    if (path.empty()) path = setting("runtime");
    if (path.empty()) path = defaultRuntime();
    const RuntimeUnderneath real = open(path);
    // A runtime that cannot be used is this one's problem to report, and a recording made
    // with it says so in the statuses of the calls that then fail.
    if (!real.error.empty()) {
        std::fprintf(stderr, "Torvexa recorder: cannot load the runtime %s\n", real.error.c_str());
        Recorder::instance().setProblem("cannot load the runtime " + real.error);
    }
    Companion::instance().runtimeLoaded(real.version, real.error);
    // The companion's settings share the variable with the recorder's.
    std::string error;
    const std::string all = os::environmentVariable("TORVEXA_RECORDER").value_or("");
    if (!Companion::instance().configure(all, error))
        std::fprintf(stderr, "Torvexa companion: TORVEXA_RECORDER: %s\n", error.c_str());
    const std::string delay = setting("writeDelay"), limit = setting("writeLimit");
    Recorder::instance().setWriterFaults(
        static_cast<uint32_t>(std::strtoul(delay.c_str(), nullptr, 10)),
        std::strtoull(limit.c_str(), nullptr, 10));
    const std::string file = setting("file");
    if (!file.empty()) Recorder::instance().start(file, real.version);
    return real;
}

}  // namespace

const RuntimeUnderneath& runtimeUnderneath() {
    static const RuntimeUnderneath runtime = load();
    return runtime;
}

bool chooseRuntime(const char* path) {
    os::Guard guard(chosenLock);
    if (runtimeLoaded || path == nullptr) return false;
    chosenRuntime = path;
    return true;
}

void* underneathFunction(const char* name) {
    return os::moduleFunction(runtimeUnderneath().module, name);
}

}  // namespace torvexa::recorder

// Settings, from the environment variable TORVEXA_RECORDER ("key=value;..."):
//   runtime=FILE   the runtime to load (recorderUseRuntime wins over it); when neither is
//                  given, the system folder's Kinect10.dll on Windows, the simulated runtime
//                  beside this library's folder (bin/libKinect10.so) on the host
//   file=FILE      start recording to FILE when the runtime is first used
//   writeDelay=MS, writeLimit=BYTES   for tests: a slow disk, a full one
#include "RuntimeUnderneath.h"

#include <cstdio>
#include <cstdlib>

#include "Files.h"
#include "Modules.h"
#include "Process.h"
#include "Recorder.h"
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

RuntimeUnderneath load() {
    RuntimeUnderneath real;
    std::string path;
    {
        os::Guard guard(chosenLock);
        runtimeLoaded = true;
        path = chosenRuntime;
    }
    if (path.empty()) path = setting("runtime");
    if (path.empty()) path = defaultRuntime();
    const os::Module module = os::loadModule(path);
    if (module.handle == nullptr) {
        real.error = path + ": " + module.error;
        std::fprintf(stderr, "Torvexa recorder: cannot load the runtime %s\n", real.error.c_str());
        return real;
    }
    real.module = module.handle;
    os::fileVersion(module.path, real.version);
    real.getSensorCount = reinterpret_cast<runtime::GetSensorCount>(os::moduleFunction(
        module.handle, runtime::ORDINAL_GET_SENSOR_COUNT, runtime::NAME_GET_SENSOR_COUNT));
    real.createSensorByIndex = reinterpret_cast<runtime::CreateSensorByIndex>(
        os::moduleFunction(module.handle, runtime::ORDINAL_CREATE_SENSOR_BY_INDEX,
                           runtime::NAME_CREATE_SENSOR_BY_INDEX));
    if (real.getSensorCount == nullptr || real.createSensorByIndex == nullptr) {
        std::fprintf(stderr,
                     "Torvexa recorder: the runtime %s lacks getSensorCount or "
                     "createSensorByIndex (ordinals 5 and 6)\n",
                     path.c_str());
    }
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

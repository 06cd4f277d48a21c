/*
 * Implements the doctor's system calls for the host with the dynamic loader, /proc and the
 * standard clock, while events and waits go to the host kernel's functions. The runtime and the
 * library both go through load, which returns either a handle with a path or an error text.
 * Symbols are then looked up by name in that handle, so a caller checks the handle first.
 */
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "HostKernel.h"
#include "System.h"

namespace torvexa::doctor {

namespace {

Module load(const std::string& name) {
    Module module;
    // Clears any earlier error, so that the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW resolves the functions at once, so a missing one fails here with a message and not
    // at its first call. RTLD_GLOBAL offers the symbols to libraries loaded later.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        module.error = error != nullptr ? error : "cannot be loaded";
        // The loader has no separate code for this case, so it is recognised by the message text.
        module.otherBitness = module.error.find("wrong ELF class") != std::string::npos;
        return module;
    }
    module.handle = handle;
    link_map* map = nullptr;
    // After a search by name only the loader knows which file it took; its link map holds that
    // path. The requested name stands in if there is none.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
        module.path = map->l_name;
    }
    if (module.path.empty()) module.path = name;
    return module;
}

std::string programFolder() {
    std::string path(4096, '\0');
    // readlink adds no terminator, so the string is cut to the length returned.
    const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    if (length <= 0) return {};
    path.resize(static_cast<size_t>(length));
    // Keeps the final slash: "/opt/x/doctor" gives "/opt/x/", ready for a file name.
    return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace

const char* runtimeName() { return "libKinect10.so"; }

// By name the dynamic loader searches as it does for the library's own dependency: the
// doctor's run path ($ORIGIN), then the system's folders.
Module loadRuntime(const std::string& path) {
    return load(path.empty() ? std::string(runtimeName()) : path);
}

void* runtimeFunction(const Module& runtime, int, const char* name) {
    return dlsym(runtime.handle, name);
}

std::string fileVersion(const std::string&) { return {}; }

std::string libraryBesideProgram() { return programFolder() + "libTorvexa.so"; }

Module loadLibraryFile(const std::string& path) { return load(path); }

void* libraryFunction(const Module& library, const char* name) {
    return dlsym(library.handle, name);
}

std::string jniExportName(const char* name) { return name; }

runtime::Handle createEvent() { return hostCreateEvent(1, 0); }

uint32_t waitForAny(uint32_t count, const runtime::Handle* events, uint32_t timeoutMs) {
    return hostWaitForMultipleObjects(count, events, 0, timeoutMs);
}

// A steady clock does not jump when the system time is set, so differences between two calls are
// elapsed time.
uint64_t milliseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void sleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace torvexa::doctor

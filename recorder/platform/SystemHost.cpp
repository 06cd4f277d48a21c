// Host implementation of the recording runtime's system layer: dlopen and the C library.
#include "platform/System.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace torvexa::recorder::system {

void* loadLibrary(const std::string& path, std::string& error) {
    // Its own namespace of symbols: the library keeps calling the recording runtime's.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "does not load";
    }
    return library;
}

void* exportedFunction(void* library, const char* name) { return dlsym(library, name); }

void* runtimeFunction(void* library, uint16_t, const char* name) { return dlsym(library, name); }

bool fileVersion(void*, uint16_t*) { return false; }

// On the host there is no sensor's runtime, only the simulated one: one folder above this
// library in the build tree; in the distribution beside the library, in library/linux64/
// next to recorder/linux64/.
std::string defaultRuntime() {
    Dl_info info{};
    std::string folder = "..";
    if (dladdr(reinterpret_cast<void*>(&defaultRuntime), &info) != 0 && info.dli_fname != nullptr) {
        const std::string path = info.dli_fname;
        const size_t slash = path.find_last_of('/');
        folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    }
    const std::string built = folder + "/../libKinect10.so";
    const std::string shipped = folder + "/../../library/linux64/libKinect10.so";
    return access(built.c_str(), F_OK) != 0 && access(shipped.c_str(), F_OK) == 0 ? shipped
                                                                                    : built;
}

std::string environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::FILE* createFile(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

}  // namespace torvexa::recorder::system

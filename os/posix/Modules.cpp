// Modules on the host: the dynamic loader.
#include "Modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace torvexa::os {

Module loadModule(const std::string& path) {
    Module module;
    dlerror();
    // Its own namespace of symbols: a runtime loaded underneath another must not take the
    // place of the one the library already calls. A library loaded later that needs a module
    // of this one's soname still gets this one.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        module.error = error != nullptr ? error : "does not load";
        module.otherBitness = module.error.find("wrong ELF class") != std::string::npos;
        return module;
    }
    module.handle = handle;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
        module.path = map->l_name;
    }
    if (module.path.empty()) module.path = path;
    return module;
}

void* moduleFunction(const Module& module, const char* name) {
    return moduleFunction(module.handle, name);
}

void* moduleFunction(void* handle, const char* name) {
    return handle == nullptr ? nullptr : dlsym(handle, name);
}

void* moduleFunction(void* handle, uint16_t, const char* name) {
    return moduleFunction(handle, name);
}

std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

std::string programPath() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    if (length <= 0) return {};
    path.resize(static_cast<size_t>(length));
    return path;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool hasFileName(const std::string& path, const std::string& fileName) {
    const size_t slash = path.find_last_of('/');
    return path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, fileName) ==
           0;
}

bool fileVersion(const std::string&, uint16_t*) { return false; }

std::string libraryFileName(const char* base) { return "lib" + std::string(base) + ".so"; }

std::string systemFolder() { return {}; }

std::string jniExportName(const char* name, int) { return name; }

}  // namespace torvexa::os

// The recording runtime tests' system layer on the host: dlopen, the host kernel's events and
// POSIX files.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "HostKernel.h"
#include "TestSystem.h"

namespace torvexa::recorder::test {

std::string besideProgram(const std::string& relative) {
    char path[4096];
    // readlink adds no terminator, so the string is built from the returned length. If it fails,
    // the program path is empty, find_last_of gives npos, npos + 1 wraps to 0, and `relative`
    // comes back unchanged.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string program(path, length > 0 ? static_cast<size_t>(length) : 0);
    return program.substr(0, program.find_last_of('/') + 1) + relative;
}

void* loadLibrary(const std::string& path, std::string& error) {
    // RTLD_NOW makes an unresolved function fail here, with its reason, and not at its first call;
    // RTLD_LOCAL keeps this library's symbols from resolving those of libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) error = dlerror();
    return library;
}

void* exportedFunction(void* library, const char* name) { return dlsym(library, name); }

void* runtimeFunction(void* library, uint16_t, const char* name) { return dlsym(library, name); }

runtime::Handle createEvent() { return hostCreateEvent(1, 0); }

// The 1 replaces a value already set.
void setEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

uint32_t processId() { return static_cast<uint32_t>(getpid()); }

bool makeFolder(const std::string& path) {
    struct stat info {};
    // mkdir also fails when the path exists, so stat then accepts a folder but not a file. Missing
    // parents are not made.
    return mkdir(path.c_str(), 0777) == 0 ||
           (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

bool copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    // Reading through rdbuf leaves the state of `in` alone, so in.good() still tells whether the
    // source opened, even after its end is reached.
    return in.good() && out.good();
}

void removeFile(const std::string& path) { std::remove(path.c_str()); }

int64_t fileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

}  // namespace torvexa::recorder::test

// Windows implementation of the recording runtime's system layer. Every path and the settings
// go through the wide Win32 functions: the ANSI ones see only what the user's code page holds,
// and a runtime or a recording in a folder named outside it could not be reached at all.
#include "platform/System.h"

#include <windows.h>

#include <cwchar>

#include "WindowsSystem.h"

namespace torvexa::recorder::system {

namespace {

using windows::utf8;
using windows::wide;

void* entry(HMODULE library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(library, name));
}

}  // namespace

void* loadLibrary(const std::string& path, std::string& error) {
    const std::wstring file = wide(path);
    if (file.empty()) {
        error = "not a path in UTF-8";
        return nullptr;
    }
    HMODULE library = LoadLibraryW(file.c_str());
    if (library == nullptr) error = windows::errorText(GetLastError());
    return library;
}

void* exportedFunction(void* library, const char* name) {
    return entry(static_cast<HMODULE>(library), name);
}

void* runtimeFunction(void* library, uint16_t ordinal, const char*) {
    return entry(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal));
}

bool fileVersion(void* library, uint16_t out[4]) {
    const std::string path = windows::modulePath(static_cast<HMODULE>(library));
    return !path.empty() && windows::fileVersion(wide(path), out);
}

std::string defaultRuntime() {
    // On 64-bit Windows a 32-bit process asking for this folder gets the same name, and the
    // system redirects the load to the 32-bit runtime's folder.
    const UINT needed = GetSystemDirectoryW(nullptr, 0);
    std::wstring folder(needed, L'\0');
    const UINT length = needed == 0 ? 0 : GetSystemDirectoryW(&folder[0], needed);
    if (length == 0 || length >= needed) return "Kinect10.dll";
    folder.resize(length);
    return utf8(folder) + "\\Kinect10.dll";
}

std::string environmentVariable(const char* name) {
    const std::wstring key = wide(name);
    // The process environment rather than the C runtime's copy of it, which misses variables
    // set after the C runtime started.
    const DWORD needed = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(key.c_str(), &value[0], needed);
    if (length == 0 || length >= needed) return {};
    value.resize(length);
    return utf8(value);
}

std::FILE* createFile(const std::string& path) {
    const std::wstring file = wide(path);
    return file.empty() ? nullptr : _wfopen(file.c_str(), L"wb");
}

}  // namespace torvexa::recorder::system

/*
 * Implements the doctor's system calls on Windows, mostly as thin calls to the Win32 API, with
 * paths converted to wide strings on the way in. The runtime and the library share load, which
 * yields either a handle with the path of the loaded file or an error text. Function lookups take
 * that handle, so a caller checks it first.
 */
#include <windows.h>

#include <string>

#include "System.h"
#include "WindowsSystem.h"

namespace torvexa::doctor {

namespace {

using windows::errorText;
using windows::modulePath;
using windows::wide;

Module load(const std::wstring& name) {
    Module module;
    // No dialog box for a missing or broken file: the doctor reports it.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE handle = LoadLibraryW(name.c_str());
    // Read before SetErrorMode, as a later API call may overwrite the thread's last error.
    const DWORD error = GetLastError();
    SetErrorMode(previous);
    if (handle == nullptr) {
        module.error = errorText(error);
        // Windows gives this code for a DLL built for the other bitness.
        module.otherBitness = error == ERROR_BAD_EXE_FORMAT;
        return module;
    }
    module.handle = handle;
    module.path = modulePath(handle);
    return module;
}

}  // namespace

const char* runtimeName() { return "Kinect10.dll"; }

Module loadRuntime(const std::string& path) {
    return load(path.empty() ? std::wstring(L"Kinect10.dll") : wide(path));
}

// The ordinal travels in the low word of the name pointer, which GetProcAddress tells apart from a
// real string; the name goes unused.
void* runtimeFunction(const Module& runtime, int ordinal, const char*) {
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(runtime.handle), MAKEINTRESOURCEA(ordinal)));
}

std::string fileVersion(const std::string& path) {
    uint16_t version[4];
    if (!windows::fileVersion(wide(path), version)) return {};
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
           std::to_string(version[2]) + "." + std::to_string(version[3]);
}

std::string libraryBesideProgram() {
    const std::string program = modulePath(nullptr);
    // Without a separator find_last_of gives npos, and adding 1 wraps to 0, leaving the bare file
    // name.
    return program.substr(0, program.find_last_of("\\/") + 1) + "Torvexa.dll";
}

Module loadLibraryFile(const std::string& path) { return load(wide(path)); }

void* libraryFunction(const Module& library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library.handle), name));
}

// The 8 counts the argument bytes: two 4-byte pointers, the JNIEnv and the class or object. So
// this fits only functions without further parameters.
std::string jniExportName(const char* name) {
    // A 32-bit JVM looks up the decorated stdcall name.
    return sizeof(void*) == 4 ? "_" + std::string(name) + "@8" : std::string(name);
}

runtime::Handle createEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// WAIT_OBJECT_0 is 0, so the result is the index itself. A timeout (258) or failure (0xFFFFFFFF)
// lies above the limit of 64 handles.
uint32_t waitForAny(uint32_t count, const runtime::Handle* events, uint32_t timeoutMs) {
    return WaitForMultipleObjects(count, events, FALSE, timeoutMs);
}

uint64_t milliseconds() { return GetTickCount64(); }

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace torvexa::doctor

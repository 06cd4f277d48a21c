#include <windows.h>

#include <string>
#include <vector>

#include "System.h"

namespace torvexa::doctor {

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes,
                        nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int chars =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], chars);
    return out;
}

std::string modulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return utf8(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string errorText(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text != nullptr ? text : L"";
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    return "error " + std::to_string(error) + (message.empty() ? "" : ": " + utf8(message));
}

Module load(const std::wstring& name) {
    Module module;
    // No dialog box for a missing or broken file: the doctor reports it.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE handle = LoadLibraryW(name.c_str());
    const DWORD error = GetLastError();
    SetErrorMode(previous);
    if (handle == nullptr) {
        module.error = errorText(error);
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

void* runtimeFunction(const Module& runtime, int ordinal, const char*) {
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(runtime.handle), MAKEINTRESOURCEA(ordinal)));
}

std::string fileVersion(const std::string& path) {
    const std::wstring file = wide(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) ||
        info == nullptr || length < sizeof *info) {
        return {};
    }
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionLS));
}

std::string libraryBesideProgram() {
    const std::string program = modulePath(nullptr);
    return program.substr(0, program.find_last_of("\\/") + 1) + "Torvexa.dll";
}

Module loadLibraryFile(const std::string& path) { return load(wide(path)); }

void* libraryFunction(const Module& library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library.handle), name));
}

std::string jniExportName(const char* name) {
    // A 32-bit JVM looks up the decorated stdcall name.
    return sizeof(void*) == 4 ? "_" + std::string(name) + "@8" : std::string(name);
}

runtime::Handle createEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

uint32_t waitForAny(uint32_t count, const runtime::Handle* events, uint32_t timeoutMs) {
    return WaitForMultipleObjects(count, events, FALSE, timeoutMs);
}

uint64_t milliseconds() { return GetTickCount64(); }

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace torvexa::doctor

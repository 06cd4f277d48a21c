// Windows implementation of the recording runtime's system layer. Every path and the settings
// go through the wide Win32 functions: the ANSI ones see only what the user's code page holds,
// and a runtime or a recording in a folder named outside it could not be reached at all.
#include "platform/System.h"

#include <windows.h>

#include <cwchar>

namespace torvexa::recorder::system {

namespace {

// Empty for text that is not UTF-8 (or empty).
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        &out[0], length);
    return out;
}

std::string utf8(const wchar_t* text, size_t count) {
    if (count == 0) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(count), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0) return {};
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(count), &out[0], length, nullptr,
                        nullptr);
    return out;
}

// "error 126: The specified module could not be found", in the system's words.
std::string describe(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = utf8(text, length);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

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
    if (library == nullptr) error = describe(GetLastError());
    return library;
}

void* exportedFunction(void* library, const char* name) {
    return entry(static_cast<HMODULE>(library), name);
}

void* runtimeFunction(void* library, uint16_t ordinal, const char*) {
    return entry(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal));
}

bool fileVersion(void* library, uint16_t out[4]) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length;
    while ((length = GetModuleFileNameW(static_cast<HMODULE>(library), &path[0],
                                        static_cast<DWORD>(path.size()))) == path.size()) {
        if (path.size() > 32768) return false;
        path.resize(path.size() * 2);
    }
    if (length == 0) return false;
    path.resize(length);
    // version.dll from the system folder, loaded only here, so that the runtime's imports
    // stay kernel32 and the C runtime.
    const UINT needed = GetSystemDirectoryW(nullptr, 0);
    std::wstring system(needed, L'\0');
    const UINT systemLength = needed == 0 ? 0 : GetSystemDirectoryW(&system[0], needed);
    if (systemLength == 0 || systemLength >= needed) return false;
    system.resize(systemLength);
    HMODULE versions = LoadLibraryW((system + L"\\version.dll").c_str());
    if (versions == nullptr) return false;
    using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    const auto size = reinterpret_cast<SizeFn>(entry(versions, "GetFileVersionInfoSizeW"));
    const auto info = reinterpret_cast<InfoFn>(entry(versions, "GetFileVersionInfoW"));
    const auto query = reinterpret_cast<QueryFn>(entry(versions, "VerQueryValueW"));
    bool found = false;
    DWORD ignored = 0;
    const DWORD bytes = size != nullptr && info != nullptr && query != nullptr
                            ? size(path.c_str(), &ignored)
                            : 0;
    if (bytes != 0) {
        std::string data(bytes, '\0');
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedBytes = 0;
        if (info(path.c_str(), 0, bytes, &data[0]) &&
            query(data.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &fixedBytes) &&
            fixed != nullptr && fixedBytes >= sizeof *fixed && fixed->dwSignature == 0xFEEF04BD) {
            out[0] = HIWORD(fixed->dwFileVersionMS);
            out[1] = LOWORD(fixed->dwFileVersionMS);
            out[2] = HIWORD(fixed->dwFileVersionLS);
            out[3] = LOWORD(fixed->dwFileVersionLS);
            found = true;
        }
    }
    FreeLibrary(versions);
    return found;
}

std::string defaultRuntime() {
    // On 64-bit Windows a 32-bit process asking for this folder gets the same name, and the
    // system redirects the load to the 32-bit runtime's folder.
    const UINT needed = GetSystemDirectoryW(nullptr, 0);
    std::wstring folder(needed, L'\0');
    const UINT length = needed == 0 ? 0 : GetSystemDirectoryW(&folder[0], needed);
    if (length == 0 || length >= needed) return "Kinect10.dll";
    return utf8(folder.data(), length) + "\\Kinect10.dll";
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
    return utf8(value.data(), length);
}

std::FILE* createFile(const std::string& path) {
    const std::wstring file = wide(path);
    return file.empty() ? nullptr : _wfopen(file.c_str(), L"wb");
}

}  // namespace torvexa::recorder::system

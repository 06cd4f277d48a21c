// The recording runtime tests' system layer on Windows: LoadLibraryW and GetProcAddress (the
// runtime's functions by ordinal), kernel32 events, and the wide forms of every call that takes
// a path, so that a path outside the code page reaches the file it names.
#include <windows.h>

#include "TestSystem.h"
#include "WindowsSystem.h"

namespace torvexa::recorder::test {

using windows::wide;

std::string besideProgram(const std::string& relative) {
    const std::string program = windows::modulePath(nullptr);
    std::string out = program.substr(0, program.find_last_of("\\/") + 1) + relative;
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

void* loadLibrary(const std::string& path, std::string& error) {
    HMODULE library = LoadLibraryW(wide(path).c_str());
    if (library == nullptr) error = "error " + std::to_string(GetLastError());
    return library;
}

void* exportedFunction(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* runtimeFunction(void* library, uint16_t ordinal, const char*) {
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
}

runtime::Handle createEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

void setEnvironment(const char* name, const std::string& value) {
    SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

uint32_t processId() { return GetCurrentProcessId(); }

bool makeFolder(const std::string& path) {
    const std::wstring folder = wide(path);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool copyFile(const std::string& from, const std::string& to) {
    return CopyFileW(wide(from).c_str(), wide(to).c_str(), FALSE) != 0;
}

void removeFile(const std::string& path) { DeleteFileW(wide(path).c_str()); }

int64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace torvexa::recorder::test

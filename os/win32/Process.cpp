/*
 * Gives access to the environment, the process id and error output through Windows calls,
 * converting between the callers' strings and wide ones.
 */
#include "Process.h"

#include <windows.h>

#include "Wide.h"

namespace torvexa::os {

using win32::utf8;
using win32::wide;

std::optional<std::string> environmentVariable(const char* name) {
    const std::wstring key = wide(name);
    const DWORD needed = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
    // An unset variable gives 0; one set to an empty string still needs 1 for its terminator.
    if (needed == 0) return std::nullopt;
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(key.c_str(), &value[0], needed);
    // Success returns the length without the terminator: "abc" needs 4 and returns 3. A larger
    // result means that the value grew between the two calls.
    if (length >= needed) return std::nullopt;
    value.resize(length);
    return utf8(value);
}

void setEnvironmentVariable(const char* name, const std::string& value) {
    SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

uint32_t processId() { return GetCurrentProcessId(); }

void reportProblem(const std::string& line) {
    const std::string text = line + "\n";
    OutputDebugStringA(text.c_str());
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    // A program without a console may have no error handle; the debugger output above still gets
    // the line.
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

}  // namespace torvexa::os

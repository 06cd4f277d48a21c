// The Win32 pieces that the doctor and the recording runtime both need. Every path goes
// through the wide functions: the ANSI ones see only what the user's code page holds, and a
// file in a folder named outside it could not be reached at all.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace torvexa::windows {

// Empty for text that is not UTF-8 (or empty).
std::wstring wide(const std::string& text);
std::string utf8(const std::wstring& text);

// The file a module was loaded from, in UTF-8; null: the program.
std::string modulePath(HMODULE module);

// "error 126: The specified module could not be found", in the system's words.
std::string errorText(DWORD code);

// The file version (major, minor, build, revision) from a file's version resource; false,
// leaving `out` alone, where it has none. version.dll is loaded from the system folder only
// for this, so that nothing that asks needs it among its imports.
bool fileVersion(const std::wstring& path, uint16_t out[4]);

}  // namespace torvexa::windows

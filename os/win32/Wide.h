// UTF-8 to and from the wide strings of the Win32 API, and the system's words for an error:
// what every file of the Windows backend shares.
#pragma once

#include <windows.h>

#include <string>

namespace torvexa::os::win32 {

// Empty for text that is not UTF-8 (or empty).
std::wstring wide(const std::string& text);
std::string utf8(const std::wstring& text);

// "error 126: The specified module could not be found", in the system's words; a "%1" in them
// (error 193: "%1 is not a valid Win32 application") stands for `subject`.
std::string errorText(DWORD code, const std::string& subject = "the file");

// The file a module was loaded from, in UTF-8; null: the program.
std::string modulePath(HMODULE module);

}  // namespace torvexa::os::win32

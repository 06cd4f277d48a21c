// The strings a sensor runtime hands its caller, who owns and frees them: the sensor's
// connection id, unique id and audio array id. On Windows they are BSTRs (SysAllocString,
// freed with SysFreeString, as the vendor's runtime allocates them); on the host a plain
// heap copy (malloc and free). A runtime allocates with newRuntimeString, and a caller of a
// runtime frees what it was given with freeRuntimeString.
#pragma once

#include <cstddef>
#include <string>

namespace torvexa::os {

// A copy of the NUL-terminated `text` that the caller owns; null if `text` is null or
// memory runs out.
const wchar_t* newRuntimeString(const wchar_t* text);
// Frees a string from newRuntimeString (or from a runtime); null is allowed.
void freeRuntimeString(const wchar_t* text);

// A runtime's string in UTF-8: its wide characters are UTF-16 on Windows (a character beyond
// the first 65536 is a pair of surrogates) and whole characters on the host, where wchar_t has
// 32 bits. A control character, or what is no character (a lone surrogate), reads as '?', so
// that the text stays one line. At most `limit` characters; `cut`, if given, says whether
// there were more. Null reads as empty. The string stays the caller's to free.
std::string runtimeStringUtf8(const wchar_t* text, size_t limit = static_cast<size_t>(-1),
                              bool* cut = nullptr);

}  // namespace torvexa::os

// The strings a sensor runtime hands its caller, who owns and frees them: the sensor's
// connection id, unique id and audio array id. On Windows they are BSTRs (SysAllocString,
// freed with SysFreeString, as the vendor's runtime allocates them); on the host a plain
// heap copy (malloc and free). A runtime allocates with newRuntimeString, and a caller of a
// runtime frees what it was given with freeRuntimeString.
#pragma once

namespace torvexa::os {

// A copy of the NUL-terminated `text` that the caller owns; null if `text` is null or
// memory runs out.
const wchar_t* newRuntimeString(const wchar_t* text);
// Frees a string from newRuntimeString (or from a runtime); null is allowed.
void freeRuntimeString(const wchar_t* text);

}  // namespace torvexa::os

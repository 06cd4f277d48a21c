// BSTRs, as the vendor's runtime returns its id strings: a caller frees them with
// SysFreeString, which must get what SysAllocString made (the length sits before the text).
#include "RuntimeStrings.h"

#include <windows.h>
#include <oleauto.h>

namespace torvexa::os {

const wchar_t* newRuntimeString(const wchar_t* text) {
    if (text == nullptr) return nullptr;
    return SysAllocString(text);
}

void freeRuntimeString(const wchar_t* text) { SysFreeString(const_cast<BSTR>(text)); }

}  // namespace torvexa::os

/*
 * Makes wide strings that the receiver owns: the copy comes from malloc, so it must go back
 * through freeRuntimeString, which calls free.
 */
#include "RuntimeStrings.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace torvexa::os {

const wchar_t* newRuntimeString(const wchar_t* text) {
    if (text == nullptr) return nullptr;
    // Counts the terminator too: with Linux's 4-byte wchar_t, "ab" takes 12 bytes.
    const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(std::malloc(bytes));
    if (copy != nullptr) std::memcpy(copy, text, bytes);
    return copy;
}

void freeRuntimeString(const wchar_t* text) { std::free(const_cast<wchar_t*>(text)); }

}  // namespace torvexa::os

/*
 * Turns a runtime's wide string into one line of UTF-8: the loop forms whole code points, joining
 * surrogate pairs where wchar_t has 16 bits, and appendUtf8 encodes each or puts '?' for it.
 */
#include "RuntimeStrings.h"

#include <cstdint>

namespace torvexa::os {

namespace {

void appendUtf8(std::string& text, uint32_t code) {
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xD800 && code < 0xE000) ||
        code > 0x10FFFF) {
        text += '?';
    } else if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string runtimeStringUtf8(const wchar_t* text, size_t limit, bool* cut) {
    std::string utf8;
    size_t characters = 0;
    const wchar_t* c = text;
    for (; c != nullptr && *c != 0 && characters < limit; ++c, ++characters) {
        uint32_t code = static_cast<uint32_t>(*c);
        if (sizeof(wchar_t) == 2) {
            code &= 0xFFFF;
            // Reading c[1] stays inside the string: *c is not NUL here, so at worst this is the
            // terminator, which cannot pass for a low surrogate.
            const uint32_t next = static_cast<uint32_t>(c[1]) & 0xFFFF;
            if (code >= 0xD800 && code < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
                // Steps over the low half without counting it, so a pair uses up one character of
                // the limit.
                ++c;
            }
        }
        appendUtf8(utf8, code);
    }
    // c rests on the first character not taken: "abcd" with a limit of 3 stops at 'd' and is cut,
    // "abc" stops at the terminator and is not.
    if (cut != nullptr) *cut = c != nullptr && *c != 0;
    return utf8;
}

}  // namespace torvexa::os

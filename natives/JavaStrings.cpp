/*
 * Encodes UTF-16 as UTF-8 one code point at a time. utf8Of borrows the VM's characters, passes
 * them through utf8FromUtf16 and hands them back; every refusal leaves the output empty.
 */
#include "JavaStrings.h"

#include <cstdint>

namespace torvexa::natives {

bool utf8FromUtf16(const jchar* text, size_t length, std::string& out) {
    out.clear();
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t code = text[i];
        if (code == 0) return out.clear(), false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            // The length test comes first, so a high surrogate in the last place is refused
            // without reading past the text.
            if (i + 1 == length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return out.clear(), false;
            }
            // The ++i consumes the low half, so the loop doesn't meet it again as an unpaired one.
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return out.clear(), false;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return true;
}

bool utf8Of(JNIEnv* env, jstring text, std::string& out) {
    out.clear();
    if (text == nullptr) return false;
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr) return false;
    const bool converted = utf8FromUtf16(chars, static_cast<size_t>(length), out);
    // Released whether or not the conversion succeeded, since the VM keeps the characters pinned
    // or copied until then.
    env->ReleaseStringChars(text, chars);
    return converted;
}

}  // namespace torvexa::natives

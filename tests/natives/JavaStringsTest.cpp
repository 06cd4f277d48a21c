// Java's UTF-16 into UTF-8, against bytes worked out by hand from the code points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JavaStrings.h"

namespace torvexa::natives {
namespace {

struct Case {
    const char* name;
    std::vector<jchar> utf16;
    bool converts;
    std::string utf8;
};

TEST(JavaStrings, Utf16IntoUtf8) {
    const Case cases[] = {
        {"empty", {}, true, ""},
        {"ASCII", {'C', ':', '/', 'a'}, true, "C:/a"},
        {"U+007F, the last one-byte", {0x7F}, true, "\x7F"},
        {"U+0080, the first two-byte", {0x80}, true, "\xC2\x80"},
        {"e acute", {0xE9}, true, "\xC3\xA9"},
        {"U+07FF and U+0800", {0x7FF, 0x800}, true, "\xDF\xBF\xE0\xA0\x80"},
        {"zhe, water", {0x436, 0x6C34}, true, "\xD0\xB6\xE6\xB0\xB4"},
        {"U+FFFF", {0xFFFF}, true, "\xEF\xBF\xBF"},
        // U+1F600: D83D DE00 -> F0 9F 98 80; the VM's modified UTF-8 would give
        // ED A0 BD ED B8 80.
        {"a face, outside the plane", {'x', 0xD83D, 0xDE00, 'y'}, true, "x\xF0\x9F\x98\x80y"},
        {"U+10000 and U+10FFFF",
         {0xD800, 0xDC00, 0xDBFF, 0xDFFF},
         true,
         "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"a high surrogate at the end", {'a', 0xD83D}, false, ""},
        {"a high surrogate before a letter", {0xD83D, 'a'}, false, ""},
        {"a low surrogate alone", {0xDE00, 'a'}, false, ""},
        {"two high surrogates", {0xD83D, 0xD83D, 0xDE00}, false, ""},
        {"a NUL inside", {'a', 0, 'b'}, false, ""},
    };
    for (const Case& c : cases) {
        std::string out = "left over";
        EXPECT_EQ(c.converts, utf8FromUtf16(c.utf16.data(), c.utf16.size(), out)) << c.name;
        EXPECT_EQ(c.utf8, out) << c.name;
    }
}

}  // namespace
}  // namespace torvexa::natives

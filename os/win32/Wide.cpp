/*
 * Converts text between UTF-8 and the wide strings of Windows, and turns error codes and loaded
 * modules into readable UTF-8. Both conversions call the API twice, first to measure and then to
 * fill a string of that size. errorText and modulePath fetch wide text from the system and pass it
 * through utf8. Failure gives an empty string, except in errorText, which still gives the number.
 */
#include "Wide.h"

namespace torvexa::os::win32 {

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        &out[0], length);
    return out;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length,
                        nullptr, nullptr);
    return out;
}

std::string errorText(DWORD code, const std::string& subject) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text != nullptr ? text : L"";
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    std::string words = utf8(message);
    for (size_t at = words.find("%1"); at != std::string::npos; at = words.find("%1", at)) {
        words.replace(at, 2, subject);
        // Steps past the inserted subject, so that a subject which itself holds "%1" is not
        // replaced again without end.
        at += subject.size();
    }
    return "error " + std::to_string(code) + (words.empty() ? "" : ": " + words);
}

std::string modulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A length equal to the buffer's size means the path was cut short, so only a smaller one
        // is accepted. The buffer doubles from 260 up to 33280 before the loop gives up.
        if (length < path.size()) {
            path.resize(length);
            return utf8(path);
        }
        if (path.size() > 32768) return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace torvexa::os::win32

/*
 * Helpers over the Win32 API that convert between UTF-8 and the UTF-16 its W functions take, and
 * look up a module's path, an error code's text and a file's version. modulePath and errorText
 * pass their wide results through utf8. The functions returning a path or converted text give an
 * empty string on failure, while fileVersion returns false.
 */
#include "WindowsSystem.h"

namespace torvexa::windows {

// Malformed UTF-8 gives an empty result, just as empty input does. The first call only measures;
// since the byte count is passed, no terminator is included.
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

std::string modulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A count equal to the buffer size means the path was cut off: 259 characters fit in 260,
        // but a returned 260 doubles the buffer to 520.
        if (length < path.size()) {
            path.resize(length);
            return utf8(path);
        }
        if (path.size() > 32768) return {};
        path.resize(path.size() * 2);
    }
}

std::string errorText(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast
    // and the LocalFree. On failure text stays null and only the number is reported.
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text != nullptr ? text : L"";
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + utf8(message));
}

bool fileVersion(const std::wstring& path, uint16_t out[4]) {
    const UINT needed = GetSystemDirectoryW(nullptr, 0);
    std::wstring system(needed, L'\0');
    // The measuring call counts the terminator but a successful copy does not, so length must come
    // out below needed.
    const UINT length = needed == 0 ? 0 : GetSystemDirectoryW(&system[0], needed);
    if (length == 0 || length >= needed) return false;
    system.resize(length);
    // The full path keeps the DLL search order from picking another version.dll.
    HMODULE versions = LoadLibraryW((system + L"\\version.dll").c_str());
    if (versions == nullptr) return false;
    using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    const auto size = reinterpret_cast<SizeFn>(
        reinterpret_cast<void*>(GetProcAddress(versions, "GetFileVersionInfoSizeW")));
    const auto info = reinterpret_cast<InfoFn>(
        reinterpret_cast<void*>(GetProcAddress(versions, "GetFileVersionInfoW")));
    const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(versions, "VerQueryValueW")));
    bool found = false;
    DWORD ignored = 0;
    const DWORD bytes =
        size != nullptr && info != nullptr && query != nullptr ? size(path.c_str(), &ignored) : 0;
    if (bytes != 0) {
        std::string data(bytes, '\0');
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedBytes = 0;
        // fixed points into data, so the numbers are copied out before data goes away. out is
        // written only when every check passes.
        if (info(path.c_str(), 0, bytes, &data[0]) &&
            query(data.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &fixedBytes) &&
            fixed != nullptr && fixedBytes >= sizeof *fixed && fixed->dwSignature == 0xFEEF04BD) {
            // Each DWORD packs two parts: 0x000A0001 gives 10 and 1.
            out[0] = HIWORD(fixed->dwFileVersionMS);
            out[1] = LOWORD(fixed->dwFileVersionMS);
            out[2] = HIWORD(fixed->dwFileVersionLS);
            out[3] = LOWORD(fixed->dwFileVersionLS);
            found = true;
        }
    }
    FreeLibrary(versions);
    return found;
}

}  // namespace torvexa::windows

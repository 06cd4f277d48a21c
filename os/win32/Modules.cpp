// Modules on Windows: LoadLibraryW, GetProcAddress and the version resource.
#include "Modules.h"

#include <windows.h>

#include "Wide.h"

namespace torvexa::os {

using win32::modulePath;
using win32::utf8;
using win32::wide;

// On failure the handle is not set and `error` holds the reason; on success `path` is the one
// Windows reports for the loaded module, which may differ from the one asked for.
Module loadModule(const std::string& path) {
    Module module;
    const std::wstring file = wide(path);
    if (file.empty()) {
        module.error = "not a path in UTF-8";
        return module;
    }
    // No dialog box for a missing or broken file: the caller reports it.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE handle = LoadLibraryW(file.c_str());
    // Read straight after the load, before another call can replace the thread's last error.
    const DWORD error = GetLastError();
    // The error mode belongs to the whole process, so the earlier one is put back on both
    // outcomes.
    SetErrorMode(previous);
    if (handle == nullptr) {
        module.error = win32::errorText(error, path);
        // A 64-bit process that loads a 32-bit DLL, or the reverse, gets ERROR_BAD_EXE_FORMAT.
        module.otherBitness = error == ERROR_BAD_EXE_FORMAT;
        return module;
    }
    module.handle = handle;
    module.path = modulePath(handle);
    return module;
}

void* moduleFunction(const Module& module, const char* name) {
    return moduleFunction(module.handle, name);
}

// Null for a null handle, so a module that failed to load can be asked without a check; null too
// when the export is missing.
void* moduleFunction(void* handle, const char* name) {
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

// Looks the export up by ordinal and ignores the name. MAKEINTRESOURCEA puts the number in the
// pointer argument, where GetProcAddress takes a value below 65536 as an ordinal.
void* moduleFunction(void* handle, uint16_t ordinal, const char*) {
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(handle), MAKEINTRESOURCEA(ordinal)));
}

std::string modulePathOf(const void* address) {
    HMODULE module = nullptr;
    // The first flag makes the call read its second argument as an address inside the module
    // instead of a name. The other leaves the reference count alone, so there is no FreeLibrary to
    // pair with it.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module)) {
        return {};
    }
    return modulePath(module);
}

// A null module stands for the program's executable, as in GetModuleFileNameW.
std::string programPath() { return modulePath(nullptr); }

std::string folderOf(const std::string& path) {
    // Windows accepts both separators, so the last of either kind counts: "C:\a/b.dll" gives
    // "C:\a", and a bare "b.dll" gives ".".
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

bool hasFileName(const std::string& path, const std::string& fileName) {
    const size_t separator = path.find_last_of("\\/");
    const std::wstring name =
        wide(separator == std::string::npos ? path : path.substr(separator + 1));
    const std::wstring wanted = wide(fileName);
    // TRUE ignores case, as Windows file names do: "C:\x\Foo.DLL" has the name "foo.dll". A path
    // that ends in a separator leaves an empty name and never matches.
    return !name.empty() &&
           CompareStringOrdinal(name.c_str(), -1, wanted.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Fills `out` from the most significant part down, and only when it returns true; on false the
// caller's array is untouched.
bool fileVersion(const std::string& path, uint16_t out[4]) {
    const std::wstring file = wide(path);
    const std::string folder = systemFolder();
    if (file.empty() || folder.empty()) return false;
    // version.dll from the system folder, loaded only for this, so that nothing that asks
    // needs it among its imports.
    HMODULE versions = LoadLibraryW(wide(folder + "\\version.dll").c_str());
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
    // Zero when one of the three functions is missing or the file has no version resource; both
    // end in false.
    const DWORD bytes =
        size != nullptr && info != nullptr && query != nullptr ? size(file.c_str(), &ignored) : 0;
    if (bytes != 0) {
        std::string data(bytes, '\0');
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedBytes = 0;
        // The query for the root block sets `fixed` to point into `data`, so the fields must be
        // read while that buffer lives. Size and signature are checked before any field is used.
        if (info(file.c_str(), 0, bytes, &data[0]) &&
            query(data.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &fixedBytes) &&
            fixed != nullptr && fixedBytes >= sizeof *fixed && fixed->dwSignature == 0xFEEF04BD) {
            // Each 32-bit half packs two parts: 0x00020007 in dwFileVersionMS gives out[0] = 2 and
            // out[1] = 7.
            out[0] = HIWORD(fixed->dwFileVersionMS);
            out[1] = LOWORD(fixed->dwFileVersionMS);
            out[2] = HIWORD(fixed->dwFileVersionLS);
            out[3] = LOWORD(fixed->dwFileVersionLS);
            found = true;
        }
    }
    // Only after the last call through `size`, `info` and `query`, whose code lies in this DLL.
    FreeLibrary(versions);
    return found;
}

std::string libraryFileName(const char* base) { return std::string(base) + ".dll"; }

std::string systemFolder() {
    // On 64-bit Windows a 32-bit process asking for this folder gets the same name, and the
    // system redirects its loads to the 32-bit folder.
    const UINT needed = GetSystemDirectoryW(nullptr, 0);
    std::wstring folder(needed, L'\0');
    const UINT length = needed == 0 ? 0 : GetSystemDirectoryW(&folder[0], needed);
    // The first call counts the terminator and a successful second one does not:
    // "C:\Windows\System32" needs 20 and returns 19. A length of `needed` or more means that the
    // buffer was too small.
    if (length == 0 || length >= needed) return {};
    folder.resize(length);
    return utf8(folder);
}

// 32-bit stdcall exports carry a leading underscore and the byte size of their arguments: "f" with
// 12 bytes becomes "_f@12". 64-bit names are plain.
std::string jniExportName(const char* name, int argumentBytes) {
    return sizeof(void*) == 4 ? "_" + std::string(name) + "@" + std::to_string(argumentBytes)
                              : std::string(name);
}

}  // namespace torvexa::os

/*
 * Reaches files and folders through wide-character Windows calls, converting each path with wide()
 * first. Failures come back as a null pointer, false or -1. A stream from openFile belongs to the
 * caller, who closes it.
 */
#include "Files.h"

#include <windows.h>

#include "Wide.h"

namespace torvexa::os {

using win32::wide;

char pathSeparator() { return '\\'; }

std::FILE* openFile(const std::string& path, const char* mode) {
    const std::wstring file = wide(path);
    const std::wstring wideMode = wide(mode);
    // An empty path or mode, before or after conversion, gives null without reaching _wfopen.
    return file.empty() || wideMode.empty() ? nullptr : _wfopen(file.c_str(), wideMode.c_str());
}

bool seekFile(std::FILE* file, uint64_t offset) {
    return _fseeki64(file, static_cast<int64_t>(offset), SEEK_SET) == 0;
}

// Leaves the position at the end: call seekFile before reading on.
int64_t fileLength(std::FILE* file) {
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    return _ftelli64(file);
}

bool makeFolder(const std::string& path) {
    const std::wstring folder = wide(path);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
    // CreateDirectoryW also fails when the name exists; that counts as success only if the name is
    // a folder, not a file.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool copyFile(const std::string& from, const std::string& to) {
    // FALSE for bFailIfExists: an existing target is overwritten.
    return CopyFileW(wide(from).c_str(), wide(to).c_str(), FALSE) != 0;
}

bool removeFile(const std::string& path) { return DeleteFileW(wide(path).c_str()) != 0; }

bool replaceFile(const std::string& from, const std::string& to) {
    // Without MOVEFILE_COPY_ALLOWED the move fails between volumes rather than turning into a copy
    // and a delete.
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

namespace {

// The volume and the file's index on it: the same for every name of one file.
bool identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& out) {
    // Access 0 asks only for metadata, full sharing lets the open succeed beside other users of
    // the file, and FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened.
    HANDLE file =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &out) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

// False also when either path cannot be opened, even if the two strings are equal.
bool sameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    return identity(a, first) && identity(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

int64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    // The high half is widened before the shift, or its bits would be lost: high 1 and low 5 give
    // 4294967301.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace torvexa::os

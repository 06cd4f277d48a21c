/*
 * Reaches files and folders through the C library and POSIX calls. Failures come back as a null
 * pointer, false or -1, so callers must check the results. A stream from openFile belongs to the
 * caller, who closes it.
 */
#include "Files.h"

#include <sys/stat.h>

#include <fstream>

namespace torvexa::os {

char pathSeparator() { return '/'; }

std::FILE* openFile(const std::string& path, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    // The C library opens a folder for reading, and then fails every read: a folder is no
    // file here, as on Windows.
    struct stat info {};
    // fstat asks about the stream already open, so the path cannot come to mean something else
    // between the open and the check.
    if (file != nullptr && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool seekFile(std::FILE* file, uint64_t offset) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Leaves the position at the end: call seekFile before reading on.
int64_t fileLength(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    return static_cast<int64_t>(ftello(file));
}

bool makeFolder(const std::string& path) {
    struct stat info {};
    // A folder that already exists counts as success; a missing parent does not get created.
    return mkdir(path.c_str(), 0777) == 0 ||
           (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

bool copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    // Inserting the buffer leaves the flags of `in` alone, so in.good() tells whether the source
    // opened.
    return in.good() && out.good();
}

bool removeFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool replaceFile(const std::string& from, const std::string& to) {
    // rename replaces an existing target in one step, but fails across file systems.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    // Inode numbers are unique only within one device, so both must match.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int64_t fileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

}  // namespace torvexa::os

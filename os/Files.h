// Files by UTF-8 path. The Windows backend opens and names files through the wide API: the ANSI
// one sees only what the user's code page holds, and a recording in a folder named outside it
// (a sketch folder under C:\Users\Zoë, say) could not be reached at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace torvexa::os {

// The separator of folders in a path: '\\' on Windows (where '/' is not taken everywhere),
// '/' elsewhere.
char pathSeparator();

// std::fopen's modes ("rb", "wb", ...); null if the file cannot be opened or the path is not
// UTF-8.
std::FILE* openFile(const std::string& path, const char* mode);

// 64-bit offsets on every system (Windows' long is 32 bits): a position from the start, and
// the length of an open file (-1 if it cannot be had). Both leave the position as seekFile
// set it, or at the end.
bool seekFile(std::FILE* file, uint64_t offset);
int64_t fileLength(std::FILE* file);

// False if the folder neither exists nor can be made.
bool makeFolder(const std::string& path);
// Replaces `to` if it exists.
bool copyFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// Puts `from` in the place of `to`, replacing it if it exists, in one step where the system
// can (a rename within a folder).
bool replaceFile(const std::string& from, const std::string& to);
// Whether the two paths name one existing file, through links or other spellings too.
bool sameFile(const std::string& a, const std::string& b);
// -1 if there is no such file.
int64_t fileSize(const std::string& path);

}  // namespace torvexa::os

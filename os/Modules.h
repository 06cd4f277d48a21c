// Loading a module (a DLL, a shared library) by its path and finding its functions. Paths are
// UTF-8 everywhere, as Java hands them over; the Windows backend turns them into the wide forms
// of the Win32 API, so that any path a user has can be given.
#pragma once

#include <cstdint>
#include <string>

namespace torvexa::os {

struct Module {
    void* handle = nullptr;     // null: nothing was loaded
    std::string path;           // the file loaded, as the system reports it
    std::string error;          // why nothing was loaded, in the system's words
    bool otherBitness = false;  // the file is there, but for the other kind of process
};

// Loads a module for good (its objects live as long as the process may call them). A bare
// name is found through the system's search, as a program's import of that name is; a path
// loads that file. No dialog box appears for a missing or broken file.
Module loadModule(const std::string& path);

// A function the module exports under `name`, or null.
void* moduleFunction(const Module& module, const char* name);
void* moduleFunction(void* handle, const char* name);
// A function the module exports by `ordinal` with no name (Windows); where the system has no
// ordinals (the host), the same function is exported under `name`.
void* moduleFunction(void* handle, uint16_t ordinal, const char* name);

// The file that the module containing `address` was loaded from; empty if unknown.
std::string modulePathOf(const void* address);
// The running program's file.
std::string programPath();
// The folder of a path (up to and without its last separator); "." for a bare name.
std::string folderOf(const std::string& path);
// Whether a path's last part is `fileName`, as the system compares file names (on Windows
// whatever the case).
bool hasFileName(const std::string& path, const std::string& fileName);

// The file version (major, minor, build, revision) from a file's version resource; false,
// leaving `out` alone, where it has none or the system keeps no such thing (the host).
bool fileVersion(const std::string& path, uint16_t out[4]);

// A library's file name on this system: "Kinect10" is Kinect10.dll, or libKinect10.so.
std::string libraryFileName(const char* base);

// The system folder (where a device's runtime installs its DLLs on Windows); empty on the host.
std::string systemFolder();

// The name under which a JVM of this process's bitness looks up an exported JNI function that
// takes `argumentBytes` bytes of arguments: a 32-bit JVM takes the decorated stdcall name.
std::string jniExportName(const char* name, int argumentBytes);

}  // namespace torvexa::os

// What the doctor needs of the operating system: loading the runtime and the library as a
// program would and saying which file that was, the runtime's events, a wait and a clock.
// One implementation for Windows, one for the host.
#pragma once

#include <cstdint>
#include <string>

#include "KinectRuntime.h"

namespace torvexa::doctor {

struct Module {
    void* handle = nullptr;
    std::string path;           // the file loaded
    std::string error;          // why nothing was loaded
    bool otherBitness = false;  // the file is there, but for the other kind of process
};

// The runtime's file name: Kinect10.dll, libKinect10.so on the host.
const char* runtimeName();
// The runtime: by its name through the system's search, as Torvexa's import finds it, when
// `path` is empty; else that file.
Module loadRuntime(const std::string& path);
// getSensorCount (5) and createSensorByIndex (6): by ordinal on Windows, by name elsewhere.
void* runtimeFunction(const Module& runtime, int ordinal, const char* name);
// The file version of a Windows module ("1.8.0.595"); empty where there is none.
std::string fileVersion(const std::string& path);

// The library file beside the doctor, and loading a library file to look at its exports.
std::string libraryBesideProgram();
Module loadLibraryFile(const std::string& path);
void* libraryFunction(const Module& library, const char* name);
// The name a JVM of this bitness looks an exported JNI function up by.
std::string jniExportName(const char* name);

// A manual-reset event, not signalled, that the runtime can set.
runtime::Handle createEvent();
// The index of a signalled event, or a value >= count after timeoutMs.
uint32_t waitForAny(uint32_t count, const runtime::Handle* events, uint32_t timeoutMs);
uint64_t milliseconds();
void sleepMilliseconds(uint32_t milliseconds);

constexpr int PROCESS_BITS = sizeof(void*) * 8;

}  // namespace torvexa::doctor

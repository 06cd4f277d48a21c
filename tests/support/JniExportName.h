// The name under which a JVM looks up one of the library's native methods in Torvexa.dll.
// Every one of them takes (JNIEnv*, jobject) and is a stdcall function, which 32-bit Windows
// exports decorated as _name@8 (8 bytes of arguments); 64-bit Windows and the host export the
// plain name.
#pragma once

#include <string>

namespace torvexa::testing {

inline std::string jniExportName(const std::string& name) {
#if defined(_WIN32)
    if (sizeof(void*) == 4) return "_" + name + "@8";
#endif
    return name;
}

}  // namespace torvexa::testing

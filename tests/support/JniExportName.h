// The name under which a JVM looks up one of the library's native methods in Torvexa.dll.
// Every one of them takes (JNIEnv*, jobject), 8 bytes of arguments on 32-bit Windows, which
// exports it decorated as _name@8; 64-bit Windows and the host export the plain name.
#pragma once

#include <string>

#include "Modules.h"

namespace torvexa::testing {

inline std::string jniExportName(const std::string& name) {
    return os::jniExportName(name.c_str(), 8);
}

}  // namespace torvexa::testing

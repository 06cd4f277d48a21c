// Paths for test programs on every system.
#pragma once

#include <string>

#include "Files.h"
#include "Modules.h"

namespace torvexa::testing {

// `relative` (folders separated by '/') under the test program's folder, as a full path in
// the system's form.
inline std::string besideProgram(const std::string& relative) {
    std::string path = os::folderOf(os::programPath()) + "/" + relative;
    for (char& c : path) {
        if (c == '/') c = os::pathSeparator();
    }
    return path;
}

}  // namespace torvexa::testing

// The program's arguments from the wide command line. In a file of its own: it needs
// shell32.dll, which only the programs that take paths on their command line import.
#include <windows.h>
// shellapi.h after windows.h, which it needs.
#include <shellapi.h>

#include "Process.h"
#include "Wide.h"

namespace torvexa::os {

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != argc) {
        if (arguments != nullptr) LocalFree(arguments);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(win32::utf8(arguments[i]));
    LocalFree(arguments);
    return out;
}

}  // namespace torvexa::os

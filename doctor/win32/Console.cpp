#include "Console.h"

#include <conio.h>
#include <windows.h>

namespace torvexa::doctor {

namespace {

bool isConsole(DWORD which) {
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

void prepareConsole() {
    if (isConsole(STD_OUTPUT_HANDLE)) SetConsoleOutputCP(CP_UTF8);
}

bool ownsItsConsole() {
    if (!isConsole(STD_OUTPUT_HANDLE) || !isConsole(STD_INPUT_HANDLE)) return false;
    // The processes attached to the console: a command prompt that started the doctor is one
    // of them, and keeps the window open after it; alone, the doctor is all there is.
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void waitForKey() { _getch(); }

}  // namespace torvexa::doctor

// The library's load entry point. Nothing is set up or torn down with the module: contexts
// are built by init and live until the process ends.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

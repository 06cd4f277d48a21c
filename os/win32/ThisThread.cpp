// What a thread does to itself. In a file of its own so that a module that only names its
// threads (the library) links none of the rest of the thread layer.
#include <windows.h>

#include "Threads.h"

namespace torvexa::os {

// The names Windows keeps need a newer API than every supported system has; nothing to do.
void nameThisThread(const char*) {}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace torvexa::os

/*
 * Names the calling thread or makes it sleep.
 */
#include <pthread.h>

#include <chrono>
#include <thread>

#include "Threads.h"

namespace torvexa::os {

// Linux takes at most 15 bytes plus the terminator; a longer name is refused and the old one
// stays.
void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

void sleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace torvexa::os

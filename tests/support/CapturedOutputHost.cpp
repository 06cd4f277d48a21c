// The host's capture files: made by mkstemp in /tmp; there is no text mode.
#include <unistd.h>

#include <cstdlib>

#include "CapturedOutputSystem.h"

namespace torvexa::testing::capture {

int createFile(std::string& path, bool) {
    char name[] = "/tmp/torvexa-output-XXXXXX";
    const int fd = mkstemp(name);
    path = name;
    return fd;
}

int duplicate(int fd) { return dup(fd); }
bool redirect(int from, int to) { return dup2(from, to) >= 0; }
void closeDescriptor(int fd) { close(fd); }

}  // namespace torvexa::testing::capture

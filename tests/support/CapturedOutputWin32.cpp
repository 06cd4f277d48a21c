// The Windows capture files, through the C runtime's own descriptor calls: a file in the
// working folder named by the process, opened in the mode asked for.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <atomic>

#include "CapturedOutputSystem.h"

namespace torvexa::testing::capture {

int createFile(std::string& path, bool text) {
    static std::atomic<int> made{0};
    path = "torvexa-output-" + std::to_string(_getpid()) + "-" + std::to_string(++made) + ".txt";
    return _open(path.c_str(), _O_CREAT | _O_TRUNC | _O_RDWR | (text ? _O_TEXT : _O_BINARY),
                 _S_IREAD | _S_IWRITE);
}

int duplicate(int fd) { return _dup(fd); }
bool redirect(int from, int to) { return _dup2(from, to) == 0; }
void closeDescriptor(int fd) { _close(fd); }

}  // namespace torvexa::testing::capture

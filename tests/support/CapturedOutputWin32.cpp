// The Windows capture, through the C runtime's own descriptor calls (msvcrt.dll's, which the
// DLLs under test use too): the descriptor goes to a file in the working folder, named by the
// process and the descriptor, opened in the mode asked for; it is read back byte for byte.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cstdio>

#include "CapturedOutput.h"

namespace torvexa::testing {

CapturedOutput::CapturedOutput(int fd, Mode mode) : fd_(fd) {
    path_ = "torvexa-output-" + std::to_string(_getpid()) + "-" + std::to_string(fd) + ".txt";
    // What was written before the capture goes where it was going.
    std::fflush(nullptr);
    const int textMode = mode == Mode::Text ? _O_TEXT : _O_BINARY;
    fileFd_ = _open(path_.c_str(), _O_CREAT | _O_TRUNC | _O_RDWR | textMode, _S_IREAD | _S_IWRITE);
    if (fileFd_ >= 0) savedFd_ = _dup(fd);
    if (savedFd_ < 0 || _dup2(fileFd_, fd) != 0) {
        failed_ = true;
        if (savedFd_ >= 0) _close(savedFd_);
        savedFd_ = -1;
        if (fileFd_ >= 0) {
            _close(fileFd_);
            std::remove(path_.c_str());
        }
    }
}

CapturedOutput::~CapturedOutput() { finish(); }

std::string CapturedOutput::finish() {
    if (failed_) {
        failed_ = false;
        return "cannot capture file descriptor " + std::to_string(fd_) + "\n";
    }
    if (savedFd_ < 0) return {};
    std::fflush(nullptr);
    _dup2(savedFd_, fd_);
    _close(savedFd_);
    savedFd_ = -1;
    _close(fileFd_);
    // Read back in binary, so that a text-mode capture keeps its "\r\n".
    std::string text;
    if (std::FILE* in = std::fopen(path_.c_str(), "rb")) {
        char chunk[256];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
            text.append(chunk, n);
        std::fclose(in);
    }
    std::remove(path_.c_str());
    return text;
}

}  // namespace torvexa::testing

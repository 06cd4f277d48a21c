// The host's capture: the descriptor goes to a file made by mkstemp in /tmp; there is no text
// mode to choose.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "CapturedOutput.h"

namespace torvexa::testing {

CapturedOutput::CapturedOutput(int fd, Mode) : fd_(fd) {
    char name[] = "/tmp/torvexa-output-XXXXXX";
    // What was written before the capture goes where it was going.
    std::fflush(nullptr);
    fileFd_ = mkstemp(name);
    if (fileFd_ >= 0) {
        path_ = name;
        savedFd_ = dup(fd);
    }
    if (savedFd_ < 0 || dup2(fileFd_, fd) < 0) {
        failed_ = true;
        if (savedFd_ >= 0) close(savedFd_);
        savedFd_ = -1;
        if (fileFd_ >= 0) {
            close(fileFd_);
            unlink(path_.c_str());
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
    dup2(savedFd_, fd_);
    close(savedFd_);
    savedFd_ = -1;
    std::string text;
    lseek(fileFd_, 0, SEEK_SET);
    char chunk[256];
    for (ssize_t n; (n = read(fileFd_, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    close(fileFd_);
    unlink(path_.c_str());
    return text;
}

}  // namespace torvexa::testing

/*
 * Points a descriptor at a temporary file, then puts it back, reads the file into a string and
 * deletes it. savedFd_ is 0 or more only while a capture runs, so the destructor's finish() does
 * nothing after an explicit one.
 */
#include "CapturedOutput.h"

#include <cstdio>

#include "CapturedOutputSystem.h"

namespace torvexa::testing {

CapturedOutput::CapturedOutput(int fd, Mode mode) : fd_(fd) {
    // What was written before the capture goes where it was going.
    std::fflush(nullptr);
    fileFd_ = capture::createFile(path_, mode == Mode::Text);
    if (fileFd_ >= 0) savedFd_ = capture::duplicate(fd);
    // savedFd_ is still -1 if creating the file or duplicating failed, so this covers all three
    // steps.
    if (savedFd_ < 0 || !capture::redirect(fileFd_, fd)) {
        failed_ = true;
        if (savedFd_ >= 0) capture::closeDescriptor(savedFd_);
        savedFd_ = -1;
        if (fileFd_ >= 0) {
            capture::closeDescriptor(fileFd_);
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
    // Text still in stdio's buffers must reach the file before the descriptor goes back, or it
    // would miss the capture.
    std::fflush(nullptr);
    capture::redirect(savedFd_, fd_);
    capture::closeDescriptor(savedFd_);
    savedFd_ = -1;
    capture::closeDescriptor(fileFd_);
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

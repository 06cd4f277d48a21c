// Captures what is written to one of the C runtime's file descriptors (1 for standard output,
// 2 for standard error) while a test runs, including what a library under test writes there:
// the library prints its progress lines to standard output. On Windows the program and the
// DLLs it loads share the C runtime msvcrt.dll, and so its descriptors.
//
// CapturedOutput.cpp does the capturing, on the few calls of CapturedOutputSystem.h.
#pragma once

#include <functional>
#include <string>

namespace torvexa::testing {

// Sends the descriptor to a temporary file until finish() (or the destructor) puts it back.
class CapturedOutput {
public:
    // Text: on Windows the file is opened in text mode, as a console or a pipe is, so that
    // each "\n" written arrives as "\r\n". Binary: the bytes as written. The same on the host.
    enum class Mode { Binary, Text };

    explicit CapturedOutput(int fd, Mode mode = Mode::Binary);
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // What was written since the capture began; the descriptor is restored. A capture that
    // could not begin returns a line saying so, which no test expects. Empty after the first
    // call.
    std::string finish();

private:
    int fd_;
    bool failed_ = false;
    int savedFd_ = -1;
    int fileFd_ = -1;
    std::string path_;
};

// Standard output, in binary.
class CapturedStdout : public CapturedOutput {
public:
    CapturedStdout() : CapturedOutput(1) {}
};

// What `body` writes to the descriptor.
inline std::string outputOf(int fd, const std::function<void()>& body,
                            CapturedOutput::Mode mode = CapturedOutput::Mode::Binary) {
    CapturedOutput capture(fd, mode);
    body();
    return capture.finish();
}

}  // namespace torvexa::testing

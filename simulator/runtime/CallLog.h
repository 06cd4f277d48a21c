// The process-wide record of runtime operations called on the simulator, one line each:
// "name args... -> 0xXXXXXXXX". Tests read it back to check which calls a library made, in
// which order and with which arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Threads.h"

namespace torvexa::simulator {

class CallLog {
public:
    // The one log of the process. Never destroyed: producer threads of sensors that live
    // until the process ends may still be running while static destructors run.
    static CallLog& instance();

    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    void setLimit(uint32_t lines);
    void append(const char* line);
    // Every kept line, then "dropped N" if calls were dropped past the limit.
    std::string text();
    void clear();

private:
    CallLog() = default;

    os::Mutex mutex_;
    std::string text_;
    uint32_t lines_ = 0;
    uint32_t limit_ = 10000;
    uint64_t dropped_ = 0;
};

// Builds one log line in a fixed buffer (no allocation, so nothing can throw out of a
// runtime call); arguments in the forms the log uses.
class CallLine {
public:
    explicit CallLine(const char* name);

    CallLine& number(int64_t value);
    CallLine& word(const char* value);
    // "null", or `present` for a non-null handle or pointer.
    CallLine& pointer(const void* value, const char* present = "ptr");

    // Appends " -> 0xXXXXXXXX" and logs the line.
    void result(uint32_t value);
    // The same, then a note for the reader ("-> 0x80004001 caller's fault: ...").
    void result(uint32_t value, const char* note);
    // For the few operations that return a pointer: " -> null" or " -> ptr".
    void pointerResult(const void* value);

private:
    void add(const char* format, ...);

    char text_[256];
    size_t length_ = 0;
};

}  // namespace torvexa::simulator

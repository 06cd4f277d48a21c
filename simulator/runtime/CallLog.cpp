/*
 * Keeps a bounded text log of calls and builds its lines. A CallLine collects a name and arguments
 * in its own buffer, and one of its result methods ends the line and hands it to the one CallLog,
 * which copies it under a lock. For example, number(1) and result(0) after the name "open" log
 * "open 1 -> 0x00000000".
 */
#include "CallLog.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace torvexa::simulator {

CallLog& CallLog::instance() {
    static auto* log = new CallLog;
    return *log;
}

void CallLog::setLimit(uint32_t lines) {
    os::Guard guard(mutex_);
    limit_ = lines;
}

void CallLog::append(const char* line) {
    os::Guard guard(mutex_);
    if (lines_ >= limit_) {
        ++dropped_;
        return;
    }
    try {
        text_ += line;
        text_ += '\n';
        ++lines_;
    } catch (const std::bad_alloc&) {
        // The log is a diagnostic; running out of memory for it must not fail the call.
        ++dropped_;
    }
}

std::string CallLog::text() {
    os::Guard guard(mutex_);
    // The count goes into the returned copy, so reading the log never changes it. Twenty digits,
    // the most a uint64_t needs, fit the 40 bytes.
    if (dropped_ == 0) return text_;
    char dropped[40];
    std::snprintf(dropped, sizeof dropped, "dropped %" PRIu64 "\n", dropped_);
    return text_ + dropped;
}

void CallLog::clear() {
    os::Guard guard(mutex_);
    text_.clear();
    lines_ = 0;
    dropped_ = 0;
}

CallLine::CallLine(const char* name) { add("%s", name); }

void CallLine::add(const char* format, ...) {
    if (length_ >= sizeof text_ - 1) return;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(text_ + length_, sizeof text_ - length_, format, arguments);
    va_end(arguments);
    if (written > 0) {
        // vsnprintf returns the length it wanted, not what it stored. With 250 characters held and
        // 20 more wanted, 5 fit and length_ becomes 270, so it is cut back to 255, the
        // terminator's place.
        length_ += static_cast<size_t>(written);
        if (length_ > sizeof text_ - 1) length_ = sizeof text_ - 1;
    }
}

CallLine& CallLine::number(int64_t value) {
    // PRId64 rather than %lld: MinGW's msvcrt printf needs its own 64-bit format.
    add(" %" PRId64, value);
    return *this;
}

CallLine& CallLine::word(const char* value) {
    add(" %s", value);
    return *this;
}

CallLine& CallLine::pointer(const void* value, const char* present) {
    return word(value == nullptr ? "null" : present);
}

void CallLine::result(uint32_t value) {
    add(" -> 0x%08" PRIX32, value);
    CallLog::instance().append(text_);
}

void CallLine::result(uint32_t value, const char* note) {
    add(" -> 0x%08" PRIX32 " %s", value, note);
    CallLog::instance().append(text_);
}

void CallLine::pointerResult(const void* value) {
    add(" -> %s", value == nullptr ? "null" : "ptr");
    CallLog::instance().append(text_);
}

}  // namespace torvexa::simulator

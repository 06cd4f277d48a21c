// A recording written to memory, for the tests; with a limit, a disk that fills after that
// many bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "RecordingWriter.h"

namespace torvexa::recording {

class MemorySink final : public ByteSink {
public:
    bool write(const uint8_t* bytes, size_t count) override {
        if (limit_ >= 0 && bytes_.size() + count > static_cast<size_t>(limit_)) return false;
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return true;
    }
    std::vector<uint8_t> bytes_;
    long long limit_ = -1;
};

}  // namespace torvexa::recording

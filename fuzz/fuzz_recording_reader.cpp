// The recording reader on any bytes at all: it must read every whole chunk it can check and
// then stop with an error or at the end, never crash, read out of bounds or allocate beyond
// the format's limits. Every chunk it hands out must keep the promises of the format.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "RecordingChecksums.h"
#include "RecordingReader.h"

using namespace torvexa::recording;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> fixed;
    if (size > 0 && (data[0] & 1) != 0) {
        fixed.assign(data + 1, data + size);
        fixChecksums(fixed);
        data = fixed.data();
        size = fixed.size();
    }
    MemorySource source(data, size);
    RecordingReader reader(source, "fuzzed");
    if (!reader.open()) {
        FUZZ_CHECK(reader.error().rfind("fuzzed: offset ", 0) == 0, "%s", reader.error().c_str());
        return 0;
    }
    Chunk chunk;
    uint64_t previousEnd = FILE_HEADER_BYTES;
    for (;;) {
        const RecordingReader::Next next = reader.next(chunk);
        if (next == RecordingReader::Next::end) break;
        if (next == RecordingReader::Next::error) {
            FUZZ_CHECK(reader.error().rfind("fuzzed: offset ", 0) == 0, "%s",
                       reader.error().c_str());
            FUZZ_CHECK(reader.offset() <= size, "offset %llu",
                       static_cast<unsigned long long>(reader.offset()));
            break;
        }
        FUZZ_CHECK(chunk.kind != Kind::index, "the index is not handed out");
        const auto kind = static_cast<uint8_t>(chunk.kind);
        FUZZ_CHECK(kind >= 1 && kind < KIND_COUNT, "a chunk of kind %u", kind);
        FUZZ_CHECK(chunk.payload.size() <= maxPayloadBytes(chunk.kind), "%zu bytes of kind %u",
                   chunk.payload.size(), kind);
        FUZZ_CHECK(chunk.encoding != Encoding::raw || chunk.payload.size() == chunk.storedBytes,
                   "a raw payload of %zu bytes stored in %u", chunk.payload.size(),
                   chunk.storedBytes);
        FUZZ_CHECK(chunk.offset >= previousEnd, "chunks go forward");
        previousEnd = reader.offset();
        FUZZ_CHECK(previousEnd <= size, "inside the input");
    }
    return 0;
}

// The recording reader on any bytes at all: it must read every whole chunk it can check and
// then stop with an error or at the end, never crash, read out of bounds or allocate beyond
// the format's limits. Every chunk it hands out must keep the promises of the format.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "RecordingReader.h"

using namespace torvexa::recording;

// Random bytes almost never carry right checksums, which would keep the fuzzer in front of
// them. Inputs whose first byte is odd get theirs put right first (the header's, each
// chunk's that the walk reaches, the trailer's), so that the sizes, the decompression and
// the filters behind them are fuzzed too.
FUZZ_HARNESS void fixChecksums(std::vector<uint8_t>& bytes) {
    if (bytes.size() < FILE_HEADER_BYTES) return;
    put32(&bytes[60], crc32Of(bytes.data(), 60));
    size_t at = FILE_HEADER_BYTES;
    while (at + CHUNK_HEADER_BYTES <= bytes.size()) {
        uint8_t* chunk = &bytes[at];
        put32(chunk + 36, crc32Of(chunk, 36));
        const uint64_t stored = get32(chunk + 32);
        if (at + CHUNK_HEADER_BYTES + stored + CHUNK_TRAILER_BYTES > bytes.size()) break;
        put32(chunk + CHUNK_HEADER_BYTES + stored,
              crc32Of(chunk + CHUNK_HEADER_BYTES, static_cast<size_t>(stored)));
        at += CHUNK_HEADER_BYTES + static_cast<size_t>(stored) + CHUNK_TRAILER_BYTES;
    }
    if (bytes.size() - at == TRAILER_BYTES) put32(&bytes[at + 12], crc32Of(&bytes[at], 12));
}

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
        FUZZ_CHECK(chunk.payload.size() <= MAX_PAYLOAD_BYTES, "%zu bytes", chunk.payload.size());
        FUZZ_CHECK(chunk.offset >= previousEnd, "chunks go forward");
        previousEnd = reader.offset();
        FUZZ_CHECK(previousEnd <= size, "inside the input");
    }
    return 0;
}

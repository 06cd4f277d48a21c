// For the targets that read recordings.
#pragma once

#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "RecordingFormat.h"

namespace torvexa::recording {

// Random bytes almost never carry right checksums, which would keep the fuzzer in front of
// them. Inputs whose first byte is odd get theirs put right first (the header's, each
// chunk's that the walk reaches, the trailer's), so that the sizes, the decompression and
// the filters behind them are fuzzed too.
FUZZ_HARNESS inline void fixChecksums(std::vector<uint8_t>& bytes) {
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

}  // namespace torvexa::recording

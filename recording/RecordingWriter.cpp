/*
 * Turns chunks into the bytes of a recording: a file header, chunks each framed by a header and a
 * checksum, then an index chunk and a trailer. The calls go begin(), add() for each chunk, then
 * finish(). add() picks the encoding, and putChunk() frames the result and notes the entry that
 * finish() later writes to the index. Every byte passes through put(), which keeps the running
 * offset and the failure flag they share.
 */
#include "RecordingWriter.h"

#include <zlib.h>

#include <cstring>

namespace torvexa::recording {

namespace {

// zlib's levels for the two kinds of writing: live frames come at 30 a second on every
// stream, and level 1 keeps most of what higher levels gain on depth frames and mappings.
constexpr int LIVE_LEVEL = 1;
constexpr int COMPACT_LEVEL = 9;

}  // namespace

bool FileSink::write(const uint8_t* bytes, size_t count) {
    if (std::fwrite(bytes, 1, count, file_) != count) return false;
    // With flushing on, a write succeeds only once the C library's buffer has been handed to the
    // system.
    return !flushEachWrite_ || std::fflush(file_) == 0;
}

bool RecordingWriter::put(const uint8_t* bytes, size_t count) {
    // A failure is final: the sink may have taken part of the bytes, so offset_ no longer tells
    // where later ones would land.
    if (failed_) return false;
    if (count == 0) return true;  // an empty index: nothing to hand the sink, not even null
    if (!sink_.write(bytes, count)) {
        failed_ = true;
        return false;
    }
    offset_ += count;
    return true;
}

bool RecordingWriter::begin(const FileHeader& header) {
    uint8_t bytes[FILE_HEADER_BYTES] = {};
    std::memcpy(bytes, FILE_MAGIC, sizeof FILE_MAGIC);
    put16(bytes + 8, FORMAT_VERSION);
    put16(bytes + 10, FILE_HEADER_BYTES);
    bytes[12] = header.bits;
    put64(bytes + 16, header.startMicroseconds);
    for (int i = 0; i < 4; ++i)
        put16(bytes + 24 + 2 * i, header.runtimeVersion[i]);
    put32(bytes + 60, crc32Of(bytes, 60));
    if (!put(bytes, sizeof bytes)) return false;
    // Moves only after a complete piece is out, so a failure partway leaves it at the last whole
    // boundary.
    whole_ = offset_;
    return true;
}

bool RecordingWriter::putChunk(Kind kind, Encoding encoding, uint32_t frameNumber,
                               int64_t timeStamp, uint64_t arrival, uint32_t decodedBytes,
                               const uint8_t* stored, size_t count) {
    uint8_t header[CHUNK_HEADER_BYTES] = {};
    std::memcpy(header, CHUNK_MAGIC, sizeof CHUNK_MAGIC);
    header[4] = static_cast<uint8_t>(kind);
    header[5] = static_cast<uint8_t>(encoding);
    put32(header + 8, frameNumber);
    put64(header + 12, static_cast<uint64_t>(timeStamp));
    put64(header + 20, arrival);
    put32(header + 28, decodedBytes);
    put32(header + 32, static_cast<uint32_t>(count));
    put32(header + 36, crc32Of(header, 36));
    uint8_t trailer[CHUNK_TRAILER_BYTES];
    // Covers the bytes as stored, so they can be checked before they are decompressed.
    put32(trailer, crc32Of(stored, count));
    // Must come before the puts, while offset_ is still this chunk's start. The index does not
    // list itself.
    if (kind != Kind::index) {
        uint8_t entry[INDEX_ENTRY_BYTES] = {};
        put64(entry, offset_);
        entry[8] = static_cast<uint8_t>(kind);
        put32(entry + 12, frameNumber);
        index_.insert(index_.end(), entry, entry + sizeof entry);
        raw_ += decodedBytes;
    }
    if (!put(header, sizeof header) || !put(stored, count) || !put(trailer, sizeof trailer)) {
        return false;
    }
    whole_ = offset_;
    return true;
}

bool RecordingWriter::add(Kind kind, uint32_t frameNumber, int64_t timeStamp, uint64_t arrival,
                          const uint8_t* payload, size_t bytes) {
    // An oversized payload is refused without setting failed_, so later chunks can still be added.
    if (failed_ || bytes > maxPayloadBytes(kind)) return false;
    // Small records are not worth compressing, nor colour frames while recording live.
    if (bytes < 256 || (kind == Kind::colorFrame && compression_ == Compression::live)) {
        return putChunk(kind, Encoding::raw, frameNumber, timeStamp, arrival,
                        static_cast<uint32_t>(bytes), payload, bytes);
    }
    // The transforms below change this copy in place; the caller's payload stays intact for the
    // raw fallback.
    work_.assign(payload, payload + bytes);
    Encoding encoding = Encoding::zlib;
    if (kind == Kind::depthFrame && bytes >= IMAGE_RECORD_BYTES) {
        depthToDeltas(work_);
        encoding = Encoding::depthDeltas;
    } else if (kind == Kind::mapping) {
        mappingToOffsets(work_);
        encoding = Encoding::mappingOffsets;
    }
    // Room for the worst case; compress2 then lowers compressedBytes to the real size.
    uLongf compressedBytes = compressBound(static_cast<uLong>(bytes));
    compressed_.resize(compressedBytes);
    // Compression must gain something: 1000 bytes that become 999 are kept compressed, but at 1000
    // the original payload is stored raw, not the transformed copy.
    if (compress2(compressed_.data(), &compressedBytes, work_.data(), static_cast<uLong>(bytes),
                  compression_ == Compression::live ? LIVE_LEVEL : COMPACT_LEVEL) != Z_OK ||
        compressedBytes >= bytes) {
        return putChunk(kind, Encoding::raw, frameNumber, timeStamp, arrival,
                        static_cast<uint32_t>(bytes), payload, bytes);
    }
    return putChunk(kind, encoding, frameNumber, timeStamp, arrival, static_cast<uint32_t>(bytes),
                    compressed_.data(), compressedBytes);
}

// An index too big for one chunk keeps its first entries, cut at a whole entry.
bool RecordingWriter::finish() {
    if (failed_) return false;
    // Taken before putChunk() advances offset_, since the trailer points at the index chunk's
    // start.
    const uint64_t indexOffset = offset_;
    // Index chunks are stored as they are: a reader checks each entry anyway.
    if (index_.size() > MAX_PAYLOAD_BYTES)
        index_.resize(MAX_PAYLOAD_BYTES / INDEX_ENTRY_BYTES * INDEX_ENTRY_BYTES);
    if (!putChunk(Kind::index, Encoding::raw, 0, 0, 0, static_cast<uint32_t>(index_.size()),
                  index_.data(), index_.size())) {
        return false;
    }
    uint8_t trailer[TRAILER_BYTES] = {};
    std::memcpy(trailer, TRAILER_MAGIC, sizeof TRAILER_MAGIC);
    put64(trailer + 4, indexOffset);
    put32(trailer + 12, crc32Of(trailer, 12));
    if (!put(trailer, sizeof trailer)) return false;
    whole_ = offset_;
    return true;
}

}  // namespace torvexa::recording

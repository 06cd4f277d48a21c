/*
 * Reads a recording from a source of bytes, chunk by chunk, and checks each part before it is
 * used. open() must succeed first: it checks the file header and sets the offset and version that
 * next() relies on. Each call of next() then checks a chunk's header, sizes and checksum, decodes
 * the payload and moves the offset past the chunk. Along the way it keeps a running CRC of the
 * index entries those chunks should have, so that an index at the end can be compared without
 * storing a list. The index itself is consumed here and ends the reading.
 */
#include "RecordingReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "Files.h"

namespace torvexa::recording {

namespace {

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Inflates a zlib stream into exactly `decodedBytes` at `out`. The chunk's CRC-32 has already
// vouched for every stored byte, so the stream's own Adler-32 of what it inflates to (a fifth of
// a playback's time) is not computed again: after its two-byte header the stream is inflated
// raw, and its last four bytes, that checksum, are left unread.
bool inflateExactly(const uint8_t* stored, size_t storedBytes, uint8_t* out,
                    size_t decodedBytes) {
    if (storedBytes < 2) return false;
    // The two zlib header bytes: compression method in the low half of the first, window size in
    // the high half, and the pair divisible by 31. A usual start is 78 9C, where 120 x 256 + 156 =
    // 30,876 = 31 x 996. A stream that needs a preset dictionary is refused, since there is none
    // to give it.
    const unsigned method = stored[0], flags = stored[1];
    const bool deflate = (method & 0x0f) == Z_DEFLATED && (method >> 4) <= 7;
    const bool presetDictionary = (flags & 0x20) != 0;
    if (!deflate || presetDictionary || (method * 256 + flags) % 31 != 0) return false;
    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate data without header or checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(stored + 2);
    stream.avail_in = static_cast<uInt>(storedBytes - 2);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(decodedBytes);
    // The output must come out at exactly the promised size. A shorter stream fails the comparison
    // with total_out, and a longer one runs out of room before it reaches Z_STREAM_END.
    const bool whole = inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.total_out == decodedBytes;
    inflateEnd(&stream);
    return whole;
}

}  // namespace

size_t MemorySource::read(uint64_t offset, uint8_t* out, size_t count) {
    // An empty payload has no buffer to copy into.
    if (count == 0 || offset >= count_) return 0;
    // No underflow: the offset is below count_ here. Near the end fewer bytes than asked are
    // copied, and the count returned says so.
    const size_t available = count_ - static_cast<size_t>(offset);
    const size_t copied = count < available ? count : available;
    std::memcpy(out, bytes_ + offset, copied);
    return copied;
}

FileSource::FileSource(const std::string& path) {
    file_ = os::openFile(path, "rb");
    // The constructor reports failure through error_; the file stays null and read() then returns
    // 0 bytes.
    if (file_ == nullptr) {
        error_ = path + ": cannot be opened";
        return;
    }
    const int64_t end = os::fileLength(file_);
    // A length that cannot be found, or an empty file, counts as size 0.
    size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
}

FileSource::~FileSource() {
    if (file_ != nullptr) std::fclose(file_);
}

size_t FileSource::read(uint64_t offset, uint8_t* out, size_t count) {
    if (file_ == nullptr || count == 0) return 0;
    // Seeks before every read, so reads are independent of each other and may come in any order.
    if (!os::seekFile(file_, offset)) return 0;
    return std::fread(out, 1, count, file_);
}

// Returns Next::error so that next() can report and leave in one statement; open() and
// checkTrailer() ignore the result and return false themselves.
RecordingReader::Next RecordingReader::fail(uint64_t at, const std::string& what) {
    error_ = name_ + ": offset " + std::to_string(at) + ": " + what;
    return Next::error;
}

// A short read counts as failure, so callers never use a partly filled buffer.
bool RecordingReader::readExactly(uint64_t at, uint8_t* out, size_t count) {
    return source_.read(at, out, count) == count;
}

bool RecordingReader::open() {
    uint8_t bytes[FILE_HEADER_BYTES];
    if (!readExactly(0, bytes, sizeof bytes)) {
        fail(0,
             "too short for a recording's header (" + std::to_string(source_.size()) + " bytes)");
        return false;
    }
    if (std::memcmp(bytes, FILE_MAGIC, sizeof FILE_MAGIC) != 0) {
        fail(0, "not a recording (no TVXREC header)");
        return false;
    }
    // The last four header bytes hold the checksum of the 60 before them. Checked ahead of the
    // fields, it makes a damaged header show up as such and not as an odd version or size.
    if (get32(bytes + 60) != crc32Of(bytes, 60)) {
        fail(60, "the header's checksum is wrong");
        return false;
    }
    const uint16_t version = get16(bytes + 8);
    if (version < OLDEST_FORMAT_VERSION || version > FORMAT_VERSION) {
        fail(8, "format version " + std::to_string(version) + ", this reader knows versions " +
                    std::to_string(OLDEST_FORMAT_VERSION) + " to " +
                    std::to_string(FORMAT_VERSION));
        return false;
    }
    if (get16(bytes + 10) != FILE_HEADER_BYTES) {
        fail(10, "a header of " + std::to_string(get16(bytes + 10)) + " bytes");
        return false;
    }
    if (bytes[12] != 32 && bytes[12] != 64) {
        fail(12, "recorded by a " + std::to_string(bytes[12]) + "-bit process");
        return false;
    }
    for (const size_t zero : {13, 14, 15}) {
        if (bytes[zero] != 0) {
            fail(zero, "a reserved byte is not zero");
            return false;
        }
    }
    for (size_t zero = 32; zero < 60; ++zero) {
        if (bytes[zero] != 0) {
            fail(zero, "a reserved byte is not zero");
            return false;
        }
    }
    header_.version = version;
    header_.bits = bytes[12];
    header_.startMicroseconds = get64(bytes + 16);
    for (int i = 0; i < 4; ++i)
        header_.runtimeVersion[i] = get16(bytes + 24 + 2 * i);
    // The first chunk follows the header directly; next() goes on from here.
    offset_ = FILE_HEADER_BYTES;
    return true;
}

RecordingReader::Next RecordingReader::next(Chunk& chunk) {
    for (;;) {
        const uint64_t at = offset_;
        const uint64_t size = source_.size();
        // Without an index the file may stop after any whole chunk, and that is a normal end.
        if (at == size) return Next::end;  // cut off at a chunk boundary: all of it is whole
        // The trailer was already checked along with the index, so its 16 bytes are not taken for
        // a chunk.
        if (hadIndex_ && size - at == TRAILER_BYTES) return Next::end;
        uint8_t header[CHUNK_HEADER_BYTES];
        if (!readExactly(at, header, sizeof header)) {
            return fail(at, "the file ends inside a chunk's header");
        }
        if (std::memcmp(header, CHUNK_MAGIC, sizeof CHUNK_MAGIC) != 0) {
            return fail(at, "no chunk starts here");
        }
        // Covers the first 36 of the 40 header bytes, so the kind and sizes read below are the
        // ones that were written.
        if (get32(header + 36) != crc32Of(header, 36)) {
            return fail(at + 36, "the chunk header's checksum is wrong");
        }
        const uint8_t kind = header[4];
        const uint8_t encoding = header[5];
        const uint32_t decodedBytes = get32(header + 28);
        const uint32_t storedBytes = get32(header + 32);
        // Control chunks came with version 2: a version 1 file has none.
        if (kind == 0 || kind >= KIND_COUNT ||
            (kind == static_cast<uint8_t>(Kind::control) && header_.version < 2))
            return fail(at + 4, "unknown chunk kind " + std::to_string(kind) + " in a version " +
                                    std::to_string(header_.version) + " recording");
        if (encoding > static_cast<uint8_t>(Encoding::mappingOffsets)) {
            return fail(at + 5, "unknown encoding " + std::to_string(encoding));
        }
        if (header[6] != 0 || header[7] != 0) {
            return fail(at + (header[6] != 0 ? 6 : 7), "a reserved byte is not zero");
        }
        // Both sizes are held to the kind's limits before any buffer is sized by them: a status
        // chunk, for instance, may not claim more than 16 decoded bytes.
        if (decodedBytes > maxPayloadBytes(Kind{kind}) ||
            storedBytes > maxStoredBytes(Kind{kind})) {
            return fail(at + 28, "a payload of " + std::to_string(decodedBytes) + " bytes (" +
                                     std::to_string(storedBytes) + " stored), over the limit");
        }
        if (encoding == static_cast<uint8_t>(Encoding::raw) && decodedBytes != storedBytes) {
            return fail(at + 28, "a raw payload whose two sizes differ");
        }
        const uint64_t payloadAt = at + CHUNK_HEADER_BYTES;
        // The stored size is widened to 64 bits so that adding the trailer cannot overflow.
        // Checking against the file's size first avoids allocating for a payload that is not
        // there.
        if (size - payloadAt < uint64_t{storedBytes} + CHUNK_TRAILER_BYTES) {
            return fail(
                at, "the file ends inside a chunk of " + std::to_string(storedBytes) + " bytes");
        }
        stored_.resize(storedBytes);
        uint8_t crc[CHUNK_TRAILER_BYTES];
        if (!readExactly(payloadAt, stored_.data(), storedBytes) ||
            !readExactly(payloadAt + storedBytes, crc, sizeof crc)) {
            return fail(at, "the file ends inside a chunk");
        }
        // The checksum is of the stored bytes, before decompression, so damage is found before
        // zlib sees the data.
        if (get32(crc) != crc32Of(stored_.data(), storedBytes)) {
            return fail(payloadAt, "the payload's checksum is wrong (" + hex(get32(crc)) + ")");
        }
        chunk.kind = static_cast<Kind>(kind);
        chunk.encoding = static_cast<Encoding>(encoding);
        chunk.frameNumber = get32(header + 8);
        chunk.timeStamp = static_cast<int64_t>(get64(header + 12));
        chunk.arrival = get64(header + 20);
        chunk.offset = at;
        chunk.storedBytes = storedBytes;
        if (chunk.encoding == Encoding::raw) {
            // Hands the bytes over without a copy; stored_ takes the chunk's former buffer and is
            // resized for the next one. Callers that reuse one Chunk thus save allocations, but
            // lose its previous payload.
            chunk.payload.swap(stored_);
        } else {
            chunk.payload.resize(decodedBytes);
            if (!inflateExactly(stored_.data(), storedBytes, chunk.payload.data(), decodedBytes)) {
                return fail(payloadAt, "the payload does not decompress to its " +
                                           std::to_string(decodedBytes) + " bytes");
            }
            // The filters are undone after inflating, the reverse of the order they were applied
            // in, so callers get plain depth words and mapping pairs.
            if (chunk.encoding == Encoding::depthDeltas) deltasToDepth(chunk.payload);
            if (chunk.encoding == Encoding::mappingOffsets) offsetsToMapping(chunk.payload);
        }
        // Moves on only once the chunk has been decoded; after a failure above, offset_ still
        // points at that chunk.
        offset_ = payloadAt + storedBytes + CHUNK_TRAILER_BYTES;
        if (chunk.kind != Kind::index) {
            // The index holds at most 16 MiB / 16 = 1,048,576 entries. Chunks beyond that are
            // still counted and returned, but no longer enter the expected CRC.
            if (chunksRead_++ < MAX_PAYLOAD_BYTES / INDEX_ENTRY_BYTES) {
                // Rebuilds the entry byte for byte: offset in bytes 0 to 7, kind in 8, zeros in 9
                // to 11, frame number in 12 to 15. It must match what the index stores, or the CRC
                // comparison in checkTrailer() fails.
                uint8_t entry[INDEX_ENTRY_BYTES] = {};
                put64(entry, at);
                entry[8] = kind;
                put32(entry + 12, chunk.frameNumber);
                entriesCrc_ = crc32Continued(entriesCrc_, entry, sizeof entry);
            }
            return Next::chunk;
        }
        // The index: valid only with the trailer right after it.
        if (!checkTrailer(at, chunk)) return Next::error;
        // The loop goes round once more and meets only the trailer, so the caller gets Next::end.
        // Its Chunk has been overwritten with the index by then.
        hadIndex_ = true;
    }
}

bool RecordingReader::checkTrailer(uint64_t indexOffset, const Chunk& index) {
    uint8_t trailer[TRAILER_BYTES];
    // offset_ already points past the index, and exactly the trailer's 16 bytes must be left.
    if (source_.size() - offset_ != TRAILER_BYTES ||
        !readExactly(offset_, trailer, sizeof trailer)) {
        fail(offset_, "the index is not followed by the trailer at the end of the file");
        return false;
    }
    // The trailer is its magic, the index's offset at byte 4 and a checksum of those 12 bytes at
    // byte 12. The offset has to name the index just read.
    if (std::memcmp(trailer, TRAILER_MAGIC, sizeof TRAILER_MAGIC) != 0 ||
        get32(trailer + 12) != crc32Of(trailer, 12) || get64(trailer + 4) != indexOffset) {
        fail(offset_, "the trailer is wrong");
        return false;
    }
    if (index.payload.size() % INDEX_ENTRY_BYTES != 0) {
        fail(index.offset, "an index of " + std::to_string(index.payload.size()) + " bytes");
        return false;
    }
    // One entry per chunk before it, in order, each with the chunk's offset, kind and frame.
    const uint64_t entries = std::min<uint64_t>(chunksRead_, MAX_PAYLOAD_BYTES / INDEX_ENTRY_BYTES);
    // Three chunks need an index of exactly 48 bytes. The CRC built up by next() stands in for
    // comparing entry by entry, so a wrong offset, kind, frame number or order shows as a
    // mismatch.
    if (index.payload.size() != entries * INDEX_ENTRY_BYTES ||
        crc32Continued(0, index.payload.data(), index.payload.size()) != entriesCrc_) {
        fail(index.offset,
             "the index does not list the " + std::to_string(chunksRead_) + " chunks before it");
        return false;
    }
    return true;
}

}  // namespace torvexa::recording

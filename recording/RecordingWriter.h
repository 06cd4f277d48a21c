// Writes a recording: the file header, one chunk per thing the runtime handed out (each
// filtered and compressed as its kind calls for, with its checksums), and on finish the index
// and the trailer. Whatever it has written is readable at every chunk boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "RecordingFormat.h"

namespace torvexa::recording {

// Where the bytes go: a file, or memory in tests. write is false when the bytes could not
// all be written (a full disk); the writer then stops.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const uint8_t* bytes, size_t count) = 0;
};

// A file opened for writing (the sink does not close it). With flushEachWrite every write
// reaches the file before the next, so that whatever the process meets, the file holds every
// whole chunk so far.
class FileSink : public ByteSink {
public:
    explicit FileSink(std::FILE* file, bool flushEachWrite = false)
        : file_(file), flushEachWrite_(flushEachWrite) {}
    bool write(const uint8_t* bytes, size_t count) override;

private:
    std::FILE* file_;
    const bool flushEachWrite_;
};

// How hard the writer works on each chunk. live, for a session being recorded: zlib at its
// fastest, and colour frames stored as they are, because compressing a camera's images at 30
// a second would cost a writer thread about half a core for a third of their size. compact,
// for a recording to keep or share: zlib at its best on every kind.
enum class Compression { live, compact };

class RecordingWriter {
public:
    explicit RecordingWriter(ByteSink& sink, Compression compression = Compression::live)
        : sink_(sink), compression_(compression) {}

    bool begin(const FileHeader& header);
    // One chunk; the payload is at most maxPayloadBytes(kind). False for a larger one (nothing
    // is written) and once writing failed.
    bool add(Kind kind, uint32_t frameNumber, int64_t timeStamp, uint64_t arrival,
             const uint8_t* payload, size_t bytes);
    // The index of every chunk and the trailer.
    bool finish();

    uint64_t bytesWritten() const { return offset_; }
    // The bytes up to the end of the last whole chunk (or of the header): what a reader of
    // the file can use, where a write that failed left part of a chunk behind it.
    uint64_t wholeBytes() const { return whole_; }
    // Decoded payload bytes of every chunk: what the recording would take uncompressed.
    uint64_t rawBytes() const { return raw_; }
    bool failed() const { return failed_; }

private:
    bool put(const uint8_t* bytes, size_t count);
    bool putChunk(Kind kind, Encoding encoding, uint32_t frameNumber, int64_t timeStamp,
                  uint64_t arrival, uint32_t decodedBytes, const uint8_t* stored, size_t count);

    ByteSink& sink_;
    const Compression compression_;
    uint64_t offset_ = 0;
    uint64_t whole_ = 0;
    uint64_t raw_ = 0;
    bool failed_ = false;
    std::vector<uint8_t> work_;
    std::vector<uint8_t> compressed_;
    std::vector<uint8_t> index_;
};

}  // namespace torvexa::recording

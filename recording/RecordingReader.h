// Reads a recording, trusting nothing in it: every size is checked against the format's
// limits before anything is allocated, every checksum is checked, and the first thing that
// is wrong ends the reading with an error that names the file and the offset. A file cut off
// at any point reads up to its last whole chunk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "RecordingFormat.h"

namespace torvexa::recording {

// Where the bytes come from: a file, or memory in tests and the fuzz target.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `count` bytes from `offset`; returns how many there were.
    virtual size_t read(uint64_t offset, uint8_t* out, size_t count) = 0;
    virtual uint64_t size() = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* bytes, size_t count) : bytes_(bytes), count_(count) {}
    size_t read(uint64_t offset, uint8_t* out, size_t count) override;
    uint64_t size() override { return count_; }

private:
    const uint8_t* bytes_;
    size_t count_;
};

class FileSource final : public ByteSource {
public:
    // error() is set when the file cannot be opened.
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    size_t read(uint64_t offset, uint8_t* out, size_t count) override;
    uint64_t size() override { return size_; }
    const std::string& error() const { return error_; }

private:
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
    std::string error_;
};

class RecordingReader {
public:
    // `name` is what errors call the file.
    RecordingReader(ByteSource& source, std::string name)
        : source_(source), name_(std::move(name)) {}

    // Reads and checks the file header.
    bool open();
    const FileHeader& header() const { return header_; }

    enum class Next { chunk, end, error };
    // The next chunk, decoded and checked; end after the last whole chunk of a file that ends
    // cleanly (the index and trailer, or the end of the file at a chunk boundary); error with
    // error() for anything else, a file cut off in a chunk included. The index chunk is
    // skipped.
    Next next(Chunk& chunk);

    // "NAME: offset N: what was wrong".
    const std::string& error() const { return error_; }
    // Where the next chunk starts: after an error, the end of the last whole chunk.
    uint64_t offset() const { return offset_; }
    // Whether the file ended with a checked index and trailer (known once next() gave end).
    bool hadIndex() const { return hadIndex_; }

private:
    Next fail(uint64_t at, const std::string& what);
    bool readExactly(uint64_t at, uint8_t* out, size_t count);
    bool checkTrailer(uint64_t indexOffset, const Chunk& index);

    ByteSource& source_;
    std::string name_;
    FileHeader header_;
    uint64_t offset_ = 0;
    std::string error_;
    bool hadIndex_ = false;
    std::vector<uint8_t> stored_;
    // The index the chunks read so far call for, as its entries' count and CRC-32 (an index
    // holds at most MAX_INDEX_ENTRIES, the first chunks').
    uint64_t chunksRead_ = 0;
    uint32_t entriesCrc_ = 0;
};

}  // namespace torvexa::recording

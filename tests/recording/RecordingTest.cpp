// The recording format: what is written reads back exactly, with the encoding its kind calls
// for; a file cut off anywhere reads up to its last whole chunk; any byte changed is found
// and placed; crafted headers are refused before anything is allocated.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "MemorySink.h"
#include "RecordingReader.h"
#include "RecordingWriter.h"
#include "SimulatorControl.h"

namespace torvexa::recording {
namespace {

constexpr int32_t PIXELS = 640 * 480;

struct Item {
    Kind kind;
    uint32_t frameNumber;
    int64_t timeStamp;
    uint64_t arrival;
    std::vector<uint8_t> payload;
    Encoding encoding;  // what the writer must choose live
    Encoding compact;   // and when compacting
};

std::vector<uint8_t> rendered(uint32_t stream, uint32_t frameNumber, size_t bytes) {
    std::vector<uint8_t> frame(bytes);
    EXPECT_EQ(static_cast<int32_t>(bytes),
              simulatorRenderFrame(stream, frameNumber, frame.data(), static_cast<int32_t>(bytes)));
    return frame;
}

std::vector<uint8_t> imageChunk(const std::vector<uint8_t>& locked, int32_t pitch) {
    ImageRecord record;
    record.pitch = pitch;
    record.size = static_cast<int32_t>(locked.size());
    record.resolution = 2;
    record.lockedBytes = static_cast<uint32_t>(locked.size());
    std::vector<uint8_t> payload(IMAGE_RECORD_BYTES);
    putImageRecord(record, payload.data());
    payload.insert(payload.end(), locked.begin(), locked.end());
    return payload;
}

// A realistic session: the simulated scene's frames, a mapping shifted a few pixels as beside
// a real sensor, skeleton frames and statuses.
std::vector<uint8_t> accelerometerRead() {
    ControlRecord record;
    record.call = static_cast<uint32_t>(Call::accelerometerReading);
    record.sensorIndex = 0;
    const float gravity[4] = {0.0f, -0.906f, -0.423f, 0.0f};
    std::memcpy(record.values, gravity, sizeof gravity);
    const auto payload = controlPayload(record);
    return std::vector<uint8_t>(payload.begin(), payload.end());
}

std::vector<Item> session() {
    EXPECT_EQ(0, simulatorConfigure(""));
    std::vector<uint8_t> mapping(8 * size_t{PIXELS});
    for (int32_t i = 0; i < PIXELS; ++i) {
        put32(&mapping[8 * i], static_cast<uint32_t>(i % 640 - 5 - (i / 640) % 3));
        put32(&mapping[8 * i + 4], static_cast<uint32_t>(i / 640 + 1));
    }
    const auto failedMapping = statusPayload(
        Call::mapDepthToColorCoordinates, static_cast<int32_t>(0x83010001u), 0, Kind::depthFrame);
    const std::vector<uint8_t> status(failedMapping.begin(), failedMapping.end());
    return {
        {Kind::depthFrame, 1, 33, 1000, imageChunk(rendered(0, 1, 614400), 1280),
         Encoding::depthDeltas, Encoding::depthDeltas},
        {Kind::mapping, 1, 33, 1500, mapping, Encoding::mappingOffsets, Encoding::mappingOffsets},
        {Kind::colorFrame, 1, 33, 2000, imageChunk(rendered(1, 1, 1228800), 2560), Encoding::raw,
         Encoding::zlib},
        {Kind::skeletonFetched, 1, 33, 2100, rendered(2, 1, 2664), Encoding::zlib, Encoding::zlib},
        {Kind::skeletonSmoothed, 1, 33, 2200, rendered(2, 1, 2664), Encoding::zlib, Encoding::zlib},
        {Kind::status, 0, 0, 2300, status, Encoding::raw, Encoding::raw},
        // A failed lock.
        {Kind::depthFrame, 3, -7, 70000, imageChunk({}, 0), Encoding::raw, Encoding::raw},
        // A control call: the accelerometer read, its x, y, z, w as the bits of floats.
        {Kind::control, 0, 0, 71000, accelerometerRead(), Encoding::raw, Encoding::raw},
    };
}

std::vector<uint8_t> written(const std::vector<Item>& items, bool finish = true,
                             Compression compression = Compression::live) {
    MemorySink sink;
    RecordingWriter writer(sink, compression);
    FileHeader header;
    header.bits = 64;
    header.startMicroseconds = 1766000000000000ull;
    header.runtimeVersion[0] = 1;
    header.runtimeVersion[1] = 8;
    EXPECT_TRUE(writer.begin(header));
    for (const Item& item : items) {
        EXPECT_TRUE(writer.add(item.kind, item.frameNumber, item.timeStamp, item.arrival,
                               item.payload.data(), item.payload.size()));
    }
    if (finish) {
        EXPECT_TRUE(writer.finish());
    }
    return sink.bytes_;
}

// Live, colour frames are stored as they are (compressing them costs a writer too much CPU
// at 30 frames a second); compacted, they are compressed too.
TEST(Recording, WhatIsWrittenReadsBackExactly) {
    const std::vector<Item> items = session();
    size_t raw = 0;
    for (const Item& item : items)
        raw += item.payload.size();
    size_t liveSize = 0;
    for (const Compression compression : {Compression::live, Compression::compact}) {
        const bool live = compression == Compression::live;
        SCOPED_TRACE(live ? "live" : "compact");
        const std::vector<uint8_t> file = written(items, true, compression);
        MemorySource source(file.data(), file.size());
        RecordingReader reader(source, "session.tvx");
        ASSERT_TRUE(reader.open()) << reader.error();
        EXPECT_EQ(64, reader.header().bits);
        EXPECT_EQ(1766000000000000ull, reader.header().startMicroseconds);
        EXPECT_EQ(8, reader.header().runtimeVersion[1]);
        for (const Item& item : items) {
            SCOPED_TRACE(kindName(item.kind));
            Chunk chunk;
            ASSERT_EQ(RecordingReader::Next::chunk, reader.next(chunk)) << reader.error();
            EXPECT_EQ(item.kind, chunk.kind);
            EXPECT_EQ(live ? item.encoding : item.compact, chunk.encoding);
            EXPECT_EQ(item.frameNumber, chunk.frameNumber);
            EXPECT_EQ(item.timeStamp, chunk.timeStamp);
            EXPECT_EQ(item.arrival, chunk.arrival);
            EXPECT_TRUE(item.payload == chunk.payload);
        }
        Chunk end;
        EXPECT_EQ(RecordingReader::Next::end, reader.next(end)) << reader.error();
        EXPECT_TRUE(reader.hadIndex());
        // The filters pay: even live, with the colour frame stored whole, the scene takes
        // about a third of its raw size; compacted, less again.
        if (live) {
            EXPECT_LT(file.size(), raw * 35 / 100) << file.size() << " of " << raw;
            liveSize = file.size();
        } else {
            EXPECT_LT(file.size(), liveSize * 3 / 4) << file.size() << " against " << liveSize;
        }
    }
}

// The byte offsets at which each chunk ends, worked out from the sizes the writer reports.
std::vector<size_t> chunkEnds(const std::vector<Item>& items) {
    std::vector<size_t> ends;
    MemorySink sink;
    RecordingWriter writer(sink);
    writer.begin(FileHeader{});
    for (const Item& item : items) {
        writer.add(item.kind, item.frameNumber, item.timeStamp, item.arrival, item.payload.data(),
                   item.payload.size());
        ends.push_back(sink.bytes_.size());
    }
    return ends;
}

// Small chunks, so that every cut and every byte can be tried.
std::vector<Item> smallSession() {
    std::vector<uint8_t> status(STATUS_RECORD_BYTES, 7), record(300);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i % 7);
    return {{Kind::status, 0, 0, 10, status, Encoding::raw, Encoding::raw},
            {Kind::skeletonFetched, 2, 66, 20, record, Encoding::zlib, Encoding::zlib},
            {Kind::status, 0, 0, 30, status, Encoding::raw, Encoding::raw}};
}

size_t countWholeChunks(const std::vector<uint8_t>& file, RecordingReader::Next* last,
                        std::string* error) {
    MemorySource source(file.data(), file.size());
    RecordingReader reader(source, "cut.tvx");
    size_t chunks = 0;
    if (!reader.open()) {
        *last = RecordingReader::Next::error;
        *error = reader.error();
        return 0;
    }
    Chunk chunk;
    while ((*last = reader.next(chunk)) == RecordingReader::Next::chunk)
        ++chunks;
    *error = reader.error();
    return chunks;
}

TEST(Recording, AFileCutOffAnywhereReadsUpToItsLastWholeChunk) {
    const std::vector<Item> items = smallSession();
    const std::vector<uint8_t> file = written(items);
    const std::vector<size_t> ends = chunkEnds(items);
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> part(file.begin(), file.begin() + cut);
        RecordingReader::Next last;
        std::string error;
        const size_t chunks = countWholeChunks(part, &last, &error);
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= cut)
            ++whole;
        EXPECT_EQ(whole, chunks);
        const bool atBoundary =
            cut == FILE_HEADER_BYTES || cut == file.size() || (whole > 0 && ends[whole - 1] == cut);
        EXPECT_EQ(atBoundary ? RecordingReader::Next::end : RecordingReader::Next::error, last)
            << error;
        if (last == RecordingReader::Next::error) {
            EXPECT_EQ(0u, error.rfind("cut.tvx: offset ", 0)) << error;
        }
    }
}

// The offset an error names.
size_t offsetIn(const std::string& error) {
    const size_t at = error.find("offset ");
    return at == std::string::npos ? SIZE_MAX : std::stoul(error.substr(at + 7));
}

TEST(Recording, AnyByteChangedIsFoundInItsChunk) {
    const std::vector<Item> items = smallSession();
    const std::vector<uint8_t> file = written(items);
    std::vector<size_t> starts = {0, FILE_HEADER_BYTES};
    for (size_t end : chunkEnds(items))
        starts.push_back(end);
    starts.push_back(file.size() - TRAILER_BYTES);  // the index chunk, then the trailer
    for (size_t at = 0; at < file.size(); ++at) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> damaged = file;
        damaged[at] ^= 0x20;
        RecordingReader::Next last;
        std::string error;
        countWholeChunks(damaged, &last, &error);
        ASSERT_EQ(RecordingReader::Next::error, last);
        // The error names a byte of the part (header, chunk or trailer) that was changed.
        size_t part = 0;
        while (part + 1 < starts.size() && starts[part + 1] <= at)
            ++part;
        const size_t named = offsetIn(error);
        const size_t partEnd = part + 1 < starts.size() ? starts[part + 1] : file.size();
        EXPECT_GE(named, part == 0 ? 0 : starts[part]) << error;
        EXPECT_LT(named, partEnd) << error;
    }
}

// A header rewritten with its checksum: another version, or a chunk that claims a huge
// payload.
TEST(Recording, CraftedHeadersAreRefusedWithTheirOffset) {
    std::vector<uint8_t> file = written(smallSession());
    RecordingReader::Next last;
    std::string error;
    for (const uint16_t unknown : {0, 3, 0xFFFF}) {
        std::vector<uint8_t> version = file;
        put16(&version[8], unknown);
        put32(&version[60], crc32Of(version.data(), 60));
        countWholeChunks(version, &last, &error);
        EXPECT_EQ("cut.tvx: offset 8: format version " + std::to_string(unknown) +
                      ", this reader knows versions 1 to 2",
                  error);
    }

    for (const uint32_t decoded : {0xFFFFFFFFu, MAX_PAYLOAD_BYTES + 1}) {
        std::vector<uint8_t> huge = file;
        uint8_t* chunk = &huge[FILE_HEADER_BYTES];
        put32(chunk + 28, decoded);
        put32(chunk + 36, crc32Of(chunk, 36));
        countWholeChunks(huge, &last, &error);
        EXPECT_EQ(RecordingReader::Next::error, last);
        EXPECT_NE(std::string::npos, error.find("offset 92: a payload of")) << error;
        EXPECT_NE(std::string::npos, error.find("over the limit")) << error;
    }
    // Fields the reader must not take as they come, each rewritten with its checksum.
    struct Crafted {
        size_t at;  // in the file
        uint8_t value;
        bool chunk;  // in the first chunk's header (its checksum at 36), else the file's
        const char* error;
    };
    const Crafted crafted[] = {
        {12, 255, false, "cut.tvx: offset 12: recorded by a 255-bit process"},
        {12, 0, false, "cut.tvx: offset 12: recorded by a 0-bit process"},
        {14, 1, false, "cut.tvx: offset 14: a reserved byte is not zero"},
        {40, 1, false, "cut.tvx: offset 40: a reserved byte is not zero"},
        {FILE_HEADER_BYTES + 4, 9, true,
         "cut.tvx: offset 68: unknown chunk kind 9 in a version 2 recording"},
        {FILE_HEADER_BYTES + 4, 0, true,
         "cut.tvx: offset 68: unknown chunk kind 0 in a version 2 recording"},
        {FILE_HEADER_BYTES + 5, 4, true, "cut.tvx: offset 69: unknown encoding 4"},
        {FILE_HEADER_BYTES + 7, 1, true, "cut.tvx: offset 71: a reserved byte is not zero"},
    };
    for (const Crafted& c : crafted) {
        std::vector<uint8_t> changed = file;
        changed[c.at] = c.value;
        if (c.chunk) {
            put32(&changed[FILE_HEADER_BYTES + 36], crc32Of(&changed[FILE_HEADER_BYTES], 36));
        } else {
            put32(&changed[60], crc32Of(changed.data(), 60));
        }
        countWholeChunks(changed, &last, &error);
        EXPECT_EQ(c.error, error);
    }
    // Control chunks came with version 2: in a version 1 file, kind 8 is unknown too.
    std::vector<uint8_t> old = file;
    put16(&old[8], 1);
    put32(&old[60], crc32Of(old.data(), 60));
    old[FILE_HEADER_BYTES + 4] = 8;
    put32(&old[FILE_HEADER_BYTES + 36], crc32Of(&old[FILE_HEADER_BYTES], 36));
    countWholeChunks(old, &last, &error);
    EXPECT_EQ("cut.tvx: offset 68: unknown chunk kind 8 in a version 1 recording", error);

    // A compressed chunk that inflates to fewer bytes than it declares, and a raw one whose
    // two sizes differ: the second chunk (a skeleton frame at offset 124, compressed)
    // declared one byte larger.
    std::vector<uint8_t> sizes = file;
    uint8_t* second = &sizes[FILE_HEADER_BYTES + CHUNK_HEADER_BYTES + 16 + CHUNK_TRAILER_BYTES];
    put32(second + 28, get32(second + 28) + 1);
    put32(second + 36, crc32Of(second, 36));
    countWholeChunks(sizes, &last, &error);
    EXPECT_EQ("cut.tvx: offset 164: the payload does not decompress to its 301 bytes", error);
    second[5] = static_cast<uint8_t>(Encoding::raw);
    put32(second + 36, crc32Of(second, 36));
    countWholeChunks(sizes, &last, &error);
    EXPECT_EQ("cut.tvx: offset 152: a raw payload whose two sizes differ", error);

    countWholeChunks({'T', 'V', 'X'}, &last, &error);
    EXPECT_EQ("cut.tvx: offset 0: too short for a recording's header (3 bytes)", error);
}

// Each kind's payload is bounded by what its stream can hand out, before anything is allocated
// or inflated: a chunk header (checksum mended) that claims one byte more is refused there.
TEST(Recording, EachKindIsBoundedByWhatItsStreamHolds) {
    const std::vector<uint8_t> file = written(smallSession());
    struct Case {
        Kind kind;
        uint32_t most;  // worked out by hand
    };
    const Case cases[] = {
        {Kind::depthFrame, 48 + 640 * 480 * 4},
        {Kind::colorFrame, 48 + 640 * 480 * 4},
        {Kind::mapping, 640 * 480 * 8},
        {Kind::skeletonFetched, 2664},
        {Kind::skeletonSmoothed, 2664},
        {Kind::status, 16},
        {Kind::index, 16 << 20},
    };
    for (const Case& c : cases) {
        for (const uint32_t decoded : {c.most, c.most + 1}) {
            SCOPED_TRACE(std::string(kindName(c.kind)) + " of " + std::to_string(decoded));
            std::vector<uint8_t> crafted = file;
            uint8_t* chunk = &crafted[FILE_HEADER_BYTES];
            chunk[4] = static_cast<uint8_t>(c.kind);
            chunk[5] = static_cast<uint8_t>(Encoding::zlib);
            put32(chunk + 28, decoded);
            put32(chunk + 36, crc32Of(chunk, 36));
            RecordingReader::Next last;
            std::string error;
            countWholeChunks(crafted, &last, &error);
            EXPECT_EQ(RecordingReader::Next::error, last);
            EXPECT_EQ(decoded > c.most, error.find("over the limit") != std::string::npos) << error;
        }
    }
}

// The index rewritten with its checksums: each entry must name the chunk at its offset, by
// kind and frame, one per chunk before it, in order.
TEST(Recording, AnIndexThatDoesNotListTheChunksIsRefused) {
    const std::vector<Item> items = smallSession();
    const std::vector<uint8_t> file = written(items);
    const size_t indexAt = static_cast<size_t>(get64(&file[file.size() - TRAILER_BYTES + 4]));
    const std::vector<uint8_t> entries(file.begin() + indexAt + CHUNK_HEADER_BYTES,
                                       file.end() - TRAILER_BYTES - CHUNK_TRAILER_BYTES);
    ASSERT_EQ(items.size() * INDEX_ENTRY_BYTES, entries.size());
    // The file with another index payload, its chunk's sizes and checksums mended.
    const auto withIndex = [&](const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> out(file.begin(), file.begin() + indexAt + CHUNK_HEADER_BYTES);
        uint8_t* header = &out[indexAt];
        put32(header + 28, static_cast<uint32_t>(payload.size()));
        put32(header + 32, static_cast<uint32_t>(payload.size()));
        put32(header + 36, crc32Of(header, 36));
        out.insert(out.end(), payload.begin(), payload.end());
        uint8_t crc[CHUNK_TRAILER_BYTES];
        put32(crc, crc32Of(payload.data(), payload.size()));
        out.insert(out.end(), crc, crc + sizeof crc);
        out.insert(out.end(), file.end() - TRAILER_BYTES, file.end());
        return out;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        bool accepted;
    };
    std::vector<Case> cases = {{"as written", entries, true},
                               {"empty", {}, false},
                               {"the last entry missing",
                                std::vector<uint8_t>(entries.begin(), entries.end() - 16), false},
                               {"an entry twice", entries, false},
                               {"offsets 1 and 65", entries, false},
                               {"kinds 9 and 200", entries, false},
                               {"another frame", entries, false},
                               {"two entries swapped", entries, false}};
    cases[3].payload.insert(cases[3].payload.end(), entries.end() - 16, entries.end());
    put64(&cases[4].payload[0], 1);
    put64(&cases[4].payload[16], 65);
    cases[5].payload[8] = 9;
    cases[5].payload[24] = 200;
    put32(&cases[6].payload[12], 2);
    std::swap_ranges(cases[7].payload.begin(), cases[7].payload.begin() + 16,
                     cases[7].payload.begin() + 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReader::Next last;
        std::string error;
        EXPECT_EQ(items.size(), countWholeChunks(withIndex(c.payload), &last, &error));
        if (c.accepted) {
            EXPECT_EQ(RecordingReader::Next::end, last) << error;
        } else {
            EXPECT_EQ(RecordingReader::Next::error, last);
            EXPECT_EQ("cut.tvx: offset " + std::to_string(indexAt) +
                          ": the index does not list the " + std::to_string(items.size()) +
                          " chunks before it",
                      error);
        }
    }
}

// A disk that fills: the writer stops, and what reached the disk reads up to its last whole
// chunk.
TEST(Recording, AFullDiskLeavesAReadableFile) {
    const std::vector<Item> items = smallSession();
    const std::vector<size_t> ends = chunkEnds(items);
    MemorySink sink;
    sink.limit_ = static_cast<long long>(ends[1]) + 10;
    RecordingWriter writer(sink);
    FileHeader header;
    header.bits = 32;
    EXPECT_TRUE(writer.begin(header));
    std::vector<bool> added;
    for (const Item& item : items) {
        added.push_back(writer.add(item.kind, item.frameNumber, item.timeStamp, item.arrival,
                                   item.payload.data(), item.payload.size()));
    }
    EXPECT_EQ((std::vector<bool>{true, true, false}), added);
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(writer.finish());
    RecordingReader::Next last;
    std::string error;
    EXPECT_EQ(2u, countWholeChunks(sink.bytes_, &last, &error));
    EXPECT_EQ(RecordingReader::Next::end, last) << error;
}

// The checksum against zlib's own, byte by byte: lengths about each of the fast path's steps
// (a 16-byte lane, the 64-byte block, its 256-byte threshold), at every alignment, continued
// from a previous checksum, and over a megabyte.
TEST(RecordingChecksum, IsZlibsCrc32ForAnyLengthAndAlignment) {
    std::vector<uint8_t> bytes(1 << 20);
    uint32_t state = 12345;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = static_cast<uint8_t>(state >> 23);
    }
    const size_t lengths[] = {0, 1, 15, 16, 63, 64, 65, 255, 256, 257, 271, 272, 319, 320,
                              321, 1000, 4096, 65537, bytes.size() - 16};
    for (const size_t length : lengths) {
        for (size_t offset = 0; offset < 16; ++offset) {
            const uint8_t* at = bytes.data() + offset;
            EXPECT_EQ(crc32(0, at, static_cast<uInt>(length)), crc32Of(at, length))
                << length << " bytes at " << offset;
            EXPECT_EQ(crc32(0xDEADBEEF, at, static_cast<uInt>(length)),
                      crc32Continued(0xDEADBEEF, at, length))
                << length << " bytes at " << offset << ", continued";
        }
    }
}

TEST(RecordingFilters, UndoEachOtherExactly) {
    std::vector<uint8_t> depth(IMAGE_RECORD_BYTES + 2 * 1000 + 1);  // an odd byte at the end
    for (size_t i = 0; i < depth.size(); ++i)
        depth[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
    std::vector<uint8_t> copy = depth;
    depthToDeltas(copy);
    EXPECT_TRUE(std::equal(depth.begin(), depth.begin() + IMAGE_RECORD_BYTES, copy.begin()))
        << "the record is left as it is";
    EXPECT_EQ(uint16_t(get16(&depth[IMAGE_RECORD_BYTES + 2]) - get16(&depth[IMAGE_RECORD_BYTES])),
              get16(&copy[IMAGE_RECORD_BYTES + 2]));
    deltasToDepth(copy);
    EXPECT_EQ(depth, copy);

    std::vector<uint8_t> mapping(8 * 1300);
    for (size_t i = 0; i < mapping.size(); ++i)
        mapping[i] = static_cast<uint8_t>(i * 11);
    copy = mapping;
    mappingToOffsets(copy);
    // Each pair's offsets are the pair less its pixel's (x, y): two whole rows, then a row the
    // payload ends inside.
    const struct {
        size_t pixel;
        uint32_t x, y;
    } pixels[] = {{0, 0, 0}, {639, 639, 0}, {641, 1, 1}, {1279, 639, 1}, {1280, 0, 2},
                  {1299, 19, 2}};
    for (const auto& p : pixels) {
        EXPECT_EQ(get32(&mapping[8 * p.pixel]) - p.x, get32(&copy[8 * p.pixel])) << p.pixel;
        EXPECT_EQ(get32(&mapping[8 * p.pixel + 4]) - p.y, get32(&copy[8 * p.pixel + 4]))
            << p.pixel;
    }
    offsetsToMapping(copy);
    EXPECT_EQ(mapping, copy);
}

}  // namespace
}  // namespace torvexa::recording

// The recording file format (docs/recording-format.md): what a session's runtime handed to the
// library, in chunks that each carry their own checksum. Shared by the writer, the reader,
// the recording runtime, the simulated sensor's playback and the tools; every build reads
// every other build's files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KinectRuntime.h"

namespace torvexa::recording {

// Version 2 adds control chunks (the companion's calls beyond the library's); a reader takes
// version 1 files as they were.
constexpr uint16_t FORMAT_VERSION = 2;
constexpr uint16_t OLDEST_FORMAT_VERSION = 1;
// What each part of a file starts with.
constexpr uint8_t FILE_MAGIC[8] = {'T', 'V', 'X', 'R', 'E', 'C', '\r', '\n'};
constexpr uint8_t CHUNK_MAGIC[4] = {'T', 'V', 'X', 'C'};
constexpr uint8_t TRAILER_MAGIC[4] = {'T', 'V', 'X', 'I'};
constexpr size_t FILE_HEADER_BYTES = 64;
constexpr size_t CHUNK_HEADER_BYTES = 40;
constexpr size_t CHUNK_TRAILER_BYTES = 4;  // the payload's CRC-32
constexpr size_t TRAILER_BYTES = 16;
constexpr size_t INDEX_ENTRY_BYTES = 16;
// The most any chunk holds (an index of 1,048,576 entries); the writer's index stops there.
constexpr uint32_t MAX_PAYLOAD_BYTES = 16u << 20;
// The most one stream hands out: a 640 x 480 frame at 4 bytes a pixel (colour; depth has 2),
// and a depth frame's mapping, two 32-bit colour coordinates a pixel.
constexpr uint32_t MAX_IMAGE_BYTES =
    runtime::RESOLUTION_640x480_WIDTH * runtime::RESOLUTION_640x480_HEIGHT * 4;
constexpr uint32_t MAX_MAPPING_BYTES =
    runtime::RESOLUTION_640x480_WIDTH * runtime::RESOLUTION_640x480_HEIGHT * 8;

enum class Kind : uint8_t {
    depthFrame = 1,
    colorFrame = 2,
    skeletonFetched = 3,
    skeletonSmoothed = 4,
    mapping = 5,
    status = 6,
    index = 7,
    control = 8,  // from format version 2
};
constexpr uint8_t KIND_COUNT = 9;  // kinds are 1 to KIND_COUNT - 1

enum class Encoding : uint8_t { raw = 0, zlib = 1, depthDeltas = 2, mappingOffsets = 3 };

// The 48 bytes before an image frame's locked bytes.
struct ImageRecord {
    int32_t fetchStatus = 0;
    int32_t lockStatus = 0;
    int32_t pitch = 0;
    int32_t size = 0;
    int32_t imageType = 0;
    int32_t resolution = 0;
    uint32_t frameFlags = 0;
    int32_t viewArea[3] = {0, 0, 0};
    uint32_t lockedBytes = 0;
};
constexpr size_t IMAGE_RECORD_BYTES = 48;
void putImageRecord(const ImageRecord& record, uint8_t* out);
ImageRecord imageRecordAt(const uint8_t* bytes);

// The calls a status chunk names.
enum class Call : uint32_t {
    getSensorCount = 1,
    createSensorByIndex = 2,
    getStatus = 3,
    initialize = 4,
    openImageStream = 5,
    enableSkeletonTracking = 6,
    getNextImageFrame = 7,  // recorded when it hands out no frame
    getNextSkeletonFrame = 8,
    mapDepthToColorCoordinates = 9,
    smoothSkeletonFrame = 10,
    // The companion's calls beyond the library's, in control chunks.
    setTiltAngle = 11,
    getTiltAngle = 12,
    setStreamFrameFlags = 13,
    skeletonTrackingFlags = 14,  // enableSkeletonTracking called again with other flags
    accelerometerReading = 15,
    reopenImageStream = 16,  // the camera stream opened again with another image type
};

// A status chunk's 16 bytes: the call, its status, the sensor's index (-1 for the runtime's
// own functions) and the image stream the call was about (Kind::depthFrame or colorFrame as
// a number, 0 for none).
struct StatusRecord {
    uint32_t call = 0;
    int32_t status = 0;
    int32_t sensorIndex = -1;
    uint32_t stream = 0;
};
constexpr size_t STATUS_RECORD_BYTES = 16;
void putStatusRecord(const StatusRecord& record, uint8_t* out);
StatusRecord statusRecordAt(const uint8_t* bytes);
// The payload of the status chunk of a call (stream Kind{0} for a call about no stream).
std::array<uint8_t, STATUS_RECORD_BYTES> statusPayload(Call call, int32_t status,
                                                       int32_t sensorIndex, Kind stream);

// A control chunk's 32 bytes: the call, its status, the sensor's index, the image stream (as
// a status chunk names them), then four 32-bit values: what was asked or read (an angle in
// degrees, frame flags, skeleton tracking flags; the accelerometer's x, y, z, w as floats).
struct ControlRecord {
    uint32_t call = 0;
    int32_t status = 0;
    int32_t sensorIndex = -1;
    uint32_t stream = 0;
    uint32_t values[4] = {0, 0, 0, 0};
};
constexpr size_t CONTROL_RECORD_BYTES = 32;
std::array<uint8_t, CONTROL_RECORD_BYTES> controlPayload(const ControlRecord& record);
ControlRecord controlRecordAt(const uint8_t* bytes);

struct FileHeader {
    uint16_t version = FORMAT_VERSION;
    uint8_t bits = 0;                // 32 or 64
    uint64_t startMicroseconds = 0;  // since 1970-01-01 UTC
    uint16_t runtimeVersion[4] = {0, 0, 0, 0};
};

struct Chunk {
    Kind kind = Kind::status;
    Encoding encoding = Encoding::raw;
    uint32_t frameNumber = 0;
    int64_t timeStamp = 0;
    uint64_t arrival = 0;  // microseconds since the start time
    uint64_t offset = 0;   // of the chunk in its file
    uint32_t storedBytes = 0;
    std::vector<uint8_t> payload;  // decoded
};

const char* kindName(Kind kind);

// The largest payload a chunk of this kind can have (an image's record and frame, a mapping, a
// skeleton frame, a status, an index), and the most zlib can store it in: the reader refuses
// anything larger before it allocates or inflates, so a small file cannot cost much memory.
uint32_t maxPayloadBytes(Kind kind);
uint32_t maxStoredBytes(Kind kind);

// Little-endian fields, whatever the machine.
inline void put16(uint8_t* out, uint16_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put64(uint8_t* out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t get16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | in[1] << 8); }
inline uint32_t get32(const uint8_t* in) {
    return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}
inline uint64_t get64(const uint8_t* in) {
    return uint64_t{get32(in)} | uint64_t{get32(in + 4)} << 32;
}

uint32_t crc32Of(const uint8_t* bytes, size_t count);
// The CRC-32 of what `crc` was the CRC-32 of, followed by these bytes (0 for none before).
uint32_t crc32Continued(uint32_t crc, const uint8_t* bytes, size_t count);

// The filters that make frames compress: depth words as differences, mapping pairs as
// offsets from their own pixel. Each undoes the other's work exactly.
void depthToDeltas(std::vector<uint8_t>& payload);  // past the image record
void deltasToDepth(std::vector<uint8_t>& payload);
void mappingToOffsets(std::vector<uint8_t>& payload);
void offsetsToMapping(std::vector<uint8_t>& payload);

}  // namespace torvexa::recording

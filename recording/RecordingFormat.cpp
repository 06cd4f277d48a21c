/*
 * Converts between the recording format's records and their little-endian bytes, names and bounds
 * each kind of chunk, and applies the reversible filters that make frames compress better. The
 * record functions work on fixed byte positions, so each put function and its reading counterpart
 * must keep the same layout. The filters change a payload in place and keep its size: depth words
 * become differences from the word before, mapping pairs become offsets from their own pixel. The
 * inverse filter has to run once, on the decompressed payload, to give back the original bytes.
 */
#include "RecordingFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace torvexa::recording {

namespace {

constexpr int32_t WIDTH = runtime::RESOLUTION_640x480_WIDTH;

}  // namespace

void putImageRecord(const ImageRecord& record, uint8_t* out) {
    // Eleven fields and a zero that fills the record up to its 48 bytes; the order here is the
    // order in the file. Signed values are stored as their two's complement bits.
    const uint32_t fields[12] = {static_cast<uint32_t>(record.fetchStatus),
                                 static_cast<uint32_t>(record.lockStatus),
                                 static_cast<uint32_t>(record.pitch),
                                 static_cast<uint32_t>(record.size),
                                 static_cast<uint32_t>(record.imageType),
                                 static_cast<uint32_t>(record.resolution),
                                 record.frameFlags,
                                 static_cast<uint32_t>(record.viewArea[0]),
                                 static_cast<uint32_t>(record.viewArea[1]),
                                 static_cast<uint32_t>(record.viewArea[2]),
                                 record.lockedBytes,
                                 0};
    for (int i = 0; i < 12; ++i)
        put32(out + 4 * i, fields[i]);
}

// Needs at least 44 readable bytes: the last four of the 48 are padding and are not looked at.
ImageRecord imageRecordAt(const uint8_t* bytes) {
    ImageRecord record;
    record.fetchStatus = static_cast<int32_t>(get32(bytes));
    record.lockStatus = static_cast<int32_t>(get32(bytes + 4));
    record.pitch = static_cast<int32_t>(get32(bytes + 8));
    record.size = static_cast<int32_t>(get32(bytes + 12));
    record.imageType = static_cast<int32_t>(get32(bytes + 16));
    record.resolution = static_cast<int32_t>(get32(bytes + 20));
    record.frameFlags = get32(bytes + 24);
    for (int i = 0; i < 3; ++i)
        record.viewArea[i] = static_cast<int32_t>(get32(bytes + 28 + 4 * i));
    record.lockedBytes = get32(bytes + 40);
    return record;
}

void putStatusRecord(const StatusRecord& record, uint8_t* out) {
    put32(out, record.call);
    put32(out + 4, static_cast<uint32_t>(record.status));
    put32(out + 8, static_cast<uint32_t>(record.sensorIndex));
    put32(out + 12, record.stream);
}

std::array<uint8_t, STATUS_RECORD_BYTES> statusPayload(Call call, int32_t status,
                                                       int32_t sensorIndex, Kind stream) {
    StatusRecord record;
    record.call = static_cast<uint32_t>(call);
    record.status = status;
    record.sensorIndex = sensorIndex;
    record.stream = static_cast<uint32_t>(stream);
    std::array<uint8_t, STATUS_RECORD_BYTES> payload;
    putStatusRecord(record, payload.data());
    return payload;
}

// A control record is a status record followed by its four values.
std::array<uint8_t, CONTROL_RECORD_BYTES> controlPayload(const ControlRecord& record) {
    std::array<uint8_t, CONTROL_RECORD_BYTES> payload;
    // The first 16 bytes are laid out by the status writer, so both kinds of chunk share one
    // layout there and the values start at byte 16.
    putStatusRecord(StatusRecord{record.call, record.status, record.sensorIndex, record.stream},
                    payload.data());
    for (int i = 0; i < 4; ++i)
        put32(payload.data() + 16 + 4 * i, record.values[i]);
    return payload;
}

ControlRecord controlRecordAt(const uint8_t* bytes) {
    // Reads the shared first 16 bytes as a status record, the mirror of controlPayload.
    const StatusRecord status = statusRecordAt(bytes);
    ControlRecord record;
    record.call = status.call;
    record.status = status.status;
    record.sensorIndex = status.sensorIndex;
    record.stream = status.stream;
    for (int i = 0; i < 4; ++i)
        record.values[i] = get32(bytes + 16 + 4 * i);
    return record;
}

StatusRecord statusRecordAt(const uint8_t* bytes) {
    StatusRecord record;
    record.call = get32(bytes);
    record.status = static_cast<int32_t>(get32(bytes + 4));
    record.sensorIndex = static_cast<int32_t>(get32(bytes + 8));
    record.stream = get32(bytes + 12);
    return record;
}

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::depthFrame:
            return "depth";
        case Kind::colorFrame:
            return "colour";
        case Kind::skeletonFetched:
            return "skeleton";
        case Kind::skeletonSmoothed:
            return "smoothed skeleton";
        case Kind::mapping:
            return "mapping";
        case Kind::status:
            return "status";
        case Kind::index:
            return "index";
        case Kind::control:
            return "control";
    }
    // Reached by a number that is no enumerator, such as Kind{0}, which status records use for no
    // stream.
    return "unknown";
}

uint32_t maxPayloadBytes(Kind kind) {
    switch (kind) {
        case Kind::depthFrame:
        case Kind::colorFrame:
            // The record and the largest frame: 48 + 640 x 480 x 4 = 1,228,848 bytes. Depth frames
            // get the same bound although their pixels need half of it.
            return IMAGE_RECORD_BYTES + MAX_IMAGE_BYTES;
        case Kind::mapping:
            return MAX_MAPPING_BYTES;
        case Kind::skeletonFetched:
        case Kind::skeletonSmoothed:
            return sizeof(runtime::SkeletonFrame);
        case Kind::status:
            return STATUS_RECORD_BYTES;
        case Kind::control:
            return CONTROL_RECORD_BYTES;
        case Kind::index:
            return MAX_PAYLOAD_BYTES;
    }
    // A kind without a case may hold nothing, so any payload is over its limit.
    return 0;
}

uint32_t maxStoredBytes(Kind kind) {
    // zlib can make data that does not compress slightly larger, so this bound lies above the
    // decoded one; a limit equal to maxPayloadBytes would refuse such chunks.
    return static_cast<uint32_t>(compressBound(maxPayloadBytes(kind)));
}

uint32_t crc32Of(const uint8_t* bytes, size_t count) { return crc32Continued(0, bytes, count); }


// Each word is replaced by its difference from the word before, modulo 65,536, starting from 0:
// 1000, 1003, 1001 become 1000, 3, 65534. The differences run on across row ends. A payload no
// longer than the image record is left alone, and so is an odd last byte.
void depthToDeltas(std::vector<uint8_t>& payload) {
    uint16_t previous = 0;
    for (size_t at = IMAGE_RECORD_BYTES; at + 2 <= payload.size(); at += 2) {
        const uint16_t word = get16(&payload[at]);
        put16(&payload[at], static_cast<uint16_t>(word - previous));
        // Keeps the original word, not the difference just stored: the next difference is taken
        // from it.
        previous = word;
    }
}

// A running sum restores the words: 1000, 3, 65534 give 1000, 1003 and, after wrapping, 1001.
void deltasToDepth(std::vector<uint8_t>& payload) {
    uint16_t previous = 0;
    for (size_t at = IMAGE_RECORD_BYTES; at + 2 <= payload.size(); at += 2) {
        previous = static_cast<uint16_t>(previous + get16(&payload[at]));
        put16(&payload[at], previous);
    }
}

namespace {

// Adds (direction 1) or takes away (direction -1) the position (column, row) to each of a row's
// `count` pairs. The file's little-endian words are the machine's own on every build (x86 and
// x86-64), so they are read as they lie; with the row's length a constant the compiler makes
// vector code of it.
template <size_t count>
void movePairsOfRow(uint8_t* row, uint32_t y, int32_t direction) {
    for (size_t column = 0; column < count; ++column) {
        // The copies through memcpy allow a row at any alignment, which a cast to a uint32_t
        // pointer would not.
        uint32_t x, rowY;
        std::memcpy(&x, row + 8 * column, 4);
        std::memcpy(&rowY, row + 8 * column + 4, 4);
        // A negative step turns into a large unsigned number whose addition wraps round to the
        // subtraction wanted. The same wrapping makes the two directions exact inverses for every
        // 32-bit value.
        x += static_cast<uint32_t>(direction * static_cast<int32_t>(column));
        rowY += y;
        std::memcpy(row + 8 * column, &x, 4);
        std::memcpy(row + 8 * column + 4, &rowY, 4);
    }
}

// Adds (direction 1) or takes away (direction -1) each pair's own pixel position, row by row
// (no division per pixel: this runs over every mapping a playback serves).
void movePairs(std::vector<uint8_t>& payload, int32_t direction) {
    // A pair is two 32-bit words; bytes left over after the last whole pair stay as they are.
    const size_t pairs = payload.size() / 8;
    size_t first = 0;
    int32_t row = 0;
    for (; first + WIDTH <= pairs; first += WIDTH, ++row) {
        // The row number is already multiplied by the direction here, while the column gets its
        // sign inside movePairsOfRow.
        movePairsOfRow<WIDTH>(&payload[8 * first], static_cast<uint32_t>(direction * row),
                              direction);
    }
    // A payload that ends inside a row: the pairs it has.
    for (int32_t column = 0; first < pairs; ++first, ++column) {
        // With 650 pairs, the loop above moves the first 640 as row 0, and this one moves the last
        // 10 as columns 0 to 9 of row 1.
        uint8_t* at = &payload[8 * first];
        put32(at, get32(at) + static_cast<uint32_t>(direction * column));
        put32(at + 4, get32(at + 4) + static_cast<uint32_t>(direction * row));
    }
}

}  // namespace

// For example, the pixel at column 10, row 2 that maps to (14, 3) is stored as (4, 1);
// offsetsToMapping adds (10, 2) back.
void mappingToOffsets(std::vector<uint8_t>& payload) { movePairs(payload, -1); }

void offsetsToMapping(std::vector<uint8_t>& payload) { movePairs(payload, 1); }

}  // namespace torvexa::recording

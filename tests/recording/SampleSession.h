// A small session made the same way on every build, so that the recording it gives can be
// compared byte for byte with the one committed in data/sample.tvx (written by the host
// build): every build must write that file exactly and read it back.
#pragma once

#include <cstdint>
#include <vector>

#include "MemorySink.h"
#include "RecordingWriter.h"

namespace torvexa::recording::sample {

struct Item {
    Kind kind;
    uint32_t frameNumber;
    int64_t timeStamp;
    uint64_t arrival;
    std::vector<uint8_t> payload;
};

inline std::vector<Item> items() {
    constexpr int32_t PIXELS = 640 * 8;  // eight rows keep the file small
    std::vector<uint8_t> depth(IMAGE_RECORD_BYTES + 2 * PIXELS);
    ImageRecord record;
    record.pitch = 1280;
    record.size = 2 * PIXELS;
    record.resolution = 2;
    record.lockedBytes = 2 * PIXELS;
    putImageRecord(record, depth.data());
    for (int32_t i = 0; i < PIXELS; ++i) {
        const uint32_t millimetres = 2000 + (i % 640) / 4;
        put16(&depth[IMAGE_RECORD_BYTES + 2 * i],
              static_cast<uint16_t>(millimetres << 3 | ((i % 640) > 300 ? 1 : 0)));
    }
    std::vector<uint8_t> mapping(8 * PIXELS);
    for (int32_t i = 0; i < PIXELS; ++i) {
        put32(&mapping[8 * i], static_cast<uint32_t>(i % 640 - 6));
        put32(&mapping[8 * i + 4], static_cast<uint32_t>(i / 640 + 1));
    }
    std::vector<uint8_t> skeleton(2664);
    for (size_t i = 0; i < skeleton.size(); ++i)
        skeleton[i] = static_cast<uint8_t>(i % 13 == 0 ? i : 0);
    const auto failedFetch = statusPayload(Call::getNextImageFrame,
                                           static_cast<int32_t>(0x83010001u), 0, Kind::colorFrame);
    const std::vector<uint8_t> status(failedFetch.begin(), failedFetch.end());
    return {{Kind::depthFrame, 1, 33, 1000, depth},
            {Kind::mapping, 1, 33, 1400, mapping},
            {Kind::skeletonFetched, 1, 33, 1500, skeleton},
            {Kind::skeletonSmoothed, 1, 33, 1600, skeleton},
            {Kind::status, 0, 0, 1700, status}};
}

inline FileHeader header() {
    FileHeader header;
    header.bits = 64;  // as the host build that wrote the committed file
    header.startMicroseconds = 1766534400000000ull;
    return header;
}

inline std::vector<uint8_t> written() {
    MemorySink sink;
    RecordingWriter writer(sink);
    writer.begin(header());
    for (const Item& item : items()) {
        writer.add(item.kind, item.frameNumber, item.timeStamp, item.arrival, item.payload.data(),
                   item.payload.size());
    }
    writer.finish();
    return sink.bytes_;
}

}  // namespace torvexa::recording::sample

// A recording of depth frames with the given numbers, for the tool's tests: each frame its
// record alone (a lock that handed out no bytes), 33 ms after the one before.
//
//   make-recording [--start MICROSECONDS] OUT NUMBER...
//
// --start sets the header's start time (microseconds since 1970; 0, unknown, without it).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RecordingFormat.h"
#include "RecordingWriter.h"

int main(int argc, char** argv) {
    using namespace torvexa::recording;
    FileHeader header;
    header.bits = 64;
    if (argc > 2 && std::string(argv[1]) == "--start") {
        header.startMicroseconds = std::strtoull(argv[2], nullptr, 10);
        argv += 2;
        argc -= 2;
    }
    if (argc < 3) {
        std::fputs("usage: make-recording [--start MICROSECONDS] OUT NUMBER...\n", stderr);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 2;
    }
    FileSink sink(file);
    RecordingWriter writer(sink);
    writer.begin(header);
    ImageRecord record;
    record.pitch = 1280;
    record.resolution = 2;
    uint8_t payload[IMAGE_RECORD_BYTES];
    putImageRecord(record, payload);
    for (int i = 2; i < argc; ++i) {
        const auto number = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
        writer.add(Kind::depthFrame, number, 33 * number, 33333u * (i - 2), payload,
                   sizeof payload);
    }
    writer.finish();
    const bool closed = std::fclose(file) == 0;
    return writer.failed() || !closed ? 1 : 0;
}

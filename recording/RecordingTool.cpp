// torvexa-recording: what a recording holds, and whether it is intact.
//
//   torvexa-recording info FILE     duration, frames per stream, gaps, size against raw
//   torvexa-recording verify FILE   every checksum; the first problem and where it is
//
// Exit status: 0 when the whole file reads; 1 when it is damaged or cut off (info still
// describes what reads); 2 for a bad command line or a file that is not a recording.
#include <cstdio>
#include <map>
#include <string>

#include "RecordingReader.h"

namespace {

using namespace torvexa::recording;

struct Stream {
    uint64_t frames = 0;
    uint64_t gaps = 0;  // frames missing between two recorded ones
    uint32_t lastFrame = 0;
};

int usage() {
    std::fputs("usage: torvexa-recording info FILE\n       torvexa-recording verify FILE\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usage();
    const std::string command = argv[1];
    const std::string path = argv[2];
    if (command != "info" && command != "verify") return usage();
    FileSource file(path);
    if (!file.error().empty()) {
        std::fprintf(stderr, "%s\n", file.error().c_str());
        return 2;
    }
    RecordingReader reader(file, path);
    if (!reader.open()) {
        std::fprintf(stderr, "%s\n", reader.error().c_str());
        return 2;
    }
    std::map<Kind, Stream> streams;
    uint64_t chunks = 0, raw = 0, first = UINT64_MAX, last = 0;
    Chunk chunk;
    RecordingReader::Next result;
    while ((result = reader.next(chunk)) == RecordingReader::Next::chunk) {
        ++chunks;
        raw += chunk.payload.size();
        if (chunk.arrival < first) first = chunk.arrival;
        if (chunk.arrival > last) last = chunk.arrival;
        Stream& stream = streams[chunk.kind];
        if (chunk.kind != Kind::status) {
            if (stream.frames > 0 && chunk.frameNumber > stream.lastFrame + 1) {
                stream.gaps += chunk.frameNumber - stream.lastFrame - 1;
            }
            stream.lastFrame = chunk.frameNumber;
        }
        ++stream.frames;
    }
    const bool whole = result == RecordingReader::Next::end;
    if (command == "verify") {
        if (whole) {
            std::printf("%s: %llu chunks, every checksum right%s\n", path.c_str(),
                        static_cast<unsigned long long>(chunks),
                        reader.hadIndex() ? ", index and trailer right"
                                          : ", no index (cut off at a chunk's end)");
            return 0;
        }
        std::printf("%s\n%llu whole chunks before it\n", reader.error().c_str(),
                    static_cast<unsigned long long>(chunks));
        return 1;
    }
    const FileHeader& header = reader.header();
    std::printf("%s: recorded by a %d-bit process", path.c_str(), header.bits);
    if (header.runtimeVersion[0] != 0) {
        std::printf(", runtime %u.%u.%u.%u", header.runtimeVersion[0], header.runtimeVersion[1],
                    header.runtimeVersion[2], header.runtimeVersion[3]);
    }
    std::printf("\nduration: %.2f s\n", chunks == 0 ? 0.0 : (last - first) / 1e6);
    for (const auto& [kind, stream] : streams) {
        std::printf("%s: %llu", kindName(kind), static_cast<unsigned long long>(stream.frames));
        if (kind != Kind::status) {
            std::printf(", %llu missing", static_cast<unsigned long long>(stream.gaps));
        }
        std::printf("\n");
    }
    const uint64_t size = file.size();
    std::printf("size: %llu bytes, %.1f %% of the %llu bytes raw\n",
                static_cast<unsigned long long>(size), raw == 0 ? 0.0 : 100.0 * size / raw,
                static_cast<unsigned long long>(raw));
    if (!whole) std::printf("damaged: %s\n", reader.error().c_str());
    return whole ? 0 : 1;
}

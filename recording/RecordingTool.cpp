// torvexa-recording: what a recording holds, and whether it is intact.
//
//   torvexa-recording info FILE     duration, frames per stream, gaps, size against raw
//   torvexa-recording verify FILE   every checksum; the first problem and where it is
//   torvexa-recording compact FILE OUT
//                                   the same recording, compressed as hard as it goes (a
//                                   recording made live stores its colour frames as they
//                                   are): smaller, to keep or to share
//
// Exit status: 0 when the whole file reads; 1 when it is damaged or cut off (info still
// describes what reads, compact writes what reads); 2 for a bad command line or a file that
// is not a recording, or an output that cannot be written.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Files.h"
#include "Process.h"
#include "RecordingReader.h"
#include "RecordingWriter.h"

namespace {

using namespace torvexa::recording;

struct Stream {
    uint64_t frames = 0;
    uint64_t gaps = 0;  // frames missing between two recorded ones
    uint32_t lastFrame = 0;
};

int usage() {
    std::fputs(
        "usage: torvexa-recording info FILE\n       torvexa-recording verify FILE\n"
        "       torvexa-recording compact FILE OUT\n",
        stderr);
    return 2;
}

int compact(RecordingReader& reader, const std::string& in, const std::string& out) {
    // Written beside the output and put in its place only when whole: an output that exists
    // stays as it was when writing fails, and an output that is the input (by another name
    // too) is refused, since it would be emptied before it is read.
    if (torvexa::os::sameFile(in, out)) {
        std::fprintf(stderr, "%s: is the recording being compacted\n", out.c_str());
        return 2;
    }
    const std::string partial = out + ".partial";
    std::FILE* file = torvexa::os::openFile(partial, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot be written\n", out.c_str());
        return 2;
    }
    FileSink sink(file);
    RecordingWriter writer(sink, Compression::compact);
    writer.begin(reader.header());
    Chunk chunk;
    RecordingReader::Next result;
    uint64_t chunks = 0;
    while ((result = reader.next(chunk)) == RecordingReader::Next::chunk) {
        writer.add(chunk.kind, chunk.frameNumber, chunk.timeStamp, chunk.arrival,
                   chunk.payload.data(), chunk.payload.size());
        ++chunks;
    }
    writer.finish();
    const bool closed = std::fclose(file) == 0;
    if (writer.failed() || !closed || !torvexa::os::replaceFile(partial, out)) {
        torvexa::os::removeFile(partial);
        std::fprintf(stderr, "%s: writing failed\n", out.c_str());
        return 2;
    }
    std::printf("%s: %llu chunks, %llu bytes (%s: %llu)\n", out.c_str(),
                static_cast<unsigned long long>(chunks),
                static_cast<unsigned long long>(writer.bytesWritten()), in.c_str(),
                static_cast<unsigned long long>(reader.offset()));
    if (result == RecordingReader::Next::error) {
        std::fprintf(stderr, "%s\nthe chunks before it are written\n", reader.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // UTF-8 on every system, so that a recording in any folder a user has can be named.
    const std::vector<std::string> arguments = torvexa::os::programArguments(argc, argv);
    if (arguments.size() < 3) return usage();
    const std::string command = arguments[1];
    const std::string path = arguments[2];
    if (!(arguments.size() == 3 && (command == "info" || command == "verify")) &&
        !(arguments.size() == 4 && command == "compact")) {
        return usage();
    }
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
    if (command == "compact") return compact(reader, path, arguments[3]);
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
    // Of a damaged file, the part that reads is set against what it holds.
    const uint64_t size = whole ? file.size() : reader.offset();
    std::printf("size: %llu bytes", static_cast<unsigned long long>(size));
    if (!whole) std::printf(" that read, of %llu", static_cast<unsigned long long>(file.size()));
    if (raw > 0) {
        std::printf(", %.1f %% of the %llu bytes raw", 100.0 * size / raw,
                    static_cast<unsigned long long>(raw));
    }
    std::printf("\n");
    if (!whole) std::printf("damaged: %s\n", reader.error().c_str());
    return whole ? 0 : 1;
}

// torvexa-recording: what a recording holds, whether it is intact, and its frames for other
// tools.
//
//   torvexa-recording info FILE     when it was made, duration, frames per stream, gaps, size
//                                   against raw
//   torvexa-recording verify FILE   every checksum; the first problem and where it is
//   torvexa-recording compact [--force] FILE OUT
//                                   the same recording, compressed as hard as it goes (a
//                                   recording made live stores its colour frames as they
//                                   are): smaller, to keep or to share
//   torvexa-recording export [--from N] [--to M] [--frame N] [--force] FILE --out FOLDER
//                                   the frames numbered N to M as the library showed them:
//                                   PNG images per stream and the joints as CSV
//
// No output that exists is replaced without --force. Exit status: 0 when the whole file
// reads; 1 when it is damaged or cut off (info still describes what reads, compact and export
// write what reads); 2 for a bad command line, a file that is not a recording, an output that
// exists or cannot be written, or an export range that holds no frame.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Export.h"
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
        "       torvexa-recording compact [--force] FILE OUT\n"
        "       torvexa-recording export [--from N] [--to M] [--frame N] [--force] FILE"
        " --out FOLDER\n",
        stderr);
    return 2;
}

// A date and time in UTC from microseconds since 1970 (the civil calendar from a day count,
// so that every system's build prints the same, whatever its C library's time zone rules).
std::string utcTime(uint64_t microseconds) {
    const int64_t seconds = static_cast<int64_t>(microseconds / 1000000);
    int64_t days = seconds / 86400;
    const int64_t daySeconds = seconds % 86400;
    days += 719468;
    const int64_t era = days / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<long long>(daySeconds / 3600),
                  static_cast<long long>(daySeconds / 60 % 60),
                  static_cast<long long>(daySeconds % 60));
    return text;
}

std::string bytes(uint64_t count) {
    char text[32];
    if (count < 10000) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(count));
    } else if (count < 1000000) {
        std::snprintf(text, sizeof text, "%.1f kB", count / 1e3);
    } else if (count < 10000000000ull) {
        std::snprintf(text, sizeof text, "%.1f MB", count / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f GB", count / 1e9);
    }
    return text;
}

// A line on standard error each time another tenth of the input has been read: compacting or
// exporting a long recording takes minutes.
class Progress {
public:
    Progress(const std::string& name, uint64_t total) : name_(name), total_(total) {}
    void at(uint64_t done, const std::string& written) {
        if (total_ == 0) return;
        const uint64_t tenths = done * 10 / total_;
        if (tenths <= shown_) return;
        shown_ = tenths;
        std::fprintf(stderr, "%s: %llu %% read (%s of %s), %s written\n", name_.c_str(),
                     static_cast<unsigned long long>(tenths * 10), bytes(done).c_str(),
                     bytes(total_).c_str(), written.c_str());
    }

private:
    const std::string name_;
    const uint64_t total_;
    uint64_t shown_ = 0;
};

int compact(RecordingReader& reader, uint64_t inSize, const std::string& in, const std::string& out,
            bool force) {
    // Written beside the output and put in its place only when whole: an output that exists
    // stays as it was when writing fails, and an output that is the input (by another name
    // too) is refused, since it would be emptied before it is read.
    if (torvexa::os::sameFile(in, out)) {
        std::fprintf(stderr, "%s: is the recording being compacted\n", out.c_str());
        return 2;
    }
    if (!force && torvexa::os::fileSize(out) >= 0) {
        std::fprintf(stderr, "%s: exists; give another name, or --force to replace it\n",
                     out.c_str());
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
    Progress progress(in, inSize);
    Chunk chunk;
    RecordingReader::Next result;
    uint64_t chunks = 0;
    while ((result = reader.next(chunk)) == RecordingReader::Next::chunk) {
        writer.add(chunk.kind, chunk.frameNumber, chunk.timeStamp, chunk.arrival,
                   chunk.payload.data(), chunk.payload.size());
        ++chunks;
        progress.at(reader.offset(), bytes(writer.bytesWritten()));
    }
    writer.finish();
    const bool closed = std::fclose(file) == 0;
    if (writer.failed() || !closed || !torvexa::os::replaceFile(partial, out)) {
        torvexa::os::removeFile(partial);
        std::fprintf(stderr, "%s: writing failed\n", out.c_str());
        return 2;
    }
    // The input's size: the whole file when all of it read (the index and trailer after the
    // last chunk are read and checked too), else the part that read.
    const bool whole = result == RecordingReader::Next::end;
    progress.at(whole ? inSize : reader.offset(), bytes(writer.bytesWritten()));
    std::printf("%s: %llu chunks, %llu bytes (%s: %llu%s)\n", out.c_str(),
                static_cast<unsigned long long>(chunks),
                static_cast<unsigned long long>(writer.bytesWritten()), in.c_str(),
                static_cast<unsigned long long>(whole ? inSize : reader.offset()),
                whole ? "" : " that read");
    if (!whole) {
        std::fprintf(stderr, "%s\nthe chunks before it are written\n", reader.error().c_str());
        return 1;
    }
    return 0;
}

bool frameNumberOf(const std::string& text, uint32_t& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 10) {
        return false;
    }
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > UINT32_MAX) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

int exportFrames(RecordingReader& reader, uint64_t inSize, const std::string& in,
                 const ExportOptions& options) {
    Exporter exporter(options);
    Progress progress(in, inSize);
    if (!exporter.begin()) {
        std::fprintf(stderr, "%s\n", exporter.error().c_str());
        return 2;
    }
    Chunk chunk;
    RecordingReader::Next result;
    uint32_t lowest = UINT32_MAX, highest = 0;
    while ((result = reader.next(chunk)) == RecordingReader::Next::chunk) {
        if (chunk.kind == Kind::depthFrame || chunk.kind == Kind::colorFrame ||
            chunk.kind == Kind::skeletonFetched) {
            lowest = std::min(lowest, chunk.frameNumber);
            highest = std::max(highest, chunk.frameNumber);
        }
        if (!exporter.take(chunk)) {
            std::fprintf(stderr, "%s\n", exporter.error().c_str());
            return 2;
        }
        progress.at(reader.offset(), std::to_string(exporter.images()) + " images");
    }
    if (result == RecordingReader::Next::end) {
        progress.at(inSize, std::to_string(exporter.images()) + " images");
    }
    if (!exporter.finish()) {
        std::fprintf(stderr, "%s\n", exporter.error().c_str());
        return 2;
    }
    if (exporter.framesInRange() == 0) {
        // Nothing to keep: the table without rows goes.
        torvexa::os::removeFile(options.folder + torvexa::os::pathSeparator() + "joints.csv");
    }
    std::printf("%s: %llu images, %llu joint rows in joints.csv\n", options.folder.c_str(),
                static_cast<unsigned long long>(exporter.images()),
                static_cast<unsigned long long>(exporter.jointRowsWritten()));
    std::fflush(stdout);  // before what standard error adds
    if (result == RecordingReader::Next::error) {
        std::fprintf(stderr, "%s\nthe frames before it are exported\n", reader.error().c_str());
        return 1;
    }
    if (exporter.framesInRange() == 0) {
        if (lowest > highest) {
            std::fprintf(stderr, "%s: holds no frame the library showed\n", in.c_str());
        } else {
            std::fprintf(stderr,
                         "%s: no frame numbered %u to %u; its frames are numbered %u to %u\n",
                         in.c_str(), options.from, options.to, lowest, highest);
        }
        return 2;
    }
    return 0;
}

int info(RecordingReader& reader, FileSource& file, const std::string& path) {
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
    const FileHeader& header = reader.header();
    std::printf("%s: recorded by a %d-bit process", path.c_str(), header.bits);
    if (header.runtimeVersion[0] != 0) {
        std::printf(", runtime %u.%u.%u.%u", header.runtimeVersion[0], header.runtimeVersion[1],
                    header.runtimeVersion[2], header.runtimeVersion[3]);
    }
    // The header's start time, by the clock of the machine that recorded.
    if (header.startMicroseconds != 0) {
        std::printf("\nrecorded: %s", utcTime(header.startMicroseconds).c_str());
    } else {
        std::printf("\nrecorded: unknown (the header holds no start time)");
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

}  // namespace

int main(int argc, char** argv) {
    // UTF-8 on every system, so that a recording in any folder a user has can be named.
    const std::vector<std::string> arguments = torvexa::os::programArguments(argc, argv);
    if (arguments.size() < 2) return usage();
    const std::string command = arguments[1];
    // The options, anywhere after the command; the rest are the files.
    std::vector<std::string> files;
    ExportOptions options;
    bool haveOut = false;
    for (size_t i = 2; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool exportOption =
            command == "export" && (argument == "--from" || argument == "--to" ||
                                    argument == "--frame" || argument == "--out");
        if (argument == "--force" && (command == "compact" || command == "export")) {
            options.force = true;
        } else if (exportOption) {
            if (i + 1 >= arguments.size()) return usage();
            const std::string& value = arguments[++i];
            if (argument == "--out") {
                options.folder = value;
                haveOut = !value.empty();
                continue;
            }
            uint32_t number = 0;
            if (!frameNumberOf(value, number)) {
                std::fprintf(stderr, "%s %s: not a frame number\n", argument.c_str(),
                             value.c_str());
                return usage();
            }
            if (argument != "--to") options.from = number;
            if (argument != "--from") options.to = number;
        } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
            return usage();
        } else {
            files.push_back(argument);
        }
    }
    const bool known = ((command == "info" || command == "verify") && files.size() == 1) ||
                       (command == "compact" && files.size() == 2) ||
                       (command == "export" && files.size() == 1 && haveOut);
    if (!known) return usage();
    if (options.from > options.to) {
        std::fprintf(stderr, "--from %u is after --to %u\n", options.from, options.to);
        return usage();
    }
    const std::string path = files[0];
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
    if (command == "compact") return compact(reader, file.size(), path, files[1], options.force);
    if (command == "export") return exportFrames(reader, file.size(), path, options);
    if (command == "info") return info(reader, file, path);
    Chunk chunk;
    RecordingReader::Next result;
    uint64_t chunks = 0;
    while ((result = reader.next(chunk)) == RecordingReader::Next::chunk)
        ++chunks;
    if (result == RecordingReader::Next::end) {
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

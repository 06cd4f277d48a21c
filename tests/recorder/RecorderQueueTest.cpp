// The recorder's queue against a disk that cannot keep up and one that fills: every item
// offered while recording is either in the file, whole and as offered, or counted as dropped;
// never held back, never both, never lost without a count.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Recorder.h"
#include "RecordingReader.h"

namespace torvexa::recorder {
namespace {

using recording::Kind;

// The bytes offered as item `number`: a skeleton frame's size of noise that tells the item
// and does not compress, so that each chunk takes a known size in the file.
std::vector<uint8_t> itemBytes(uint32_t number) {
    std::vector<uint8_t> bytes(2664);
    uint32_t state = number * 2654435761u + 1;
    for (uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    return bytes;
}

struct Written {
    uint8_t bits = 0;  // the header's
    std::set<uint32_t> numbers;
    bool whole = false;  // read to a clean end: index and trailer
    bool allAsOffered = true;
};

Written readBack(const std::string& path) {
    Written written;
    recording::FileSource source(path);
    recording::RecordingReader reader(source, path);
    if (!reader.open()) return written;
    written.bits = reader.header().bits;
    recording::Chunk chunk;
    while (reader.next(chunk) == recording::RecordingReader::Next::chunk) {
        written.numbers.insert(chunk.frameNumber);
        written.allAsOffered =
            written.allAsOffered && chunk.payload == itemBytes(chunk.frameNumber);
    }
    written.whole = reader.hadIndex();
    return written;
}

uint64_t sizeOnDisk(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

class RecorderQueue : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/torvexa-recorder-XXXXXX";
        const int file = mkstemp(name);
        ASSERT_GE(file, 0);
        close(file);
        path_ = name;
    }
    void TearDown() override {
        Recorder::instance().setWriterFaults(0, 0);
        std::remove(path_.c_str());
    }

    // Offers `count` items as fast as the caller can, then stops the recording.
    Figures record(uint32_t count) {
        Recorder& recorder = Recorder::instance();
        const uint16_t version[4] = {0, 0, 0, 0};
        EXPECT_TRUE(recorder.start(path_, version));
        for (uint32_t number = 1; number <= count; ++number) {
            const std::vector<uint8_t> bytes = itemBytes(number);
            recorder.record(Kind::skeletonFetched, number, number, bytes.data(), bytes.size());
        }
        recorder.stop();
        return recorder.figures();
    }

    std::string path_;
};

TEST_F(RecorderQueue, ASlowDiskDropsWhatTheQueueCannotHoldAndCountsEachOne) {
    // 1 ms a write, three writes a chunk: far slower than the items come.
    Recorder::instance().setWriterFaults(1, 0);
    const uint32_t offered = 3 * Recorder::QUEUE_ITEMS;
    const Figures figures = record(offered);
    const uint64_t written = figures.frames[static_cast<uint8_t>(Kind::skeletonFetched)];
    EXPECT_GT(figures.dropped, 0u);
    EXPECT_GE(written, Recorder::QUEUE_ITEMS) << "a full queue is written";
    EXPECT_EQ(offered, written + figures.dropped);
    EXPECT_TRUE(figures.problem.empty()) << figures.problem;

    const Written file = readBack(path_);
    EXPECT_TRUE(file.whole);
    EXPECT_EQ(written, file.numbers.size());
    EXPECT_TRUE(file.allAsOffered);
    // The queue keeps the items it took, in order: the first ones, up to the first drop.
    for (uint32_t number = 1; number <= Recorder::QUEUE_ITEMS; ++number)
        EXPECT_EQ(1u, file.numbers.count(number)) << number;
}

TEST_F(RecorderQueue, AFullDiskStopsTheRecordingAndCountsWhatItHadTakenIn) {
    // Room for exactly the header and three chunks (noise is stored raw: a chunk's header, its
    // payload and its checksum); the fourth does not fit. Slow, so that every item is queued
    // before the disk fills.
    const uint64_t limit = 64 + 3 * (40 + 2664 + 4);
    Recorder::instance().setWriterFaults(1, limit);
    const uint32_t offered = 20;
    const Figures figures = record(offered);
    const uint64_t written = figures.frames[static_cast<uint8_t>(Kind::skeletonFetched)];
    EXPECT_EQ(3u, written);
    EXPECT_EQ(offered, written + figures.dropped);
    EXPECT_NE(std::string::npos, figures.problem.find("writing failed")) << figures.problem;
    EXPECT_FALSE(figures.recording);

    const Written file = readBack(path_);
    EXPECT_FALSE(file.whole) << "cut off: no index";
    EXPECT_EQ((std::set<uint32_t>{1, 2, 3}), file.numbers);
    EXPECT_TRUE(file.allAsOffered);
}

// A disk that fills only as the index and the trailer go in: the recording did not end whole,
// and says so as when a chunk did not fit.
TEST_F(RecorderQueue, AFullDiskAtTheEndOfTheFileIsAFailureToo) {
    const Figures whole = record(3);
    ASSERT_TRUE(whole.problem.empty()) << whole.problem;
    ASSERT_TRUE(readBack(path_).whole);
    const uint64_t size = sizeOnDisk(path_);
    Recorder::instance().setWriterFaults(0, size - 1);
    const Figures cut = record(3);
    EXPECT_NE(std::string::npos, cut.problem.find("writing failed")) << cut.problem;
    EXPECT_EQ(3u, cut.frames[static_cast<uint8_t>(Kind::skeletonFetched)]);
    EXPECT_FALSE(readBack(path_).whole);
}

// The bytes of a mapping, the largest item a recording takes: fewer of them than the queue's
// item limit fill its bytes.
constexpr size_t MAPPING_BYTES = 640 * 480 * 8;
constexpr size_t MAPPINGS_QUEUED = Recorder::QUEUE_BYTES / MAPPING_BYTES;
static_assert(MAPPINGS_QUEUED < Recorder::QUEUE_ITEMS);

// Waits, for a while, until the recording holds `count` mappings.
bool writtenSoon(Recorder& recorder, uint64_t count) {
    for (int wait = 0; wait < 1000; ++wait) {
        if (recorder.figures().frames[static_cast<uint8_t>(Kind::mapping)] >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Item after item, each waited for: the writer wakes for each one, its place and its bytes are
// free again once it is written (far more bytes go through than the queue holds at once), and
// what the figures count as written is on disk already, not in a buffer of the process's.
TEST_F(RecorderQueue, EachItemIsWrittenAsItComesAndLeavesTheQueue) {
    Recorder& recorder = Recorder::instance();
    const uint16_t version[4] = {0, 0, 0, 0};
    ASSERT_TRUE(recorder.start(path_, version));
    const std::vector<uint8_t> mapping(MAPPING_BYTES, 0);
    const uint32_t offered = MAPPINGS_QUEUED + 3;
    for (uint32_t number = 1; number <= offered; ++number) {
        recorder.record(Kind::mapping, number, number, mapping.data(), mapping.size());
        ASSERT_TRUE(writtenSoon(recorder, number)) << "mapping " << number << " was not written";
        const Figures figures = recorder.figures();
        EXPECT_EQ(0u, figures.dropped) << number;
        EXPECT_GE(sizeOnDisk(path_), figures.bytesWritten) << number;
    }
    recorder.stop();
    const Written file = readBack(path_);
    EXPECT_TRUE(file.whole);
    EXPECT_EQ(offered, file.numbers.size());
    EXPECT_EQ(8 * sizeof(void*), file.bits);
}

// A recording whose disk filled while its queue was full leaves nothing behind: the next one
// queues its whole QUEUE_BYTES again.
TEST_F(RecorderQueue, ARecordingAfterAFullDiskHasTheWholeQueue) {
    Recorder& recorder = Recorder::instance();
    const uint16_t version[4] = {0, 0, 0, 0};
    const std::vector<uint8_t> mapping(MAPPING_BYTES, 0);
    // The first: its header does not fit, and it fails once the queue is full: its writer
    // waits long enough for the whole queue to be offered on a slow machine (under a sanitizer,
    // 27 mappings of 2.4 MB took more than half a second to copy).
    recorder.setWriterFaults(3000, 1);
    ASSERT_TRUE(recorder.start(path_, version));
    for (uint32_t number = 1; number <= MAPPINGS_QUEUED; ++number)
        recorder.record(Kind::mapping, number, number, mapping.data(), mapping.size());
    for (int wait = 0; wait < 1000 && recorder.figures().recording; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(recorder.figures().recording);
    ASSERT_EQ(MAPPINGS_QUEUED, recorder.figures().dropped);
    // The second: its writer held on the header while a queue and three more are offered. The
    // three are dropped; fewer if the writer took one meanwhile (a slow machine), and all of
    // them if the first recording's bytes were still counted against the queue.
    recorder.setWriterFaults(300, 0);
    ASSERT_TRUE(recorder.start(path_, version));
    for (uint32_t number = 1; number <= MAPPINGS_QUEUED + 3; ++number)
        recorder.record(Kind::mapping, number, number, mapping.data(), mapping.size());
    EXPECT_LE(recorder.figures().dropped, 3u);
    recorder.stop();
}

// A writer held on the file's header (a disk that takes 300 ms a write) takes nothing from the
// queue: of QUEUE_ITEMS + 10 offered, exactly 10 are dropped, however many callers offer them
// at once.
TEST_F(RecorderQueue, AFullQueueDropsExactlyWhatItCannotHold) {
    Recorder& recorder = Recorder::instance();
    recorder.setWriterFaults(300, 0);
    const uint16_t version[4] = {0, 0, 0, 0};
    ASSERT_TRUE(recorder.start(path_, version));
    const uint32_t offered = Recorder::QUEUE_ITEMS + 10;
    std::vector<std::thread> callers;
    for (uint32_t caller = 0; caller < 4; ++caller) {
        callers.emplace_back([&recorder, caller, offered] {
            for (uint32_t number = 1 + caller; number <= offered; number += 4) {
                const std::vector<uint8_t> bytes = itemBytes(number);
                recorder.record(Kind::skeletonFetched, number, number, bytes.data(), bytes.size());
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(10u, recorder.figures().dropped);
    recorder.stop();
}

// A stop waits for a slow disk (200 ms a write, 600 ms a chunk: writing a full queue would take
// over a minute) only for STOP_DRAIN_MS and what it then takes to end the file; what is still
// queued is dropped and counted, and the file reads to its index.
TEST_F(RecorderQueue, AStopWaitsForASlowDiskOnlySoLong) {
    Recorder& recorder = Recorder::instance();
    recorder.setWriterFaults(200, 0);
    const uint16_t version[4] = {0, 0, 0, 0};
    ASSERT_TRUE(recorder.start(path_, version));
    const uint32_t offered = Recorder::QUEUE_ITEMS;
    for (uint32_t number = 1; number <= offered; ++number) {
        const std::vector<uint8_t> bytes = itemBytes(number);
        recorder.record(Kind::skeletonFetched, number, number, bytes.data(), bytes.size());
    }
    const auto before = std::chrono::steady_clock::now();
    recorder.stop();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    const Figures figures = recorder.figures();
    const uint64_t written = figures.frames[static_cast<uint8_t>(Kind::skeletonFetched)];
    // The drain, a chunk being written, the index and the trailer: under 3 s; 20 s allow for a
    // loaded machine and are still far from the queue's 77 s.
    EXPECT_LT(seconds, 20.0);
    EXPECT_GT(figures.dropped, 0u);
    EXPECT_EQ(offered, written + figures.dropped);
    const Written file = readBack(path_);
    EXPECT_TRUE(file.whole);
    EXPECT_EQ(written, file.numbers.size());
}

// Start, stop, figures and record from several threads at once, in any order: nothing
// crashes, hangs or races (ThreadSanitizer runs this too), every recording ends whole, and the
// recorder is idle after a last stop.
TEST_F(RecorderQueue, AnyInterleavingOfStartStopFiguresAndRecordIsSafe) {
    Recorder& recorder = Recorder::instance();
    std::vector<std::string> paths;
    for (int caller = 0; caller < 4; ++caller)
        paths.push_back(path_ + "-" + std::to_string(caller));
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 4; ++caller) {
        callers.emplace_back([&recorder, &paths, caller] {
            const uint16_t version[4] = {0, 0, 0, 0};
            uint32_t state = 2654435761u * (caller + 1);
            for (uint32_t round = 0; round < 200; ++round) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                switch (state % 4) {
                    case 0:
                        EXPECT_TRUE(recorder.start(paths[caller], version));
                        break;
                    case 1:
                        recorder.stop();
                        break;
                    case 2:
                        recorder.figures();
                        break;
                    default: {
                        const std::vector<uint8_t> bytes = itemBytes(round);
                        recorder.record(Kind::skeletonFetched, round, round, bytes.data(),
                                        bytes.size());
                    }
                }
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    recorder.stop();
    EXPECT_FALSE(recorder.figures().recording);
    for (const std::string& path : paths) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) continue;  // never started
        std::fclose(file);
        const Written written = readBack(path);
        EXPECT_TRUE(written.whole) << path;
        EXPECT_TRUE(written.allAsOffered) << path;
        std::remove(path.c_str());
    }
}

}  // namespace
}  // namespace torvexa::recorder

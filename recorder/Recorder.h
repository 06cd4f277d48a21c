// The recording runtime's recorder: what the runtime's calls handed out goes into a bounded
// queue on the calling thread (a copy, nothing more), and a writer thread of its own
// compresses and writes it. When the writer falls behind, items are dropped from the
// recording and counted, never held back from the application; when writing fails (a full
// disk, an unwritable path) the recording stops, says why, and the application runs on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "RecordingFormat.h"
#include "Threads.h"

namespace torvexa::recorder {

struct Figures {
    uint64_t frames[recording::KIND_COUNT] = {};  // written, by kind
    uint64_t dropped = 0;
    uint64_t bytesWritten = 0;
    uint64_t elapsedMicroseconds = 0;
    bool recording = false;
    std::string problem;  // why the recording stopped, if it did
};

class Recorder {
public:
    // Items queued at most, and their bytes: about a second of every stream.
    static constexpr size_t QUEUE_ITEMS = 128;
    static constexpr size_t QUEUE_BYTES = 64u << 20;

    static Recorder& instance();

    // Starts recording to `path` (a recording in progress is stopped first). False, with
    // the reason in figures().problem, if the file cannot be created.
    bool start(const std::string& path, uint16_t const runtimeVersion[4]);
    // For tests: the writer waits this long before each chunk (a slow disk), and its file
    // takes at most this many bytes (a full disk; 0: no limit).
    void setWriterFaults(uint32_t delayMs, uint64_t byteLimit);
    // Writes what is queued, the index and the trailer, and closes the file.
    void stop();
    Figures figures();

    // On the runtime's calling thread: one item, copied. Dropped (and counted) when the
    // queue is full or nothing is being recorded.
    void record(recording::Kind kind, uint32_t frameNumber, int64_t timeStamp,
                const uint8_t* payload, size_t bytes);
    // The same for a payload in two parts (an image record and its locked bytes).
    void record(recording::Kind kind, uint32_t frameNumber, int64_t timeStamp, const uint8_t* head,
                size_t headBytes, const uint8_t* tail, size_t tailBytes);

private:
    struct Item {
        recording::Kind kind;
        uint32_t frameNumber;
        int64_t timeStamp;
        uint64_t arrival;
        std::vector<uint8_t> payload;
    };

    Recorder() = default;
    static void writerEntry(void* recorder);
    void writerMain();
    uint64_t now() const;

    os::Mutex mutex_;
    os::Condition changed_;
    std::deque<Item> queue_;
    size_t queuedBytes_ = 0;
    bool recording_ = false;
    bool stopping_ = false;
    // One a recording: the layer's threads start once.
    std::unique_ptr<os::Thread> writer_;
    std::FILE* file_ = nullptr;
    uint64_t startMicroseconds_ = 0;  // monotonic clock at start
    uint32_t writeDelayMs_ = 0;
    uint64_t writeLimit_ = 0;
    // What the running recording's writer starts with, set before its thread starts.
    recording::FileHeader header_;
    uint32_t writerDelayMs_ = 0;
    uint64_t writerLimit_ = 0;
    Figures figures_;
};

}  // namespace torvexa::recorder

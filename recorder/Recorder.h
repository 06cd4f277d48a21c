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

// Start, stop, figures and record may be called from any threads at once. A recording is idle,
// recording (its writer running), or stopping (one caller waits for its writer; others that
// start or stop meanwhile wait for that stop to end, then go on in turn).
class Recorder {
public:
    // Items queued at most, and their bytes: about a second of every stream.
    static constexpr size_t QUEUE_ITEMS = 128;
    static constexpr size_t QUEUE_BYTES = 64u << 20;
    // How long a stop lets the writer go on writing what is queued: past it, what is still
    // queued is dropped (and counted), so that a slow disk costs the program no more than this
    // at stop (and the writing of one chunk, the index and the trailer).
    static constexpr uint32_t STOP_DRAIN_MS = 2000;

    static Recorder& instance();

    // Starts recording to `path` (a recording in progress is stopped first). False, with
    // the reason in figures().problem, if the file cannot be created.
    bool start(const std::string& path, uint16_t const runtimeVersion[4]);
    // For tests: the writer waits this long before each write (a slow disk), and its file
    // takes at most this many bytes (a full disk; 0: no limit).
    void setWriterFaults(uint32_t delayMs, uint64_t byteLimit);
    // Writes what is queued (for STOP_DRAIN_MS at most), the index and the trailer, and closes
    // the file.
    void stop();
    Figures figures();
    // A problem that is not the recording's own (the runtime underneath did not load), which
    // figures().problem reports until a recording has one of its own.
    void setProblem(const std::string& problem);

    // On the runtime's calling thread: one item, copied. Dropped (and counted) when the
    // queue is full or nothing is being recorded.
    void record(recording::Kind kind, uint32_t frameNumber, int64_t timeStamp,
                const uint8_t* payload, size_t bytes);
    // An item the recording could not take at all, counted as dropped while recording.
    void countDropped();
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

    enum class State { idle, recording, stopping };

    Recorder() = default;
    static void writerEntry(void* recorder);
    void writerMain();
    uint64_t now() const;
    // With mutex_ held and the state recording: stops the writer, waiting for it without the
    // lock; returns with mutex_ held and the state idle.
    void stopLocked();
    // With mutex_ held: forgets the queue and what callers have reserved in it; items they
    // are still copying are then not queued.
    void clearQueue();

    // Guards everything below; changed_ is signalled on every change of the queue or state.
    os::Mutex mutex_;
    os::Condition changed_;
    State state_ = State::idle;
    bool recording_ = false;  // taking items in: recording, and writing has not failed
    uint64_t stopDeadline_ = 0;
    std::deque<Item> queue_;
    size_t queuedBytes_ = 0;  // of the queue and of the reservations
    size_t reserved_ = 0;     // items that callers are copying, counted against the queue
    uint64_t epoch_ = 0;      // counts the clearings of the queue
    std::string outsideProblem_;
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

#include "Recorder.h"

#include <chrono>
#include <cstring>
#include <new>

#include "Clock.h"
#include "Files.h"
#include "RecordingWriter.h"

namespace torvexa::recorder {

namespace {

// The writer's file, each chunk flushed as it is written; a failed write (a full disk) is the
// end of the recording. For tests it can be made slow (delayMs before each write) or full
// (nothing past limit bytes).
class RecorderSink final : public recording::FileSink {
public:
    RecorderSink(std::FILE* file, uint32_t delayMs, uint64_t limit)
        : FileSink(file, true), delayMs_(delayMs), limit_(limit) {}
    bool write(const uint8_t* bytes, size_t count) override {
        if (delayMs_ > 0) pause();
        if (limit_ > 0 && written_ + count > limit_) return false;
        written_ += count;
        return FileSink::write(bytes, count);
    }

private:
    // A slow disk: a wait on a condition that nothing signals, until the time is up (a wait
    // may end early).
    void pause() {
        const uint64_t until = os::monotonicMicroseconds() + uint64_t{delayMs_} * 1000;
        os::Guard guard(pauseLock_);
        for (uint64_t now = os::monotonicMicroseconds(); now < until;
             now = os::monotonicMicroseconds()) {
            never_.waitFor(pauseLock_, static_cast<uint32_t>((until - now + 999) / 1000));
        }
    }

    const uint32_t delayMs_;
    const uint64_t limit_;
    uint64_t written_ = 0;
    os::Mutex pauseLock_;
    os::Condition never_;
};

uint64_t wallMicroseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

Recorder& Recorder::instance() {
    static auto* recorder = new Recorder;  // never destroyed: runtime calls may still come
    return *recorder;
}

uint64_t Recorder::now() const { return os::monotonicMicroseconds(); }

bool Recorder::start(const std::string& path, uint16_t const runtimeVersion[4]) {
    os::Guard guard(mutex_);
    for (;;) {
        if (state_ == State::stopping) {
            changed_.wait(mutex_);
        } else if (state_ == State::recording) {
            stopLocked();
        } else {
            break;
        }
    }
    figures_ = Figures{};
    file_ = os::openFile(path, "wb");
    if (file_ == nullptr) {
        figures_.problem = path + ": cannot be written";
        std::fprintf(stderr, "Torvexa recorder: %s; not recording\n", figures_.problem.c_str());
        return false;
    }
    header_ = recording::FileHeader{};
    header_.bits = static_cast<uint8_t>(sizeof(void*) * 8);
    header_.startMicroseconds = wallMicroseconds();
    for (int i = 0; i < 4; ++i)
        header_.runtimeVersion[i] = runtimeVersion[i];
    writerDelayMs_ = writeDelayMs_;
    writerLimit_ = writeLimit_;
    startMicroseconds_ = now();
    clearQueue();
    // The writer waits for this lock before it takes anything from the queue.
    std::unique_ptr<os::Thread> writer(new (std::nothrow) os::Thread);
    if (writer == nullptr || !writer->start(&Recorder::writerEntry, this)) {
        std::fclose(file_);
        file_ = nullptr;
        figures_.problem = "the writer thread cannot be started; not recording";
        std::fprintf(stderr, "Torvexa recorder: %s\n", figures_.problem.c_str());
        return false;
    }
    writer_ = std::move(writer);
    state_ = State::recording;
    recording_ = true;
    figures_.recording = true;
    return true;
}

void Recorder::writerEntry(void* recorder) { static_cast<Recorder*>(recorder)->writerMain(); }

void Recorder::clearQueue() {
    queue_.clear();
    queuedBytes_ = 0;
    reserved_ = 0;
    ++epoch_;
}

void Recorder::writerMain() {
    RecorderSink sink(file_, writerDelayMs_, writerLimit_);
    recording::RecordingWriter writer(sink);
    // A full disk or a file gone, while recording or while a stop drains the queue: the
    // recording ends here, the application goes on, and what was written so far reads up to
    // its last whole chunk. What the recording had taken in and could not write (the item
    // that failed and everything queued behind it) is dropped from it. Under mutex_.
    const auto failed = [this, &writer](uint64_t lost) {
        recording_ = false;
        figures_.recording = false;
        figures_.elapsedMicroseconds = now() - startMicroseconds_;
        figures_.problem = "writing failed after " + std::to_string(writer.wholeBytes()) +
                           " bytes (a full disk?); the recording stopped";
        std::fprintf(stderr, "Torvexa recorder: %s\n", figures_.problem.c_str());
        figures_.dropped += lost + queue_.size();
        clearQueue();
    };
    bool ok = writer.begin(header_);
    mutex_.lock();
    if (!ok) failed(0);
    for (;;) {
        while (queue_.empty() && state_ != State::stopping)
            changed_.wait(mutex_);
        if (queue_.empty()) break;
        if (state_ == State::stopping && now() > stopDeadline_) {
            // A disk too slow to write it all in the time a stop allows.
            figures_.dropped += queue_.size();
            clearQueue();
            break;
        }
        Item item = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= item.payload.size();
        changed_.notifyAll();
        mutex_.unlock();
        ok = writer.add(item.kind, item.frameNumber, item.timeStamp, item.arrival,
                        item.payload.data(), item.payload.size());
        mutex_.lock();
        if (ok) {
            ++figures_.frames[static_cast<uint8_t>(item.kind)];
            figures_.bytesWritten = writer.bytesWritten();
        } else {
            failed(1);
        }
    }
    mutex_.unlock();
    // The index and the trailer can fill the disk too: the recording then did not end whole.
    const bool finished = ok && writer.finish();
    os::Guard guard(mutex_);
    if (ok && !finished) failed(0);
    figures_.bytesWritten = writer.bytesWritten();
}

void Recorder::setWriterFaults(uint32_t delayMs, uint64_t byteLimit) {
    os::Guard guard(mutex_);
    writeDelayMs_ = delayMs;
    writeLimit_ = byteLimit;
}

void Recorder::stopLocked() {
    // Nothing more is taken in; the writer writes what is queued, for a while, and ends.
    state_ = State::stopping;
    recording_ = false;
    stopDeadline_ = now() + uint64_t{STOP_DRAIN_MS} * 1000;
    const std::unique_ptr<os::Thread> writer = std::move(writer_);
    changed_.notifyAll();
    mutex_.unlock();
    writer->join();
    mutex_.lock();
    std::fclose(file_);
    file_ = nullptr;
    figures_.recording = false;
    if (figures_.problem.empty()) figures_.elapsedMicroseconds = now() - startMicroseconds_;
    state_ = State::idle;
    changed_.notifyAll();
}

void Recorder::stop() {
    os::Guard guard(mutex_);
    while (state_ == State::stopping)
        changed_.wait(mutex_);
    if (state_ == State::recording) stopLocked();
}

Figures Recorder::figures() {
    os::Guard guard(mutex_);
    Figures figures = figures_;
    if (recording_) figures.elapsedMicroseconds = now() - startMicroseconds_;
    if (figures.problem.empty()) figures.problem = outsideProblem_;
    return figures;
}

void Recorder::setProblem(const std::string& problem) {
    os::Guard guard(mutex_);
    outsideProblem_ = problem;
}

void Recorder::countDropped() {
    os::Guard guard(mutex_);
    if (recording_) ++figures_.dropped;
}

void Recorder::record(recording::Kind kind, uint32_t frameNumber, int64_t timeStamp,
                      const uint8_t* payload, size_t bytes) {
    record(kind, frameNumber, timeStamp, payload, bytes, nullptr, 0);
}

void Recorder::record(recording::Kind kind, uint32_t frameNumber, int64_t timeStamp,
                      const uint8_t* head, size_t headBytes, const uint8_t* tail,
                      size_t tailBytes) {
    const size_t bytes = headBytes + tailBytes;
    Item item{kind, frameNumber, timeStamp, 0, {}};
    uint64_t epoch;
    {
        // A place in the queue is taken here, so that callers copying at once cannot
        // overfill it together.
        os::Guard guard(mutex_);
        if (!recording_) return;
        if (queue_.size() + reserved_ >= QUEUE_ITEMS || queuedBytes_ + bytes > QUEUE_BYTES ||
            bytes > recording::maxPayloadBytes(kind)) {
            ++figures_.dropped;
            return;
        }
        ++reserved_;
        queuedBytes_ += bytes;
        epoch = epoch_;
        item.arrival = now() - startMicroseconds_;
    }
    // The copy is made outside the lock; the writer takes the item once it is whole.
    bool copied = true;
    try {
        // Reserved, then copied into: a resize would first fill a whole frame with zeros.
        item.payload.reserve(bytes);
        item.payload.insert(item.payload.end(), head, head + headBytes);
        if (tailBytes > 0) item.payload.insert(item.payload.end(), tail, tail + tailBytes);
    } catch (const std::bad_alloc&) {
        copied = false;
    }
    {
        os::Guard guard(mutex_);
        // A queue cleared meanwhile (a stop, a failure, another recording) took the place.
        if (epoch != epoch_) return;
        --reserved_;
        if (!copied || !recording_) {
            queuedBytes_ -= bytes;
            if (!copied) ++figures_.dropped;
            return;
        }
        queue_.push_back(std::move(item));
    }
    changed_.notifyAll();
}

}  // namespace torvexa::recorder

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
    stop();
    os::Guard guard(mutex_);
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
    recording_ = true;
    stopping_ = false;
    figures_.recording = true;
    // The writer waits for this lock before it takes anything from the queue.
    std::unique_ptr<os::Thread> writer(new (std::nothrow) os::Thread);
    if (writer == nullptr || !writer->start(&Recorder::writerEntry, this)) {
        std::fclose(file_);
        file_ = nullptr;
        recording_ = false;
        figures_.recording = false;
        figures_.problem = "the writer thread cannot be started; not recording";
        std::fprintf(stderr, "Torvexa recorder: %s\n", figures_.problem.c_str());
        return false;
    }
    writer_ = std::move(writer);
    return true;
}

void Recorder::writerEntry(void* recorder) { static_cast<Recorder*>(recorder)->writerMain(); }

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
        figures_.problem = "writing failed after " + std::to_string(writer.bytesWritten()) +
                           " bytes (a full disk?); the recording stopped";
        std::fprintf(stderr, "Torvexa recorder: %s\n", figures_.problem.c_str());
        figures_.dropped += lost + queue_.size();
        queuedBytes_ = 0;
        queue_.clear();
    };
    bool ok = writer.begin(header_);
    mutex_.lock();
    if (!ok) failed(0);
    for (;;) {
        while (queue_.empty() && !stopping_)
            changed_.wait(mutex_);
        if (queue_.empty()) break;
        Item item = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= item.payload.size();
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
    if (ok) writer.finish();
    os::Guard guard(mutex_);
    figures_.bytesWritten = writer.bytesWritten();
}

void Recorder::setWriterFaults(uint32_t delayMs, uint64_t byteLimit) {
    os::Guard guard(mutex_);
    writeDelayMs_ = delayMs;
    writeLimit_ = byteLimit;
}

void Recorder::stop() {
    std::unique_ptr<os::Thread> writer;
    {
        os::Guard guard(mutex_);
        if (writer_ == nullptr) return;
        // Nothing more is taken in; the writer writes what is queued and ends.
        recording_ = false;
        stopping_ = true;
        writer = std::move(writer_);
    }
    changed_.notifyAll();
    writer->join();
    os::Guard guard(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    recording_ = false;
    figures_.recording = false;
    figures_.elapsedMicroseconds = now() - startMicroseconds_;
}

Figures Recorder::figures() {
    os::Guard guard(mutex_);
    Figures figures = figures_;
    if (recording_) figures.elapsedMicroseconds = now() - startMicroseconds_;
    return figures;
}

void Recorder::record(recording::Kind kind, uint32_t frameNumber, int64_t timeStamp,
                      const uint8_t* payload, size_t bytes) {
    record(kind, frameNumber, timeStamp, payload, bytes, nullptr, 0);
}

void Recorder::record(recording::Kind kind, uint32_t frameNumber, int64_t timeStamp,
                      const uint8_t* head, size_t headBytes, const uint8_t* tail,
                      size_t tailBytes) {
    const size_t bytes = headBytes + tailBytes;
    {
        os::Guard guard(mutex_);
        if (!recording_) return;
        if (queue_.size() >= QUEUE_ITEMS || queuedBytes_ + bytes > QUEUE_BYTES ||
            bytes > recording::maxPayloadBytes(kind)) {
            ++figures_.dropped;
            return;
        }
    }
    // The copy is made outside the lock; the writer takes the item once it is whole.
    Item item{kind, frameNumber, timeStamp, now() - startMicroseconds_, {}};
    try {
        // Reserved, then copied into: a resize would first fill a whole frame with zeros.
        item.payload.reserve(bytes);
        item.payload.insert(item.payload.end(), head, head + headBytes);
        if (tailBytes > 0) item.payload.insert(item.payload.end(), tail, tail + tailBytes);
    } catch (const std::bad_alloc&) {
        os::Guard guard(mutex_);
        ++figures_.dropped;
        return;
    }
    {
        os::Guard guard(mutex_);
        if (!recording_) return;
        queuedBytes_ += bytes;
        queue_.push_back(std::move(item));
    }
    changed_.notifyAll();
}

}  // namespace torvexa::recorder

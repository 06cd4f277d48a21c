#include "Recorder.h"

#include <chrono>
#include <cstring>

#include "RecordingWriter.h"

namespace torvexa::recorder {

namespace {

// The writer's file: a failed write (a full disk) is the end of the recording.
class FileSink final : public recording::ByteSink {
public:
    FileSink(std::FILE* file, uint32_t delayMs, uint64_t limit)
        : file_(file), delayMs_(delayMs), limit_(limit) {}
    bool write(const uint8_t* bytes, size_t count) override {
        if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        if (limit_ > 0 && written_ + count > limit_) return false;
        written_ += count;
        if (std::fwrite(bytes, 1, count, file_) != count) return false;
        // Each chunk reaches the file before the next is written, so that whatever the
        // process meets, the file holds every whole chunk so far.
        return std::fflush(file_) == 0;
    }

private:
    std::FILE* file_;
    const uint32_t delayMs_;
    const uint64_t limit_;
    uint64_t written_ = 0;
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

uint64_t Recorder::now() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool Recorder::start(const std::string& path, uint16_t const runtimeVersion[4]) {
    stop();
    std::unique_lock<std::mutex> lock(mutex_);
    figures_ = Figures{};
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        figures_.problem = path + ": cannot be written";
        std::fprintf(stderr, "Torvexa recorder: %s; not recording\n", figures_.problem.c_str());
        return false;
    }
    recording::FileHeader header;
    header.bits = static_cast<uint8_t>(sizeof(void*) * 8);
    header.startMicroseconds = wallMicroseconds();
    for (int i = 0; i < 4; ++i)
        header.runtimeVersion[i] = runtimeVersion[i];
    startMicroseconds_ = now();
    recording_ = true;
    stopping_ = false;
    figures_.recording = true;
    writer_ = std::thread([this, header, delay = writeDelayMs_, limit = writeLimit_] {
        FileSink sink(file_, delay, limit);
        recording::RecordingWriter writer(sink);
        bool ok = writer.begin(header);
        std::unique_lock<std::mutex> guard(mutex_);
        for (;;) {
            changed_.wait(guard, [this] { return !queue_.empty() || stopping_; });
            if (queue_.empty()) break;
            Item item = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= item.payload.size();
            guard.unlock();
            if (ok) {
                ok = writer.add(item.kind, item.frameNumber, item.timeStamp, item.arrival,
                                item.payload.data(), item.payload.size());
            }
            guard.lock();
            if (ok) {
                ++figures_.frames[static_cast<uint8_t>(item.kind)];
                figures_.bytesWritten = writer.bytesWritten();
            } else if (recording_) {
                // A full disk or a file gone: the recording ends here, the application goes
                // on, and what was written so far reads up to its last whole chunk.
                recording_ = false;
                figures_.recording = false;
                figures_.problem = "writing failed after " + std::to_string(writer.bytesWritten()) +
                                   " bytes (a full disk?); the recording stopped";
                std::fprintf(stderr, "Torvexa recorder: %s\n", figures_.problem.c_str());
                queuedBytes_ = 0;
                queue_.clear();
            }
        }
        guard.unlock();
        if (ok) writer.finish();
        guard.lock();
        figures_.bytesWritten = writer.bytesWritten();
    });
    return true;
}

void Recorder::setWriterFaults(uint32_t delayMs, uint64_t byteLimit) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeDelayMs_ = delayMs;
    writeLimit_ = byteLimit;
}

void Recorder::stop() {
    std::thread writer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!writer_.joinable()) return;
        // Nothing more is taken in; the writer writes what is queued and ends.
        recording_ = false;
        stopping_ = true;
        writer = std::move(writer_);
    }
    changed_.notify_all();
    writer.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    recording_ = false;
    figures_.recording = false;
    figures_.elapsedMicroseconds = now() - startMicroseconds_;
}

Figures Recorder::figures() {
    std::lock_guard<std::mutex> lock(mutex_);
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
        std::lock_guard<std::mutex> lock(mutex_);
        if (!recording_) return;
        if (queue_.size() >= QUEUE_ITEMS || queuedBytes_ + bytes > QUEUE_BYTES ||
            bytes > recording::MAX_PAYLOAD_BYTES) {
            ++figures_.dropped;
            return;
        }
    }
    // The copy is made outside the lock; the writer takes the item once it is whole.
    Item item{kind, frameNumber, timeStamp, now() - startMicroseconds_, {}};
    try {
        item.payload.resize(bytes);
    } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++figures_.dropped;
        return;
    }
    if (headBytes > 0) std::memcpy(item.payload.data(), head, headBytes);
    if (tailBytes > 0) std::memcpy(item.payload.data() + headBytes, tail, tailBytes);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!recording_) return;
        queuedBytes_ += bytes;
        queue_.push_back(std::move(item));
    }
    changed_.notify_one();
}

}  // namespace torvexa::recorder

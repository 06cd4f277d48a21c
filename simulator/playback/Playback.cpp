#include "Playback.h"
#include "Problems.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace torvexa::simulator {

using recording::Call;
using recording::Chunk;
using recording::Kind;
using recording::RecordingReader;

namespace {

constexpr uint32_t DEPTH = static_cast<uint32_t>(PlaybackStream::depth);
constexpr uint32_t COLOR = static_cast<uint32_t>(PlaybackStream::color);
constexpr uint32_t SKELETON = static_cast<uint32_t>(PlaybackStream::skeleton);
// The longest a recording's arrivals are taken to pause between two entries; a sensor that
// delivers nothing for longer is gone, and a recording that says so has a wrong arrival.
constexpr uint64_t MAX_ARRIVAL_STEP = 10 * 1000 * 1000;

uint64_t setupKey(uint32_t call, uint32_t stream, int32_t sensor) {
    return uint64_t{call} << 40 | uint64_t{stream & 0xFF} << 32 | static_cast<uint32_t>(sensor);
}

// The queue of a setting control's recorded statuses.
std::optional<uint32_t> settingOf(uint32_t call) {
    switch (static_cast<Call>(call)) {
        case Call::setTiltAngle:
            return 0;
        case Call::setStreamFrameFlags:
            return 1;
        case Call::skeletonTrackingFlags:
            return 2;
        case Call::reopenImageStream:
            return 3;
        default:
            return std::nullopt;
    }
}

// The stream of an image kind or of a status chunk's stream field.
std::optional<uint32_t> imageStreamOf(uint32_t kind) {
    if (kind == static_cast<uint32_t>(Kind::depthFrame)) return DEPTH;
    if (kind == static_cast<uint32_t>(Kind::colorFrame)) return COLOR;
    return std::nullopt;
}

// The chunks of a recording from `start` to `end` (chunk boundaries) behind its file header,
// so that a reader reads them as a whole recording: a pass that begins at a chosen frame, or
// ends before the index (whose list of chunks would not be those read).
class WindowSource final : public recording::ByteSource {
public:
    WindowSource(recording::ByteSource& file, uint64_t start, uint64_t end)
        : file_(file), start_(start), end_(end) {}

    size_t read(uint64_t offset, uint8_t* out, size_t count) override {
        size_t copied = 0;
        if (offset < recording::FILE_HEADER_BYTES) {
            const size_t head = static_cast<size_t>(
                std::min<uint64_t>(count, recording::FILE_HEADER_BYTES - offset));
            copied = file_.read(offset, out, head);
            if (copied < head) return copied;
            offset += head;
        }
        const uint64_t size = this->size();
        if (copied == count || offset >= size) return copied;
        const size_t rest = static_cast<size_t>(std::min<uint64_t>(count - copied, size - offset));
        return copied +
               file_.read(start_ + (offset - recording::FILE_HEADER_BYTES), out + copied, rest);
    }
    uint64_t size() override { return recording::FILE_HEADER_BYTES + (end_ - start_); }

private:
    recording::ByteSource& file_;
    const uint64_t start_;
    const uint64_t end_;
};

}  // namespace

bool Playback::open(const std::string& path, bool loop, uint64_t from, uint64_t to) {
    Guard guard(mutex_);
    path_ = path;
    loop_ = loop;
    source_ = std::make_unique<recording::FileSource>(path_);
    if (!source_->error().empty()) {
        error_ = source_->error();
        return false;
    }
    scan();
    // A range the recording does not have cannot be played; an end past its last frame is
    // its last frame.
    if (from > 0 && from >= frames_.size()) {
        error_ = path_ + ": playback.from=" + std::to_string(from) + " is past its last frame (" +
                 std::to_string(frames_.size()) + " frames, from 0)";
        return false;
    }
    if (to < from) {
        error_ = path_ + ": playback.to=" + std::to_string(to) +
                 " comes before playback.from=" + std::to_string(from);
        return false;
    }
    from_ = from;
    to_ = frames_.empty() ? 0 : std::min<uint64_t>(to, frames_.size() - 1);
    if (!openReaderAt(recording::FILE_HEADER_BYTES)) return false;
    nextFrame_ = 0;
    // The set-up statuses come first in a recording; reading up to the first frame makes
    // them known before the sensor is initialised. What is read on the way stays queued.
    for (uint32_t read = 0; read < READ_AHEAD_LIMIT && images_[DEPTH].empty() &&
                            images_[COLOR].empty() && skeletons_.empty();
         ++read) {
        if (!readChunk()) break;
    }
    // A range that starts later starts there, the set-up statuses known.
    if (from_ > 0) {
        seekLocked(from_);
        shownFrame_ = -1;
    }
    return true;
}

void Playback::scan() {
    // Only the chunk headers, each checked; the reader checks the rest as it plays.
    std::vector<FrameMark> byKind[3];
    uint64_t previous[3] = {};
    const uint64_t size = source_->size();
    uint64_t at = recording::FILE_HEADER_BYTES;
    scannedClean_ = false;
    for (;;) {
        if (at == size) {
            scannedClean_ = true;
            break;
        }
        uint8_t header[recording::CHUNK_HEADER_BYTES];
        if (size - at < sizeof header ||
            source_->read(at, header, sizeof header) != sizeof header ||
            std::memcmp(header, recording::CHUNK_MAGIC, sizeof recording::CHUNK_MAGIC) != 0 ||
            recording::get32(header + 36) != recording::crc32Of(header, 36)) {
            break;
        }
        const uint8_t kind = header[4];
        if (kind == static_cast<uint8_t>(Kind::index)) {
            scannedClean_ = true;
            break;
        }
        const uint64_t stored = recording::get32(header + 32);
        const uint64_t next =
            at + recording::CHUNK_HEADER_BYTES + stored + recording::CHUNK_TRAILER_BYTES;
        if (next > size) break;
        const int which = kind == static_cast<uint8_t>(Kind::depthFrame)        ? 0
                          : kind == static_cast<uint8_t>(Kind::colorFrame)      ? 1
                          : kind == static_cast<uint8_t>(Kind::skeletonFetched) ? 2
                                                                                : -1;
        if (which >= 0) {
            const uint64_t arrival = recording::get64(header + 20);
            std::vector<FrameMark>& marks = byKind[which];
            uint64_t time = 0;
            if (!marks.empty()) {
                // The pace's clamping: no step back, none longer than MAX_ARRIVAL_STEP.
                const uint64_t step = arrival < previous[which] ? 0 : arrival - previous[which];
                time = marks.back().time + std::min(step, MAX_ARRIVAL_STEP);
            }
            previous[which] = arrival;
            marks.push_back({at, arrival, time});
        }
        at = next;
    }
    chunksEnd_ = at;
    const int leading = !byKind[0].empty() ? 0 : !byKind[1].empty() ? 1 : 2;
    leading_ = leading == 0   ? Kind::depthFrame
               : leading == 1 ? Kind::colorFrame
                              : Kind::skeletonFetched;
    frames_ = std::move(byKind[leading]);
}

uint64_t Playback::rangeEndOffset() const {
    if (to_ + 1 < frames_.size()) return frames_[to_ + 1].offset;
    return UINT64_MAX;
}

bool Playback::openReaderAt(uint64_t offset) {
    uint64_t end = rangeEndOffset();
    if (offset == recording::FILE_HEADER_BYTES && end == UINT64_MAX) {
        window_.reset();
        reader_ = std::make_unique<RecordingReader>(*source_, path_);
    } else {
        // To the range's end; to the index when the chunks end cleanly there, and otherwise
        // to the file's end, where the reader finds what is wrong.
        if (end == UINT64_MAX) end = scannedClean_ ? chunksEnd_ : source_->size();
        window_ = std::make_unique<WindowSource>(*source_, offset, std::max(offset, end));
        reader_ = std::make_unique<RecordingReader>(*window_, path_);
    }
    if (!reader_->open()) {
        error_ = reader_->error();
        return false;
    }
    return true;
}

uint64_t Playback::seekLocked(uint64_t frame) {
    const uint64_t last = std::min<uint64_t>(to_, frames_.size() - 1);
    frame = std::max(from_, std::min(frame, last));
    for (auto& queue : images_)
        queue.clear();
    skeletons_.clear();
    for (uint32_t& count : readAhead_)
        count = 0;
    const FrameMark& mark = frames_[frame];
    ended_ = !openReaderAt(mark.offset);
    nextFrame_ = static_cast<int64_t>(frame);
    shownFrame_ = static_cast<int64_t>(frame);
    // Where the frame stands in its pass, as if the pass had played up to it.
    inPass_ = true;
    previousArrival_ = mark.arrival;
    position_ = mark.time - frames_[from_].time;
    if (pass_ == 0 && position_ > lastPosition_) lastPosition_ = position_;
    return position_ + uint64_t{pass_} * span_;
}

uint64_t Playback::seek(uint64_t frame) {
    Guard guard(mutex_);
    if (frames_.empty()) return 0;
    return seekLocked(frame);
}

uint64_t Playback::frameAt(uint64_t microseconds) {
    Guard guard(mutex_);
    if (frames_.empty()) return 0;
    const uint64_t last = std::min<uint64_t>(to_, frames_.size() - 1);
    uint64_t frame = from_;
    // The times never go back (scan clamps them): the last at or before.
    const auto after =
        std::upper_bound(frames_.begin() + static_cast<std::ptrdiff_t>(from_),
                         frames_.begin() + static_cast<std::ptrdiff_t>(last) + 1, microseconds,
                         [](uint64_t time, const FrameMark& mark) { return time < mark.time; });
    const auto index = static_cast<uint64_t>(after - frames_.begin());
    if (index > from_) frame = index - 1;
    return frame;
}

bool Playback::wantedEmpty() const {
    for (uint32_t stream = 0; stream < 2; ++stream) {
        if (wanted_[stream] && !images_[stream].empty()) return false;
    }
    return !wanted_[SKELETON] || skeletons_.empty();
}

PlaybackStatus Playback::status() {
    Guard guard(mutex_);
    PlaybackStatus status;
    status.frame = shownFrame_;
    status.frames = frames_.size();
    if (shownFrame_ >= 0) status.time = frames_[static_cast<size_t>(shownFrame_)].time;
    if (!frames_.empty()) status.length = frames_.back().time;
    status.from = from_;
    status.to = to_;
    // Finished once nothing is left to take: what the streams taken from would read next is
    // read now (it is what they would read anyway, in the file's order).
    if (!loop_) {
        while (!ended_ && wantedEmpty() && readChunk()) {
        }
    }
    status.finished = !loop_ && ended_ && wantedEmpty();
    return status;
}

std::string Playback::error() {
    Guard guard(mutex_);
    return error_;
}

bool Playback::openPass() {
    if (!openReaderAt(from_ > 0 ? frames_[from_].offset : recording::FILE_HEADER_BYTES)) {
        return false;
    }
    nextFrame_ = static_cast<int64_t>(from_);
    for (uint32_t& count : entriesThisPass_)
        count = 0;
    inPass_ = false;
    return true;
}

std::optional<runtime::Status> Playback::setupStatus(Call call, Kind stream) {
    Guard guard(mutex_);
    // The recorded sensor is the one the session initialised; before that, the first one.
    const auto found = setup_.find(
        setupKey(static_cast<uint32_t>(call), static_cast<uint32_t>(stream), setupSensor_));
    if (found == setup_.end()) return std::nullopt;
    return found->second;
}

void Playback::setWanted(PlaybackStream stream, bool wanted) {
    Guard guard(mutex_);
    wanted_[static_cast<uint32_t>(stream)] = wanted;
}

bool Playback::readChunk() {
    if (ended_) return false;
    Chunk chunk;
    for (;;) {
        const RecordingReader::Next next = reader_->next(chunk);
        if (next == RecordingReader::Next::chunk) {
            take(chunk);
            return true;
        }
        if (next == RecordingReader::Next::error && !problemReported_) {
            // A damaged or cut-off file plays up to its last whole chunk.
            problemReported_ = true;
            reportProblem("playback: " + reader_->error() + "; playing what comes before it");
        }
        if (pass_ == 0) {
            span_ = playedAny_ ? lastPosition_ + PASS_GAP_MICROSECONDS : 0;
        }
        bool anything = false;
        for (uint32_t stream = 0; stream < PLAYBACK_STREAMS; ++stream) {
            emptyPass_[stream] = entriesThisPass_[stream] == 0;
            anything = anything || !emptyPass_[stream];
        }
        if (!loop_ || !anything || !openPass()) {
            ended_ = true;
            return false;
        }
        ++pass_;
    }
}

uint64_t Playback::arrivalOf(const Chunk& chunk) {
    if (!inPass_) {
        inPass_ = true;
        position_ = 0;
    } else {
        const bool back = chunk.arrival < previousArrival_;
        const uint64_t step = back ? 0 : chunk.arrival - previousArrival_;
        if ((back || step > MAX_ARRIVAL_STEP) && !clampReported_) {
            clampReported_ = true;
            reportProblem("playback: " + path_ + ": an arrival time " +
                          (back ? "goes back" : "leaps by " + std::to_string(step) + " us") +
                          " at offset " + std::to_string(chunk.offset) +
                          "; played as no pause, or one of at most 10 s");
        }
        position_ += step > MAX_ARRIVAL_STEP ? MAX_ARRIVAL_STEP : step;
    }
    previousArrival_ = chunk.arrival;
    playedAny_ = true;
    if (pass_ == 0 && position_ > lastPosition_) lastPosition_ = position_;
    return position_ + uint64_t{pass_} * span_;
}

template <typename Entry>
void Playback::push(std::deque<Entry>& queue, uint32_t stream, Entry entry) {
    ++entriesThisPass_[stream];
    if (!wanted_[stream]) return;
    entry.pass = pass_;
    entry.sequence = sequence_;
    if (queue.size() == QUEUE_LIMIT) queue.pop_front();
    queue.push_back(std::move(entry));
}

void Playback::take(Chunk& chunk) {
    ++sequence_;
    // Counted as the scan counted them, whatever becomes of the chunk.
    const int64_t frameIndex = chunk.kind == leading_ ? nextFrame_++ : -1;
    switch (chunk.kind) {
        case Kind::depthFrame:
        case Kind::colorFrame: {
            const uint32_t stream = *imageStreamOf(static_cast<uint32_t>(chunk.kind));
            if (chunk.payload.size() < recording::IMAGE_RECORD_BYTES) return;
            RecordedImage image;
            image.record = recording::imageRecordAt(chunk.payload.data());
            if (image.record.lockedBytes != chunk.payload.size() - recording::IMAGE_RECORD_BYTES) {
                return;  // a record that contradicts its own payload
            }
            image.frame = true;
            image.fetchStatus = image.record.fetchStatus;
            image.bytes = std::move(chunk.payload);
            image.lockedAt = recording::IMAGE_RECORD_BYTES;
            image.frameNumber = chunk.frameNumber;
            image.timeStamp = chunk.timeStamp;
            image.arrival = arrivalOf(chunk);
            image.frameIndex = frameIndex;
            push(images_[stream], stream, std::move(image));
            return;
        }
        case Kind::mapping:
            // The newest depth frame of that number that has none yet.
            for (auto it = images_[DEPTH].rbegin(); it != images_[DEPTH].rend(); ++it) {
                if (!it->frame || it->frameNumber != chunk.frameNumber) continue;
                if (!it->hasMapping) {
                    it->hasMapping = true;
                    it->mappingStatus = lastMappingStatus_;
                    it->mapping = std::move(chunk.payload);
                }
                break;
            }
            return;
        case Kind::skeletonFetched: {
            if (chunk.payload.size() != sizeof(runtime::SkeletonFrame)) return;
            RecordedSkeleton skeleton;
            skeleton.frame = true;
            std::memcpy(&skeleton.fetched, chunk.payload.data(), sizeof skeleton.fetched);
            skeleton.arrival = arrivalOf(chunk);
            skeleton.frameIndex = frameIndex;
            push(skeletons_, SKELETON, std::move(skeleton));
            return;
        }
        case Kind::skeletonSmoothed:
            if (chunk.payload.size() != sizeof(runtime::SkeletonFrame)) return;
            for (auto it = skeletons_.rbegin(); it != skeletons_.rend(); ++it) {
                if (!it->frame || it->fetched.frameNumber != chunk.frameNumber) continue;
                if (!it->hasSmoothed) {
                    it->hasSmoothed = true;
                    it->smoothStatus = lastSmoothStatus_;
                    std::memcpy(&it->smoothed, chunk.payload.data(), sizeof it->smoothed);
                }
                break;
            }
            return;
        case Kind::status:
            break;
        case Kind::control:
            // Its arrival is not an entry's: the entries' pace is theirs alone.
            if (chunk.payload.size() == recording::CONTROL_RECORD_BYTES) {
                takeControl(recording::controlRecordAt(chunk.payload.data()));
            }
            return;
        default:
            return;
    }

    if (chunk.payload.size() != recording::STATUS_RECORD_BYTES) return;
    const recording::StatusRecord status = recording::statusRecordAt(chunk.payload.data());
    switch (static_cast<Call>(status.call)) {
        case Call::getNextImageFrame:
            if (const auto stream = imageStreamOf(status.stream)) {
                RecordedImage failed;
                failed.fetchStatus = status.status;
                failed.arrival = arrivalOf(chunk);
                push(images_[*stream], *stream, std::move(failed));
            }
            return;
        case Call::getNextSkeletonFrame: {
            RecordedSkeleton failed;
            failed.fetchStatus = status.status;
            failed.arrival = arrivalOf(chunk);
            push(skeletons_, SKELETON, std::move(failed));
            return;
        }
        case Call::mapDepthToColorCoordinates:
            lastMappingStatus_ = status.status;
            return;
        case Call::smoothSkeletonFrame:
            lastSmoothStatus_ = status.status;
            return;
        default:
            if (pass_ != 0) return;
            if (static_cast<Call>(status.call) == Call::initialize && setupSensor_ < 0) {
                setupSensor_ = status.sensorIndex;
            }
            // The first of each call, for each sensor; and for the calls the sensor makes
            // before initialise is seen, under "the first sensor" (-1) too.
            setup_.emplace(setupKey(status.call, status.stream, status.sensorIndex), status.status);
            if (setupSensor_ < 0) {
                setup_.emplace(setupKey(status.call, status.stream, -1), status.status);
            }
            return;
    }
}

bool Playback::frontComplete(uint32_t stream) {
    if (stream == SKELETON) {
        if (skeletons_.empty()) return false;
        const RecordedSkeleton& front = skeletons_.front();
        return !front.frame || front.hasSmoothed || skeletons_.size() > 1 || ended_ ||
               readAhead_[stream] >= READ_AHEAD_LIMIT;
    }
    const std::deque<RecordedImage>& queue = images_[stream];
    if (queue.empty()) return false;
    // Only a depth frame has a companion, its mapping.
    const RecordedImage& front = queue.front();
    return stream == COLOR || !front.frame || front.hasMapping || queue.size() > 1 || ended_ ||
           readAhead_[stream] >= READ_AHEAD_LIMIT;
}

bool Playback::ensureFront(uint32_t stream) {
    // A stream taken from is wanted, whatever the last tick said: the producer asks for the
    // next entry of a stream opened since, and the entries read for it must be kept, or it
    // would read on to the end in vain (and, in a loop, for ever).
    wanted_[stream] = true;
    readAhead_[stream] = 0;
    while (!frontComplete(stream)) {
        // A stream that a whole pass went without has no entries to wait for.
        if (emptyPass_[stream]) return false;
        const bool hadFront = stream == SKELETON ? !skeletons_.empty() : !images_[stream].empty();
        if (!readChunk()) break;
        if (hadFront) ++readAhead_[stream];
    }
    return stream == SKELETON ? !skeletons_.empty() : !images_[stream].empty();
}

bool Playback::peek(PlaybackStream which, uint64_t& arrival, uint32_t& pass) {
    Guard guard(mutex_);
    const auto stream = static_cast<uint32_t>(which);
    if (!ensureFront(stream)) return false;
    if (stream == SKELETON) {
        arrival = skeletons_.front().arrival;
        pass = skeletons_.front().pass;
    } else {
        arrival = images_[stream].front().arrival;
        pass = images_[stream].front().pass;
    }
    return true;
}

bool Playback::nextImage(PlaybackStream which, RecordedImage& out) {
    Guard guard(mutex_);
    const auto stream = static_cast<uint32_t>(which);
    if (stream == SKELETON || !ensureFront(stream)) return false;
    out = std::move(images_[stream].front());
    images_[stream].pop_front();
    if (out.frameIndex >= 0) shownFrame_ = out.frameIndex;
    reached(out.sequence);
    if (out.frame) servedFrameIn(out.pass);
    return true;
}

bool Playback::nextSkeleton(RecordedSkeleton& out) {
    Guard guard(mutex_);
    if (!ensureFront(SKELETON)) return false;
    out = std::move(skeletons_.front());
    skeletons_.pop_front();
    if (out.frameIndex >= 0) shownFrame_ = out.frameIndex;
    reached(out.sequence);
    if (out.frame) servedFrameIn(out.pass);
    return true;
}

void Playback::servedFrameIn(uint32_t pass) {
    if (!servedFrame_ || pass > lastFramePass_) lastFramePass_ = pass;
    servedFrame_ = true;
}

bool Playback::servedFrameSince(uint32_t pass) {
    Guard guard(mutex_);
    return servedFrame_ && lastFramePass_ >= pass;
}

void Playback::takeControl(const recording::ControlRecord& control) {
    // The session's sensor's, once it is known.
    if (setupSensor_ >= 0 && control.sensorIndex != setupSensor_) return;
    if (const auto setting = settingOf(control.call)) {
        std::deque<runtime::Status>& queue = settings_[*setting];
        if (queue.size() == CONTROL_LIMIT) queue.pop_front();
        queue.push_back(control.status);
        return;
    }
    const auto call = static_cast<Call>(control.call);
    if (call != Call::getTiltAngle && call != Call::accelerometerReading) return;
    if (readings_.size() == CONTROL_LIMIT) {
        apply(readings_.front().control);
        readings_.pop_front();
    }
    readings_.push_back({sequence_, control});
}

void Playback::reached(uint64_t sequence) {
    while (!readings_.empty() && readings_.front().sequence < sequence) {
        apply(readings_.front().control);
        readings_.pop_front();
    }
}

void Playback::apply(const recording::ControlRecord& control) {
    RecordedControl answer;
    answer.status = control.status;
    std::memcpy(answer.values, control.values, sizeof answer.values);
    if (static_cast<Call>(control.call) == Call::getTiltAngle) {
        tilt_ = answer;
    } else {
        accelerometer_ = answer;
    }
}

std::optional<RecordedControl> Playback::latestReading(Call call) {
    Guard guard(mutex_);
    if (call == Call::getTiltAngle) return tilt_;
    if (call == Call::accelerometerReading) return accelerometer_;
    return std::nullopt;
}

std::optional<runtime::Status> Playback::nextSettingStatus(Call call) {
    Guard guard(mutex_);
    const auto setting = settingOf(static_cast<uint32_t>(call));
    if (!setting || settings_[*setting].empty()) return std::nullopt;
    const runtime::Status status = settings_[*setting].front();
    settings_[*setting].pop_front();
    return status;
}

}  // namespace torvexa::simulator

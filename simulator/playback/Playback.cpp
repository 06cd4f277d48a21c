#include "Playback.h"
#include "Problems.h"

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

}  // namespace

bool Playback::open(const std::string& path, bool loop) {
    Guard guard(mutex_);
    path_ = path;
    loop_ = loop;
    if (!openPass()) return false;
    // The set-up statuses come first in a recording; reading up to the first frame makes
    // them known before the sensor is initialised. What is read on the way stays queued.
    for (uint32_t read = 0; read < READ_AHEAD_LIMIT && images_[DEPTH].empty() &&
                            images_[COLOR].empty() && skeletons_.empty();
         ++read) {
        if (!readChunk()) break;
    }
    return true;
}

std::string Playback::error() {
    Guard guard(mutex_);
    return error_;
}

bool Playback::openPass() {
    source_ = std::make_unique<recording::FileSource>(path_);
    if (!source_->error().empty()) {
        error_ = source_->error();
        return false;
    }
    reader_ = std::make_unique<RecordingReader>(*source_, path_);
    if (!reader_->open()) {
        error_ = reader_->error();
        return false;
    }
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
    reached(out.sequence);
    if (out.frame) servedFrameIn(out.pass);
    return true;
}

bool Playback::nextSkeleton(RecordedSkeleton& out) {
    Guard guard(mutex_);
    if (!ensureFront(SKELETON)) return false;
    out = std::move(skeletons_.front());
    skeletons_.pop_front();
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

#include "PlaybackSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "FrameFormat.h"
#include "Statuses.h"

namespace torvexa::simulator {

namespace {

PlaybackStream playbackStream(Stream stream) {
    return stream == Stream::depth   ? PlaybackStream::depth
           : stream == Stream::color ? PlaybackStream::color
                                     : PlaybackStream::skeleton;
}

uint32_t imageIndex(Stream stream) { return stream == Stream::depth ? 0 : 1; }

// The live playbacks, oldest first. Its lock is held while one is controlled, so that none
// is destroyed meanwhile (its destructor waits for it).
struct Playbacks {
    os::Mutex mutex;
    std::vector<PlaybackSource*> sources;

    static Playbacks& instance() {
        static auto* playbacks = new Playbacks;
        return *playbacks;
    }
};

}  // namespace

bool controlPlaybacks(PlaybackCommand command, int64_t value, PlaybackReport& out) {
    Playbacks& playbacks = Playbacks::instance();
    os::Guard guard(playbacks.mutex);
    if (playbacks.sources.empty()) return false;
    for (PlaybackSource* source : playbacks.sources)
        source->command(command, value);
    out = playbacks.sources.front()->report();
    return true;
}

int64_t livePlaybackCount() {
    Playbacks& playbacks = Playbacks::instance();
    os::Guard guard(playbacks.mutex);
    return static_cast<int64_t>(playbacks.sources.size());
}

bool PlaybackSource::open(const std::string& path, bool loop, uint64_t from, uint64_t to) {
    if (!playback_.open(path, loop, from, to)) return false;
    Playbacks& playbacks = Playbacks::instance();
    os::Guard guard(playbacks.mutex);
    try {
        playbacks.sources.push_back(this);
        registered_ = true;
    } catch (const std::bad_alloc&) {
        // Played, but out of the controls' reach.
    }
    return true;
}

PlaybackSource::~PlaybackSource() {
    if (!registered_) return;
    Playbacks& playbacks = Playbacks::instance();
    os::Guard guard(playbacks.mutex);
    playbacks.sources.erase(std::remove(playbacks.sources.begin(), playbacks.sources.end(), this),
                            playbacks.sources.end());
}

void PlaybackSource::moveTo(uint64_t frame) {
    const uint64_t arrival = playback_.seek(frame);
    os::Guard guard(control_);
    rebase_ = true;
    rebaseArrival_ = arrival;
    show_ = paused_;
}

void PlaybackSource::command(PlaybackCommand command, int64_t value) {
    switch (command) {
        case PlaybackCommand::status:
            return;
        case PlaybackCommand::pause:
        case PlaybackCommand::resume: {
            os::Guard guard(control_);
            paused_ = command == PlaybackCommand::pause;
            return;
        }
        case PlaybackCommand::step: {
            const PlaybackStatus status = playback_.status();
            if (status.frames == 0) return;
            // From the frame shown; before the first, a step forwards shows the first.
            const int64_t from =
                status.frame >= 0 ? status.frame : static_cast<int64_t>(status.from) - 1;
            const int64_t to = from + value;
            moveTo(to < 0 ? 0 : static_cast<uint64_t>(to));
            return;
        }
        case PlaybackCommand::seekFrame:
            moveTo(value < 0 ? 0 : static_cast<uint64_t>(value));
            return;
        case PlaybackCommand::seekTime:
            moveTo(playback_.frameAt(value < 0 ? 0 : static_cast<uint64_t>(value)));
            return;
    }
}

PlaybackReport PlaybackSource::report() {
    PlaybackReport report;
    report.status = playback_.status();
    os::Guard guard(control_);
    report.paused = paused_;
    return report;
}

std::string PlaybackSource::error() { return playback_.error(); }

runtime::Status PlaybackSource::setupStatus(SetupCall call, runtime::Status setting) {
    // The recording keeps each call's status by the call and, for a stream open, the stream.
    using recording::Call;
    using recording::Kind;
    std::optional<runtime::Status> recorded;
    switch (call) {
        case SetupCall::initialize:
            recorded = playback_.setupStatus(Call::initialize, Kind{0});
            break;
        case SetupCall::openDepth:
            recorded = playback_.setupStatus(Call::openImageStream, Kind::depthFrame);
            break;
        case SetupCall::openColor:
            // Opened again (the camera switched between colour and infrared), it answers as
            // the session's next reopen did, and without one as the first open did.
            if (colorOpenedOnce_) recorded = playback_.nextSettingStatus(Call::reopenImageStream);
            colorOpenedOnce_ = true;
            if (!recorded) recorded = playback_.setupStatus(Call::openImageStream, Kind::colorFrame);
            break;
        case SetupCall::enableSkeletonTracking:
            // Called again, it changes the flags: the session's next change answers, and
            // without one the call answers as the first did.
            if (trackingEnabledOnce_) {
                recorded = playback_.nextSettingStatus(Call::skeletonTrackingFlags);
            }
            trackingEnabledOnce_ = true;
            if (!recorded) recorded = playback_.setupStatus(Call::enableSkeletonTracking, Kind{0});
            break;
        case SetupCall::getStatus:
            recorded = playback_.setupStatus(Call::getStatus, Kind{0});
            break;
    }
    return recorded.value_or(setting);
}

FrameSource::Due PlaybackSource::due(uint32_t started, uint32_t withRoom, uint64_t now) {
    bool paused;
    bool show;
    bool rebase;
    uint64_t rebaseArrival;
    {
        os::Guard guard(control_);
        paused = paused_;
        show = show_;
        rebase = rebase_;
        rebaseArrival = rebaseArrival_;
        show_ = false;
        rebase_ = false;
    }
    if (!started_) {
        started_ = true;
        start_ = now;
    }
    // The recording's clock: from a seek, the frame moved to's arrival; paused, still.
    if (rebase) {
        base_ = rebaseArrival;
        start_ = now;
    }
    if (paused && !clockPaused_) {
        base_ += now - start_;
        clockPaused_ = true;
    } else if (!paused && clockPaused_) {
        start_ = now;
        clockPaused_ = false;
    }
    if (paused) {
        // The frame moved to, once: each started stream's next entry.
        uint32_t dueNow = 0;
        for (const Stream stream : {Stream::depth, Stream::color, Stream::skeleton}) {
            uint64_t arrival;
            uint32_t pass;
            if (show && (started & streamBit(stream)) != 0 &&
                playback_.peek(playbackStream(stream), arrival, pass)) {
                dueNow |= streamBit(stream);
            }
        }
        return {dueNow, POLL_MILLISECONDS};
    }
    // Fast: the next entry of each stream with room. Recorded pace: the entries whose time has
    // come, by the recording's clock from the producer's start.
    const uint32_t streams = fast_ ? withRoom : started;
    if (streams == 0) return {0, WAIT_FOR_CHANGE};
    const uint64_t elapsed = base_ + (now - start_);
    uint32_t dueNow = 0;
    uint64_t wait = UINT64_MAX;
    for (const Stream stream : {Stream::depth, Stream::color, Stream::skeleton}) {
        uint64_t arrival;
        uint32_t pass;
        if ((streams & streamBit(stream)) == 0 ||
            !playback_.peek(playbackStream(stream), arrival, pass)) {
            continue;
        }
        const uint64_t until = fast_               ? fastWait(pass, now)
                               : arrival > elapsed ? arrival - elapsed
                                                   : 0;
        if (until == 0) {
            dueNow |= streamBit(stream);
        } else {
            wait = std::min(wait, until);
        }
    }
    // Nothing due, or nothing left: until the next entry is due, or until a change (a stream
    // opened or closed, frames fetched, the sensor stopping); at the end of a recording that
    // stops, until a seek too.
    if (wait == UINT64_MAX) return {dueNow, dueNow == 0 ? POLL_MILLISECONDS : WAIT_FOR_CHANGE};
    return {dueNow, static_cast<uint32_t>(std::min<uint64_t>((wait + 999) / 1000, 1000))};
}

uint64_t PlaybackSource::fastWait(uint32_t pass, uint64_t now) {
    // A failed fetch takes no frame buffer, so a pass that handed out no frame (a recording
    // of failed fetches) never runs out of room: played fast in a loop it would take a core,
    // reopening the file pass after pass. The pass after such a pass begins a frame period
    // after the producer came to it. A stream still in an earlier pass is not held again.
    if (pass == 0 || pass < heldPass_ || playback_.servedFrameSince(pass - 1)) return 0;
    if (pass > heldPass_) {
        heldPass_ = pass;
        heldUntil_ = now + Playback::PASS_GAP_MICROSECONDS;
    }
    return heldUntil_ > now ? heldUntil_ - now : 0;
}

void PlaybackSource::fill(Tick& tick) {
    // Streams not open skip their entries.
    for (const Stream stream : {Stream::depth, Stream::color, Stream::skeleton}) {
        playback_.setWanted(playbackStream(stream), (tick.open & streamBit(stream)) != 0);
    }
    for (uint32_t i = 0; i < tick.imageCount; ++i) {
        Tick::Image& image = tick.images[i];
        RecordedImage& entry = images_[imageIndex(image.stream)];
        if (!playback_.nextImage(playbackStream(image.stream), entry)) continue;
        if (!entry.frame) {
            image.filled = Filled::failure;
            continue;
        }
        // The recorded bytes, then the padding byte to the end of the buffer, which holds at
        // least a whole frame.
        const uint8_t* locked = entry.bytes.data() + entry.lockedAt;
        const size_t lockedBytes = entry.bytes.size() - entry.lockedAt;
        std::vector<uint8_t>& buffer = *image.buffer;
        const size_t size = std::max(lockedBytes, image.bufferBytes);
        if (buffer.size() != size) buffer.resize(size);
        if (lockedBytes > 0) std::memcpy(buffer.data(), locked, lockedBytes);
        std::memset(buffer.data() + lockedBytes, PAD_BYTE, size - lockedBytes);
        image.filled = Filled::frame;
    }
    // A stream whose frames are all held loses its entry, as a sensor drops a frame nobody
    // has room for.
    RecordedImage dropped;
    for (const Stream stream : {Stream::depth, Stream::color}) {
        if ((tick.lost & streamBit(stream)) != 0) {
            playback_.nextImage(playbackStream(stream), dropped);
        }
    }
    if (tick.skeleton == nullptr || !playback_.nextSkeleton(skeleton_)) return;
    if (!skeleton_.frame) {
        tick.skeletonFilled = Filled::failure;
        return;
    }
    *tick.skeleton = skeleton_.fetched;
    tick.skeletonFilled = Filled::frame;
}

void PlaybackSource::published(Stream stream, uint32_t slot) {
    if (stream == Stream::skeleton) {
        if (slot == NO_SLOT) {
            failures_[static_cast<uint32_t>(stream)] = skeleton_.fetchStatus;
        } else {
            pendingSkeleton_ = skeleton_;
        }
        return;
    }
    RecordedImage& entry = images_[imageIndex(stream)];
    if (slot == NO_SLOT) {
        failures_[static_cast<uint32_t>(stream)] = entry.fetchStatus;
        return;
    }
    RecordedSlot& recorded = slots_[imageIndex(stream)][slot];
    recorded.record = entry.record;
    recorded.frameNumber = entry.frameNumber;
    recorded.timeStamp = entry.timeStamp;
    recorded.hasMapping = entry.hasMapping;
    recorded.mappingStatus = entry.mappingStatus;
    recorded.mapping.swap(entry.mapping);
}

std::optional<runtime::Status> PlaybackSource::failedFetch(Stream stream) {
    std::optional<runtime::Status>& failure = failures_[static_cast<uint32_t>(stream)];
    const std::optional<runtime::Status> taken = failure;
    failure.reset();
    return taken;
}

runtime::Status PlaybackSource::fetched(Stream stream, uint32_t slot, runtime::ImageFrame* image) {
    if (stream == Stream::skeleton) {
        fetchedSkeleton_ = pendingSkeleton_;
        return fetchedSkeleton_.fetchStatus;
    }
    // What the session's runtime handed out with this frame.
    const RecordedSlot& recorded = slots_[imageIndex(stream)][slot];
    image->timeStamp = recorded.timeStamp;
    image->frameNumber = recorded.frameNumber;
    image->imageType = recorded.record.imageType;
    image->resolution = recorded.record.resolution;
    image->frameFlags = recorded.record.frameFlags;
    for (int i = 0; i < 3; ++i)
        image->viewArea[i] = recorded.record.viewArea[i];
    if (stream == Stream::depth) lastDepthSlot_ = slot;
    return recorded.record.fetchStatus;
}

runtime::Status PlaybackSource::lock(Stream stream, uint32_t slot, uint32_t, std::vector<uint8_t>& pixels,
                                     FaultDice&, runtime::LockedFrame& out) {
    // The lock as the session's runtime answered it. Its bytes are in the slot, padded to at
    // least a whole frame; a size reported past them is cut to what the buffer holds.
    const recording::ImageRecord& record = slots_[imageIndex(stream)][slot].record;
    out.pitch = record.pitch;
    out.size = record.size;
    if (runtime::failed(record.lockStatus)) {
        out.bits = GARBAGE_BITS;
        return record.lockStatus;
    }
    if (record.lockedBytes == 0 && record.size > 0) {
        // Bytes to show and none recorded: a frame larger than a recording holds (the
        // recorder keeps at most MAX_IMAGE_BYTES) is a failed lock, never made-up pixels;
        // a smaller one had no address.
        if (static_cast<uint32_t>(record.size) > recording::MAX_IMAGE_BYTES) {
            out.bits = GARBAGE_BITS;
            return STATUS_FAIL;
        }
        out.bits = nullptr;
        return record.lockStatus;
    }
    const auto held = static_cast<int32_t>(pixels.size());
    if (out.size > held) out.size = held;
    out.bits = pixels.data();
    return record.lockStatus;
}

runtime::Status PlaybackSource::map(os::Mutex& stateLock, FaultDice&, const FrameQueue& depthFrames,
                                    const uint16_t*, int32_t* out) {
    // The mapping the session's runtime gave for the depth frame the caller holds. Without
    // one (the recording lost it) nothing is written, as by a runtime whose mapping failed.
    os::Guard state(stateLock);
    if (lastDepthSlot_ >= depthFrames.frameLimit() ||
        depthFrames.state(lastDepthSlot_) != FrameQueue::State::fetched) {
        return STATUS_FAIL;
    }
    const RecordedSlot& recorded = slots_[imageIndex(Stream::depth)][lastDepthSlot_];
    if (!recorded.hasMapping) return STATUS_FAIL;
    // The file's little-endian words are the machine's own on every build (x86 and x86-64).
    const size_t count = std::min<size_t>(2 * size_t{FRAME_PIXELS}, recorded.mapping.size() / 4);
    if (count > 0) std::memcpy(out, recorded.mapping.data(), 4 * count);
    return recorded.mappingStatus;
}

runtime::Status PlaybackSource::smooth(runtime::SkeletonFrame& frame) {
    // The frame becomes what smoothing made of it in the session.
    const RecordedSkeleton& fetched = fetchedSkeleton_;
    if (!fetched.hasSmoothed || frame.frameNumber != fetched.fetched.frameNumber) {
        return STATUS_OK;
    }
    std::memcpy(&frame, &fetched.smoothed, sizeof frame);
    return fetched.smoothStatus;
}

std::optional<ControlAnswer> PlaybackSource::control(ControlCall call) {
    using recording::Call;
    // A setting answers the session's next such call, or 0 past them: the recording says what
    // the sensor did, so the call changes nothing the frames would show.
    std::optional<runtime::Status> setting;
    switch (call) {
        case ControlCall::setTiltAngle:
            setting = playback_.nextSettingStatus(Call::setTiltAngle);
            break;
        case ControlCall::setNearMode:
            setting = playback_.nextSettingStatus(Call::setStreamFrameFlags);
            break;
        case ControlCall::getTiltAngle:
        case ControlCall::accelerometerReading: {
            // A reading is the session's latest before the entries served; before the first,
            // the sensor's own.
            const auto reading = playback_.latestReading(call == ControlCall::getTiltAngle
                                                             ? Call::getTiltAngle
                                                             : Call::accelerometerReading);
            if (!reading) return std::nullopt;
            ControlAnswer answer;
            answer.status = reading->status;
            std::memcpy(answer.values, reading->values, sizeof answer.values);
            return answer;
        }
    }
    ControlAnswer answer;
    answer.status = setting.value_or(STATUS_OK);
    return answer;
}

}  // namespace torvexa::simulator

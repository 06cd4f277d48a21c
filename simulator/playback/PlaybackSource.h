// A recording played back as a sensor's frame source: whatever the session's runtime handed
// to the library comes back the same (Playback.h reads the recording). Each stream serves its
// recorded entries in order, at the recorded pace or (fast) whenever it has room; the set-up
// calls answer as the session's sensor did. What a recorded frame carries besides its bytes
// (its record, its recorded number and time stamp, a depth frame's mapping, a skeleton frame's
// smoothing) stays here, by the slot the sensor published it in, and so does a recorded fetch
// that handed out no frame. The companion's controls answer as recorded (Playback.h says how
// they are matched); changing the tracking flags is enableSkeletonTracking called again, so its
// second and later calls answer the recorded changes of the flags.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FrameSource.h"
#include "Playback.h"
#include "RecordingFormat.h"

namespace torvexa::simulator {

class PlaybackSource final : public FrameSource {
public:
    // `fast`: playback.pace=fast, a frame whenever a stream has room, not at the recorded pace.
    explicit PlaybackSource(bool fast) : fast_(fast) {}

    // Opens the recording (playback.end=loop: `loop`); false, with error(), when it cannot be
    // played.
    bool open(const std::string& path, bool loop);
    std::string error();

    runtime::Status setupStatus(SetupCall call, runtime::Status setting) override;
    Due due(uint32_t started, uint32_t withRoom, uint64_t nowMicroseconds) override;
    void fill(Tick& tick) override;
    void published(Stream stream, uint32_t slot) override;
    std::optional<runtime::Status> failedFetch(Stream stream) override;
    runtime::Status fetched(Stream stream, uint32_t slot, runtime::ImageFrame* image) override;
    runtime::Status lock(Stream stream, uint32_t slot, uint32_t, std::vector<uint8_t>& pixels,
                         FaultDice& dice, runtime::LockedFrame& out) override;
    runtime::Status map(os::Mutex& stateLock, FaultDice& dice, const FrameQueue& depthFrames,
                        const uint16_t* depthWords, int32_t* out) override;
    runtime::Status smooth(runtime::SkeletonFrame& frame) override;
    std::optional<ControlAnswer> control(ControlCall call) override;

private:
    // What a recorded image frame in a slot carries besides its bytes.
    struct RecordedSlot {
        recording::ImageRecord record;
        uint32_t frameNumber = 0;  // as the session saw it
        int64_t timeStamp = 0;
        bool hasMapping = false;
        runtime::Status mappingStatus = 0;
        std::vector<uint8_t> mapping;
    };

    // Fast: how long from `now` an entry of `pass` waits before it is served (0: it is due).
    // The producer's.
    uint64_t fastWait(uint32_t pass, uint64_t now);

    Playback playback_;
    const bool fast_;
    // The producer's: when its first due() came, the recording's time 0; fast, the last pass
    // held back and until when.
    bool started_ = false;
    uint64_t start_ = 0;
    uint32_t heldPass_ = 0;
    uint64_t heldUntil_ = 0;
    // Render lock: the entries filled last, until published.
    RecordedImage images_[2];
    RecordedSkeleton skeleton_;
    // State lock: the frames published, by stream and slot; the pending skeleton frame's
    // entry and the fetched one's (for its smoothing); the recorded fetch failures not yet
    // returned; the depth slot fetched last, whose mapping mapDepthToColorCoordinates gives.
    RecordedSlot slots_[2][FRAME_LIMIT_MAXIMUM];
    RecordedSkeleton pendingSkeleton_;
    RecordedSkeleton fetchedSkeleton_;
    std::optional<runtime::Status> failures_[STREAM_COUNT];
    uint32_t lastDepthSlot_ = NO_SLOT;
    // State lock: enableSkeletonTracking has been answered once.
    bool trackingEnabledOnce_ = false;
};

}  // namespace torvexa::simulator

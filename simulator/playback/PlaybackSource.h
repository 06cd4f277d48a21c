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

// The commands of simulatorPlayback (SimulatorPlayback.h), by their numbers there.
enum class PlaybackCommand : uint32_t {
    status = 0,
    pause = 1,
    resume = 2,
    step = 3,       // by `value` frames, back when negative
    seekFrame = 4,  // to frame `value`
    seekTime = 5,   // to the frame at `value` microseconds
};

// What the controls find: the playback's status and whether it is paused.
struct PlaybackReport {
    PlaybackStatus status;
    bool paused = false;
};

class PlaybackSource final : public FrameSource {
public:
    // While paused the producer asks again this often, so that a step or a resume from another
    // thread is seen without a change of the sensor's to wake it; and as often at the end of a
    // playback.end=stop recording, from which a seek brings it back.
    static constexpr uint32_t POLL_MILLISECONDS = 15;

    // `fast`: playback.pace=fast, a frame whenever a stream has room, not at the recorded pace.
    explicit PlaybackSource(bool fast) : fast_(fast) {}
    ~PlaybackSource() override;
    PlaybackSource(const PlaybackSource&) = delete;
    PlaybackSource& operator=(const PlaybackSource&) = delete;

    // Opens the recording (playback.end=loop: `loop`; the frames from `from` to `to`, both
    // included), and makes it one of the playbacks the controls reach; false, with error(),
    // when it cannot be played.
    bool open(const std::string& path, bool loop, uint64_t from = 0, uint64_t to = UINT64_MAX);
    std::string error();

    // The controls, from any thread. Paused, the recording's clock stands still and no entry
    // is served but the frame a step or a seek moves to, once; resumed, it plays on from
    // there at its pace. A step or a seek while playing plays on from the frame moved to.
    void command(PlaybackCommand command, int64_t value);
    PlaybackReport report();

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

    // Makes `frame` the next, and has the producer serve it even while paused.
    void moveTo(uint64_t frame);

    Playback playback_;
    const bool fast_;
    bool registered_ = false;
    // The controls' requests, under control_ (taken alone, or before the recording's lock):
    // paused; a frame to serve once while paused (show_); the clock to set to a frame's
    // arrival (rebase_).
    os::Mutex control_;
    bool paused_ = false;
    bool show_ = false;
    bool rebase_ = false;
    uint64_t rebaseArrival_ = 0;
    // The producer's: the recording's time is base_ at start_, and stands still while
    // clockPaused_.
    bool clockPaused_ = false;
    uint64_t base_ = 0;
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
    bool colorOpenedOnce_ = false;
};

// The controls over every sensor playing a recording in the process: each gets the command
// (a step or a seek moves each from its own position), and `out` reports the oldest. Returns
// false, with nothing done, when none plays one.
bool controlPlaybacks(PlaybackCommand command, int64_t value, PlaybackReport& out);
int64_t livePlaybackCount();

}  // namespace torvexa::simulator

// A recording played back: what a session's runtime handed to the library, served again by
// the simulated sensor stream by stream. The file is read as it is played, never whole: each
// stream takes its next entry, and the chunks read on the way for the other streams wait in
// short queues of their own. Each entry comes with what belongs to it: a depth frame with the
// mapping the library got while it held that frame, a skeleton frame with the frame as
// smoothing left it. A fetch that handed out no frame is an entry too, with its status.
//
// The companion's controls recorded in the session (control chunks) are answered as they
// were: a reading (the tilt, the accelerometer) by the latest one recorded before the entries
// served so far, so that it changes as the frames around it are played; a setting (the tilt,
// the depth stream's flags, the skeleton tracking flags) by the recorded calls of its kind in
// their order, one a call.
//
// Thread-safe, with a lock of its own. Nothing is locked while it is held, but it is not taken
// alone: the sensor playing the recording (through PlaybackSource) takes it under its render
// lock when a tick takes the next entries (setWanted, nextImage, nextSkeleton), and under its
// state lock for the set-up statuses of openImageStream and enableSkeletonTracking. The rest
// come with none of the sensor's locks held: open and error before the sensor is made, the
// other set-up statuses, peek from the producer thread, and the controls (but for a change of
// the tracking flags, which is enableSkeletonTracking's, under the state lock).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KinectRuntime.h"
#include "RecordingFormat.h"
#include "RecordingReader.h"
#include "Threads.h"

namespace torvexa::simulator {

enum class PlaybackStream : uint32_t { depth = 0, color = 1, skeleton = 2 };
constexpr uint32_t PLAYBACK_STREAMS = 3;

struct RecordedImage {
    bool frame = false;  // false: getNextImageFrame handed out none and returned fetchStatus
    runtime::Status fetchStatus = 0;
    recording::ImageRecord record;
    // The chunk's payload as read, so that no frame is copied on its way: the locked bytes,
    // record.lockedBytes of them, start at lockedAt (after the image record).
    std::vector<uint8_t> bytes;
    size_t lockedAt = 0;
    uint32_t frameNumber = 0;
    int64_t timeStamp = 0;
    uint64_t arrival = 0;     // microseconds after the recording's first entry, passes included
    uint32_t pass = 0;        // of a loop, from 0
    uint64_t sequence = 0;    // of its chunk among all read, from 1
    int64_t frameIndex = -1;  // a frame of the leading stream: its index (PlaybackStatus)
    // Depth frames: the mapping the library was given for this frame, (x, y) pairs of
    // little-endian 32-bit numbers.
    bool hasMapping = false;
    runtime::Status mappingStatus = 0;
    std::vector<uint8_t> mapping;
};

struct RecordedSkeleton {
    bool frame = false;  // false: getNextSkeletonFrame failed with fetchStatus
    runtime::Status fetchStatus = 0;
    runtime::SkeletonFrame fetched{};
    bool hasSmoothed = false;
    runtime::Status smoothStatus = 0;
    runtime::SkeletonFrame smoothed{};
    uint64_t arrival = 0;
    uint32_t pass = 0;
    uint64_t sequence = 0;
    int64_t frameIndex = -1;
};

// A control call as the session's runtime answered it: its status and the four values of its
// chunk (recording::ControlRecord).
struct RecordedControl {
    runtime::Status status = 0;
    uint32_t values[4] = {0, 0, 0, 0};
};

// Where a playback stands. Its frames are those of its leading stream: the depth stream's
// frames, or in a recording without any the colour stream's, or else the skeleton frames,
// counted from 0 in the file; a frame's time is its arrival, in microseconds after the first
// frame's, with the clamping of the pace (Playback's arrivals).
struct PlaybackStatus {
    int64_t frame = -1;   // the last frame of the leading stream moved out; -1 before the first
    uint64_t frames = 0;  // in the recording
    uint64_t time = 0;    // of `frame` (0 before the first)
    uint64_t length = 0;  // the time of the recording's last frame
    uint64_t from = 0;    // the range played (playback.from, playback.to), frames
    uint64_t to = 0;
    bool finished = false;  // playback.end=stop, and every stream taken from has no more
};

class Playback {
public:
    // Entries kept per stream while another stream is read for; past it the oldest goes, as
    // a sensor drops the frames nobody takes.
    static constexpr size_t QUEUE_LIMIT = 8;
    // Chunks read past a frame to find what belongs to it before it is served without.
    static constexpr uint32_t READ_AHEAD_LIMIT = 64;
    // Between the last entry of a pass and the first of the next: one frame at 30 a second.
    static constexpr uint64_t PASS_GAP_MICROSECONDS = 33333;

    Playback() = default;
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Opens a recording and reads its set-up statuses; false, with error(), when the file
    // cannot be played (missing, not a recording, a header that does not check).
    // `from` and `to` (playback.from, playback.to; to past the end: to the end) are the
    // frames each pass plays, both included; a range the recording does not have is an
    // error.
    bool open(const std::string& path, bool loop, uint64_t from = 0, uint64_t to = UINT64_MAX);
    std::string error();

    // Where it stands, and moving it. seek makes frame `frame` of the range (clamped to it)
    // the leading stream's next entry, and each other stream's next entry the one recorded
    // after it in the file; it returns the frame's arrival in the pass, as peek gives it.
    PlaybackStatus status();
    uint64_t seek(uint64_t frame);
    // The frame whose time is the latest at or before `microseconds` (the range's first frame
    // for a time before it).
    uint64_t frameAt(uint64_t microseconds);

    // The status recorded for a set-up call of the recorded sensor (the first one; for
    // openImageStream the first of that stream), if the recording has one.
    std::optional<runtime::Status> setupStatus(recording::Call call, recording::Kind stream);

    // Whether a stream is being taken from: entries of other streams are not kept. A stream
    // peeked at or taken from is wanted from then on.
    void setWanted(PlaybackStream stream, bool wanted);
    // The arrival and pass of a stream's next entry; false when the stream has no more.
    bool peek(PlaybackStream stream, uint64_t& arrival, uint32_t& pass);
    // Moves a stream's next entry out; false when it has no more (a recording without that
    // stream, or one that ended without playback.end=loop).
    bool nextImage(PlaybackStream stream, RecordedImage& out);
    bool nextSkeleton(RecordedSkeleton& out);
    // Whether a frame (not a failed fetch) has been moved out of pass `pass` or a later one.
    bool servedFrameSince(uint32_t pass);

    // The latest getTiltAngle or accelerometerReading recorded before an entry that has moved
    // out; none before the first.
    std::optional<RecordedControl> latestReading(recording::Call call);
    // The status recorded for the oldest call of a setting control (setTiltAngle,
    // setStreamFrameFlags, skeletonTrackingFlags) read and not yet answered, which it
    // answers; none when every one read has been.
    std::optional<runtime::Status> nextSettingStatus(recording::Call call);

private:
    using Guard = os::Guard;

    bool openPass();
    // Reads the chunk headers of the whole file once: the frames of the leading stream, where
    // each starts and its time, and where the chunks end (the index, or the file's end).
    void scan();
    uint64_t seekLocked(uint64_t frame);
    // Opens the reader on the chunks from `offset` (a chunk's start) to the range's end; with
    // the whole file, the file itself.
    bool openReaderAt(uint64_t offset);
    uint64_t rangeEndOffset() const;
    bool wantedEmpty() const;
    // Reads one chunk into the queues; false at the end of the recording. With loop, the end
    // of a pass starts the next one, unless a whole pass held nothing.
    bool readChunk();
    void take(recording::Chunk& chunk);
    // Whether the front entry of a stream is known whole: its companion found, or a later
    // entry of the stream, or the end, or READ_AHEAD_LIMIT chunks read in vain.
    bool frontComplete(uint32_t stream);
    bool ensureFront(uint32_t stream);
    template <typename Entry>
    void push(std::deque<Entry>& queue, uint32_t stream, Entry entry);
    uint64_t arrivalOf(const recording::Chunk& chunk);
    void servedFrameIn(uint32_t pass);
    void takeControl(const recording::ControlRecord& control);
    // Entries up to `sequence` have been moved out: the readings recorded before it apply.
    void reached(uint64_t sequence);
    void apply(const recording::ControlRecord& control);

    os::Mutex mutex_;
    std::string path_;
    bool loop_ = true;
    std::string error_;
    std::unique_ptr<recording::FileSource> source_;
    std::unique_ptr<recording::ByteSource> window_;  // the chunks of a range, when not all
    std::unique_ptr<recording::RecordingReader> reader_;
    // The leading stream's frames (scan).
    struct FrameMark {
        uint64_t offset;   // of its chunk
        uint64_t arrival;  // as recorded
        uint64_t time;     // from the first frame, clamped
    };
    std::vector<FrameMark> frames_;
    recording::Kind leading_ = recording::Kind::depthFrame;
    uint64_t chunksEnd_ = 0;     // where the scan found the last whole chunk header to end
    bool scannedClean_ = false;  // and that it ended there cleanly (the index, or the end)
    uint64_t from_ = 0;
    uint64_t to_ = 0;
    int64_t nextFrame_ = 0;    // the index of the next leading chunk read
    int64_t shownFrame_ = -1;  // of the last leading entry moved out
    bool ended_ = false;
    uint32_t pass_ = 0;
    // Where the entries of the pass stand: the recorded arrivals, each step from the one
    // before clamped to 0 when it goes back and to MAX_ARRIVAL_STEP when it leaps, so that
    // one wrong arrival can neither stop the playback nor put everything after it off for
    // ages; every pass takes the same steps.
    bool inPass_ = false;
    uint64_t previousArrival_ = 0;  // the pass's last entry as recorded
    uint64_t position_ = 0;         // and where it plays, from the pass's first entry
    uint64_t lastPosition_ = 0;     // the furthest of the first pass
    bool playedAny_ = false;
    bool clampReported_ = false;
    uint64_t span_ = 0;  // one pass, from the first entry to past the last
    uint32_t entriesThisPass_[PLAYBACK_STREAMS] = {};
    bool emptyPass_[PLAYBACK_STREAMS] = {};
    bool wanted_[PLAYBACK_STREAMS] = {true, true, true};
    uint32_t readAhead_[PLAYBACK_STREAMS] = {};
    std::deque<RecordedImage> images_[2];
    std::deque<RecordedSkeleton> skeletons_;
    runtime::Status lastMappingStatus_ = 0;
    runtime::Status lastSmoothStatus_ = 0;
    int32_t setupSensor_ = -1;                   // the sensor the session initialised, once seen
    std::map<uint64_t, runtime::Status> setup_;  // by call and stream
    bool problemReported_ = false;
    bool servedFrame_ = false;
    uint32_t lastFramePass_ = 0;  // the latest pass a frame was moved out of, once one was
    // Controls. Readings wait, by the sequence of their chunk, until an entry read after them
    // moves out; the settings wait for calls to answer. Both are capped: the oldest reading
    // past the cap applies early, the oldest setting past it goes.
    static constexpr size_t CONTROL_LIMIT = 256;
    uint64_t sequence_ = 0;  // chunks read
    struct PendingReading {
        uint64_t sequence;
        recording::ControlRecord control;
    };
    std::deque<PendingReading> readings_;
    std::optional<RecordedControl> tilt_;
    std::optional<RecordedControl> accelerometer_;
    // setTiltAngle, setStreamFrameFlags, tracking, the camera reopened
    std::deque<runtime::Status> settings_[4];
};

}  // namespace torvexa::simulator

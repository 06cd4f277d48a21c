// One simulated sensor object, as createSensorByIndex hands it out. Everything a sensor has
// (its settings, streams, frames, events and producer thread) lives here, per object; its
// frames come from the one frame source it holds (FrameSource.h), the scene or a recording.
// The code is in a file for each part: SimulatedSensor.cpp its life and the calls that only
// report, ImageStreams.cpp and SkeletonStream.cpp the streams' calls, Producer.cpp the
// producer thread and the ticks that make frames ready, Unsimulated.cpp the vtable slots the
// simulator does not simulate.
//
// Locks, in the order they are taken: a thread that holds one takes only those below it.
//  1. The sensor registry's (SensorRegistry.cpp): simulatorDeliver and simulatorLatencies
//     hold it while they serve the sensors of an index, so that none is deleted meanwhile;
//     createSensorByIndex takes it alone to add a sensor, the last release to forget it
//     before deleting it.
//  2. renderLock_: serialises whole ticks (the producer's and simulatorDeliver's), and guards
//     the back buffers and what the source keeps of the frames it fills, which a tick fills
//     without holding stateLock_.
//  3. stateLock_: guards every field that the caller's threads and the producer share, the
//     fault dice, and what the source keeps of published frames; held for short steps
//     only, and released while waiting on changed_. Events are set and reset under it, so an
//     event is set exactly while its stream has a frame pending.
//  4. A recording's own lock (Playback.h), when the source plays one: taken under
//     renderLock_ when a tick takes the next entries, under stateLock_ for the set-up
//     statuses of openImageStream and enableSkeletonTracking, and with neither for the
//     others and when the producer asks the recording when its next entries are due.
//  5. The call log's (CallLog.h): every call logs its line after letting go of the sensor's
//     locks, so this one is taken with none of them held.
// Nothing is taken under 4 or 5; the events' own locks (the host kernel's, or Windows') are
// taken under stateLock_ when events are set. The settings store's lock (Runtime.cpp) is no
// sensor's: runtime calls take it alone to read the settings, and the call log's under it to
// set the log's limit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Clock.h"
#include "Events.h"
#include "Faults.h"
#include "FrameSource.h"
#include "KinectRuntime.h"
#include "Motor.h"
#include "Settings.h"
#include "Statuses.h"
#include "Streams.h"
#include "Threads.h"
#include "Viewpoint.h"

namespace torvexa::simulator {

class SimulatedSensor final : public runtime::SensorSince16 {
public:
    // May throw std::bad_alloc; the caller (createSensorByIndex) catches it.
    SimulatedSensor(int32_t index, const Settings& settings, std::unique_ptr<FrameSource> source);
    ~SimulatedSensor();
    SimulatedSensor(const SimulatedSensor&) = delete;
    SimulatedSensor& operator=(const SimulatedSensor&) = delete;

    int32_t index() const { return index_; }

    // simulatorDeliver: one frame on each started stream among `streams`. False if the
    // sensor has no stream started.
    bool deliver(uint32_t streams);
    // simulatorLatencies: the samples of one stream (SIMULATOR_STREAM_*), taken.
    uint32_t takeLatencies(uint32_t stream, uint32_t* out, uint32_t capacity);

    runtime::Status RUNTIME_CALL queryInterface(const void* iid, void** out) override;
    uint32_t RUNTIME_CALL addRef() override;
    uint32_t RUNTIME_CALL release() override;
    runtime::Status RUNTIME_CALL initialize(uint32_t flags) override;
    void RUNTIME_CALL shutdown() override;
    runtime::Status RUNTIME_CALL setFrameEndEvent(runtime::Handle event, uint32_t flags) override;
    runtime::Status RUNTIME_CALL openImageStream(int32_t imageType, int32_t resolution,
                                                 uint32_t frameFlags, uint32_t frameLimit,
                                                 runtime::Handle nextFrameEvent,
                                                 runtime::Handle* outStream) override;
    runtime::Status RUNTIME_CALL setStreamFrameFlags(runtime::Handle stream,
                                                     uint32_t flags) override;
    runtime::Status RUNTIME_CALL getStreamFrameFlags(runtime::Handle stream,
                                                     uint32_t* flags) override;
    runtime::Status RUNTIME_CALL getNextImageFrame(runtime::Handle stream, uint32_t waitMs,
                                                   runtime::ImageFrame* out) override;
    runtime::Status RUNTIME_CALL releaseImageFrame(runtime::Handle stream,
                                                   runtime::ImageFrame* frame) override;
    runtime::Status RUNTIME_CALL colorPositionOfDepthPixel(int32_t x, int32_t y, uint16_t depth,
                                                           int32_t* outX, int32_t* outY) override;
    runtime::Status RUNTIME_CALL colorPositionOfDepthPixelAt(int32_t colorResolution,
                                                             const void* viewArea, int32_t x,
                                                             int32_t y, uint16_t depth,
                                                             int32_t* outX, int32_t* outY) override;
    runtime::Status RUNTIME_CALL mapDepthToColorCoordinates(
        int32_t colorResolution, int32_t depthResolution, uint32_t depthCount, uint16_t* depthWords,
        uint32_t coordinateCount, int32_t* outCoordinates) override;
    runtime::Status RUNTIME_CALL setTiltAngle(int32_t degrees) override;
    runtime::Status RUNTIME_CALL getTiltAngle(int32_t* degrees) override;
    runtime::Status RUNTIME_CALL enableSkeletonTracking(runtime::Handle nextFrameEvent,
                                                        uint32_t flags) override;
    runtime::Status RUNTIME_CALL disableSkeletonTracking() override;
    runtime::Status RUNTIME_CALL setTrackedSkeletons(uint32_t* trackingIds) override;
    runtime::Status RUNTIME_CALL getNextSkeletonFrame(uint32_t waitMs,
                                                      runtime::SkeletonFrame* out) override;
    runtime::Status RUNTIME_CALL smoothSkeletonFrame(runtime::SkeletonFrame* frame,
                                                     const void* parameters) override;
    runtime::Status RUNTIME_CALL audioSource(void** out) override;
    int32_t RUNTIME_CALL instanceIndex() override;
    const wchar_t* RUNTIME_CALL connectionId() override;
    const wchar_t* RUNTIME_CALL uniqueId() override;
    const wchar_t* RUNTIME_CALL audioArrayId() override;
    runtime::Status RUNTIME_CALL getStatus() override;
    uint32_t RUNTIME_CALL initializationFlags() override;

    // The slots appended in runtime 1.6 (Unsimulated.cpp, but the accelerometer in
    // Controls.cpp). On a sensor of an older version (version=A.B.C.D) each is the caller's
    // fault: it answers as not implemented, and the log and standard error say so.
    runtime::Status RUNTIME_CALL coordinateMapper(void** out) override;
    runtime::Status RUNTIME_CALL depthFrameExtended(runtime::Handle stream,
                                                    runtime::ImageFrame* frame,
                                                    int32_t* outNearMode,
                                                    void** outTexture) override;
    runtime::Status RUNTIME_CALL colorCameraSettings(void** out) override;
    int32_t RUNTIME_CALL infraredEmitterForcedOff() override;
    runtime::Status RUNTIME_CALL forceInfraredEmitterOff(int32_t off) override;
    runtime::Status RUNTIME_CALL accelerometerReading(runtime::Vector4* out) override;
    runtime::Status RUNTIME_CALL setDepthFilter(void* filter) override;
    runtime::Status RUNTIME_CALL getDepthFilter(void** outFilter) override;
    runtime::Status RUNTIME_CALL depthFilterForTimeStamp(int64_t timeStamp,
                                                         void** outFilter) override;

private:
    friend class FrameSlot;

    // The frame buffer's operations, which take the state lock.
    runtime::Status lockSlot(FrameSlot& slot, uint32_t level, runtime::LockedFrame* out,
                             runtime::RECT* rect, uint32_t flags);
    runtime::Status unlockSlot(FrameSlot& slot, uint32_t level);
    static void producerMain(void* sensor);
    void produce();
    // Makes one frame ready on each open stream among `streams`, as the source fills it, and
    // sets their events. False when nothing was made ready.
    bool tick(uint32_t streams);

    // Under stateLock_ from here on.
    // The handle of a stream as it is open now: the camera stream's names its image type.
    runtime::Handle handleOf(ImageStream& stream);
    // The open stream of a handle, or null for an unknown handle or one of an earlier open.
    ImageStream* streamOf(runtime::Handle handle);
    const char* streamName(runtime::Handle handle);
    uint32_t startedStreams() const;
    uint32_t streamsWithRoom() const;
    int64_t timeStampOf(uint32_t frameNumber) const;
    bool startProducer();
    // Waits (unlocking stateLock_) until ready() or waitMs have passed; 0 does not wait,
    // WAIT_INFINITE waits for ready() alone.
    template <typename Ready>
    void waitUntil(Ready ready, uint32_t waitMs);
    static constexpr uint32_t WAIT_INFINITE = 0xFFFFFFFFu;
    // Opens a stream, or reopens it (`reopen`: its frame numbers go on, so that a camera
    // reopened as infrared still shows the scene the depth frames of those numbers do).
    runtime::Status openStream(ImageStream& stream, uint32_t frameFlags, uint32_t frameLimit,
                               runtime::Handle event, bool reopen = false);
    void closeStreams();
    // The motor's clock: the monotonic clock, or with frameRate=manual the frames delivered
    // (each tick 1/30 s), so that its positions are the same on every run.
    uint64_t motorNow() const;
    // How the sensor sees the scene now: the motor's angle, near mode, tracking flags.
    Viewpoint viewpointNow() const;

    // Without a lock: whether an appended slot may be called; when not, logs the call as the
    // caller's fault (and says so on standard error, once a sensor).
    bool appendedSlotPresent(const char* name, int32_t slot);
    // The id strings (connectionId, uniqueId, audioArrayId): a copy the caller frees.
    const wchar_t* idString(const char* name, const std::wstring& id);

    const int32_t index_;
    const Settings settings_;
    const std::unique_ptr<FrameSource> source_;
    std::atomic<uint32_t> references_{1};
    // faults=random: the calls' draws, in call order; guarded by stateLock_.
    FaultDice dice_;

    os::Mutex renderLock_;
    os::Mutex stateLock_;
    // Signalled on every change a waiter may care about: a frame made ready, a frame
    // fetched or released (room for the producer), a stream opened, the object stopping.
    os::Condition changed_;

    bool initialized_ = false;
    uint32_t initializeFlags_ = 0;
    uint64_t startMicroseconds_ = 0;
    ImageStream depth_;
    ImageStream color_;
    // The camera stream's handle while it is open as infrared (as colour it is &color_): its
    // address alone counts.
    char infraredHandle_ = 0;
    SkeletonStream skeleton_;
    bool stopping_ = false;
    os::Thread producer_;
    // The motor and its clock's manual ticks (frameRate=manual).
    Motor motor_;
    uint64_t manualTicks_ = 0;
    const bool console_;  // model=console: no near mode, no near-range tracking
    const std::wstring connectionId_;
    const std::wstring uniqueId_;
    const std::wstring audioArrayId_;
    std::atomic<bool> reportedMissingSlot_{false};
};

template <typename Ready>
void SimulatedSensor::waitUntil(Ready ready, uint32_t waitMs) {
    if (waitMs == 0) return;
    const uint64_t deadline = os::monotonicMicroseconds() + static_cast<uint64_t>(waitMs) * 1000u;
    while (!ready() && !stopping_) {
        if (waitMs == WAIT_INFINITE) {
            changed_.wait(stateLock_);
            continue;
        }
        const uint64_t now = os::monotonicMicroseconds();
        if (now >= deadline) return;
        changed_.waitFor(stateLock_, static_cast<uint32_t>((deadline - now + 999) / 1000));
    }
}

}  // namespace torvexa::simulator

// The wrappers the recording runtime hands to the library in place of the real runtime's
// objects. Every call reaches the real object unchanged and its results reach the library
// unchanged; on the way back, what the library receives is copied to the recorder: each image
// frame as locked (its record's fields, its bytes, a failed lock), each depth-to-colour
// mapping, each skeleton frame as fetched and as smoothed, and every status.
#include "RecordingSensor.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <new>
#include <optional>
#include <vector>

#include "Clock.h"
#include "Companion.h"
#include "LatestFrames.h"
#include "Recorder.h"
#include "RecordingFormat.h"
#include "Threads.h"

namespace torvexa::recorder {

namespace {

using recording::Call;
using recording::Kind;
using runtime::Handle;
using runtime::Status;

// A frame buffer handed to the library in place of the real one: its lock is recorded.
class RecordingFrameBuffer final : public runtime::FrameBuffer {
public:
    runtime::FrameBuffer* real = nullptr;
    Kind kind = Kind::depthFrame;
    runtime::ImageFrame frame{};  // the frame as the real runtime handed it out
    Status fetchStatus = 0;
    // An infrared frame handed to the library in the colour layout it expects, converted
    // into a buffer of the wrapper's own when it is locked.
    bool infrared = false;
    std::vector<uint8_t> converted;

    Status RUNTIME_CALL queryInterface(const void* iid, void** out) override {
        return real->queryInterface(iid, out);
    }
    uint32_t RUNTIME_CALL addRef() override { return real->addRef(); }
    uint32_t RUNTIME_CALL release() override { return real->release(); }
    int32_t RUNTIME_CALL bufferLength() override { return real->bufferLength(); }
    int32_t RUNTIME_CALL pitch() override { return real->pitch(); }
    Status RUNTIME_CALL lockFrame(uint32_t level, runtime::LockedFrame* out, runtime::RECT* rect,
                                  uint32_t flags) override {
        const Status status = real->lockFrame(level, out, rect, flags);
        recording::ImageRecord record;
        record.fetchStatus = fetchStatus;
        record.lockStatus = status;
        record.imageType = frame.imageType;
        record.resolution = frame.resolution;
        record.frameFlags = frame.frameFlags;
        for (int i = 0; i < 3; ++i)
            record.viewArea[i] = frame.viewArea[i];
        const uint8_t* bits = nullptr;
        if (out != nullptr) {
            record.pitch = out->pitch;
            record.size = out->size;
            if (!runtime::failed(status) && out->bits != nullptr && out->size > 0 &&
                static_cast<uint32_t>(out->size) <= recording::MAX_IMAGE_BYTES) {
                record.lockedBytes = static_cast<uint32_t>(out->size);
                bits = static_cast<const uint8_t*>(out->bits);
            }
        }
        uint8_t head[recording::IMAGE_RECORD_BYTES];
        recording::putImageRecord(record, head);
        Recorder::instance().record(kind, frame.frameNumber, frame.timeStamp, head, sizeof head,
                                    bits, record.lockedBytes);
        if (infrared && !runtime::failed(status) && out != nullptr) showInfraredAsColor(*out);
        if (!runtime::failed(status) && out != nullptr) {
            if (kind == Kind::depthFrame) LatestFrames::instance().depthLocked(frame, *out);
            if (kind == Kind::colorFrame) LatestFrames::instance().colorLocked(frame, *out);
        }
        return status;
    }
    // The infrared words' high byte, a fair 8-bit grey, as an opaque grey colour pixel; the
    // library then gets a whole colour image of the infrared picture. A frame too short for
    // one, or one without memory for the copy, goes out as it came.
    void showInfraredAsColor(runtime::LockedFrame& locked) {
        constexpr size_t PIXELS = 640 * 480;
        if (locked.bits == nullptr || locked.size < static_cast<int32_t>(2 * PIXELS)) return;
        try {
            converted.resize(4 * PIXELS);
        } catch (const std::bad_alloc&) {
            return;
        }
        const auto* words = static_cast<const uint8_t*>(locked.bits);
        for (size_t i = 0; i < PIXELS; ++i) {
            const uint8_t grey = words[2 * i + 1];
            converted[4 * i] = grey;
            converted[4 * i + 1] = grey;
            converted[4 * i + 2] = grey;
            converted[4 * i + 3] = 0;
        }
        locked.bits = converted.data();
        locked.size = static_cast<int32_t>(4 * PIXELS);
        locked.pitch = 4 * 640;
    }
    Status RUNTIME_CALL levelDescription(uint32_t level, void* out) override {
        return real->levelDescription(level, out);
    }
    Status RUNTIME_CALL unlockFrame(uint32_t level) override {
        // The depth frame is kept whole once the library is done with it, its mapping too.
        if (kind == Kind::depthFrame) LatestFrames::instance().depthUnlocked();
        return real->unlockFrame(level);
    }
};

class RecordingSensor final : public runtime::Sensor, public ControlledSensor {
public:
    RecordingSensor(runtime::Sensor* real, int32_t index) : real_(real), index_(index) {}

    Status RUNTIME_CALL queryInterface(const void* iid, void** out) override {
        return real_->queryInterface(iid, out);
    }
    uint32_t RUNTIME_CALL addRef() override { return real_->addRef(); }
    uint32_t RUNTIME_CALL release() override {
        const uint32_t count = real_->release();
        if (count == 0) {
            Companion::instance().forget(this);
            delete this;
        }
        return count;
    }
    Status RUNTIME_CALL initialize(uint32_t flags) override {
        const Status status = real_->initialize(flags);
        recordStatus(Call::initialize, status, index_);
        Companion::instance().noted("initialize", index_, status);
        // The sensor the library starts is the one the companion's controls act on.
        if (!runtime::failed(status)) Companion::instance().use(this, index_);
        return status;
    }
    void RUNTIME_CALL shutdown() override { real_->shutdown(); }
    Status RUNTIME_CALL setFrameEndEvent(Handle event, uint32_t flags) override {
        return real_->setFrameEndEvent(event, flags);
    }
    Status RUNTIME_CALL openImageStream(int32_t imageType, int32_t resolution, uint32_t frameFlags,
                                        uint32_t frameLimit, Handle event,
                                        Handle* outStream) override {
        // Near mode and infrared change the library's open; where the sensor cannot do them,
        // the stream opens as the library asked, and the companion says why.
        const CompanionSettings settings = Companion::instance().settings();
        const bool depth = imageType == runtime::IMAGE_TYPE_DEPTH_WITH_PLAYER_INDEX;
        const bool color = imageType == runtime::IMAGE_TYPE_COLOR;
        const bool infrared = color && settings.infrared;
        const uint32_t flags =
            depth && settings.nearMode ? frameFlags | runtime::FRAME_FLAG_NEAR_MODE : frameFlags;
        Status status = real_->openImageStream(infrared ? runtime::IMAGE_TYPE_INFRARED : imageType,
                                               resolution, flags, frameLimit, event, outStream);
        bool opened = infrared || flags != frameFlags;
        if (opened && runtime::failed(status)) {
            Companion::instance().settingProblem(
                std::string(infrared ? "infrared in place of colour" : "near mode") +
                " is not possible on this sensor (" + describeFailure(status) +
                "); the stream opens as the library asked");
            status = real_->openImageStream(imageType, resolution, frameFlags, frameLimit, event,
                                            outStream);
            opened = false;
        }
        recordStatus(Call::openImageStream, status, index_,
                     color ? Kind::colorFrame : Kind::depthFrame);
        Companion::instance().noted("openImageStream", index_, status);
        if (!runtime::failed(status) && outStream != nullptr) {
            os::Guard guard(mutex_);
            if (color) {
                // The library keeps this handle; the companion may reopen the stream under it.
                colorStream_ = *outStream;
                cameraStream_ = *outStream;
                cameraOpen_ = CameraOpen{resolution, frameFlags, frameLimit, event};
                infraredStream_ = opened && infrared;
                identityMapping_ = infraredStream_;
            } else {
                depthStream_ = *outStream;
                depthFlags_ = frameFlags;
            }
        }
        return status;
    }
    Status RUNTIME_CALL setStreamFrameFlags(Handle stream, uint32_t flags) override {
        return real_->setStreamFrameFlags(cameraHandle(stream), flags);
    }
    Status RUNTIME_CALL getStreamFrameFlags(Handle stream, uint32_t* flags) override {
        return real_->getStreamFrameFlags(cameraHandle(stream), flags);
    }
    Status RUNTIME_CALL getNextImageFrame(Handle stream, uint32_t waitMs,
                                          runtime::ImageFrame* out) override {
        Handle real = stream;
        const bool camera = enterCamera(real);
        const Status status = real_->getNextImageFrame(real, waitMs, out);
        // A frame handed out is held until the library hands it back.
        if (camera && runtime::failed(status)) leaveCamera();
        const Kind kind = camera ? Kind::colorFrame : Kind::depthFrame;
        if (runtime::failed(status) || out == nullptr || out->frameBuffer == nullptr) {
            recordStatus(Call::getNextImageFrame, status, index_, kind);
            return status;
        }
        RecordingFrameBuffer* wrapper = wrapperFor(out->frameBuffer);
        if (wrapper == nullptr) {
            // More frame buffers than any runtime has: the frame goes out as it came, and the
            // recording counts it as one it could not take.
            Recorder::instance().countDropped();
            return status;
        }
        Companion::instance().frameArrived();
        wrapper->frame = *out;
        wrapper->fetchStatus = status;
        wrapper->kind = kind;
        // The library asked for colour: it gets colour-layout frames of the infrared image,
        // and the mapping of the depth frames that go with them to their own places. The
        // frame's type decides, so that a recording that switched plays back as it was.
        wrapper->infrared = camera && out->imageType == runtime::IMAGE_TYPE_INFRARED;
        if (camera) identityMapping_ = wrapper->infrared;
        if (wrapper->infrared) out->imageType = runtime::IMAGE_TYPE_COLOR;
        // The library asks for the mapping while it holds the depth frame it fetched last.
        if (wrapper->kind == Kind::depthFrame) lastDepthFrame_ = out->frameNumber;
        out->frameBuffer = wrapper;
        return status;
    }
    Status RUNTIME_CALL releaseImageFrame(Handle stream, runtime::ImageFrame* frame) override {
        bool camera = false;
        const Handle realStream = cameraHandle(stream, &camera);
        Status status;
        if (frame == nullptr) {
            status = real_->releaseImageFrame(realStream, frame);
        } else {
            // The real runtime gets its own frame buffer back.
            runtime::ImageFrame real = *frame;
            real.frameBuffer = realFor(frame->frameBuffer);
            status = real_->releaseImageFrame(realStream, &real);
        }
        if (camera) leaveCamera();
        return status;
    }
    Status RUNTIME_CALL colorPositionOfDepthPixel(int32_t x, int32_t y, uint16_t depth,
                                                  int32_t* outX, int32_t* outY) override {
        return real_->colorPositionOfDepthPixel(x, y, depth, outX, outY);
    }
    Status RUNTIME_CALL colorPositionOfDepthPixelAt(int32_t colorResolution, const void* viewArea,
                                                    int32_t x, int32_t y, uint16_t depth,
                                                    int32_t* outX, int32_t* outY) override {
        return real_->colorPositionOfDepthPixelAt(colorResolution, viewArea, x, y, depth, outX,
                                                  outY);
    }
    Status RUNTIME_CALL mapDepthToColorCoordinates(int32_t colorResolution, int32_t depthResolution,
                                                   uint32_t depthCount, uint16_t* depthWords,
                                                   uint32_t coordinateCount,
                                                   int32_t* out) override {
        // The infrared image comes from the depth camera: each depth pixel is at its own place
        // in it.
        const Status status =
            identityMapping_.load()
                ? ownPositions(depthCount, coordinateCount, out)
                : real_->mapDepthToColorCoordinates(colorResolution, depthResolution, depthCount,
                                                    depthWords, coordinateCount, out);
        recordStatus(Call::mapDepthToColorCoordinates, status, index_, Kind::depthFrame);
        if (out != nullptr && coordinateCount <= recording::MAX_MAPPING_BYTES / 4) {
            Recorder::instance().record(Kind::mapping, lastDepthFrame_.load(), 0,
                                        reinterpret_cast<const uint8_t*>(out),
                                        size_t{coordinateCount} * 4);
        }
        if (!runtime::failed(status))
            LatestFrames::instance().depthMapped(lastDepthFrame_.load(), out, coordinateCount);
        return status;
    }
    Status RUNTIME_CALL setTiltAngle(int32_t degrees) override {
        return real_->setTiltAngle(degrees);
    }
    Status RUNTIME_CALL getTiltAngle(int32_t* degrees) override {
        return real_->getTiltAngle(degrees);
    }
    Status RUNTIME_CALL enableSkeletonTracking(Handle event, uint32_t flags) override {
        const uint32_t extra = Companion::instance().settings().skeletonFlags();
        Status status = real_->enableSkeletonTracking(event, flags | extra);
        if ((flags | extra) != flags && runtime::failed(status)) {
            Companion::instance().settingProblem(
                "seated or near-range skeleton tracking is not possible on this sensor (" +
                describeFailure(status) + "); skeletons are tracked as the library asked");
            status = real_->enableSkeletonTracking(event, flags);
        }
        recordStatus(Call::enableSkeletonTracking, status, index_);
        Companion::instance().noted("enableSkeletonTracking", index_, status);
        if (!runtime::failed(status)) {
            os::Guard guard(mutex_);
            skeletonEvent_ = event;
            skeletonFlags_ = flags;
            skeletonEnabled_ = true;
        }
        return status;
    }
    Status RUNTIME_CALL disableSkeletonTracking() override {
        return real_->disableSkeletonTracking();
    }
    Status RUNTIME_CALL setTrackedSkeletons(uint32_t* trackingIds) override {
        return real_->setTrackedSkeletons(trackingIds);
    }
    Status RUNTIME_CALL getNextSkeletonFrame(uint32_t waitMs,
                                             runtime::SkeletonFrame* out) override {
        const Status status = real_->getNextSkeletonFrame(waitMs, out);
        if (runtime::failed(status) || out == nullptr) {
            recordStatus(Call::getNextSkeletonFrame, status, index_);
        } else {
            Companion::instance().frameArrived();
            Recorder::instance().record(Kind::skeletonFetched, out->frameNumber, out->timeStamp,
                                        reinterpret_cast<const uint8_t*>(out), sizeof *out);
        }
        return status;
    }
    Status RUNTIME_CALL smoothSkeletonFrame(runtime::SkeletonFrame* frame,
                                            const void* parameters) override {
        const Status status = real_->smoothSkeletonFrame(frame, parameters);
        recordStatus(Call::smoothSkeletonFrame, status, index_);
        if (frame != nullptr) {
            Recorder::instance().record(Kind::skeletonSmoothed, frame->frameNumber,
                                        frame->timeStamp, reinterpret_cast<const uint8_t*>(frame),
                                        sizeof *frame);
            LatestFrames::instance().skeletonSmoothed(*frame);
        }
        return status;
    }
    Status RUNTIME_CALL audioSource(void** out) override { return real_->audioSource(out); }
    int32_t RUNTIME_CALL instanceIndex() override { return real_->instanceIndex(); }
    const wchar_t* RUNTIME_CALL connectionId() override { return real_->connectionId(); }
    const wchar_t* RUNTIME_CALL uniqueId() override { return real_->uniqueId(); }
    const wchar_t* RUNTIME_CALL audioArrayId() override { return real_->audioArrayId(); }
    Status RUNTIME_CALL getStatus() override {
        const Status status = real_->getStatus();
        recordStatus(Call::getStatus, status, index_);
        Companion::instance().noted("getStatus", index_, status);
        return status;
    }
    uint32_t RUNTIME_CALL initializationFlags() override { return real_->initializationFlags(); }

    // The companion's controls, from any thread, on the streams the library opened; each is
    // recorded with what it asked or read, so that a recorded session answers them too.
    Status setTilt(int32_t degrees) override {
        const Status status = real_->setTiltAngle(degrees);
        recordControl(Call::setTiltAngle, status, Kind{0}, static_cast<uint32_t>(degrees));
        return status;
    }
    Status getTilt(int32_t* degrees) override {
        const Status status = real_->getTiltAngle(degrees);
        recordControl(Call::getTiltAngle, status, Kind{0},
                      runtime::failed(status) ? 0u : static_cast<uint32_t>(*degrees));
        return status;
    }
    Status setNearMode(bool on) override {
        Handle stream;
        uint32_t flags;
        {
            os::Guard guard(mutex_);
            stream = depthStream_;
            flags = depthFlags_;
        }
        if (stream == nullptr) return 0;  // added to the open, when it comes
        const uint32_t chosen =
            on ? flags | runtime::FRAME_FLAG_NEAR_MODE : flags & ~runtime::FRAME_FLAG_NEAR_MODE;
        const Status status = real_->setStreamFrameFlags(stream, chosen);
        recordControl(Call::setStreamFrameFlags, status, Kind::depthFrame, chosen);
        return status;
    }
    Status setSkeletonFlags(uint32_t extra) override {
        Handle event;
        uint32_t flags;
        {
            os::Guard guard(mutex_);
            if (!skeletonEnabled_) return 0;  // added to the library's call, when it comes
            event = skeletonEvent_;
            flags = skeletonFlags_;
        }
        const Status status = real_->enableSkeletonTracking(event, flags | extra);
        recordControl(Call::skeletonTrackingFlags, status, Kind{0}, flags | extra);
        return status;
    }
    Status accelerometer(runtime::Vector4* out) override {
        // Only runtimes of 1.6 and later have the slot; the caller has checked the version.
        const Status status = static_cast<runtime::SensorSince16*>(real_)->accelerometerReading(out);
        uint32_t values[4] = {0, 0, 0, 0};
        if (!runtime::failed(status)) std::memcpy(values, out, sizeof values);
        recordControl(Call::accelerometerReading, status, Kind{0}, values[0], values[1],
                      values[2], values[3]);
        return status;
    }

    Status setInfrared(bool on) override {
        CameraOpen open;
        {
            os::Guard guard(mutex_);
            // The companion makes one control call at a time, so no other reopen is under way.
            if (colorStream_ == nullptr || infraredStream_ == on) return 0;
            // A frame the library holds belongs to the open that is about to end, and a runtime
            // may free it with that open: the stream is reopened only once every frame is back.
            // The library's next fetch waits from now on, so that a worker taking frames as fast
            // as they come cannot keep the camera busy for ever.
            reopening_ = true;
            const uint64_t deadline = os::monotonicMicroseconds() + uint64_t{REOPEN_WAIT_MS} * 1000;
            while (cameraBusy_ > 0) {
                const uint64_t now = os::monotonicMicroseconds();
                if (now >= deadline) {
                    reopening_ = false;
                    cameraIdle_.notifyAll();
                    return CAMERA_FRAME_HELD;
                }
                cameraIdle_.waitFor(mutex_, static_cast<uint32_t>((deadline - now + 999) / 1000));
            }
            open = cameraOpen_;
        }
        // As the library opened it, with the other type and its own event.
        const int32_t type = on ? runtime::IMAGE_TYPE_INFRARED : runtime::IMAGE_TYPE_COLOR;
        Handle reopened = nullptr;
        const Status status = real_->openImageStream(type, open.resolution, open.frameFlags,
                                                     open.frameLimit, open.event, &reopened);
        recordControl(Call::reopenImageStream, status, Kind::colorFrame,
                      static_cast<uint32_t>(type));
        os::Guard guard(mutex_);
        // A runtime may hand out another handle for the new open: the library's goes on
        // standing for it. A refused reopen leaves the stream as it was.
        if (!runtime::failed(status)) {
            if (reopened != nullptr) cameraStream_ = reopened;
            infraredStream_ = on;
            identityMapping_ = on;
            // The old open's frame buffers are none of the library's now (it holds no camera
            // frame), and a runtime may give the new open buffers of its own: their wrappers
            // are free for those.
            for (int i = 0; i < wrapperCount_; ++i) {
                if (wrappers_[i].kind == Kind::colorFrame) wrappers_[i].real = nullptr;
            }
        }
        reopening_ = false;
        cameraIdle_.notifyAll();
        return status;
    }
    std::optional<bool> infrared() override {
        os::Guard guard(mutex_);
        if (colorStream_ == nullptr) return std::nullopt;
        return infraredStream_;
    }

private:
    struct CameraOpen {
        int32_t resolution = 0;
        uint32_t frameFlags = 0;
        uint32_t frameLimit = 0;
        Handle event = nullptr;
    };

    // The library's camera handle stands for the camera stream as it is open now. A fetch on
    // it waits while the stream is reopened, and counts as the camera's until it fails or
    // its frame is handed back: true for such a fetch, with `stream` the real handle.
    bool enterCamera(Handle& stream) {
        os::Guard guard(mutex_);
        if (stream == nullptr || stream != colorStream_) return false;
        while (reopening_)
            cameraIdle_.wait(mutex_);
        stream = cameraStream_;
        ++cameraBusy_;
        return true;
    }
    void leaveCamera() {
        os::Guard guard(mutex_);
        if (cameraBusy_ > 0) --cameraBusy_;
        if (cameraBusy_ == 0) cameraIdle_.notifyAll();
    }
    // The real handle of a stream the library names; `camera` says whether it is the camera's.
    Handle cameraHandle(Handle stream, bool* camera = nullptr) {
        os::Guard guard(mutex_);
        const bool isCamera = stream != nullptr && stream == colorStream_;
        if (camera != nullptr) *camera = isCamera;
        return isCamera ? cameraStream_ : stream;
    }

    void recordControl(Call call, Status status, Kind stream, uint32_t v0, uint32_t v1 = 0,
                       uint32_t v2 = 0, uint32_t v3 = 0) {
        recording::ControlRecord record;
        record.call = static_cast<uint32_t>(call);
        record.status = status;
        record.sensorIndex = index_;
        record.stream = static_cast<uint32_t>(stream);
        record.values[0] = v0;
        record.values[1] = v1;
        record.values[2] = v2;
        record.values[3] = v3;
        const auto payload = recording::controlPayload(record);
        Recorder::instance().record(Kind::control, 0, 0, payload.data(), payload.size());
    }
    static std::string describeFailure(Status status);
    static Status ownPositions(uint32_t depthCount, uint32_t coordinateCount, int32_t* out) {
        if (out == nullptr) return 0;
        const uint32_t pixels = depthCount < coordinateCount / 2 ? depthCount : coordinateCount / 2;
        for (uint32_t i = 0; i < pixels; ++i) {
            out[2 * i] = static_cast<int32_t>(i % 640);
            out[2 * i + 1] = static_cast<int32_t>(i / 640);
        }
        return 0;
    }

    // Frame buffers are the runtime's objects and live as long as its sensor, or until their
    // stream is reopened; each gets one wrapper, made when it is first handed out (a reopened
    // camera stream's are freed for reuse). A runtime has a few per stream (at most 4 frames
    // held, and the frame being filled), never this many.
    static constexpr int WRAPPERS = 16;

    RecordingFrameBuffer* wrapperFor(runtime::FrameBuffer* real) {
        os::Guard guard(mutex_);
        RecordingFrameBuffer* free = nullptr;
        for (int i = 0; i < wrapperCount_; ++i) {
            if (wrappers_[i].real == real) return &wrappers_[i];
            if (wrappers_[i].real == nullptr && free == nullptr) free = &wrappers_[i];
        }
        if (free != nullptr) {
            free->real = real;
            return free;
        }
        if (wrapperCount_ == WRAPPERS) return nullptr;
        wrappers_[wrapperCount_].real = real;
        return &wrappers_[wrapperCount_++];
    }
    runtime::FrameBuffer* realFor(runtime::FrameBuffer* handedOut) {
        os::Guard guard(mutex_);
        for (int i = 0; i < wrapperCount_; ++i) {
            if (&wrappers_[i] == handedOut) return wrappers_[i].real;
        }
        return handedOut;
    }

    runtime::Sensor* real_;
    const int32_t index_;
    os::Mutex mutex_;
    Handle depthStream_ = nullptr;
    Handle colorStream_ = nullptr;   // the camera stream's handle as the library has it
    Handle cameraStream_ = nullptr;  // and as the runtime has it now
    CameraOpen cameraOpen_;          // how the library opened it
    uint32_t depthFlags_ = 0;        // as the library opened the depth stream
    bool infraredStream_ = false;    // the camera stream is open as infrared
    uint32_t cameraBusy_ = 0;        // the library's camera fetches under way and frames held
    bool reopening_ = false;         // from a switch's wait for the frames to its end
    os::Condition cameraIdle_;  // cameraBusy_ came to 0, or a reopen ended
    // Whether the depth-to-colour mapping answers each depth pixel's own place: the camera's
    // latest frame to the library was infrared (before the first, whether it opened so).
    std::atomic<bool> identityMapping_{false};
    Handle skeletonEvent_ = nullptr;
    uint32_t skeletonFlags_ = 0;  // as the library enabled tracking
    bool skeletonEnabled_ = false;
    RecordingFrameBuffer wrappers_[WRAPPERS];
    int wrapperCount_ = 0;
    std::atomic<uint32_t> lastDepthFrame_{0};
};

std::string RecordingSensor::describeFailure(Status status) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
    return status == runtime::STATUS_FEATURE_UNAVAILABLE
               ? std::string(hex) + ": not available on this hardware"
               : std::string(hex);
}

}  // namespace

void recordStatus(recording::Call call, runtime::Status status, int32_t index,
                  recording::Kind stream) {
    const auto payload = recording::statusPayload(call, status, index, stream);
    Recorder::instance().record(Kind::status, 0, 0, payload.data(), payload.size());
}

runtime::Sensor* wrapSensor(runtime::Sensor* real, int32_t index) {
    return new (std::nothrow) RecordingSensor(real, index);
}

}  // namespace torvexa::recorder

// The recording runtime: a Kinect10 of its own that loads the real runtime by its full path
// and stands between it and the library. Every call reaches the real runtime unchanged and
// its results reach the library unchanged; on the way back, what the library receives is
// copied to the recorder: each image frame as locked (its record's fields, its bytes, a
// failed lock), each depth-to-colour mapping, each skeleton frame as fetched and as smoothed,
// and every status.
//
// Settings, from the environment variable TORVEXA_RECORDER ("key=value;..."):
//   runtime=FILE   the runtime to load (recorderUseRuntime wins over it); when neither is
//                  given, the system folder's Kinect10.dll on Windows, the simulated runtime
//                  beside this library's folder (bin/libKinect10.so) on the host
//   file=FILE      start recording to FILE when the runtime is first used
//   writeDelay=MS, writeLimit=BYTES   for tests: a slow disk, a full one
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "KinectRuntime.h"
#include "Recorder.h"
#include "RecorderControl.h"
#include "RecordingFormat.h"
#include "SimulatorControl.h"
#include "platform/System.h"

namespace torvexa::recorder {

namespace {

using recording::Kind;
using runtime::Handle;
using runtime::Status;

using recording::Call;

void recordStatus(Call call, Status status, int32_t index, Kind stream = Kind{0}) {
    recording::StatusRecord record;
    record.call = static_cast<uint32_t>(call);
    record.status = status;
    record.sensorIndex = index;
    record.stream = static_cast<uint32_t>(stream);
    uint8_t payload[recording::STATUS_RECORD_BYTES];
    recording::putStatusRecord(record, payload);
    Recorder::instance().record(Kind::status, 0, 0, payload, sizeof payload);
}

std::string setting(const char* key) {
    const std::string settings = system::environmentVariable("TORVEXA_RECORDER");
    if (settings.empty()) return {};
    const std::string wanted = std::string(key) + "=";
    size_t at = 0;
    while (at <= settings.size()) {
        const size_t end = settings.find(';', at);
        const std::string pair =
            settings.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (pair.compare(0, wanted.size(), wanted) == 0) return pair.substr(wanted.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

struct RealRuntime {
    void* module = nullptr;
    // The real runtime's functions, as this runtime's own exports declare them.
    runtime::GetSensorCount getSensorCount = nullptr;
    runtime::CreateSensorByIndex createSensorByIndex = nullptr;
    uint16_t version[4] = {0, 0, 0, 0};  // its file version, all zero where unknown
    std::string error;
};

// The runtime chosen by recorderUseRuntime, which wins over the setting; guarded by
// chosenLock, and fixed once the runtime is loaded.
platform::Mutex chosenLock;
std::string chosenRuntime;
bool runtimeLoaded = false;

template <typename Function>
Function function(void* address) {
    return reinterpret_cast<Function>(address);
}

const RealRuntime& realRuntime() {
    static const RealRuntime runtime = [] {
        RealRuntime real;
        std::string path;
        {
            platform::Guard guard(chosenLock);
            runtimeLoaded = true;
            path = chosenRuntime;
        }
        if (path.empty()) path = setting("runtime");
        if (path.empty()) path = system::defaultRuntime();
        std::string error;
        void* module = system::loadLibrary(path, error);
        if (module == nullptr) {
            real.error = path + ": " + error;
            std::fprintf(stderr, "Torvexa recorder: cannot load the runtime %s\n",
                         real.error.c_str());
            return real;
        }
        real.module = module;
        system::fileVersion(module, real.version);
        real.getSensorCount = function<runtime::GetSensorCount>(system::runtimeFunction(
            module, runtime::ORDINAL_GET_SENSOR_COUNT, runtime::NAME_GET_SENSOR_COUNT));
        real.createSensorByIndex = function<runtime::CreateSensorByIndex>(system::runtimeFunction(
            module, runtime::ORDINAL_CREATE_SENSOR_BY_INDEX, runtime::NAME_CREATE_SENSOR_BY_INDEX));
        if (real.getSensorCount == nullptr || real.createSensorByIndex == nullptr) {
            std::fprintf(stderr,
                         "Torvexa recorder: the runtime %s lacks getSensorCount or "
                         "createSensorByIndex (ordinals 5 and 6)\n",
                         path.c_str());
        }
        const std::string delay = setting("writeDelay"), limit = setting("writeLimit");
        Recorder::instance().setWriterFaults(
            static_cast<uint32_t>(std::strtoul(delay.c_str(), nullptr, 10)),
            std::strtoull(limit.c_str(), nullptr, 10));
        const std::string file = setting("file");
        if (!file.empty()) Recorder::instance().start(file, real.version);
        return real;
    }();
    return runtime;
}

// A frame buffer handed to the library in place of the real one: its lock is recorded.
class RecordingFrameBuffer final : public runtime::FrameBuffer {
public:
    runtime::FrameBuffer* real = nullptr;
    Kind kind = Kind::depthFrame;
    runtime::ImageFrame frame{};  // the frame as the real runtime handed it out
    Status fetchStatus = 0;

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
                static_cast<uint32_t>(out->size) <= recording::MAX_PAYLOAD_BYTES / 2) {
                record.lockedBytes = static_cast<uint32_t>(out->size);
                bits = static_cast<const uint8_t*>(out->bits);
            }
        }
        uint8_t head[recording::IMAGE_RECORD_BYTES];
        recording::putImageRecord(record, head);
        Recorder::instance().record(kind, frame.frameNumber, frame.timeStamp, head, sizeof head,
                                    bits, record.lockedBytes);
        return status;
    }
    Status RUNTIME_CALL levelDescription(uint32_t level, void* out) override {
        return real->levelDescription(level, out);
    }
    Status RUNTIME_CALL unlockFrame(uint32_t level) override { return real->unlockFrame(level); }
};

class RecordingSensor final : public runtime::Sensor {
public:
    RecordingSensor(runtime::Sensor* real, int32_t index) : real_(real), index_(index) {}

    Status RUNTIME_CALL queryInterface(const void* iid, void** out) override {
        return real_->queryInterface(iid, out);
    }
    uint32_t RUNTIME_CALL addRef() override { return real_->addRef(); }
    uint32_t RUNTIME_CALL release() override {
        const uint32_t count = real_->release();
        if (count == 0) delete this;
        return count;
    }
    Status RUNTIME_CALL initialize(uint32_t flags) override {
        const Status status = real_->initialize(flags);
        recordStatus(Call::initialize, status, index_);
        return status;
    }
    void RUNTIME_CALL shutdown() override { real_->shutdown(); }
    Status RUNTIME_CALL setFrameEndEvent(Handle event, uint32_t flags) override {
        return real_->setFrameEndEvent(event, flags);
    }
    Status RUNTIME_CALL openImageStream(int32_t imageType, int32_t resolution, uint32_t frameFlags,
                                        uint32_t frameLimit, Handle event,
                                        Handle* outStream) override {
        const Status status =
            real_->openImageStream(imageType, resolution, frameFlags, frameLimit, event, outStream);
        recordStatus(Call::openImageStream, status, index_,
                     imageType == runtime::IMAGE_TYPE_COLOR ? Kind::colorFrame : Kind::depthFrame);
        if (!runtime::failed(status) && outStream != nullptr) {
            platform::Guard guard(mutex_);
            (imageType == runtime::IMAGE_TYPE_COLOR ? colorStream_ : depthStream_) = *outStream;
        }
        return status;
    }
    Status RUNTIME_CALL setStreamFrameFlags(Handle stream, uint32_t flags) override {
        return real_->setStreamFrameFlags(stream, flags);
    }
    Status RUNTIME_CALL getStreamFrameFlags(Handle stream, uint32_t* flags) override {
        return real_->getStreamFrameFlags(stream, flags);
    }
    Status RUNTIME_CALL getNextImageFrame(Handle stream, uint32_t waitMs,
                                          runtime::ImageFrame* out) override {
        const Status status = real_->getNextImageFrame(stream, waitMs, out);
        if (runtime::failed(status) || out == nullptr || out->frameBuffer == nullptr) {
            recordStatus(Call::getNextImageFrame, status, index_, streamKind(stream));
            return status;
        }
        RecordingFrameBuffer* wrapper = wrapperFor(out->frameBuffer);
        if (wrapper == nullptr) return status;  // more frames held than any runtime allows
        wrapper->frame = *out;
        wrapper->fetchStatus = status;
        wrapper->kind = streamKind(stream);
        // The library asks for the mapping while it holds the depth frame it fetched last.
        if (wrapper->kind == Kind::depthFrame) lastDepthFrame_ = out->frameNumber;
        out->frameBuffer = wrapper;
        return status;
    }
    Status RUNTIME_CALL releaseImageFrame(Handle stream, runtime::ImageFrame* frame) override {
        if (frame == nullptr) return real_->releaseImageFrame(stream, frame);
        // The real runtime gets its own frame buffer back.
        runtime::ImageFrame real = *frame;
        real.frameBuffer = realFor(frame->frameBuffer);
        return real_->releaseImageFrame(stream, &real);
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
        const Status status = real_->mapDepthToColorCoordinates(
            colorResolution, depthResolution, depthCount, depthWords, coordinateCount, out);
        recordStatus(Call::mapDepthToColorCoordinates, status, index_, Kind::depthFrame);
        if (out != nullptr && coordinateCount <= recording::MAX_PAYLOAD_BYTES / 4) {
            Recorder::instance().record(Kind::mapping, lastDepthFrame_.load(), 0,
                                        reinterpret_cast<const uint8_t*>(out),
                                        size_t{coordinateCount} * 4);
        }
        return status;
    }
    Status RUNTIME_CALL setTiltAngle(int32_t degrees) override {
        return real_->setTiltAngle(degrees);
    }
    Status RUNTIME_CALL getTiltAngle(int32_t* degrees) override {
        return real_->getTiltAngle(degrees);
    }
    Status RUNTIME_CALL enableSkeletonTracking(Handle event, uint32_t flags) override {
        const Status status = real_->enableSkeletonTracking(event, flags);
        recordStatus(Call::enableSkeletonTracking, status, index_);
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
        return status;
    }
    uint32_t RUNTIME_CALL initializationFlags() override { return real_->initializationFlags(); }

private:
    Kind streamKind(Handle stream) {
        platform::Guard guard(mutex_);
        return stream != nullptr && stream == colorStream_ ? Kind::colorFrame : Kind::depthFrame;
    }

    // Frame buffers are the runtime's objects and live as long as its sensor; each gets one
    // wrapper, made when it is first handed out. A runtime holds at most a few per stream.
    static constexpr int WRAPPERS = 16;

    RecordingFrameBuffer* wrapperFor(runtime::FrameBuffer* real) {
        platform::Guard guard(mutex_);
        for (int i = 0; i < wrapperCount_; ++i) {
            if (wrappers_[i].real == real) return &wrappers_[i];
        }
        if (wrapperCount_ == WRAPPERS) return nullptr;
        wrappers_[wrapperCount_].real = real;
        return &wrappers_[wrapperCount_++];
    }
    runtime::FrameBuffer* realFor(runtime::FrameBuffer* handedOut) {
        platform::Guard guard(mutex_);
        for (int i = 0; i < wrapperCount_; ++i) {
            if (&wrappers_[i] == handedOut) return wrappers_[i].real;
        }
        return handedOut;
    }

    runtime::Sensor* real_;
    const int32_t index_;
    platform::Mutex mutex_;
    Handle depthStream_ = nullptr;
    Handle colorStream_ = nullptr;
    RecordingFrameBuffer wrappers_[WRAPPERS];
    int wrapperCount_ = 0;
    std::atomic<uint32_t> lastDepthFrame_{0};
};

// The simulated runtime's control function of this name, typed as this runtime's own; null
// when the runtime underneath has none.
template <typename Function>
Function simulatorFunction(Function, const char* name) {
    const RealRuntime& real = realRuntime();
    return real.module == nullptr ? nullptr
                                  : function<Function>(system::exportedFunction(real.module, name));
}

}  // namespace

}  // namespace torvexa::recorder

using namespace torvexa::recorder;

extern "C" {

RECORDER_API Status RUNTIME_CALL getSensorCount(int32_t* count) {
    const RealRuntime& real = realRuntime();
    if (real.getSensorCount == nullptr) return static_cast<Status>(0x8007007Eu);  // not found
    const Status status = real.getSensorCount(count);
    recordStatus(Call::getSensorCount, status, -1);
    return status;
}

RECORDER_API Status RUNTIME_CALL createSensorByIndex(int32_t index,
                                                     torvexa::runtime::Sensor** out) {
    const RealRuntime& real = realRuntime();
    if (real.createSensorByIndex == nullptr) return static_cast<Status>(0x8007007Eu);
    const Status status = real.createSensorByIndex(index, out);
    recordStatus(Call::createSensorByIndex, status, index);
    if (!torvexa::runtime::failed(status) && out != nullptr && *out != nullptr) {
        auto* wrapped = new (std::nothrow) RecordingSensor(*out, index);
        if (wrapped != nullptr) *out = wrapped;
    }
    return status;
}

// The simulated runtime's control functions below are forwarded when the runtime underneath
// has them, so that a program driving the simulator drives it through this runtime too; they
// return -1 otherwise.
SIMULATOR_API int32_t RUNTIME_CALL simulatorConfigure(const char* settings) {
    auto forward =
        simulatorFunction(&simulatorConfigure, torvexa::runtime::NAME_SIMULATOR_CONFIGURE);
    return forward == nullptr ? -1 : forward(settings);
}

SIMULATOR_API int32_t RUNTIME_CALL simulatorCallLog(char* buffer, int32_t capacity) {
    auto forward = simulatorFunction(&simulatorCallLog, torvexa::runtime::NAME_SIMULATOR_CALL_LOG);
    return forward == nullptr ? -1 : forward(buffer, capacity);
}

SIMULATOR_API void RUNTIME_CALL simulatorClearCallLog() {
    auto forward =
        simulatorFunction(&simulatorClearCallLog, torvexa::runtime::NAME_SIMULATOR_CLEAR_CALL_LOG);
    if (forward != nullptr) forward();
}

SIMULATOR_API int32_t RUNTIME_CALL simulatorDeliver(int32_t index, uint32_t streams) {
    auto forward = simulatorFunction(&simulatorDeliver, torvexa::runtime::NAME_SIMULATOR_DELIVER);
    return forward == nullptr ? -1 : forward(index, streams);
}

SIMULATOR_API int32_t RUNTIME_CALL simulatorRenderFrame(uint32_t stream, uint32_t frameNumber,
                                                        void* buffer, int32_t bytes) {
    auto forward =
        simulatorFunction(&simulatorRenderFrame, torvexa::runtime::NAME_SIMULATOR_RENDER_FRAME);
    return forward == nullptr ? -1 : forward(stream, frameNumber, buffer, bytes);
}

SIMULATOR_API int32_t RUNTIME_CALL simulatorLatencies(int32_t index, uint32_t stream, uint32_t* out,
                                                      int32_t capacity) {
    auto forward =
        simulatorFunction(&simulatorLatencies, torvexa::runtime::NAME_SIMULATOR_LATENCIES);
    return forward == nullptr ? -1 : forward(index, stream, out, capacity);
}

RECORDER_API int32_t RUNTIME_CALL recorderUseRuntime(const char* path) {
    platform::Guard guard(chosenLock);
    if (runtimeLoaded || path == nullptr) return -1;
    chosenRuntime = path;
    return 0;
}

RECORDER_API int32_t RUNTIME_CALL recorderStart(const char* path) {
    const RealRuntime& real = realRuntime();
    return path != nullptr && Recorder::instance().start(path, real.version) ? 0 : -1;
}

RECORDER_API void RUNTIME_CALL recorderStop() { Recorder::instance().stop(); }

RECORDER_API int32_t RUNTIME_CALL recorderFigures(uint64_t* out, int32_t count) {
    const Figures figures = Recorder::instance().figures();
    uint64_t values[torvexa::recording::KIND_COUNT + 3];
    for (uint8_t i = 0; i < torvexa::recording::KIND_COUNT; ++i)
        values[i] = figures.frames[i];
    values[torvexa::recording::KIND_COUNT] = figures.dropped;
    values[torvexa::recording::KIND_COUNT + 1] = figures.bytesWritten;
    values[torvexa::recording::KIND_COUNT + 2] = figures.elapsedMicroseconds;
    const int32_t total = static_cast<int32_t>(sizeof values / sizeof values[0]);
    for (int32_t i = 0; out != nullptr && i < count && i < total; ++i)
        out[i] = values[i];
    return figures.recording ? 1 : 0;
}

}  // extern "C"

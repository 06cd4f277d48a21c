// The recording runtime: a Kinect10 of its own that loads the real runtime by its full path
// and stands between it and the library. Every call reaches the real runtime unchanged and
// its results reach the library unchanged; on the way back, what the library receives is
// copied to the recorder: each image frame as locked (its record's fields, its bytes, a
// failed lock), each depth-to-colour mapping, each skeleton frame as fetched and as smoothed,
// and every status.
//
// Settings, from the environment variable TORVEXA_RECORDER ("key=value;..."):
//   runtime=FILE   the runtime to load (on the host the simulated runtime beside this
//                  library's folder, bin/libKinect10.so, when not given)
//   file=FILE      start recording to FILE when the runtime is first used
//   writeDelay=MS, writeLimit=BYTES   for tests: a slow disk, a full one
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "KinectRuntime.h"
#include "Recorder.h"
#include "RecordingFormat.h"

namespace torvexa::recorder {

namespace {

using recording::Kind;
using runtime::Handle;
using runtime::Status;

using GetSensorCount = Status (*)(int32_t*);
using CreateSensorByIndex = Status (*)(int32_t, runtime::Sensor**);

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
    const char* text = std::getenv("TORVEXA_RECORDER");
    if (text == nullptr) return {};
    const std::string settings = text;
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

// The folder of this library, to find the simulated runtime beside it by default.
std::string ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

struct RealRuntime {
    void* module = nullptr;
    GetSensorCount getSensorCount = nullptr;
    CreateSensorByIndex createSensorByIndex = nullptr;
    std::string error;
};

// The runtime chosen by recorderUseRuntime, which wins over the setting; guarded by
// chosenLock, and fixed once the runtime is loaded.
std::mutex chosenLock;
std::string chosenRuntime;
bool runtimeLoaded = false;

const RealRuntime& realRuntime() {
    static const RealRuntime runtime = [] {
        RealRuntime real;
        std::string path;
        {
            std::lock_guard<std::mutex> lock(chosenLock);
            runtimeLoaded = true;
            path = chosenRuntime;
        }
        if (path.empty()) path = setting("runtime");
        if (path.empty()) path = ownFolder() + "/../libKinect10.so";
        // Its own namespace of symbols: the library keeps calling this one.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            real.error = path + ": " + (error != nullptr ? error : "does not load");
            std::fprintf(stderr, "Torvexa recorder: cannot load the runtime %s\n",
                         real.error.c_str());
            return real;
        }
        real.module = module;
        real.getSensorCount = reinterpret_cast<GetSensorCount>(dlsym(module, "getSensorCount"));
        real.createSensorByIndex =
            reinterpret_cast<CreateSensorByIndex>(dlsym(module, "createSensorByIndex"));
        const std::string delay = setting("writeDelay"), limit = setting("writeLimit");
        Recorder::instance().setWriterFaults(
            static_cast<uint32_t>(std::strtoul(delay.c_str(), nullptr, 10)),
            std::strtoull(limit.c_str(), nullptr, 10));
        const std::string file = setting("file");
        if (!file.empty()) {
            const uint16_t unknown[4] = {0, 0, 0, 0};
            Recorder::instance().start(file, unknown);
        }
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

    Status queryInterface(const void* iid, void** out) override {
        return real->queryInterface(iid, out);
    }
    uint32_t addRef() override { return real->addRef(); }
    uint32_t release() override { return real->release(); }
    int32_t bufferLength() override { return real->bufferLength(); }
    int32_t pitch() override { return real->pitch(); }
    Status lockFrame(uint32_t level, runtime::LockedFrame* out, runtime::RECT* rect,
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
    Status levelDescription(uint32_t level, void* out) override {
        return real->levelDescription(level, out);
    }
    Status unlockFrame(uint32_t level) override { return real->unlockFrame(level); }
};

class RecordingSensor final : public runtime::Sensor {
public:
    RecordingSensor(runtime::Sensor* real, int32_t index) : real_(real), index_(index) {}

    Status queryInterface(const void* iid, void** out) override {
        return real_->queryInterface(iid, out);
    }
    uint32_t addRef() override { return real_->addRef(); }
    uint32_t release() override {
        const uint32_t count = real_->release();
        if (count == 0) delete this;
        return count;
    }
    Status initialize(uint32_t flags) override {
        const Status status = real_->initialize(flags);
        recordStatus(Call::initialize, status, index_);
        return status;
    }
    void shutdown() override { real_->shutdown(); }
    Status setFrameEndEvent(Handle event, uint32_t flags) override {
        return real_->setFrameEndEvent(event, flags);
    }
    Status openImageStream(int32_t imageType, int32_t resolution, uint32_t frameFlags,
                           uint32_t frameLimit, Handle event, Handle* outStream) override {
        const Status status =
            real_->openImageStream(imageType, resolution, frameFlags, frameLimit, event, outStream);
        recordStatus(Call::openImageStream, status, index_,
                     imageType == runtime::IMAGE_TYPE_COLOR ? Kind::colorFrame : Kind::depthFrame);
        if (!runtime::failed(status) && outStream != nullptr) {
            std::lock_guard<std::mutex> lock(mutex_);
            (imageType == runtime::IMAGE_TYPE_COLOR ? colorStream_ : depthStream_) = *outStream;
        }
        return status;
    }
    Status setStreamFrameFlags(Handle stream, uint32_t flags) override {
        return real_->setStreamFrameFlags(stream, flags);
    }
    Status getStreamFrameFlags(Handle stream, uint32_t* flags) override {
        return real_->getStreamFrameFlags(stream, flags);
    }
    Status getNextImageFrame(Handle stream, uint32_t waitMs, runtime::ImageFrame* out) override {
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
    Status releaseImageFrame(Handle stream, runtime::ImageFrame* frame) override {
        if (frame == nullptr) return real_->releaseImageFrame(stream, frame);
        // The real runtime gets its own frame buffer back.
        runtime::ImageFrame real = *frame;
        real.frameBuffer = realFor(frame->frameBuffer);
        return real_->releaseImageFrame(stream, &real);
    }
    Status colorPositionOfDepthPixel(int32_t x, int32_t y, uint16_t depth, int32_t* outX,
                                     int32_t* outY) override {
        return real_->colorPositionOfDepthPixel(x, y, depth, outX, outY);
    }
    Status colorPositionOfDepthPixelAt(int32_t colorResolution, const void* viewArea, int32_t x,
                                       int32_t y, uint16_t depth, int32_t* outX,
                                       int32_t* outY) override {
        return real_->colorPositionOfDepthPixelAt(colorResolution, viewArea, x, y, depth, outX,
                                                  outY);
    }
    Status mapDepthToColorCoordinates(int32_t colorResolution, int32_t depthResolution,
                                      uint32_t depthCount, uint16_t* depthWords,
                                      uint32_t coordinateCount, int32_t* out) override {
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
    Status setTiltAngle(int32_t degrees) override { return real_->setTiltAngle(degrees); }
    Status getTiltAngle(int32_t* degrees) override { return real_->getTiltAngle(degrees); }
    Status enableSkeletonTracking(Handle event, uint32_t flags) override {
        const Status status = real_->enableSkeletonTracking(event, flags);
        recordStatus(Call::enableSkeletonTracking, status, index_);
        return status;
    }
    Status disableSkeletonTracking() override { return real_->disableSkeletonTracking(); }
    Status setTrackedSkeletons(uint32_t* trackingIds) override {
        return real_->setTrackedSkeletons(trackingIds);
    }
    Status getNextSkeletonFrame(uint32_t waitMs, runtime::SkeletonFrame* out) override {
        const Status status = real_->getNextSkeletonFrame(waitMs, out);
        if (runtime::failed(status) || out == nullptr) {
            recordStatus(Call::getNextSkeletonFrame, status, index_);
        } else {
            Recorder::instance().record(Kind::skeletonFetched, out->frameNumber, out->timeStamp,
                                        reinterpret_cast<const uint8_t*>(out), sizeof *out);
        }
        return status;
    }
    Status smoothSkeletonFrame(runtime::SkeletonFrame* frame, const void* parameters) override {
        const Status status = real_->smoothSkeletonFrame(frame, parameters);
        recordStatus(Call::smoothSkeletonFrame, status, index_);
        if (frame != nullptr) {
            Recorder::instance().record(Kind::skeletonSmoothed, frame->frameNumber,
                                        frame->timeStamp, reinterpret_cast<const uint8_t*>(frame),
                                        sizeof *frame);
        }
        return status;
    }
    Status audioSource(void** out) override { return real_->audioSource(out); }
    int32_t instanceIndex() override { return real_->instanceIndex(); }
    const wchar_t* connectionId() override { return real_->connectionId(); }
    const wchar_t* uniqueId() override { return real_->uniqueId(); }
    const wchar_t* audioArrayId() override { return real_->audioArrayId(); }
    Status getStatus() override {
        const Status status = real_->getStatus();
        recordStatus(Call::getStatus, status, index_);
        return status;
    }
    uint32_t initializationFlags() override { return real_->initializationFlags(); }

private:
    Kind streamKind(Handle stream) {
        std::lock_guard<std::mutex> lock(mutex_);
        return stream != nullptr && stream == colorStream_ ? Kind::colorFrame : Kind::depthFrame;
    }

    // Frame buffers are the runtime's objects and live as long as its sensor; each gets one
    // wrapper, made when it is first handed out. A runtime holds at most a few per stream.
    static constexpr int WRAPPERS = 16;

    RecordingFrameBuffer* wrapperFor(runtime::FrameBuffer* real) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < wrapperCount_; ++i) {
            if (wrappers_[i].real == real) return &wrappers_[i];
        }
        if (wrapperCount_ == WRAPPERS) return nullptr;
        wrappers_[wrapperCount_].real = real;
        return &wrappers_[wrapperCount_++];
    }
    runtime::FrameBuffer* realFor(runtime::FrameBuffer* handedOut) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < wrapperCount_; ++i) {
            if (&wrappers_[i] == handedOut) return wrappers_[i].real;
        }
        return handedOut;
    }

    runtime::Sensor* real_;
    const int32_t index_;
    std::mutex mutex_;
    Handle depthStream_ = nullptr;
    Handle colorStream_ = nullptr;
    RecordingFrameBuffer wrappers_[WRAPPERS];
    int wrapperCount_ = 0;
    std::atomic<uint32_t> lastDepthFrame_{0};
};

template <typename Function>
Function simulatorFunction(const char* name) {
    const RealRuntime& real = realRuntime();
    return real.module == nullptr ? nullptr
                                  : reinterpret_cast<Function>(dlsym(real.module, name));
}

}  // namespace

}  // namespace torvexa::recorder

using namespace torvexa::recorder;

extern "C" {

__attribute__((visibility("default"))) Status getSensorCount(int32_t* count) {
    const RealRuntime& real = realRuntime();
    if (real.getSensorCount == nullptr) return static_cast<Status>(0x8007007Eu);  // not found
    const Status status = real.getSensorCount(count);
    recordStatus(Call::getSensorCount, status, -1);
    return status;
}

__attribute__((visibility("default"))) Status createSensorByIndex(int32_t index,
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
__attribute__((visibility("default"))) int32_t simulatorConfigure(const char* settings) {
    auto forward = simulatorFunction<int32_t (*)(const char*)>("simulatorConfigure");
    return forward == nullptr ? -1 : forward(settings);
}

__attribute__((visibility("default"))) int32_t simulatorCallLog(char* buffer, int32_t capacity) {
    auto forward = simulatorFunction<int32_t (*)(char*, int32_t)>("simulatorCallLog");
    return forward == nullptr ? -1 : forward(buffer, capacity);
}

__attribute__((visibility("default"))) void simulatorClearCallLog() {
    auto forward = simulatorFunction<void (*)()>("simulatorClearCallLog");
    if (forward != nullptr) forward();
}

__attribute__((visibility("default"))) int32_t simulatorDeliver(int32_t index, uint32_t streams) {
    auto forward = simulatorFunction<int32_t (*)(int32_t, uint32_t)>("simulatorDeliver");
    return forward == nullptr ? -1 : forward(index, streams);
}

__attribute__((visibility("default"))) int32_t simulatorRenderFrame(uint32_t stream,
                                                                    uint32_t frameNumber,
                                                                    void* buffer, int32_t bytes) {
    auto forward =
        simulatorFunction<int32_t (*)(uint32_t, uint32_t, void*, int32_t)>("simulatorRenderFrame");
    return forward == nullptr ? -1 : forward(stream, frameNumber, buffer, bytes);
}

__attribute__((visibility("default"))) int32_t simulatorLatencies(int32_t index, uint32_t stream,
                                                                  uint32_t* out,
                                                                  int32_t capacity) {
    auto forward =
        simulatorFunction<int32_t (*)(int32_t, uint32_t, uint32_t*, int32_t)>("simulatorLatencies");
    return forward == nullptr ? -1 : forward(index, stream, out, capacity);
}

// Chooses the runtime to load underneath, before it is first used; -1 once it is loaded.
__attribute__((visibility("default"))) int32_t recorderUseRuntime(const char* path) {
    std::lock_guard<std::mutex> lock(chosenLock);
    if (runtimeLoaded || path == nullptr) return -1;
    chosenRuntime = path;
    return 0;
}

// For tests and the Java class torvexa.Recorder: start, stop and the figures.
__attribute__((visibility("default"))) int32_t recorderStart(const char* path) {
    realRuntime();
    const uint16_t unknown[4] = {0, 0, 0, 0};
    return path != nullptr && Recorder::instance().start(path, unknown) ? 0 : -1;
}

__attribute__((visibility("default"))) void recorderStop() { Recorder::instance().stop(); }

// frames[KIND_COUNT] written by kind, then dropped, bytes written, elapsed microseconds.
__attribute__((visibility("default"))) int32_t recorderFigures(uint64_t* out, int32_t count) {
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

// The Java class torvexa.Recorder: its native methods live here, in the recording runtime,
// never in the library.
#include <jni.h>

extern "C" {

__attribute__((visibility("default"))) JNIEXPORT jboolean JNICALL
Java_torvexa_Recorder_nativeStart(JNIEnv* env, jclass, jstring file) {
    if (file == nullptr) return JNI_FALSE;
    const char* path = env->GetStringUTFChars(file, nullptr);
    if (path == nullptr) return JNI_FALSE;  // OutOfMemoryError pending
    const bool started = recorderStart(path) == 0;
    env->ReleaseStringUTFChars(file, path);
    return started ? JNI_TRUE : JNI_FALSE;
}

__attribute__((visibility("default"))) JNIEXPORT jboolean JNICALL
Java_torvexa_Recorder_nativeUseRuntime(JNIEnv* env, jclass, jstring file) {
    if (file == nullptr) return JNI_FALSE;
    const char* path = env->GetStringUTFChars(file, nullptr);
    if (path == nullptr) return JNI_FALSE;
    const bool chosen = recorderUseRuntime(path) == 0;
    env->ReleaseStringUTFChars(file, path);
    return chosen ? JNI_TRUE : JNI_FALSE;
}

__attribute__((visibility("default"))) JNIEXPORT void JNICALL
Java_torvexa_Recorder_nativeStop(JNIEnv*, jclass) {
    recorderStop();
}

// frames by kind (KIND_COUNT), dropped, bytes written, elapsed microseconds, recording (0/1).
__attribute__((visibility("default"))) JNIEXPORT jlongArray JNICALL
Java_torvexa_Recorder_nativeFigures(JNIEnv* env, jclass) {
    constexpr int32_t COUNT = torvexa::recording::KIND_COUNT + 4;
    uint64_t values[COUNT] = {};
    values[COUNT - 1] = static_cast<uint64_t>(recorderFigures(values, COUNT - 1));
    jlong out[COUNT];
    for (int32_t i = 0; i < COUNT; ++i)
        out[i] = static_cast<jlong>(values[i]);
    jlongArray array = env->NewLongArray(COUNT);
    if (array == nullptr) return nullptr;
    env->SetLongArrayRegion(array, 0, COUNT, out);
    return array;
}

__attribute__((visibility("default"))) JNIEXPORT jstring JNICALL
Java_torvexa_Recorder_nativeProblem(JNIEnv* env, jclass) {
    return env->NewStringUTF(Recorder::instance().figures().problem.c_str());
}

}  // extern "C"

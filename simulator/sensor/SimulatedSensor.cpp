#include "SimulatedSensor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CallLog.h"
#include "SensorRegistry.h"
#include "SimulatorControl.h"

namespace torvexa::simulator {

using runtime::Handle;
using runtime::Status;

namespace {

constexpr uint32_t WAIT_INFINITE = 0xFFFFFFFFu;

// How the arguments of a slot that is not simulated appear in its log line: integers in
// decimal, pointers as "ptr" or "null". Events and stream names are wrapped, because as bare
// pointers they would read "ptr".
struct EventArgument {
    Handle value;
};
struct StreamArgument {
    const char* name;
};

void logArgument(CallLine& line, int64_t value) { line.number(value); }
void logArgument(CallLine& line, const void* value) { line.pointer(value); }
void logArgument(CallLine& line, EventArgument event) { line.pointer(event.value, "handle"); }
void logArgument(CallLine& line, StreamArgument stream) { line.word(stream.name); }

// A slot the simulator does not simulate: it answers "not implemented" and writes nothing, so
// that a library starting to use one notices at once; the call is logged all the same.
template <typename... Arguments>
Status notImplemented(const char* name, int32_t index, Arguments... arguments) {
    CallLine line(name);
    line.number(index);
    (logArgument(line, arguments), ...);
    line.result(statusWord(STATUS_NOT_IMPLEMENTED));
    return STATUS_NOT_IMPLEMENTED;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Frame buffer

FrameSlot::FrameSlot(SimulatedSensor& owner, ImageStream& stream, uint32_t index, size_t bytes)
    : index(index), pixels(bytes, PAD_BYTE), owner_(owner), stream_(stream) {}

Status RUNTIME_CALL FrameSlot::queryInterface(const void* iid, void** out) {
    if (out != nullptr) *out = nullptr;
    CallLine("queryInterface")
        .number(owner_.index_)
        .word(stream_.name)
        .pointer(iid)
        .pointer(out)
        .result(statusWord(STATUS_NO_INTERFACE));
    return STATUS_NO_INTERFACE;
}

uint32_t RUNTIME_CALL FrameSlot::addRef() {
    CallLine("addRef").number(owner_.index_).word(stream_.name).result(1);
    return 1;
}

uint32_t RUNTIME_CALL FrameSlot::release() {
    CallLine("release").number(owner_.index_).word(stream_.name).result(1);
    return 1;
}

int32_t RUNTIME_CALL FrameSlot::bufferLength() {
    const auto bytes = static_cast<int32_t>(stream_.frameBytes());
    CallLine("bufferLength").number(owner_.index_).word(stream_.name).result(bytes);
    return bytes;
}

int32_t RUNTIME_CALL FrameSlot::pitch() {
    const auto bytes = static_cast<int32_t>(FRAME_WIDTH * stream_.bytesPerPixel);
    CallLine("pitch").number(owner_.index_).word(stream_.name).result(bytes);
    return bytes;
}

Status RUNTIME_CALL FrameSlot::lockFrame(uint32_t level, runtime::LockedFrame* out,
                                         runtime::RECT* rect, uint32_t flags) {
    return owner_.lockSlot(*this, level, out, rect, flags);
}

Status RUNTIME_CALL FrameSlot::levelDescription(uint32_t level, void* out) {
    return notImplemented("levelDescription", owner_.index_, StreamArgument{stream_.name}, level,
                          out);
}

Status RUNTIME_CALL FrameSlot::unlockFrame(uint32_t level) {
    return owner_.unlockSlot(*this, level);
}

// ---------------------------------------------------------------------------------------
// Sensor: life

SimulatedSensor::SimulatedSensor(int32_t index, const Settings& settings,
                                 std::unique_ptr<FrameSource> source)
    : index_(index),
      settings_(settings),
      source_(std::move(source)),
      dice_(settings.seed),
      depth_{Stream::depth,
             "depth",
             runtime::IMAGE_TYPE_DEPTH_WITH_PLAYER_INDEX,
             DEPTH_BYTES_PER_PIXEL,
             runtime::INITIALIZE_DEPTH_WITH_PLAYER_INDEX,
             settings_.depth,
             frameBufferBytes(settings_, settings_.depth, DEPTH_FRAME_BYTES)},
      color_{Stream::color,
             "color",
             runtime::IMAGE_TYPE_COLOR,
             COLOR_BYTES_PER_PIXEL,
             runtime::INITIALIZE_COLOR,
             settings_.color,
             frameBufferBytes(settings_, settings_.color, COLOR_FRAME_BYTES)} {
    for (ImageStream* stream : {&depth_, &color_}) {
        // The same size and padding as the slots, which it swaps with.
        stream->backBuffer.assign(stream->bufferBytes, PAD_BYTE);
        stream->slots.reserve(FRAME_LIMIT_MAXIMUM);
    }
}

SimulatedSensor::~SimulatedSensor() {
    {
        platform::Guard state(stateLock_);
        stopping_ = true;
        changed_.notifyAll();
    }
    producer_.join();
}

Status RUNTIME_CALL SimulatedSensor::queryInterface(const void* iid, void** out) {
    if (out != nullptr) *out = nullptr;
    CallLine("queryInterface")
        .number(index_)
        .pointer(iid)
        .pointer(out)
        .result(statusWord(STATUS_NO_INTERFACE));
    return STATUS_NO_INTERFACE;
}

uint32_t RUNTIME_CALL SimulatedSensor::addRef() {
    const uint32_t count = references_.fetch_add(1) + 1;
    CallLine("addRef").number(index_).result(count);
    return count;
}

uint32_t RUNTIME_CALL SimulatedSensor::release() {
    const uint32_t count = references_.fetch_sub(1) - 1;
    CallLine("release").number(index_).result(count);
    if (count == 0) {
        forgetSensor(this);
        delete this;
    }
    return count;
}

Status RUNTIME_CALL SimulatedSensor::initialize(uint32_t flags) {
    const Status status = source_->setupStatus(SetupCall::initialize, settings_.initialize);
    if (!runtime::failed(status)) {
        platform::Guard state(stateLock_);
        if (!initialized_) startMicroseconds_ = platform::monotonicMicroseconds();
        initialized_ = true;
        initializeFlags_ = flags;
    }
    CallLine("initialize").number(index_).number(flags).result(statusWord(status));
    return status;
}

void RUNTIME_CALL SimulatedSensor::shutdown() {
    {
        platform::Guard state(stateLock_);
        closeStreams();
        initialized_ = false;
        initializeFlags_ = 0;
        changed_.notifyAll();
    }
    CallLine("shutdown").number(index_).result(0);
}

void SimulatedSensor::closeStreams() {
    // Frames the caller still holds keep their memory (slots live as long as the sensor);
    // no frame is pending any more, so no event may stay set.
    for (ImageStream* stream : {&depth_, &color_}) {
        if (!stream->open) continue;
        stream->open = false;
        stream->queue.dropPending();
        platform::resetEvent(stream->event);
    }
    if (skeleton_.enabled) {
        skeleton_.enabled = false;
        skeleton_.pending = false;
        platform::resetEvent(skeleton_.event);
    }
}

// ---------------------------------------------------------------------------------------
// Sensor: image streams

Status RUNTIME_CALL SimulatedSensor::openImageStream(int32_t imageType, int32_t resolution,
                                                     uint32_t frameFlags, uint32_t frameLimit,
                                                     Handle nextFrameEvent, Handle* outStream) {
    ImageStream* stream = imageType == depth_.imageType   ? &depth_
                          : imageType == color_.imageType ? &color_
                                                          : nullptr;
    Status status;
    {
        platform::Guard state(stateLock_);
        if (stream == nullptr || resolution != runtime::RESOLUTION_640x480 || frameLimit == 0 ||
            frameLimit > FRAME_LIMIT_MAXIMUM || outStream == nullptr) {
            status = STATUS_INVALID_ARGUMENT;
        } else if (!initialized_ || (initializeFlags_ & stream->initializeFlag) == 0) {
            status = STATUS_FAIL;
        } else {
            status = stream == &depth_
                         ? source_->setupStatus(SetupCall::openDepth, settings_.openDepth)
                         : source_->setupStatus(SetupCall::openColor, settings_.openColor);
            if (!runtime::failed(status)) {
                const Status opened =
                    stream->open ? STATUS_FAIL
                                 : openStream(*stream, frameFlags, frameLimit, nextFrameEvent);
                if (runtime::failed(opened)) status = opened;
            }
            if (!runtime::failed(status)) *outStream = stream;
        }
    }
    CallLine("openImageStream")
        .number(index_)
        .number(imageType)
        .number(resolution)
        .number(frameFlags)
        .number(frameLimit)
        .pointer(nextFrameEvent, "handle")
        .result(statusWord(status));
    return status;
}

Status SimulatedSensor::openStream(ImageStream& stream, uint32_t frameFlags, uint32_t frameLimit,
                                   Handle event) {
    try {
        while (stream.slots.size() < frameLimit) {
            const auto index = static_cast<uint32_t>(stream.slots.size());
            stream.slots.push_back(
                std::make_unique<FrameSlot>(*this, stream, index, stream.bufferBytes));
        }
    } catch (const std::bad_alloc&) {
        return STATUS_OUT_OF_MEMORY;
    }
    if (!startProducer()) return STATUS_FAIL;
    stream.queue.reset(frameLimit);
    stream.open = true;
    ++stream.epoch;
    stream.frameFlags = frameFlags;
    stream.event = event;
    changed_.notifyAll();
    return STATUS_OK;
}

Status RUNTIME_CALL SimulatedSensor::getNextImageFrame(Handle handle, uint32_t waitMs,
                                                       runtime::ImageFrame* out) {
    Status status;
    const char* name;
    {
        platform::Guard state(stateLock_);
        name = streamName(handle);
        ImageStream* stream = streamOf(handle);
        if (stream == nullptr || out == nullptr) {
            status = STATUS_INVALID_ARGUMENT;
        } else {
            waitUntil([stream] { return stream->queue.hasPending() || !stream->open; }, waitMs);
            if (stream->faults.fetch) {
                // A runtime in trouble: the frame stays pending and the event set.
                status = *stream->faults.fetch;
            } else if (const auto failure = source_->failedFetch(stream->kind)) {
                status = *failure;
                if (!stream->queue.hasPending()) platform::resetEvent(stream->event);
            } else if (!stream->queue.hasPending()) {
                status = STATUS_NO_FRAME_READY;
            } else if (settings_.randomFaults && dice_.chance(settings_.faultRate)) {
                status = drawFetchStatus(dice_);
            } else {
                const FrameQueue::Fetched fetched = stream->queue.fetch();
                if (fetched.becameEmpty) platform::resetEvent(stream->event);
                FrameSlot* slot = stream->slots[fetched.slot].get();
                std::memset(out, 0, sizeof *out);
                out->timeStamp = slot->timeStamp;
                out->frameNumber = fetched.frameNumber;
                out->imageType = stream->imageType;
                out->resolution = runtime::RESOLUTION_640x480;
                out->frameBuffer = slot;
                out->frameFlags = stream->frameFlags;
                status = source_->fetched(stream->kind, fetched.slot, out);
                slot->handedOutNumber = out->frameNumber;
            }
        }
    }
    CallLine("getNextImageFrame")
        .number(index_)
        .word(name)
        .number(waitMs)
        .result(statusWord(status));
    return status;
}

Status RUNTIME_CALL SimulatedSensor::releaseImageFrame(Handle handle, runtime::ImageFrame* frame) {
    Status status = STATUS_INVALID_ARGUMENT;
    const char* name;
    {
        platform::Guard state(stateLock_);
        name = streamName(handle);
        ImageStream* stream = streamOf(handle);
        if (stream != nullptr && frame != nullptr) {
            for (const auto& slot : stream->slots) {
                if (frame->frameBuffer != slot.get()) continue;
                // Back under the number it went out with, which its source may have given
                // it; a stale copy of a frame whose slot has been fetched again has another.
                if (frame->frameNumber == slot->handedOutNumber &&
                    stream->queue.release(slot->index, stream->queue.frameNumber(slot->index))) {
                    stream->latencies.add(platform::monotonicMicroseconds() -
                                          slot->readyMicroseconds);
                    changed_.notifyAll();
                    status = STATUS_OK;
                }
                break;
            }
        }
    }
    CallLine("releaseImageFrame").number(index_).word(name).result(statusWord(status));
    return status;
}

Status SimulatedSensor::lockSlot(FrameSlot& slot, uint32_t level, runtime::LockedFrame* out,
                                 runtime::RECT* rect, uint32_t flags) {
    Status status = STATUS_INVALID_ARGUMENT;
    {
        platform::Guard state(stateLock_);
        // Only a frame the caller holds: a released one may be overwritten at any moment.
        if (level == 0 && out != nullptr &&
            slot.stream().queue.state(slot.index) == FrameQueue::State::fetched) {
            status = source_->lock(slot.stream().kind, slot.index, slot.pixels, dice_, *out);
        }
    }
    CallLine("lockFrame")
        .number(index_)
        .word(slot.stream().name)
        .number(level)
        .pointer(out)
        .pointer(rect)
        .number(flags)
        .result(statusWord(status));
    return status;
}

Status SimulatedSensor::unlockSlot(FrameSlot& slot, uint32_t level) {
    const Status status = level == 0 ? STATUS_OK : STATUS_INVALID_ARGUMENT;
    CallLine("unlockFrame")
        .number(index_)
        .word(slot.stream().name)
        .number(level)
        .result(statusWord(status));
    return status;
}

Status RUNTIME_CALL SimulatedSensor::mapDepthToColorCoordinates(
    int32_t colorResolution, int32_t depthResolution, uint32_t depthCount, uint16_t* depthWords,
    uint32_t coordinateCount, int32_t* outCoordinates) {
    Status status = STATUS_INVALID_ARGUMENT;
    if (colorResolution == runtime::RESOLUTION_640x480 &&
        depthResolution == runtime::RESOLUTION_640x480 && depthCount == FRAME_PIXELS &&
        coordinateCount == 2 * FRAME_PIXELS && depthWords != nullptr && outCoordinates != nullptr) {
        status = source_->map(stateLock_, dice_, depth_.queue, depthWords, outCoordinates);
    }
    CallLine("mapDepthToColorCoordinates")
        .number(index_)
        .number(colorResolution)
        .number(depthResolution)
        .number(depthCount)
        .number(coordinateCount)
        .result(statusWord(status));
    return status;
}

// ---------------------------------------------------------------------------------------
// Sensor: skeletons

Status RUNTIME_CALL SimulatedSensor::enableSkeletonTracking(Handle nextFrameEvent, uint32_t flags) {
    Status status;
    {
        platform::Guard state(stateLock_);
        if (!initialized_ || (initializeFlags_ & runtime::INITIALIZE_SKELETON) == 0) {
            status = STATUS_FAIL;
        } else {
            status = source_->setupStatus(SetupCall::enableSkeletonTracking, settings_.skeleton);
            if (!runtime::failed(status)) {
                if (!skeleton_.enabled) {
                    if (startProducer()) {
                        skeleton_.enabled = true;
                        skeleton_.pending = false;
                        skeleton_.lastFrameNumber = 0;
                        ++skeleton_.epoch;
                    } else {
                        status = STATUS_FAIL;
                    }
                }
                if (skeleton_.enabled) {
                    // Enabling again changes the event and flags; a frame already pending
                    // must show on the new event too.
                    skeleton_.event = nextFrameEvent;
                    skeleton_.flags = flags;
                    if (skeleton_.pending) platform::setEvent(skeleton_.event);
                    changed_.notifyAll();
                }
            }
        }
    }
    CallLine("enableSkeletonTracking")
        .number(index_)
        .pointer(nextFrameEvent, "handle")
        .number(flags)
        .result(statusWord(status));
    return status;
}

Status RUNTIME_CALL SimulatedSensor::disableSkeletonTracking() {
    {
        platform::Guard state(stateLock_);
        if (skeleton_.enabled) {
            skeleton_.enabled = false;
            skeleton_.pending = false;
            platform::resetEvent(skeleton_.event);
        }
    }
    CallLine("disableSkeletonTracking").number(index_).result(0);
    return STATUS_OK;
}

Status RUNTIME_CALL SimulatedSensor::getNextSkeletonFrame(uint32_t waitMs,
                                                          runtime::SkeletonFrame* out) {
    Status status;
    {
        platform::Guard state(stateLock_);
        if (out == nullptr) {
            status = STATUS_INVALID_ARGUMENT;
        } else if (!skeleton_.enabled) {
            status = STATUS_FAIL;
        } else {
            waitUntil([this] { return skeleton_.pending || !skeleton_.enabled; }, waitMs);
            SkeletonFault fault;
            if (settings_.randomFaults && skeleton_.pending && !settings_.skeletonFetch) {
                fault = drawSkeletonFault(dice_, settings_.faultRate);
            }
            if (settings_.skeletonFetch) {
                status = *settings_.skeletonFetch;  // nothing written, the frame stays pending
            } else if (const auto failure = source_->failedFetch(Stream::skeleton)) {
                status = *failure;
                if (!skeleton_.pending) platform::resetEvent(skeleton_.event);
            } else if (!skeleton_.pending) {
                status = STATUS_NO_FRAME_READY;
            } else if (fault.kind == SkeletonFault::Kind::status) {
                status = fault.status;
            } else {
                std::memcpy(out, &skeleton_.frame, sizeof *out);
                if (fault.kind == SkeletonFault::Kind::extreme) makeExtreme(*out);
                skeleton_.pending = false;
                skeleton_.fetchedMicroseconds = skeleton_.readyMicroseconds;
                platform::resetEvent(skeleton_.event);
                changed_.notifyAll();
                status = source_->fetched(Stream::skeleton, 0, nullptr);
            }
        }
    }
    CallLine("getNextSkeletonFrame").number(index_).number(waitMs).result(statusWord(status));
    return status;
}

Status RUNTIME_CALL SimulatedSensor::smoothSkeletonFrame(runtime::SkeletonFrame* frame,
                                                         const void* parameters) {
    Status status = frame == nullptr ? STATUS_INVALID_ARGUMENT : STATUS_OK;
    if (frame != nullptr) {
        platform::Guard state(stateLock_);
        status = source_->smooth(*frame);
        if (skeleton_.fetchedMicroseconds != 0) {
            skeleton_.latencies.add(platform::monotonicMicroseconds() -
                                    skeleton_.fetchedMicroseconds);
            skeleton_.fetchedMicroseconds = 0;
        }
    }
    CallLine("smoothSkeletonFrame").number(index_).pointer(parameters).result(statusWord(status));
    return status;
}

// ---------------------------------------------------------------------------------------
// Sensor: the rest

Status RUNTIME_CALL SimulatedSensor::getStatus() {
    const Status status =
        source_->setupStatus(SetupCall::getStatus, settings_.sensorStatusOf(index_));
    CallLine("getStatus").number(index_).result(statusWord(status));
    return status;
}

uint32_t RUNTIME_CALL SimulatedSensor::initializationFlags() {
    uint32_t flags;
    {
        platform::Guard state(stateLock_);
        flags = initializeFlags_;
    }
    CallLine("initializationFlags").number(index_).result(flags);
    return flags;
}

int32_t RUNTIME_CALL SimulatedSensor::instanceIndex() {
    CallLine("instanceIndex").number(index_).result(statusWord(index_));
    return index_;
}

const wchar_t* RUNTIME_CALL SimulatedSensor::connectionId() {
    const wchar_t* id = L"simulated";
    CallLine("connectionId").number(index_).pointerResult(id);
    return id;
}

const wchar_t* RUNTIME_CALL SimulatedSensor::uniqueId() {
    const wchar_t* id = L"simulated";
    CallLine("uniqueId").number(index_).pointerResult(id);
    return id;
}

const wchar_t* RUNTIME_CALL SimulatedSensor::audioArrayId() {
    const wchar_t* id = L"";
    CallLine("audioArrayId").number(index_).pointerResult(id);
    return id;
}

// The operations below are not simulated (see notImplemented).

Status RUNTIME_CALL SimulatedSensor::setFrameEndEvent(Handle event, uint32_t flags) {
    return notImplemented("setFrameEndEvent", index_, EventArgument{event}, flags);
}

Status RUNTIME_CALL SimulatedSensor::setStreamFrameFlags(Handle stream, uint32_t flags) {
    const char* name;
    {
        platform::Guard state(stateLock_);
        name = streamName(stream);
    }
    return notImplemented("setStreamFrameFlags", index_, StreamArgument{name}, flags);
}

Status RUNTIME_CALL SimulatedSensor::getStreamFrameFlags(Handle stream, uint32_t* flags) {
    const char* name;
    {
        platform::Guard state(stateLock_);
        name = streamName(stream);
    }
    return notImplemented("getStreamFrameFlags", index_, StreamArgument{name}, flags);
}

Status RUNTIME_CALL SimulatedSensor::colorPositionOfDepthPixel(int32_t x, int32_t y, uint16_t depth,
                                                               int32_t* outX, int32_t* outY) {
    return notImplemented("colorPositionOfDepthPixel", index_, x, y, depth, outX, outY);
}

Status RUNTIME_CALL SimulatedSensor::colorPositionOfDepthPixelAt(int32_t colorResolution,
                                                                 const void* viewArea, int32_t x,
                                                                 int32_t y, uint16_t depth,
                                                                 int32_t* outX, int32_t* outY) {
    return notImplemented("colorPositionOfDepthPixelAt", index_, colorResolution, viewArea, x, y,
                          depth, outX, outY);
}

Status RUNTIME_CALL SimulatedSensor::setTiltAngle(int32_t degrees) {
    return notImplemented("setTiltAngle", index_, degrees);
}

Status RUNTIME_CALL SimulatedSensor::getTiltAngle(int32_t* degrees) {
    return notImplemented("getTiltAngle", index_, degrees);
}

Status RUNTIME_CALL SimulatedSensor::setTrackedSkeletons(uint32_t* trackingIds) {
    return notImplemented("setTrackedSkeletons", index_, trackingIds);
}

Status RUNTIME_CALL SimulatedSensor::audioSource(void** out) {
    // An interface out-parameter is nulled on failure, so a caller that releases it anyway
    // releases nothing.
    if (out != nullptr) *out = nullptr;
    return notImplemented("audioSource", index_, out);
}

// ---------------------------------------------------------------------------------------
// Producing frames

bool SimulatedSensor::deliver(uint32_t streams) {
    {
        platform::Guard state(stateLock_);
        if (startedStreams() == 0) return false;
    }
    tick(streams);
    return true;
}

uint32_t SimulatedSensor::takeLatencies(uint32_t stream, uint32_t* out, uint32_t capacity) {
    platform::Guard state(stateLock_);
    LatencyLog& log = stream == SIMULATOR_STREAM_DEPTH   ? depth_.latencies
                      : stream == SIMULATOR_STREAM_COLOR ? color_.latencies
                                                         : skeleton_.latencies;
    return log.take(out, capacity);
}

bool SimulatedSensor::startProducer() {
    if (settings_.frameRate == FRAME_RATE_MANUAL || producer_.started()) return true;
    return producer_.start(&SimulatedSensor::producerMain, this);
}

void SimulatedSensor::producerMain(void* sensor) {
    static_cast<SimulatedSensor*>(sensor)->produce();
}

void SimulatedSensor::produce() {
    platform::nameThisThread("kinect-producer");
    stateLock_.lock();
    while (!stopping_) {
        const uint32_t started = startedStreams();
        const uint32_t withRoom = streamsWithRoom();
        stateLock_.unlock();
        const FrameSource::Due due =
            source_->due(started, withRoom, platform::monotonicMicroseconds());
        const bool made = due.streams != 0 && tick(due.streams);
        stateLock_.lock();
        if (made || stopping_ || due.waitMilliseconds == 0) continue;
        // A change while the lock was free (a stream opened or closed, a frame handed back)
        // was signalled to nobody: ask again rather than wait for the next.
        if (startedStreams() != started || streamsWithRoom() != withRoom) continue;
        if (due.waitMilliseconds == FrameSource::WAIT_FOR_CHANGE) {
            changed_.wait(stateLock_);
        } else {
            changed_.waitFor(stateLock_, due.waitMilliseconds);
        }
    }
    stateLock_.unlock();
}

bool SimulatedSensor::tick(uint32_t streams) {
    platform::Guard render(renderLock_);

    // 1. Under the state lock: number the frames and decide which are made.
    FrameSource::Tick frames;
    struct Planned {
        ImageStream* stream;
        uint32_t epoch;
        int64_t timeStamp;
    } planned[2];
    uint32_t skeletonEpoch = 0;
    {
        platform::Guard state(stateLock_);
        frames.open = startedStreams();
        for (ImageStream* stream : {&depth_, &color_}) {
            const uint32_t bit = streamBit(stream->kind);
            if ((streams & bit) == 0 || !stream->open) continue;
            const FrameQueue::Plan plan = stream->queue.plan();
            if (plan.skipped) {
                frames.lost |= bit;
                continue;
            }
            planned[frames.imageCount] = {stream, stream->epoch, timeStampOf(plan.frameNumber)};
            frames.images[frames.imageCount++] = {stream->kind, plan.frameNumber,
                                                  &stream->backBuffer, stream->bufferBytes,
                                                  FrameSource::Filled::none};
        }
        if ((streams & DELIVER_SKELETON) != 0 && skeleton_.enabled) {
            skeletonEpoch = skeleton_.epoch;
            const uint32_t number = ++skeleton_.lastFrameNumber;
            skeleton_.backFrame.frameNumber = number;
            skeleton_.backFrame.timeStamp = timeStampOf(number);
            frames.skeleton = &skeleton_.backFrame;
        }
    }

    // 2. Without it: the source fills the back buffers, which only ticks touch.
    source_->fill(frames);

    // 3. Under the state lock: publish and signal. A stream closed or re-opened meanwhile
    // gets nothing.
    platform::Guard state(stateLock_);
    Handle events[3];
    uint32_t eventCount = 0;
    const uint64_t now = platform::monotonicMicroseconds();
    for (uint32_t i = 0; i < frames.imageCount; ++i) {
        const FrameSource::Tick::Image& image = frames.images[i];
        ImageStream& stream = *planned[i].stream;
        if (image.filled == FrameSource::Filled::none || !stream.open ||
            stream.epoch != planned[i].epoch) {
            continue;
        }
        if (image.filled == FrameSource::Filled::failure) {
            source_->published(stream.kind, NO_SLOT);
            events[eventCount++] = stream.event;
            continue;
        }
        const FrameQueue::Published published = stream.queue.publish(image.frameNumber);
        if (!published.ready) continue;
        FrameSlot& slot = *stream.slots[published.slot];
        slot.pixels.swap(stream.backBuffer);
        slot.timeStamp = planned[i].timeStamp;
        slot.readyMicroseconds = now;
        source_->published(stream.kind, published.slot);
        events[eventCount++] = stream.event;
    }
    if (frames.skeletonFilled != FrameSource::Filled::none && skeleton_.enabled &&
        skeleton_.epoch == skeletonEpoch) {
        if (frames.skeletonFilled == FrameSource::Filled::failure) {
            source_->published(Stream::skeleton, NO_SLOT);
        } else {
            std::memcpy(&skeleton_.frame, &skeleton_.backFrame, sizeof skeleton_.frame);
            skeleton_.pending = true;
            skeleton_.readyMicroseconds = now;
            source_->published(Stream::skeleton, 0);
        }
        events[eventCount++] = skeleton_.event;
    }
    // In the order depth, colour, skeleton, all at once where the kernel allows it.
    platform::setEvents(eventCount, events);
    changed_.notifyAll();
    return eventCount != 0;
}

// ---------------------------------------------------------------------------------------
// Helpers, all under stateLock_

ImageStream* SimulatedSensor::streamOf(Handle handle) {
    if (handle == &depth_ && depth_.open) return &depth_;
    if (handle == &color_ && color_.open) return &color_;
    return nullptr;
}

const char* SimulatedSensor::streamName(Handle handle) {
    if (handle == &depth_) return depth_.name;
    if (handle == &color_) return color_.name;
    return "unknown";
}

uint32_t SimulatedSensor::startedStreams() const {
    return (depth_.open ? DELIVER_DEPTH : 0u) | (color_.open ? DELIVER_COLOR : 0u) |
           (skeleton_.enabled ? DELIVER_SKELETON : 0u);
}

uint32_t SimulatedSensor::streamsWithRoom() const {
    uint32_t streams = 0;
    if (depth_.open && depth_.queue.hasRoom()) streams |= DELIVER_DEPTH;
    if (color_.open && color_.queue.hasRoom()) streams |= DELIVER_COLOR;
    // Skeleton frames follow depth frames; without a depth stream they come on their own
    // whenever the last one has been fetched.
    const bool skeletonRoom = depth_.open ? (streams & DELIVER_DEPTH) != 0 : !skeleton_.pending;
    if (skeleton_.enabled && skeletonRoom) streams |= DELIVER_SKELETON;
    return streams;
}

int64_t SimulatedSensor::timeStampOf(uint32_t frameNumber) const {
    // Manual frames get nominal 30 fps times, so that a test sees the same stamps each run;
    // produced frames get the milliseconds since initialize.
    if (settings_.frameRate == FRAME_RATE_MANUAL) return nominalTimeStamp(frameNumber);
    return static_cast<int64_t>((platform::monotonicMicroseconds() - startMicroseconds_) / 1000);
}

template <typename Ready>
void SimulatedSensor::waitUntil(Ready ready, uint32_t waitMs) {
    if (waitMs == 0) return;
    const uint64_t deadline =
        platform::monotonicMicroseconds() + static_cast<uint64_t>(waitMs) * 1000u;
    while (!ready() && !stopping_) {
        if (waitMs == WAIT_INFINITE) {
            changed_.wait(stateLock_);
            continue;
        }
        const uint64_t now = platform::monotonicMicroseconds();
        if (now >= deadline) return;
        changed_.waitFor(stateLock_, static_cast<uint32_t>((deadline - now + 999) / 1000));
    }
}

}  // namespace torvexa::simulator

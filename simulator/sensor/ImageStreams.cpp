// The image streams: their frame buffers, and the calls that open a stream, fetch, lock,
// release and map its frames.
#include <cstring>
#include <new>

#include "CallLog.h"
#include "SimulatedSensor.h"

namespace torvexa::simulator {

using runtime::Handle;
using runtime::Status;

// ---------------------------------------------------------------------------------------
// Frame buffer

FrameSlot::FrameSlot(SimulatedSensor& owner, ImageStream& stream, uint32_t index, size_t bytes)
    : index(index), pixels(bytes, PAD_BYTE), owner_(owner), stream_(stream) {}

// No other interface is ever handed out. The out pointer is nulled first, so a caller that ignores
// the status finds null rather than a stale address.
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

// No count is kept: the stream's slots vector owns the slot, so a caller's references neither
// extend nor end its life. The answer is 1 however often it is called.
uint32_t RUNTIME_CALL FrameSlot::addRef() {
    CallLine("addRef").number(owner_.index_).word(stream_.name).result(1);
    return 1;
}

// Frees nothing and gives no frame back; a fetched slot becomes free through releaseImageFrame, or
// when its stream is opened again.
uint32_t RUNTIME_CALL FrameSlot::release() {
    CallLine("release").number(owner_.index_).word(stream_.name).result(1);
    return 1;
}

// The length comes from the stream, not from pixels.size(), because the vector may be longer than
// the frame it holds.
int32_t RUNTIME_CALL FrameSlot::bufferLength() {
    const auto bytes = static_cast<int32_t>(stream_.frameBytes());
    CallLine("bufferLength").number(owner_.index_).word(stream_.name).result(bytes);
    return bytes;
}

// Bytes from one row to the next, following the type the stream is open as: 640 × 4 = 2560 for
// colour, 640 × 2 = 1280 for infrared.
int32_t RUNTIME_CALL FrameSlot::pitch() {
    const auto bytes = static_cast<int32_t>(FRAME_WIDTH * stream_.bytesPerPixel);
    CallLine("pitch").number(owner_.index_).word(stream_.name).result(bytes);
    return bytes;
}

// Passed to the sensor, whose state lock guards the queue that says whether the caller still holds
// this slot.
Status RUNTIME_CALL FrameSlot::lockFrame(uint32_t level, runtime::LockedFrame* out,
                                         runtime::RECT* rect, uint32_t flags) {
    return owner_.lockSlot(*this, level, out, rect, flags);
}

Status RUNTIME_CALL FrameSlot::unlockFrame(uint32_t level) {
    return owner_.unlockSlot(*this, level);
}

// ---------------------------------------------------------------------------------------
// Sensor: image streams

Status RUNTIME_CALL SimulatedSensor::openImageStream(int32_t imageType, int32_t resolution,
                                                     uint32_t frameFlags, uint32_t frameLimit,
                                                     Handle nextFrameEvent, Handle* outStream) {
    // The camera stream opens as colour or as infrared, one at a time. Opened again with the
    // other type while it runs, it is reopened as that: its frames not yet fetched are gone,
    // and so is the handle of the old open (the stream's handle names its type), so a caller
    // that keeps the old one finds out; its frame numbers go on. Opening a stream again as it is
    // fails. The infrared image came with runtime 1.6: an older one knows no image type 5.
    const bool infrared = imageType == runtime::IMAGE_TYPE_INFRARED;
    // Colour and infrared share color_, which is why only one of them can be open. An unknown type
    // leaves null, refused below as an invalid argument.
    ImageStream* stream = imageType == runtime::IMAGE_TYPE_DEPTH_WITH_PLAYER_INDEX ? &depth_
                          : imageType == runtime::IMAGE_TYPE_COLOR || infrared ? &color_
                                                                               : nullptr;
    Status status;
    {
        os::Guard state(stateLock_);
        // Arguments are judged before the sensor's state, so a frameLimit of 5 is an invalid
        // argument even on a sensor that was never initialized.
        if (stream == nullptr || resolution != runtime::RESOLUTION_640x480 || frameLimit == 0 ||
            frameLimit > FRAME_LIMIT_MAXIMUM || outStream == nullptr ||
            (infrared && !settings_.hasAppendedSlots())) {
            status = STATUS_INVALID_ARGUMENT;
        } else if (!initialized_ || (initializeFlags_ & stream->initializeFlag) == 0) {
            // The stream must have been asked for in the flags given to initialize.
            status = STATUS_FAIL;
        } else if (stream == &depth_ && (frameFlags & runtime::FRAME_FLAG_NEAR_MODE) != 0 &&
                   console_) {
            status = runtime::STATUS_FEATURE_UNAVAILABLE;
        } else {
            // The source has its say before anything is changed: when it answers with a failure, a
            // running stream goes on as it was.
            status = stream == &depth_
                         ? source_->setupStatus(SetupCall::openDepth, settings_.openDepth)
                         : source_->setupStatus(SetupCall::openColor, settings_.openColor);
            if (!runtime::failed(status)) {
                // True only for an open stream asked for as its other type. A second open with the
                // same type skips the block below and keeps STATUS_FAIL.
                const bool reopen = stream->open && stream->imageType != imageType;
                Status opened = STATUS_FAIL;
                if (!stream->open || reopen) {
                    if (reopen) {
                        stream->queue.dropPending();
                        // The old open's event has to be reset here, since openStream replaces
                        // stream->event and the old handle is then out of reach.
                        os::resetEvent(stream->event);
                    }
                    opened = openStream(*stream, frameFlags, frameLimit, nextFrameEvent, reopen);
                }
                // Type, pixel size and name change only once the open has succeeded, and under the
                // same lock, so a tick never plans a frame with half of them changed.
                if (!runtime::failed(opened) && stream == &color_) {
                    stream->imageType = imageType;
                    stream->bytesPerPixel =
                        infrared ? INFRARED_BYTES_PER_PIXEL : COLOR_BYTES_PER_PIXEL;
                    stream->name = infrared ? "infrared" : "color";
                }
                // Only a failure replaces the source's status; a success code other than STATUS_OK
                // reaches the caller.
                if (runtime::failed(opened)) status = opened;
            }
            // Made after imageType is set, because the handle names the type.
            if (!runtime::failed(status)) *outStream = handleOf(*stream);
        }
    }
    // Logged once the lock is released, refused calls included.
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

// Runs under the state lock, held by openImageStream. The steps that can fail, buffers and thread,
// come first; queue, epoch and event are touched only after them, so a failure leaves these as
// they were.
Status SimulatedSensor::openStream(ImageStream& stream, uint32_t frameFlags, uint32_t frameLimit,
                                   Handle event, bool reopen) {
    try {
        // Slots are added, never removed: after an open with 4, one with 2 keeps all four and the
        // queue uses the first two. Each slot has its own allocation, so a frameBuffer pointer the
        // caller holds stays valid as the vector grows.
        while (stream.slots.size() < frameLimit) {
            const auto index = static_cast<uint32_t>(stream.slots.size());
            stream.slots.push_back(
                std::make_unique<FrameSlot>(*this, stream, index, stream.bufferBytes));
        }
    } catch (const std::bad_alloc&) {
        return STATUS_OUT_OF_MEMORY;
    }
    if (!startProducer()) return STATUS_FAIL;
    // A reopen after frame 17 continues with 18; a fresh open starts at 1.
    stream.queue.reset(frameLimit, reopen ? stream.queue.lastFrameNumber() : 0);
    stream.open = true;
    // A tick notes the epoch when it plans a frame and compares it before publishing, so a frame
    // filled for the previous open is discarded.
    ++stream.epoch;
    stream.frameFlags = frameFlags;
    stream.event = event;
    // Wakes the producer thread, which may be waiting for a stream to open.
    changed_.notifyAll();
    return STATUS_OK;
}

// The order of the branches decides the answer: a set fetch fault first, then a failure published
// by the source, then no frame ready, then a random fault, and last the frame itself.
Status RUNTIME_CALL SimulatedSensor::getNextImageFrame(Handle handle, uint32_t waitMs,
                                                       runtime::ImageFrame* out) {
    Status status;
    const char* name;
    {
        os::Guard state(stateLock_);
        // Read under the lock, because a reopen changes the colour stream's name.
        name = streamName(handle);
        ImageStream* stream = streamOf(handle);
        if (stream == nullptr || out == nullptr) {
            status = STATUS_INVALID_ARGUMENT;
        } else {
            // A close ends the wait too. How the wait ended is not looked at; the branches below
            // examine the state afresh.
            waitUntil([stream] { return stream->queue.hasPending() || !stream->open; }, waitMs);
            if (stream->faults.fetch) {
                // A runtime in trouble: the frame stays pending and the event set.
                status = *stream->faults.fetch;
            } else if (const auto failure = source_->failedFetch(stream->kind)) {
                status = *failure;
                // Failures and frames signal through the same event, so it stays set while a frame
                // is still pending.
                if (!stream->queue.hasPending()) os::resetEvent(stream->event);
            } else if (!stream->queue.hasPending()) {
                status = STATUS_NO_FRAME_READY;
            } else if (settings_.randomFaults && dice_.chance(settings_.faultRate)) {
                // Drawn only when a frame is pending, which then stays pending with its event set,
                // so a later fetch can still get it.
                status = drawFetchStatus(dice_);
            } else {
                const FrameQueue::Fetched fetched = stream->queue.fetch();
                // With two frames pending, the first fetch leaves the event set and the second
                // resets it.
                if (fetched.becameEmpty) os::resetEvent(stream->event);
                FrameSlot* slot = stream->slots[fetched.slot].get();
                std::memset(out, 0, sizeof *out);
                out->timeStamp = slot->timeStamp;
                out->frameNumber = fetched.frameNumber;
                out->imageType = stream->imageType;
                out->resolution = runtime::RESOLUTION_640x480;
                out->frameBuffer = slot;
                out->frameFlags = stream->frameFlags;
                // Called last, so that the source can replace what the sensor has filled in, the
                // frame number included.
                status = source_->fetched(stream->kind, fetched.slot, out);
                // Taken after the source's changes, as this is the number the caller will bring
                // back. If the queue's frame 7 went out as 120, releaseImageFrame compares 120
                // here and then releases 7 in the queue.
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
        os::Guard state(stateLock_);
        name = streamName(handle);
        ImageStream* stream = streamOf(handle);
        if (stream != nullptr && frame != nullptr) {
            for (const auto& slot : stream->slots) {
                // The caller's pointer is only compared, never followed, so a frame of another
                // stream or a garbage address matches no slot and gets the invalid-argument
                // status.
                if (frame->frameBuffer != slot.get()) continue;
                // Back under the number it went out with (its source may have given it one),
                // so that a stale copy of a frame whose slot has gone out again since
                // releases nothing.
                if (frame->frameNumber == slot->handedOutNumber &&
                    stream->queue.release(slot->index, stream->queue.frameNumber(slot->index))) {
                    // Measured from the tick that made the frame ready up to this release, so it
                    // includes the time the caller held the frame.
                    stream->latencies.add(os::monotonicMicroseconds() - slot->readyMicroseconds);
                    // The slot now counts as room, which the producer may be waiting for.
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
        os::Guard state(stateLock_);
        // Only a frame the caller holds: a released one may be overwritten at any moment.
        if (level == 0 && out != nullptr &&
            slot.stream().queue.state(slot.index) == FrameQueue::State::fetched) {
            // Called under the lock because a tick swaps slot.pixels under it, and a reopen
            // changes bytesPerPixel.
            status = source_->lock(slot.stream().kind, slot.index, slot.stream().bytesPerPixel,
                                   slot.pixels, dice_, *out);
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

// Checks the level and nothing else; the frame stays fetched until it is released.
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
    // One word a pixel and two coordinates a pixel: 307,200 words in and 614,400 integers out.
    // Other counts are refused before either array is touched.
    if (colorResolution == runtime::RESOLUTION_640x480 &&
        depthResolution == runtime::RESOLUTION_640x480 && depthCount == FRAME_PIXELS &&
        coordinateCount == 2 * FRAME_PIXELS && depthWords != nullptr && outCoordinates != nullptr) {
        // The state lock must not be held here: the source takes it itself for the dice and the
        // queue, leaving other calls free to run while it maps.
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

}  // namespace torvexa::simulator

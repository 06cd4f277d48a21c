/*
 * Answers a sensor's calls from a drawn scene: due says which streams get a frame now or how long
 * to wait, fill draws the images and the skeleton into the tick's buffers, and lock and map hand
 * results out with the settings' faults applied. Where a fixed fault and a randomly drawn one
 * compete, the fixed one wins. The clock that due creates and advances is the only state that
 * changes here, so the publishing and fetching hooks have nothing to do.
 */
#include "SceneSource.h"

#include <algorithm>

#include "FrameContent.h"
#include "Statuses.h"

namespace torvexa::simulator {

runtime::Status SceneSource::setupStatus(SetupCall, runtime::Status setting) { return setting; }

FrameSource::Due SceneSource::due(uint32_t started, uint32_t withRoom, uint64_t now) {
    // As fast as possible: whenever a stream has room, without a clock.
    if (settings_.frameRate == FRAME_RATE_AS_FAST_AS_POSSIBLE) {
        // With no room in any stream, passing time cannot make a frame due, so the wait is for a
        // change rather than zero.
        return {withRoom, withRoom != 0 ? 0 : WAIT_FOR_CHANGE};
    }
    // The clock takes the first call's time as its start, so it cannot be made in the constructor,
    // which has no time to give it.
    if (!clock_) clock_.emplace(settings_.frameRate, now);
    if (!clock_->tick(now)) return {0, clock_->millisecondsUntilDue(now)};
    // On a tick the streams that have started are due, whether or not they have room, unlike in
    // the mode above.
    return {started, 0};
}

void SceneSource::fill(Tick& tick) {
    for (uint32_t i = 0; i < tick.imageCount; ++i) {
        Tick::Image& image = tick.images[i];
        if (image.stream == Stream::depth) {
            renderDepthFrame(settings_, image.frameNumber, tick.viewpoint, image.buffer->data());
        } else if (image.infrared) {
            renderInfraredFrame(settings_, image.frameNumber, tick.viewpoint,
                                image.buffer->data());
            // The buffer is sized for colour: past the infrared frame it holds the padding.
            std::fill(image.buffer->begin() + INFRARED_FRAME_BYTES,
                      image.buffer->begin() + image.bufferBytes, PAD_BYTE);
        } else {
            renderColorFrame(settings_, image.frameNumber, tick.viewpoint, image.buffer->data());
        }
        image.filled = Filled::frame;
    }
    if (tick.skeleton != nullptr) {
        renderSkeletonFrame(settings_, tick.skeleton->frameNumber, tick.viewpoint, *tick.skeleton);
        tick.skeletonFilled = Filled::frame;
    }
}

void SceneSource::published(Stream, uint32_t) {}

std::optional<runtime::Status> SceneSource::failedFetch(Stream) { return std::nullopt; }

runtime::Status SceneSource::fetched(Stream, uint32_t, runtime::ImageFrame*) { return STATUS_OK; }

runtime::Status SceneSource::lock(Stream stream, uint32_t, uint32_t bytesPerPixel,
                                  std::vector<uint8_t>& pixels,
                                  FaultDice& dice, runtime::LockedFrame& out) {
    const ImageFaults& faults = stream == Stream::depth ? settings_.depth : settings_.color;
    const auto frameBytes = static_cast<int32_t>(size_t{FRAME_PIXELS} * bytesPerPixel);
    const auto rowBytes = static_cast<int32_t>(FRAME_WIDTH * bytesPerPixel);
    LockFault fault;
    if (settings_.randomFaults) {
        fault = drawLockFault(dice, settings_.faultRate, frameBytes, rowBytes);
    }
    // A status from the settings wins even when it is a success: a drawn failure is then dropped,
    // and the lock goes on with the usual pitch and size.
    const runtime::Status status = faults.lock                             ? *faults.lock
                                   : fault.kind == LockFault::Kind::status ? fault.value
                                                                           : STATUS_OK;
    if (runtime::failed(status)) {
        // A failed lock still fills in every field, but only the pitch is real; pitch and size
        // faults are not applied here.
        out.pitch = rowBytes;
        out.size = GARBAGE_SIZE;
        out.bits = GARBAGE_BITS;
    } else {
        // A reported size past the frame is backed by the buffer (frameBufferBytes).
        out.pitch = faults.pitch                           ? *faults.pitch
                    : fault.kind == LockFault::Kind::pitch ? fault.value
                                                           : rowBytes;
        out.size = faults.size                           ? *faults.size
                   : fault.kind == LockFault::Kind::size ? fault.value
                                                         : frameBytes;
        out.bits = pixels.data();
    }
    return status;
}

runtime::Status SceneSource::map(os::Mutex& stateLock, FaultDice& dice, const FrameQueue&,
                                 const uint16_t* depthWords, int32_t* out) {
    MappingFault fault;
    if (settings_.randomFaults) {
        // The lock covers only the draw from the dice, so the whole frame's mapping below runs
        // without holding it.
        os::Guard state(stateLock);
        fault = drawMappingFault(dice, settings_.faultRate);
    }
    mapDepthFrame(settings_, depthWords, out);
    if (settings_.wildMapping || fault.kind == MappingFault::Kind::wild) {
        makeWild(out);
    } else if (fault.kind == MappingFault::Kind::random) {
        scrambleCoordinates(fault.seed, out);
    }
    // A spoiled mapping still reports success; only the coordinates show the fault.
    return STATUS_OK;
}

runtime::Status SceneSource::smooth(runtime::SkeletonFrame&) {
    return STATUS_OK;  // the scene's joints do not jitter: there is nothing to smooth
}

}  // namespace torvexa::simulator

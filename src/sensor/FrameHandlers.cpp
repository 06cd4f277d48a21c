// The worker's frame handlers: each fetches the pending frame of its stream without waiting
// and, for images, hands it back to the runtime before returning.
#include <cstring>

#include "sensor/SensorContext.h"

namespace torvexa {

namespace {

using runtime::failed;

// Locks the frame's image data. A runtime may leave anything in the record after a failed
// lock, so the record is cleared first and a failed lock reads as "no image" (pitch 0).
runtime::LockedFrame lockImage(runtime::FrameBuffer* frameBuffer) {
    runtime::LockedFrame locked{};
    if (frameBuffer == nullptr) return locked;
    if (failed(frameBuffer->lockFrame(0, &locked, nullptr, 0))) locked = runtime::LockedFrame{};
    return locked;
}

void unlockImage(runtime::FrameBuffer* frameBuffer) {
    if (frameBuffer != nullptr) frameBuffer->unlockFrame(0);
}

}  // namespace

void SensorContext::processDepthFrame() {
    runtime::ImageFrame frame{};
    if (failed(sensor->getNextImageFrame(depthStream, 0, &frame))) return;
    const runtime::LockedFrame locked = lockImage(frame.frameBuffer);
    if (locked.pitch != 0) {
        // Converting the depth words into depthValues, depthPixels and colorCoordinates is
        // not built yet: the buffers keep their cleared contents.
    }
    unlockImage(frame.frameBuffer);
    sensor->releaseImageFrame(depthStream, &frame);
}

void SensorContext::processColorFrame() {
    runtime::ImageFrame frame{};
    if (failed(sensor->getNextImageFrame(colorStream, 0, &frame))) return;
    const runtime::LockedFrame locked = lockImage(frame.frameBuffer);
    if (locked.pitch != 0) {
        // Converting the colour words into colorPixels and maskPixels is not built yet.
    }
    unlockImage(frame.frameBuffer);
    sensor->releaseImageFrame(colorStream, &frame);
}

void SensorContext::processSkeletonFrame() {
    runtime::SkeletonFrame frame;
    std::memset(&frame, 0, sizeof frame);
    if (failed(sensor->getNextSkeletonFrame(0, &frame))) return;
    // Smoothing is best effort: whatever it returns, the frame is used as it stands.
    sensor->smoothSkeletonFrame(&frame, nullptr);
    // Projecting the skeletons into jointTable is not built yet: the table stays zero.
}

}  // namespace torvexa

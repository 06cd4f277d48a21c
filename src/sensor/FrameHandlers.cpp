// The worker's frame handlers: each fetches the pending frame of its stream without waiting,
// converts it into the frame store's second buffers, publishes them, and for images hands
// the frame back to the runtime before returning.
#include <cstring>

#include "ImageConversion.h"
#include "SensorContext.h"
#include "SkeletonProjection.h"

namespace torvexa {

namespace {

using runtime::failed;

// Locks the frame's image data. A runtime may leave anything in the record after a failed
// lock, so the record is cleared first and a failed lock, or one without an address, reads
// as "no image" (pitch 0).
runtime::LockedFrame lockImage(runtime::FrameBuffer* frameBuffer) {
    runtime::LockedFrame locked{};
    if (frameBuffer == nullptr) return locked;
    if (failed(frameBuffer->lockFrame(0, &locked, nullptr, 0)) || locked.bits == nullptr) {
        locked = runtime::LockedFrame{};
    }
    return locked;
}

void unlockImage(runtime::FrameBuffer* frameBuffer) {
    if (frameBuffer != nullptr) frameBuffer->unlockFrame(0);
}

}  // namespace

bool SensorContext::processDepthFrame() {
    runtime::ImageFrame frame{};
    if (failed(sensor->getNextImageFrame(depthStream, 0, &frame))) return false;
    const runtime::LockedFrame locked = lockImage(frame.frameBuffer);
    if (locked.pitch != 0) {
        frames::copyAndConvertDepth(locked.bits, locked.size, depthValues.get(),
                                    frameStore.depthBack(), pixelCount);
        sensor->mapDepthToColorCoordinates(runtime::RESOLUTION_640x480, runtime::RESOLUTION_640x480,
                                           static_cast<uint32_t>(pixelCount), depthValues.get(),
                                           static_cast<uint32_t>(2 * pixelCount),
                                           colorCoordinates.get());
        frameStore.publishDepth();
    }
    unlockImage(frame.frameBuffer);
    sensor->releaseImageFrame(depthStream, &frame);
    return true;
}

bool SensorContext::processColorFrame() {
    runtime::ImageFrame frame{};
    if (failed(sensor->getNextImageFrame(colorStream, 0, &frame))) return false;
    const runtime::LockedFrame locked = lockImage(frame.frameBuffer);
    // A frame shorter than one full image is skipped rather than read past its end.
    if (locked.pitch != 0 && locked.size >= frames::COLOR_FRAME_BYTES) {
        frames::convertColorAndMask(locked.bits, depthValues.get(), colorCoordinates.get(),
                                    frameStore.previousColor(), frameStore.colorBack(),
                                    frameStore.maskBack(), pixelCount);
        frameStore.publishColorAndMask();
    }
    unlockImage(frame.frameBuffer);
    sensor->releaseImageFrame(colorStream, &frame);
    return true;
}

bool SensorContext::processSkeletonFrame() {
    runtime::SkeletonFrame frame;
    std::memset(&frame, 0, sizeof frame);
    if (failed(sensor->getNextSkeletonFrame(0, &frame))) return false;
    // Smoothing is best effort: whatever it returns, the frame is used as it stands.
    sensor->smoothSkeletonFrame(&frame, nullptr);
    float table[JOINT_TABLE_SIZE];
    frames::buildJointTable(frame, table);
    frameStore.publishJointTable(table);
    return true;
}

}  // namespace torvexa

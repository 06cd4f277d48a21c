// The hand-over of converted frames from a context's worker to the getters: the three
// published images and the joint table, a second buffer for each image, and the lock between
// the two sides. The worker converts into the second buffers and publishes them whole, so a
// reader never sees half of one frame and half of the next.
#pragma once

#include <cstdint>
#include <memory>

#include "Geometry.h"
#include "Kernel.h"

namespace torvexa {

enum class Image { color, depth, mask };

class FrameStore {
public:
    // Allocates every buffer and clears it (pixels 0, joint table 0.0); allocated() says
    // whether all of them could be had. A store without them must not be used.
    FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    bool allocated() const { return allocated_; }

    // The worker's side. Each image is converted into its second buffer and then published,
    // which swaps it with the one readers see.
    uint32_t* depthBack() { return depthPixelsBack.get(); }
    uint32_t* colorBack() { return colorPixelsBack.get(); }
    uint32_t* maskBack() { return maskPixelsBack.get(); }
    // The published colour image, that is the previous colour frame: the mask reads it for
    // positions the pass has not converted yet. Only the worker replaces it, so the worker
    // reads it without the lock.
    const uint32_t* previousColor() const { return colorPixels.get(); }
    void publishDepth();
    // The colour image and the mask belong to the same frame: they go out together.
    void publishColorAndMask();
    void publishJointTable(const float* table);

    // The readers' side. Hands the published image (PIXEL_COUNT pixels) to `copy` while the
    // worker cannot replace it. Copies run side by side; the worker waits only for the copies
    // in progress when it publishes, and copies that start later wait for it.
    template <typename Copy>
    void readImage(Image image, Copy&& copy) {
        kernel::SharedGuard guard(lock_);
        copy(static_cast<const uint32_t*>(published(image)));
    }
    // Copies the published joint table (JOINT_TABLE_SIZE floats).
    void readJointTable(float* table);

private:
    const uint32_t* published(Image image) const;

    std::unique_ptr<uint32_t[]> colorPixels;
    std::unique_ptr<uint32_t[]> depthPixels;
    std::unique_ptr<uint32_t[]> maskPixels;
    float jointTable[JOINT_TABLE_SIZE];
    std::unique_ptr<uint32_t[]> colorPixelsBack;
    std::unique_ptr<uint32_t[]> depthPixelsBack;
    std::unique_ptr<uint32_t[]> maskPixelsBack;
    kernel::SharedLock lock_;
    bool allocated_ = false;
};

}  // namespace torvexa

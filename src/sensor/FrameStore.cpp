/*
 * Six images are allocated once and then only change places: publishing swaps pointers under the
 * exclusive lock, so readers are held off briefly. The small joint table is copied instead.
 */
#include "FrameStore.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace torvexa {

namespace {

std::unique_ptr<uint32_t[]> clearedImage() {
    // A failed allocation yields null, which the constructor turns into allocated_ being false.
    std::unique_ptr<uint32_t[]> image(new (std::nothrow) uint32_t[PIXEL_COUNT]);
    if (image) std::fill_n(image.get(), PIXEL_COUNT, 0u);
    return image;
}

}  // namespace

FrameStore::FrameStore()
    : colorPixels(clearedImage()),
      depthPixels(clearedImage()),
      maskPixels(clearedImage()),
      colorPixelsBack(clearedImage()),
      depthPixelsBack(clearedImage()),
      maskPixelsBack(clearedImage()) {
    std::fill_n(jointTable, JOINT_TABLE_SIZE, 0.0f);
    allocated_ = colorPixels && depthPixels && maskPixels && colorPixelsBack && depthPixelsBack &&
                 maskPixelsBack;
}

void FrameStore::publishDepth() {
    kernel::ExclusiveGuard guard(lock_);
    // The second buffer now holds the previously published frame, so any pixel the next conversion
    // skips would show old data.
    std::swap(depthPixels, depthPixelsBack);
}

void FrameStore::publishColorAndMask() {
    kernel::ExclusiveGuard guard(lock_);
    std::swap(colorPixels, colorPixelsBack);
    std::swap(maskPixels, maskPixelsBack);
}

void FrameStore::publishJointTable(const float* table) {
    kernel::ExclusiveGuard guard(lock_);
    std::memcpy(jointTable, table, sizeof jointTable);
}

void FrameStore::readJointTable(float* table) {
    kernel::SharedGuard guard(lock_);
    std::memcpy(table, jointTable, sizeof jointTable);
}

// Takes no lock itself: readImage holds the shared one until its copy ends, because a later
// publish may swap the buffer away.
const uint32_t* FrameStore::published(Image image) const {
    switch (image) {
        case Image::color:
            return colorPixels.get();
        case Image::depth:
            return depthPixels.get();
        case Image::mask:
            break;
    }
    return maskPixels.get();
}

}  // namespace torvexa

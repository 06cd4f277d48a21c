// Tests' access to a context's frame store: publish images and tables of their own, and read
// back what a getter would copy.
#pragma once

#include <cstdint>
#include <vector>

#include "FrameStore.h"

namespace torvexa::testing {

// Publishes depth, colour and mask images whose pixel i is pattern(image, i), then leaves
// the second buffers holding the same (so whatever a handler does not rewrite keeps it).
template <typename Pattern>
void publishImages(FrameStore& store, Pattern pattern) {
    for (int round = 0; round < 2; ++round) {
        for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
            store.depthBack()[i] = pattern(Image::depth, i);
            store.colorBack()[i] = pattern(Image::color, i);
            store.maskBack()[i] = pattern(Image::mask, i);
        }
        store.publishDepth();
        store.publishColorAndMask();
    }
}

inline std::vector<uint32_t> publishedImage(FrameStore& store, Image image) {
    std::vector<uint32_t> pixels(PIXEL_COUNT);
    store.readImage(image, [&](const uint32_t* published) {
        std::copy(published, published + PIXEL_COUNT, pixels.begin());
    });
    return pixels;
}

inline std::vector<float> publishedJointTable(FrameStore& store) {
    std::vector<float> table(JOINT_TABLE_SIZE);
    store.readJointTable(table.data());
    return table;
}

}  // namespace torvexa::testing

/*
 * Turns settings, a frame number and a viewpoint into the bytes or records of one frame. Each
 * image renderer fills the whole frame first, from the scene or with a stamp word, and only then
 * pads what lies past a short reported size, so the padding survives in both modes. Skeleton
 * frames follow the same order, with the extreme values applied last. The mapping functions write
 * x, y pairs, and makeWild overwrites some pairs of a mapping that is already filled. No state is
 * kept between calls.
 */
#include "FrameContent.h"

#include <cstring>
#include <limits>

#include "Faults.h"
#include "Scene.h"

namespace torvexa::simulator {

namespace {

// With a reported size below the frame, only its first `size` bytes are the frame's.
void padPastSize(const ImageFaults& faults, size_t frameBytes, void* bytes) {
    // Compared as signed 64-bit, so a negative size counts as short instead of wrapping to a huge
    // one.
    if (!faults.size || static_cast<int64_t>(*faults.size) >= static_cast<int64_t>(frameBytes)) {
        return;
    }
    // A negative size keeps nothing and the whole frame is padded; 614,000 of a 614,400-byte depth
    // frame pads the last 400 bytes.
    const size_t kept = *faults.size < 0 ? 0 : static_cast<size_t>(*faults.size);
    std::memset(static_cast<unsigned char*>(bytes) + kept, PAD_BYTE, frameBytes - kept);
}

runtime::SkeletonPoint pointOf(float x, float y, float z) { return {x, y, z, 1.0f}; }

}  // namespace

namespace {

// Every pixel of a stamped frame holds one word; the frame's bytes may have any alignment.
template <typename Word>
void fillFrame(void* bytes, Word word) {
    Word row[FRAME_WIDTH];
    for (Word& w : row)
        w = word;
    auto* out = static_cast<unsigned char*>(bytes);
    // Copied bytewise, since storing Words directly through `bytes` would need an aligned address.
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
        std::memcpy(out + y * sizeof row, row, sizeof row);
}

}  // namespace

Viewpoint initialViewpoint(const Settings& settings) {
    Viewpoint view;
    view.tiltDegrees = settings.tilt;
    view.nearer = static_cast<float>(settings.nearerMillimetres) / 1000.0f;
    return view;
}

void renderDepthFrame(const Settings& settings, uint32_t frameNumber, const Viewpoint& view,
                      void* bytes) {
    if (settings.stamp) {
        // Frame 258 gives 0x0201. Bit 0 keeps the word nonzero when the low byte of the number is
        // 0; the stamp repeats after 256 frames.
        fillFrame(bytes, static_cast<uint16_t>((frameNumber & 0xFFu) << 8 | 1u));
    } else {
        scene::renderDepth(frameNumber, view, bytes);
    }
    padPastSize(settings.depth, DEPTH_FRAME_BYTES, bytes);
}

void renderColorFrame(const Settings& settings, uint32_t frameNumber, const Viewpoint& view,
                      void* bytes) {
    if (settings.stamp) {
        fillFrame(bytes, static_cast<uint32_t>(frameNumber & 0x00FFFFFFu));
    } else {
        scene::renderColor(frameNumber, view, bytes);
    }
    padPastSize(settings.color, COLOR_FRAME_BYTES, bytes);
}

void renderInfraredFrame(const Settings& settings, uint32_t frameNumber, const Viewpoint& view,
                         void* bytes) {
    if (settings.stamp) {
        // Without the depth stamp's low bit, so frames 0, 256 and so on are all zero.
        fillFrame(bytes, static_cast<uint16_t>((frameNumber & 0xFFu) << 8));
    } else {
        scene::renderInfrared(frameNumber, view, bytes);
    }
    // The camera stream's faults, infrared or colour.
    padPastSize(settings.color, INFRARED_FRAME_BYTES, bytes);
}

void renderSkeletonFrame(const Settings& settings, uint32_t frameNumber, const Viewpoint& view,
                         runtime::SkeletonFrame& frame) {
    frame.frameNumber = frameNumber;
    frame.flags = 0;
    scene::renderSkeletons(frameNumber, view, frame);
    // The stamp replaces every record the scene wrote. Frame 1234 puts all joints at (0.234,
    // -0.034, 1.234); z stays between 1 and 2 m.
    if (settings.stamp) {
        // Every slot tracked and every float different from the last frame's.
        const runtime::SkeletonPoint point =
            pointOf(0.001f * static_cast<float>(frameNumber % 500),
                    -0.001f * static_cast<float>(frameNumber % 300),
                    1.0f + 0.001f * static_cast<float>(frameNumber % 1000));
        for (runtime::SkeletonRecord& record : frame.skeletons) {
            std::memset(&record, 0, sizeof record);
            record.trackingState = 2;
            record.trackingId = frameNumber;
            record.position = point;
            for (int joint = 0; joint < runtime::JOINT_COUNT; ++joint) {
                record.jointPositions[joint] = point;
                record.jointStates[joint] = 2;
            }
        }
    }
    if (settings.extremeSkeletons) makeExtreme(frame);
}

void mapDepthFrame(const Settings& settings, const uint16_t* depthWords, int32_t* outCoordinates) {
    if (!settings.stamp) {
        mapDepthFrameToColor(depthWords, outCoordinates);
        return;
    }
    // The depth words are not read here: pixel 1283 maps to (3, 2) whatever its depth.
    for (int32_t pixel = 0; pixel < FRAME_PIXELS; ++pixel) {
        outCoordinates[2 * pixel] = pixel % FRAME_WIDTH;
        outCoordinates[2 * pixel + 1] = pixel / FRAME_WIDTH;
    }
}

// Each pair lies outside the image in at least one coordinate, from one pixel past an edge to the
// limits of int32_t.
const int32_t WILD_COORDINATES[WILD_COORDINATE_COUNT][2] = {
    {-1, 0},
    {FRAME_WIDTH, 0},
    {0, FRAME_HEIGHT},
    {0, -1},
    {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
    {std::numeric_limits<int32_t>::max(), 5},
    {1000000, -1000000},
};

void makeWild(int32_t* outCoordinates) {
    int next = 0;
    // Pixel 0 takes entry 0, pixel 30 entry 6 and pixel 35 entry 0 again.
    for (int32_t pixel = 0; pixel < FRAME_PIXELS; pixel += 5) {
        outCoordinates[2 * pixel] = WILD_COORDINATES[next][0];
        outCoordinates[2 * pixel + 1] = WILD_COORDINATES[next][1];
        next = next + 1 == WILD_COORDINATE_COUNT ? 0 : next + 1;
    }
}

}  // namespace torvexa::simulator

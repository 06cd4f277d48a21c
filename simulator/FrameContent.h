// What frame N of each stream holds under a set of settings: the scene (Scene.h) or, with
// stamp=1, frames that carry their frame number everywhere; then the settings' effects on the
// content (a short reported size, extreme skeleton values). The producer and
// simulatorRenderFrame both use these functions, so a test can reproduce any frame exactly.
// Also the depth-to-colour mappings the settings choose. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KinectRuntime.h"
#include "Registration.h"
#include "Settings.h"

namespace torvexa::simulator {

// A depth pixel is one 16-bit word, a colour pixel one 32-bit word 0x00RRGGBB.
constexpr uint32_t DEPTH_BYTES_PER_PIXEL = sizeof(uint16_t);
constexpr uint32_t COLOR_BYTES_PER_PIXEL = sizeof(uint32_t);
constexpr size_t DEPTH_FRAME_BYTES = size_t{FRAME_PIXELS} * DEPTH_BYTES_PER_PIXEL;
constexpr size_t COLOR_FRAME_BYTES = size_t{FRAME_PIXELS} * COLOR_BYTES_PER_PIXEL;
// The sizes the README and simulatorRenderFrame's callers write out.
static_assert(DEPTH_FRAME_BYTES == 614400, "a depth frame is 614,400 bytes");
static_assert(COLOR_FRAME_BYTES == 1228800, "a colour frame is 1,228,800 bytes");

// Frame buffers hold this byte past the end of the frame (when a size larger than the frame
// is reported, or random faults may report one), and in place of the frame's bytes past a
// smaller reported size: a reader that goes past the reported data meets it.
constexpr uint8_t PAD_BYTE = 0xA5;

// Frame n's time stamp at a nominal 30 frames a second: n × 1000 / 30 ms.
int64_t nominalTimeStamp(uint32_t frameNumber);

// The bytes each frame buffer of a stream holds: the frame, or more when the settings may
// report a larger size (a random fault's sizes go up to twice the frame).
size_t frameBufferBytes(const Settings& settings, const ImageFaults& faults, size_t frameBytes);

// Depth frame `frameNumber` (614,400 bytes) and colour frame `frameNumber` (1,228,800 bytes),
// written at `bytes` (any alignment), as a sensor with these settings delivers them.
void renderDepthFrame(const Settings& settings, uint32_t frameNumber, void* bytes);
void renderColorFrame(const Settings& settings, uint32_t frameNumber, void* bytes);
// Skeleton frame `frameNumber`: every field but the time stamp.
void renderSkeletonFrame(const Settings& settings, uint32_t frameNumber,
                         runtime::SkeletonFrame& frame);

// skeleton.values=extreme: replaces the slots' values with ones that break careless
// arithmetic (NaN, infinities, huge values, zero, negative and tiny depths, denormals) and
// odd tracking ids and states. See the README for the exact values.
void makeExtreme(runtime::SkeletonFrame& frame);

// The mapping of a 640 × 480 depth frame: the parallax of the two cameras, or with stamp=1
// the identity (pixel i to (i % 640, i / 640)).
void mapDepthFrame(const Settings& settings, const uint16_t* depthWords, int32_t* outCoordinates);
// mapping=wild: every 5th depth pixel (i % 5 == 0) gets the next pair of WILD_COORDINATES,
// cycling; the others keep what they have.
constexpr int32_t WILD_COORDINATE_COUNT = 7;
extern const int32_t WILD_COORDINATES[WILD_COORDINATE_COUNT][2];
void makeWild(int32_t* outCoordinates);

}  // namespace torvexa::simulator

// What the simulated sensor sees: a room (a back wall 3.55 to 3.95 m away, a wooden floor
// 0.9 m below the sensor) with three people in it (People.h). The depth image is cast from
// the depth camera at the origin of skeleton space, the colour image from the colour camera
// 2.5 cm to its right, so the two agree with the depth-to-colour mapping (Registration.h).
// Every frame is a pure function of its frame number (frames are 1/30 s apart), so a test
// can reproduce any of them. The rays are cast in RayCasting.h, what they meet is coloured
// in Surfaces.h, and Scene.cpp draws the frames with them.
#pragma once

#include <cstdint>

#include "KinectRuntime.h"

namespace torvexa::simulator::scene {

// 640 × 480 little-endian depth words: millimetres in bits 3–15, player index in bits 0–2.
// Writes 614,400 bytes at `bytes` (any alignment).
void renderDepth(uint32_t frameNumber, void* bytes);
// 640 × 480 colour words 0x00RRGGBB (B, G, R, unused in memory order). Writes 1,228,800
// bytes at `bytes` (any alignment).
void renderColor(uint32_t frameNumber, void* bytes);
// The skeleton slots (slot = player index - 1) and the frame-wide fields (floor plane,
// gravity), everything but the time stamp and the frame number.
void renderSkeletons(uint32_t frameNumber, runtime::SkeletonFrame& frame);

}  // namespace torvexa::simulator::scene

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
#include "Viewpoint.h"

namespace torvexa::simulator::scene {

// Everything is seen from the viewpoint: the sensor pitched up by its motor's angle (the room
// and the people turn the other way in the camera's frame), the depth stream's range, the
// skeleton tracking's flags, the people brought nearer.
//
// 640 × 480 little-endian depth words: millimetres in bits 3–15, player index in bits 0–2;
// 0 nearer than the range, the too-far word past it. Writes 614,400 bytes at `bytes` (any
// alignment).
void renderDepth(uint32_t frameNumber, const Viewpoint& view, void* bytes);
// 640 × 480 colour words 0x00RRGGBB (B, G, R, unused in memory order). Writes 1,228,800
// bytes at `bytes` (any alignment).
void renderColor(uint32_t frameNumber, const Viewpoint& view, void* bytes);
// 640 × 480 little-endian infrared words from the depth camera, so pixel for pixel the same
// surfaces as the depth image: a 10-bit level in bits 6–15 (the high byte an 8-bit grey),
// 0 where the depth has no value. Writes 614,400 bytes at `bytes` (any alignment).
void renderInfrared(uint32_t frameNumber, const Viewpoint& view, void* bytes);
// The skeleton slots (slot = player index - 1) and the frame-wide fields (floor plane,
// gravity), everything but the time stamp and the frame number.
void renderSkeletons(uint32_t frameNumber, const Viewpoint& view, runtime::SkeletonFrame& frame);

}  // namespace torvexa::simulator::scene

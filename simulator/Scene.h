// What the simulated sensor sees: a back wall at 3 m with a person-sized block (player 1) at
// 1.5 m sweeping left and right across it. Every image is a pure function of its frame
// number, so frames are deterministic and successive frames differ. Kept apart from the
// runtime so that a richer scene can replace it.
#pragma once

#include <cstdint>

#include "sensor/runtime/KinectRuntime.h"

namespace torvexa::simulator::scene {

// 640 × 480 depth words: millimetres in bits 3–15, player index in bits 0–2.
void renderDepth(uint32_t frameNumber, uint16_t* words);
// 640 × 480 colour words 0x00RRGGBB (B, G, R, unused in memory order).
void renderColor(uint32_t frameNumber, uint32_t* pixels);
// All six skeleton slots: slot 0 follows the block, the others are empty. The frame-wide
// fields are also written (floor plane, gravity), except time stamp and frame number.
void renderSkeletons(uint32_t frameNumber, runtime::SkeletonFrame& frame);

}  // namespace torvexa::simulator::scene

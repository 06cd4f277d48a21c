// The image and joint-table geometry that the frame conversions, the sensor context and the
// Java bridge share. The images are the runtime's 640 × 480 frames and the table has a row
// per joint of each of the runtime's skeleton slots, so the sizes come from its interface.
#pragma once

#include <cstdint>

#include "KinectRuntime.h"

namespace torvexa {

constexpr int32_t FRAME_WIDTH = runtime::RESOLUTION_640x480_WIDTH;
constexpr int32_t FRAME_HEIGHT = runtime::RESOLUTION_640x480_HEIGHT;
constexpr int32_t PIXEL_COUNT = FRAME_WIDTH * FRAME_HEIGHT;  // 307,200

constexpr int32_t SKELETON_COUNT = runtime::SKELETON_COUNT;
constexpr int32_t JOINT_COUNT = runtime::JOINT_COUNT;
constexpr int32_t JOINT_ROWS = JOINT_COUNT + 1;  // the joints, then the skeleton's position
constexpr int32_t JOINT_COLUMNS = 5;
constexpr int32_t JOINT_TABLE_SIZE = SKELETON_COUNT * JOINT_ROWS * JOINT_COLUMNS;  // 630

}  // namespace torvexa

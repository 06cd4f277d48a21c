// Sizes shared by the sensor context, the frame handlers and the Java bridge.
#pragma once

#include <cstdint>

namespace torvexa {

constexpr int32_t FRAME_WIDTH = 640;
constexpr int32_t FRAME_HEIGHT = 480;
constexpr int32_t PIXEL_COUNT = FRAME_WIDTH * FRAME_HEIGHT;  // 307,200

constexpr int32_t SKELETON_COUNT = 6;
constexpr int32_t JOINT_COUNT = 20;
constexpr int32_t JOINT_ROWS = JOINT_COUNT + 1;  // the joints, then the skeleton's position
constexpr int32_t JOINT_COLUMNS = 5;
constexpr int32_t JOINT_TABLE_SIZE = SKELETON_COUNT * JOINT_ROWS * JOINT_COLUMNS;  // 630

}  // namespace torvexa

// Projection of the runtime's skeleton records into the joint table: each joint onto a
// 320 × 240 grid, normalised by its size, with the joint's depth packed like a depth word.
// Pure functions: 32-bit float arithmetic in a fixed order, so every build gives the same
// bits.
#pragma once

#include <cstdint>

#include "Geometry.h"
#include "KinectRuntime.h"

namespace torvexa::frames {

constexpr int32_t PROJECTION_WIDTH = 320;
constexpr int32_t PROJECTION_HEIGHT = 240;
constexpr float PROJECTION_SCALE = 285.63f;  // grid cells per unit of x ÷ z and y ÷ z

// Grid column, grid row and packed depth ((z in mm × 8) mod 65536) of a point in skeleton
// space; all three 0 for a point that cannot be projected (z not above FLT_EPSILON, NaN
// included). Values beyond the int32 range saturate (NaN gives 0). Writes nothing unless all
// three outputs are given.
void projectToDepthImage(runtime::SkeletonPoint point, int32_t* column, int32_t* row,
                         uint16_t* packedDepth);

// All JOINT_TABLE_SIZE values of the joint table from one skeleton frame: for each of the six
// slots, rows 0-19 the joints (column 3 the joint's state, column 4 zero), row 20 the
// skeleton's position (column 3 its tracking state, column 4 its tracking id, unsigned).
void buildJointTable(const runtime::SkeletonFrame& frame, float* table);

}  // namespace torvexa::frames

#include "SkeletonProjection.h"

#include <cfloat>
#include <cstdint>

namespace torvexa::frames {

namespace {

// Truncation toward zero into int32, defined for every float: out-of-range values saturate
// and NaN gives 0 (a plain cast would be undefined behaviour for all of these).
int32_t truncateSaturating(float value) {
    if (value != value) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void writeRow(const runtime::SkeletonPoint& point, float code, float column4, float* row) {
    int32_t column = 0;
    int32_t gridRow = 0;
    uint16_t depth = 0;
    projectToDepthImage(point, &column, &gridRow, &depth);
    row[0] = static_cast<float>(column) / static_cast<float>(PROJECTION_WIDTH);
    row[1] = static_cast<float>(gridRow) / static_cast<float>(PROJECTION_HEIGHT);
    row[2] = static_cast<float>(depth);
    row[3] = code;
    row[4] = column4;
}

}  // namespace

void projectToDepthImage(runtime::SkeletonPoint point, int32_t* column, int32_t* row,
                         uint16_t* packedDepth) {
    if (column == nullptr || row == nullptr || packedDepth == nullptr) return;
    // Strictly above FLT_EPSILON; the comparison is false for NaN as well.
    if (!(point.z > FLT_EPSILON)) {
        *column = 0;
        *row = 0;
        *packedDepth = 0;
        return;
    }
    // Each step is rounded to float, in this order (the build keeps the compiler from fusing
    // or reordering them).
    const float u = ((point.x * PROJECTION_SCALE) / point.z + 160.0f) + 0.5f;
    const float v = (120.0f - (point.y * PROJECTION_SCALE) / point.z) + 0.5f;
    const float millimetres = point.z * 1000.0f;
    *column = truncateSaturating(u);
    *row = truncateSaturating(v);
    // The depth word's form: millimetres in the upper 13 bits, the player bits zero; what
    // does not fit is lost.
    *packedDepth =
        static_cast<uint16_t>(static_cast<uint32_t>(truncateSaturating(millimetres)) << 3);
}

void buildJointTable(const runtime::SkeletonFrame& frame, float* table) {
    for (int32_t slot = 0; slot < SKELETON_COUNT; ++slot) {
        const runtime::SkeletonRecord& skeleton = frame.skeletons[slot];
        float* rows = table + slot * JOINT_ROWS * JOINT_COLUMNS;
        // The codes pass through as numbers: the state signed, the id unsigned.
        writeRow(skeleton.position, static_cast<float>(skeleton.trackingState),
                 static_cast<float>(skeleton.trackingId), rows + JOINT_COUNT * JOINT_COLUMNS);
        for (int32_t joint = 0; joint < JOINT_COUNT; ++joint) {
            writeRow(skeleton.jointPositions[joint],
                     static_cast<float>(skeleton.jointStates[joint]), 0.0f,
                     rows + joint * JOINT_COLUMNS);
        }
    }
}

}  // namespace torvexa::frames

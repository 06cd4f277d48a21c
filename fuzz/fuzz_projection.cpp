// Skeleton records of any bits (NaN, infinities, denormals, huge and tiny values, any states
// and ids) through projectToDepthImage and buildJointTable, under UBSan's float-to-int
// overflow check.
//
// Input: the bytes of one SkeletonFrame, repeated to its 2,664 bytes when shorter.
//
// Checked, for all 126 points of the six slots: the projection gives the same result twice;
// a point with z not above FLT_EPSILON (NaN included) projects to zeros; the column and row
// are the truncations, saturated to int32 (NaN 0), of the projection computed here step by
// step, and the packed depth ((z in mm × 8) mod 65536) is a multiple of 8; a missing output
// leaves the others alone. Each row of the joint table is made of its point's projection and
// the state (and, in row 20, the tracking id as an unsigned number; 0 in joint rows), and a
// second table from the same frame has the same bits.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "SkeletonProjection.h"

namespace {

using namespace torvexa;
using namespace torvexa::frames;
using runtime::SkeletonFrame;
using runtime::SkeletonPoint;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Truncation toward zero, clamped to int32 in double arithmetic (every float converts to
// double exactly); NaN gives 0.
int32_t referenceTruncate(float value) {
    if (std::isnan(value)) return 0;
    const double whole = std::trunc(static_cast<double>(value));
    if (whole >= 2147483647.0) return INT32_MAX;
    if (whole <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(whole);
}

struct Projection {
    int32_t column;
    int32_t row;
    uint16_t depth;
};

// The projection, each step rounded to float in the library's order: x and y scaled by
// PROJECTION_SCALE and divided by z, moved to the grid's centre and by half a cell; z in
// millimetres, shifted into a depth word's upper 13 bits.
Projection referenceProjection(const SkeletonPoint& p) {
    if (!(p.z > FLT_EPSILON)) return {0, 0, 0};
    const float u = ((p.x * PROJECTION_SCALE) / p.z + 160.0f) + 0.5f;
    const float v = (120.0f - (p.y * PROJECTION_SCALE) / p.z) + 0.5f;
    const float millimetres = p.z * 1000.0f;
    const uint32_t depth = static_cast<uint32_t>(referenceTruncate(millimetres)) << 3;
    return {referenceTruncate(u), referenceTruncate(v), static_cast<uint16_t>(depth)};
}

void checkPoint(const SkeletonPoint& p, const float* row, float state, float column4, int slot,
                int index) {
    Projection first{-1, -1, 0xFFFF};
    Projection second{-2, -2, 0xFFFE};
    projectToDepthImage(p, &first.column, &first.row, &first.depth);
    projectToDepthImage(p, &second.column, &second.row, &second.depth);
    FUZZ_CHECK(
        first.column == second.column && first.row == second.row && first.depth == second.depth,
        "slot %d point %d: two projections differ", slot, index);
    if (!(p.z > FLT_EPSILON)) {
        FUZZ_CHECK(first.column == 0 && first.row == 0 && first.depth == 0,
                   "slot %d point %d: z %a projects to (%d, %d, %u), expected zeros", slot, index,
                   p.z, first.column, first.row, first.depth);
    }
    FUZZ_CHECK(first.depth % 8 == 0, "slot %d point %d: packed depth %u", slot, index, first.depth);
    const Projection expected = referenceProjection(p);
    FUZZ_CHECK(first.column == expected.column && first.row == expected.row &&
                   first.depth == expected.depth,
               "slot %d point %d (%a, %a, %a): projection (%d, %d, %u), expected (%d, %d, %u)",
               slot, index, p.x, p.y, p.z, first.column, first.row, first.depth, expected.column,
               expected.row, expected.depth);

    const float cells[5] = {static_cast<float>(first.column) / PROJECTION_WIDTH,
                            static_cast<float>(first.row) / PROJECTION_HEIGHT,
                            static_cast<float>(first.depth), state, column4};
    for (int c = 0; c < 5; ++c) {
        FUZZ_CHECK(sameBits(row[c], cells[c]), "slot %d row %d column %d: %a, expected %a", slot,
                   index, c, row[c], cells[c]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    unsigned char bytes[sizeof(SkeletonFrame)];
    for (size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = data[i % size];
    SkeletonFrame frame;
    std::memcpy(&frame, bytes, sizeof frame);

    float table[JOINT_TABLE_SIZE];
    float again[JOINT_TABLE_SIZE];
    std::memset(table, 0xA5, sizeof table);
    std::memset(again, 0x5A, sizeof again);
    buildJointTable(frame, table);
    buildJointTable(frame, again);
    FUZZ_CHECK(std::memcmp(table, again, sizeof table) == 0, "two tables of one frame differ");

    for (int slot = 0; slot < SKELETON_COUNT; ++slot) {
        const runtime::SkeletonRecord& skeleton = frame.skeletons[slot];
        const float* rows = table + slot * JOINT_ROWS * JOINT_COLUMNS;
        for (int joint = 0; joint < JOINT_COUNT; ++joint) {
            checkPoint(skeleton.jointPositions[joint], rows + joint * JOINT_COLUMNS,
                       static_cast<float>(skeleton.jointStates[joint]), 0.0f, slot, joint);
        }
        checkPoint(skeleton.position, rows + JOINT_COUNT * JOINT_COLUMNS,
                   static_cast<float>(skeleton.trackingState),
                   static_cast<float>(skeleton.trackingId), slot, JOINT_COUNT);
    }

    // With any output missing, nothing is written.
    const SkeletonPoint& point = frame.skeletons[0].position;
    for (int missing = 0; missing < 3; ++missing) {
        int32_t column = 0x11111111;
        int32_t row = 0x22222222;
        uint16_t depth = 0x3333;
        projectToDepthImage(point, missing == 0 ? nullptr : &column, missing == 1 ? nullptr : &row,
                            missing == 2 ? nullptr : &depth);
        FUZZ_CHECK(column == 0x11111111 && row == 0x22222222 && depth == 0x3333,
                   "output %d missing, the others were written", missing);
    }
    return 0;
}

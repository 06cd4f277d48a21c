// The skeleton projection and the joint table against values worked out by hand.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "SkeletonProjection.h"

namespace torvexa::frames {
namespace {

using runtime::SkeletonPoint;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// One joint and the three outputs expected for it. The pixel fields are signed 32-bit because
// results are not clamped to the image: they may be negative or saturate. depth is already reduced
// to 16 bits, so 9 m stands as 72000 - 65536 = 6464. what is printed with a failure to name the
// case.
struct ProjectionCase {
    const char* what;
    SkeletonPoint point;
    int32_t column;
    int32_t row;
    uint16_t depth;
};

// u = ((x·285.63)/z + 160) + 0.5 and v = (120 − (y·285.63)/z) + 0.5, both truncated toward
// zero; depth (trunc(z·1000)·8) mod 65536.
const ProjectionCase PROJECTION_CASES[] = {
    {"centre", {0, 0, 2.0f, 1}, 160, 120, 16000},
    {"u 231.908, v 84.796", {0.5f, 0.25f, 2.0f, 1}, 231, 84, 16000},
    // Fractions of 0.5 and more before the half is added: the half-pixel carries them up.
    {"u 88.5925 + 0.5 gives 89", {-0.25f, 0, 1.0f, 1}, 89, 120, 8000},
    {"v 48.5925 + 0.5 gives 49", {0, 0.25f, 1.0f, 1}, 160, 49, 8000},
    {"negative u truncates toward zero", {-1.2f, 0, 2.0f, 1}, -10, 120, 16000},
    {"u -0.31 gives 0", {-0.563f, 0, 1.0f, 1}, 0, 120, 8000},
    {"beyond the right edge, not clamped", {1.2f, 0, 2.0f, 1}, 331, 120, 16000},
    {"above the top edge", {0, 0.9f, 2.0f, 1}, 160, -8, 16000},
    {"1.5 m", {0, 0, 1.5f, 1}, 160, 120, 12000},
    {"9 m wraps: 72000 mod 65536", {0, 0, 9.0f, 1}, 160, 120, 6464},
    {"8.191 m is the last that fits", {0, 0, 8.191f, 1}, 160, 120, 65528},
    {"w is not read", {0, 0, 2.0f, NaN}, 160, 120, 16000},
    {"z = FLT_EPSILON", {1, 1, FLT_EPSILON, 1}, 0, 0, 0},
    {"z = 0", {1, 1, 0.0f, 1}, 0, 0, 0},
    {"negative z", {1, 1, -2.0f, 1}, 0, 0, 0},
    {"z NaN", {1, 1, NaN, 1}, 0, 0, 0},
    {"z -inf", {1, 1, -INF, 1}, 0, 0, 0},
    {"z just above FLT_EPSILON projects", {0, 0, 2 * FLT_EPSILON, 1}, 160, 120, 0},
    {"u above int32 saturates", {10.0f, 0, 2 * FLT_EPSILON, 1}, INT32_MAX, 120, 0},
    {"u below int32 saturates", {-10.0f, 0, 2 * FLT_EPSILON, 1}, INT32_MIN, 120, 0},
    // 7518410 × 285.63 = 2147483520 in float, + 160 rounds to 2^31: the first value that
    // does not fit saturates too.
    {"u exactly 2^31 saturates", {7518410.0f, 0, 1.0f, 1}, INT32_MAX, 120, 8000},
    {"v saturates", {0, -10.0f, 2 * FLT_EPSILON, 1}, 160, INT32_MAX, 0},
    {"x NaN gives column 0", {NaN, 0, 1.0f, 1}, 0, 120, 8000},
    {"x inf saturates", {INF, 0, 1.0f, 1}, INT32_MAX, 120, 8000},
    {"huge z: depth saturates, then wraps", {0, 0, 1e30f, 1}, 160, 120, 0xFFF8},
    {"z inf", {0, 0, INF, 1}, 160, 120, 0xFFF8},
};

TEST(ProjectToDepthImage, HandWorkedCases) {
    for (const auto& c : PROJECTION_CASES) {
        SCOPED_TRACE(c.what);
        // No case expects -7 or a depth of 7, so an output left unwritten fails. This matters for
        // the points that cannot be projected, where zeros must be stored.
        int32_t column = -7, row = -7;
        uint16_t depth = 7;
        projectToDepthImage(c.point, &column, &row, &depth);
        EXPECT_EQ(c.column, column);
        EXPECT_EQ(c.row, row);
        EXPECT_EQ(c.depth, depth);
    }
}

TEST(ProjectToDepthImage, WritesNothingWithoutAllThreeOutputs) {
    int32_t column = -7, row = -7;
    uint16_t depth = 7;
    // The point would give 160, 120 and 16000, so writing even one output before all three
    // pointers have been checked changes a marker value.
    projectToDepthImage({0, 0, 2.0f, 1}, &column, &row, nullptr);
    projectToDepthImage({0, 0, 2.0f, 1}, nullptr, &row, &depth);
    projectToDepthImage({0, 0, 2.0f, 1}, &column, nullptr, &depth);
    EXPECT_EQ(-7, column);
    EXPECT_EQ(-7, row);
    EXPECT_EQ(7, depth);
}

runtime::SkeletonFrame emptyFrame() {
    runtime::SkeletonFrame frame;
    // The local struct starts with indeterminate values. Clearing it gives untouched slots z = 0
    // and zero codes, which the last check of LayoutAndCodes depends on.
    std::memset(&frame, 0, sizeof frame);
    return frame;
}

// Row 20 of slot 1 starts at float (21 + 20)·5 = 205. Nothing is range-checked: slot must be 0 to
// 5 and row 0 to 20.
const float* rowOf(const float* table, int slot, int row) { return table + (slot * 21 + row) * 5; }

// Slot order, row order, row 20 from position, the codes as numbers (the state signed, the id
// unsigned), column 4 of joint rows zero; untracked slots are projected like the others.
TEST(BuildJointTable, LayoutAndCodes) {
    runtime::SkeletonFrame frame = emptyFrame();
    runtime::SkeletonRecord& tracked = frame.skeletons[1];
    tracked.trackingState = 2;
    // The largest 32-bit id. Its nearest float is 4294967296, while a signed reading would give
    // -1.
    tracked.trackingId = 4294967295u;
    tracked.position = {0, 0, 2.0f, 1};
    for (int j = 0; j < 20; ++j) {
        tracked.jointPositions[j] = {0, 0, 1.0f + 0.5f * j, 1};  // depth tells the row apart
        tracked.jointStates[j] = j % 3;
    }
    tracked.jointStates[7] = -1;
    runtime::SkeletonRecord& positionOnly = frame.skeletons[4];
    positionOnly.trackingState = 1;
    // 2^31 is exact as a float, and a signed reading would turn it negative.
    positionOnly.trackingId = 2147483648u;
    positionOnly.position = {-1.2f, 0.9f, 2.0f, 1};
    // The position stays zero, so this slot shows that state and id are written even when the
    // point cannot be projected.
    frame.skeletons[5].trackingState = -1;
    frame.skeletons[5].trackingId = 16777217u;  // above 2^24: the nearest float

    float table[JOINT_TABLE_SIZE];
    // A value the function skips stays 99 and fails the comparison with zero.
    std::fill_n(table, JOINT_TABLE_SIZE, 99.0f);
    buildJointTable(frame, table);

    // Column and row are stored as fractions of the image: 160/320 and 120/240 both give 0.5.
    const float expectedPosition[5] = {0.5f, 0.5f, 16000.0f, 2.0f, 4294967296.0f};
    EXPECT_TRUE(std::equal(expectedPosition, expectedPosition + 5, rowOf(table, 1, 20)));
    for (int j = 0; j < 20; ++j) {
        const float* row = rowOf(table, 1, j);
        EXPECT_EQ(0.5f, row[0]) << j;
        EXPECT_EQ(0.5f, row[1]) << j;
        // The depth wraps from j = 15 on: 8500·8 = 68000 becomes 2464. The twenty values still
        // differ, so swapped rows are caught.
        EXPECT_EQ(static_cast<float>((1000 + 500 * j) * 8 % 65536), row[2]) << j;
        EXPECT_EQ(j == 7 ? -1.0f : static_cast<float>(j % 3), row[3]) << j;
        EXPECT_EQ(0.0f, row[4]) << j;
    }
    const float expectedPositionOnly[5] = {-10.0f / 320.0f, -8.0f / 240.0f, 16000.0f, 1.0f,
                                           2147483648.0f};
    EXPECT_TRUE(std::equal(expectedPositionOnly, expectedPositionOnly + 5, rowOf(table, 4, 20)));
    EXPECT_EQ(-1.0f, rowOf(table, 5, 20)[3]);
    // 16777217 lies halfway between two floats, and the tie goes to the even one, 16777216.
    EXPECT_EQ(16777216.0f, rowOf(table, 5, 20)[4]);
    // An all-zero record gives 21 rows of zeros: z = 0 cannot be projected.
    for (int slot : {0, 2, 3}) {
        for (int r = 0; r < 21; ++r) {
            const float* row = rowOf(table, slot, r);
            EXPECT_TRUE(std::all_of(row, row + 5, [](float v) { return v == 0.0f; }))
                << slot << "/" << r;
        }
    }
}

}  // namespace
}  // namespace torvexa::frames

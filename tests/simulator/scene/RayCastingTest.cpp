// The people's rays (PeopleRays) against the obvious way of casting them: every pixel of the
// frame tried against every capsule in turn, the nearest hit kept. The caster tries each
// capsule only within its silhouette, the nearest capsules first, and skips a capsule where
// something nearer is already met; it must keep exactly the same hit at every pixel. And each
// capsule's silhouette is its exact outline: it holds every pixel whose ray meets the capsule,
// and little more.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "People.h"
#include "RayCasting.h"

namespace torvexa::simulator::scene {
namespace {

// A crowd as a camera tilted by `tiltDegrees` sees it, everyone `nearer` metres nearer.
Crowd crowdSeen(uint32_t frame, double tiltDegrees, float nearer) {
    Crowd crowd;
    people::crowdAt(frame, crowd);
    const Pose pose(tiltDegrees);
    for (int k = 0; k < crowd.capsuleCount; ++k) {
        for (Vec3* end : {&crowd.capsules[k].a, &crowd.capsules[k].b}) {
            end->z -= nearer;
            *end = pose.toCamera(*end);
        }
    }
    return crowd;
}

// The hit of pixel (u, v): the room, then every capsule in turn, a nearer hit replacing it.
Hit obviousHit(const Crowd& crowd, const Vec3& origin, const RoomRays& room, int32_t u, int32_t v) {
    const double x = columnSlope(u), y = rowSlope(v);
    Hit best = room.hit(u, room.rowTerm(y));
    for (int k = 0; k < crowd.capsuleCount; ++k) {
        const double t = hitCapsule(targetOf(crowd.capsules[k], origin), x, y, x * x + y * y + 1.0);
        if (t > 0 && origin.z + t < best.z) best = {origin.z + t, static_cast<uint8_t>(k), false};
    }
    return best;
}

struct View {
    uint32_t frame;
    double tiltDegrees;
    float nearer;  // 1.6 m brings the nearest person within a metre, some limbs much nearer
};

// Frames across the people's cycles, level, tilted both ways and with everyone near.
const View VIEWS[] = {{0, 0, 0},      {97, 0, 0},    {1234, 0, 0},   {333, 11.5, 0},
                      {2500, -27, 0}, {45, 0, 1.2f}, {610, 0, 1.6f}, {1800, -9, 1.5f}};

TEST(PeopleRays, KeepTheHitOfTryingEveryCapsuleAtEveryPixel) {
    for (const View& view : VIEWS) {
        const Crowd crowd = crowdSeen(view.frame, view.tiltDegrees, view.nearer);
        const Pose pose(view.tiltDegrees);
        for (const Vec3& origin : {DEPTH_CAMERA, COLOR_CAMERA}) {
            SCOPED_TRACE(::testing::Message()
                         << "frame " << view.frame << ", tilt " << view.tiltDegrees << ", nearer "
                         << view.nearer << ", camera at x " << origin.x);
            const RoomRays room(origin, pose);
            const PeopleRays rays(crowd, origin, room);
            int people = 0;
            for (int32_t v = 0; v < FRAME_HEIGHT; ++v) {
                Hit hits[FRAME_WIDTH];
                int32_t u0, u1;
                if (v % 2 != 0) continue;  // every other row is enough, and twice as fast
                rays.castRow(v, u0, u1, hits);
                for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
                    const Hit expected = obviousHit(crowd, origin, room, u, v);
                    if (u < u0 || u > u1) {
                        ASSERT_EQ(NO_CAPSULE, expected.capsule) << u << "," << v;
                        continue;
                    }
                    ASSERT_EQ(expected.capsule, hits[u].capsule) << u << "," << v;
                    ASSERT_EQ(expected.z, hits[u].z) << u << "," << v;
                    ASSERT_EQ(expected.floor, hits[u].floor) << u << "," << v;
                    people += expected.capsule != NO_CAPSULE;
                }
            }
            EXPECT_GT(people, 5000);  // the people are in view
        }
    }
}

TEST(Silhouette, HoldsEveryPixelItsCapsuleCoversAndAtMostAPixelMoreEachSide) {
    int exact = 0, rows = 0;
    for (const View& view : VIEWS) {
        const Crowd crowd = crowdSeen(view.frame, view.tiltDegrees, view.nearer);
        for (int k = 0; k < crowd.capsuleCount; ++k) {
            const Capsule& capsule = crowd.capsules[k];
            const Silhouette silhouette = silhouetteOf(capsule, DEPTH_CAMERA);
            if (!silhouette.exact) continue;
            ++exact;
            const Target target = targetOf(capsule, DEPTH_CAMERA);
            for (int32_t v = 0; v < FRAME_HEIGHT; v += 3) {
                const double y = rowSlope(v);
                double lo, hi;
                const bool any = silhouette.rowSlopes(y, lo, hi);
                // The row's pixels whose rays meet the capsule: a tenth of a pixel apart over
                // twenty pixels around the silhouette (which may reach far past the image's
                // edges), a pixel apart over the image and well around it where there is none.
                const double from = PRINCIPAL_X + lo * FOCAL_LENGTH_PX;
                const double to = PRINCIPAL_X + hi * FOCAL_LENGTH_PX;
                const double step = any ? 0.1 : 1.0;
                const double start = any ? from - 20 : -1000.0;
                const double end = any ? to + 20 : FRAME_WIDTH + 1000.0;
                double first = 1e9, last = -1e9;
                for (double column = start; column <= end; column += step) {
                    const double x = (column - PRINCIPAL_X) / FOCAL_LENGTH_PX;
                    if (hitCapsule(target, x, y, x * x + y * y + 1.0) <= 0) continue;
                    first = std::fmin(first, column);
                    last = std::fmax(last, column);
                }
                if (first > last) {
                    // Nothing met: at most a sliver where the outline grazes the row.
                    if (any) {
                        EXPECT_LT((hi - lo) * FOCAL_LENGTH_PX, 1.0) << k << "," << v;
                    }
                    continue;
                }
                ++rows;
                ASSERT_TRUE(any) << k << "," << v;
                EXPECT_LE(from, first + 0.01) << k << "," << v;
                EXPECT_GE(to, last - 0.01) << k << "," << v;
                EXPECT_GT(from, first - 0.2) << k << "," << v;
                EXPECT_LT(to, last + 0.2) << k << "," << v;
            }
        }
    }
    EXPECT_GT(exact, 300);
    EXPECT_GT(rows, 10000);
}

}  // namespace
}  // namespace torvexa::simulator::scene

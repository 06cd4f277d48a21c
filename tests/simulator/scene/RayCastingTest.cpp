// The people's rays (PeopleRays) against the obvious way of casting them: every pixel of the
// frame tried against every capsule in turn, the nearest hit kept. The caster tries each
// capsule only within its silhouette, the nearest capsules first, and skips a capsule where
// something nearer is already met; it must keep exactly the same hit at every pixel. And each
// capsule's silhouette is its exact outline: it holds every pixel whose ray meets the capsule,
// and little more. Then the people's colours: their light worked out four pixels at a time
// must give the words of surfaceColor, pixel by pixel, as one at a time does; so must the
// floor's in their shadows; and the noise.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "People.h"
#include "RayCasting.h"
#include "Surfaces.h"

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
        for (const auto& [origin, lanes] : {std::pair{DEPTH_CAMERA, PeopleRays::Lanes::widest},
                                            std::pair{COLOR_CAMERA, PeopleRays::Lanes::widest},
                                            std::pair{DEPTH_CAMERA, PeopleRays::Lanes::one},
                                            std::pair{COLOR_CAMERA, PeopleRays::Lanes::one}}) {
            SCOPED_TRACE(::testing::Message()
                         << "frame " << view.frame << ", tilt " << view.tiltDegrees << ", nearer "
                         << view.nearer << ", camera at x " << origin.x << ", "
                         << (lanes == PeopleRays::Lanes::one ? "one ray" : "widest")
                         << " at a time");
            const RoomRays room(origin, pose);
            const PeopleRays rays(crowd, origin, room, lanes);
            int people = 0;
            for (int32_t v = 0; v < FRAME_HEIGHT; ++v) {
                Hit hits[FRAME_WIDTH];
                RowRuns covered;
                if (v % 2 != 0) continue;  // every other row is enough, and twice as fast
                rays.castRow(v, covered, hits);
                bool inRun[FRAME_WIDTH] = {};
                for (int r = 0; r < covered.count; ++r) {
                    const RowRuns::Run& run = covered.runs[r];
                    ASSERT_LE(run.u0, run.u1) << v;
                    ASSERT_TRUE(run.u0 >= 0 && run.u1 < FRAME_WIDTH) << v;
                    if (r > 0) {
                        ASSERT_GT(run.u0, covered.runs[r - 1].u1 + 1) << v;  // apart
                    }
                    for (int32_t u = run.u0; u <= run.u1; ++u)
                        inRun[u] = true;
                }
                for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
                    const Hit expected = obviousHit(crowd, origin, room, u, v);
                    if (!inRun[u]) {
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

// The AVX2 rays against hitCapsule itself, to the bit, for capsules of every kind (spheres,
// short and long bones, bones pointing at the camera, cameras inside a capsule) and rays that
// graze them, each pixel alone in a row of the room so that every time it finds shows.
TEST(CapsuleRaysAvx2, FindTheTimesOfHitCapsuleToTheBit) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this CPU";
    std::mt19937 random(20261225);
    std::uniform_real_distribution<float> across(-1.2f, 1.2f), deep(-0.3f, 4.0f),
        radius(0.01f, 0.4f), shift(-0.05f, 0.05f);
    const double* slopes = columnSlopes();
    int hitCount = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        Capsule capsule{};
        capsule.a = {across(random), across(random), deep(random)};
        switch (trial % 4) {
            case 0:
                capsule.b = capsule.a;
                break;  // a sphere
            case 1:     // along the ray towards the camera, nearly
                capsule.b = {capsule.a.x * 0.8f + shift(random), capsule.a.y * 0.8f,
                             capsule.a.z * 0.8f};
                break;
            default:
                capsule.b = {across(random), across(random), deep(random)};
                break;
        }
        capsule.radius = radius(random);
        const Vec3 origin = trial % 2 == 0 ? DEPTH_CAMERA : COLOR_CAMERA;
        const Target target = targetOf(capsule, origin);
        const int32_t v = static_cast<int32_t>(random() % FRAME_HEIGHT);
        const double y = rowSlope(v);
        Hit hits[FRAME_WIDTH];
        for (Hit& hit : hits)
            hit = {1e300, NO_CAPSULE, false};
        const int32_t u0 = static_cast<int32_t>(random() % 8), u1 = FRAME_WIDTH - 1 - u0 / 2;
        castSpanAvx2(target, origin.z, -1e300, 3, slopes, u0, u1, y, y * y, hits);
        for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
            const double x = slopes[u];
            const double t = hitCapsule(target, x, y, x * x + y * y + 1.0);
            const bool met = u >= u0 && u <= u1 && t > 0;
            ASSERT_EQ(met ? 3 : NO_CAPSULE, hits[u].capsule) << "trial " << trial << ", " << u;
            ASSERT_EQ(met ? origin.z + t : 1e300, hits[u].z) << "trial " << trial << ", " << u;
            hitCount += met;
        }
    }
    EXPECT_GT(hitCount, 100000);
}

TEST(PeopleColours, AreTheSurfaceColoursOfTheirHitsWithTheirLightFourAtATimeOrOne) {
    for (const View& view : VIEWS) {
        SCOPED_TRACE(::testing::Message() << "frame " << view.frame << ", tilt " << view.tiltDegrees
                                          << ", nearer " << view.nearer);
        // The rays in the camera's frame, the colours in the room's.
        const Crowd crowd = crowdSeen(view.frame, view.tiltDegrees, view.nearer);
        const Crowd inRoom = crowdSeen(view.frame, 0, view.nearer);
        Bone bones[people::MAXIMUM_CAPSULES];
        bonesOf(inRoom, bones);
        const Pose pose(view.tiltDegrees);
        const RoomRays room(COLOR_CAMERA, pose);
        const PeopleRays rays(crowd, COLOR_CAMERA, room);
        int people = 0;
        for (int32_t v = 0; v < FRAME_HEIGHT; v += 3) {
            const double y = rowSlope(v);
            Hit hits[FRAME_WIDTH];
            int32_t noise[FRAME_WIDTH];
            RowRuns covered;
            rays.castRow(v, covered, hits);
            noiseOfRow(v, view.frame, noise);
            uint32_t wide[FRAME_WIDTH] = {}, one[FRAME_WIDTH] = {};
            shadePeople(bones, hits, covered, v, y, inRoom, pose, noise, wide, true);
            shadePeople(bones, hits, covered, v, y, inRoom, pose, noise, one, false);
            bool inRun[FRAME_WIDTH] = {};
            for (int r = 0; r < covered.count; ++r) {
                for (int32_t u = covered.runs[r].u0; u <= covered.runs[r].u1; ++u)
                    inRun[u] = true;
            }
            for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
                const bool person = inRun[u] && hits[u].capsule != NO_CAPSULE;
                const uint32_t expected =
                    person ? noisyWord(surfaceColor(hits[u], u, v, y, inRoom, pose), noise[u]) : 0;
                ASSERT_EQ(expected, one[u]) << u << "," << v;
                ASSERT_EQ(expected, wide[u]) << u << "," << v;
                people += person;
            }
        }
        EXPECT_GT(people, 3000);  // the people are in view
    }
}

TEST(FloorColours, InThePeoplesShadowsAreTheSurfaceColoursFourAtATimeOrOne) {
    int floor = 0, shadowed = 0;
    for (const View& view : VIEWS) {
        SCOPED_TRACE(::testing::Message() << "frame " << view.frame << ", tilt " << view.tiltDegrees
                                          << ", nearer " << view.nearer);
        // The people in the room's frame, their hips with them.
        Crowd inRoom;
        people::crowdAt(view.frame, inRoom);
        for (int p = 0; p < inRoom.count; ++p)
            inRoom.people[p].joints[0].z -= view.nearer;
        const Pose pose(view.tiltDegrees);
        const RoomRays room(COLOR_CAMERA, pose);
        const uint8_t everyone = static_cast<uint8_t>((1u << inRoom.count) - 1);
        for (int32_t v = 0; v < FRAME_HEIGHT; v += 3) {
            const double y = rowSlope(v), row = room.rowTerm(y);
            int32_t noise[FRAME_WIDTH];
            noiseOfRow(v, view.frame, noise);
            double shades[FRAME_WIDTH];
            uint8_t all[FRAME_WIDTH], some[FRAME_WIDTH];
            for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
                const Hit hit = room.hit(u, row);
                shades[u] = hit.floor ? floorShade(hit, u, y, pose) : 0;
                all[u] = everyone;
                some[u] = static_cast<uint8_t>((u * 5 + v) % (everyone + 1));  // every mix of them
            }
            // Everyone's shadow: the surface colours. Some of them: one at a time or four.
            uint32_t wide[FRAME_WIDTH] = {}, one[FRAME_WIDTH] = {};
            shadeFloor(room, v, y, shades, all, 0, FRAME_WIDTH - 1, inRoom, pose, noise, wide,
                       true);
            shadeFloor(room, v, y, shades, all, 0, FRAME_WIDTH - 1, inRoom, pose, noise, one,
                       false);
            uint32_t someWide[FRAME_WIDTH] = {}, someOne[FRAME_WIDTH] = {};
            shadeFloor(room, v, y, shades, some, 3, FRAME_WIDTH - 2, inRoom, pose, noise, someWide,
                       true);
            shadeFloor(room, v, y, shades, some, 3, FRAME_WIDTH - 2, inRoom, pose, noise, someOne,
                       false);
            const Crowd empty{};
            for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
                const Hit hit = room.hit(u, row);
                const uint32_t expected =
                    hit.floor ? noisyWord(surfaceColor(hit, u, v, y, inRoom, pose), noise[u]) : 0;
                ASSERT_EQ(expected, one[u]) << u << "," << v;
                ASSERT_EQ(expected, wide[u]) << u << "," << v;
                ASSERT_EQ(someOne[u], someWide[u]) << u << "," << v;
                const bool within = u >= 3 && u <= FRAME_WIDTH - 2 && some[u] != 0;
                ASSERT_EQ(hit.floor && within, someOne[u] != 0) << u << "," << v;
                floor += hit.floor;
                shadowed +=
                    hit.floor &&
                    expected != noisyWord(surfaceColor(hit, u, v, y, empty, pose), noise[u]);
            }
        }
    }
    // Tilted up or with everyone near, the camera sees little floor or none of the shadows.
    EXPECT_GT(floor, 50000);
    EXPECT_GT(shadowed, 3000);
}

TEST(DepthWords, AreTheMillimetresRoundedWithThePlayerAndNoneOutOfRange) {
    Crowd crowd;
    people::crowdAt(0, crowd);
    const uint32_t player = crowd.people[crowd.capsules[0].person].player;
    ASSERT_GT(player, 0u);
    const struct {
        double z;
        int32_t u;
        bool person;
        uint16_t word;
    } cases[] = {
        {1.2344, 100, false, 1234 << 3},  // rounded down
        {1.2346, 100, false, 1235 << 3},  // rounded up
        {2.0, 639, true, static_cast<uint16_t>(2000 << 3 | player)},
        {2.0, NO_READING_COLUMNS - 1, true, 0},              // the left edge reads nothing
        {2.0, NO_READING_COLUMNS, false, 2000 << 3},         // the first column that reads
        {8.1914, 320, false, 8191 << 3},                     // the farthest word
        {8.1916, 320, true, static_cast<uint16_t>(player)},  // beyond 13 bits: no millimetres
        {8.5, 320, false, 0},
        {FAR_AWAY, 320, false, 0},
        {0.0004, 320, false, 0},
    };
    for (const auto& c : cases) {
        const Hit hit{c.z, c.person ? uint8_t{0} : NO_CAPSULE, false};
        EXPECT_EQ(c.word, depthWord(hit, c.u, crowd)) << c.z << " at column " << c.u;
    }
}

// The noise of a pixel worked out as its definition says, one pixel at a time: the pixel's,
// the row's and the frame's numbers mixed, then 0 to 8 shifted to -4 to 4.
int32_t noiseAt(uint32_t u, uint32_t v, uint32_t frame) {
    uint32_t h =
        u * 0x9E3779B1u ^ (v + 0x7F4A7C15u) * 0x85EBCA77u ^ (frame + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<int32_t>(h % 9) - 4;
}

TEST(Noise, OfEveryPixelEightOrFourAtATimeIsItsOwn) {
    int counts[9] = {};
    for (const uint32_t frame : {0u, 1u, 97u, 3599u, 100000u, 0xFFFFFFFFu}) {
        for (int32_t v = 0; v < FRAME_HEIGHT; v += 7) {
            int32_t wide[FRAME_WIDTH], narrow[FRAME_WIDTH];
            noiseOfRow(v, frame, wide, true);
            noiseOfRow(v, frame, narrow, false);
            for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
                const int32_t expected =
                    noiseAt(static_cast<uint32_t>(u), static_cast<uint32_t>(v), frame);
                ASSERT_EQ(expected, wide[u]) << frame << ": " << u << "," << v;
                ASSERT_EQ(expected, narrow[u]) << frame << ": " << u << "," << v;
                ++counts[expected + 4];
            }
        }
    }
    for (const int count : counts)
        EXPECT_GT(count, 4000);  // every value comes up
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

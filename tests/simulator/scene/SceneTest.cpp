// The simulated room, as simulatorRenderFrame renders it: people in front of a wall and on a
// floor in depth, told apart by colour, and skeletons that lie on their people's pixels.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "SimulatorFixture.h"

namespace torvexa::simulator::testing {
namespace {

using runtime::SkeletonFrame;
using runtime::SkeletonPoint;
using runtime::SkeletonRecord;

constexpr int NO_READING_COLUMNS = 8;

// Frames spread over the scene's two-minute cycle (3,600 frames), past it, and at its ends.
constexpr uint32_t SAMPLE_FRAMES[] = {1,    2,    31,   99,   180,  333,  450,   721,
                                      1000, 1801, 2222, 3599, 3600, 3601, 100000};

class SceneTest : public SimulatorTest {
protected:
    void SetUp() override { configure(""); }
};

uint32_t millimetres(uint16_t word) { return word >> 3; }
uint32_t player(uint16_t word) { return word & 7u; }

TEST_F(SceneTest, PeopleStandBetweenTheSensorAndTheWallOnAFloor) {
    for (const uint32_t frame : {1u, 200u, 1000u, 2500u}) {
        SCOPED_TRACE(frame);
        const std::vector<uint16_t> depth = renderedDepth(frame);
        ASSERT_EQ(static_cast<size_t>(PIXELS), depth.size());
        int count[8] = {};
        uint32_t nearestPlayer = 100000, farthestPlayer = 0, nearestHighWall = 100000;
        double rowSum[HEIGHT] = {};
        int rowCount[HEIGHT] = {};
        for (int i = 0; i < PIXELS; ++i) {
            const int x = i % WIDTH, y = i / WIDTH;
            const uint16_t word = depth[i];
            if (x < NO_READING_COLUMNS) {
                ASSERT_EQ(0u, word) << x << "," << y;  // the sensor's blind edge
                continue;
            }
            ++count[player(word)];
            if (player(word) != 0) {
                nearestPlayer = std::min(nearestPlayer, millimetres(word));
                farthestPlayer = std::max(farthestPlayer, millimetres(word));
            } else {
                rowSum[y] += millimetres(word);
                ++rowCount[y];
                if (y < 200) nearestHighWall = std::min(nearestHighWall, millimetres(word));
            }
        }
        EXPECT_GT(count[1], 5000);
        EXPECT_GT(count[2], 5000);
        for (int p = 4; p < 8; ++p)
            EXPECT_EQ(0, count[p]) << p;
        EXPECT_GE(nearestPlayer, 1500u);
        EXPECT_LE(farthestPlayer, 3500u);
        // Above the floor the background is the wall, 3.5 to 4 m away and behind everyone.
        EXPECT_GE(nearestHighWall, 3500u);
        EXPECT_GT(nearestHighWall, farthestPlayer);
        EXPECT_LE(rowSum[100] / rowCount[100], 4000.0);
        // The floor comes nearer towards the bottom rows.
        const double wall = rowSum[100] / rowCount[100];
        double previous = wall;
        for (const int row : {390, 420, 450, 479}) {
            ASSERT_GT(rowCount[row], 0) << row;
            const double mean = rowSum[row] / rowCount[row];
            EXPECT_LT(mean, previous) << row;
            previous = mean;
        }
        EXPECT_LT(previous, wall - 1000);
    }
}

// Mean colour, from the colour frame at the mapped position, of the depth pixels of a player.
struct MeanColor {
    double r = 0, g = 0, b = 0;
    int count = 0;
    double distanceTo(const MeanColor& other) const {
        return std::fabs(r - other.r) + std::fabs(g - other.g) + std::fabs(b - other.b);
    }
};

TEST_F(SceneTest, ColourShowsThePeopleApartFromTheRoomAndIsTextured) {
    Started s = start(0);
    ASSERT_NE(nullptr, s.sensor);
    for (const uint32_t frame : {1u, 1500u}) {
        SCOPED_TRACE(frame);
        std::vector<uint16_t> depth = renderedDepth(frame);
        const std::vector<uint32_t> color = renderedColor(frame);
        ASSERT_EQ(static_cast<size_t>(PIXELS), color.size());
        std::vector<int32_t> mapped(2 * PIXELS);
        ASSERT_EQ(OK, s.sensor->mapDepthToColorCoordinates(2, 2, PIXELS, depth.data(), 2 * PIXELS,
                                                           mapped.data()));
        MeanColor means[3];
        for (int i = 0; i < PIXELS; ++i) {
            const int32_t x = mapped[2 * i], y = mapped[2 * i + 1];
            if (depth[i] == 0 || x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) continue;
            const uint32_t p = player(depth[i]);
            if (p > 2) continue;
            const uint32_t word = color[y * WIDTH + x];
            means[p].r += word >> 16 & 0xFF;
            means[p].g += word >> 8 & 0xFF;
            means[p].b += word & 0xFF;
            ++means[p].count;
        }
        for (MeanColor& mean : means) {
            ASSERT_GT(mean.count, 1000);
            mean.r /= mean.count;
            mean.g /= mean.count;
            mean.b /= mean.count;
        }
        // Summed over R, G and B: clearly different clothes, and both unlike the room.
        EXPECT_GT(means[1].distanceTo(means[2]), 60);
        EXPECT_GT(means[1].distanceTo(means[0]), 60);
        EXPECT_GT(means[2].distanceTo(means[0]), 60);

        std::set<uint32_t> distinct(color.begin(), color.end());
        EXPECT_GT(distinct.size(), 2000u);
        EXPECT_TRUE(
            std::all_of(color.begin(), color.end(), [](uint32_t w) { return w >> 24 == 0; }));
    }
}

// Every joint the runtime reports as tracked is drawn by the library on a pixel well inside
// its person's silhouette (the person of slot s has player index s + 1) in the depth frame
// of the same number: the 7 × 7 pixels around it all belong to that person.
TEST_F(SceneTest, EveryTrackedJointLiesInsideItsPersonsSilhouette) {
    constexpr int MARGIN = 3;
    for (const uint32_t frame : SAMPLE_FRAMES) {
        SCOPED_TRACE(frame);
        const std::vector<uint16_t> depth = renderedDepth(frame);
        const SkeletonFrame skeletons = renderedSkeletons(frame);
        ASSERT_EQ(static_cast<size_t>(PIXELS), depth.size());
        int tracked = 0;
        for (int slot = 0; slot < 6; ++slot) {
            const SkeletonRecord& record = skeletons.skeletons[slot];
            if (record.trackingState != 2) continue;
            ++tracked;
            for (int joint = 0; joint < 20; ++joint) {
                if (record.jointStates[joint] != 2) continue;
                const Pixel at = libraryPixel(record.jointPositions[joint]);
                SCOPED_TRACE(::testing::Message() << "slot " << slot << " joint " << joint << " at "
                                                  << at.x << "," << at.y);
                ASSERT_GE(at.x - MARGIN, 0);
                ASSERT_LT(at.x + MARGIN, WIDTH);
                ASSERT_GE(at.y - MARGIN, 0);
                ASSERT_LT(at.y + MARGIN, HEIGHT);
                for (int dy = -MARGIN; dy <= MARGIN; ++dy) {
                    for (int dx = -MARGIN; dx <= MARGIN; ++dx) {
                        ASSERT_EQ(static_cast<uint32_t>(slot + 1),
                                  player(depth[(at.y + dy) * WIDTH + at.x + dx]))
                            << dx << "," << dy;
                    }
                }
            }
        }
        EXPECT_EQ(2, tracked);
    }
}

TEST_F(SceneTest, EachPersonKeepsTrackingIdAndSlotAndIsReportedAsTheRuntimeDoes) {
    const SkeletonRecord empty{};
    uint32_t ids[3] = {};
    int positionOnly = 0, absent = 0;
    for (uint32_t frame = 1; frame <= 3600; frame += 13) {
        SCOPED_TRACE(frame);
        const SkeletonFrame skeletons = renderedSkeletons(frame);
        EXPECT_EQ(frame, skeletons.frameNumber);
        for (int slot = 0; slot < 2; ++slot) {
            const SkeletonRecord& record = skeletons.skeletons[slot];
            ASSERT_EQ(2, record.trackingState);
            ASSERT_NE(0u, record.trackingId);
            if (ids[slot] == 0) ids[slot] = record.trackingId;
            EXPECT_EQ(ids[slot], record.trackingId);
            // The position is near the hip centre.
            const SkeletonPoint& hip = record.jointPositions[0];
            EXPECT_LT(std::fabs(record.position.x - hip.x) + std::fabs(record.position.y - hip.y) +
                          std::fabs(record.position.z - hip.z),
                      0.1f);
            EXPECT_GT(record.jointPositions[3].y, hip.y + 0.4f);  // head well above the hips
            for (int joint = 0; joint < 20; ++joint) {
                EXPECT_EQ(1.0f, record.jointPositions[joint].w);
                EXPECT_GE(record.jointPositions[joint].z, 1.8f);
                EXPECT_LE(record.jointPositions[joint].z, 3.1f);
            }
        }
        // The third person walks behind the others and out of view: reported by position
        // only while in view, and the slot is empty otherwise.
        SkeletonRecord third = skeletons.skeletons[2];
        if (third.trackingState == 1) {
            ++positionOnly;
            ASSERT_NE(0u, third.trackingId);
            if (ids[2] == 0) ids[2] = third.trackingId;
            EXPECT_EQ(ids[2], third.trackingId);
            EXPECT_GT(third.position.z, 3.0f);
            third.trackingId = 0;
            third.trackingState = 0;
            third.position = {};
        } else {
            ++absent;
        }
        EXPECT_EQ(0, std::memcmp(&empty, &third, sizeof empty));  // nothing but the position
        for (int slot = 3; slot < 6; ++slot) {
            EXPECT_EQ(0, std::memcmp(&empty, &skeletons.skeletons[slot], sizeof empty)) << slot;
        }
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_GT(positionOnly, 0);
    EXPECT_GT(absent, 0);
}

TEST_F(SceneTest, PeopleWalkAndSwingTheirArms) {
    // A second apart, both tracked people have moved, hands more than hips.
    const SkeletonFrame before = renderedSkeletons(100);
    const SkeletonFrame after = renderedSkeletons(130);
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        auto moved = [&](int joint) {
            const SkeletonPoint& a = before.skeletons[slot].jointPositions[joint];
            const SkeletonPoint& b = after.skeletons[slot].jointPositions[joint];
            return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                             (a.z - b.z) * (a.z - b.z));
        };
        EXPECT_GT(moved(0), 0.02f);
        EXPECT_GT(std::max(moved(7), moved(11)), moved(0));
    }
    // Successive frames differ in every stream.
    EXPECT_TRUE(renderedDepth(100) != renderedDepth(101));
    EXPECT_TRUE(renderedColor(100) != renderedColor(101));
    const SkeletonFrame one = renderedSkeletons(100);
    const SkeletonFrame next = renderedSkeletons(101);
    EXPECT_NE(0, std::memcmp(&one.skeletons, &next.skeletons, sizeof next.skeletons));
}

}  // namespace
}  // namespace torvexa::simulator::testing

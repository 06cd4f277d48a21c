#include "Scene.h"

#include <cstring>

#include "Registration.h"

namespace torvexa::simulator::scene {

namespace {

constexpr uint32_t WALL_MM = 3000;
constexpr uint32_t BLOCK_MM = 1500;
constexpr uint32_t BLOCK_PLAYER = 1;
constexpr int32_t BLOCK_WIDTH = 120;
constexpr int32_t BLOCK_HEIGHT = 280;
constexpr int32_t BLOCK_TOP = 120;
constexpr int32_t BLOCK_STEP = 4;  // pixels a frame
constexpr uint32_t BLOCK_COLOR = 0x00C84E28;

// The nominal focal length of the depth camera at 640 × 480, in pixels.
constexpr float FOCAL_LENGTH = 571.26f;
constexpr float SENSOR_HEIGHT_M = 0.9f;

struct Block {
    int32_t left, top, right, bottom;  // right and bottom exclusive
};

// Sweeps from the left edge to the right edge and back, a step a frame.
Block blockAt(uint32_t frameNumber) {
    const int32_t travel = FRAME_WIDTH - BLOCK_WIDTH;
    const int32_t phase =
        static_cast<int32_t>(frameNumber % static_cast<uint32_t>(2 * travel / BLOCK_STEP));
    const int32_t offset = phase * BLOCK_STEP;
    const int32_t left = offset <= travel ? offset : 2 * travel - offset;
    return {left, BLOCK_TOP, left + BLOCK_WIDTH, BLOCK_TOP + BLOCK_HEIGHT};
}

bool inside(const Block& block, int32_t x, int32_t y) {
    return x >= block.left && x < block.right && y >= block.top && y < block.bottom;
}

uint16_t depthWord(uint32_t millimetres, uint32_t player) {
    return static_cast<uint16_t>(millimetres << 3u | player);
}

// Skeleton space of depth pixel (u, v) at `metres`: x grows to the right of the image, y up.
runtime::SkeletonPoint pointAt(float u, float v, float metres) {
    return {(u - (FRAME_WIDTH - 1) / 2.0f) * metres / FOCAL_LENGTH,
            ((FRAME_HEIGHT - 1) / 2.0f - v) * metres / FOCAL_LENGTH, metres, 1.0f};
}

// A stick figure in block pixels: offset from the block's centre column and from its top,
// in the runtime's joint order. The sensor's images are mirrored, so a person facing it has
// their left side on the image's left.
struct JointPlace {
    float dx, dy;
};
constexpr JointPlace FIGURE[runtime::JOINT_COUNT] = {
    {0, 150},    // hip centre
    {0, 110},    // spine
    {0, 55},     // shoulder centre
    {0, 20},     // head
    {-40, 60},   // left shoulder
    {-50, 105},  // left elbow
    {-55, 145},  // left wrist
    {-56, 160},  // left hand
    {40, 60},    // right shoulder
    {50, 105},   // right elbow
    {55, 145},   // right wrist
    {56, 160},   // right hand
    {-20, 155},  // left hip
    {-22, 210},  // left knee
    {-22, 262},  // left ankle
    {-24, 275},  // left foot
    {20, 155},   // right hip
    {22, 210},   // right knee
    {22, 262},   // right ankle
    {24, 275},   // right foot
};

}  // namespace

void renderDepth(uint32_t frameNumber, uint16_t* words) {
    const Block block = blockAt(frameNumber);
    const uint16_t wall = depthWord(WALL_MM, 0);
    const uint16_t person = depthWord(BLOCK_MM, BLOCK_PLAYER);
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        uint16_t* row = words + y * FRAME_WIDTH;
        for (int32_t x = 0; x < FRAME_WIDTH; ++x)
            row[x] = inside(block, x, y) ? person : wall;
    }
}

void renderColor(uint32_t frameNumber, uint32_t* pixels) {
    // The block is drawn where the depth-to-colour mapping puts it, so that the two agree.
    const Block depthBlock = blockAt(frameNumber);
    const ColorPixel shift = colorPixelOfDepth(0, 0, BLOCK_MM);
    const Block block{depthBlock.left + shift.x, depthBlock.top + shift.y,
                      depthBlock.right + shift.x, depthBlock.bottom + shift.y};
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        uint32_t* row = pixels + y * FRAME_WIDTH;
        const uint32_t green = static_cast<uint32_t>(y * 255 / (FRAME_HEIGHT - 1));
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            const uint32_t red = static_cast<uint32_t>(x * 255 / (FRAME_WIDTH - 1));
            row[x] = inside(block, x, y) ? BLOCK_COLOR : red << 16u | green << 8u | 0x40u;
        }
    }
}

void renderSkeletons(uint32_t frameNumber, runtime::SkeletonFrame& frame) {
    // A level sensor SENSOR_HEIGHT_M above the floor: the plane y + height = 0, gravity down.
    const float floorPlane[4] = {0.0f, 1.0f, 0.0f, SENSOR_HEIGHT_M};
    const float gravityNormal[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(frame.floorPlane, floorPlane, sizeof floorPlane);
    std::memcpy(frame.gravityNormal, gravityNormal, sizeof gravityNormal);
    std::memset(frame.skeletons, 0, sizeof frame.skeletons);

    const Block block = blockAt(frameNumber);
    const float centre = (block.left + block.right - 1) / 2.0f;
    const float metres = BLOCK_MM / 1000.0f;
    runtime::SkeletonRecord& person = frame.skeletons[0];
    person.trackingState = 2;  // tracked: every joint is meaningful
    person.trackingId = 1;
    for (int joint = 0; joint < runtime::JOINT_COUNT; ++joint) {
        person.jointPositions[joint] =
            pointAt(centre + FIGURE[joint].dx, block.top + FIGURE[joint].dy, metres);
        person.jointStates[joint] = 2;
    }
    person.position = person.jointPositions[0];
}

}  // namespace torvexa::simulator::scene

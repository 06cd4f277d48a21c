// The people in the simulated room, as the sensor would see them at a given frame: their
// skeletons (20 joints in the runtime's order, in skeleton space: metres, x to the right of
// the image, y up, z away from the sensor) and the capsules their bodies are drawn with, each
// capsule around one bone, so that every joint lies inside its person's body. A pure function
// of the frame number; the renderer (Scene.cpp) and the skeleton frames both use it, so the
// images and the skeletons always agree.
#pragma once

#include <cstdint>

#include "KinectRuntime.h"

namespace torvexa::simulator::people {

struct Vec3 {
    float x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The sensor hangs level, this high above the floor (the floor is the plane y = -height).
constexpr float SENSOR_HEIGHT_M = 0.9f;

// What a capsule's surface is made of; the colour renderer picks the colour from it.
enum class Material : uint8_t { shirt, sleeve, trousers, skin, head, shoes };

struct Capsule {
    Vec3 a, b;  // the bone's ends (equal for a sphere)
    float radius;
    uint8_t person;  // index into Crowd::people
    Material material;
};

struct Person {
    uint8_t player;        // player index in the depth image, 1 to 3; slot = player - 1
    uint32_t trackingId;   // the same for the whole run
    bool skeletonTracked;  // false: reported by position only
    bool inView;           // false: the slot is reported empty
    Vec3 joints[runtime::JOINT_COUNT];
    Vec3 position;  // the skeleton's position, near the hip centre
    // Clothing, 0x00RRGGBB.
    uint32_t shirt, sleeve, trousers, skin, hair, shoes;
    bool stripedShirt;
};

constexpr int MAXIMUM_PEOPLE = 3;
// Each person's skeleton goes to slot player - 1 of a skeleton frame.
static_assert(MAXIMUM_PEOPLE <= runtime::SKELETON_COUNT, "every player has a skeleton slot");
constexpr int MAXIMUM_CAPSULES = 32 * MAXIMUM_PEOPLE;

struct Crowd {
    Person people[MAXIMUM_PEOPLE];
    int count = 0;
    Capsule capsules[MAXIMUM_CAPSULES];
    int capsuleCount = 0;
};

// Everyone in the room at this frame (frames are 1/30 s apart).
void crowdAt(uint32_t frameNumber, Crowd& crowd);

}  // namespace torvexa::simulator::people

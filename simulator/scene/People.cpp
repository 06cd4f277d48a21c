#include "People.h"

#include <cmath>
#include <initializer_list>

namespace torvexa::simulator::people {

namespace {

constexpr float PI = 3.14159265358979f;

enum Joint {
    HIP_CENTER,
    SPINE,
    SHOULDER_CENTER,
    HEAD,
    SHOULDER_LEFT,
    ELBOW_LEFT,
    WRIST_LEFT,
    HAND_LEFT,
    SHOULDER_RIGHT,
    ELBOW_RIGHT,
    WRIST_RIGHT,
    HAND_RIGHT,
    HIP_LEFT,
    KNEE_LEFT,
    ANKLE_LEFT,
    FOOT_LEFT,
    HIP_RIGHT,
    KNEE_RIGHT,
    ANKLE_RIGHT,
    FOOT_RIGHT,
    JOINTS,
};
static_assert(JOINTS == runtime::JOINT_COUNT, "the skeleton's joints in the runtime's order");

// How one person moves. They walk sideways to and fro along x, `steps` steps (both legs) per
// cycle of `period` frames, facing the sensor. The two tracked people keep to their own side
// of the room, so that neither ever hides the other (their joints are always in plain view);
// the third walks the whole width behind them, arms close to his sides so that no part of
// him ever comes nearer than the others, and is reported by position only.
struct Motion {
    float centreX, amplitude;  // x travel: centreX ± amplitude
    float distance, sway;      // z: distance ± sway, twice a cycle
    uint32_t period;           // frames per cycle
    float steps;               // steps per cycle
    bool across;               // walks at constant speed across (and out of) the view
    bool waves;                // raises the left arm and waves for part of the cycle
    float reach;               // how far the arms swing towards the sensor (1 full)
};

struct Clothes {
    uint32_t shirt, trousers, skin, hair, shoes;  // 0x00RRGGBB
    bool shortSleeves, stripedShirt;
};

struct Walker {
    uint8_t player;
    uint32_t trackingId;
    float height;  // metres
    bool skeletonTracked;
    Motion motion;
    Clothes clothes;
};

constexpr Walker WALKERS[MAXIMUM_PEOPLE] = {
    // The left half of the room, near.
    {1,
     101,
     1.78f,
     true,
     {-0.68f, 0.12f, 2.50f, 0.06f, 180, 4, false, false, 1.0f},
     {0x00B42A30, 0x0034507E, 0x00E8B894, 0x004A2A18, 0x002A2A2A, true, true}},
    // The right half, farther; waves.
    {2,
     102,
     1.64f,
     true,
     {0.90f, 0.12f, 2.85f, 0.08f, 240, 5, false, true, 1.0f},
     {0x001E8C78, 0x003A3A40, 0x008D5A3C, 0x001A1010, 0x00D8D8D0, false, false}},
    // Across the whole room behind the others, and out of view at both ends.
    {3,
     103,
     1.82f,
     false,
     {0.0f, 2.7f, 3.35f, 0.0f, 450, 14, true, false, 0.35f},
     {0x00C89A2A, 0x00202848, 0x00F0C8A8, 0x006A4020, 0x00202020, false, false}},
};

float clamp01(float value) { return value < 0 ? 0 : value > 1 ? 1 : value; }
float lerp(float a, float b, float w) { return a + (b - a) * w; }

// A unit direction for a limb on side `side` (-1 the person's left, at smaller x; +1 right):
// `out` radians away from hanging straight down, outwards in the image plane (past π/2 it
// points up), and `forward` radians towards the sensor.
Vec3 limb(float side, float out, float forward) {
    return {side * std::sin(out) * std::cos(forward), -std::cos(out) * std::cos(forward),
            -std::sin(forward)};
}

struct Pose {
    Vec3 joints[runtime::JOINT_COUNT];
};

void pose(const Walker& w, uint32_t frameNumber, Pose& p) {
    const Motion& m = w.motion;
    const float h = w.height;
    const float cycle = static_cast<float>(frameNumber % m.period) / static_cast<float>(m.period);
    const float theta = 2 * PI * cycle;
    const float step = m.steps * theta;

    float x;
    if (m.across) {
        // A triangle wave: constant speed, turning round out of view.
        const float triangle = cycle < 0.5f ? 4 * cycle - 1 : 3 - 4 * cycle;
        x = m.centreX + m.amplitude * triangle;
    } else {
        x = m.centreX + m.amplitude * std::sin(theta);
    }
    const float z = m.distance + m.sway * std::sin(2 * theta + 0.7f);
    const float floorY = -SENSOR_HEIGHT_M;

    // Legs: each in turn steps out sideways with a bent knee, the other stands.
    const float lift[2] = {std::fmax(0.0f, -std::sin(step)), std::fmax(0.0f, std::sin(step))};
    const float legOut[2] = {0.05f + 0.15f * lift[0], 0.05f + 0.15f * lift[1]};
    const float knee[2] = {0.35f * lift[0], 0.35f * lift[1]};
    const float thigh = 0.245f * h;
    const float shin = 0.245f * h;
    // The standing leg is straight and its ankle 0.045 h above the floor.
    const float hipCentreY = floorY + 0.045f * h + 0.03f * h + (thigh + shin) * std::cos(0.05f);

    const Vec3 hipCentre{x, hipCentreY + 0.01f * std::cos(2 * step), z};
    const float lean = 0.04f * std::sin(step);
    const Vec3 up{std::sin(lean), std::cos(lean), 0.0f};
    p.joints[HIP_CENTER] = hipCentre;
    p.joints[SPINE] = hipCentre + (0.10f * h) * up;
    p.joints[SHOULDER_CENTER] = hipCentre + (0.27f * h) * up;
    p.joints[HEAD] = p.joints[SHOULDER_CENTER] + (0.10f * h) * Vec3{0.5f * up.x, up.y, 0.0f};

    // Arms swing out and forwards in step, the forearms bent towards the sensor.
    float armOut[2], armForward[2], forearmOut[2], forearmForward[2];
    for (int s = 0; s < 2; ++s) {
        const float side = s == 0 ? -1.0f : 1.0f;
        const float swing = std::sin(step + side * PI / 2);
        armOut[s] = 0.20f + 0.10f * (1 + swing);
        armForward[s] = m.reach * 0.30f * side * std::sin(step);
        forearmOut[s] = 0.8f * armOut[s];
        forearmForward[s] = armForward[s] + m.reach * (0.55f + 0.25f * std::sin(step + 1.0f));
    }
    if (m.waves) {
        // The left arm goes up over a second and waves while the person walks on.
        const float raised = clamp01(3 * std::sin(theta + 0.5f) - 1.5f);
        const float wave = std::sin(2 * PI * static_cast<float>(frameNumber % 15) / 15.0f);
        armOut[0] = lerp(armOut[0], 2.0f, raised);
        armForward[0] = lerp(armForward[0], 0.15f, raised);
        forearmOut[0] = lerp(forearmOut[0], PI - 0.35f + 0.3f * wave, raised);
        forearmForward[0] = lerp(forearmForward[0], 0.20f, raised);
    }
    const int shoulders[2] = {SHOULDER_LEFT, SHOULDER_RIGHT};
    const int hips[2] = {HIP_LEFT, HIP_RIGHT};
    for (int s = 0; s < 2; ++s) {
        const float side = s == 0 ? -1.0f : 1.0f;
        const int shoulder = shoulders[s];
        p.joints[shoulder] = p.joints[SHOULDER_CENTER] + Vec3{side * 0.115f * h, -0.02f * h, 0};
        p.joints[shoulder + 1] =
            p.joints[shoulder] + (0.165f * h) * limb(side, armOut[s], armForward[s]);
        const Vec3 forearm = limb(side, forearmOut[s], forearmForward[s]);
        p.joints[shoulder + 2] = p.joints[shoulder + 1] + (0.15f * h) * forearm;
        p.joints[shoulder + 3] = p.joints[shoulder + 2] + (0.045f * h) * forearm;

        const int hip = hips[s];
        p.joints[hip] = hipCentre + Vec3{side * 0.06f * h, -0.03f * h, 0};
        p.joints[hip + 1] = p.joints[hip] + thigh * limb(side, legOut[s], knee[s]);
        p.joints[hip + 2] = p.joints[hip + 1] + shin * limb(side, legOut[s], -0.6f * knee[s]);
        // The foot points at the sensor, just above the floor when standing.
        p.joints[hip + 3] = p.joints[hip + 2] + Vec3{side * 0.01f, -0.025f * h, -0.07f * h};
    }
}

void addCapsule(Crowd& crowd, uint8_t person, Vec3 a, Vec3 b, float radius, Material material) {
    if (crowd.capsuleCount >= MAXIMUM_CAPSULES) return;
    crowd.capsules[crowd.capsuleCount++] = {a, b, radius, person, material};
}

// The body around the skeleton: a capsule around every bone, thick enough that each joint is
// at least 4 cm inside the surface (8 px at 3 m), so that it projects well inside the
// person's silhouette.
void addBody(Crowd& crowd, uint8_t person, const Vec3* j, bool shortSleeves) {
    auto add = [&](int from, int to, float radius, Material material) {
        addCapsule(crowd, person, j[from], j[to], radius, material);
    };
    // The trunk ends below the shoulder line, so that the neck shows above it.
    addCapsule(crowd, person, j[HIP_CENTER], j[SHOULDER_CENTER] + Vec3{0.0f, -0.075f, 0.0f}, 0.13f,
               Material::shirt);
    add(SPINE, SHOULDER_LEFT, 0.08f, Material::shirt);
    add(SPINE, SHOULDER_RIGHT, 0.08f, Material::shirt);
    add(SHOULDER_CENTER, SHOULDER_LEFT, 0.07f, Material::shirt);
    add(SHOULDER_CENTER, SHOULDER_RIGHT, 0.07f, Material::shirt);
    add(HIP_CENTER, HIP_LEFT, 0.095f, Material::trousers);
    add(HIP_CENTER, HIP_RIGHT, 0.095f, Material::trousers);
    add(SHOULDER_CENTER, HEAD, 0.055f, Material::skin);
    add(HEAD, HEAD, 0.105f, Material::head);
    const Material forearm = shortSleeves ? Material::skin : Material::sleeve;
    for (const int shoulder : {SHOULDER_LEFT, SHOULDER_RIGHT}) {
        add(shoulder, shoulder + 1, 0.058f, Material::sleeve);
        add(shoulder + 1, shoulder + 2, 0.046f, forearm);
        add(shoulder + 2, shoulder + 3, 0.042f, Material::skin);
        add(shoulder + 3, shoulder + 3, 0.05f, Material::skin);
    }
    for (const int hip : {HIP_LEFT, HIP_RIGHT}) {
        add(hip, hip + 1, 0.085f, Material::trousers);
        add(hip + 1, hip + 2, 0.062f, Material::trousers);
        add(hip + 2, hip + 3, 0.048f, Material::shoes);
    }
}

}  // namespace

void crowdAt(uint32_t frameNumber, Crowd& crowd) {
    crowd.count = 0;
    crowd.capsuleCount = 0;
    for (const Walker& w : WALKERS) {
        const auto index = static_cast<uint8_t>(crowd.count++);
        Person& person = crowd.people[index];
        Pose p;
        pose(w, frameNumber, p);
        for (int joint = 0; joint < runtime::JOINT_COUNT; ++joint)
            person.joints[joint] = p.joints[joint];
        person.player = w.player;
        person.trackingId = w.trackingId;
        person.skeletonTracked = w.skeletonTracked;
        person.position = p.joints[HIP_CENTER] + Vec3{0.0f, 0.03f, 0.0f};
        // In view while the position projects into the image (the depth camera's focal
        // length is 571.26 px, its image 640 px wide).
        const float column = person.position.x * 571.26f / person.position.z;
        person.inView = column > -320.0f && column < 320.0f;
        const Clothes& clothes = w.clothes;
        person.shirt = clothes.shirt;
        person.sleeve = clothes.shirt;
        person.trousers = clothes.trousers;
        person.skin = clothes.skin;
        person.hair = clothes.hair;
        person.shoes = clothes.shoes;
        person.stripedShirt = clothes.stripedShirt;
        addBody(crowd, index, person.joints, clothes.shortSleeves);
    }
}

}  // namespace torvexa::simulator::people

#include "Scene.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "People.h"
#include "Registration.h"

namespace torvexa::simulator::scene {

namespace {

using people::Capsule;
using people::Crowd;
using people::Material;
using people::Person;
using people::Vec3;

// The room in skeleton space: the back wall is the plane z = WALL_Z + WALL_SLOPE · x (3.55 m
// at the left of the image, 3.95 m at the right), the floor the plane y = -SENSOR_HEIGHT_M.
constexpr double WALL_Z = 3.75;
constexpr double WALL_SLOPE = 0.08;
constexpr double FLOOR_Y = -people::SENSOR_HEIGHT_M;
constexpr double FAR_AWAY = 1e9;
constexpr uint32_t DEPTH_MAXIMUM_MM = 8191;  // 13 bits
constexpr uint8_t NO_CAPSULE = 0xFF;

const Vec3 DEPTH_CAMERA{0.0f, 0.0f, 0.0f};
const Vec3 COLOR_CAMERA{COLOR_CAMERA_X_M, COLOR_CAMERA_Y_M, 0.0f};

// Rays leave a camera at `origin` along d = (x, y, 1) for pixel (u, v), with x = (u - 320) / f
// and y = (240 - v) / f, so the distance t along a ray is the depth of the point it reaches
// (both cameras sit in the plane z = 0).
constexpr double PER_PIXEL = 1.0 / FOCAL_LENGTH_PX;
double columnSlope(int32_t u) { return (u - PRINCIPAL_X) * PER_PIXEL; }
double rowSlope(int32_t v) { return (PRINCIPAL_Y - v) * PER_PIXEL; }

// A capsule (the points within `radius` of the segment a-b) seen from a fixed camera origin,
// with every term of the ray-capsule equations that does not depend on the ray worked out
// once. For a ray o + t·d, with ab = b - a and oa = o - a, the side of the cylinder around
// the segment satisfies A·t² + 2·B·t + C = 0, where
//   A = |ab|²|d|² - (ab·d)²,   B = |ab|²(d·oa) - (ab·oa)(ab·d),
//   C = |ab|²|oa|² - (ab·oa)² - r²|ab|²;
// a ray that meets the side beyond an end can only enter through that end's sphere.
struct Target {
    double abx, aby, abz, ab2;
    double oax, oay, oaz;       // origin - a
    double obx, oby, obz;       // origin - b
    double abo;                 // ab·oa
    double cylinderC;           // C above
    double sphereAC, sphereBC;  // |o - a|² - r², |o - b|² - r²
    bool sphere;                // a = b
};

Target targetOf(const Capsule& capsule, const Vec3& origin) {
    Target t;
    t.abx = static_cast<double>(capsule.b.x) - capsule.a.x;
    t.aby = static_cast<double>(capsule.b.y) - capsule.a.y;
    t.abz = static_cast<double>(capsule.b.z) - capsule.a.z;
    t.ab2 = t.abx * t.abx + t.aby * t.aby + t.abz * t.abz;
    t.oax = static_cast<double>(origin.x) - capsule.a.x;
    t.oay = static_cast<double>(origin.y) - capsule.a.y;
    t.oaz = static_cast<double>(origin.z) - capsule.a.z;
    t.obx = static_cast<double>(origin.x) - capsule.b.x;
    t.oby = static_cast<double>(origin.y) - capsule.b.y;
    t.obz = static_cast<double>(origin.z) - capsule.b.z;
    const double r2 = static_cast<double>(capsule.radius) * capsule.radius;
    const double oa2 = t.oax * t.oax + t.oay * t.oay + t.oaz * t.oaz;
    t.abo = t.abx * t.oax + t.aby * t.oay + t.abz * t.oaz;
    t.cylinderC = t.ab2 * oa2 - t.abo * t.abo - r2 * t.ab2;
    t.sphereAC = oa2 - r2;
    t.sphereBC = t.obx * t.obx + t.oby * t.oby + t.obz * t.obz - r2;
    t.sphere = t.ab2 < 1e-12;
    return t;
}

// The ray o + t·(x, y, 1) (dd = x² + y² + 1) against the sphere with o - centre = oc and
// |oc|² - r² = c: the t where it enters, or a negative value if it misses.
double hitSphere(double x, double y, double dd, double ocx, double ocy, double ocz, double c) {
    const double b = x * ocx + y * ocy + ocz;
    const double h = b * b - dd * c;
    if (h < 0) return -1;
    return (-b - std::sqrt(h)) / dd;
}

// The t at which the ray o + t·(x, y, 1) enters the capsule, or a negative value if it
// misses.
double hitCapsule(const Target& t, double x, double y, double dd) {
    if (t.sphere) return hitSphere(x, y, dd, t.oax, t.oay, t.oaz, t.sphereAC);
    const double abd = t.abx * x + t.aby * y + t.abz;
    const double a = t.ab2 * dd - abd * abd;
    if (a > 1e-9 * t.ab2 * dd) {
        const double dO = x * t.oax + y * t.oay + t.oaz;
        const double b = t.ab2 * dO - t.abo * abd;
        const double h = b * b - a * t.cylinderC;
        if (h < 0) return -1;  // misses the infinite cylinder, hence the capsule
        const double distance = (-b - std::sqrt(h)) / a;
        const double along = t.abo + distance * abd;
        if (along > 0 && along < t.ab2) return distance;
        return along <= 0 ? hitSphere(x, y, dd, t.oax, t.oay, t.oaz, t.sphereAC)
                          : hitSphere(x, y, dd, t.obx, t.oby, t.obz, t.sphereBC);
    }
    // Along the axis: the nearer end's sphere is hit first.
    const double ta = hitSphere(x, y, dd, t.oax, t.oay, t.oaz, t.sphereAC);
    const double tb = hitSphere(x, y, dd, t.obx, t.oby, t.obz, t.sphereBC);
    if (ta < 0) return tb;
    if (tb < 0) return ta;
    return ta < tb ? ta : tb;
}

// The pixels a capsule can cover in a camera at `origin`, inclusive; empty when u0 > u1.
struct Box {
    int32_t u0, u1, v0, v1;
};

Box boxOf(const Capsule& capsule, const Vec3& origin) {
    // The capsule lies within the convex hull of the cubes around its two ends, and the
    // projection of that hull within the projections of the cubes' corners.
    double uMin = 1e30, uMax = -1e30, vMin = 1e30, vMax = -1e30;
    const double r = capsule.radius;
    for (const Vec3& end : {capsule.a, capsule.b}) {
        for (int corner = 0; corner < 8; ++corner) {
            const double x = end.x - origin.x + ((corner & 1) ? r : -r);
            const double y = end.y - origin.y + ((corner & 2) ? r : -r);
            const double z = end.z - origin.z + ((corner & 4) ? r : -r);
            if (z < 0.1) return {0, FRAME_WIDTH - 1, 0, FRAME_HEIGHT - 1};
            const double u = PRINCIPAL_X + FOCAL_LENGTH_PX * x / z;
            const double v = PRINCIPAL_Y - FOCAL_LENGTH_PX * y / z;
            uMin = std::fmin(uMin, u);
            uMax = std::fmax(uMax, u);
            vMin = std::fmin(vMin, v);
            vMax = std::fmax(vMax, v);
        }
    }
    if (uMax < 0 || vMax < 0 || uMin > FRAME_WIDTH - 1 || vMin > FRAME_HEIGHT - 1) {
        return {1, 0, 1, 0};
    }
    auto clampTo = [](double value, int32_t limit) {
        return value < 0 ? 0 : value > limit ? limit : static_cast<int32_t>(value);
    };
    return {clampTo(std::floor(uMin) - 1, FRAME_WIDTH - 1),
            clampTo(std::ceil(uMax) + 1, FRAME_WIDTH - 1),
            clampTo(std::floor(vMin) - 1, FRAME_HEIGHT - 1),
            clampTo(std::ceil(vMax) + 1, FRAME_HEIGHT - 1)};
}

// What the ray through one pixel meets first.
struct Hit {
    double z;         // depth
    uint8_t capsule;  // NO_CAPSULE: the room
    bool floor;       // for the room: the floor rather than the wall
};

// Casts one ray per pixel, row by row, and hands each row's hits to `row(v, y, hits)`, y
// being the row's slope. The wall is the same along a column and the floor along a row;
// only the capsules whose box covers a pixel are tried there.
template <typename Row>
void cast(const Crowd& crowd, const Vec3& origin, Row&& row) {
    Box boxes[people::MAXIMUM_CAPSULES];
    Target targets[people::MAXIMUM_CAPSULES];
    for (int k = 0; k < crowd.capsuleCount; ++k) {
        boxes[k] = boxOf(crowd.capsules[k], origin);
        targets[k] = targetOf(crowd.capsules[k], origin);
    }
    // The wall z = WALL_Z + WALL_SLOPE · x met along (x, ., 1) from the origin.
    double wall[FRAME_WIDTH];
    for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
        const double t =
            (WALL_Z + WALL_SLOPE * origin.x - origin.z) / (1.0 - WALL_SLOPE * columnSlope(u));
        wall[u] = origin.z + t;
    }
    Hit hits[FRAME_WIDTH];
    for (int32_t v = 0; v < FRAME_HEIGHT; ++v) {
        const double y = rowSlope(v);
        const double floor = y < -1e-9 ? origin.z + (FLOOR_Y - origin.y) / y : FAR_AWAY;
        for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
            hits[u] =
                floor < wall[u] ? Hit{floor, NO_CAPSULE, true} : Hit{wall[u], NO_CAPSULE, false};
        }
        for (int k = 0; k < crowd.capsuleCount; ++k) {
            const Box& box = boxes[k];
            if (v < box.v0 || v > box.v1) continue;
            const Target& target = targets[k];
            for (int32_t u = box.u0; u <= box.u1; ++u) {
                const double x = columnSlope(u);
                const double t = hitCapsule(target, x, y, x * x + y * y + 1.0);
                if (t > 0 && origin.z + t < hits[u].z) {
                    hits[u] = {origin.z + t, static_cast<uint8_t>(k), false};
                }
            }
        }
        row(v, y, static_cast<const Hit*>(hits));
    }
}

// ---------------------------------------------------------------------------------------
// Colour

struct Rgb {
    double r, g, b;
};

Rgb rgbOf(uint32_t word) {
    return {static_cast<double>(word >> 16 & 0xFF), static_cast<double>(word >> 8 & 0xFF),
            static_cast<double>(word & 0xFF)};
}

Rgb scaled(Rgb c, double s) { return {c.r * s, c.g * s, c.b * s}; }

Rgb mix(Rgb a, Rgb b, double w) {
    return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
}

uint32_t channel(double value) {
    return value <= 0 ? 0u : value >= 255 ? 255u : static_cast<uint32_t>(value + 0.5);
}

uint32_t wordOf(Rgb c) { return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b); }

uint32_t mixBits(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// A value from 0 to 1 for an integer cell.
double cellNoise(int32_t a, int32_t b) {
    return (mixBits(static_cast<uint32_t>(a), static_cast<uint32_t>(b), 77u) & 0xFFFF) / 65535.0;
}

// The largest integer not above `value`, for the scene's moderate values.
int32_t floorOf(double value) {
    const auto truncated = static_cast<int32_t>(value);
    return truncated > value ? truncated - 1 : truncated;
}

double fraction(double value) { return value - floorOf(value); }

// The back wall at (x, height above the floor): striped wallpaper, a skirting board, a
// framed landscape and a door.
Rgb wallColor(double x, double height) {
    if (height < 0.10) return {228, 224, 214};
    if (height < 0.115) return {150, 140, 128};
    // The picture.
    if (x > -0.60 && x < 0.20 && height > 1.25 && height < 1.85) {
        if (x < -0.565 || x > 0.165 || height < 1.285 || height > 1.815) return {74, 46, 26};
        const double horizon = 1.46 + 0.06 * std::sin(x * 9.0 + 1.0);
        const double sunX = -0.05 - x, sunY = 1.70 - height;
        if (sunX * sunX + sunY * sunY < 0.045 * 0.045) return {250, 228, 140};
        if (height > horizon) return mix({200, 226, 242}, {96, 150, 214}, (height - horizon) / 0.4);
        return scaled({64, 132, 60}, 0.8 + 0.2 * fraction((x + height) * 12.0));
    }
    // The door, with its frame, two panels and a handle.
    if (x > 1.30 && x < 2.15 && height < 2.05) {
        if (x < 1.35 || x > 2.10 || height > 2.0) return {236, 232, 222};
        const double hx = x - 1.42, hy = height - 1.0;
        if (hx * hx + hy * hy < 0.025 * 0.025) return {206, 190, 120};
        const bool panel = x > 1.45 && x < 2.00 &&
                           ((height > 0.20 && height < 0.95) || (height > 1.10 && height < 1.85));
        const bool panelEdge =
            panel && (x < 1.47 || x > 1.98 || std::fabs(height - 0.21) < 0.015 ||
                      std::fabs(height - 0.94) < 0.015 || std::fabs(height - 1.11) < 0.015 ||
                      std::fabs(height - 1.84) < 0.015);
        return panelEdge ? Rgb{92, 58, 32} : Rgb{128, 84, 50};
    }
    const double stripe = fraction((x + 10.0) * (1 / 0.24));
    Rgb paper{214, 204, 184};
    if (stripe < 0.5) paper = {206, 198, 182};
    if (stripe < 0.02 || (stripe > 0.5 && stripe < 0.52)) paper = {188, 178, 160};
    // The ceiling light falls off towards the corners and down to the floor.
    const double spread = x * x / 4.0;
    return scaled(paper, 0.82 + 0.18 * (spread < 1 ? 1 - spread : 0) - 0.08 * (1.2 - height) / 1.2);
}

// The wooden floor at (x, z): planks running towards the wall, each its own shade.
Rgb floorColor(double x, double z, const Crowd& crowd) {
    const double across = (x + 10.0) * (1 / 0.16);
    const int32_t plank = floorOf(across);
    const double along = (z + 1.3 * cellNoise(plank, 1)) * (1 / 1.2);
    const int32_t piece = floorOf(along);
    if (across - plank < 0.05 || along - piece < 0.012) return {72, 46, 28};
    const double grain = 0.93 + 0.07 * cellNoise(plank, floorOf(z * 40));
    Rgb wood = scaled({156, 108, 64}, (0.82 + 0.3 * cellNoise(plank, piece)) * grain);
    // Darker where the floor meets the wall and under each person.
    const double toWall = (WALL_Z + WALL_SLOPE * x - z) / 0.4;
    double light = toWall < 1 ? 1.0 - 0.3 * (1 - toWall) * (1 - toWall) : 1.0;
    for (int p = 0; p < crowd.count; ++p) {
        const Vec3& hip = crowd.people[p].joints[0];
        const double ddx = x - hip.x, ddz = z - hip.z;
        const double spread = (ddx * ddx + ddz * ddz) / 0.16;
        if (spread < 1) light *= 1.0 - 0.45 * (1 - spread) * (1 - spread);
    }
    return scaled(wood, light);
}

Rgb personColor(const Crowd& crowd, const Capsule& capsule, double px, double py, double pz) {
    const Person& person = crowd.people[capsule.person];
    Rgb base;
    switch (capsule.material) {
        case Material::shirt: {
            const double belt = person.joints[0].y + 0.05;
            if (py < belt) {
                base = rgbOf(person.trousers);
            } else {
                base = rgbOf(person.shirt);
                if (person.stripedShirt && fraction((py - belt) * (1 / 0.07)) < 0.35) {
                    base = mix(base, {235, 235, 235}, 0.7);
                }
            }
            break;
        }
        case Material::sleeve:
            base = rgbOf(person.sleeve);
            break;
        case Material::trousers:
            base = rgbOf(person.trousers);
            break;
        case Material::skin:
            base = rgbOf(person.skin);
            break;
        case Material::shoes:
            base = rgbOf(person.shoes);
            break;
        case Material::head: {
            const double hx = px - capsule.a.x, hy = py - capsule.a.y, hz = pz - capsule.a.z;
            base = rgbOf(person.skin);
            if (hy > 0.03 || hz > 0.0) base = rgbOf(person.hair);
            // Eyes and a mouth on the side that faces the sensor.
            if (hz < 0) {
                const double eye = std::fabs(std::fabs(hx) - 0.035);
                if (eye < 0.012 && std::fabs(hy - 0.005) < 0.01) base = {30, 24, 20};
                if (std::fabs(hx) < 0.026 && std::fabs(hy + 0.05) < 0.006) base = {140, 60, 60};
            }
            break;
        }
    }
    // Lit from above, left and in front: a normal away from the bone's axis.
    const double abx = capsule.b.x - capsule.a.x, aby = capsule.b.y - capsule.a.y,
                 abz = capsule.b.z - capsule.a.z;
    const double ab2 = abx * abx + aby * aby + abz * abz;
    double s = 0;
    if (ab2 > 1e-12) {
        s = ((px - capsule.a.x) * abx + (py - capsule.a.y) * aby + (pz - capsule.a.z) * abz) / ab2;
        s = s < 0 ? 0 : s > 1 ? 1 : s;
    }
    double nx = px - (capsule.a.x + s * abx), ny = py - (capsule.a.y + s * aby),
           nz = pz - (capsule.a.z + s * abz);
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 1e-9) {
        nx /= length;
        ny /= length;
        nz /= length;
    }
    const double lambert = -0.32 * nx + 0.56 * ny - 0.76 * nz;
    return scaled(base, 0.42 + 0.62 * (lambert > 0 ? lambert : 0));
}

}  // namespace

void renderDepth(uint32_t frameNumber, void* bytes) {
    Crowd crowd;
    people::crowdAt(frameNumber, crowd);
    auto* out = static_cast<unsigned char*>(bytes);
    cast(crowd, DEPTH_CAMERA, [&](int32_t, double, const Hit* hits) {
        uint16_t words[FRAME_WIDTH];
        for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
            double millimetres = std::floor(hits[u].z * 1000.0 + 0.5);
            if (millimetres > DEPTH_MAXIMUM_MM) millimetres = 0;  // out of range: no reading
            const uint32_t player =
                hits[u].capsule == NO_CAPSULE
                    ? 0u
                    : crowd.people[crowd.capsules[hits[u].capsule].person].player;
            words[u] =
                u < NO_READING_COLUMNS
                    ? 0
                    : static_cast<uint16_t>(static_cast<uint32_t>(millimetres) << 3 | player);
        }
        std::memcpy(out, words, sizeof words);
        out += sizeof words;
    });
}

void renderColor(uint32_t frameNumber, void* bytes) {
    Crowd crowd;
    people::crowdAt(frameNumber, crowd);
    auto* out = static_cast<unsigned char*>(bytes);
    cast(crowd, COLOR_CAMERA, [&](int32_t v, double y, const Hit* hits) {
        uint32_t words[FRAME_WIDTH];
        for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
            const Hit& hit = hits[u];
            const double px = COLOR_CAMERA.x + hit.z * columnSlope(u);
            const double py = COLOR_CAMERA.y + hit.z * y;
            const double pz = hit.z;
            Rgb color;
            if (hit.capsule != NO_CAPSULE) {
                color = personColor(crowd, crowd.capsules[hit.capsule], px, py, pz);
            } else if (hit.floor) {
                color = floorColor(px, pz, crowd);
            } else {
                color = wallColor(px, py - FLOOR_Y);
            }
            // The lens darkens the corners; the sensor adds a little noise of its own.
            const double cu = (u - PRINCIPAL_X) / PRINCIPAL_X, cv = (v - PRINCIPAL_Y) / PRINCIPAL_X;
            color = scaled(color, 1.0 - 0.22 * (cu * cu + cv * cv));
            const double noise =
                static_cast<double>(
                    mixBits(static_cast<uint32_t>(u), static_cast<uint32_t>(v), frameNumber) % 9) -
                4.0;
            words[u] = wordOf({color.r + noise, color.g + noise, color.b + noise});
        }
        std::memcpy(out, words, sizeof words);
        out += sizeof words;
    });
}

void renderSkeletons(uint32_t frameNumber, runtime::SkeletonFrame& frame) {
    // A level sensor SENSOR_HEIGHT_M above the floor: the plane y + height = 0; the normal
    // to gravity points up.
    const float floorPlane[4] = {0.0f, 1.0f, 0.0f, people::SENSOR_HEIGHT_M};
    const float gravityNormal[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(frame.floorPlane, floorPlane, sizeof floorPlane);
    std::memcpy(frame.gravityNormal, gravityNormal, sizeof gravityNormal);
    std::memset(frame.skeletons, 0, sizeof frame.skeletons);

    Crowd crowd;
    people::crowdAt(frameNumber, crowd);
    for (int p = 0; p < crowd.count; ++p) {
        const Person& person = crowd.people[p];
        if (!person.inView) continue;
        runtime::SkeletonRecord& record = frame.skeletons[person.player - 1];
        record.trackingId = person.trackingId;
        record.position = {person.position.x, person.position.y, person.position.z, 1.0f};
        if (!person.skeletonTracked) {
            record.trackingState = 1;  // position only
            continue;
        }
        record.trackingState = 2;
        for (int joint = 0; joint < runtime::JOINT_COUNT; ++joint) {
            const Vec3& at = person.joints[joint];
            record.jointPositions[joint] = {at.x, at.y, at.z, 1.0f};
            record.jointStates[joint] = 2;
        }
    }
}

}  // namespace torvexa::simulator::scene

#include "Scene.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "FrameFormat.h"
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

// A capsule's outline in a camera: the pixels within `radius` of the projected segment a-b
// hold every pixel the capsule can cover. A segment projects onto a segment, and each sphere
// along it onto an ellipse that a circle of `radius` holds: its radius seen from the nearest
// point, widened for the stretch towards the image's edges (under 1.2 within the field of
// view) and by a pixel or two for rounding. `exact` is false when the capsule comes too near
// the camera for this; its box then stands.
struct Outline {
    double au, av, bu, bv, radius;
    bool exact;

    // The pixels of row v that the outline covers, within the box.
    Box spanOf(int32_t v, const Box& box) const {
        if (!exact) return box;
        const double dv = bv - av;
        double t0 = 0, t1 = 1;  // the part of the segment within `radius` of the row
        if (std::fabs(dv) < 1e-9) {
            if (std::fabs(v - av) > radius) return {1, 0, 0, 0};
        } else {
            t0 = (v - radius - av) / dv;
            t1 = (v + radius - av) / dv;
            if (t0 > t1) std::swap(t0, t1);
            t0 = t0 < 0 ? 0 : t0;
            t1 = t1 > 1 ? 1 : t1;
            if (t0 > t1) return {1, 0, 0, 0};
        }
        const double ua = au + t0 * (bu - au), ub = au + t1 * (bu - au);
        const double lo = std::fmin(ua, ub) - radius, hi = std::fmax(ua, ub) + radius;
        const int32_t first = lo < box.u0 ? box.u0 : static_cast<int32_t>(std::floor(lo));
        const int32_t last = hi > box.u1 ? box.u1 : static_cast<int32_t>(std::ceil(hi));
        return {first, last, v, v};
    }
};

Outline outlineOf(const Capsule& capsule, const Vec3& origin) {
    const double az = capsule.a.z - origin.z, bz = capsule.b.z - origin.z;
    const double nearest = std::fmin(az, bz) - capsule.radius;
    if (nearest < 0.1) return {0, 0, 0, 0, 0, false};
    const auto u = [&](const Vec3& p, double z) {
        return PRINCIPAL_X + FOCAL_LENGTH_PX * (p.x - origin.x) / z;
    };
    const auto v = [&](const Vec3& p, double z) {
        return PRINCIPAL_Y - FOCAL_LENGTH_PX * (p.y - origin.y) / z;
    };
    return {u(capsule.a, az),
            v(capsule.a, az),
            u(capsule.b, bz),
            v(capsule.b, bz),
            1.25 * FOCAL_LENGTH_PX * capsule.radius / nearest + 2.0,
            true};
}

// What the ray through one pixel meets first.
struct Hit {
    double z;         // depth
    uint8_t capsule;  // NO_CAPSULE: the room
    bool floor;       // for the room: the floor rather than the wall
};

// The room as the rays from one camera meet it: the wall is the same along a column and the
// floor along a row.
class RoomRays {
public:
    explicit RoomRays(const Vec3& origin) : origin_(origin) {
        // The wall z = WALL_Z + WALL_SLOPE · x met along (x, ., 1) from the origin.
        for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
            const double t =
                (WALL_Z + WALL_SLOPE * origin.x - origin.z) / (1.0 - WALL_SLOPE * columnSlope(u));
            wall_[u] = origin.z + t;
        }
    }

    // The floor's depth along a row whose rays have slope y.
    double floorOf(double y) const {
        return y < -1e-9 ? origin_.z + (FLOOR_Y - origin_.y) / y : FAR_AWAY;
    }

    Hit hit(int32_t u, double floor) const {
        return floor < wall_[u] ? Hit{floor, NO_CAPSULE, true} : Hit{wall_[u], NO_CAPSULE, false};
    }

private:
    Vec3 origin_;
    double wall_[FRAME_WIDTH];
};

// Casts the rays that may meet a person, row by row: for each row, the pixels from u0 to u1
// (none when u0 > u1) that some capsule's box covers, and hands their hits to
// `row(v, y, u0, u1, hits)`, y being the row's slope. Only the capsules whose box covers a
// pixel are tried there; every other pixel of the frame sees the room, which never changes.
template <typename Row>
void castPeople(const Crowd& crowd, const Vec3& origin, const RoomRays& room, Row&& row) {
    Box boxes[people::MAXIMUM_CAPSULES];
    Target targets[people::MAXIMUM_CAPSULES];
    Outline outlines[people::MAXIMUM_CAPSULES];
    for (int k = 0; k < crowd.capsuleCount; ++k) {
        boxes[k] = boxOf(crowd.capsules[k], origin);
        targets[k] = targetOf(crowd.capsules[k], origin);
        outlines[k] = outlineOf(crowd.capsules[k], origin);
    }
    Hit hits[FRAME_WIDTH];
    Box spans[people::MAXIMUM_CAPSULES];  // this row's pixels of each capsule (u0, u1 only)
    for (int32_t v = 0; v < FRAME_HEIGHT; ++v) {
        const double y = rowSlope(v);
        int32_t u0 = FRAME_WIDTH, u1 = -1;
        for (int k = 0; k < crowd.capsuleCount; ++k) {
            const Box& box = boxes[k];
            spans[k] = {1, 0, 0, 0};
            if (v < box.v0 || v > box.v1 || box.u0 > box.u1) continue;
            spans[k] = outlines[k].spanOf(v, box);
            if (spans[k].u0 > spans[k].u1) continue;
            u0 = spans[k].u0 < u0 ? spans[k].u0 : u0;
            u1 = spans[k].u1 > u1 ? spans[k].u1 : u1;
        }
        const double floor = room.floorOf(y);
        for (int32_t u = u0; u <= u1; ++u)
            hits[u] = room.hit(u, floor);
        for (int k = 0; k < crowd.capsuleCount; ++k) {
            const Box& box = spans[k];
            const Target& target = targets[k];
            for (int32_t u = box.u0; u <= box.u1; ++u) {
                const double x = columnSlope(u);
                const double t = hitCapsule(target, x, y, x * x + y * y + 1.0);
                if (t > 0 && origin.z + t < hits[u].z) {
                    hits[u] = {origin.z + t, static_cast<uint8_t>(k), false};
                }
            }
        }
        row(v, y, u0, u1, static_cast<const Hit*>(hits));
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

// The depth word of a hit at column u.
uint16_t depthWord(const Hit& hit, int32_t u, const Crowd& crowd) {
    if (u < NO_READING_COLUMNS) return 0;
    double millimetres = std::floor(hit.z * 1000.0 + 0.5);
    if (millimetres > DEPTH_MAXIMUM_MM) millimetres = 0;  // out of range: no reading
    const uint32_t player =
        hit.capsule == NO_CAPSULE ? 0u : crowd.people[crowd.capsules[hit.capsule].person].player;
    return static_cast<uint16_t>(static_cast<uint32_t>(millimetres) << 3 | player);
}

// The colour of a hit at pixel (u, v) of the colour camera, y being the row's slope, before
// the sensor's noise: the surface's colour, darkened towards the corners by the lens.
Rgb surfaceColor(const Hit& hit, int32_t u, int32_t v, double y, const Crowd& crowd) {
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
    const double cu = (u - PRINCIPAL_X) / PRINCIPAL_X, cv = (v - PRINCIPAL_Y) / PRINCIPAL_X;
    return scaled(color, 1.0 - 0.22 * (cu * cu + cv * cv));
}

// The sensor's own noise at a pixel of a frame: the same on the three channels, -4 to 4.
constexpr int32_t NOISE_MAXIMUM = 4;
// It is mixBits(u, v, frame) % 9 - 4, for a whole row at a time: the row's and the frame's
// terms are worked out once.
void noiseOfRow(int32_t v, uint32_t frameNumber, int32_t* noise) {
    const uint32_t rowTerm = (static_cast<uint32_t>(v) + 0x7F4A7C15u) * 0x85EBCA77u ^
                             (frameNumber + 0x165667B1u) * 0xC2B2AE3Du;
    for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
        uint32_t h = static_cast<uint32_t>(u) * 0x9E3779B1u ^ rowTerm;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        noise[u] = static_cast<int32_t>(h % 9) - NOISE_MAXIMUM;
    }
}

uint32_t noisyWord(Rgb color, int32_t noise) {
    return wordOf({color.r + noise, color.g + noise, color.b + noise});
}

// The empty room as both cameras see it, worked out once for the process: the room never
// changes, and drawing it is most of a frame's work. The colour is kept as each channel
// rounded to a whole number and not yet clamped, so that adding the noise (a whole number)
// and clamping gives exactly what rounding the noisy channel would.
struct Room {
    RoomRays depthRays{DEPTH_CAMERA};
    RoomRays colorRays{COLOR_CAMERA};
    std::vector<uint16_t> depthWords = std::vector<uint16_t>(FRAME_PIXELS);
    std::vector<int16_t> channels = std::vector<int16_t>(3 * size_t{FRAME_PIXELS});
    // Where every channel lies from 4 to 251 the noise can never be clamped: the pixel is
    // then its word plus noise × 0x010101 (no channel carries into the next). 0 elsewhere.
    std::vector<uint32_t> unclamped = std::vector<uint32_t>(FRAME_PIXELS);

    Room() {
        const Crowd empty{};
        for (int32_t v = 0; v < FRAME_HEIGHT; ++v) {
            const double y = rowSlope(v);
            const double depthFloor = depthRays.floorOf(y), colorFloor = colorRays.floorOf(y);
            for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
                const int32_t pixel = v * FRAME_WIDTH + u;
                depthWords[pixel] = depthWord(depthRays.hit(u, depthFloor), u, empty);
                const Rgb color = surfaceColor(colorRays.hit(u, colorFloor), u, v, y, empty);
                channels[3 * pixel] = static_cast<int16_t>(std::floor(color.r + 0.5));
                channels[3 * pixel + 1] = static_cast<int16_t>(std::floor(color.g + 0.5));
                channels[3 * pixel + 2] = static_cast<int16_t>(std::floor(color.b + 0.5));
                bool safe = true;
                uint32_t word = 0;
                for (int c = 0; c < 3; ++c) {
                    const int32_t value = channels[3 * pixel + c];
                    safe = safe && value >= NOISE_MAXIMUM && value <= 255 - NOISE_MAXIMUM;
                    word = word << 8 | static_cast<uint32_t>(value & 0xFF);
                }
                unclamped[pixel] = safe ? word : 0;
            }
        }
    }
};

const Room& room() {
    static const Room* const instance = new Room;  // never freed: sensors may still draw
    return *instance;
}

uint32_t clampedChannel(int32_t value) {
    return value <= 0 ? 0u : value >= 255 ? 255u : static_cast<uint32_t>(value);
}

// The pixels of the colour image whose floor lies in someone's shadow (within 0.4 m of the
// hip, floorColor): for each person the box of the projected corners of the square around it.
struct ShadowBoxes {
    Box boxes[people::MAXIMUM_PEOPLE];
    int count = 0;

    explicit ShadowBoxes(const Crowd& crowd) {
        for (int p = 0; p < crowd.count; ++p) {
            const Vec3& hip = crowd.people[p].joints[0];
            double uMin = 1e30, uMax = -1e30, vMin = 1e30, vMax = -1e30;
            bool behind = false;
            for (int corner = 0; corner < 4; ++corner) {
                const double x = hip.x + ((corner & 1) ? 0.4 : -0.4) - COLOR_CAMERA.x;
                const double z = hip.z + ((corner & 2) ? 0.4 : -0.4) - COLOR_CAMERA.z;
                if (z < 0.1) behind = true;
                const double u = PRINCIPAL_X + FOCAL_LENGTH_PX * x / z;
                const double v = PRINCIPAL_Y - FOCAL_LENGTH_PX * (FLOOR_Y - COLOR_CAMERA.y) / z;
                uMin = std::fmin(uMin, u);
                uMax = std::fmax(uMax, u);
                vMin = std::fmin(vMin, v);
                vMax = std::fmax(vMax, v);
            }
            auto clampTo = [](double value, int32_t limit) {
                return value < 0 ? 0 : value > limit ? limit : static_cast<int32_t>(value);
            };
            boxes[count++] = behind ? Box{0, FRAME_WIDTH - 1, 0, FRAME_HEIGHT - 1}
                                    : Box{clampTo(std::floor(uMin) - 1, FRAME_WIDTH - 1),
                                          clampTo(std::ceil(uMax) + 1, FRAME_WIDTH - 1),
                                          clampTo(std::floor(vMin) - 1, FRAME_HEIGHT - 1),
                                          clampTo(std::ceil(vMax) + 1, FRAME_HEIGHT - 1)};
        }
    }
};

}  // namespace

void renderDepth(uint32_t frameNumber, void* bytes) {
    Crowd crowd;
    people::crowdAt(frameNumber, crowd);
    const Room& empty = room();
    auto* out = static_cast<unsigned char*>(bytes);
    std::memcpy(out, empty.depthWords.data(), DEPTH_FRAME_BYTES);
    castPeople(crowd, DEPTH_CAMERA, empty.depthRays,
               [&](int32_t v, double, int32_t u0, int32_t u1, const Hit* hits) {
                   for (int32_t u = u0; u <= u1; ++u) {
                       if (hits[u].capsule == NO_CAPSULE) continue;
                       const uint16_t word = depthWord(hits[u], u, crowd);
                       std::memcpy(out + 2 * (size_t{FRAME_WIDTH} * v + u), &word, sizeof word);
                   }
               });
}

void renderColor(uint32_t frameNumber, void* bytes) {
    Crowd crowd;
    people::crowdAt(frameNumber, crowd);
    const Room& empty = room();
    const ShadowBoxes shadows(crowd);
    auto* out = static_cast<unsigned char*>(bytes);
    castPeople(crowd, COLOR_CAMERA, empty.colorRays,
               [&](int32_t v, double y, int32_t u0, int32_t u1, const Hit* hits) {
                   uint32_t words[FRAME_WIDTH];
                   int32_t noise[FRAME_WIDTH];
                   noiseOfRow(v, frameNumber, noise);
                   const size_t first = size_t{FRAME_WIDTH} * v;
                   const uint32_t* unclamped = &empty.unclamped[first];
                   const int16_t* channels = &empty.channels[3 * first];
                   for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
                       const int32_t n = noise[u];
                       words[u] = unclamped[u] != 0
                                      ? unclamped[u] + static_cast<uint32_t>(n * 0x010101)
                                      : clampedChannel(channels[3 * u] + n) << 16 |
                                            clampedChannel(channels[3 * u + 1] + n) << 8 |
                                            clampedChannel(channels[3 * u + 2] + n);
                   }
                   // The floor in the people's shadows, then the people over it.
                   const double floor = empty.colorRays.floorOf(y);
                   for (int s = 0; s < shadows.count; ++s) {
                       const Box& box = shadows.boxes[s];
                       if (v < box.v0 || v > box.v1) continue;
                       for (int32_t u = box.u0; u <= box.u1; ++u) {
                           const Hit hit = empty.colorRays.hit(u, floor);
                           if (!hit.floor) continue;
                           words[u] = noisyWord(surfaceColor(hit, u, v, y, crowd), noise[u]);
                       }
                   }
                   for (int32_t u = u0; u <= u1; ++u) {
                       if (hits[u].capsule == NO_CAPSULE) continue;
                       words[u] = noisyWord(surfaceColor(hits[u], u, v, y, crowd), noise[u]);
                   }
                   std::memcpy(out + sizeof words * v, words, sizeof words);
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

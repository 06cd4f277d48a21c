// The rays the two cameras cast into the room: where the room's planes and the cameras lie in
// skeleton space, the ray through each pixel, where it meets the room (RoomRays) and where it
// meets the people's capsules (PeopleRays, which tries each capsule only within its
// silhouette). Pure.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "FrameFormat.h"
#include "People.h"
#include "Registration.h"
#include "SceneAvx2.h"

namespace torvexa::simulator::scene {

using people::Capsule;
using people::Crowd;
using people::Vec3;

// The room in skeleton space: the back wall is the plane z = WALL_Z + WALL_SLOPE · x (3.55 m
// at the left of the image, 3.95 m at the right), the floor the plane y = -SENSOR_HEIGHT_M.
constexpr double WALL_Z = 3.75;
constexpr double WALL_SLOPE = 0.08;
constexpr double FLOOR_Y = -people::SENSOR_HEIGHT_M;
constexpr double FAR_AWAY = 1e9;

constexpr Vec3 DEPTH_CAMERA{0.0f, 0.0f, 0.0f};
constexpr Vec3 COLOR_CAMERA{COLOR_CAMERA_X_M, COLOR_CAMERA_Y_M, 0.0f};

// Rays leave a camera at `origin` along d = (x, y, 1) for pixel (u, v), with x = (u - 320) / f
// and y = (240 - v) / f, so the distance t along a ray is the depth of the point it reaches
// (both cameras sit in the plane z = 0).
constexpr double PER_PIXEL = 1.0 / FOCAL_LENGTH_PX;
inline double columnSlope(int32_t u) { return (u - PRINCIPAL_X) * PER_PIXEL; }
inline double rowSlope(int32_t v) { return (PRINCIPAL_Y - v) * PER_PIXEL; }

Target targetOf(const Capsule& capsule, const Vec3& origin);

// The ray o + t·(x, y, 1) (dd = x² + y² + 1) against the sphere with o - centre = oc and
// |oc|² - r² = c: the t where it enters, or a negative value if it misses.
inline double hitSphere(double x, double y, double dd, double ocx, double ocy, double ocz,
                        double c) {
    const double b = x * ocx + y * ocy + ocz;
    const double h = b * b - dd * c;
    if (h < 0) return -1;
    return (-b - std::sqrt(h)) / dd;
}

// The t at which the ray o + t·(x, y, 1) enters the capsule, or a negative value if it
// misses.
// Inlined in the ray loops, where it is most of the work.
__attribute__((always_inline)) inline double hitCapsule(const Target& t, double x, double y,
                                                        double dd) {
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

Box boxOf(const Capsule& capsule, const Vec3& origin);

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
        // (The ends are finite: no NaN for std::min and std::max to pass over.)
        const double lo = std::min(ua, ub) - radius, hi = std::max(ua, ub) + radius;
        const int32_t first = lo < box.u0 ? box.u0 : static_cast<int32_t>(std::floor(lo));
        const int32_t last = hi > box.u1 ? box.u1 : static_cast<int32_t>(std::ceil(hi));
        return {first, last, v, v};
    }
};

Outline outlineOf(const Capsule& capsule, const Vec3& origin);

// The sensor's pose: pitched up by the motor's angle about the depth camera's x axis. Rays and
// people are worked out in the camera's frame (skeleton space), the room and the surfaces'
// colours in the room's, in which the floor is y = FLOOR_Y and the wall z = WALL_Z +
// WALL_SLOPE · x whatever the angle. Level (0 degrees), both frames are the same and nothing
// is turned.
struct Pose {
    explicit Pose(double tiltDegrees = 0)
        : level(tiltDegrees == 0),
          cosine(std::cos(tiltDegrees * 3.14159265358979323846 / 180.0)),
          sine(std::sin(tiltDegrees * 3.14159265358979323846 / 180.0)) {}

    bool level;
    double cosine, sine;

    // A point of the camera's frame in the room's, and back.
    void toRoom(double& y, double& z) const {
        const double roomY = y * cosine + z * sine;
        z = z * cosine - y * sine;
        y = roomY;
    }
    Vec3 toCamera(Vec3 p) const {
        return {p.x, static_cast<float>(p.y * cosine - p.z * sine),
                static_cast<float>(p.y * sine + p.z * cosine)};
    }
};

// The room as the rays from one camera meet it. Level, the wall is the same along a column
// and the floor along a row; tilted, each ray is turned into the room's frame and met there.
class RoomRays {
public:
    explicit RoomRays(const Vec3& origin, const Pose& pose = Pose())
        : origin_(origin), pose_(pose) {
        // The wall z = WALL_Z + WALL_SLOPE · x met along (x, ., 1) from the origin.
        for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
            const double t =
                (WALL_Z + WALL_SLOPE * origin.x - origin.z) / (1.0 - WALL_SLOPE * columnSlope(u));
            wall_[u] = origin.z + t;
        }
        roomOriginY_ = origin.y;
        roomOriginZ_ = origin.z;
        pose_.toRoom(roomOriginY_, roomOriginZ_);
    }

    // What a row's rays (slope y) have in common: level, the floor's depth along the row.
    double rowTerm(double y) const {
        if (!pose_.level) return y;
        return y < -1e-9 ? origin_.z + (FLOOR_Y - origin_.y) / y : FAR_AWAY;
    }

    // The room hit of pixel u of the row with that term.
    Hit hit(int32_t u, double row) const {
        if (!pose_.level) return tiltedHit(u, row);
        return levelHit(u, row);
    }

    // The room hits of the row's pixels u0 to u1, as hit makes them.
    void hits(int32_t u0, int32_t u1, double row, Hit* out) const {
        if (!pose_.level) {
            for (int32_t u = u0; u <= u1; ++u)
                out[u] = tiltedHit(u, row);
            return;
        }
        for (int32_t u = u0; u <= u1; ++u)
            out[u] = levelHit(u, row);
    }

private:
    Hit levelHit(int32_t u, double row) const {
        return row < wall_[u] ? Hit{row, NO_CAPSULE, true} : Hit{wall_[u], NO_CAPSULE, false};
    }

    // The ray along (x, y, 1) in the camera's frame is (x, y', z') in the room's; the depth
    // of a point on it is its t, since the camera's z of the direction is 1.
    Hit tiltedHit(int32_t u, double y) const {
        const double x = columnSlope(u);
        double dy = y, dz = 1.0;
        pose_.toRoom(dy, dz);
        const double floor = dy < -1e-9 ? (FLOOR_Y - roomOriginY_) / dy : FAR_AWAY;
        const double across = dz - WALL_SLOPE * x;
        const double wall =
            across > 1e-9 ? (WALL_Z + WALL_SLOPE * origin_.x - roomOriginZ_) / across : FAR_AWAY;
        return floor < wall ? Hit{origin_.z + floor, NO_CAPSULE, true}
                            : Hit{origin_.z + wall, NO_CAPSULE, false};
    }

    Vec3 origin_;
    Pose pose_;
    double roomOriginY_, roomOriginZ_;
    double wall_[FRAME_WIDTH];
};

// A capsule's exact outline in a camera: the capsule is the convex hull of its two end
// spheres, so its image is the hull of theirs. Each sphere's image is an ellipse; the two
// planes through the camera that touch the side of the capsule (parallel to its axis) touch
// it along two lines, whose images join the ellipses. So the image is the two ellipses and
// the quadrilateral of the four points where those lines meet the spheres. A row's pixels are
// then the union of three intervals: each ellipse's (a quadratic in the column's slope) and
// the quadrilateral's. `exact` is false when the camera comes too near the capsule or its axis
// for this; the outline then stands.
struct Silhouette {
    struct Ball {
        double cx, cy, cz;  // the centre, from the camera
        double c;           // |centre|² - r²
    };
    Ball ends[2];
    double r2;
    int endCount;         // 1 for a sphere
    bool sides;           // the quadrilateral exists (not for a sphere)
    double px[4], py[4];  // the quadrilateral's corners as slopes (x, y) of their rays
    bool exact;

    // The slopes x of the row with slope y whose rays meet the capsule: [lo, hi], or false.
    bool rowSlopes(double y, double& lo, double& hi) const;
};

Silhouette silhouetteOf(const Capsule& capsule, const Vec3& origin);

// The slope x of every column, as columnSlope gives it, and of three columns past the last
// (for loops that read four at a time).
const double* columnSlopes();

// The pixels of a row that some capsule's silhouette covers: runs of pixels from left to
// right, runs[r].u0 to runs[r].u1, with at least one pixel between a run and the next.
struct RowRuns {
    struct Run {
        int32_t u0, u1;
    };
    Run runs[people::MAXIMUM_CAPSULES];
    int count = 0;
};

// Casts the rays that may meet a person, a row at a time. Each capsule's rays are tried only
// within its silhouette (Silhouette, widened by a pixel or two for rounding, and never beyond
// its outline), the capsules from the nearest, and a pixel whose ray already met something
// nearer than all of a capsule skips that capsule's test, which could not win there. Which
// hit a pixel keeps is the same as trying every capsule in turn: the nearest, the room on a
// tie with a capsule, the capsule listed first on a tie between two.
class PeopleRays {
public:
    // How the rays are tried: four at a time where the CPU has AVX2 (the same hits to the
    // bit), or always one at a time.
    enum class Lanes { widest, one };

    // `crowd` in the camera's frame.
    PeopleRays(const Crowd& crowd, const Vec3& origin, const RoomRays& room,
               Lanes lanes = Lanes::widest);

    // Row v: the pixels that some capsule's silhouette covers, in `covered`, with what each
    // one's ray meets first in `hits` (the room where no capsule is met); every other pixel of
    // the row sees the room, which never changes, and its hit is left as it was.
    void castRow(int32_t v, RowRuns& covered, Hit* hits) const;

private:
    struct Limb {
        Target target;
        Box box;
        Outline outline;
        Silhouette silhouette;
        // A pixel whose hit is nearer than this cannot be won by the capsule.
        double skipNearerThan;
        uint8_t index;
    };

    Limb limbs_[people::MAXIMUM_CAPSULES];
    int count_ = 0;
    bool wide_;
    Vec3 origin_;
    const RoomRays& room_;
};

}  // namespace torvexa::simulator::scene

// What the scene's loops share with their AVX2 build (SceneAvx2.cpp): plain structs and the
// functions' declarations, and no inline code, so that nothing built for AVX2 can stand in
// for the baseline build's own copy of a function.
#pragma once

#include <cstdint>

namespace torvexa::simulator::scene {

constexpr uint8_t NO_CAPSULE = 0xFF;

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

// What the ray through one pixel meets first.
struct Hit {
    double z;         // depth
    uint8_t capsule;  // NO_CAPSULE: the room
    bool floor;       // for the room: the floor rather than the wall
};

// One capsule's rays over the pixels u0 to u1 of a row with slope y (yy = y²), as
// PeopleRays::castRow tries them (the same arithmetic as hitCapsule, four pixels at a time):
// a pixel whose hit is nearer than skipNearerThan is left alone, else a nearer hit (or an
// equal one of a capsule listed after k) becomes capsule k's at depth originZ + t. `slopes`
// holds each column's slope and three more after the last. For CPUs with AVX2 only.
void castSpanAvx2(const Target& target, double originZ, double skipNearerThan, uint8_t k,
                  const double* slopes, int32_t u0, int32_t u1, double y, double yy, Hit* hits);

// Whether the CPU (and the system) runs AVX2 code; the check runs once.
bool cpuHasAvx2();

// A capsule's axis in the room's frame, for its light: a and b - a (each difference taken in
// single precision, as the capsule's ends are), |b - a|² and whether the capsule has an axis
// (|b - a|² > 1e-12).
struct Bone {
    double ax, ay, az, abx, aby, abz, ab2;
    bool axis;
};

// The light a person's point (x, y, z) of the capsule bones[capsules[i]] gets, for n points:
// lit from above, left and in front, by its normal away from the axis, 0.42 + 0.62 · max(0,
// (-0.32, 0.56, -0.76) · normal). For CPUs with AVX2 only; lightOf (Surfaces.cpp) is the same
// one point at a time.
void lightAvx2(const Bone* bones, const uint8_t* capsules, const double* x, const double* y,
               const double* z, int32_t n, double* light);

}  // namespace torvexa::simulator::scene

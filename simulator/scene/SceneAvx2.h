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

// A row's pixels that meet a person, i from 0: column columns[i], capsule capsules[i], the
// point (x, y, z)[i] it meets in the room's frame and that capsule's colour there before its
// light (r, g, b)[i]. Each array holds three more pixels past the last, copies of one of
// the row's pixels (read four at a time, never written).
struct PeoplePoints {
    const int32_t* columns;
    const uint8_t* capsules;
    const double *x, *y, *z, *r, *g, *b;
};

// The colour words of n such pixels of a row, as shadePeople makes them (Surfaces.cpp): each
// colour lit by lightOf, darkened by the lens (1 - 0.22 (lensColumns[u] + lensRow)), the
// noise added, rounded and clamped. For CPUs with AVX2 only.
void peopleWordsAvx2(const Bone* bones, const PeoplePoints& points, int32_t n,
                     const double* lensColumns, double lensRow, const int32_t* noise,
                     uint32_t* words);

// A row's floor pixels that someone's shadow may reach, i from 0: column columns[i], a bit
// for each person whose shadow may reach it people[i], the point (x, z)[i] it meets in the
// room's frame and its floorShade shades[i]. Each array holds three more pixels past the last,
// copies of one of the row's pixels (read four at a time, never written).
struct FloorPoints {
    const int32_t* columns;
    const uint8_t* people;
    const double *x, *z, *shades;
};

// The colour words of n such pixels of a row, as shadeFloor makes them (Surfaces.cpp): the
// wood of each shade darkened where it meets the wall and under each of its people p (of
// peopleCount, whose hips stand at (hipX, hipZ)[p]), darkened by the lens (1 - 0.22
// (lensColumns[u] + lensRow)), the noise added, rounded and clamped. For CPUs with AVX2 only.
void floorWordsAvx2(const FloorPoints& points, int32_t n, int32_t peopleCount, const double* hipX,
                    const double* hipZ, const double* lensColumns, double lensRow,
                    const int32_t* noise, uint32_t* words);

// noiseOfRow's noise of a row (Surfaces.cpp), whose hash starts from rowTerm, eight pixels
// at a time for the row's `width` pixels (a multiple of eight). For CPUs with AVX2 only.
void noiseOfRowAvx2(uint32_t rowTerm, int32_t width, int32_t noiseMaximum, int32_t* noise);

}  // namespace torvexa::simulator::scene

#include "Surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Viewpoint.h"

namespace torvexa::simulator::scene {

namespace {

using people::Material;
using people::Person;

Rgb rgbOf(uint32_t word) {
    return {static_cast<double>(word >> 16 & 0xFF), static_cast<double>(word >> 8 & 0xFF),
            static_cast<double>(word & 0xFF)};
}

Rgb scaled(Rgb c, double s) { return {c.r * s, c.g * s, c.b * s}; }

Rgb mix(Rgb a, Rgb b, double w) {
    return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
}

// Rounded and clamped to 0..255 (0 at or below 0, 255 at or above 255), without branches.
uint32_t channel(double value) {
    return static_cast<uint32_t>(std::min(std::max(value, 0.0), 255.0) + 0.5);
}

uint32_t wordOf(Rgb c) { return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b); }

// noisyWord, inlined in the loops that shade whole rows.
__attribute__((always_inline)) inline uint32_t noisy(Rgb color, int32_t noise) {
    return wordOf({color.r + noise, color.g + noise, color.b + noise});
}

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

// The wooden floor at (x, z): planks running towards the wall, each its own shade; 0 in the
// gaps between them.
double woodShade(double x, double z) {
    const double across = (x + 10.0) * (1 / 0.16);
    const int32_t plank = floorOf(across);
    const double along = (z + 1.3 * cellNoise(plank, 1)) * (1 / 1.2);
    const int32_t piece = floorOf(along);
    if (across - plank < 0.05 || along - piece < 0.012) return 0;
    const double grain = 0.93 + 0.07 * cellNoise(plank, floorOf(z * 40));
    return (0.82 + 0.3 * cellNoise(plank, piece)) * grain;
}

// The floor of that shade at (x, z), darker where it meets the wall and under each person
// of `people` (a bit each; the others are too far away to darken it).
Rgb litFloor(double shade, double x, double z, const Crowd& crowd, uint32_t people) {
    if (shade == 0) return {72, 46, 28};
    const Rgb wood = scaled({156, 108, 64}, shade);
    const double toWall = (WALL_Z + WALL_SLOPE * x - z) / 0.4;
    double light = toWall < 1 ? 1.0 - 0.3 * (1 - toWall) * (1 - toWall) : 1.0;
    for (int p = 0; p < crowd.count; ++p) {
        if ((people >> p & 1) == 0) continue;
        const Vec3& hip = crowd.people[p].joints[0];
        const double ddx = x - hip.x, ddz = z - hip.z;
        const double spread = (ddx * ddx + ddz * ddz) / 0.16;
        if (spread < 1) light *= 1.0 - 0.45 * (1 - spread) * (1 - spread);
    }
    return scaled(wood, light);
}

Rgb floorColor(double x, double z, const Crowd& crowd) {
    return litFloor(woodShade(x, z), x, z, crowd, ~0u);
}

Bone boneOf(const Capsule& capsule) {
    Bone bone;
    bone.ax = capsule.a.x;
    bone.ay = capsule.a.y;
    bone.az = capsule.a.z;
    bone.abx = capsule.b.x - capsule.a.x;
    bone.aby = capsule.b.y - capsule.a.y;
    bone.abz = capsule.b.z - capsule.a.z;
    bone.ab2 = bone.abx * bone.abx + bone.aby * bone.aby + bone.abz * bone.abz;
    bone.axis = bone.ab2 > 1e-12;
    return bone;
}

// The colour of a person's capsule at (px, py, pz) before its light.
Rgb personBase(const Crowd& crowd, const Capsule& capsule, double px, double py, double pz) {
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
    return base;
}

// Lit from above, left and in front: a normal away from the bone's axis (lightAvx2 does the
// same four points at a time).
double lightOf(const Bone& bone, double px, double py, double pz) {
    double s = 0;
    if (bone.axis) {
        s = ((px - bone.ax) * bone.abx + (py - bone.ay) * bone.aby + (pz - bone.az) * bone.abz) /
            bone.ab2;
        s = s < 0 ? 0 : s > 1 ? 1 : s;
    }
    double nx = px - (bone.ax + s * bone.abx), ny = py - (bone.ay + s * bone.aby),
           nz = pz - (bone.az + s * bone.abz);
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 1e-9) {
        nx /= length;
        ny /= length;
        nz /= length;
    }
    const double lambert = -0.32 * nx + 0.56 * ny - 0.76 * nz;
    return 0.42 + 0.62 * (lambert > 0 ? lambert : 0);
}

Rgb personColor(const Crowd& crowd, const Capsule& capsule, double px, double py, double pz) {
    return scaled(personBase(crowd, capsule, px, py, pz), lightOf(boneOf(capsule), px, py, pz));
}

}  // namespace

namespace {

// The lens's darkening, 1 - 0.22 (cu² + cv²) with cu and cv the pixel's distance from the
// centre over half the width: the squares of each column's and each row's.
struct LensSquares {
    double column[FRAME_WIDTH];
    double row[FRAME_HEIGHT];
    LensSquares() {
        for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
            const double cu = (u - PRINCIPAL_X) / PRINCIPAL_X;
            column[u] = cu * cu;
        }
        for (int32_t v = 0; v < FRAME_HEIGHT; ++v) {
            const double cv = (v - PRINCIPAL_Y) / PRINCIPAL_X;
            row[v] = cv * cv;
        }
    }
};

const LensSquares& lensSquares() {
    static const LensSquares* const squares = new LensSquares;  // never freed, like the rooms
    return *squares;
}

Rgb throughLens(Rgb color, int32_t u, int32_t v) {
    const LensSquares& lens = lensSquares();
    return scaled(color, 1.0 - 0.22 * (lens.column[u] + lens.row[v]));
}

// Where a hit of pixel u of the row with slope y lies in the room's frame.
struct RoomPoint {
    double x, y, z;
};

RoomPoint roomPointOf(const Hit& hit, int32_t u, double y, const Pose& pose) {
    RoomPoint p{COLOR_CAMERA.x + hit.z * columnSlope(u), COLOR_CAMERA.y + hit.z * y, hit.z};
    if (!pose.level) pose.toRoom(p.y, p.z);
    return p;
}

}  // namespace

// The colour of a hit at pixel (u, v) of the colour camera, y being the row's slope, before
// the sensor's noise: the surface's colour, darkened towards the corners by the lens.
Rgb surfaceColor(const Hit& hit, int32_t u, int32_t v, double y, const Crowd& crowd,
                 const Pose& pose) {
    const RoomPoint p = roomPointOf(hit, u, y, pose);
    Rgb color;
    if (hit.capsule != NO_CAPSULE) {
        color = personColor(crowd, crowd.capsules[hit.capsule], p.x, p.y, p.z);
    } else if (hit.floor) {
        color = floorColor(p.x, p.z, crowd);
    } else {
        color = wallColor(p.x, p.y - FLOOR_Y);
    }
    return throughLens(color, u, v);
}

double floorShade(const Hit& hit, int32_t u, double y, const Pose& pose) {
    const RoomPoint p = roomPointOf(hit, u, y, pose);
    return woodShade(p.x, p.z);
}

void bonesOf(const Crowd& crowd, Bone* bones) {
    for (int k = 0; k < crowd.capsuleCount; ++k)
        bones[k] = boneOf(crowd.capsules[k]);
}

void shadePeople(const Bone* bones, const Hit* hits, const RowRuns& covered, int32_t v, double y,
                 const Crowd& crowd, const Pose& pose, const int32_t* noise, uint32_t* words,
                 bool widest) {
    // The row's people's points and their colours before the light first, then their words
    // (four at a time where the CPU can).
    constexpr int32_t SIZE = FRAME_WIDTH + 3;  // three more, as PeoplePoints has them
    int32_t columns[SIZE];
    uint8_t capsules[SIZE];
    double xs[SIZE], ys[SIZE], zs[SIZE], rs[SIZE], gs[SIZE], bs[SIZE];
    int32_t n = 0;
    // A capsule of one colour all over (not a shirt or a head) gives it to every pixel of
    // it: worked out once for each run of its pixels.
    uint8_t last = NO_CAPSULE;
    bool plain = false;
    Rgb plainBase{};
    for (int r = 0; r < covered.count; ++r) {
        for (int32_t u = covered.runs[r].u0; u <= covered.runs[r].u1; ++u) {
            const Hit& hit = hits[u];
            if (hit.capsule == NO_CAPSULE) continue;
            const RoomPoint p = roomPointOf(hit, u, y, pose);
            const Capsule& capsule = crowd.capsules[hit.capsule];
            if (hit.capsule != last) {
                last = hit.capsule;
                plain = capsule.material != Material::shirt && capsule.material != Material::head;
                if (plain) plainBase = personBase(crowd, capsule, p.x, p.y, p.z);
            }
            const Rgb base = plain ? plainBase : personBase(crowd, capsule, p.x, p.y, p.z);
            columns[n] = u;
            capsules[n] = hit.capsule;
            xs[n] = p.x;
            ys[n] = p.y;
            zs[n] = p.z;
            rs[n] = base.r;
            gs[n] = base.g;
            bs[n] = base.b;
            ++n;
        }
    }
    if (n == 0) return;
    if (widest && cpuHasAvx2()) {
        for (int32_t i = n; i < n + 3; ++i) {
            columns[i] = columns[0];
            capsules[i] = capsules[0];
            xs[i] = xs[0];
            ys[i] = ys[0];
            zs[i] = zs[0];
            rs[i] = rs[0];
            gs[i] = gs[0];
            bs[i] = bs[0];
        }
        const PeoplePoints points{columns, capsules, xs, ys, zs, rs, gs, bs};
        const LensSquares& lens = lensSquares();
        peopleWordsAvx2(bones, points, n, lens.column, lens.row[v], noise, words);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t u = columns[i];
        const Rgb base{rs[i], gs[i], bs[i]};
        const double light = lightOf(bones[capsules[i]], xs[i], ys[i], zs[i]);
        words[u] = noisy(throughLens(scaled(base, light), u, v), noise[u]);
    }
}

void shadeFloor(const RoomRays& rays, int32_t v, double y, const double* shades,
                const uint8_t* people, int32_t u0, int32_t u1, const Crowd& crowd, const Pose& pose,
                const int32_t* noise, uint32_t* words, bool widest) {
    const double row = rays.rowTerm(y);
    // The row's floor pixels in someone's shadow first, then their words, four at a time
    // where the CPU allows.
    constexpr int32_t SIZE = FRAME_WIDTH + 3;  // three more, as FloorPoints has them
    int32_t columns[SIZE];
    uint8_t whose[SIZE];
    double xs[SIZE], zs[SIZE], floorShades[SIZE];
    int32_t n = 0;
    for (int32_t u = u0; u <= u1; ++u) {
        if (people[u] == 0) continue;
        const Hit hit = rays.hit(u, row);
        if (!hit.floor) continue;
        const RoomPoint p = roomPointOf(hit, u, y, pose);
        columns[n] = u;
        whose[n] = people[u];
        xs[n] = p.x;
        zs[n] = p.z;
        floorShades[n] = shades[u];
        ++n;
    }
    if (n == 0) return;
    if (widest && cpuHasAvx2()) {
        for (int32_t i = n; i < n + 3; ++i) {
            columns[i] = columns[0];
            whose[i] = whose[0];
            xs[i] = xs[0];
            zs[i] = zs[0];
            floorShades[i] = floorShades[0];
        }
        double hipX[people::MAXIMUM_PEOPLE], hipZ[people::MAXIMUM_PEOPLE];
        for (int p = 0; p < crowd.count; ++p) {
            hipX[p] = crowd.people[p].joints[0].x;
            hipZ[p] = crowd.people[p].joints[0].z;
        }
        const FloorPoints points{columns, whose, xs, zs, floorShades};
        const LensSquares& lens = lensSquares();
        floorWordsAvx2(points, n, crowd.count, hipX, hipZ, lens.column, lens.row[v], noise,
                       words);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t u = columns[i];
        const Rgb color = litFloor(floorShades[i], xs[i], zs[i], crowd, whose[i]);
        words[u] = noisy(throughLens(color, u, v), noise[u]);
    }
}

void applyDepthRange(void* words, uint32_t minimum, uint32_t maximum) {
    auto* bytes = static_cast<unsigned char*>(words);
    for (size_t pixel = 0; pixel < size_t{FRAME_PIXELS}; ++pixel) {
        uint16_t word;
        std::memcpy(&word, bytes + 2 * pixel, sizeof word);
        word = rangedDepthWord(word, minimum, maximum);
        std::memcpy(bytes + 2 * pixel, &word, sizeof word);
    }
}

int32_t infraredLevel(uint16_t depthWord, int32_t v, const Pose& pose) {
    const uint32_t millimetres = depthWord >> 3;
    if (millimetres == 0 || depthWord == DEPTH_TOO_FAR_WORD || depthWord == DEPTH_UNKNOWN_WORD) {
        return 0;
    }
    // What the surface is made of: a person's clothes and skin by player, else the floor or
    // the wall by the height of the point in the room.
    static constexpr double PLAYER_REFLECTANCE[8] = {0, 0.78, 0.62, 0.52, 0.6, 0.6, 0.6, 0.6};
    const double z = millimetres / 1000.0;
    double reflectance = PLAYER_REFLECTANCE[depthWord & 7];
    if ((depthWord & 7) == 0) {
        double y = z * rowSlope(v), depth = z;
        pose.toRoom(y, depth);
        reflectance = y < FLOOR_Y + 0.02 ? 0.5 : 0.86;
    }
    // The emitter's light spreads with the square of the distance; nearer than 1.2 m the
    // sensor's gain is turned down as far as it goes.
    const double falloff = z < 1.2 ? 1.0 : (1.2 / z) * (1.2 / z);
    const double level = 2.6 * 1023.0 * reflectance * falloff;
    return level >= 1023.0 ? 1023 : static_cast<int32_t>(level + 0.5);
}

namespace {

#if defined(__SSE2__)
// The low 32 bits of each lane's product by `factor` (in every lane): SSE2 multiplies only
// the even lanes, so the odd ones are shifted down, multiplied and put back between them.
inline __m128i timesWord(__m128i value, __m128i factor) {
    const __m128i even = _mm_mul_epu32(value, factor);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(value, 32), factor);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Each lane's quotient by 9: its product by ceil(2^33 / 9) shifted down 33 bits (exact for
// every 32-bit value).
inline __m128i dividedBy9(__m128i value) {
    const __m128i magic = _mm_set1_epi32(0x38E38E39);
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(value, magic), 33);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(value, 32), magic), 33);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}
#endif

}  // namespace

void noiseOfRow(int32_t v, uint32_t frameNumber, int32_t* noise, bool widest) {
    const uint32_t rowTerm = (static_cast<uint32_t>(v) + 0x7F4A7C15u) * 0x85EBCA77u ^
                             (frameNumber + 0x165667B1u) * 0xC2B2AE3Du;
    static_assert(FRAME_WIDTH % 8 == 0, "whole groups of eight");
    if (widest && cpuHasAvx2()) {
        noiseOfRowAvx2(rowTerm, FRAME_WIDTH, NOISE_MAXIMUM, noise);
        return;
    }
#if defined(__SSE2__)
    // Four pixels at a time (the width is a multiple of four), the same hash as below.
    static_assert(FRAME_WIDTH % 4 == 0, "whole groups of four");
    const __m128i row = _mm_set1_epi32(static_cast<int32_t>(rowTerm));
    const __m128i first = _mm_set1_epi32(0x2C1B3C6D), second = _mm_set1_epi32(0x297A2D39);
    const __m128i step = _mm_set1_epi32(static_cast<int32_t>(4 * 0x9E3779B1u));
    __m128i column =
        _mm_setr_epi32(0, static_cast<int32_t>(0x9E3779B1u), static_cast<int32_t>(2 * 0x9E3779B1u),
                       static_cast<int32_t>(3 * 0x9E3779B1u));
    for (int32_t u = 0; u < FRAME_WIDTH; u += 4) {
        __m128i h = _mm_xor_si128(column, row);
        h = _mm_xor_si128(h, _mm_srli_epi32(h, 15));
        h = timesWord(h, first);
        h = _mm_xor_si128(h, _mm_srli_epi32(h, 12));
        h = timesWord(h, second);
        h = _mm_xor_si128(h, _mm_srli_epi32(h, 15));
        const __m128i quotient = dividedBy9(h);
        const __m128i nine = _mm_add_epi32(_mm_slli_epi32(quotient, 3), quotient);
        const __m128i value = _mm_sub_epi32(_mm_sub_epi32(h, nine), _mm_set1_epi32(NOISE_MAXIMUM));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(noise + u), value);
        column = _mm_add_epi32(column, step);
    }
#else
    for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
        uint32_t h = static_cast<uint32_t>(u) * 0x9E3779B1u ^ rowTerm;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        noise[u] = static_cast<int32_t>(h % 9) - NOISE_MAXIMUM;
    }
#endif
}

uint32_t noisyWord(Rgb color, int32_t noise) { return noisy(color, noise); }

}  // namespace torvexa::simulator::scene

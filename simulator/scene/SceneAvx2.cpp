// The people's rays and their light four pixels at a time, for CPUs with AVX2. Every lane
// does the scalar code's operations (hitCapsule and hitSphere in RayCasting.h, lightOf in
// Surfaces.cpp) in the same order, without fused operations, and picks among its branches'
// results with masks, so that each pixel comes out as the scalar code makes it, to the bit.
// This file is built with -mavx2 and sees only SceneAvx2.h: no inline function of the
// baseline build is compiled here.
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "SceneAvx2.h"

namespace torvexa::simulator::scene {

namespace {

inline __m256d negated(__m256d value) { return _mm256_xor_pd(value, _mm256_set1_pd(-0.0)); }

// hitSphere for four rays: b is x·ocx + y·ocy + ocz, c is |oc|² - r².
inline __m256d sphereTimes(__m256d b, __m256d dd, double c) {
    const __m256d h = _mm256_sub_pd(_mm256_mul_pd(b, b), _mm256_mul_pd(dd, _mm256_set1_pd(c)));
    const __m256d t = _mm256_div_pd(_mm256_sub_pd(negated(b), _mm256_sqrt_pd(h)), dd);
    return _mm256_blendv_pd(t, _mm256_set1_pd(-1.0),
                            _mm256_cmp_pd(h, _mm256_setzero_pd(), _CMP_LT_OQ));
}

// x·ocx + y·ocy + ocz, with yo = y·ocy.
inline __m256d along(__m256d x, double ocx, double yo, double ocz) {
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(ocx)), _mm256_set1_pd(yo)),
                         _mm256_set1_pd(ocz));
}

// hitCapsule for the rays along (x, y, 1), dd = x² + y² + 1. An end's sphere is worked out
// only when some lane needs it: most rays meet the side or miss the cylinder.
inline __m256d capsuleTimes(const Target& t, __m256d x, double y, __m256d dd) {
    const __m256d dA = along(x, t.oax, y * t.oay, t.oaz);
    if (t.sphere) return sphereTimes(dA, dd, t.sphereAC);
    const __m256d zero = _mm256_setzero_pd(), missed = _mm256_set1_pd(-1.0);
    const __m256d ab2 = _mm256_set1_pd(t.ab2), abo = _mm256_set1_pd(t.abo);
    const __m256d abd = along(x, t.abx, t.aby * y, t.abz);
    const __m256d a = _mm256_sub_pd(_mm256_mul_pd(ab2, dd), _mm256_mul_pd(abd, abd));
    const __m256d side =
        _mm256_cmp_pd(a, _mm256_mul_pd(_mm256_set1_pd(1e-9 * t.ab2), dd), _CMP_GT_OQ);
    // Across the axis: the cylinder, or the sphere at the end beyond which it is met.
    const __m256d b = _mm256_sub_pd(_mm256_mul_pd(ab2, dA), _mm256_mul_pd(abo, abd));
    const __m256d h =
        _mm256_sub_pd(_mm256_mul_pd(b, b), _mm256_mul_pd(a, _mm256_set1_pd(t.cylinderC)));
    const __m256d distance = _mm256_div_pd(_mm256_sub_pd(negated(b), _mm256_sqrt_pd(h)), a);
    const __m256d at = _mm256_add_pd(abo, _mm256_mul_pd(distance, abd));
    const __m256d within =
        _mm256_and_pd(_mm256_cmp_pd(at, zero, _CMP_GT_OQ), _mm256_cmp_pd(at, ab2, _CMP_LT_OQ));
    const __m256d cylinderMissed = _mm256_cmp_pd(h, zero, _CMP_LT_OQ);
    const __m256d beforeA = _mm256_cmp_pd(at, zero, _CMP_LE_OQ);
    // The lanes that take an end's sphere: along the axis (both), or past an end of the side.
    const __m256d beyond = _mm256_andnot_pd(_mm256_or_pd(within, cylinderMissed), side);
    const __m256d needA =
        _mm256_or_pd(_mm256_andnot_pd(side, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))),
                     _mm256_and_pd(beyond, beforeA));
    const __m256d needB =
        _mm256_or_pd(_mm256_andnot_pd(side, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))),
                     _mm256_andnot_pd(beforeA, beyond));
    const __m256d ta = _mm256_movemask_pd(needA) != 0 ? sphereTimes(dA, dd, t.sphereAC) : missed;
    const __m256d tb = _mm256_movemask_pd(needB) != 0
                           ? sphereTimes(along(x, t.obx, y * t.oby, t.obz), dd, t.sphereBC)
                           : missed;
    __m256d across = _mm256_blendv_pd(tb, ta, beforeA);
    across = _mm256_blendv_pd(across, distance, within);
    across = _mm256_blendv_pd(across, missed, cylinderMissed);
    if (_mm256_movemask_pd(side) == 0xF) return across;
    // Along the axis: the nearer of the two spheres that is met.
    __m256d axis = _mm256_blendv_pd(tb, ta, _mm256_cmp_pd(ta, tb, _CMP_LT_OQ));
    axis = _mm256_blendv_pd(axis, ta, _mm256_cmp_pd(tb, zero, _CMP_LT_OQ));
    axis = _mm256_blendv_pd(axis, tb, _mm256_cmp_pd(ta, zero, _CMP_LT_OQ));
    return _mm256_blendv_pd(axis, across, side);
}

}  // namespace

// A hit is its depth and two bytes, 16 bytes in all: two 32-byte loads hold four depths.
static_assert(sizeof(Hit) == 2 * sizeof(double), "a hit is two doubles long");
// A hit written back whole puts the capsule's number in the byte after the depth and
// "not the floor" in the next.
static_assert(offsetof(Hit, capsule) == sizeof(double) && offsetof(Hit, floor) == sizeof(double) + 1,
              "a hit's capsule and floor bytes follow its depth");

void castSpanAvx2(const Target& target, double originZ, double skipNearerThan, uint8_t k,
                  const double* slopes, int32_t u0, int32_t u1, double y, double yy, Hit* hits) {
    const __m256d rowTerm = _mm256_set1_pd(yy), one = _mm256_set1_pd(1.0);
    const __m256d skip = _mm256_set1_pd(skipNearerThan), origin = _mm256_set1_pd(originZ);
    for (int32_t u = u0; u <= u1; u += 4) {
        const int32_t lanes = u1 - u + 1 < 4 ? u1 - u + 1 : 4;
        // The four pixels' hits so far; past the span's end, copies of its first. (first and
        // second, the four whole hits, are read only when all four are in the span.)
        __m256d met, first = _mm256_setzero_pd(), second = first;
        if (lanes == 4) {
            first = _mm256_loadu_pd(reinterpret_cast<const double*>(hits + u));
            second = _mm256_loadu_pd(reinterpret_cast<const double*>(hits + u + 2));
            met = _mm256_permute4x64_pd(_mm256_unpacklo_pd(first, second), _MM_SHUFFLE(3, 1, 2, 0));
        } else {
            met = _mm256_setr_pd(hits[u].z, hits[u + (lanes > 1)].z, hits[u + 2 * (lanes > 2)].z,
                                 hits[u + 3 * (lanes > 3)].z);
        }
        const __m256d tried = _mm256_cmp_pd(met, skip, _CMP_NLT_UQ);
        if (_mm256_movemask_pd(tried) == 0) continue;
        const __m256d x = _mm256_loadu_pd(slopes + u);
        const __m256d dd = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, x), rowTerm), one);
        const __m256d t = capsuleTimes(target, x, y, dd);
        const __m256d z = _mm256_add_pd(origin, t);
        // The capsule's hit where the ray meets it (t > 0) nearer than what it met so far, or
        // as near and listed before that.
        const __m256d entered =
            _mm256_and_pd(tried, _mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_GT_OQ));
        const __m256d nearerLanes = _mm256_and_pd(entered, _mm256_cmp_pd(z, met, _CMP_LT_OQ));
        const int nearer = _mm256_movemask_pd(nearerLanes);
        const int equal =
            _mm256_movemask_pd(_mm256_and_pd(entered, _mm256_cmp_pd(z, met, _CMP_EQ_OQ)));
        if (nearer == 0 && equal == 0) continue;
        if (lanes == 4 && equal == 0) {
            // The four hits written back whole, two to a store: the capsule's hit {z, k, not
            // the floor} where it is nearer (its second eight bytes k and zeros), the hit as
            // it was elsewhere.
            const __m256d tag = _mm256_castsi256_pd(_mm256_set1_epi64x(k));
            const __m256d near01 = _mm256_blend_pd(
                _mm256_permute4x64_pd(z, _MM_SHUFFLE(1, 1, 0, 0)), tag, 0xA);
            const __m256d near23 = _mm256_blend_pd(
                _mm256_permute4x64_pd(z, _MM_SHUFFLE(3, 3, 2, 2)), tag, 0xA);
            _mm256_storeu_pd(reinterpret_cast<double*>(hits + u),
                             _mm256_blendv_pd(first, near01,
                                              _mm256_permute4x64_pd(nearerLanes,
                                                                    _MM_SHUFFLE(1, 1, 0, 0))));
            _mm256_storeu_pd(reinterpret_cast<double*>(hits + u + 2),
                             _mm256_blendv_pd(second, near23,
                                              _mm256_permute4x64_pd(nearerLanes,
                                                                    _MM_SHUFFLE(3, 3, 2, 2))));
            continue;
        }
        alignas(32) double depths[4];
        _mm256_store_pd(depths, z);
        for (int32_t i = 0; i < lanes; ++i) {
            Hit& hit = hits[u + i];
            if ((nearer >> i & 1) != 0 ||
                ((equal >> i & 1) != 0 && hit.capsule != NO_CAPSULE && k < hit.capsule)) {
                hit = {depths[i], k, false};
            }
        }
    }
}

namespace {

// The bones of four points, lane by lane.
struct FourBones {
    __m256d ax, ay, az, abx, aby, abz, ab2;

    FourBones(const Bone* bones, const uint8_t* capsules) {
        if (capsules[0] == capsules[1] && capsules[0] == capsules[2] &&
            capsules[0] == capsules[3]) {
            // Most often: four pixels of one capsule.
            const Bone& bone = bones[capsules[0]];
            ax = _mm256_set1_pd(bone.ax);
            ay = _mm256_set1_pd(bone.ay);
            az = _mm256_set1_pd(bone.az);
            abx = _mm256_set1_pd(bone.abx);
            aby = _mm256_set1_pd(bone.aby);
            abz = _mm256_set1_pd(bone.abz);
            ab2 = _mm256_set1_pd(bone.ab2);
            return;
        }
        const Bone& b0 = bones[capsules[0]];
        const Bone& b1 = bones[capsules[1]];
        const Bone& b2 = bones[capsules[2]];
        const Bone& b3 = bones[capsules[3]];
        ax = _mm256_setr_pd(b0.ax, b1.ax, b2.ax, b3.ax);
        ay = _mm256_setr_pd(b0.ay, b1.ay, b2.ay, b3.ay);
        az = _mm256_setr_pd(b0.az, b1.az, b2.az, b3.az);
        abx = _mm256_setr_pd(b0.abx, b1.abx, b2.abx, b3.abx);
        aby = _mm256_setr_pd(b0.aby, b1.aby, b2.aby, b3.aby);
        abz = _mm256_setr_pd(b0.abz, b1.abz, b2.abz, b3.abz);
        ab2 = _mm256_setr_pd(b0.ab2, b1.ab2, b2.ab2, b3.ab2);
    }
};

inline __m256d lightOfFour(const Bone* bones, const uint8_t* capsules, __m256d px, __m256d py,
                           __m256d pz) {
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const FourBones four(bones, capsules);
    const __m256d ax = four.ax, ay = four.ay, az = four.az;
    const __m256d abx = four.abx, aby = four.aby, abz = four.abz, ab2 = four.ab2;
    // Where along the axis the point lies, from 0 (a) to 1 (b); 0 for a capsule with no axis.
    __m256d s =
        _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(px, ax), abx),
                                                  _mm256_mul_pd(_mm256_sub_pd(py, ay), aby)),
                                    _mm256_mul_pd(_mm256_sub_pd(pz, az), abz)),
                      ab2);
    s = _mm256_blendv_pd(_mm256_blendv_pd(s, one, _mm256_cmp_pd(s, one, _CMP_GT_OQ)), zero,
                         _mm256_cmp_pd(s, zero, _CMP_LT_OQ));
    s = _mm256_and_pd(s, _mm256_cmp_pd(ab2, _mm256_set1_pd(1e-12), _CMP_GT_OQ));
    __m256d nx = _mm256_sub_pd(px, _mm256_add_pd(ax, _mm256_mul_pd(s, abx)));
    __m256d ny = _mm256_sub_pd(py, _mm256_add_pd(ay, _mm256_mul_pd(s, aby)));
    __m256d nz = _mm256_sub_pd(pz, _mm256_add_pd(az, _mm256_mul_pd(s, abz)));
    const __m256d length = _mm256_sqrt_pd(_mm256_add_pd(
        _mm256_add_pd(_mm256_mul_pd(nx, nx), _mm256_mul_pd(ny, ny)), _mm256_mul_pd(nz, nz)));
    const __m256d apart = _mm256_cmp_pd(length, _mm256_set1_pd(1e-9), _CMP_GT_OQ);
    nx = _mm256_blendv_pd(nx, _mm256_div_pd(nx, length), apart);
    ny = _mm256_blendv_pd(ny, _mm256_div_pd(ny, length), apart);
    nz = _mm256_blendv_pd(nz, _mm256_div_pd(nz, length), apart);
    const __m256d lambert = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(-0.32), nx),
                                                        _mm256_mul_pd(_mm256_set1_pd(0.56), ny)),
                                          _mm256_mul_pd(_mm256_set1_pd(0.76), nz));
    const __m256d lit = _mm256_and_pd(lambert, _mm256_cmp_pd(lambert, zero, _CMP_GT_OQ));
    return _mm256_add_pd(_mm256_set1_pd(0.42), _mm256_mul_pd(_mm256_set1_pd(0.62), lit));
}

}  // namespace

namespace {

// Rounded and clamped to 0..255, as channel does it (Surfaces.cpp): std::max(value, 0.0) is
// max(0, value) and std::min(that, 255.0) is min(255, that) on every value, NaN included.
inline __m128i channels(__m256d value) {
    const __m256d clamped =
        _mm256_min_pd(_mm256_set1_pd(255.0), _mm256_max_pd(_mm256_setzero_pd(), value));
    return _mm256_cvttpd_epi32(_mm256_add_pd(clamped, _mm256_set1_pd(0.5)));
}

// Four pixels' words, from their first index i in `points`; `lanes` of them are written.
inline void peopleWordsOfFour(const Bone* bones, const PeoplePoints& points, int32_t i,
                              int32_t lanes, const double* lensColumns, double lensRow,
                              const int32_t* noise, uint32_t* words) {
    const __m128i columns = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points.columns + i));
    const __m256d light = lightOfFour(bones, points.capsules + i, _mm256_loadu_pd(points.x + i),
                                      _mm256_loadu_pd(points.y + i), _mm256_loadu_pd(points.z + i));
    const __m256d darkening = _mm256_sub_pd(
        _mm256_set1_pd(1.0),
        _mm256_mul_pd(_mm256_set1_pd(0.22),
                      _mm256_add_pd(_mm256_mask_i32gather_pd(_mm256_setzero_pd(), lensColumns,
                                                             columns, _mm256_set1_pd(-0.0), 8),
                                    _mm256_set1_pd(lensRow))));
    const __m256d n = _mm256_cvtepi32_pd(
        _mm_mask_i32gather_epi32(_mm_setzero_si128(), noise, columns, _mm_set1_epi32(-1), 4));
    auto channel = [&](const double* base) {
        return channels(_mm256_add_pd(
            _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(base + i), light), darkening), n));
    };
    const __m128i word = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(channel(points.r), 16), _mm_slli_epi32(channel(points.g), 8)),
        channel(points.b));
    if (lanes == 4) {
        words[points.columns[i]] = static_cast<uint32_t>(_mm_extract_epi32(word, 0));
        words[points.columns[i + 1]] = static_cast<uint32_t>(_mm_extract_epi32(word, 1));
        words[points.columns[i + 2]] = static_cast<uint32_t>(_mm_extract_epi32(word, 2));
        words[points.columns[i + 3]] = static_cast<uint32_t>(_mm_extract_epi32(word, 3));
        return;
    }
    alignas(16) uint32_t made[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(made), word);
    for (int32_t lane = 0; lane < lanes; ++lane)
        words[points.columns[i + lane]] = made[lane];
}

// Four floor pixels' words, from their first index i in `points`; `lanes` of them are
// written. litFloor's arithmetic (Surfaces.cpp) in each lane, the gaps between the planks
// picked last.
inline void floorWordsOfFour(const FloorPoints& points, int32_t i, int32_t lanes,
                             int32_t peopleCount, const double* hipX, const double* hipZ,
                             const double* lensColumns, double lensRow, const int32_t* noise,
                             uint32_t* words) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d x = _mm256_loadu_pd(points.x + i), z = _mm256_loadu_pd(points.z + i);
    const __m256d shade = _mm256_loadu_pd(points.shades + i);
    // Darker within 0.4 m of the wall (z = 3.75 + 0.08 x).
    const __m256d toWall = _mm256_div_pd(
        _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(3.75), _mm256_mul_pd(_mm256_set1_pd(0.08), x)),
                      z),
        _mm256_set1_pd(0.4));
    const __m256d fromWall = _mm256_sub_pd(one, toWall);
    __m256d light = _mm256_blendv_pd(
        one,
        _mm256_sub_pd(one, _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.3), fromWall), fromWall)),
        _mm256_cmp_pd(toWall, one, _CMP_LT_OQ));
    // Darker within 0.4 m of the hip of each person whose shadow may fall there, in turn.
    int32_t bytes;
    std::memcpy(&bytes, points.people + i, sizeof bytes);
    const __m256i people = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(bytes));
    for (int32_t p = 0; p < peopleCount; ++p) {
        const __m256i bit = _mm256_set1_epi64x(int64_t{1} << p);
        const __m256d under =
            _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(people, bit), bit));
        if (_mm256_movemask_pd(under) == 0) continue;
        const __m256d ddx = _mm256_sub_pd(x, _mm256_set1_pd(hipX[p]));
        const __m256d ddz = _mm256_sub_pd(z, _mm256_set1_pd(hipZ[p]));
        const __m256d spread = _mm256_div_pd(
            _mm256_add_pd(_mm256_mul_pd(ddx, ddx), _mm256_mul_pd(ddz, ddz)), _mm256_set1_pd(0.16));
        const __m256d within = _mm256_sub_pd(one, spread);
        const __m256d shadow =
            _mm256_sub_pd(one, _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.45), within), within));
        light = _mm256_blendv_pd(light, _mm256_mul_pd(light, shadow),
                                 _mm256_and_pd(under, _mm256_cmp_pd(spread, one, _CMP_LT_OQ)));
    }
    const __m256d gap = _mm256_cmp_pd(shade, _mm256_setzero_pd(), _CMP_EQ_OQ);
    const __m128i columns = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points.columns + i));
    const __m256d darkening = _mm256_sub_pd(
        one, _mm256_mul_pd(_mm256_set1_pd(0.22),
                           _mm256_add_pd(_mm256_mask_i32gather_pd(_mm256_setzero_pd(), lensColumns,
                                                                  columns, _mm256_set1_pd(-0.0), 8),
                                         _mm256_set1_pd(lensRow))));
    const __m256d n = _mm256_cvtepi32_pd(
        _mm_mask_i32gather_epi32(_mm_setzero_si128(), noise, columns, _mm_set1_epi32(-1), 4));
    // The wood (156, 108, 64) × shade lit, or the gap's colour.
    auto channel = [&](double wood, double gapColor) {
        const __m256d lit = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(wood), shade), light);
        const __m256d color = _mm256_blendv_pd(lit, _mm256_set1_pd(gapColor), gap);
        return channels(_mm256_add_pd(_mm256_mul_pd(color, darkening), n));
    };
    const __m128i word = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(channel(156, 72), 16), _mm_slli_epi32(channel(108, 46), 8)),
        channel(64, 28));
    alignas(16) uint32_t made[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(made), word);
    for (int32_t lane = 0; lane < lanes; ++lane)
        words[points.columns[i + lane]] = made[lane];
}

// The low 32 bits of each lane's product by `factor` (in every lane).
inline __m256i timesWord(__m256i value, __m256i factor) {
    return _mm256_mullo_epi32(value, factor);
}

// Each lane's quotient by 9: its product by ceil(2^33 / 9) shifted down 33 bits (exact for
// every 32-bit value).
inline __m256i dividedBy9(__m256i value) {
    const __m256i magic = _mm256_set1_epi32(0x38E38E39);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(value, magic), 33);
    const __m256i odd =
        _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(value, 32), magic), 33);
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

}  // namespace

void peopleWordsAvx2(const Bone* bones, const PeoplePoints& points, int32_t n,
                     const double* lensColumns, double lensRow, const int32_t* noise,
                     uint32_t* words) {
    for (int32_t i = 0; i < n; i += 4) {
        peopleWordsOfFour(bones, points, i, n - i < 4 ? n - i : 4, lensColumns, lensRow, noise,
                          words);
    }
}

void floorWordsAvx2(const FloorPoints& points, int32_t n, int32_t peopleCount, const double* hipX,
                    const double* hipZ, const double* lensColumns, double lensRow,
                    const int32_t* noise, uint32_t* words) {
    for (int32_t i = 0; i < n; i += 4) {
        floorWordsOfFour(points, i, n - i < 4 ? n - i : 4, peopleCount, hipX, hipZ, lensColumns,
                         lensRow, noise, words);
    }
}

void noiseOfRowAvx2(uint32_t rowTerm, int32_t width, int32_t noiseMaximum, int32_t* noise) {
    const __m256i row = _mm256_set1_epi32(static_cast<int32_t>(rowTerm));
    const __m256i first = _mm256_set1_epi32(0x2C1B3C6D), second = _mm256_set1_epi32(0x297A2D39);
    const __m256i step = _mm256_set1_epi32(static_cast<int32_t>(8 * 0x9E3779B1u));
    const __m256i maximum = _mm256_set1_epi32(noiseMaximum);
    __m256i column = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                        _mm256_set1_epi32(static_cast<int32_t>(0x9E3779B1u)));
    for (int32_t u = 0; u < width; u += 8) {
        __m256i h = _mm256_xor_si256(column, row);
        h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 15));
        h = timesWord(h, first);
        h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 12));
        h = timesWord(h, second);
        h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 15));
        const __m256i quotient = dividedBy9(h);
        const __m256i nine = _mm256_add_epi32(_mm256_slli_epi32(quotient, 3), quotient);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(noise + u),
                            _mm256_sub_epi32(_mm256_sub_epi32(h, nine), maximum));
        column = _mm256_add_epi32(column, step);
    }
}

}  // namespace torvexa::simulator::scene

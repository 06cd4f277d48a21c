#include "RayCasting.h"

#include <algorithm>
#include <initializer_list>

namespace torvexa::simulator::scene {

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

namespace {

constexpr double INFINITE_DEPTH = 1e300;

// Columns' slopes worked out once: columnSlope(u) for every column and three more.
struct ColumnSlopes {
    double x[FRAME_WIDTH + 3];
    ColumnSlopes() {
        for (int32_t u = 0; u < FRAME_WIDTH + 3; ++u)
            x[u] = columnSlope(u);
    }
};

// The pixels of a row whose rays have slopes lo to hi, widened by a twentieth of a pixel on
// each side: the silhouette is exact to far less, and so is the rounding of the ray tests at
// its edges (a pixel whose ray grazes a capsule is tried either way).
Box pixelsOf(double lo, double hi, int32_t v) {
    constexpr double MARGIN = 0.05;
    const double first = PRINCIPAL_X + FOCAL_LENGTH_PX * lo - MARGIN;
    const double last = PRINCIPAL_X + FOCAL_LENGTH_PX * hi + MARGIN;
    const double limit = FRAME_WIDTH + 1.0;
    return {static_cast<int32_t>(std::ceil(first < -2      ? -2
                                           : first > limit ? limit
                                                           : first)),
            static_cast<int32_t>(std::floor(last < -2      ? -2
                                            : last > limit ? limit
                                                           : last)),
            v, v};
}

}  // namespace

const double* columnSlopes() {
    static const ColumnSlopes* const slopes = new ColumnSlopes;  // never freed, like the rooms
    return slopes->x;
}

Silhouette silhouetteOf(const Capsule& capsule, const Vec3& origin) {
    Silhouette s{};
    const double r = capsule.radius;
    s.r2 = r * r;
    const Vec3* ends[2] = {&capsule.a, &capsule.b};
    for (int e = 0; e < 2; ++e) {
        Silhouette::Ball& ball = s.ends[e];
        ball.cx = static_cast<double>(ends[e]->x) - origin.x;
        ball.cy = static_cast<double>(ends[e]->y) - origin.y;
        ball.cz = static_cast<double>(ends[e]->z) - origin.z;
        ball.c = ball.cx * ball.cx + ball.cy * ball.cy + ball.cz * ball.cz - s.r2;
    }
    // The ellipses need every point of the capsule well in front of the camera.
    if (std::fmin(s.ends[0].cz, s.ends[1].cz) - r < 0.1) return s;
    const double abx = s.ends[1].cx - s.ends[0].cx, aby = s.ends[1].cy - s.ends[0].cy,
                 abz = s.ends[1].cz - s.ends[0].cz;
    const double length = std::sqrt(abx * abx + aby * aby + abz * abz);
    if (length < 1e-6) {
        s.endCount = 1;
        s.exact = true;
        return s;
    }
    s.endCount = 2;
    // The planes through the camera parallel to the axis w at distance r from it: with m the
    // part of (a - camera) across the axis (|m| = rho), their normals are
    // n = (r / rho) m / rho ± sqrt(1 - r² / rho²) w × m / rho, and they touch the spheres at
    // a - r n and b - r n. Near the axis's line (rho near r) the quadrilateral grows without
    // bound: the outline is the better bound there.
    const double wx = abx / length, wy = aby / length, wz = abz / length;
    const Silhouette::Ball& a = s.ends[0];
    const double along = a.cx * wx + a.cy * wy + a.cz * wz;
    const double mx = a.cx - along * wx, my = a.cy - along * wy, mz = a.cz - along * wz;
    const double rho = std::sqrt(mx * mx + my * my + mz * mz);
    if (rho < r + 0.05) return s;
    const double e1x = mx / rho, e1y = my / rho, e1z = mz / rho;
    const double e2x = wy * e1z - wz * e1y, e2y = wz * e1x - wx * e1z, e2z = wx * e1y - wy * e1x;
    const double cosine = r / rho, sine = std::sqrt(1 - cosine * cosine);
    for (int side = 0; side < 2; ++side) {
        const double sign = side == 0 ? 1.0 : -1.0;
        const double nx = cosine * e1x + sign * sine * e2x, ny = cosine * e1y + sign * sine * e2y,
                     nz = cosine * e1z + sign * sine * e2z;
        for (int e = 0; e < 2; ++e) {
            const Silhouette::Ball& end = s.ends[e];
            const double z = end.cz - r * nz;
            s.px[2 * side + e] = (end.cx - r * nx) / z;
            s.py[2 * side + e] = (end.cy - r * ny) / z;
        }
    }
    s.sides = true;
    s.exact = true;
    return s;
}

bool Silhouette::rowSlopes(double y, double& lo, double& hi) const {
    lo = 1e30;
    hi = -1e30;
    const double q = y * y + 1;
    for (int e = 0; e < endCount; ++e) {
        // The ray along d = (x, y, 1) meets the sphere where (c·d)² ≥ (|c|² - r²)|d|²: a
        // quadratic A x² + 2 B x + C ≥ 0 with A < 0 (the sphere lies in front), so x between
        // its roots.
        const Ball& ball = ends[e];
        const double k = ball.cy * y + ball.cz;
        const double qa = r2 - ball.cy * ball.cy - ball.cz * ball.cz;
        const double qb = ball.cx * k;
        const double qc = k * k - ball.c * q;
        const double d = qb * qb - qa * qc;
        if (d < 0) continue;
        const double root = std::sqrt(d);
        const double x1 = (-qb + root) / qa, x2 = (-qb - root) / qa;
        lo = std::min(lo, std::min(x1, x2));
        hi = std::max(hi, std::max(x1, x2));
    }
    if (sides) {
        // The quadrilateral's section is that of the hull of its corners, whose edges are among
        // the six segments between them.
        for (int i = 0; i < 4; ++i) {
            for (int j = i + 1; j < 4; ++j) {
                const double yi = py[i] - y, yj = py[j] - y;
                if (yi * yj > 0) continue;
                if (yi == yj) {
                    lo = std::min(lo, std::min(px[i], px[j]));
                    hi = std::max(hi, std::max(px[i], px[j]));
                    continue;
                }
                const double x = px[i] + (px[j] - px[i]) * (yi / (yi - yj));
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
    }
    return lo <= hi;
}

// __builtin_cpu_supports also asks whether the system saves the wide registers.
bool cpuHasAvx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

PeopleRays::PeopleRays(const Crowd& crowd, const Vec3& origin, const RoomRays& room, Lanes lanes)
    : wide_(lanes == Lanes::widest && cpuHasAvx2()), origin_(origin), room_(room) {
    double nearest[people::MAXIMUM_CAPSULES];
    for (int k = 0; k < crowd.capsuleCount; ++k) {
        const Capsule& capsule = crowd.capsules[k];
        Limb& limb = limbs_[count_++];
        limb.index = static_cast<uint8_t>(k);
        limb.target = targetOf(capsule, origin);
        limb.box = boxOf(capsule, origin);
        limb.outline = outlineOf(capsule, origin);
        limb.silhouette = silhouetteOf(capsule, origin);
        // Every point of the capsule lies at least this deep. A ray's hit is worked out close
        // to its depth (to well within a millimetre) except for rays nearly along the axis,
        // which only pass near the camera's position when the axis does.
        nearest[k] = std::fmin(capsule.a.z, capsule.b.z) - static_cast<double>(capsule.radius);
        const bool nearAxis = limb.silhouette.endCount == 2 && !limb.silhouette.sides;
        limb.skipNearerThan = limb.silhouette.exact && !nearAxis ? nearest[k] - 1e-3 : -1e300;
    }
    std::sort(limbs_, limbs_ + count_, [&](const Limb& x, const Limb& y) {
        return nearest[x.index] != nearest[y.index] ? nearest[x.index] < nearest[y.index]
                                                    : x.index < y.index;
    });
}

void PeopleRays::castRow(int32_t v, RowRuns& covered, Hit* hits) const {
    const double y = rowSlope(v);
    // The limbs whose silhouettes cover some of the row, in their order, and their pixels.
    const Limb* active[people::MAXIMUM_CAPSULES];
    Box spans[people::MAXIMUM_CAPSULES];
    int activeCount = 0;
    for (int i = 0; i < count_; ++i) {
        const Limb& limb = limbs_[i];
        if (v < limb.box.v0 || v > limb.box.v1 || limb.box.u0 > limb.box.u1) continue;
        Box span = limb.outline.spanOf(v, limb.box);
        if (span.u0 > span.u1) continue;
        if (limb.silhouette.exact) {
            double lo, hi;
            if (!limb.silhouette.rowSlopes(y, lo, hi)) continue;
            const Box exact = pixelsOf(lo, hi, v);
            span.u0 = std::max(span.u0, exact.u0);
            span.u1 = std::min(span.u1, exact.u1);
            if (span.u0 > span.u1) continue;
        }
        active[activeCount] = &limb;
        spans[activeCount++] = span;
    }
    // The spans from the left, joined where they overlap or touch; the room's hits there.
    RowRuns::Run sorted[people::MAXIMUM_CAPSULES];
    for (int i = 0; i < activeCount; ++i) {
        int j = i;
        for (; j > 0 && sorted[j - 1].u0 > spans[i].u0; --j)
            sorted[j] = sorted[j - 1];
        sorted[j] = {spans[i].u0, spans[i].u1};
    }
    covered.count = 0;
    for (int i = 0; i < activeCount; ++i) {
        RowRuns::Run* last = covered.count > 0 ? &covered.runs[covered.count - 1] : nullptr;
        if (last != nullptr && sorted[i].u0 <= last->u1 + 1) {
            last->u1 = std::max(last->u1, sorted[i].u1);
        } else {
            covered.runs[covered.count++] = sorted[i];
        }
    }
    const double rowTerm = room_.rowTerm(y);
    for (int r = 0; r < covered.count; ++r)
        room_.hits(covered.runs[r].u0, covered.runs[r].u1, rowTerm, hits);
    const double* slopes = columnSlopes();
    const double yy = y * y;
    for (int i = 0; i < activeCount; ++i) {
        const Limb& limb = *active[i];
        const Box& span = spans[i];
        const uint8_t k = limb.index;
        if (wide_) {
            castSpanAvx2(limb.target, origin_.z, limb.skipNearerThan, k, slopes, span.u0, span.u1,
                         y, yy, hits);
            continue;
        }
        for (int32_t u = span.u0; u <= span.u1; ++u) {
            Hit& hit = hits[u];
            if (hit.z < limb.skipNearerThan) continue;
            const double x = slopes[u];
            const double t = hitCapsule(limb.target, x, y, x * x + yy + 1.0);
            if (t <= 0) continue;
            const double z = origin_.z + t;
            if (z < hit.z || (z == hit.z && hit.capsule != NO_CAPSULE && k < hit.capsule)) {
                hit = {z, k, false};
            }
        }
    }
}

}  // namespace torvexa::simulator::scene
